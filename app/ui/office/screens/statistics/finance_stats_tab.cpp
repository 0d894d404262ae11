/*
 * Builds a finance page as one vertical column: a range selector, a grid of key figures, the
 * small-business limit, monthly revenue, and a pair with receivables and payment times. The
 * constructor reads amounts from the view model and hands them to section builders, which turn
 * them into charts or, without data, into a short notice. Values are taken once while the widgets
 * are built, and choosing another range only informs the view model, so new figures need a newly
 * built tab. Amounts stay whole cents until they are formatted or plotted. The message and colour
 * rules for the limit are free functions that depend on the used amount alone.
 */
#include "app/ui/office/screens/statistics/finance_stats_tab.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/billing/small_business.h"
#include "app/ui/office/screens/statistics/statistics_chart_math.h"
#include "app/ui/office/screens/statistics/statistics_charts.h"
#include "app/ui/office/screens/statistics/statistics_sections.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/editable_drop_down.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// In cents. The bar, its colour and the message all measure against this one value, so they can't
// disagree about the limit.
constexpr qint64 kLimit = SmallBusinessUsage::kLimitCents;

class LimitBar final : public QWidget {
public:
    // The clamp keeps an exceeded limit at a full bar: a ratio of 1.2 is drawn as 1.0 and never
    // runs past the track.
    LimitBar(double fill, const QColor& color, const QColor& track)
        : fill_(std::clamp(fill, 0.0, 1.0)), color_(color), track_(track)
    {
        // Twice the corner radius of 8 used in painting, which makes the ends half circles.
        setFixedHeight(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track_);
        painter.drawRoundedRect(rect(), 8, 8);
        // The coloured part lies over the full-width track, so the track has to be painted first.
        // At a width of 400 and a fill of 0.25 it covers the left 100 pixels; at 0 only the track
        // shows.
        if (fill_ > 0) {
            painter.setBrush(color_);
            painter.drawRoundedRect(QRectF(0, 0, width() * fill_, height()), 8, 8);
        }
    }

private:
    double fill_;
    QColor color_;
    QColor track_;
};

QWidget* smallBusinessSection(StatisticsViewModel& vm)
{
    const SmallBusinessUsage usage = vm.smallBusinessUsage();
    // True with 500 € or less remaining, and also once the limit is passed, because the difference
    // is then negative. The same 50'000 cents appear in smallBusinessMessage and
    // smallBusinessBarColor; change them together, or card, text and bar will switch at different
    // amounts.
    const bool critical = kLimit - usage.revenueCents <= 50'000;
    // Follows the card background, which changes below in the critical case; text and track must
    // change with it to stay readable.
    const QColor textColor = critical ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(statisticsText(vm.formatEuro(usage.revenueCents) + u" von "_s + vm.formatEuro(kLimit) + u" ausgeschöpft"_s,
                                     ThemeHelpers::bodyMedium().withColor(textColor)));
    // Both operands are converted first, since dividing the integers would give 0 for every amount
    // below the limit.
    column->addWidget(new LimitBar(double(usage.revenueCents) / double(kLimit), smallBusinessBarColor(usage.revenueCents),
                                   statisticsFaded(textColor, 0.12)));
    auto* message = statisticsText(smallBusinessMessage(usage.revenueCents),
                                   ThemeHelpers::bodyMedium().withColor(critical ? ThemeHelpers::error() : textColor));
    // Gives the label a name by which it can be looked up in the widget tree.
    message->setObjectName(u"smallBusinessMessage"_s);
    column->addWidget(message);
    SectionOptions options{.title = u"Kleinunternehmerregelung"_s,
                           .padding = QMargins(16, 16, 16, 16),
                           .icon = Symbol{0xE8B0},
                           .subtitle = u"Termine ohne Rezept "_s + QString::number(usage.year) + u" — Grenze § 19 UStG"_s};
    if (critical) {
        options.dark = false;
        options.backgroundColor = ThemeHelpers::primaryContainer();
    }
    return new Section(content, options);
}

