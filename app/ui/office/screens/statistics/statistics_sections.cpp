/*
 * Supplies the building blocks shared by the statistics tabs: titled sections, width-dependent
 * arrangements and chart colours. The widget functions return new widgets without a parent, so the
 * caller must place them in a layout or give them an owner.
 */
#include "app/ui/office/screens/statistics/statistics_sections.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/statistics/custom_chart_data.h"
#include "app/ui/office/screens/statistics/statistics_chart_math.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/sections/section.h"

namespace statistics_ui {

Section* chartSection(Symbol icon, const QString& title, const QString& subtitle, QWidget* content)
{
    return new Section(content, {.title = title, .padding = QMargins(16, 16, 16, 16), .icon = icon, .subtitle = subtitle});
}

// Stacks the two below 900 px. From there on equal stretch shares the row: at 900 each gets (900 -
// 16) / 2 = 442 px, if their minimum sizes allow. The box takes ownership of both.
QWidget* pairOf(QWidget* first, QWidget* second, int width)
{
    auto* box = new QWidget;
    if (width >= 900) {
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(first, 1);
        row->addWidget(second, 1);
    } else {
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(first);
        column->addWidget(second);
    }
    return box;
}

// One width, computed once, serves all cards so that they line up when wrapped. An empty list
// yields an empty box, not null.
QWidget* kpiGrid(const std::vector<StatisticsKpi>& cards, int width)
{
    auto* box = new QWidget;
    auto* wrap = new WrapLayout(box, 16, 16);
    wrap->setContentsMargins(0, 0, 0, 0);
    const double cardWidth = statistics_chart::kpiCardWidth(width);
    for (const StatisticsKpi& card : cards)
        wrap->addWidget(new StatisticsKpiCard(cardWidth, card.icon, card.label, card.value, card.subtitle));
    return box;
}

QColor statusColor(AppointmentStatus status)
{
    switch (status) {
    case AppointmentStatus::completed: return QColor(0x4F, 0xA5, 0x71);
    case AppointmentStatus::didNotShowUp: return QColor(0xE0, 0x7A, 0x5E);
    case AppointmentStatus::canceledByOffice: return QColor(0x57, 0x7D, 0xBA);
    case AppointmentStatus::canceledByPatient: return QColor(0x96, 0x7C, 0xBE);
    case AppointmentStatus::canceledLate: return QColor(0xE0, 0xA2, 0x3C);
    // Listed without a default so that a compiler can warn about a status added later. Both end in
    // the fully transparent colour below.
    case AppointmentStatus::planned:
    case AppointmentStatus::requested: break;
    }
    return QColor(0, 0, 0, 0);
}

QColor paletteColor(qint64 index)
{
    // fromRgb ignores the alpha part, so the colour is always opaque.
    return QColor::fromRgb(statistics::statisticsPaletteColor(index));
}

} // namespace statistics_ui
