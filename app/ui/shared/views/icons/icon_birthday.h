#pragma once

#include <QWidget>

#include "platform/time/scheduler.h"

class TooltipDefault;

// The cake beside a name on the person's birthday, with the tooltip "Hat heute Geburtstag". `onPrimary`
// picks the colours: the primary colour (for light surfaces) or the tertiary one.
class IconBirthday final : public QWidget {
    Q_OBJECT
public:
    explicit IconBirthday(bool onPrimary, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    QColor color() const;
    TooltipDefault* tooltip() const { return tooltip_; }

private:
    bool onPrimary_;
    TooltipDefault* tooltip_;
};
