/*
 * Lays out several one-week timelines as a grid of tiles in a scroll area and handles the pointer
 * on them. Each timeline reads the same event store and calls back into this view through hooks
 * for layout, painting and input. Free time in a day column is served by detectors, one per plan,
 * which are kept by date and thrown away and rebuilt whenever inputs or column sizes change.
 * Pointer input goes first to a running resize, then to an armed drag, and only then to the tile
 * or detector under it. New inputs either rebuild the weeks or only refresh the detectors.
 */
#include "app/ui/office/screens/appointments/planner/multi_week_view.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/ui/office/screens/appointments/planner/planner_symbols.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "app/ui/shared/views/event/event_preview_appointment.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;
using namespace finder_calendar;

namespace {

constexpr int kWeekSpacing = 16;

// The rounded week tile: the primary container under the timeline, 8 px above it, clipped to radius 32.
class WeekTile final : public QWidget {
public:
    explicit WeekTile(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 32, 32);
        painter.fillPath(path, ThemeHelpers::primaryContainer());
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Painting a rounded background does not clip children, so the timeline would cover the
        // corners. The mask cuts the children too and has to follow each new size.
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 32, 32);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// The text under the pointer: one line on the therapist's colour or grey, never taking the pointer.
class FinderBubble final : public QWidget {
public:
    // A window of its own without a parent, so it can reach beyond the view's edges. For the same
    // reason no parent deletes it, and the view's destructor does.
    FinderBubble() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }
    void set(const QString& text, const QColor& fill)
    {
        text_ = text;
        fill_ = fill;
        const QFontMetrics metrics(ThemeHelpers::bodyMedium().font);
        // The extra space matches the insets in paintEvent: 16 on each side, 6 above and 8 below.
        // A text 100 pixels wide gives a bubble of 132.
        resize(metrics.horizontalAdvance(text) + 32, metrics.height() + 14);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        painter.fillPath(path, fill_);
        painter.setFont(ThemeHelpers::bodyMedium().font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(rect()).adjusted(16, 6, -16, -8), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor fill_;
};

// Month and week number both come from the one date passed in, also when the days shown run on
// into the next month or calendar week. The widget is returned without a parent, so the receiver
// has to take it over.
QWidget* cornerWidget(const DateTime& firstDate)
{
    auto* corner = new QWidget;
    auto* column = new QVBoxLayout(corner);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    const QString month = QLocale(QLocale::German, QLocale::Germany).monthName(firstDate.month(), QLocale::ShortFormat);
    for (const QString& text : {month, u"KW "_s + QString::number(firstDate.toQDate().weekNumber())}) {
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        // The day heads' colour: the palette's text is white for the dark screens around it.
        ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimaryContainer()).applyTo(*label);
        column->addWidget(label);
    }
    return corner;
}

class DayHead final : public QWidget {
public:
    DayHead(const DateTime& date, bool today) : date_(date), today_(today) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont small = ThemeHelpers::bodySmall().font;
        painter.setFont(small);
        painter.setPen(ThemeHelpers::onPrimaryContainer());
        // The weekday takes the upper 42 percent and the circle at most 55 percent below it, so
        // both fit. At a height of 42 the text ends at 17.6 and the circle is 23.1 wide, ending at
        // about 40.7. The cap of 24 holds for taller heads.
        const QRectF top(0, 0, width(), height() * 0.42);
        painter.drawText(top, Qt::AlignCenter, DateTimeFormatting::formattedShortWeekday(date_));
        const double size = std::min(height() * 0.55, 24.0);
        const QRectF circle(width() / 2.0 - size / 2, top.bottom(), size, size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(today_ ? ThemeHelpers::primaryColor() : ThemeHelpers::onSecondary());
        painter.drawEllipse(circle);
        painter.setPen(today_ ? ThemeHelpers::onSecondary() : ThemeHelpers::onPrimaryContainer());
        painter.drawText(circle, Qt::AlignCenter, QString::number(date_.day()));
    }

private:
    DateTime date_;
    bool today_;
};

} // namespace

