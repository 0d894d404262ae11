/*
 * Turns counts, amounts and widths into the steps, label choices and texts that the statistics
 * charts draw with. The functions keep no state and do not call each other, so they can be used in
 * any order. Those that divide by a count or total first deal with zero.
 */
#include "app/ui/office/screens/statistics/statistics_chart_math.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace statistics_chart {

int countAxisStep(int maxCount)
{
    if (maxCount <= 5)
        return 1;
    if (maxCount <= 10)
        return 2;
    if (maxCount <= 25)
        return 5;
    if (maxCount <= 50)
        return 10;
    // Rounded up, so at most five steps reach the maximum: 51 gives 11, and five steps reach 55.
    return (maxCount + 4) / 5;
}

std::vector<bool> thinnedLabels(int count, double availableWidth, double spacing)
{
    std::vector<bool> shown(std::size_t(std::max(count, 0)), true);
    if (count <= 1 || availableWidth <= 0)
        return shown;
    const int fitting = int(std::floor(availableWidth / spacing));
    if (fitting >= count)
        return shown;
    // Rounded up so the shown labels never exceed what fits: 11 labels in 300 px at 44 px each
    // have room for 6, so every second one shows. With room for none, only the first shows.
    const int step = fitting < 1 ? count : (count + fitting - 1) / fitting;
    for (int i = 0; i < count; ++i)
        shown[std::size_t(i)] = i % step == 0;
    return shown;
}

std::vector<bool> thinnedWeekLabels(int count, double availableWidth)
{
    std::vector<bool> shown(std::size_t(std::max(count, 0)), true);
    if (count <= 1)
        return shown;
    // The early return ensures count is at least 2 here, which std::clamp needs for its bounds to
    // be in order.
    const int fitting = std::clamp(int(std::floor(availableWidth / 44.0)), 2, count);
    const int step = std::clamp((count + fitting - 1) / fitting, 1, count);
    for (int i = 0; i < count; ++i)
        shown[std::size_t(i)] = i % step == 0;
    return shown;
}

int customChartLabelStep(int count)
{
    if (count <= 0)
        return 1;
    return std::clamp((count + 11) / 12, 1, count);
}

int percentage(double count, double total)
{
    return total > 0 ? int(std::lround(count / total * 100.0)) : 0;
}

double kpiCardWidth(double width)
{
    // Four cards share the width less three gaps of 16; below 900 two cards share it less one gap.
    return width >= 900 ? (width - 48) / 4 : (width - 16) / 2;
}

QString emailButtonLabel(double buttonWidth, int selectedCount)
{
    const QString count = u'(' + QString::number(selectedCount) + u')';
    if (buttonWidth >= 360)
        return u"E-Mail an Auswahl schicken "_s + count;
    if (buttonWidth >= 250)
        return u"E-Mail an Auswahl "_s + count;
    return u"E-Mail "_s + count;
}

double euroInterval(qint64 largestCents)
{
    const double euros = double(largestCents) / 100.0;
    if (euros <= 0)
        return 1;
    // Aims at about four grid steps: 1,234 € gives 308.5 and so a step of 500. Past the table, the
    // step is the next multiple of 50,000.
    const double quarter = euros / 4;
    for (double step : {10.0, 25.0, 50.0, 100.0, 250.0, 500.0, 1000.0, 2500.0, 5000.0, 10000.0, 25000.0}) {
        if (step >= quarter)
            return step;
    }
    return std::ceil(quarter / 50000.0) * 50000.0;
}

QString shortEuro(double euros)
{
    if (std::abs(euros) >= 10000)
        return QString::number(std::lround(euros / 1000.0)) + u" Tsd. €"_s;
    const long rounded = std::lround(euros);
    // Grouped without the sign, or −123 would get a dot right after its minus.
    QString digits = QString::number(std::labs(rounded));
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return (rounded < 0 ? u"-"_s : QString()) + digits + u" €"_s;
}

double utilizationAxisMax(double largestPercent)
{
    return largestPercent > 100 ? std::ceil(largestPercent / 10.0) * 10.0 : 100.0;
}

std::optional<double> todayPosition(const std::vector<QDate>& weekStarts, const QDate& today)
{
    for (std::size_t i = 0; i < weekStarts.size(); ++i) {
        // The fourth day of the third week gives 2 + 3/7, about 2.43.
        const qint64 days = weekStarts[i].daysTo(today);
        if (days >= 0 && days < 7)
            return double(i) + double(days) / 7.0;
    }
    return std::nullopt;
}

} // namespace statistics_chart
