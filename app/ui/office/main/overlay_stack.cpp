/*
 * Keeps the child layers in an array indexed by place and makes their stacking follow the array
 * order. setLayer swaps a layer and restacks; later child and layout events restack again, and a
 * resize gives every layer the stack's new rectangle.
 */
#include "app/ui/office/main/overlay_stack.h"

#include <QEvent>

OverlayStack::OverlayStack(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OverlayStack"));
}

void OverlayStack::setLayer(Place place, QWidget* layer)
{
    QPointer<QWidget>& slot = layers_[std::size_t(place)];
    if (slot == layer)
        return;
    delete slot.data();
    slot = layer;
    if (layer) {
        // Reparenting hides a widget; a layer that hid itself (nothing to show) stays hidden.
        const bool hiddenByItself = layer->isHidden() && layer->testAttribute(Qt::WA_WState_ExplicitShowHide);
        layer->setParent(this);
        layer->setGeometry(rect());
        if (place == Place::page || !hiddenByItself)
            layer->show();
    }
    restack();
}

QWidget* OverlayStack::topmostCover() const
{
    // Searches from the top and stops before index 0, the page, which covers nothing. isHidden,
    // unlike isVisible, does not depend on the window being on screen.
    for (int i = int(layers_.size()) - 1; i > 0; --i) {
        if (layers_[i] && !layers_[i]->isHidden())
            return layers_[i];
    }
    return nullptr;
}

void OverlayStack::restack()
{
    // Each raise puts a layer above all its siblings, so going from the bottom up leaves the last
    // place on top.
    for (const QPointer<QWidget>& layer : layers_) {
        if (layer)
            layer->raise();
    }
}

void OverlayStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const QPointer<QWidget>& layer : layers_) {
        if (layer)
            layer->setGeometry(rect());
    }
}

bool OverlayStack::event(QEvent* event)
{
    // A layer that shows itself later still lies in its place.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
        restack();
    return QWidget::event(event);
}
