/*
 * Pins an empty widget to one size, hints and limits alike.
 */
#include "app/ui/shared/views/layout/spacer_box.h"

SpacerBox::SpacerBox(int width, int height, QWidget* parent) : QWidget(parent), size_(width, height)
{
    setFixedSize(size_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