QWidget* revenueSection(StatisticsViewModel& vm)
{
    const auto months = vm.monthlyRevenue();
    // Serves both as the test for an empty chart and as the basis of the axis step. Starting at 0
    // also covers an empty list of months.
    qint64 max = 0;
    for (const auto& [label, cents] : months)
        max = std::max(max, cents);
    QWidget* content = nullptr;
    if (max == 0) {
        TextOptions centred;
        centred.textAlign = Qt::AlignCenter;
        content = new BaseText(u"Noch keine bezahlten Rechnungen."_s, ThemeHelpers::bodyMediumOnPrimary(),
                               ThemeHelpers::bodyMediumOnPrimary(), centred);
    } else {
        StatisticsBarChartOptions options;
        // Bar heights are in euros while the text keeps the amount formatted from the exact cents:
        // 12'345 becomes a height of 123.45.
        for (const auto& [label, cents] : months)
            // Light on the dark card, like the other charts' bars: the primary colour hardly showed on it.
            options.bars.push_back({label, double(cents) / 100.0, ThemeHelpers::onPrimary(), vm.formatEuro(cents)});
        options.axisStep = statistics_chart::euroInterval(max);
        options.axisLabel = [](double euros) { return statistics_chart::shortEuro(euros); };
        content = statistics_charts::barChart(options);
    }
    return statistics_ui::chartSection(Symbol{0xE8E5}, u"Umsatz pro Monat"_s,
                                       u"Bezahlte Rechnungen, letzte "_s + QString::number(financeMonths(vm.financeTimeRange()))
                                           + u" Monate"_s,
                                       content);
}

// The total only decides between the notice and the chart; the pie receives the single amounts.
// `compact` is passed on to the pie and legend layout for narrow columns.
QWidget* receivablesSection(StatisticsViewModel& vm, bool compact)
{
    const auto slices = vm.receivablesBreakdown();
    qint64 total = 0;
    for (const auto& slice : slices)
        total += slice.value;
    QWidget* content = nullptr;
    if (total == 0) {
        TextOptions centred;
        centred.textAlign = Qt::AlignCenter;
        content = new BaseText(u"Noch keine Rechnungen."_s, ThemeHelpers::bodyMediumOnPrimary(),
                               ThemeHelpers::bodyMediumOnPrimary(), centred);
    } else {
        std::vector<StatisticsPieSlice> parts;
        std::vector<QWidget*> rows;
        for (const auto& slice : slices) {
            // Skipped for pie and legend alike, which keeps the two lists the same length and in
            // the same order.
            if (slice.value <= 0)
                continue;
            const QColor color = QColor::fromRgb(slice.colorRgb);
            parts.push_back({double(slice.value), color, QString()});
            rows.push_back(new PieLegendRow(color, statisticsText(slice.label, ThemeHelpers::bodyMediumOnPrimary()),
                                            statisticsText(vm.formatEuro(slice.value), ThemeHelpers::bodyMediumOnPrimary())));
        }
        content = new PieWithLegend(parts, rows, 220, 48, compact);
    }
    return statistics_ui::chartSection(Symbol{0xE850}, u"Forderungen"_s, u"Verteilung nach Betrag"_s, content);
}

QWidget* paymentSection(StatisticsViewModel& vm)
{
    const auto buckets = vm.paymentDurationBuckets();
    qint64 sum = 0;
    qint64 max = 0;
    // The sum tells whether there is any invoice to show, the maximum sets the axis step for the
    // counts.
    for (const auto& bucket : buckets) {
        sum += bucket.value;
        max = std::max(max, bucket.value);
    }
    QWidget* content = nullptr;
    if (sum == 0) {
        content = new StatisticsNoData(280);
    } else {
        StatisticsBarChartOptions options;
        for (const auto& bucket : buckets)
            options.bars.push_back({bucket.label, double(bucket.value), QColor::fromRgb(bucket.colorRgb),
                                    bucket.label + u" Tage: "_s + QString::number(bucket.value) + u" Rechnungen"_s});
        options.axisStep = statistics_chart::countAxisStep(int(max));
        content = statistics_charts::barChart(options);
    }
    return statistics_ui::chartSection(Symbol{0xEBFF}, u"Zahlungsmoral"_s, u"Tage von Rechnung bis Geldeingang"_s, content);
}

} // namespace

