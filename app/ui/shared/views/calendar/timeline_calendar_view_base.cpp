/*
 * Builds and moves the pages of a day timeline. showPage makes a page, which asks the view for one
 * column and one header cell per date and stacks a header band over a body taller than the window.
 * The page keeps no scroll state: relayout reads the view's configuration and shared offset and
 * shifts the body beneath the band. Scrolling, resizing and each slide step therefore end in
 * layoutPages, which places the pages, lays out the shown one and syncs the scroll bar. Columns
 * come from a virtual method, so the subclass must call buildInitialPage from its own constructor.
 */
#include "app/ui/shared/views/calendar/timeline_calendar_view_base.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/calendar/slide_curve.h"

using namespace Qt::StringLiterals;

namespace {

// Compares the calendar fields as they stand, with no zone conversion, so callers must bring both
// sides to the same zone first, as liveLineY does with toLocal.
bool sameDay(const DateTime& a, const DateTime& b)
{
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// The frosted glass of the header band: what lies under the band, blurred, so that tiles scrolled beneath
// the day heads show as soft colour instead of sharp text through the band's light tint.
class HeaderBackdrop final : public QWidget {
public:
    HeaderBackdrop(QWidget* source, double blur, CornerRadii radius, QWidget* parent)
        : QWidget(parent), source_(source), blur_(blur), radius_(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The band's rectangle in the body's coordinates. With a 104 px header scrolled by 50 the
        // body starts at y 54, so the area runs from -54 to 50; at offset 0 it ends above the body
        // and nothing is painted.
        const QRect area(source_->mapFrom(parentWidget(), pos()), size());
        if (blur_ <= 0 || area.isEmpty() || !source_->rect().intersects(area))
            return;
        QImage under(size(), QImage::Format_ARGB32_Premultiplied);
        // The render below asks for children but not for the window background, so the white page
        // colour has to be laid down first.
        under.fill(ThemeHelpers::white());
        {
            QPainter copy(&under);
            // Rendering runs the columns' paint events within this call. The flag keeps these
            // copies out of paintCount and must be cleared straight afterwards, or real repaints
            // would go uncounted too.
            TimelineDayColumnBase::backdropPainting = true;
            source_->render(&copy, QPoint(), QRegion(area), QWidget::DrawChildren);
            TimelineDayColumnBase::backdropPainting = false;
        }
        // Scaling down and smoothly up again blurs about as far as a Gaussian of the band's sigma.
        const double factor = std::max(2.0, blur_ * 1.5);
        // With blur 3 the factor is 4.5, so a 900 x 104 band shrinks to 200 x 23 before it is
        // stretched back. The lower bound of 1 keeps a very small band from giving an empty image.
        const QImage small = under.scaled(std::max(1, int(width() / factor)), std::max(1, int(height() / factor)),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipPath(roundedRectPath(QRectF(rect()), radius_));
        p.drawImage(QRectF(rect()), small);
    }

private:
    QWidget* source_;
    double blur_;
    CornerRadii radius_;
};

// The live line over the columns; it ignores the pointer.
class LiveLine final : public QWidget {
public:
    LiveLine(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Where the line and its dot begin, in the widget's own coordinates; the page sets it to the
    // gutter width so the hour labels stay clear.
    double left = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double y = height() / 2.0;
        p.setPen(QPen(color_, 2));
        p.drawLine(QPointF(left, y), QPointF(width(), y));
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QPointF(left, y), 4, 4);
    }

private:
    QColor color_;
};

// A header cell rebuilt whenever its day's notifier fires.
class HeaderCell final : public QWidget {
public:
    // rebuildDayHeaders finds cells by this name and casts them without a check, so no other
    // widget inside the view may carry it.
    static constexpr const char* kName = "TimelineHeaderCell";

    HeaderCell(const DateTime& date, const std::function<QWidget*(const DateTime&)>& builder, ChangeNotifier* notifier,
               QWidget* parent)
        : QWidget(parent), date_(date), builder_(builder)
    {
        setObjectName(QString::fromLatin1(kName));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
        if (notifier)
            subscription_ = notifier->addListener([this] { rebuild(); });
    }

    void rebuild()
    {
        // Deferred deletion lets a rebuild set off from the old child's own handler finish before
        // that child goes. Until then the old widget still sits in the layout beside the new one.
        if (child_)
            child_->deleteLater();
        // A missing builder, or one that returns null, leaves the cell empty but keeps its place
        // in the row.
        child_ = builder_ ? builder_(date_) : nullptr;
        if (child_)
            layout()->addWidget(child_);
    }

private:
    DateTime date_;
    std::function<QWidget*(const DateTime&)> builder_;
    QPointer<QWidget> child_;
    Subscription subscription_;
};

// The day lines continued 14 px up into the header band; it ignores the pointer.
class DayDividerStrip final : public QWidget {
public:
    explicit DayDividerStrip(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Line positions in page coordinates, which match the strip's own because relayout places it
    // at x 0 with the page's full width.
    QList<double> xs;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(ThemeHelpers::outlineVariant(), 1));
        for (const double x : xs)
            p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
};

} // namespace

// One page: header band over a scrolled body of grid, columns, hour labels and the live line.
class TimelinePage final : public QWidget {
public:
    TimelinePage(TimelineCalendarViewBase& view, const DateTime& firstDate, QWidget* parent)
        : QWidget(parent), view_(view), firstDate_(firstDate)
    {
        const auto& c = view.config();
        // The dates are fixed for the page's lifetime, while other settings are read from the view
        // at each layout; a change of days or weekends therefore needs a new page, which showPage
        // builds.
        dates_ = view.pages().visibleDatesFor(firstDate, c.showWeekends);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ThemeHelpers::white());
        setPalette(pal);