MultiWeekView::MultiWeekView(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs))
{
    setObjectName(u"MultiWeekView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content keeps the size that placeWeeks() computes. With true the scroll area would
    // resize it itself.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_);
    bubble_ = new FinderBubble;
    buildWeeks();
}

MultiWeekView::~MultiWeekView()
{
    // The detectors go first because their callbacks reach into this view and its bubble. The
    // bubble has no parent and has to be deleted by hand.
    detectors_.clear();
    delete bubble_.data();
}

double MultiWeekView::scale() const
{
    return minuteScale(inputs_.durationMinutes);
}

double MultiWeekView::heightPerMinute() const
{
    return finder_calendar::heightPerMinute(inputs_.durationMinutes);
}

DateTime MultiWeekView::firstWeekStart(const DateTime& today, int weekIndex)
{
    // Weeks count from today and not from Monday: if today is the 5th, index 2 starts on the 19th.
    return today.dateOnly().addCalendarDays(7 * weekIndex);
}

bool MultiWeekView::needsNewWeeks(const Inputs& next) const
{
    // Compares what is fixed when the weeks are built. Durations count only through their scale,
    // so two durations with the same scale keep the tiles. For onLoadMore only its presence
    // matters, because the button looks up the current callback when pressed.
    return next.weekCount != inputs_.weekCount || next.startHour != inputs_.startHour || next.endHour != inputs_.endHour
           || minuteScale(next.durationMinutes) != scale() || next.showWeekends != inputs_.showWeekends
           || next.store != inputs_.store || static_cast<bool>(next.onLoadMore) != static_cast<bool>(inputs_.onLoadMore);
}

void MultiWeekView::setInputs(Inputs inputs)
{
    // Both comparisons need the old inputs, so they have to run before the assignment below.
    const bool rebuild = needsNewWeeks(inputs);
    const bool zipChanged = inputs.officeZip != inputs_.officeZip || inputs.schedulingMode != inputs_.schedulingMode;
    inputs_ = std::move(inputs);
    // The cache is keyed by date alone, so its answers hold for one postcode only.
    if (zipChanged)
        holidays_.clear();
    // buildWeeks() ends in placeWeeks(), which rebuilds the detectors as well, so nothing is left
    // to do.
    if (rebuild) {
        buildWeeks();
        return;
    }
    // Detectors carry copies of therapists, durations and slot length, so they are renewed even
    // when the weeks stay.
    rebuildDetectors();
    for (QWidget* tile : std::as_const(tiles_))
        tile->setCursor(inputs_.selectedTherapist ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    for (TimelineDayColumnBase* column : dayColumns())
        column->update();
}

bool MultiWeekView::isHolidayOn(const DateTime& day) const
{
    // Roster mode and a missing holiday service both mean that no day is a holiday. This is
    // checked before the cache, so such answers are never stored.
    if (inputs_.schedulingMode == SchedulingMode::roster || !inputs_.holidays)
        return false;
    const QDate key = day.toQDate();
    // The service is asked once per date. Later calls, such as those from each detector of the
    // same day, read the stored answer.
    auto found = holidays_.find(key);
    if (found == holidays_.end())
        found = holidays_.emplace(key, inputs_.holidays->isHoliday(day.dateOnly(), inputs_.officeZip)).first;
    return found->second;
}

qint64 MultiWeekView::therapistColorIndexOf(const PreviewCalendarEvent& payload) const
{
    // A payload without a therapist, or with one that is not in allTherapists, takes the colour of
    // the selected therapist, and index 0 when none is selected.
    if (payload.therapist) {
        for (const Therapist& therapist : inputs_.allTherapists) {
            if (therapist.id == payload.therapist)
                return therapist.color;
        }
    }
    return inputs_.selectedTherapist ? inputs_.selectedTherapist->color : 0;
}

QColor MultiWeekView::therapistColorOf(const PreviewCalendarEvent& payload) const
{
    return therapistColors(therapistColorIndexOf(payload));
}

tile_rules::ResizeLimits MultiWeekView::resizeLimitsFor(const DateTimeRange& range) const
{
    // The limits are in the scale of the timeline, so they need the same hours and height per
    // minute as the laid out tiles.
    return EventPreviewAppointment::Resize::visibleDayLimits(range, inputs_.startHour, inputs_.endHour, heightPerMinute(),
                                                             inputs_.slotLength);
}

void MultiWeekView::repaintDay(const DateTime& day) const
{
    // Compares calendar dates without the time, so any moment of a day finds its column.
    for (TimelineDayColumnBase* column : dayColumns()) {
        if (column->date().toQDate() == day.toQDate())
            column->update();
    }
}

void MultiWeekView::buildWeeks()
{
    // The detectors were built on the day columns inside the tiles, so they go before the tiles
    // are deleted.
    detectors_.clear();
    qDeleteAll(tiles_);
    tiles_.clear();
    // Only the pointers are dropped here: each week is a child of its tile and was deleted with
    // it.
    weeks_.clear();
    delete loadMore_;
    loadMore_ = nullptr;
    const double minuteScale = scale();
    for (int i = 0; i < inputs_.weekCount; ++i)
        tiles_.append(buildWeekView(i, minuteScale));
    if (inputs_.onLoadMore) {
        loadMore_ = new ButtonOutlined(u"Weitere Wochen laden"_s,
                                       {.onPressed = [this] {
                                            // Reads the callback from inputs_ at the press and not
                                            // at build time, so a callback replaced by setInputs()
                                            // works without a new button.
                                            if (inputs_.onLoadMore)
                                                inputs_.onLoadMore();
                                        },
                                        .outlineColor = ThemeHelpers::primaryColor(),
                                        .foregroundColor = ThemeHelpers::primaryColor(),
                                        .icon = planner_symbols::expandMore},
                                       Scheduler::system(), content_);
    }
    // Qt keeps a child hidden when it is added to a parent that is already visible, so a rebuild
    // has to show the new widgets itself.
    for (QWidget* tile : std::as_const(tiles_))
        tile->show();
    if (loadMore_)
        loadMore_->show();
    placeWeeks();
}

QWidget* MultiWeekView::buildWeekView(int index, double minuteScale)
{
    // The injected clock decides what today is, so the weeks can be pinned to a given date.
    // Without one the system clock is used.
    const DateTime today = DateTime::now(inputs_.clock ? *inputs_.clock : Clock::system()).dateOnly();
    const DateTime first = firstWeekStart(today, index);
    auto* tile = new WeekTile(content_);
    tile->setCursor(inputs_.selectedTherapist ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 8, 0, 0);
    TimelineCalendarViewConfig config;
    config.daysPerPage = 7;
    config.showWeekends = inputs_.showWeekends;
    config.showDayDividers = false;
    // First, earliest and latest date are the same, which holds each timeline to its own week.
    config.initialDate = first;
    config.minDate = first;
    config.maxDate = first;
    config.startHour = inputs_.startHour;
    config.endHour = inputs_.endHour;
    // The hooks lay events out with heightPerMinute(), so both values have to agree or the tiles
    // drift away from the hour lines.
    config.heightPerMinute = minuteScale * 0.42;
    config.timeColumnWidth = 50;
    config.headerHeight = 42;
    // The outer scroll area moves all weeks together, so a timeline must not scroll by itself.
    config.scrollable = false;
    config.showLiveTime = false;
    config.halfHourLineColor = QColor(0xF9, 0xF9, 0xF9);
    config.headerRadius = 0;
    config.clock = inputs_.clock;
    config.cornerBuilder = &cornerWidget;
    config.dayHeaderBuilder = [today](const DateTime& date) -> QWidget* { return new DayHead(date, date.dateOnly() == today); };
    config.paintHourLabel = [](QPainter& painter, const QRectF& strip, const DateTime& hour) {
        painter.save();
        painter.setFont(ThemeHelpers::bodySmall().font);
        painter.setPen(ThemeHelpers::onPrimaryContainer());
        // Two digits with a leading zero: hour 8 is drawn as 08.
        painter.drawText(strip.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1").arg(hour.hour(), 2, 10, QLatin1Char('0')));
        painter.restore();
    };

    TimelineEventHooks<PreviewCalendarEvent> hooks;
    hooks.layoutEvents = [this](const QList<PreviewEvent>& events, double width, double height) {
        Q_UNUSED(height);
        QList<PreviewEvent> tiles;
        // Only events that count as tiles take part in the layout, so the others cannot take width
        // from them.
        for (const PreviewEvent& event : events) {
            if (EventPreviewAppointment::isTile(event))
                tiles.append(event);
        }
        TimelineLayoutOptions options{.startHour = inputs_.startHour,
                                      .endHour = inputs_.endHour,
                                      .heightPerMinute = heightPerMinute(),
                                      .width = width};
        // With fewer than two plans the tiles share the whole day width.
        if (inputs_.columnPlans.size() < 2)
            return layoutTimelineEvents<PreviewCalendarEvent>(options, tiles);
        QList<qint64> ids;
        // The order of the ids is the order of the plans, which is also the order of the
        // detectors. A plan without a prescription is entered as -1: plans for 12 and for none
        // give 12, -1.
        for (const FinderColumnPlan& plan : inputs_.columnPlans)
            ids.append(plan.prescriptionId.value_or(-1));
        return layoutTimelineEvents<PreviewCalendarEvent>(
            options, tiles, ids, std::function<std::optional<qint64>(const PreviewEvent&)>([](const PreviewEvent& event) {
                return event.payload.prescriptionId;
            }));
    };
    // The detectors have no surface of their own here, they draw into the day column's background.
    // A day without detectors draws nothing extra.
    hooks.paintDayBackground = [this](QPainter& painter, const QRectF&, const DateTime& day) {
        const auto found = detectors_.find(day.toQDate());
        if (found == detectors_.end())
            return;
        for (const auto& detector : found->second)
            detector->paint(painter);
    };
    hooks.paintEvent = [this](QPainter& painter, const QRectF& tile, const DateTime&, const PreviewEvent& event) {
        const DateTimeRange range{event.start, event.end};
        // While a tile is resized only its drawing changes. The event keeps its stored range until
        // the release reports the new one.
        if (!resize_.resizes(range)) {
            EventPreviewAppointment::paint(painter, tile, event, therapistColorOf(event.payload));
            return;
        }
        const QRectF resized = resize_.resizedTile(tile);
        EventPreviewAppointment::paint(painter, resized, event, therapistColorOf(event.payload));
        EventPreviewAppointment::paintResizeOverlay(painter, resized, resize_.currentRange(),
                                                    therapistDarkColors(therapistColorIndexOf(event.payload)));
    };
    // Returns true when the input was used up. The order of the checks matters: a running resize
    // and an armed drag have to see moves and releases before the event under the pointer is
    // looked at.
    hooks.eventInput = [this](QMouseEvent* mouse, const QRectF& tile, const DateTime& day, const PreviewEvent& event) {
        FinderSlotDrag* drag = inputs_.drag;
        const QPointF global = mouse->globalPosition();
        if (resize_.active()) {
            // The tile keeps the pointer from the press on its edge until the release.
            if (mouse->type() == QEvent::MouseMove && resize_.move(mouse->position())) {
                QToolTip::hideText();
                repaintDay(day);
            } else if (mouse->type() == QEvent::MouseButtonRelease) {
                // Both ranges are taken before the callback runs. When release() gives no range
                // there is nothing to reschedule, and only the repaint remains.
                const DateTimeRange from{event.start, event.end};
                const std::optional<DateTimeRange> to = resize_.release();
                repaintDay(day);
                if (to && inputs_.onRescheduleConfirmed)
                    inputs_.onRescheduleConfirmed(from, *to);
            }
            return true;
        }
        if (drag && drag->armed()) {
            // A release that ended no drag was a click on the planned tile and asks for its
            // removal. release() stands before the callback check on purpose: in the other order a
            // missing callback would skip it and leave the drag armed.
            if (mouse->type() == QEvent::MouseMove)
                drag->move(global);
            else if (mouse->type() == QEvent::MouseButtonRelease && !drag->release(global)
                     && inputs_.onRemoveConfirmed)
                inputs_.onRemoveConfirmed(DateTimeRange{event.start, event.end});
            return true;
        }
        const DateTimeRange range{event.start, event.end};
        switch (EventPreviewAppointment::kindOf(event)) {
        case EventPreviewAppointment::Kind::planned:
            // The resize is tried first and takes the press only if press() accepts it. The drag
            // below would take any left press on the tile.
            if (mouse->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton
                && resize_.press(mouse->position(), tile, range, resizeLimitsFor(range))) {
                QToolTip::hideText();
                return true;
            }
            if (mouse->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && drag) {
                drag->press(range, global);
                return true;
            }
            // Without a drag object no press arms anything, so here the release itself is the
            // click.
            if (mouse->type() == QEvent::MouseButtonRelease && inputs_.onRemoveConfirmed) {
                inputs_.onRemoveConfirmed(range);
                return true;
            }
            break;
        case EventPreviewAppointment::Kind::suggestion:
            if (mouse->type() == QEvent::MouseButtonPress)
                return true;
            if (mouse->type() == QEvent::MouseButtonRelease && inputs_.onSlotTap) {
                // Passes on the suggestion's own prescription, while a tap on free time uses the
                // prescription of the plan's column.
                inputs_.onSlotTap(range, event.payload.prescriptionId);
                return true;
            }
            break;
        default: break;
        }
        // Reached by moves over any kind of event, so the detector beneath still follows the
        // pointer when it is over a tile.
        if (mouse->type() == QEvent::MouseMove) {
            if (FinderCalendarDetector* detector = detectorAt(day.toQDate(), mouse->position().x()))
                detector->hover(mouse->position());
        }
        return false;
    };
    hooks.backgroundInput = [this](QMouseEvent* mouse, const DateTime& day) {
        FinderSlotDrag* drag = inputs_.drag;
        // The result of release() is not needed here: over the background there is no tile that a
        // click could remove.
        if (drag && drag->armed()) {
            if (mouse->type() == QEvent::MouseMove)
                drag->move(mouse->globalPosition());
            else if (mouse->type() == QEvent::MouseButtonRelease)
                drag->release(mouse->globalPosition());
            return true;
        }
        FinderCalendarDetector* detector = detectorAt(day.toQDate(), mouse->position().x());
        const auto found = detectors_.find(day.toQDate());
        // Clears the other plan columns of this day, so a hover does not stay behind when the
        // pointer crosses from one to the next. With no detector at this place all of them are
        // cleared.
        if (found != detectors_.end()) {
            for (const auto& other : found->second) {
                if (other.get() != detector)
                    other->clearHover();
            }
        }
        if (!detector)
            return false;
        switch (mouse->type()) {
        // A move only updates the hover and is not used up. A left press is claimed without any
        // action, and the click follows on release.
        case QEvent::MouseMove: detector->hover(mouse->position()); return false;
        case QEvent::MouseButtonPress: return mouse->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton)
                detector->click(mouse->position());
            return true;
        default: return false;
        }
    };
    hooks.toolTip = [this](const QPointF&, const QRectF&, const DateTime&, const PreviewEvent& event) {
        QString name;
        // An id that matches no therapist leaves the name empty.
        for (const Therapist& therapist : inputs_.allTherapists) {
            if (therapist.id == event.payload.therapist)
                name = therapist.formattedName();
        }
        return EventPreviewAppointment::toolTip(event, name);
    };
    hooks.cursor = [this](const QPointF& at, const QRectF& tile, const PreviewEvent& event) -> std::optional<Qt::CursorShape> {
        switch (EventPreviewAppointment::kindOf(event)) {
        case EventPreviewAppointment::Kind::planned:
            // During a resize the cursor stays the same even when the pointer has left the edge.
            return resize_.active() || EventPreviewAppointment::Resize::edgeAt(at, tile) ? Qt::SizeVerCursor : Qt::OpenHandCursor;
        case EventPreviewAppointment::Kind::suggestion: return Qt::PointingHandCursor;
        default: return std::nullopt;
        }
    };
    // The timeline gets the store by dereferencing, so inputs_.store must be set whenever there is
    // at least one week to build.
    auto* week = new TimelineCalendarView<PreviewCalendarEvent>(std::move(config), *inputs_.store, std::move(hooks), tile);
    layout->addWidget(week);
    weeks_.append(week);
    return tile;
}

void MultiWeekView::placeWeeks()
{
    // At least 1, so the grid sizes are never computed from a width of zero.
    const double available = std::max(1, scroll_->viewport()->width());
    const int perRow = weeksPerRow(available, inputs_.showWeekends);
    const double tileWidth = weekTileWidth(available, inputs_.showWeekends);
    const double tileHeight = weekTileHeight(inputs_.startHour, inputs_.endHour, scale());
    for (int i = 0; i < tiles_.size(); ++i) {
        // Fills row by row: with two per row, index 3 lands in row 1, column 1.
        const int row = i / perRow;
        const int column = i % perRow;
        tiles_[i]->setGeometry(int(column * (tileWidth + kWeekSpacing)), int(row * (tileHeight + kWeekSpacing)), int(tileWidth),
                               int(tileHeight));
    }
    // Rounds up so that a part-filled row counts: 5 tiles at two per row give (5 + 1) / 2 = 3.
    const int rows = tiles_.isEmpty() ? 0 : int((tiles_.size() + perRow - 1) / perRow);
    // Gaps lie only between rows: 3 rows of 500 give 1500 + 32 = 1532.
    int height = rows > 0 ? int(rows * tileHeight + (rows - 1) * kWeekSpacing) : 0;
    if (loadMore_) {
        const QSize hint = loadMore_->sizeHint();
        loadMore_->setGeometry(int(available - hint.width()) / 2, height + 16, hint.width(), hint.height());
        // Adds the button and 16 pixels above and below it to the scrollable height.
        height += 16 + hint.height() + 16;
    }
    content_->resize(int(available), height);
    // Comes last because the detectors copy width and height from the day columns.
    rebuildDetectors();
}

QList<TimelineDayColumnBase*> MultiWeekView::dayColumns() const
{
    QList<TimelineDayColumnBase*> columns;
    for (TimelineCalendarViewBase* week : weeks_)
        columns += week->dayColumns();
    return columns;
}

void MultiWeekView::rebuildDetectors()
{
    detectors_.clear();
    if (!inputs_.store)
        return;
    // Brings both cases, several column plans or one selected therapist, into one form for the
    // loop below.
    struct Plan {
        Therapist therapist;
        std::vector<Therapist> others;
        int duration = 60;
        std::optional<qint64> prescriptionId;
        std::function<bool(const PreviewEvent&)> filter;
    };
    std::vector<Plan> plans;
    // Column plans count only from two on. With fewer, the selected therapist alone makes one plan
    // over the full width, and without one no detectors are built.
    if (inputs_.columnPlans.size() >= 2) {
        for (const FinderColumnPlan& plan : inputs_.columnPlans) {
            const std::optional<qint64> id = plan.prescriptionId;
            // An event without a prescription concerns every plan, and a plan without one sees
            // every event. Otherwise the ids must match: the column of 12 sees events of 12 but
            // not those of 15.
            plans.push_back(Plan{plan.therapist, plan.otherTherapists, plan.durationMinutes, id, [id](const PreviewEvent& event) {
                                     return !id || !event.payload.prescriptionId || event.payload.prescriptionId == id;
                                 }});
        }
    } else if (inputs_.selectedTherapist) {
        std::vector<Therapist> others;
        for (const Therapist& therapist : inputs_.selectedTherapists) {
            // The selected therapist is left out, since the plan already names them as its main
            // one.
            if (therapist.id != inputs_.selectedTherapist->id)
                others.push_back(therapist);
        }
        plans.push_back(Plan{*inputs_.selectedTherapist, others, inputs_.durationMinutes, std::nullopt, {}});
    }
    if (plans.empty())
        return;
    // Each detector gets the filters of all columns as well as its own. With a single plan the
    // list stays empty.
    std::vector<std::function<bool(const PreviewEvent&)>> filters;
    if (plans.size() >= 2) {
        for (const Plan& plan : plans)
            filters.push_back(plan.filter);
    }
    const double hpm = heightPerMinute();
    for (TimelineDayColumnBase* column : dayColumns()) {
        // A rebuild usually meets the same columns again, so the filter is taken off before it is
        // put on and is registered once.
        column->removeEventFilter(this);
        column->installEventFilter(this);
        // Divided as a double so the parts add up to the column: 301 pixels and two plans give
        // 150.5 each, starting at 0 and 150.5.
        const double width = column->width() / double(plans.size());
        auto& list = detectors_[column->date().toQDate()];
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const Plan& plan = plans[i];
            FinderCalendarDetector::Inputs inputs;
            inputs.spec.date = column->date().dateOnly();
            inputs.spec.height = column->height();
            inputs.spec.width = width;
            inputs.spec.heightPerMinute = hpm;
            inputs.spec.startHour = inputs_.startHour;
            inputs.spec.snapMinutes = inputs_.slotLength;
            inputs.spec.durationMinutes = plan.duration;
            inputs.spec.therapist = plan.therapist;
            inputs.spec.otherTherapists = plan.others;
            inputs.spec.isHoliday = isHolidayOn(column->date());
            inputs.left = width * double(i);
            inputs.store = inputs_.store;
            inputs.eventFilter = plan.filter;
            inputs.columnIndex = int(i);
            inputs.columnCount = int(plans.size());
            inputs.columnFilters = filters;
            inputs.showWeekends = inputs_.showWeekends;
            inputs.isHoliday = [this](const DateTime& day) { return isHolidayOn(day); };
            // Copied for the callback below, because the plans are local and gone when the tap
            // comes.
            const std::optional<qint64> prescriptionId = plan.prescriptionId;
            inputs.onSlotTap = [this, prescriptionId](const DateTimeRange& range) {
                if (inputs_.onSlotTap)
                    inputs_.onSlotTap(range, prescriptionId);
            };
            // A slot dropped on a detector goes out through the same callback as a finished
            // resize.
            inputs.onSlotDrop = [this](const DateTimeRange& from, const DateTimeRange& to) {
                if (inputs_.onRescheduleConfirmed)
                    inputs_.onRescheduleConfirmed(from, to);
            };
            // Copied and not looked up later, which stays current because setInputs() always
            // rebuilds the detectors.
            inputs.onRefused = inputs_.onRefused;
            inputs.showBubble = [this](const QString& label, const QColor& fill, const QPointF& anchor) {
                showBubble(label, fill, anchor);
            };
            inputs.drag = inputs_.drag;
            list.push_back(std::make_unique<FinderCalendarDetector>(std::move(inputs), column));
        }
    }
}

std::vector<FinderCalendarDetector*> MultiWeekView::detectorsOn(const QDate& day) const
{
    // The pointers are borrowed from detectors_ and end with the next rebuild, so they must not be
    // stored.
    std::vector<FinderCalendarDetector*> list;
    const auto found = detectors_.find(day);
    if (found != detectors_.end()) {
        for (const auto& detector : found->second)
            list.push_back(detector.get());
    }
    return list;
}

FinderCalendarDetector* MultiWeekView::detectorAt(const QDate& day, double x) const
{
    for (FinderCalendarDetector* detector : detectorsOn(day)) {
        const QRectF area = detector->area();
        // The half pixel keeps the outer right edge inside the last area. Where two areas meet at
        // 150.5, x = 150.8 still goes to the left one, because the first match wins.
        if (x >= area.left() && x < area.right() + 0.5)
            return detector;
    }
    return nullptr;
}

void MultiWeekView::showBubble(const QString& label, const QColor& fill, const QPointF& anchor)
{
    // The cast holds because the constructor puts nothing but a FinderBubble into bubble_.
    auto* bubble = static_cast<FinderBubble*>(bubble_.data());
    if (!bubble)
        return;
    // An empty label means hide. The text is emptied too, so bubbleText() does not report the last
    // one.
    if (label.isEmpty()) {
        bubble->hide();
        bubble->set(QString(), fill);
        return;
    }
    bubble->set(label, fill);
    // set() has to come first, since centring needs the new width: 132 wide at anchor 500 starts
    // at 434.
    bubble->move(QPoint(int(anchor.x() - bubble->width() / 2.0), int(anchor.y())));
    // The bubble is a separate window and would otherwise appear although the view is hidden. Its
    // text is set either way.
    if (isVisible())
        bubble->show();
}

QString MultiWeekView::bubbleText() const
{
    const auto* bubble = static_cast<const FinderBubble*>(bubble_.data());
    return bubble ? bubble->text() : QString();
}

QWidget* MultiWeekView::bubble() const
{
    return bubble_;
}

void MultiWeekView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeWeeks();
}

bool MultiWeekView::eventFilter(QObject* watched, QEvent* event)
{
    // A column gets no more moves once the pointer has left it, so without this the last hover
    // would stay drawn.
    if (event->type() == QEvent::Leave) {
        if (auto* column = qobject_cast<TimelineDayColumnBase*>(watched)) {
            for (FinderCalendarDetector* detector : detectorsOn(column->date().toQDate()))
                detector->clearHover();
        }
    } else if (event->type() == QEvent::Resize) {
        if (auto* column = qobject_cast<TimelineDayColumnBase*>(watched)) {
            // A layout may size the columns only after placeWeeks() built the detectors. Comparing
            // with their spec rebuilds them only on a real change: two of 150.5 match a column of
            // 301.
            const std::vector<FinderCalendarDetector*> list = detectorsOn(column->date().toQDate());
            if (!list.empty() && (list.front()->spec().height != column->height()
                                  || list.front()->spec().width * double(list.size()) != column->width()))
                rebuildDetectors();
        }
    }
    // The event is only observed, and the column still handles it itself.
    return QWidget::eventFilter(watched, event);
}
