#include "app/ui/shared/views/buttons/clickable_surface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

ClickableSurface::ClickableSurface(QWidget* parent) : ClickableSurface(nullptr, parent) {}

ClickableSurface::ClickableSurface(std::function<void()> onClick, QWidget* parent)
    : QAbstractButton(parent), onClick_(std::move(onClick))
{
    // A button's own defaults (fixed height, button colours) would change the look of the widgets that
    // were plain widgets before; keep a widget's.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setForegroundRole(QPalette::WindowText);
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(onClick_ ? Qt::StrongFocus : Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the callback may replace or delete this surface.
        if (const std::function<void()> onClick = onClick_)
            onClick();
    });
}

void ClickableSurface::setOnClick(std::function<void()> onClick)
{
    onClick_ = std::move(onClick);
    setFocusPolicy(onClick_ ? Qt::StrongFocus : Qt::NoFocus);
}

void ClickableSurface::paintEvent(QPaintEvent*) {}

void ClickableSurface::mousePressEvent(QMouseEvent* event)
{
    if (!onClick_) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void ClickableSurface::keyPressEvent(QKeyEvent* event)
{
    // Only its own keys: a Return that a field inside it passed on is not a click on the surface, also
    // when the field's Return just moved the focus here (a field that closes on Return).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!onClick_ || !hasFocus() || (enter && focusJustArrived_)) {
        event->ignore();
        return;
    }
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    // Space presses the surface down (the click comes with the release), Escape lets it go again. Every
    // other key, the arrows too, goes on to the enclosing widgets, as it did before the surface was a button.
    if (key == Qt::Key_Space || key == Qt::Key_Select || (key == Qt::Key_Escape && isDown())) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->ignore();
}

void ClickableSurface::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ClickableSurface::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ClickableSurface::focusInEvent(QFocusEvent* event)
{
    focusJustArrived_ = true;
    QTimer::singleShot(0, this, [this] { focusJustArrived_ = false; });
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                     || event->reason() == Qt::ShortcutFocusReason;
    if (keyboardFocus_)
        update();
    QAbstractButton::focusInEvent(event);
}

void ClickableSurface::focusOutEvent(QFocusEvent* event)
{
    if (std::exchange(keyboardFocus_, false))
        update();
    QAbstractButton::focusOutEvent(event);
}