        // The body is created first and so lies lowest; backdrop, header and dividers are raised
        // over it in that order, which lets the backdrop blur the tiles and the header tint the
        // result.
        body_ = new Body(*this, this);
        for (const DateTime& date : dates_)
            columns_.append(view.createDayColumn(date, body_));
        // Created after the columns, so that it is stacked above them inside the body.
        live_ = new LiveLine(c.liveTimeColor.value_or(ThemeHelpers::primaryColor()), body_);

        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (c.cornerBuilder) {
            corner_ = new QWidget;
            auto* cornerLayout = new QHBoxLayout(corner_);
            cornerLayout->setContentsMargins(0, 0, 0, 0);
            if (QWidget* content = c.cornerBuilder(dates_.isEmpty() ? firstDate : dates_.first()))
                cornerLayout->addWidget(content);
            layout->addWidget(corner_);
        }
        for (const DateTime& date : dates_) {
            auto* cell = new HeaderCell(date, c.dayHeaderBuilder, view.dayListenable(date), row);
            headerCells_.append(cell);
            // With a corner, relayout gives the cells fixed widths that line up with the columns.
            // Without one they share the row by equal stretch.
            layout->addWidget(cell, c.cornerBuilder ? 0 : 1, c.cornerBuilder ? Qt::Alignment() : Qt::AlignVCenter);
        }
        BarBlurredOptions options;
        options.color = ThemeHelpers::primaryContainer();
        options.alpha = 75;
        options.blur = 3.0;
        options.radius = BarBlurred::allCorners(c.headerRadius);
        backdrop_ = new HeaderBackdrop(body_, options.blur, options.radius, this);
        backdrop_->raise();
        header_ = new BarBlurred(row, options, this);
        header_->raise();
        if (c.showDayDividers && dates_.size() > 1) {
            dividers_ = new DayDividerStrip(this);
            dividers_->raise();
        }
    }

    static constexpr int dividerHeight = 14;
    QWidget* dividerStrip() const { return dividers_; }

    const QList<DateTime>& dates() const { return dates_; }
    const QList<TimelineDayColumnBase*>& columns() const { return columns_; }

    // Where the body starts at offset 0: 104 px for the default header, 105 with a corner.
    // maxVerticalOffset and updateScrollBar repeat this sum, and all three must agree or the end
    // of the day could not be scrolled exactly into view.
    double headerInset() const
    {
        const auto& c = view_.config();
        return c.headerHeight + (c.cornerBuilder ? 1 : 0);
    }

