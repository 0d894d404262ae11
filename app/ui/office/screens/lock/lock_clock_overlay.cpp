/*
 * Fills the overlay edge to edge with the given child, which the layout reparents to the overlay.
 */
#include "app/ui/office/screens/lock/lock_clock_overlay.h"

#include <QVBoxLayout>

LockClockOverlay::LockClockOverlay(QWidget* child, QWidget* parent) : QWidget(parent), child_(child)
{
    setObjectName(QStringLiteral("LockClockOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
}
