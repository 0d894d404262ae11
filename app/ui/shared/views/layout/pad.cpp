/*
 * The insets become the layout's margins, so the child fills what is left inside them.
 */
#include "app/ui/shared/views/layout/pad.h"

#include <QVBoxLayout>

Pad::Pad(const QMargins& insets, QWidget* child, QWidget* parent) : QWidget(parent), insets_(insets), child_(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(insets_);
    layout->setSpacing(0);
    if (child_)
        layout->addWidget(child_);
}