    // Never below zero: a page narrower than its time column (not laid out yet, or a planner week tile of
    // one pixel) would give its header cells a negative fixed width.
    double dayWidth() const
    {
        return dates_.isEmpty() ? 0 : std::max(0.0, (width() - view_.config().timeColumnWidth) / dates_.size());
    }

    void relayout()
    {
        const auto& c = view_.config();
        const double total = view_.totalHeight();
        // Scrolling is just this negative shift of the whole body; columns and grid keep their
        // coordinates within it.
        body_->setGeometry(0, int(std::round(headerInset() - view_.verticalOffset())), width(), int(std::ceil(total)));
        const double dw = dayWidth();
        for (int i = 0; i < columns_.size(); ++i) {
            // Rounds both edges instead of the width, so neighbours share an edge with no gap or
            // drift. With a 73 px gutter and days of 100.5 px, the first column spans 73 to 174
            // and the second 174 to 274.
            const int left = int(std::round(c.timeColumnWidth + i * dw));
            const int right = int(std::round(c.timeColumnWidth + (i + 1) * dw));
            columns_[i]->setGeometry(left, 0, right - left, int(std::ceil(total)));
        }
        if (corner_)
            corner_->setFixedWidth(int(c.timeColumnWidth));
        for (QWidget* cell : headerCells_) {
            if (c.cornerBuilder)
                cell->setFixedWidth(int(std::round(dw)));
        }
        header_->setGeometry(0, 0, width(), int(c.headerHeight));
        // Must cover exactly the header's rectangle, since the backdrop samples the body under its
        // own position. The update that follows is needed because scrolling changes what lies
        // beneath without resizing the band.
        backdrop_->setGeometry(header_->geometry());
        backdrop_->update();
        if (dividers_) {
            dividers_->setGeometry(0, int(c.headerHeight) - dividerHeight, width(), dividerHeight);
            dividers_->xs.clear();
            // Runs one past the last day, so n days get n + 1 lines, including the right edge, to
            // meet those the body draws.
            for (int d = 0; d <= dates_.size(); ++d)
                dividers_->xs.append(c.timeColumnWidth + d * dw);
            dividers_->update();
        }
        updateLiveLine();
        body_->update();
    }

    void updateLiveLine()
    {
        const std::optional<double> y = liveLineY();
        live_->setVisible(y.has_value());
        if (y) {
            live_->left = view_.config().timeColumnWidth;
            // The widget is 10 px high and draws at its middle, so it starts 5 px above the time:
            // for y 120 it spans 115 to 125, enough for the dot of radius 4.
            live_->setGeometry(0, int(std::round(*y)) - 5, width(), 10);
            live_->raise();
            live_->update();
        }
    }

    std::optional<double> liveLineY() const
    {
        const auto& c = view_.config();
        if (!c.showLiveTime)
            return std::nullopt;
        const DateTime now = view_.now().toLocal();
        const bool todayShown = std::any_of(dates_.begin(), dates_.end(), [&](const DateTime& d) { return sameDay(d, now); });
        if (!todayShown || now.hour() < c.startHour || now.hour() > c.endHour)
            return std::nullopt;
        // Measured in the body from startHour, so scrolling does not change it: 9:30 with a start
        // at 7 and 1 px per minute gives 150.
        return ((now.hour() - c.startHour) * 60 + now.minute()) * c.heightPerMinute;
    }

