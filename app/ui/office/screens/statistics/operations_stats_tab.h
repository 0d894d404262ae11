#pragma once

// The second statistics tab ("betrieb"): its time range, the assistant's chart prompt and card (with the
// finance-statistics right), the key figures, utilisation per therapist, prescription use, appointment
// status, new patients per month and the busy hours.

#include <QWidget>

#include "app/ui/office/screens/statistics/statistics_sections.h"

class StatisticsViewModel;

class OperationsStatsTab final : public QWidget {
    Q_OBJECT
public:
    OperationsStatsTab(StatisticsViewModel& viewModel, const StatisticsScreenContext& context, int width,
                       QWidget* parent = nullptr);
};
