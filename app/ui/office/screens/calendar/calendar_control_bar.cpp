/*
 * Lays out the calendar's top row and keeps it in step with one Values struct. The constructor
 * builds each button variant once, filled and outlined, with text and as icon, and setValues then
 * only switches visibility, texts and the cursor. Taps run through lambdas that check the matching
 * callback, so a callback may be left empty. The expand icon reads its angle from the bar's
 * expandTurns_, which a timed transition moves when the expanded flag flips. The button getters
 * repeat the visibility rules of setValues, so the two must change together.
 */
#include "app/ui/office/screens/calendar/calendar_control_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTodayIcon{0xE8DF};

// The return after the switch catches a value outside the three enumerators and gives it the
// week's icon.
Symbol modeIcon(CalendarViewMode mode)
{
    switch (mode) {
    case CalendarViewMode::day:
        return Symbol{0xE8ED};
    case CalendarViewMode::week:
        return Symbol{0xE8F3};
    case CalendarViewMode::weeks:
        return Symbol{0xEFE8};
    }
    return Symbol{0xE8F3};
}

} // namespace

// The expand icon, drawn turned by the bar's current turn.
class CalendarTurningIcon final : public QWidget {
public:
    explicit CalendarTurningIcon(const qreal& turns) : turns_(turns) {}

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so that the rotation turns the icon on the spot.
        // The stored value counts full turns: 0.5 becomes 180 degrees.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(turns_ * 360);
        PracticeIcon::paint(painter, QRectF(-12, -12, 24, 24), Symbols::arrowDropDown, 24, ThemeHelpers::onSecondary());
    }

private:
    // A reference to the bar's own field and not a copy: the bar changes the value, calls
    // update(), and the next paint picks it up. The icon must not be painted after the bar's
    // fields are gone.
    const qreal& turns_;
};

// The transition gets the constructor's parameter and not scheduler_, because that member is
// declared later and is not bound yet when expandTurn_ is initialised.
CalendarControlBar::CalendarControlBar(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), expandTurn_(scheduler), scheduler_(scheduler)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(8);

    const auto today = [this] {
        if (callbacks_.onToday)
            callbacks_.onToday();
    };
    todayHolder_ = new QHBoxLayout;
    todayHolder_->setSpacing(0);
    todayFilled_ = new ButtonPrimary(values_.todayLabel, {.onPressed = today, .icon = kTodayIcon}, scheduler_, this);
    todayOutlined_ = new ButtonOutlined(values_.todayLabel, {.onPressed = today, .icon = kTodayIcon}, scheduler_, this);
    todayIcon_ = new ButtonIcon(kTodayIcon, today, ThemeHelpers::onSecondary(), this);
    // The dimmed twin of the today icon has alpha 75 of 255, about 29 percent, and stands for a
    // selected date that is not today's target.
    QColor dim = ThemeHelpers::onSecondary();
    dim.setAlpha(75);
    todayIconDim_ = new ButtonIcon(kTodayIcon, today, dim, this);
    todayHolder_->addWidget(todayFilled_);
    todayHolder_->addWidget(todayOutlined_);
    todayHolder_->addWidget(todayIcon_);
    todayHolder_->addWidget(todayIconDim_);
    shownTodayLabel_ = values_.todayLabel;
    row->addLayout(todayHolder_);
    row->addStretch(1);

    previous_ = new ButtonIcon(Symbols::arrowBack, [this] {
        if (callbacks_.onPrevious)
            callbacks_.onPrevious();
    }, std::nullopt, this);
    title_ = new TextTitleLarge(QString(), {.textAlign = Qt::AlignCenter, .maxLines = 1}, this);
    next_ = new ButtonIcon(Symbols::arrowForward, [this] {
        if (callbacks_.onNext)
            callbacks_.onNext();
    }, std::nullopt, this);
    expand_ = new ButtonIcon(Symbols::arrowDropDown, [this] {
        if (callbacks_.onExpand)
            callbacks_.onExpand();
    }, std::nullopt, this);
    expandIcon_ = new CalendarTurningIcon(expandTurns_);
    expand_->button()->setIconWidget(expandIcon_);
    // The title is a text and not a button, so its taps are picked up in eventFilter.
    title_->installEventFilter(this);
    row->addWidget(previous_);
    row->addWidget(title_);
    row->addWidget(expand_);
    row->addWidget(next_);
    row->addStretch(1);

    // Each mode gets two buttons with the same action, one for the selected look and one for the
    // unselected. The mode is copied into the lambda, so each button reports its own.
    for (const CalendarViewOption& option : viewOptions()) {
        const CalendarViewMode mode = option.mode;
        const auto pick = [this, mode] {
            if (callbacks_.onMode)
                callbacks_.onMode(mode);
        };
        auto* selected = new ButtonPrimary(option.label, {.onPressed = pick, .icon = modeIcon(mode)}, scheduler_, this);
        auto* unselected = new ButtonOutlined(option.label, {.onPressed = pick, .icon = modeIcon(mode)}, scheduler_, this);
        row->addWidget(selected);
        row->addWidget(unselected);
        modes_.push_back({mode, selected, unselected});
    }
    // hasValues_ is still false here, so the defaults are applied in full although they equal
    // values_.
    setValues(values_);
}

