/*
 * Builds three widgets that report input through callbacks and are filled, opened and moved by
 * their owner through setters. The panel and the toolbar keep their target as a flag that flips at
 * once, and their position as a number that the transition moves after it. A reversed move
 * therefore starts from where the widget is now, and the widget hides at the end only if the flag
 * still says closed. All three start hidden.
 */
#include "app/ui/office/screens/calendar/calendar_portrait_parts.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"

CalendarTherapistChips::CalendarTherapistChips(std::function<void(const Therapist&, bool)> onToggled, QWidget* parent)
    : QWidget(parent), onToggled_(std::move(onToggled))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 4);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(44);
    scroll->viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(6);
    // The stretch stays last and pushes the chips to the left, as new chips are inserted before
    // it.
    rowLayout_->addStretch(1);
    scroll->setWidget(row_);
    outer->addWidget(scroll);
    hide();
}

QList<SelectableTherapist*> CalendarTherapistChips::chips() const
{
    return row_->findChildren<SelectableTherapist*>();
}

void CalendarTherapistChips::setTherapists(const QList<Therapist>& therapists, const QList<qint64>& selectedIds)
{
    QList<qint64> ids;
    for (const Therapist& t : therapists)
        ids << t.id.value_or(0);
    if (ids == shownIds_ && selectedIds == shownSelected_)
        return;
    shownIds_ = ids;
    shownSelected_ = selectedIds;
    for (SelectableTherapist* chip : chips()) {
        rowLayout_->removeWidget(chip);
        // A chip's own tap may lead back here through the callback; deleteLater() lets that chip
        // finish its call before it goes.
        chip->deleteLater();
    }
    setVisible(therapists.size() > 1);
    if (therapists.size() < 2)
        return;
    int at = 0;
    for (const Therapist& therapist : therapists) {
        auto* chip = new SelectableTherapist(therapist, selectedIds.contains(therapist.id.value_or(0)), [this, therapist](bool on) {
            if (onToggled_)
                onToggled_(therapist, on);
        });
        // Without a minimum width the resizable scroll content would squeeze the chips into the
        // view instead of scrolling.
        chip->setMinimumWidth(chip->sizeHint().width());
        rowLayout_->insertWidget(at++, chip);
    }
}

CalendarMiniPanel::CalendarMiniPanel(MiniCalendarOptions options, std::function<void()> onSwipeClose,
                                     const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), onSwipeClose_(std::move(onSwipeClose)), clock_(clock), resize_(scheduler)
{
    setObjectName(QStringLiteral("calendar_mini_panel_frame"));
    options.height = kContentHeight;
    calendar_ = new MiniCalendar(std::move(options), this);
    calendar_->setObjectName(QStringLiteral("calendar_mini_panel"));
    calendar_->setFixedHeight(kContentHeight);
    // The swipe is watched over the whole panel, whichever of its parts the pointer went down on.
    installEventFilter(this);
    // Only widgets that exist now get the filter, so the calendar must be built before this loop.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    hide();
}

void CalendarMiniPanel::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    if (expanded)
        show();
    // Reopening a panel that has shrunk to 150 px runs from 150 to 240 in the full resize time,
    // without a jump.
    resize_.start(shown_, expanded ? kHeight : 0, kResizeTime, easeOutCubicCurve(),
                  [this](qreal value) { setShownHeight(qRound(value)); }, [this] {
                      if (!expanded_)
                          hide();
                  });
}

void CalendarMiniPanel::setShownHeight(int height)
{
    shown_ = height;
    setFixedHeight(height);
}

void CalendarMiniPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content keeps its full height and is uncovered from the top as the panel grows.
    const int margin = (kHeight - kContentHeight) / 2;
    // The margin is 20 whatever the current height, so a panel 100 px high shows the calendar's
    // top 80 px. The width can't go negative in a panel narrower than its two 16 px sides.
    calendar_->setGeometry(16, margin, std::max(0, width() - 32), kContentHeight);
}

void CalendarMiniPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // Half the height caps the radius: a panel just opening at 20 px gets 10, so its curves don't
    // run past the top edge.
    const qreal radius = std::min<qreal>(16, area.height() / 2);
    QPainterPath path;
    path.moveTo(area.topLeft());
    path.lineTo(area.topRight());
    path.lineTo(area.right(), area.bottom() - radius);
    path.quadTo(area.bottomRight(), QPointF(area.right() - radius, area.bottom()));
    path.lineTo(area.left() + radius, area.bottom());
    path.quadTo(area.bottomLeft(), QPointF(area.left(), area.bottom() - radius));
    path.closeSubpath();
    p.fillPath(path, ThemeHelpers::secondaryColor());
}

