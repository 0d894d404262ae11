/*
 * Builds the overview page from the view model: a filter bar, a row with the body map and the age
 * and gender charts, and a row with weekly utilisation and the catchment map. Everything is read
 * from the view model once, while the widgets are built. The filters write back to it, but nothing
 * here listens for changes, so new values show only when the page is built again. The width is
 * passed down from the page and decides between side by side and stacked, and also how many chart
 * labels show; a new width therefore needs a rebuild too.
 */
#include "app/ui/office/screens/statistics/statistics_overview_tab.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/statistics/statistic_body_widget.h"
#include "app/ui/office/screens/statistics/statistics_catchment_section.h"
#include "app/ui/office/screens/statistics/statistics_chart_math.h"
#include "app/ui/office/screens/statistics/statistics_charts.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kChartHeight = 368;
constexpr int kBottomSpacing = 36;
const Symbol kFilterSymbol{0xE152};
const Symbol kAgeSymbol{0xE7FD};
const Symbol kGenderSymbol{0xE6C4};
const Symbol kWeekSymbol{0xE8E5};
const Symbol kBodySymbol{0xE92C}; // accessibility_new

template<class T>
QWidget* dropDown(const QString& label, T value, QList<T> items, std::function<void(const T&)> onChanged)
{
    // The leading :: in itemLabel reaches the free function label, which the parameter of the same
    // name hides.
    return new EditableDropDown<T>({.icon = kFilterSymbol,
                                    .value = value,
                                    .label = label,
                                    .items = std::move(items),
                                    .itemLabel = [](const T& item) { return ::label(item); },
                                    .onChanged = std::move(onChanged)});
}

// The chart, or "Keine Daten" of the chart's height followed by the bottom spacing.
QWidget* withSpacing(QWidget* chart)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(chart);
    column->addSpacing(kBottomSpacing);
    return box;
}

QWidget* ageChart(StatisticsViewModel& vm, int chartWidth)
{
    const std::vector<StatisticsAgeDistributionBar> bands = vm.ageDistributionBars();
    int max = 0;
    for (const auto& band : bands)
        max = std::max(max, band.count);
    // Bands that all count 0 are treated like no bands, so no empty grid is drawn.
    if (bands.empty() || max == 0)
        return withSpacing(new StatisticsNoData(kChartHeight));
    StatisticsBarChartOptions options;
    options.height = kChartHeight;
    for (const auto& band : bands)
        options.bars.push_back({band.label, double(band.count), ThemeHelpers::onPrimary(),
                                band.label + u": "_s + QString::number(band.count)});
    // 50 px of the width are held back from the labels, and each label needs 44. A chart 350 wide
    // has room for 6, so 11 bands would show every second label.
    options.labelShown = statistics_chart::thinnedLabels(int(bands.size()), chartWidth - 50, 44);
    options.axisStep = statistics_chart::countAxisStep(max);
    return withSpacing(statistics_charts::barChart(options));
}

QWidget* genderChart(StatisticsViewModel& vm)
{
    const StatisticsGenderDistribution counts = vm.genderPatientCounts();
    const int total = counts.male + counts.female + counts.diverse;
    if (total == 0)
        return withSpacing(new StatisticsNoData(kChartHeight));
    const QColor male(0x00, 0x7A, 0xA4);
    const QColor female(0x96, 0x7C, 0xBE);
    // The midpoint of the two other colours, channel by channel: 75, 123, 177.
    const QColor diverse((male.red() + female.red()) / 2, (male.green() + female.green()) / 2,
                         (male.blue() + female.blue()) / 2);
    std::vector<StatisticsPieSlice> slices;
    const std::pair<int, std::pair<QString, QColor>> parts[] = {
        {counts.male, {u"Männlich "_s, male}}, {counts.female, {u"Weiblich "_s, female}}, {counts.diverse, {u"Divers "_s, diverse}}};
    for (const auto& [count, meta] : parts) {
        // A share that rounds to 0 gets no slice, though its patients stay in the total: 1 of 300
        // is dropped, while 1 of 200 rounds up to 1 % and stays. Slice sizes use the exact counts;
        // only the titles are rounded, so they need not add up to 100.
        const int share = statistics_chart::percentage(count, total);
        if (share > 0)
            slices.push_back({double(count), meta.second, meta.first + QString::number(share) + u'%'});
    }
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    // The box is 332 high with margins of 24 above and below, which leaves 284 for the pie.
    column->addWidget(statistics_charts::pie(slices, 332 - 48, 90));
    box->setFixedHeight(332);
    return withSpacing(box);
}

} // namespace

