#pragma once

// What the three statistics tabs share: the screen's callbacks and permissions, the card around a chart,
// the pair of cards that stacks on narrow screens, the key-figure grid and the colours that carry meaning.

#include <functional>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/data/entities/appointment_status.h"
#include "app/ui/shared/views/icons/symbol.h"

class Section;

struct StatisticsScreenContext {
    bool canSeeFinance = false;
    bool messagingEnabled = true;
    std::function<void()> openSelectionEmail;
    std::function<void()> openFeedback;
};

struct StatisticsKpi {
    Symbol icon;
    QString label;
    QString value;
    QString subtitle;
};

namespace statistics_ui {

// A section with icon, title and subtitle around `content`, 16 inside.
Section* chartSection(Symbol icon, const QString& title, const QString& subtitle, QWidget* content);
// Side by side with 16 between from a width of 900, else stacked.
QWidget* pairOf(QWidget* first, QWidget* second, int width);
// Four cards per line from a width of 900, else two.
QWidget* kpiGrid(const std::vector<StatisticsKpi>& cards, int width);
// The status colours of the appointment-status pie; transparent for planned and requested.
QColor statusColor(AppointmentStatus status);
QColor paletteColor(qint64 index);

} // namespace statistics_ui
