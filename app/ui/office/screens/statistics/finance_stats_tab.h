#pragma once

// The third statistics tab ("finanzen", with the finance-statistics right): receivables, revenue, the
// small-business limit, revenue per month, receivables by kind and how long patients take to pay.

#include <QWidget>

class StatisticsViewModel;

class FinanceStatsTab final : public QWidget {
    Q_OBJECT
public:
    FinanceStatsTab(StatisticsViewModel& viewModel, int width, QWidget* parent = nullptr);
};

// "Nur noch 400,00 € bis zur Grenze — …" and its kin, for the used amount in cents.
QString smallBusinessMessage(qint64 usedCents);
// The limit bar's colour: red at most 500 € left, amber from 75 % used, else green.
QColor smallBusinessBarColor(qint64 usedCents);