// The filter handlers hold the view model by reference, so it must outlive this widget.
StatisticsFilterBar::StatisticsFilterBar(StatisticsViewModel& vm, const StatisticsScreenContext& context, int width,
                                         QWidget* parent)
    : QWidget(parent)
{
    // Takes off the section's own padding of 16 on each side; the four controls stand in one row
    // from a total width of 1012.
    const int available = width - 32;
    const bool wide = available >= 980;
    // A filter that was never set shows as "all", here and in the two drop-downs below.
    QWidget* age = dropDown<StatisticsAgeGroup>(
        u"Altersgruppe"_s, vm.selectedAgeGroup().value_or(StatisticsAgeGroup::all),
        {StatisticsAgeGroup::all, StatisticsAgeGroup::age0to5, StatisticsAgeGroup::age5to15, StatisticsAgeGroup::age15to25,
         StatisticsAgeGroup::age25to35, StatisticsAgeGroup::age35to45, StatisticsAgeGroup::age45to55,
         StatisticsAgeGroup::age55to65, StatisticsAgeGroup::age65to75, StatisticsAgeGroup::age75to85,
         StatisticsAgeGroup::age86plus},
        [&vm](const StatisticsAgeGroup& group) { vm.selectAgeGroup(group); });
    QWidget* gender = dropDown<StatisticsGender>(
        u"Geschlecht"_s, vm.selectedGender().value_or(StatisticsGender::all),
        {StatisticsGender::all, StatisticsGender::male, StatisticsGender::female, StatisticsGender::diverse},
        [&vm](const StatisticsGender& value) { vm.selectGender(value); });
    QWidget* range = dropDown<StatisticsTimeRange>(
        u"Zeitraum"_s, vm.selectedTimeRange().value_or(StatisticsTimeRange::all),
        {StatisticsTimeRange::all, StatisticsTimeRange::last30Days, StatisticsTimeRange::last3Months,
         StatisticsTimeRange::last6Months, StatisticsTimeRange::last12Months},
        [&vm](const StatisticsTimeRange& value) { vm.selectTimeRange(value); });

    const int selected = int(vm.selectedPatientsForDirectEmail().size());
    // Three gaps of 12 lie between the four controls. With 1,000 px available the button gets 241
    // and the shortest text; with 1,100 it gets 266 and the middle one. Stacked, it has the full
    // width.
    const double buttonWidth = wide ? (available - 36) / 4.0 : available;
    ButtonSecondary::Options options;
    options.icon = Symbol{0xE158};
    // The button gets its action only when messaging is on and somebody is selected. Disabled
    // messaging is checked first, because choosing patients would not help then.
    if (!context.messagingEnabled)
        options.disabledHint =
            u"Der Nachrichtenversand ist deaktiviert — es würde nichts zugestellt. Wieder einschalten unter Nachrichten → Einstellungen."_s;
    else if (selected == 0)
        options.disabledHint =
            u"Erst Patienten über die Filter auswählen — dann geht die E-Mail an genau diese Auswahl."_s;
    else
        options.onPressed = context.openSelectionEmail;
    emailButton_ = new ButtonSecondary(statistics_chart::emailButtonLabel(buttonWidth, selected), options);
    emailButton_->setObjectName(u"selectionEmailButton"_s);

    auto* content = new QWidget;
    // Both layouts are used through their common base, so the code below adds the controls the
    // same way for either direction.
    QBoxLayout* layout = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(content)) : new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // In a row the controls share the width equally; in a column they keep their own height.
    for (QWidget* element : {age, gender, range, static_cast<QWidget*>(emailButton_)})
        layout->addWidget(element, wide ? 1 : 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Section(content, {.padding = QMargins(16, 16, 16, 16)}));
}

