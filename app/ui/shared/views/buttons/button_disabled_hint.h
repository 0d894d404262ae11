#pragma once

#include <QString>
#include <QWidget>

#include "platform/time/scheduler.h"

class TooltipDefault;

// Shows why a control cannot be used: the control greyed out (opacity 0.45) and closed to all input, under
// the plain cursor; a click on it opens a bubble with the hint.
class ButtonDisabledHint final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kOpacity = 0.45;

    ButtonDisabledHint(const QString& hint, QWidget* child, Scheduler& scheduler = Scheduler::system(),
                       QWidget* parent = nullptr);

    QString hint() const { return hint_; }
    TooltipDefault* tooltip() const { return tooltip_; }

private:
    QString hint_;
    TooltipDefault* tooltip_;
};