    // Leaves out the first and last hour, whose labels, centred on the body's edges, would be cut
    // in half. Hours 7 to 19 give labels for 8 to 18.
    QList<int> labelledHours() const
    {
        QList<int> hours;
        const auto& c = view_.config();
        for (int h = c.startHour + 1; h < c.endHour; ++h)
            hours.append(h);
        return hours;
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    // The scrolled content: grid, hour labels and the day dividers' continuation are painted here.
    class Body final : public QWidget {
    public:
        Body(TimelinePage& page, QWidget* parent) : QWidget(parent), page_(page) {}

    protected:
        void paintEvent(QPaintEvent* event) override
        {
            QPainter p(this);
            p.setClipRect(event->rect());
            const auto& c = page_.view_.config();
            const QColor line = ThemeHelpers::outlineVariant();
            const int hours = c.endHour - c.startHour;
            const double hourHeight = 60 * c.heightPerMinute;
            const double x0 = c.timeColumnWidth;
            p.setPen(QPen(c.halfHourLineColor.isValid() ? c.halfHourLineColor : ThemeHelpers::outlineVariant().lighter(130), 1));
            // Half-hour lines sit at k + 0.5 hours, hence the start at 0; the full-hour loop
            // starts at 1 because the body's top edge needs no line.
            for (int k = 0; k < hours; ++k)
                p.drawLine(QPointF(x0, (k + 0.5) * hourHeight), QPointF(width(), (k + 0.5) * hourHeight));
            p.setPen(QPen(line, 1));
            for (int k = 1; k < hours; ++k)
                p.drawLine(QPointF(x0, k * hourHeight), QPointF(width(), k * hourHeight));
            const double dw = page_.dayWidth();
            for (int d = 0; d <= page_.dates_.size(); ++d)
                p.drawLine(QPointF(x0 + d * dw, 0), QPointF(x0 + d * dw, height()));
            if (c.paintHourLabel) {
                const DateTime first = page_.firstDate_;
                for (const int h : page_.labelledHours()) {
                    // A 20 px strip centred on the hour line: 9 o'clock with a start at 7 and 1 px
                    // per minute gives 110 to 130.
                    const QRectF rect(0, (h - c.startHour) * hourHeight - 10, c.timeColumnWidth, 20);
                    // One set of labels serves the whole page, so each carries the page's first
                    // date and only its hour differs.
                    c.paintHourLabel(p, rect, DateTime::local(first.year(), first.month(), first.day(), h));
                }
            }
        }

    private:
        TimelinePage& page_;
    };

    TimelineCalendarViewBase& view_;
    DateTime firstDate_;
    // Entry i here, in columns_ and in headerCells_ stands for the same day; relayout relies on
    // that order.
    QList<DateTime> dates_;
    Body* body_ = nullptr;
    QList<TimelineDayColumnBase*> columns_;
    QList<QWidget*> headerCells_;
    QWidget* corner_ = nullptr;
    HeaderBackdrop* backdrop_ = nullptr;
    BarBlurred* header_ = nullptr;
    DayDividerStrip* dividers_ = nullptr;
    LiveLine* live_ = nullptr;
};

// The later initialisers read config_, not the moved-from parameter, which works because config_
// is declared before pages_ and slide_.
TimelineCalendarViewBase::TimelineCalendarViewBase(TimelineCalendarViewConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)),
      pages_(config_.daysPerPage, config_.minDate, config_.maxDate, config_.initialDate),
      slide_(config_.scheduler ? *config_.scheduler : Scheduler::system())
{
    currentDate_ = pages_.clampAnchor(pages_.anchorOf(config_.initialDate));
    page_ = pages_.pageIndexFor(currentDate_);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setStyleSheet(
        u"QScrollBar:vertical { width: 8px; background: transparent; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 40px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s
            .arg(ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 140).name(QColor::HexArgb)));
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        // Values set by updateScrollBar are rounded to whole pixels; passing them back would
        // overwrite a fractional offset, such as 12.5 with 13.
        if (!syncingScrollBar_)
            setVerticalOffset(value);
    });
    Scheduler& scheduler = config_.scheduler ? *config_.scheduler : Scheduler::system();
    liveTimer_ = scheduler.periodic(std::chrono::seconds(30), [this] { tickLiveTime(); });
}

TimelineCalendarViewBase::~TimelineCalendarViewBase() = default;

DateTime TimelineCalendarViewBase::now() const
{
    return DateTime::now(config_.clock ? *config_.clock : Clock::system());
}

void TimelineCalendarViewBase::buildInitialPage()
{
    // page_ already holds this index from the constructor, so showPage sees no change and
    // onPageChanged is not called for the first page.
    showPage(page_, false);
}