namespace {

// "Beschwerden": the drawn areas on the body, or the bare body picture while there are none.
Section* bodySection(const std::vector<PainArea>& painAreas)
{
    // An empty list covers both no pain areas and areas without any drawable point, since
    // heatmapPoints strips a lone separator.
    const StatisticBodyWidget::Points points = StatisticsChartsRow::heatmapPoints(painAreas);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QWidget* body = points.isEmpty() ? static_cast<QWidget*>(new BodyWidget({}, 18, kChartHeight))
                                     : new StatisticBodyWidget(points, 18, kChartHeight);
    column->addWidget(body, 0, Qt::AlignHCenter);
    auto* labels = new QHBoxLayout;
    labels->setSpacing(0);
    labels->addStretch(1);
    labels->addWidget(new BaseText(u"Vorne"_s, ThemeHelpers::bodyMediumOnPrimary(), ThemeHelpers::bodyMediumOnPrimary()));
    labels->addSpacing(150);
    labels->addWidget(new BaseText(u"Hinten"_s, ThemeHelpers::bodyMediumOnPrimary(), ThemeHelpers::bodyMediumOnPrimary()));
    labels->addStretch(1);
    column->addLayout(labels);
    auto* section = new Section(content, {.title = u"Beschwerden"_s, .padding = QMargins(24, 16, 24, 16),
                                          .icon = kBodySymbol, .subtitle = u"Körperregionen"_s});
    section->setObjectName(u"statisticsBodySection"_s);
    return section;
}

} // namespace

StatisticsChartsRow::StatisticsChartsRow(StatisticsViewModel& vm, int width, QWidget* parent) : QWidget(parent)
{
    const bool wide = width >= 900;
    Section* body = bodySection(vm.filteredPainAreas());
    // The body's width is needed before any layout runs, because the age chart picks its labels
    // while it is built. At a width of 1,200 with a body section of 300, each chart gets (1200 −
    // 300 − 32) / 2 − 32 = 402; the first 32 are the two gaps of 16.
    const int bodyWidth = body->sizeHint().width();
    // Side by side, age and gender share what the body map leaves.
    const int chartWidth = (wide ? (width - bodyWidth - 32) / 2 : width) - 32;
    QWidget* age = statistics_ui::chartSection(kAgeSymbol, u"Altersverteilung"_s, u"Patienten nach Alter"_s,
                                               ageChart(vm, chartWidth));
    QWidget* gender = statistics_ui::chartSection(kGenderSymbol, u"Geschlechtsverteilung"_s,
                                                  u"Patienten nach Geschlecht"_s, genderChart(vm));
    if (wide) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        // The body map keeps its width while the two charts stretch equally into the rest.
        row->addWidget(body, 0);
        row->addWidget(age, 1);
        row->addWidget(gender, 1);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(body, 0, Qt::AlignHCenter);
    column->addWidget(age);
    column->addWidget(gender);
}

// Joins the strokes of all areas into one list with a null between areas. Without it, the last
// point of one area would be connected by a line to the first point of the next. Areas a, b and c
// come out as a, b, null, c.
QList<std::optional<QPointF>> StatisticsChartsRow::heatmapPoints(const std::vector<PainArea>& painAreas)
{
    QList<std::optional<QPointF>> points;
    for (const PainArea& area : painAreas) {
        const PainAreaStrokeMapper::Points own = PainAreaStrokeMapper::toNormalizedPoints(area);
        // An area without points adds nothing, not even a separator.
        if (own.isEmpty())
            continue;
        // An area whose points already end in a null needs no second one.
        if (!points.isEmpty() && points.last())
            points.append(std::nullopt);
        points.append(own);
    }
    // The list never ends in a separator, so a result made of a single null becomes empty.
    if (!points.isEmpty() && !points.last())
        points.removeLast();
    return points;
}