void CalendarControlBar::setValues(const Values& values)
{
    if (hasValues_ && values == values_)
        return;
    // Only the constructor's call finds hasValues_ false, so the starting state is set without a
    // turn. Each later flip of the flag is animated, the first one from outside included.
    const bool turn = hasValues_ && values.expanded != values_.expanded;
    hasValues_ = true;
    values_ = values;
    if (turn) {
        // The turn starts from the current angle, so a flip back halfway, say at 0.3, returns from
        // there without a jump.
        expandTurn_.start(expandTurns_, values_.expanded ? 0.5 : 0.0, kTurnTime, easeOutCubicCurve(), [this](qreal value) {
            expandTurns_ = value;
            expandIcon_->update();
        });
    } else if (!expandTurn_.isRunning()) {
        // While a turn is running, a change of other values, such as a new title, must not snap
        // the icon to its end position.
        expandTurns_ = values_.expanded ? 0.5 : 0.0;
    }
    title_->setCursor(values_.titleExpands ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (values_.todayLabel != shownTodayLabel_) {
        todayFilled_->button()->setText(values_.todayLabel);
        todayOutlined_->button()->setText(values_.todayLabel);
        shownTodayLabel_ = values_.todayLabel;
    }
    // The two flags select exactly one of the four today buttons: iconOnlyToday picks the pair,
    // isOnTarget the one within it.
    todayIcon_->setVisible(values_.iconOnlyToday && values_.isOnTarget);
    todayIconDim_->setVisible(values_.iconOnlyToday && !values_.isOnTarget);
    todayFilled_->setVisible(!values_.iconOnlyToday && values_.isOnTarget);
    todayOutlined_->setVisible(!values_.iconOnlyToday && !values_.isOnTarget);
    expand_->setVisible(values_.showExpand);
    previous_->setVisible(values_.showArrows);
    next_->setVisible(values_.showArrows);
    title_->setText(values_.title);
    for (const ModeButtons& buttons : modes_) {
        // Day and week are offered in all layouts; the nine weeks need both the non-compact layout
        // and offerNineWeeks.
        const bool offered = buttons.mode != CalendarViewMode::weeks || (!values_.compact && values_.offerNineWeeks);
        const bool isSelected = buttons.mode == values_.mode;
        // The enum's number serves as the index, so viewOptions() must list the modes in the order
        // of the enumerators. In the compact layout the text is emptied and the icon remains.
        const QString label = values_.compact ? QString() : viewOptions().at(int(buttons.mode)).label;
        buttons.selected->button()->setText(label);
        buttons.unselected->button()->setText(label);
        buttons.selected->setVisible(offered && isSelected);
        buttons.unselected->setVisible(offered && !isSelected);
    }
}

QWidget* CalendarControlBar::todayButton() const
{
    if (values_.iconOnlyToday)
        return values_.isOnTarget ? todayIcon_->button() : todayIconDim_->button();
    return values_.isOnTarget ? todayFilled_->button() : todayOutlined_->button();
}

// Null for a mode that is not offered, under the same condition as in setValues; otherwise the
// variant that setValues shows for the mode.
QWidget* CalendarControlBar::modeButton(CalendarViewMode mode) const
{
    for (const ModeButtons& buttons : modes_) {
        if (buttons.mode != mode || (mode == CalendarViewMode::weeks && (values_.compact || !values_.offerNineWeeks)))
            continue;
        return mode == values_.mode ? buttons.selected->button() : buttons.unselected->button();
    }
    return nullptr;
}

QWidget* CalendarControlBar::expandButton() const
{
    return values_.showExpand ? expand_->button() : nullptr;
}

QWidget* CalendarControlBar::previousButton() const
{
    return values_.showArrows ? previous_->button() : nullptr;
}

QWidget* CalendarControlBar::nextButton() const
{
    return values_.showArrows ? next_->button() : nullptr;
}

QWidget* CalendarControlBar::titleWidget() const
{
    return title_;
}

// A tap counts on the release of the left button, and only inside the title, so a press that is
// dragged off it does nothing. A counted release is consumed, even when no onExpand is set; all
// other events go on to the base class.
bool CalendarControlBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease && values_.titleExpands
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && title_->rect().contains(
               static_cast<QMouseEvent*>(event)->position().toPoint())) {
        if (callbacks_.onExpand)
            callbacks_.onExpand();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString CalendarControlBar::titleText() const
{
    return title_->text();
}
