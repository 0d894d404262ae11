/*
 * Lays its children out in lines through one routine, arrange, which either places them or only
 * measures the height. The size hints and heightForWidth measure, resizeEvent and relayout place,
 * so the announced height and the real lines agree for the same width.
 */
#include "app/ui/shared/views/controls/wrap_box.h"

#include <algorithm>

namespace {

// A child with a fixed or bounded width is laid out at that width, not at its size hint; otherwise
// the next child starts inside it.
QSize placedSize(const QWidget* child)
{
    return child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize());
}

} // namespace

WrapBox::WrapBox(QList<QWidget*> children, int spacing, int runSpacing, QWidget* parent)
    : QWidget(parent), children_(std::move(children)), spacing_(spacing), runSpacing_(runSpacing)
{
    for (QWidget* child : children_)
        child->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrapBox::sizeHint() const
{
    int width = 0;
    for (QWidget* child : children_) {
        if (!child->isHidden())
            width += placedSize(child).width() + (width > 0 ? spacing_ : 0);
    }
    width = std::max(width, 1);
    return {width, heightForWidth(width)};
}

QSize WrapBox::minimumSizeHint() const
{
    int widest = 0;
    for (QWidget* child : children_) {
        if (!child->isHidden())
            widest = std::max(widest, placedSize(child).width());
    }
    // The present width decides the number of lines and so the minimum height; a box without a
    // width uses that of a single line.
    const int width = this->width() > 0 ? this->width() : sizeHint().width();
    return {widest, heightForWidth(std::max(width, widest))};
}

void WrapBox::resizeEvent(QResizeEvent*)
{
    arrange(width(), true);
}

void WrapBox::relayout()
{
    updateGeometry();
    // Placed here as well, because no resize event comes when the box keeps its size.
    arrange(width(), true);
}

int WrapBox::arrange(int width, bool place) const
{
    int x = 0, y = 0, lineHeight = 0;
    for (QWidget* child : children_) {
        if (child->isHidden())
            continue;
        const QSize hint = placedSize(child);
        // The test of x keeps a child wider than the box from leaving an empty line above it. With
        // width 100, spacing 8 and children 40, 40 and 30 wide, the third would end at 96 + 30 =
        // 126 and so starts a new line.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += lineHeight + runSpacing_;
            lineHeight = 0;
        }
        if (place)
            child->setGeometry(x, y, hint.width(), hint.height());
        x += hint.width() + spacing_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight;
}
