/*
 * Wraps one child in a layout without margins and turns arrow key presses into calls of the stored
 * callbacks. A press is looked up in callbackFor; one that finds no usable callback stays
 * unaccepted, so that Qt offers it to the parent widget.
 */
#include "app/ui/shared/views/controls/direction_key_listener.h"

#include <QKeyEvent>
#include <QVBoxLayout>

DirectionKeyListener::DirectionKeyListener(QWidget* child, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

const std::function<void()>* DirectionKeyListener::callbackFor(int key) const
{
    switch (key) {
    case Qt::Key_Up: return &callbacks_.up;
    case Qt::Key_Down: return &callbacks_.down;
    case Qt::Key_Left: return &callbacks_.left;
    case Qt::Key_Right: return &callbacks_.right;
    default: return nullptr;
    }
}

void DirectionKeyListener::keyPressEvent(QKeyEvent* event)
{
    const std::function<void()>* callback = callbackFor(event->key());
    // For an arrow key the pointer is set even when no callback was given, as it points at an
    // empty std::function. Calling that would throw, hence the second test.
    if (event->isAutoRepeat() || !callback || !*callback) {
        event->ignore();
        QWidget::keyPressEvent(event);
        return;
    }
    (*callback)();
    event->accept();
}

void DirectionKeyListener::keyReleaseEvent(QKeyEvent* event)
{
    event->ignore();
    QWidget::keyReleaseEvent(event);
}

void DirectionKeyListener::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes the focus when it appears, so the arrows work at once.
    setFocus(Qt::OtherFocusReason);
}
