// The numbers behind the statistics charts' look, and the texts that follow from them.
#include <gtest/gtest.h>

#include <QColor>

#include "app/data/statistics/statistics_filters.h"
#include "app/ui/office/screens/statistics/custom_chart_section.h"
#include "app/ui/office/screens/statistics/finance_stats_tab.h"
#include "app/ui/office/screens/statistics/peak_hours_heatmap.h"
#include "app/ui/office/screens/statistics/statistics_chart_math.h"
#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::Literals::StringLiterals;
using namespace statistics_chart;

namespace {

// Turns the mask into the indices of the labels that stay, so a failed comparison prints positions
// instead of a row of booleans.
std::vector<int> shownPositions(const std::vector<bool>& shown)
{
    std::vector<int> positions;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i])
            positions.push_back(int(i));
    }
    return positions;
}

} // namespace

TEST(StatisticsChartMath, WritesShortEurosAndPicksTheRevenueStep)
{
    struct Case {
        double euros;
        QString want;
    };
    // The switch to "Tsd." depends on the unrounded amount: 9999.6 is still below 10,000, so it is
    // written out in full although it rounds to 10.000.
    const Case texts[] = {{1234.4, u"1.234 €"_s}, {9999.6, u"10.000 €"_s}, {10000, u"10 Tsd. €"_s},
                          {15600, u"16 Tsd. €"_s}, {-1234.4, u"-1.234 €"_s}, {0, u"0 €"_s}};
    for (const Case& c : texts)
        EXPECT_EQ(shortEuro(c.euros), c.want) << c.euros;

    struct Step {
        qint64 cents;
        double want;
    };
    // Each expected step covers the maximum in at most four intervals: 40 € fits 4 × 10, while 41
    // € already needs 25.
    const Step steps[] = {{0, 1}, {4000, 10}, {4100, 25}, {10'000'000, 25000}, {10'000'100, 50000}, {40'000'100, 150000}};
    for (const Step& c : steps)
        EXPECT_EQ(euroInterval(c.cents), c.want) << c.cents;
}

TEST(StatisticsChartMath, StepsAxesAndThinsLabels)
{
    // The expected steps equal max / 5 rounded up, never below 1, so an empty chart still gets a
    // usable axis: 60 gives 12, 61 gives 13.
    const std::pair<int, int> axis[] = {{0, 1}, {5, 1}, {6, 2}, {10, 2}, {25, 5}, {50, 10}, {60, 12}, {61, 13}};
    for (const auto& [max, want] : axis)
        EXPECT_EQ(countAxisStep(max), want) << max;

    // 300 / 56 leaves room for five whole labels, and 12 / 5 rounded up gives the stride of 3.
    EXPECT_EQ(shownPositions(thinnedLabels(12, 300, 56)), (std::vector<int>{0, 3, 6, 9})) << "k = 5, every third";
    EXPECT_EQ(shownPositions(thinnedLabels(12, 1000, 56)).size(), 12u);
    EXPECT_EQ(shownPositions(thinnedLabels(12, 20, 56)), (std::vector<int>{0})) << "not even one fits";
    EXPECT_EQ(shownPositions(thinnedLabels(12, 0, 56)).size(), 12u) << "no width known: all";
    EXPECT_EQ(shownPositions(thinnedWeekLabels(20, 44)), (std::vector<int>{0, 10})) << "at least two";

    // These strides keep at most twelve labels: 25 / 12 rounded up is 3, and 13 is the first count
    // that has to skip.
    const std::pair<int, int> customSteps[] = {{25, 3}, {12, 1}, {1, 1}, {13, 2}};
    for (const auto& [count, want] : customSteps)
        EXPECT_EQ(customChartLabelStep(count), want) << count;
}

TEST(StatisticsChartMath, SharesWidthsAndTheEmailButton)
{
    EXPECT_EQ(percentage(1, 3), 33);
    EXPECT_EQ(percentage(1, 8), 13) << "12.5 rounds away from zero";
    EXPECT_EQ(percentage(1, 0), 0);
    EXPECT_EQ(percentage(1, 201), 0) << "below half a percent";

    // At 900 the result matches four cards with three gaps of 16, (900 - 48) / 4 = 213; just
    // below, two cards with one gap, (899 - 16) / 2 = 441.5.
    EXPECT_DOUBLE_EQ(kpiCardWidth(900), 213);
    EXPECT_DOUBLE_EQ(kpiCardWidth(899), 441.5);

    struct Case {
        double width;
        int count;
        QString want;
    };
    // Both width limits are inclusive: 360 still gets the longest text and 250 the middle one. The
    // count stays in the label even at 0.
    const Case buttons[] = {{360, 4, u"E-Mail an Auswahl schicken (4)"_s},
                            {359, 4, u"E-Mail an Auswahl (4)"_s},
                            {250, 0, u"E-Mail an Auswahl (0)"_s},
                            {249, 12, u"E-Mail (12)"_s}};
    for (const Case& c : buttons)
        EXPECT_EQ(emailButtonLabel(c.width, c.count), c.want) << c.width;

    // The axis does not shrink below 100, and a higher value is rounded up to the next ten.
    EXPECT_EQ(utilizationAxisMax(80), 100);
    EXPECT_EQ(utilizationAxisMax(121), 130);
}

