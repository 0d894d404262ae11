/*
 * The child is added with an alignment, so the layout keeps it near its size hint instead of
 * stretching it over the box.
 */
#include "app/ui/shared/views/layout/align_box.h"

#include <QVBoxLayout>

AlignBox::AlignBox(Qt::Alignment alignment, QWidget* child, QWidget* parent) : QWidget(parent), alignment_(alignment)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child, 0, alignment_);
}