StatisticsBottomRow::StatisticsBottomRow(StatisticsViewModel& vm, int width, QWidget* parent) : QWidget(parent)
{
    const std::optional<std::pair<double, double>> office = vm.officeLocation();
    // Without a known office position the map centres on the default one.
    praxisLocation_ = office ? germany_map::GeoPosition{office->first, office->second} : kDefaultPraxisLocation;
    const std::vector<WeeklyUtilizationPoint> points = vm.weeklyUtilizationPoints();
    // Weeks without any available minutes have no meaningful utilisation; one week with some is
    // enough to draw the chart.
    const bool anyAvailable =
        std::any_of(points.begin(), points.end(), [](const auto& point) { return point.availableMinutes > 0; });
    QWidget* chart = nullptr;
    if (!anyAvailable) {
        chart = withSpacing(new StatisticsNoData(kChartHeight));
    } else {
        StatisticsLineChartOptions options;
        options.height = kChartHeight;
        double max = 0;
        std::vector<QDate> weekStarts;
        // From 900 px on the section gets half the width less the gap of 16. At 1,000 that is 492,
        // of which 426 remain for the week labels, enough for 9 at 44 px each.
        const int sectionWidth = width >= 900 ? (width - 16) / 2 : width;
        const std::vector<bool> shown = statistics_chart::thinnedWeekLabels(int(points.size()), sectionWidth - 32 - 34);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const WeeklyUtilizationPoint& point = points[i];
            // Converted to local time before the date is taken, since a week that starts at local
            // midnight can still fall on the previous day in UTC.
            const QDate start = point.weekStart.toLocal().toQDateTime().date();
            weekStarts.push_back(start);
            const QString label = start.toString(u"dd.MM"_s);
            // The tooltip has two lines: 62.5 % with 1,500 of 2,400 minutes reads "62.5%" after
            // the date, then "1500 / 2400 Min".
            options.points.push_back({point.utilizationPercent, label, shown[i],
                                      label + u": "_s + QString::number(point.utilizationPercent, 'f', 1) + u"%\n"_s
                                          + QString::number(point.bookedMinutes) + u" / "_s
                                          + QString::number(point.availableMinutes) + u" Min"_s});
            max = std::max(max, point.utilizationPercent);
        }
        // The axis ends at 100 unless a week is overbooked; a peak of 123 raises it to 130.
        options.axisMax = statistics_chart::utilizationAxisMax(max);
        // Stays empty when today lies in none of the drawn weeks, and the chart then leaves out
        // the marker.
        options.today = statistics_chart::todayPosition(weekStarts, vm.currentTime().toQDateTime().date());
        chart = withSpacing(statistics_charts::utilizationLine(options));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* utilisation =
        statistics_ui::chartSection(kWeekSymbol, u"Auslastung pro Woche"_s, u"Rückblick und Vorschau"_s, chart);
    layout->addWidget(
        statistics_ui::pairOf(utilisation, new StatisticsCatchmentSection(vm.patientHeatPoints(), praxisLocation_), width));
}

QWidget* buildOverviewTab(StatisticsViewModel& vm, const StatisticsScreenContext& context, int width)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // The rows lay themselves out for the width inside the page's margins of 16 on each side.
    const int inner = width - 32;
    column->addWidget(new StatisticsFilterBar(vm, context, inner));
    // The loading text stands in for the charts only while there are no pain areas yet. A reload
    // with areas at hand keeps the charts, and once loading is over the row appears even without
    // areas, with the bare body.
    if (vm.state().isLoading && vm.filteredPainAreas().empty()) {
        TextOptions options;
        options.textAlign = Qt::AlignCenter;
        column->addWidget(new BaseText(u"Lade Beschwerden..."_s, ThemeHelpers::bodyMediumOnPrimary(),
                                       ThemeHelpers::bodyMediumOnPrimary(), options));
    } else {
        column->addWidget(new StatisticsChartsRow(vm, inner));
    }
    column->addWidget(new StatisticsBottomRow(vm, inner));
    // Takes up spare height at the bottom, so the rows stay together at the top.
    column->addStretch(1);
    return page;
}
