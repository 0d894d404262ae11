#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/data/entities/appointment.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class QPainter;
class TooltipDefault;

// The border colour of an outlined status pill: on a light background the colour itself; on a dark one
// the colour mixed towards white by 30 %, or by 65 % for the status red, which is darker.
QColor statusBorderColor(const QColor& color, bool onLightBackground = false);

struct StatusPillOptions {
    std::optional<QString> tooltip;
    std::optional<QColor> foregroundColor;
    std::optional<Symbol> icon;
    bool outlined = false;
    bool onLightBackground = false;
};

// A small rounded label in a status colour: filled with white text, or outlined in the (lightened) status
// colour with text in the status colour. Never stretches. With a tooltip text, a click-free bubble explains
// it on hover.
class StatusPill final : public QWidget {
    Q_OBJECT
public:
    using Options = StatusPillOptions;

    StatusPill(const QString& label, const QColor& color, Options options = {}, Scheduler& scheduler = Scheduler::system(),
               QWidget* parent = nullptr);

    // The pill drawn without a widget (rows of a painted table): its size, and the pill at `topLeft`. The
    // tooltip is not drawn.
    static QSizeF paintedSize(const QString& label, const Options& options = {});
    static void paint(QPainter& painter, const QPointF& topLeft, const QString& label, const QColor& color,
                      const Options& options = {});

    QString label() const { return label_; }
    QColor color() const { return color_; }
    QColor foreground() const;
    QColor background() const;
    QColor border() const;
    // Null without a tooltip text.
    TooltipDefault* tooltip() const { return tooltip_; }

private:
    QString label_;
    QColor color_;
    Options options_;
    TooltipDefault* tooltip_ = nullptr;
};

// The filled pill of an appointment's status: "Status fehlt" in red while it is still planned after its
// end, "Findet gerade statt" in red while it runs, else its status label in the status's colour, each with
// its explaining tooltip.
class AppointmentStatusPill final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString label;
        QColor color;
        QString tooltip;
    };

    AppointmentStatusPill(const Appointment& appointment, bool onLightBackground = false,
                          const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    static Look lookOf(const Appointment& appointment, const Clock& clock);

    StatusPill* pill() const { return pill_; }

private:
    StatusPill* pill_;
};
