/*
 * Builds the whole tab in the constructor from the view model's values at that moment; nothing
 * here subscribes to later changes. Each section function reads its own figures, shows a no-data
 * placeholder when there is nothing to count, and returns a widget that the column layout then
 * owns. Widths are passed down as plain numbers, reduced by margins and gaps at each level, and
 * choose between row and column layouts. The callbacks hold the view model by reference, so it
 * must outlive the tab.
 */
#include "app/ui/office/screens/statistics/operations_stats_tab.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/office/screens/statistics/custom_chart_section.h"
#include "app/ui/office/screens/statistics/peak_hours_heatmap.h"
#include "app/ui/office/screens/statistics/statistics_chart_math.h"
#include "app/ui/office/screens/statistics/statistics_charts.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A 16-high rounded track filled from the left to `fill` (0 … 1).
class ShareBar final : public QWidget {
public:
    // Clamping keeps the filled part inside the track, whatever ratio the caller passes.
    ShareBar(double fill, const QColor& color) : fill_(std::clamp(fill, 0.0, 1.0)), color_(color) { setFixedHeight(16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(statisticsFaded(ThemeHelpers::onPrimary(), 0.12));
        painter.drawRoundedRect(rect(), 8, 8);
        if (fill_ > 0) {
            painter.setBrush(color_);
            painter.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 8, 8);
        }
    }

private:
    double fill_;
    QColor color_;
};

// The lambdas outlive this function inside the drop-down, so onChanged captures the view model by
// reference, not a local copy. A choice goes straight to selectOperationsTimeRange; this code does
// not rebuild the sections itself.
QWidget* rangeDropDown(StatisticsViewModel& vm)
{
    return new EditableDropDown<StatisticsTimeRange>(
        {.icon = Symbol{0xE152},
         .value = vm.operationsTimeRange(),
         .label = u"Zeitraum"_s,
         .items = {StatisticsTimeRange::all, StatisticsTimeRange::last30Days, StatisticsTimeRange::last3Months,
                   StatisticsTimeRange::last6Months, StatisticsTimeRange::last12Months},
         .itemLabel = [](const StatisticsTimeRange& range) { return label(range); },
         .onChanged = [&vm](const StatisticsTimeRange& range) { vm.selectOperationsTimeRange(range); }});
}

