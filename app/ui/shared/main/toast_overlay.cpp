#include "app/ui/shared/main/toast_overlay.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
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
    // While toasts show, a control appearing beneath them (the next page) moves them on.
    QCoreApplication::instance()->installEventFilter(this);
    return toast;
}

void ToastOverlay::forget(ToastWidget* toast)
{
    toasts_.removeOne(toast);
    shown_.removeOne(toast);
    layout()->removeWidget(toast);
    if (shown_.isEmpty()) {
        QCoreApplication::instance()->removeEventFilter(this);
        hide();
    } else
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
    setGeometry(placeFor(QSize(width, height)));
}

namespace {

bool isControl(const QWidget* w)
{
    // Tiles, rows and cards that act on a click cover most of a page: a toast may lie over them as over any
    // text, so that it keeps a place off the real controls.
    // (By name: this layer sits below the widget kit.)
    if (w->inherits("ClickableSurface"))
        return false;
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<const QComboBox*>(w->parentWidget());
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QTabBar*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// The part of `w` its ancestors leave visible, in `window`'s coordinates.
QRect shownPart(const QWidget* w, const QWidget* window)
{
    QRect r(w->mapTo(window, QPoint()), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint()), p->size());
    return r;
}

} // namespace

QRect ToastOverlay::placeFor(QSize size) const
{
    const QWidget* window = parentWidget();
    const int w = size.width();
    const int h = size.height();
    const int right = window->width() - w - kMargin;
    const int centre = (window->width() - w) / 2;
    const int bottom = window->height() - h - kMargin;
    // Top right as before; elsewhere only when a control lies there, which a toast must not cover.
    const QList<QRect> candidates = {
        {right, kMargin, w, h},
        {centre, bottom, w, h},
        {centre, kMargin, w, h},
        {right, bottom, w, h},
        {right, (window->height() - h) / 2, w, h},
        {centre, bottom - kBottomBarRoom, w, h},
    };
    QList<QRect> controls;
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        if (child->window() != window || isAncestorOf(child) || !child->isVisible() || !isControl(child))
            continue;
        const QRect part = shownPart(child, window);
        if (part.isEmpty())
            continue;
        if (auto* tabs = qobject_cast<const QTabBar*>(child)) {
            // Its tabs, not the empty strip beside them.
            const QPoint origin = child->mapTo(window, QPoint());
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = tabs->tabRect(i).translated(origin) & part;
                if (tabs->isTabVisible(i) && !tab.isEmpty())
                    controls.append(tab);
            }
            continue;
        }
        controls.append(part);
    }
    for (const QRect& candidate : candidates) {
        const bool free = std::none_of(controls.begin(), controls.end(),
                                       [&](const QRect& control) { return control.intersects(candidate); });
        if (free)
            return candidate;
    }
    return candidates.first();
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (event->type() == QEvent::Show && !shown_.isEmpty() && !placePending_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == parentWidget() && !isAncestorOf(widget)) {
            // Once after the page has settled, not at every widget it shows.
            placePending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    placePending_ = false;
                    place();
                },
                Qt::QueuedConnection);
        }
    }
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
