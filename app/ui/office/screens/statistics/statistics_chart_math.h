#pragma once

// The numbers behind the statistics charts' look: grid steps, which bottom labels show, shares, card
// widths and the e-mail button's text. Pure, so each rule is tested on its own.

#include <optional>
#include <vector>

#include <QDate>
#include <QString>

namespace statistics_chart {

// Step between grid lines of a count chart whose largest count is `maxCount`.
int countAxisStep(int maxCount);
// Whether each of n labels shows in `availableWidth`, one label needing `spacing`.
std::vector<bool> thinnedLabels(int count, double availableWidth, double spacing);
// The utilisation chart's week labels: at least two, at most all fit.
std::vector<bool> thinnedWeekLabels(int count, double availableWidth);
// The bar chart label step of the custom chart: ⌈n / 12⌉, within 1 … n.
int customChartLabelStep(int count);
// count / total × 100, rounded half away from zero; 0 without a total.
int percentage(double count, double total);
// The width of one key-figure card in a grid `width` wide.
double kpiCardWidth(double width);
// The e-mail button's text for a button `buttonWidth` wide and n selected patients.
QString emailButtonLabel(double buttonWidth, int selectedCount);
// The revenue chart's grid step in euros for its largest month in cents.
double euroInterval(qint64 largestCents);
// A short euro text for an axis label ("1.234 €", "16 Tsd. €").
QString shortEuro(double euros);
// The utilisation chart's value axis top: 100, or the largest value rounded up to the next ten.
double utilizationAxisMax(double largestPercent);
// Where "Heute" stands among weeks starting on `weekStarts`: i + days into week i / 7; none outside.
std::optional<double> todayPosition(const std::vector<QDate>& weekStarts, const QDate& today);

} // namespace statistics_chart