// Lays out prompt, badge, feedback and action for the width given: below 560 the field gets its
// own line and the rest wraps beneath it, otherwise all share one row. The width is only used for
// this choice and is not set on the box.
QWidget* promptField(StatisticsViewModel& vm, const StatisticsScreenContext& context, int width)
{
    // The prompt is held by the view model's controller. Enter and the button both call
    // generateCustomChart without handing over any text, so the two ways of starting behave alike.
    auto* field = new FieldOutlinedText({.hint = u"KI-Chart: z. B. \"Wie viele Patienten sind über 30?\""_s,
                                         .controller = vm.chartPrompt(),
                                         .onSubmitted = [&vm](const QString&) { detach(vm.generateCustomChart()); }});
    field->setObjectName(u"customChartPrompt"_s);
    auto* pill = new StatusPill(u"Beta"_s, ThemeHelpers::tertiary(),
                                {.tooltip = u"Neue Funktion. Die KI liegt manchmal daneben — sag uns über „Feedback\", was du erwartet hättest."_s});
    auto* feedback = new ButtonOutlined(u"Feedback"_s, {.onPressed = context.openFeedback});
    QWidget* action = nullptr;
    // While a chart is being generated, the progress ring takes the button's place, so there is no
    // button to press a second time. The state is read once, when the field is built.
    if (vm.isGeneratingChart()) {
        action = new CircularProgressIndicator(ThemeHelpers::onPrimary(), 24);
    } else {
        auto* create = new ButtonPrimary(u"Erstellen"_s, {.onPressed = [&vm] { detach(vm.generateCustomChart()); }});
        create->setObjectName(u"customChartCreate"_s);
        action = create;
    }
    auto* box = new QWidget;
    if (width < 560) {
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(field);
        auto* wrapBox = new QWidget;
        auto* wrap = new WrapLayout(wrapBox, 8, 8);
        wrap->setContentsMargins(0, 0, 0, 0);
        // The casts give the list one element type; a braced list of differing pointer types would
        // not compile in this loop.
        for (QWidget* element : {static_cast<QWidget*>(pill), static_cast<QWidget*>(feedback), action})
            wrap->addWidget(element);
        column->addWidget(wrapBox);
    } else {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(field, 1);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        row->addWidget(feedback, 0, Qt::AlignVCenter);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    return box;
}

// Without the finance right the bar holds only the time range. With it, the prompt stands below
// the range under 700 and beside it from 700 on.
QWidget* rangeBar(StatisticsViewModel& vm, const StatisticsScreenContext& context, int width)
{
    // Takes off the section's padding of 16 on the left and right.
    const int inner = width - 32;
    auto* content = new QWidget;
    QWidget* range = rangeDropDown(vm);
    if (!context.canSeeFinance) {
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        // With enough room the drop-down stays at 320 and the stretch below keeps it at the left;
        // under 500 it may fill the line.
        if (inner >= 500)
            range->setFixedWidth(320);
        row->addWidget(range);
        if (inner >= 500)
            row->addStretch(1);
    } else if (inner < 700) {
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(range);
        column->addWidget(promptField(vm, context, inner));
    } else {
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        range->setFixedWidth(320);
        row->addWidget(range);
        // 336 is the drop-down's 320 plus the spacing of 16. At inner 700 the prompt gets 364 and
        // stacks its controls; at 896 it gets 560 and fits them in one row.
        row->addWidget(promptField(vm, context, inner - 336), 1);
    }
    return new Section(content, {.padding = QMargins(16, 16, 16, 16)});
}

// One line per therapist: name, bar and percentage, with the raw minutes in the tooltip. The bars
// share one scale, so their lengths can be compared across lines.
QWidget* therapistSection(StatisticsViewModel& vm)
{
    const std::vector<TherapistUtilization> rows = vm.therapistUtilizations();
    QWidget* content = nullptr;
    if (rows.empty()) {
        content = new StatisticsNoData(220);
    } else {
        // The scale starts at 100 and grows only if someone is booked beyond the available time.
        // With shares of 150 and 75 the bars fill 1.0 and 0.5; with 80 as the highest, that bar
        // fills 0.8. The text still shows the unscaled share.
        double scale = 100;
        for (const auto& row : rows)
            scale = std::max(scale, double(statistics_chart::percentage(double(row.bookedMinutes), double(row.availableMinutes))));
        content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        for (const auto& entry : rows) {
            const int share = statistics_chart::percentage(double(entry.bookedMinutes), double(entry.availableMinutes));
            auto* line = new QWidget;
            line->setToolTip(QString::number(entry.bookedMinutes) + u" von "_s + QString::number(entry.availableMinutes)
                             + u" Minuten gebucht"_s);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            // trimmed() removes the space left over when the first or last name is empty.
            QWidget* name = statisticsText(
                (entry.therapist.firstName + u' ' + entry.therapist.lastName).trimmed(), ThemeHelpers::bodyMediumOnPrimary(), 1);
            // Each line has its own layout, so the bars line up only because name and percentage
            // have fixed widths.
            name->setFixedWidth(140);
            row->addWidget(name);
            row->addWidget(new ShareBar(share / scale, statistics_ui::paletteColor(entry.therapist.color)), 1);
            TextOptions right;
            right.textAlign = Qt::AlignRight;
            auto* percent = new BaseText(QString::number(share) + u" %"_s, ThemeHelpers::bodyMediumOnPrimary(),
                                         ThemeHelpers::bodyMediumOnPrimary(), right);
            percent->setFixedWidth(48);
            row->addWidget(percent);
            column->addWidget(line);
        }
    }
    return statistics_ui::chartSection(Symbol{0xE7EF}, u"Auslastung je Therapeut"_s, u"Gebuchte gegen verfügbare Zeit"_s,
                                       content);
}

// Splits prescriptions into three groups of use. Those without appointments stay out of the total
// and the percentages and are mentioned in a separate line below.
QWidget* prescriptionSection(StatisticsViewModel& vm, bool compact)
{
    const PrescriptionUtilizationStats stats = vm.prescriptionUtilization();
    const int total = stats.fullyUsed + stats.partlyUsed + stats.notUsed;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (total == 0) {
        column->addWidget(new StatisticsNoData(220));
    } else {
        std::vector<StatisticsPieSlice> slices;
        std::vector<QWidget*> rows;
        // The order here is the order of both slices and legend rows. Counts of 6, 3 and 1 give a
        // total of 10 and shares of 60, 30 and 10 percent.
        const std::tuple<int, QString, QColor> groups[] = {
            {stats.fullyUsed, u"Voll ausgeschöpft"_s, QColor(0x4F, 0xA5, 0x71)},
            {stats.partlyUsed, u"Teilweise ausgeschöpft"_s, QColor(0xE0, 0xA2, 0x3C)},
            {stats.notUsed, u"Nicht ausgeschöpft"_s, QColor(0xE0, 0x7A, 0x5E)}};
        for (const auto& [count, name, color] : groups) {
            // An empty group gets neither slice nor legend row. Both lists are filled in the same
            // pass, so entry i of one belongs to entry i of the other.
            if (count <= 0)
                continue;
            slices.push_back({double(count), color, QString()});
            rows.push_back(legendRowWithShare(color, name + u": "_s + QString::number(count) + u" ("_s
                                                         + QString::number(statistics_chart::percentage(count, total)) + u"%)"_s));
        }
        column->addWidget(new PieWithLegend(slices, rows, 220, 52, compact));
    }
    // Stands outside the branch above, so the line also appears under the placeholder when no
    // prescription counts towards the total.
    if (stats.withoutAppointments > 0)
        column->addWidget(statisticsText(u"Ohne Termin: "_s + QString::number(stats.withoutAppointments) + u" (nicht eingerechnet)"_s,
                                         ThemeHelpers::bodySmall().withColor(statisticsFaded(ThemeHelpers::onPrimary(), 0.6))));
    return statistics_ui::chartSection(Symbol{0xE873}, u"Rezept-Ausschöpfung"_s, u"Beendete Rezepte mit Terminen"_s, content);
}

// Shares are taken of the sum over the returned statuses, so a status missing from that list also
// does not count in the percentages.
QWidget* statusSection(StatisticsViewModel& vm, bool compact)
{
    const auto counts = vm.appointmentStatusCounts();
    int total = 0;
    for (const auto& [status, count] : counts)
        total += count;
    QWidget* content = nullptr;
    // Covers an empty list as well as one with only zero counts, and keeps the shares below from
    // being taken of a zero total.
    if (total == 0) {
        content = new StatisticsNoData(280);
    } else {
        std::vector<StatisticsPieSlice> slices;
        std::vector<QWidget*> rows;
        for (const auto& [status, count] : counts) {
            if (count <= 0)
                continue;
            const QColor color = statistics_ui::statusColor(status);
            slices.push_back({double(count), color, QString()});
            rows.push_back(legendRowWithShare(color, label(status) + u": "_s + QString::number(count) + u" ("_s
                                                         + QString::number(statistics_chart::percentage(count, total)) + u"%)"_s));
        }
        content = new PieWithLegend(slices, rows, 240, 56, compact);
    }
    return statistics_ui::chartSection(Symbol{0xE878}, u"Termin-Status"_s, u"Ohne künftige Termine"_s, content);
}

// chartWidth is the room for the chart inside its section; it decides which month labels are
// shown, while the bars are added for every month.
QWidget* newPatientsSection(StatisticsViewModel& vm, int chartWidth)
{
    const auto months = vm.newPatientsPerMonth();
    // The highest count serves twice: zero means no new patients in any month, or no months at
    // all, and otherwise it sets the axis step.
    int max = 0;
    for (const auto& [label, count] : months)
        max = std::max(max, count);
    QWidget* content = nullptr;
    if (max == 0) {
        content = new StatisticsNoData(280);
    } else {
        StatisticsBarChartOptions options;
        // The loop's label is the month's text and hides the label() function used elsewhere in
        // this file.
        for (const auto& [label, count] : months)
            options.bars.push_back({label, double(count), ThemeHelpers::primaryColor(),
                                    label + u": "_s + QString::number(count) + u" Neupatienten"_s});
        options.labelShown = statistics_chart::thinnedLabels(int(months.size()), chartWidth - 34, 56);
        options.axisStep = statistics_chart::countAxisStep(max);
        content = statistics_charts::barChart(options);
    }
    return statistics_ui::chartSection(Symbol{0xE7FE}, u"Neupatienten pro Monat"_s, u"Erster Termin, letzte 12 Monate"_s,
                                       content);
}

// Hands the heat map a copy of the data only if some minutes are booked, since the cells are
// shaded relative to the maximum.
QWidget* peakHoursSection(StatisticsViewModel& vm)
{
    const PeakHoursData data = vm.peakHoursData();
    QWidget* content = nullptr;
    if (data.maxMinutes <= 0) {
        content = new StatisticsNoData(280);
    } else {
        content = new PeakHoursHeatmap(data);
    }
    return statistics_ui::chartSection(Symbol{0xE8B5}, u"Stoßzeiten"_s, u"Belegte Stunden nach Wochentag"_s, content);
}

} // namespace

