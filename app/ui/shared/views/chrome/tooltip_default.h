#pragma once

// The kit's tooltip: a rounded themed bubble with the message, drawn by the kit itself under (or, without
// room, over) the widget it explains. It opens when the pointer rests on the widget for the wait duration,
// or, in tap mode, when the widget is clicked; a click on the bubble closes it. All waits go through the
// Scheduler.

#include <chrono>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/theme/text_style.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

enum class TooltipTrigger { hover, tap };

struct TooltipOptions {
    // ThemeHelpers::primaryColor() when none.
    std::optional<QColor> backgroundColor;
    // Dark-teal text for light bubbles.
    bool onContainer = false;
    std::optional<TextStyle> textStyle;
    TooltipTrigger triggerMode = TooltipTrigger::hover;
    std::chrono::milliseconds waitDuration{0};
    int radius = 24;
    bool visible = true;
};

class TooltipBubble;

class TooltipDefault : public QWidget {
    Q_OBJECT
public:
    // How long a bubble opened by a click stays.
    static constexpr std::chrono::milliseconds kTapShowDuration{1500};
    // The bubble's distance from the widget's centre.
    static constexpr int kVerticalOffset = 24;

    TooltipDefault(QWidget* child, const QString& message, TooltipOptions options = {},
                   Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~TooltipDefault() override;

    QString message() const { return message_; }
    void setMessage(const QString& message);
    const TooltipOptions& options() const { return options_; }
    void setWaitDuration(std::chrono::milliseconds wait) { options_.waitDuration = wait; }

    QColor backgroundColor() const;
    TextStyle textStyle() const;

    bool isTooltipShown() const;
    // The bubble while it is shown, else null.
    QWidget* bubble() const;
    void showTooltip();
    void hideTooltip();

    QWidget* child() const { return child_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> child_;
    QString message_;
    TooltipOptions options_;
    Scheduler* scheduler_;
    QPointer<TooltipBubble> bubble_;
    Subscription timer_;
    LifeGuard life_;
};