TEST(StatisticsChartMath, PlacesTodayInsideItsWeekOnly)
{
    // A position is the week's index plus the days since its Monday over seven, so Thursday the
    // 13th gives 1 + 3/7. The last week ends before the 24th, seven days after its Monday.
    const std::vector<QDate> weeks{QDate(2025, 3, 3), QDate(2025, 3, 10), QDate(2025, 3, 17)};
    EXPECT_EQ(todayPosition(weeks, QDate(2025, 3, 13)), 1 + 3.0 / 7);
    EXPECT_EQ(todayPosition(weeks, QDate(2025, 3, 3)), 0.0);
    EXPECT_FALSE(todayPosition(weeks, QDate(2025, 3, 24)).has_value()) << "today in no week: no line";
    EXPECT_FALSE(todayPosition(weeks, QDate(2025, 3, 2)).has_value());
}

TEST(StatisticsChartMath, WarnsNearTheSmallBusinessLimit)
{
    struct Case {
        qint64 used;
        QString start;
        QRgb color;
    };
    // The amounts are cents against a limit of 25,000 €. Exactly at the limit 0,00 € is left and
    // the text does not yet say exceeded; 18,750 €, exactly 75 %, is already amber.
    const Case cases[] = {
        {2'460'000, u"Nur noch 400,00 € bis zur Grenze — weitere Termine"_s, qRgb(0xC3, 0x4A, 0x36)},
        {2'500'000, u"Nur noch 0,00 € bis zur Grenze"_s, qRgb(0xC3, 0x4A, 0x36)},
        {2'600'000, u"Grenze um 1.000,00 € überschritten"_s, qRgb(0xC3, 0x4A, 0x36)},
        {1'875'000, u"Noch 6.250,00 € bis zur Grenze."_s, qRgb(0xE0, 0xA2, 0x3C)},
        {1'000'000, u"Noch 15.000,00 € bis zur Grenze."_s, ThemeHelpers::statusGreen().rgb()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        EXPECT_TRUE(smallBusinessMessage(c.used).startsWith(c.start)) << smallBusinessMessage(c.used).toStdString();
        EXPECT_EQ(smallBusinessBarColor(c.used).rgb(), c.color);
    }
}

TEST(StatisticsChartMath, WritesCustomChartValuesByMeasure)
{
    // 19.99 * 100 lies just below 1999 in binary floating point, so cutting off the decimals
    // instead of rounding would lose a cent.
    EXPECT_EQ(custom_chart::formatValue(u"sumEuro"_s, 19.99), statistics::formatEuro(1999));
    EXPECT_EQ(custom_chart::formatValue(u"sumEuro"_s, 123.45), u"123,45 €"_s);
    EXPECT_EQ(custom_chart::formatValue(u"avgAppointments"_s, 3.5), u"3.5"_s);
    EXPECT_EQ(custom_chart::formatValue(u"avgAppointments"_s, 2), u"2.0"_s);
    EXPECT_EQ(custom_chart::formatValue(u"count"_s, 4.6), u"5"_s);
}

TEST(StatisticsChartMath, NamesAndShadesTheBusyHours)
{
    EXPECT_EQ(peakHoursHint(1, 8, 0, 0), u"Dienstag, 08-09 Uhr: keine Termine"_s);
    EXPECT_EQ(peakHoursHint(0, 9, 1, 45), u"Montag, 09-10 Uhr\n1 Termin, 45 Minuten belegt"_s);
    EXPECT_EQ(peakHoursHint(6, 19, 3, 120), u"Sonntag, 19-20 Uhr\n3 Termine, 120 Minuten belegt"_s);

    // One day with two hour columns: endHour is exclusive, so 8 to 10 means the columns 8 and 9.
    // Opacity runs from 0.06 for no minutes to 0.90 for the busiest cell.
    PeakHoursData data;
    data.startHour = 8;
    data.endHour = 10;
    data.dayCount = 1;
    data.minutes = {{0, 60}};
    data.counts = {{0, 1}};
    data.maxMinutes = 60;
    const PeakHoursHeatmap grid(data);
    EXPECT_DOUBLE_EQ(grid.cellOpacity(0, 8), 0.06);
    EXPECT_DOUBLE_EQ(grid.cellOpacity(0, 9), 0.90);
    // The 60 booked minutes stay in the data, so this case shows that a maximum of zero is caught
    // before it is used as a divisor.
    data.maxMinutes = 0;
    EXPECT_DOUBLE_EQ(PeakHoursHeatmap(data).cellOpacity(0, 9), 0.06) << "nothing booked: every cell faint";
}
