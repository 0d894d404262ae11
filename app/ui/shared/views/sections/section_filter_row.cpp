/*
 * Opens and closes a row of filter chips by animating the row's maximum height; the content in
 * body_ is built once and stays. The constructor sets the first state without animation, and
 * setShown() later moves between 0 and the height the body asks for. Fully open, the limit is
 * lifted so that the layout decides the height. The close button only calls onClose: the row hides
 * when the owner calls setShown(false).
 */
#include "app/ui/shared/views/sections/section_filter_row.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/controls/flat_chip.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// Chips side by side, wrapping to further lines 4 apart, 8 between chips.
class ChipWrap final : public QWidget {
public:
    // There is no layout inside: the chips become children here and resizeEvent places them. The
    // height-for-width policy makes the surrounding layout ask how high the lines get at a given
    // width.
    explicit ChipWrap(QList<QWidget*> chips, QWidget* parent) : QWidget(parent), chips_(std::move(chips))
    {
        for (QWidget* chip : chips_)
            chip->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    // The minimum width of 0 lets the wrap shrink below the hinted 300, with the height taken for
    // the width it really has.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 300)}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measures and places with the same loop, so the reported height fits the placed chips. At
    // width 200, three chips of 90 by 32 go to x = 0 and x = 98 (ending at 188), and the third,
    // which would end at 286, to (0, 36); the result is 68. Without chips it is 0.
    int arrange(int width, bool place) const
    {
        int x = 0, y = 0, lineHeight = 0;
        for (QWidget* chip : chips_) {
            const QSize hint = chip->sizeHint();
            // The test for x > 0 keeps a chip wider than the whole line at the line's start
            // instead of leaving an empty line above it.
            if (x > 0 && x + hint.width() > width) {
                x = 0;
                y += lineHeight + 4;
                lineHeight = 0;
            }
            if (place)
                chip->setGeometry(x, y, hint.width(), hint.height());
            x += hint.width() + 8;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight;
    }

    QList<QWidget*> chips_;
};

} // namespace

SectionFilterRow::SectionFilterRow(bool visible, const QString& title, QList<SectionFilterEntry> entries,
                                   std::function<void()> onClose, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), shown_(visible), transition_(scheduler)
{
    body_ = new QWidget(this);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(16, 0, 16, 8);
    row->setSpacing(0);
    auto* titleBox = new QWidget(body_);
    auto* titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(0, 4, 8, 0);
    titleLayout->addWidget(new TextTitleMedium(title, {}, titleBox));
    row->addWidget(titleBox, 0, Qt::AlignTop);
    for (SectionFilterEntry& entry : entries)
        chips_.append(new FlatChip({.label = entry.label,
                                    .selected = entry.selected,
                                    .onSelected = std::move(entry.onSelected),
                                    .accent = entry.color,
                                    .marked = true}));
    // The wrap gets its own copy of the list; both lists point to the same chips.
    row->addWidget(new ChipWrap(chips_, body_), 1, Qt::AlignTop);
    auto* close = new ButtonIcon(Symbols::close, std::move(onClose), ThemeHelpers::onPrimary());
    row->addWidget(new TooltipDefault(close, QStringLiteral("Filter schließen"), {}, scheduler, body_), 0, Qt::AlignTop);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body_, 0, Qt::AlignTop);
    setMaximumHeight(shown_ ? QWIDGETSIZE_MAX : 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

int SectionFilterRow::fullHeight() const
{
    // The hint does not depend on how far the animation has opened the row.
    return body_->sizeHint().height();
}

void SectionFilterRow::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    // An open row has QWIDGETSIZE_MAX as its limit, so the smaller value is the real starting
    // point. In mid-animation the limit is the current height: with a full height of 48, a row
    // reopened at 20 runs from 20 to 48 without a jump.
    const qreal from = std::min(maximumHeight(), fullHeight());
    const qreal to = shown ? fullHeight() : 0;
    transition_.start(
        from, to, kTransition, easeOutCubicCurve(), [this](qreal height) { setMaximumHeight(int(std::round(height))); },
        [this] {
            // Once open, the row follows its content again (the chips may wrap differently later).
            if (shown_)
                setMaximumHeight(QWIDGETSIZE_MAX);
        });
}
