#include "app/ui/shared/main/toast_overlay.h"

#include <algorithm>

#include <QEvent>
#include <QVBoxLayout>

ToastOverlay* ToastOverlay::of(QWidget* window)
{
    QWidget* top = window->window();
    if (auto* existing = top->findChild<ToastOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ToastOverlay(top);
}

ToastOverlay::ToastOverlay(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("toastOverlay"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    window->installEventFilter(this);
    hide();
}

ToastWidget* ToastOverlay::showToast(ToastContent content, Scheduler& scheduler)
{
    auto* toast = new ToastWidget(std::move(content), scheduler, this);
    connect(toast, &ToastWidget::dismissed, this, [this](ToastWidget* closing) { toasts_.removeOne(closing); });
    connect(toast, &ToastWidget::removed, this, &ToastOverlay::forget);
    layout()->addWidget(toast);
    toasts_.append(toast);
    shown_.append(toast);
    // Shown now rather than by the layout's queued call, so the stack is placed at once.
    toast->show();
    show();
    raise();
    place();
    return toast;
}

void ToastOverlay::forget(ToastWidget* toast)
{
    toasts_.removeOne(toast);
    shown_.removeOne(toast);
    layout()->removeWidget(toast);
    if (shown_.isEmpty())
        hide();
    else
        place();
}

void ToastOverlay::place()
{
    const QWidget* window = parentWidget();
    if (!window || shown_.isEmpty())
        return;
    const int width = std::max(1, std::min(kToastWidth, window->width() - 2 * kMargin));
    layout()->activate();
    int height = 0;
    for (ToastWidget* toast : std::as_const(shown_)) {
        const int h = toast->hasHeightForWidth() ? toast->heightForWidth(width) : toast->sizeHint().height();
        height += std::max(h, toast->minimumSizeHint().height());
    }
    height += kSpacing * static_cast<int>(shown_.size() - 1);
    setGeometry(window->width() - width - kMargin, kMargin, width, height);
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

bool ToastOverlay::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // A toast's text was laid out anew (its height changed): resize the stack to fit.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}
