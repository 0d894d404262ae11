#pragma once

#include <QList>
#include <QWidget>

#include "app/ui/shared/main/toast_widget.h"
#include "platform/time/scheduler.h"

// The layer that shows toasts over a window: a child of the window, raised above its content, stacking
// the toasts at the top right (400 pixels wide, less on a narrow window), oldest on top, and following the
// window's size. Where a control lies there, the stack moves to the first free place of a few (bottom
// centre, top centre, bottom right, …), also when the page beneath changes: a toast never hides a button
// the user needs. A closing toast keeps its place while it fades out; the layer hides itself when the
// last one is gone.
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToastWidth = 400;
    static constexpr int kMargin = 16;
    static constexpr int kSpacing = 8;
    // Above a bottom action bar.
    static constexpr int kBottomBarRoom = 72;

    // The overlay of `window` (its top-level window), made on first use.
    static ToastOverlay* of(QWidget* window);

    ToastWidget* showToast(ToastContent content, Scheduler& scheduler);
    // Open toasts (not closing), oldest first.
    QList<ToastWidget*> toasts() const { return toasts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit ToastOverlay(QWidget* window);
    void place();
    QRect placeFor(QSize size) const;
    void forget(ToastWidget* toast);

    QList<ToastWidget*> toasts_;
    // Open and fading out, in stacking order.
    QList<ToastWidget*> shown_;
    bool placePending_ = false;
};