// Follows a left-button drag from press to release and swallows the release only when the drag was
// mainly vertical and long enough. Presses, moves and other releases go on to the watched widget,
// which keeps taps on days working.
bool CalendarMiniPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    // Only now a mouse event: the filter also sees show, layout and paint events.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            tracking_ = true;
            // A new press starts the list afresh, which also discards samples left by a drag that
            // ended as a tap. Global positions stay comparable whichever child reports them.
            samples_ = {{mouse->globalPosition(), clock_.nowMicros()}};
        }
        break;
    case QEvent::MouseMove:
        if (tracking_ && (mouse->buttons() & Qt::LeftButton))
            samples_ << Sample{mouse->globalPosition(), clock_.nowMicros()};
        break;
    case QEvent::MouseButtonRelease: {
        if (!tracking_ || mouse->button() != Qt::LeftButton)
            break;
        tracking_ = false;
        samples_ << Sample{mouse->globalPosition(), clock_.nowMicros()};
        const QPointF travel = samples_.last().at - samples_.first().at;
        // Up 30 and sideways 10 counts as a swipe; up 10, or up 30 and sideways 40, is passed on.
        if (std::abs(travel.y()) < kSwipeSlop || std::abs(travel.y()) < std::abs(travel.x()))
            break;
        const double speed = upwardSpeed();
        samples_.clear();
        // A downward drag has a negative speed and so doesn't ask to close, though its release is
        // swallowed too.
        if (speed > kCloseSwipeSpeed && expanded_ && onSwipeClose_)
            onSwipeClose_();
        // A vertical drag, fast or slow: not a tap on the day under its end.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Walks back from the release to the oldest sample within 100 ms of it and divides the travel by
// the time between. From y 300 to y 240 in 100 ms gives 60 * 1e6 / 100000 = 600 px/s. Earlier
// movement is left out, so a slow start doesn't hide a final flick.
double CalendarMiniPanel::upwardSpeed() const
{
    if (samples_.size() < 2)
        return 0;
    constexpr qint64 kWindow = 100'000;
    const Sample& last = samples_.last();
    qsizetype first = samples_.size() - 1;
    while (first > 0 && last.micros - samples_.at(first - 1).micros <= kWindow)
        --first;
    // The pointer rested for more than 100 ms before the release: the last two samples are used,
    // and their long gap lowers the speed.
    if (first == samples_.size() - 1)
        first = samples_.size() - 2;
    const Sample& from = samples_.at(first);
    const qint64 micros = last.micros - from.micros;
    // Two samples with the same clock reading would divide by zero.
    if (micros <= 0)
        return 0;
    return (from.at.y() - last.at.y()) * 1e6 / double(micros);
}

CalendarFloatingToolbar::CalendarFloatingToolbar(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), search_(std::make_shared<TextController>()), slide_(scheduler)
{
    setObjectName(QStringLiteral("calendar_floating_toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* search = new FieldOutlinedSearch({.controller = search_});
    // Passing this as the context ends the connection with the toolbar, even if something else
    // still holds the controller.
    connect(search_.get(), &TextController::textChanged, this, [this](const QString& text) {
        if (callbacks_.onSearch)
            callbacks_.onSearch(text);
    });
    row->addWidget(search, 1);
    row->addWidget(new ButtonIconBack([this] {
        if (callbacks_.onPrevious)
            callbacks_.onPrevious();
    }));
    row->addWidget(new ButtonIconNext([this] {
        if (callbacks_.onNext)
            callbacks_.onNext();
    }));
    row->addWidget(new ButtonIcon(Symbol{0xE3B0}, [this] {
        if (callbacks_.onAiScanner)
            callbacks_.onAiScanner();
    }));
    hide();
}

void CalendarFloatingToolbar::setRestingGeometry(const QRect& rect)
{
    if (rect == resting_)
        return;
    resting_ = rect;
    // Placing uses the current progress, so a new rectangle during a slide moves the toolbar
    // without ending the slide.
    place();
}

void CalendarFloatingToolbar::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (shown) {
        show();
        raise();
    }
    slide_.start(progress_, shown ? 1.0 : 0.0, kSlideTime, easeOutCubicCurve(), [this](qreal value) {
        progress_ = value;
        place();
    }, [this] {
        if (!shown_)
            hide();
    });
}

void CalendarFloatingToolbar::place()
{
    // Out of view lies just below the parent's bottom edge.
    const int drop = qRound((1 - progress_) * (resting_.height() + kBottomGap));
    // A 56 px toolbar drops 60 at progress 0 and 30 at 0.5; without the gap in the sum its top 4
    // px would stay in view.
    setGeometry(resting_.translated(0, drop));
}

void CalendarFloatingToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    p.fillPath(path, ThemeHelpers::secondaryColor());
}