void TimelineCalendarViewBase::setConfig(TimelineCalendarViewConfig config)
{
    // Built before config is moved away, and compared with the old pages_ before that is replaced.
    // A page index has meaning only within its range, so it may be kept only when the ranges
    // match.
    const TimelinePages next(config.daysPerPage, config.minDate, config.maxDate, config.initialDate);
    const bool sameRange = next.sameRangeAs(pages_);
    config_ = std::move(config);
    pages_ = next;
    if (sameRange) {
        showPage(page_, false); // rebuilt with the new settings, same page
        return;
    }
    currentDate_ = pages_.clampAnchor(currentDate_);
    Scheduler& scheduler = config_.scheduler ? *config_.scheduler : Scheduler::system();
    pendingJump_ = scheduler.singleShot(std::chrono::microseconds(0), [this] {
        // Worked out when the jump runs, so a page change made in the meantime is respected
        // through currentDate_.
        const int target = pages_.pageIndexFor(currentDate_);
        showPage(target, false);
    });
}

void TimelineCalendarViewBase::animateToDate(const DateTime& date)
{
    // The request is dropped, not remembered, so a view shown later still opens on the page it
    // had.
    if (!everShown_)
        return;
    const int target = pages_.pageIndexFor(date);
    if (target == page_)
        return;
    showPage(target, config_.animationMilliseconds > 0);
}

void TimelineCalendarViewBase::showPage(int page, bool animate)
{
    // Change and direction compare with the old index, so both must be taken before page_ is
    // overwritten.
    const bool changed = page != page_;
    slideDirection_ = page >= page_ ? 1 : -1;
    page_ = page;
    currentDate_ = pages_.dateForPage(page);
    slide_.cancel();
    slideProgress_ = 1;
    // Paging again during a slide ends it early: going from 3 to 4 and then to 5, page 3 is
    // deleted here and page 4 becomes the leaving one.
    if (leavingPage_)
        delete leavingPage_.data();
    if (animate && pageWidget_) {
        leavingPage_ = pageWidget_;
    } else if (pageWidget_) {
        delete pageWidget_.data();
    }
    pageWidget_ = new TimelinePage(*this, currentDate_, this);
    // Qt keeps a child added to an already visible parent hidden until it is shown explicitly.
    pageWidget_->show();
    if (animate && leavingPage_) {
        // Set before the layout below, so the new page starts a full width outside the view
        // instead of flashing in its final place.
        slideProgress_ = 0;
        slide_.start(0, 1, std::chrono::milliseconds(config_.animationMilliseconds), calendarSlideCurve(),
                     [this](qreal value) {
                         slideProgress_ = value;
                         layoutPages();
                     },
                     [this] {
                         if (leavingPage_)
                             leavingPage_->deleteLater();
                         // Deletion is deferred, so the pointer is cleared by hand to keep the
                         // layout that follows from placing the old page again.
                         leavingPage_.clear();
                         layoutPages();
                     });
    }
    layoutPages();
    // Comes last, so that a handler asking the view for its dates or columns sees the new page.
    if (changed && config_.onPageChanged)
        config_.onPageChanged(currentDate_);
}

void TimelineCalendarViewBase::layoutPages()
{
    const double progress = slideProgress_;
    // Both pages use the same rounded shift and stay flush. At width 800 and progress 0.25, going
    // forward puts the new page at 600 and the old one at -200; going back puts them at -600 and
    // 200.
    const int shift = int(std::round(progress * width() * slideDirection_));
    if (pageWidget_)
        pageWidget_->setGeometry(int(slideDirection_ * width()) - shift, 0, width(), height());
    if (leavingPage_)
        leavingPage_->setGeometry(-shift, 0, width(), height());
    // setGeometry sends a resize event only when the size changes, so an explicit relayout is
    // needed to apply a new scroll offset.
    if (pageWidget_)
        pageWidget_->relayout();
    updateScrollBar();
}

void TimelineCalendarViewBase::updateScrollBar()
{
    const double inset = config_.headerHeight + (config_.cornerBuilder ? 1 : 0);
    // Rounded up so that the bar can reach a fractional end: a limit of 224.4 gives 225, which
    // setVerticalOffset clamps back to 224.4.
    const int maximum = int(std::ceil(maxVerticalOffset()));
    syncingScrollBar_ = true;
    scrollBar_->setRange(0, maximum);
    scrollBar_->setPageStep(std::max(1, int(height() - inset)));
    scrollBar_->setSingleStep(int(std::ceil(30 * config_.heightPerMinute)));
    scrollBar_->setValue(int(std::round(offset_)));
    syncingScrollBar_ = false;
    scrollBar_->setVisible(config_.scrollable && maximum > 0);
    scrollBar_->setGeometry(width() - 8, int(inset), 8, std::max(0, int(height() - inset)));
    // Each new page is stacked above its older siblings and would otherwise cover the bar.
    scrollBar_->raise();
}

