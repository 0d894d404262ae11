/*
 * Paints and wires the parts of a table header title: count badge, sort arrow and the title that
 * holds them. A title builds its row once, from its options, so a badge or arrow left out then
 * does not appear later. Clicks run the caller's onTap and change no sort state here; the caller
 * answers with setSorted, which stores the state and hands the arrow a symbol. The arrow then
 * drives its own fade through a timer that repaints it.
 */
#include "app/ui/shared/views/table/column_title.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

namespace {

// The pill of the badge.
class BadgeChip final : public QWidget {
public:
    BadgeChip(int count, QWidget* parent = nullptr) : QWidget(parent)
    {
        // Only the rounded shape is painted, so whatever lies behind the chip shows at its
        // corners.
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(5, 0, 5, 0);
        row->addWidget(new TextBodySmall(QString::number(count), {.color = ThemeHelpers::white()}, 700),
                       0, Qt::AlignCenter);
        // The minimum keeps a one-digit count from becoming a narrow sliver; longer counts widen
        // the chip through the 5 pixel margins.
        setMinimumSize(18, 18);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::error());
        // Half the height rounds the ends fully: at 18 × 18 the radius is 9 and the chip is a
        // circle, wider chips become pills.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

TableBadge::TableBadge(int count, std::optional<QString> tooltip, QWidget* parent) : QWidget(parent), count_(count)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QWidget* chip = new BadgeChip(count);
    // A tooltip of blanks counts as none. Otherwise the tooltip widget wraps the chip and takes
    // its place in the row.
    if (tooltip && !tooltip->trimmed().isEmpty()) {
        tooltip_ = new TooltipDefault(chip, *tooltip, {.backgroundColor = ThemeHelpers::error(), .radius = 24});
        chip = tooltip_;
    }
    row->addWidget(chip, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SortIndicator::SortIndicator(const QColor& color, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), color_(color), fade_(scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(14, 14);
}

void SortIndicator::setSymbol(std::optional<Symbol> symbol)
{
    // The same symbol again must not restart the fade, so callers may repeat setSorted freely.
    if (symbol == symbol_)
        return;
    previous_ = symbol_;
    symbol_ = symbol;
    // Reset before the fade starts, so that a repaint before its first step still shows the old
    // symbol in full.
    progress_ = 0;
    fade_.start(0, 1, std::chrono::milliseconds(200), QEasingCurve(QEasingCurve::Linear), [this](qreal value) {
        progress_ = value;
        update();
    });
    update();
}

void SortIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    // At progress 0.25 the old symbol is drawn at 0.75 opacity and the new one at 0.25. Without an
    // old symbol the new one just fades in; without a new one the old just fades out.
    if (previous_ && progress_ < 1) {
        painter.setOpacity(1 - progress_);
        PracticeIcon::paint(painter, area, *previous_, 14, color_);
    }
    if (symbol_) {
        painter.setOpacity(progress_);
        PracticeIcon::paint(painter, area, *symbol_, 14, color_);
    }
}

QColor ColumnTitle::indicatorColor(const Options& options)
{
    if (options.color)
        return *options.color;
    return options.dark ? ThemeHelpers::black(0.87) : ThemeHelpers::primaryColor();
}

ColumnTitle::ColumnTitle(const QString& title, Options options, Scheduler& scheduler, QWidget* parent)
    : ClickableSurface(parent), options_(std::move(options))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    title_ = new TextTableTitle(title, options_.dark, options_.small, options_.color);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    if (options_.badgeCount && *options_.badgeCount > 0) {
        row->addSpacing(4);
        badge_ = new TableBadge(*options_.badgeCount, options_.badgeTooltip);
        row->addWidget(badge_, 0, Qt::AlignVCenter);
    }
    if (options_.sortable) {
        row->addSpacing(4);
        // Reads options_, not the parameter, which was moved from in the initialiser list.
        indicator_ = new SortIndicator(indicatorColor(options_), scheduler);
        row->addWidget(indicator_, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
        setOnClick([this] {
            if (options_.onTap)
                options_.onTap();
        });
        // Shows the initial state through the same path as later changes; an unsorted column has
        // no symbol before or after, so no fade runs.
        setSorted(options_.sorted, options_.ascending);
    }
    // Takes up the spare width, keeping title, badge and arrow together at the left.
    row->addStretch(1);
}

void ColumnTitle::setSorted(bool sorted, bool ascending)
{
    // Stored even for a column without an arrow, where the call has no visible effect.
    options_.sorted = sorted;
    options_.ascending = ascending;
    if (!indicator_)
        return;
    indicator_->setSymbol(sorted ? std::optional<Symbol>(ascending ? SortIndicator::kArrowUp : SortIndicator::kArrowDown)
                                 : std::nullopt);
}

