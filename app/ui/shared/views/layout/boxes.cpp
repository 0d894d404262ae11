/*
 * Each box puts one optional child into a vertical layout. CenteredBox builds its own because it
 * aligns the child; the others go through holder, which lets the child fill the room inside the
 * margins.
 */
#include "app/ui/shared/views/layout/boxes.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QVBoxLayout* holder(QWidget* box, QWidget* child, const QMargins& margins = {})
{
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return layout;
}

} // namespace

CenteredBox::CenteredBox(QWidget* child, int width, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The alignment keeps the child at its own width; without it the layout would stretch it
    // across the fixed width.
    if (child)
        layout->addWidget(child, 0, Qt::AlignCenter);
}

FillWidth::FillWidth(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    holder(this, child);
}

WebTopInset::WebTopInset(QWidget* child, QWidget* parent) : QWidget(parent)
{
    holder(this, child);
}

PracticeSafeArea::PracticeSafeArea(QWidget* child, bool top, QWidget* parent) : QWidget(parent), top_(top)
{
    holder(this, child, QMargins(0, top ? kTopPadding : 0, 0, 0));
}

WindowControlsOverlay::WindowControlsOverlay(QWidget* child, QWidget* parent) : QWidget(parent)
{
    holder(this, child);
}