OperationsStatsTab::OperationsStatsTab(StatisticsViewModel& vm, const StatisticsScreenContext& context, int width,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // Takes off the column's margins of 16 on each side; the section widths below start from this
    // value.
    const int inner = width - 32;
    column->addWidget(rangeBar(vm, context, inner));
    // Message and chart need the finance right, like the prompt in the range bar. They are checked
    // separately, so both can appear, the message first.
    if (context.canSeeFinance) {
        if (const std::optional<QString> message = vm.customChartMessage()) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(new PracticeIcon(Symbol{0xE88E}, 20, ThemeHelpers::onPrimary()));
            line->addWidget(statisticsText(*message, ThemeHelpers::bodyMediumOnPrimary()), 1);
            auto* section = new Section(row, {.padding = QMargins(16, 16, 16, 16)});
            section->setObjectName(u"customChartMessage"_s);
            column->addWidget(section);
        }
        if (vm.currentChartSpec()) {
            // inner - 32 leaves out the section padding. The close callback only clears the chart
            // in the view model; the widget is not removed here.
            auto* chart = new CustomChartSection({vm.currentChartSpec(), vm.customChartData(), inner - 32},
                                                 [&vm] { vm.clearCustomChart(); });
            chart->setObjectName(u"customChartSection"_s);
            column->addWidget(chart);
        }
    }

    const WaitlistStatistics waitlist = vm.waitlistStatistics();
    const PrescriptionUtilizationStats prescriptions = vm.prescriptionUtilization();
    // Prescriptions without appointments are left out, as in the section below, so that figure and
    // pie speak of the same set.
    const int finished = prescriptions.fullyUsed + prescriptions.partlyUsed + prescriptions.notUsed;
    // A dash stands for an average that does not exist: no wait time, or no prescription counted.
    // A zero would read as a real result. The last subtitle changes its wording once prescriptions
    // without appointments were left out.
    column->addWidget(statistics_ui::kpiGrid(
        {{Symbol{0xE7EF}, u"Warteliste"_s, QString::number(waitlist.openEntries),
          waitlist.urgentEntries > 0 ? u"davon "_s + QString::number(waitlist.urgentEntries) + u" dringend"_s
                                     : u"wartende Patienten"_s},
         {Symbol{0xEBFF}, u"Ø auf der Warteliste"_s,
          waitlist.averageWaitDays ? QString::number(*waitlist.averageWaitDays) + u" Tage"_s : u"—"_s, u"seit Eintragung"_s},
         {Symbol{0xE7FE}, u"Neupatienten"_s, QString::number(vm.newPatientsLast30Days()), u"letzte 30 Tage"_s},
         {Symbol{0xE873}, u"Rezept-Ausschöpfung"_s,
          finished > 0 ? QString::number(std::lround(prescriptions.averagePercent)) + u" %"_s : u"—"_s,
          prescriptions.withoutAppointments > 0 ? u"Ø über "_s + QString::number(finished) + u" Rezepte mit Terminen"_s
                                                : u"Ø über "_s + QString::number(finished) + u" beendete Rezepte"_s}},
        inner));

    const bool sideBySide = inner >= 900;
    // Estimates one section's width, with 16 for the gap. At inner 900 this is 442, or 410 without
    // padding: the prescription pie keeps its wide form (from 400), the status pie turns compact
    // (under 420). pairOf receives inner but not this decision, so changing the 900 here alone
    // changes only the widths the charts are built for.
    const int half = sideBySide ? (inner - 16) / 2 : inner;
    column->addWidget(statistics_ui::pairOf(therapistSection(vm), prescriptionSection(vm, half - 32 < 400), inner));
    column->addWidget(statistics_ui::pairOf(statusSection(vm, half - 32 < 420), newPatientsSection(vm, half - 32), inner));
    column->addWidget(peakHoursSection(vm));
    // Takes up spare height, so the sections stay at the top and are not pulled apart.
    column->addStretch(1);
}