QWidget* TimelineCalendarViewBase::dayDividerStrip() const
{
    return pageWidget_ ? pageWidget_->dividerStrip() : nullptr;
}

QList<DateTime> TimelineCalendarViewBase::visibleDates() const
{
    return pageWidget_ ? pageWidget_->dates() : pages_.visibleDatesFor(currentDate_, config_.showWeekends);
}

double TimelineCalendarViewBase::totalHeight() const
{
    return (config_.endHour - config_.startHour) * 60 * config_.heightPerMinute;
}

double TimelineCalendarViewBase::dayWidth() const
{
    return pageWidget_ ? pageWidget_->dayWidth() : 0;
}

double TimelineCalendarViewBase::maxVerticalOffset() const
{
    const double inset = config_.headerHeight + (config_.cornerBuilder ? 1 : 0);
    // The header takes room from the view, so it counts as content: 720 px of day plus 104 of
    // header in a 600 px view leaves 224 to scroll. The floor of 0 also keeps the range valid for
    // std::clamp.
    return std::max(0.0, totalHeight() + inset - height());
}

void TimelineCalendarViewBase::rebuildDayHeaders()
{
    // Found by name: the cell has no meta object of its own.
    for (QWidget* cell : findChildren<QWidget*>(QString::fromLatin1(HeaderCell::kName)))
        static_cast<HeaderCell*>(cell)->rebuild();
}

void TimelineCalendarViewBase::setVerticalOffset(double offset)
{
    const double clamped = config_.scrollable ? std::clamp(offset, 0.0, maxVerticalOffset()) : 0.0;
    // Stops the round trip when a listener of the signal sets the same offset again, and saves a
    // layout.
    if (clamped == offset_)
        return;
    // Stored before the layout, because the page and the scroll bar both read it back from here.
    offset_ = clamped;
    layoutPages();
    emit verticalOffsetChanged(offset_);
}

QList<TimelineDayColumnBase*> TimelineCalendarViewBase::dayColumns() const
{
    return pageWidget_ ? pageWidget_->columns() : QList<TimelineDayColumnBase*>{};
}

std::optional<double> TimelineCalendarViewBase::liveLineY() const
{
    return pageWidget_ ? pageWidget_->liveLineY() : std::nullopt;
}

QList<int> TimelineCalendarViewBase::labelledHours() const
{
    return pageWidget_ ? pageWidget_->labelledHours() : QList<int>{};
}

void TimelineCalendarViewBase::tickLiveTime()
{
    const DateTime current = now().toLocal();
    const int minute = current.hour() * 60 + current.minute();
    // The timer fires about twice a minute, so roughly every other tick ends here. liveMinute_
    // starts at -1, which no time matches, so the first tick goes through.
    if (minute == liveMinute_)
        return;
    liveMinute_ = minute;
    if (pageWidget_)
        pageWidget_->updateLiveLine();
}

void TimelineCalendarViewBase::resizeEvent(QResizeEvent*)
{
    // A taller view has less to scroll: growing by 100 px can lower the limit from 224 to 124 and
    // pull an offset of 200 back to 124. If the offset stays the same this returns without a
    // layout, hence the explicit call after it.
    setVerticalOffset(std::min(offset_, maxVerticalOffset()));
    layoutPages();
}

void TimelineCalendarViewBase::wheelEvent(QWheelEvent* event)
{
    if (!config_.scrollable) {
        // An ignored wheel event goes on to the parent, so a surrounding scroll area can still
        // move.
        event->ignore();
        return;
    }
    // A usual wheel notch reports 120 units and so scrolls 60 px; turning away from the user is
    // positive and moves towards the start of the day.
    setVerticalOffset(offset_ - event->angleDelta().y() / 2.0);
    event->accept();
}

void TimelineCalendarViewBase::showEvent(QShowEvent* event)
{
    // Stays set when the view is hidden again, so animateToDate keeps working from the first show
    // onwards.
    everShown_ = true;
    QWidget::showEvent(event);
}
