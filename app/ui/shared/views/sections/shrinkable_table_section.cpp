#include "app/ui/shared/views/sections/shrinkable_table_section.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QResizeEvent>

#include "app/ui/shared/views/layout/measure_size.h"
#include "app/ui/shared/views/sections/section.h"

namespace {

// A widget's preferred size, at least its minimum (a fixed-size widget without layout has no size hint).
QSize preferredSize(const QWidget* widget)
{
    return widget->sizeHint().expandedTo(widget->minimumSize()).expandedTo(QSize(0, 0));
}

// The table and its footer: in a column while the card hugs its content, the footer floating over the
// table's bottom-right corner once the card is shrunk.
class ShrinkableContent final : public QWidget {
public:
    ShrinkableContent(QWidget* child, QWidget* footer, QWidget* parent) : QWidget(parent), child_(child), footer_(footer)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        if (child_)
            child_->setParent(this);
        if (footer_)
            footer_->setParent(this);
    }

    void setFloating(bool floating)
    {
        floating_ = floating;
        updateGeometry();
        arrange();
    }

    QSize sizeHint() const override
    {
        const QSize child = child_ ? preferredSize(child_) : QSize(0, 0);
        if (!footer_ || floating_)
            return child;
        const QSize footer = preferredSize(footer_);
        return {std::max(child.width(), footer.width() + 32), child.height() + footer.height() + 16};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

    // Without a layout of its own nothing passes a changed table height on: tell the card's layout, so the
    // section measures anew (a short list that grew long fills the height, a long one that shrank hugs).
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        }
        return QWidget::event(event);
    }

private:
    void arrange()
    {
        if (!footer_) {
            if (child_)
                child_->setGeometry(rect());
            return;
        }
        const QSize footer = preferredSize(footer_);
        if (floating_) {
            if (child_)
                child_->setGeometry(rect());
            footer_->setGeometry(width() - 16 - footer.width(), height() - 16 - footer.height(), footer.width(),
                                 footer.height());
            footer_->raise();
            return;
        }
        const int footerTop = height() - 16 - footer.height();
        if (child_)
            child_->setGeometry(0, 0, width(), std::max(0, footerTop));
        footer_->setGeometry(16, footerTop, std::max(0, width() - 32), footer.height());
    }

    QWidget* child_;
    QWidget* footer_;
    bool floating_ = false;
};

} // namespace

ShrinkableTableSection::ShrinkableTableSection(QWidget* child, QWidget* footer, std::optional<int> horizontalPadding,
                                               QWidget* parent)
    : QWidget(parent), child_(child), footer_(footer), horizontalPadding_(horizontalPadding)
{
    content_ = new ShrinkableContent(child, footer, nullptr);
    card_ = new Section(content_, {.dark = true, .frosted = true, .level = 1, .bordered = true});
    measure_ = new MeasureSize(card_, [this](QSize size) { measuredCard(size); }, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool ShrinkableTableSection::nextShrunk(bool shrunk, std::optional<qreal> cardHeight, qreal availableHeight,
                                        bool hasFooter)
{
    if (!cardHeight || std::isinf(availableHeight) || std::isnan(availableHeight))
        return shrunk;
    const qreal h = *cardHeight;
    if (!shrunk && h >= availableHeight - kBottomGap - kShrinkTolerance)
        return true;
    const qreal margin = hasFooter ? kUnshrinkMarginWithFooter : kUnshrinkMarginWithoutFooter;
    if (shrunk && h < availableHeight - kBottomGap - margin)
        return false;
    return shrunk;
}

QMargins ShrinkableTableSection::listPadding(int bottom)
{
    // The desktop has no bottom safe-area inset.
    return QMargins(0, 66, 0, bottom);
}

int ShrinkableTableSection::horizontalPadding() const
{
    if (horizontalPadding_)
        return *horizontalPadding_;
    return window()->width() > 500 ? 16 : 8;
}

void ShrinkableTableSection::measuredCard(QSize size)
{
    measured_ = size.height();
    const bool next = nextShrunk(shrunk_, measured_, height(), footer_ != nullptr);
    if (next == shrunk_)
        return;
    shrunk_ = next;
    card_->setRoundBottom(!shrunk_);
    static_cast<ShrinkableContent*>(content_)->setFloating(shrunk_);
    arrange();
}

void ShrinkableTableSection::resizeEvent(QResizeEvent*)
{
    arrange();
}

void ShrinkableTableSection::relayout()
{
    arrange();
}

bool ShrinkableTableSection::event(QEvent* event)
{
    // The card's content changed its size (the section has no layout that would take it up).
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::event(event);
}

void ShrinkableTableSection::arrange()
{
    const int padding = horizontalPadding();
    const int width = std::max(0, this->width() - 2 * padding);
    const int available = std::max(0, height() - (shrunk_ ? 0 : kBottomGap));
    const QSize hint = measure_->sizeHint();
    const int natural = measure_->hasHeightForWidth() ? measure_->heightForWidth(width) : hint.height();
    const int cardHeight = std::min(natural, available);
    measure_->setGeometry(padding, 0, width, cardHeight);
}