QString smallBusinessMessage(qint64 usedCents)
{
    // Negative once the limit is exceeded, which is why the overrun is tested before the 500 €
    // warning: otherwise the warning would catch it and print a negative rest. Exactly at the
    // limit the rest is 0 and the warning applies, not the overrun text.
    const qint64 remaining = kLimit - usedCents;
    if (usedCents > kLimit)
        return u"Grenze um "_s + statistics::formatEuro(usedCents - kLimit)
               + u" überschritten — die Kleinunternehmerregelung greift ab dem Folgejahr nicht mehr."_s;
    if (remaining <= 50'000)
        return u"Nur noch "_s + statistics::formatEuro(remaining)
               + u" bis zur Grenze — weitere Termine ohne Rezept können die Kleinunternehmerregelung kippen."_s;
    return u"Noch "_s + statistics::formatEuro(remaining) + u" bis zur Grenze."_s;
}

QColor smallBusinessBarColor(qint64 usedCents)
{
    // Tested before amber, because amounts this close to the limit can also satisfy the 75 % rule.
    // An exceeded limit is red too.
    if (kLimit - usedCents <= 50'000)
        return QColor(0xC3, 0x4A, 0x36);
    // Multiplied out to stay in integers: with a limit of 100, a use of 75 gives 300 >= 300 and is
    // amber, 74 gives 296 and is green.
    if (usedCents * 4 >= kLimit * 3)
        return QColor(0xE0, 0xA2, 0x3C);
    return ThemeHelpers::statusGreen();
}

FinanceStatsTab::FinanceStatsTab(StatisticsViewModel& vm, int width, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // The given width less the left and right margins of 16, so 1000 leaves 968. The layout
    // choices below rest on this number, not on the widget's later size.
    const int inner = width - 32;

    auto* rangeBox = new QWidget;
    auto* rangeRow = new QHBoxLayout(rangeBox);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    // The change handler keeps a reference to the view model, which therefore has to outlive this
    // selector.
    auto* range = new EditableDropDown<FinanceTimeRange>(
        {.icon = Symbol{0xE152},
         .value = vm.financeTimeRange(),
         .label = u"Zeitraum"_s,
         .items = {FinanceTimeRange::months3, FinanceTimeRange::months6, FinanceTimeRange::months12, FinanceTimeRange::months24},
         .itemLabel = [](const FinanceTimeRange& value) { return label(value); },
         .onChanged = [&vm](const FinanceTimeRange& value) { vm.selectFinanceTimeRange(value); }});
    rangeRow->addWidget(range);
    // The section's own padding takes another 32. From 500 usable pixels on, the selector is fixed
    // at 320 and the stretch holds it to the left; below that it may fill the row.
    if (inner - 32 >= 500) {
        range->setFixedWidth(320);
        rangeRow->addStretch(1);
    }
    column->addWidget(new Section(rangeBox, {.padding = QMargins(16, 16, 16, 16)}));

    const StatisticsAmount open = vm.openReceivables();
    const StatisticsAmount overdue = vm.overdueReceivables();
    // Without a value the figure shows a dash, which keeps "no average" apart from a real average
    // of 0 days.
    const std::optional<qint64> days = vm.averagePaymentDays();
    column->addWidget(statistics_ui::kpiGrid(
        {{Symbol{0xE850}, u"Offene Forderungen"_s, vm.formatEuro(open.cents), QString::number(open.count) + u" Rechnungen"_s},
         {Symbol{0xE000}, u"Offen seit über 30 Tagen"_s, vm.formatEuro(overdue.cents),
          QString::number(overdue.count) + u" Rechnungen"_s},
         {Symbol{0xE8E5}, u"Umsatz letzte 30 Tage"_s, vm.formatEuro(vm.paidLast30DaysCents()), u"bezahlte Rechnungen"_s},
         {Symbol{0xEBFF}, u"Ø Zahlungsdauer"_s, days ? QString::number(*days) + u" Tage"_s : u"—"_s,
          u"Rechnung bis Geldeingang"_s}},
        inner));
    column->addWidget(smallBusinessSection(vm));
    column->addWidget(revenueSection(vm));
    // From 900 on, two columns share the width with a gap of 16: 968 gives 476 each. After 32 for
    // padding that leaves 444, so the pie isn't compact. At 420 in a single column, 388 remain and
    // it is.
    const int half = inner >= 900 ? (inner - 16) / 2 : inner;
    column->addWidget(statistics_ui::pairOf(receivablesSection(vm, half - 32 < 400), paymentSection(vm), inner));
    // Takes up spare height at the bottom, so the sections above aren't pulled apart.
    column->addStretch(1);
}
