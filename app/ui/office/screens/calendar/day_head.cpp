/*
 * Builds the head above a calendar day, paints its day circle and the hour labels of the time
 * gutter, and runs the head's menu. The constructor decides once, from the options, whether the
 * line under the circle shows pending appointments, the note or nothing; later resizing only
 * shortens the note again. Hovering and tapping both go through openMenu, and openedByTap_ records
 * which of them holds the menu open. Leaving the head or the menu starts a short timer, and when
 * it fires the pointer's position and that flag decide about closing. The actions themselves are
 * callbacks from the options.
 */
#include "app/ui/office/screens/calendar/day_head.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/utils/date_helpers.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace day_head {

QString pendingTooltip(int count)
{
    if (count == 1)
        return u"Es gibt 1 Termin, der in der Vergangenheit liegt und noch keinen Status hat. "
               "Klicke einfach auf den Kreis im Termin, um den Status direkt zu setzen."_s;
    return u"Es gibt %1 Termine, die in der Vergangenheit liegen und noch keinen Status haben. "
           "Klicke einfach auf den Kreis im Termin, um den Status direkt zu setzen."_s.arg(count);
}

// The whole note is trimmed before it is split, so leading blank lines don't count as the first
// line. A note of a blank line, "Team 9 Uhr" and "Urlaub" gives "Team 9 Uhr …".
QString noteLine(const QString& note)
{
    const QString trimmed = note.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QStringList lines = trimmed.split(u'\n');
    return lines.size() > 1 ? lines.first().trimmed() + u" …"_s : trimmed;
}

} // namespace day_head

namespace {

// Compares with today's local midnight, so today itself is not past: yesterday 23:59 is, today
// 00:00 is not.
bool isPastDay(const DateTime& date, const Clock& clock)
{
    const DateTime now = DateTime::now(clock).toLocal();
    return date.isBefore(DateTime::local(now.year(), now.month(), now.day()));
}

} // namespace

DayCircle::DayCircle(const DateTime& date, bool selected, bool today, bool narrow, QWidget* parent)
    : QWidget(parent), date_(date), selected_(selected), today_(today), narrow_(narrow)
{
}

// The side follows the font's height plus 16 or 32 pixels of room, so the circle grows with the
// theme's font. A narrow head with a 20 px high font asks for 36 by 36.
QSize DayCircle::sizeHint() const
{
    const QFont font = (narrow_ ? ThemeHelpers::titleMedium() : ThemeHelpers::titleLarge()).font;
    const int side = QFontMetrics(font).height() + (narrow_ ? 16 : 32);
    return {side, side};
}

void DayCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel less than the shorter side leaves half a pixel all round for the 1 px outline,
    // which would otherwise be cut off. A widget of 40 by 36 gets a circle of 35 at 2.5, 0.5.
    const double side = std::min(width(), height()) - 1;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(QPen(selected_ ? ThemeHelpers::primaryColor() : QColor(Qt::transparent), 1));
    p.setBrush(today_ ? ThemeHelpers::primaryColor() : QColor(Qt::transparent));
    p.drawEllipse(circle);
    const auto style = narrow_ ? ThemeHelpers::titleMedium() : ThemeHelpers::titleLarge();
    p.setFont(style.font);
    p.setPen(today_ ? QColor(Qt::white) : ThemeHelpers::onPrimaryContainer());
    p.drawText(circle, Qt::AlignCenter, QString::number(date_.day()));
}

// A missing clock falls back to the system clock. The options are moved into the member first, and
// the rest of the constructor reads them from there, since the parameter is empty by then.
DayHead::DayHead(DayHeadOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options))
{
    const Clock& clock = options_.clock ? *options_.clock : Clock::system();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 4, 2, 4);
    column->setSpacing(6);
    auto* weekday = new QLabel(DateTimeFormatting::formattedShortWeekday(options_.date));
    weekday->setAlignment(Qt::AlignCenter);
    // The head lies on the calendar's light header band, where the theme's own text colour (white) vanishes.
    ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimaryContainer()).applyTo(*weekday);
    column->addWidget(weekday);
    column->addWidget(new DayCircle(options_.date, options_.selected, DateTimeHelpers::isToday(options_.date, clock), options_.narrow),
                      0, Qt::AlignHCenter);

    auto* infoRow = new QWidget;
    auto* row = new QHBoxLayout(infoRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    info_ = new QLabel;
    ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimaryContainer()).applyTo(*info_);
    info_->setAlignment(Qt::AlignCenter);
    row->addStretch(1);
    row->addWidget(info_);
    // Pending appointments take precedence over the note, but only on days before today. Today's
    // head with open appointments still shows its note. In the pending case noteLine_ stays empty,
    // which the resizing code relies on.
    if (options_.pendingCount > 0 && isPastDay(options_.date, clock)) {
        info_->setText(u"Termine ohne Status"_s);
        badge_ = new QLabel(QString::number(options_.pendingCount));
        badge_->setAlignment(Qt::AlignCenter);
        badge_->setMinimumSize(18, 18);
        badge_->setStyleSheet(u"background: %1; color: white; font-weight: bold; border-radius: 9px; padding: 0 4px;"_s
                                  .arg(ThemeHelpers::error().name()));
        row->addWidget(badge_);
        infoRow->setToolTip(day_head::pendingTooltip(options_.pendingCount));
    } else if (const QString line = day_head::noteLine(options_.note); !line.isEmpty()) {
        // A band in the primary colour across the head: the day's note stands out on the light header band
        // in every view; its line is shortened to the head's width.
        noteLine_ = line;
        // Takes out the leading stretch so that the band can fill the whole width. takeAt hands
        // the layout item to the caller, hence the delete.
        delete row->takeAt(0);
        info_->setObjectName(u"DayNoteLine"_s);
        info_->setStyleSheet(u"#DayNoteLine { background: %1; color: %2; border-radius: 8px; padding: 1px 8px; }"_s.arg(
            ThemeHelpers::primaryColor().name(), ThemeHelpers::white().name()));
        QFont bold = info_->font();
        bold.setWeight(QFont::DemiBold);
        info_->setFont(bold);
        // With the width hint ignored, a long note can't push the head and its column wider; the
        // text is fitted to the width the head really gets.
        info_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        info_->setText(line);
        info_->setToolTip(options_.note.trimmed());
    }
    // Text and badge are centred between two stretches. The note band has lost its leading one and
    // must not get this one either.
    if (noteLine_.isEmpty())
        row->addStretch(1);
    // Every head keeps the room of the line under the circle, shown or not, and as high as the taller of
    // badge and note band: heads without either stand at the height of those with one.
    QFont bandFont = ThemeHelpers::bodySmall().font;
    bandFont.setWeight(QFont::DemiBold);
    // 18 is the badge's minimum height, and the extra 2 are the band's padding of 1 px above and
    // below. A font 15 px high needs 17 and gets 18; one of 19 px gets 21.
    infoRow->setFixedHeight(std::max(18, QFontMetrics(bandFont).height() + 2));
    QSizePolicy keepRoom = infoRow->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    infoRow->setSizePolicy(keepRoom);
    infoRow->setVisible(!info_->text().isEmpty());
    column->addWidget(infoRow);

    menu_ = new QMenu(this);
    menu_->setFixedWidth(300);
    // The menu is closed before the callback runs, so whatever the action opens doesn't compete
    // with a popup. An entry without a callback just closes the menu.
    const auto item = [this](const QString& text, const std::function<void()>& action) {
        menu_->addAction(text, this, [this, action] {
            closeMenu();
            if (action)
                action();
        });
    };
    item(options_.note.trimmed().isEmpty() ? u"Tagesnotiz erstellen"_s : u"Tagesnotiz ändern"_s, options_.onNote);
    // This entry is left out when there is no callback, while note and print are always listed.
    if (options_.onMarkAllCompleted)
        item(u"Alle Termine stattgefunden markieren"_s, options_.onMarkAllCompleted);
    item(u"Tagesplan drucken"_s, options_.onPrint);
    menu_->installEventFilter(this);
    // The menu can also hide without closeMenu, for instance on a click outside it. Clearing the
    // flag here keeps an old tap from holding open a menu that was later opened by hovering.
    connect(menu_, &QMenu::aboutToHide, this, [this] { openedByTap_ = false; });
}

DayHead::~DayHead() = default;

bool DayHead::menuOpen() const
{
    return menu_->isVisible();
}

QString DayHead::pendingText() const
{
    return badge_ ? info_->text() + u' ' + badge_->text() : QString();
}

// Gives the note's full first line, not the possibly shortened text on the label.
QString DayHead::noteText() const
{
    return badge_ ? QString() : noteLine_;
}

// The tooltip sits in different places: on the whole row for pending appointments, so that it
// covers text and badge, and on the label for a note.
QString DayHead::infoToolTip() const
{
    return badge_ ? info_->parentWidget()->toolTip() : info_->toolTip();
}

QStringList DayHead::menuItems() const
{
    QStringList texts;
    for (const QAction* action : menu_->actions())
        texts << action->text();
    return texts;
}

void DayHead::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitNoteLine();
}

// Shortens from noteLine_ each time instead of from the label's present text, so a head that grows
// wider gets its words back. The room is the width less 4 for the margins, 16 for the band's
// padding and 2 to spare: 120 px leave 98.
void DayHead::fitNoteLine()
{
    if (noteLine_.isEmpty())
        return;
    const QFontMetrics metrics(info_->font());
    // The band's padding and the head's margins.
    const int room = std::max(0, width() - 4 - 16 - 2);
    info_->setText(metrics.horizontalAdvance(noteLine_) <= room ? noteLine_
                                                                : metrics.elidedText(noteLine_, Qt::ElideRight, room));
}

// A pending close is cancelled first, or it could shut the menu just asked for. A tap on a menu
// already opened by hovering doesn't open it again but sets the flag, and from then on leaving no
// longer closes it.
void DayHead::openMenu(bool byTap)
{
    closeTimer_.cancel();
    if (byTap)
        openedByTap_ = true;
    // The menu hangs below the head and is centred on it: half of its fixed width of 300 is 150,
    // so under a head 200 px wide it starts 50 px left of the edge. Both numbers must change
    // together.
    if (!menu_->isVisible())
        menu_->popup(mapToGlobal(QPoint(width() / 2 - 150, height())));
    // Set once more after the popup call, because an aboutToHide raised in the meantime would have
    // cleared it.
    if (byTap)
        openedByTap_ = true;
}

void DayHead::closeMenu()
{
    closeTimer_.cancel();
    openedByTap_ = false;
    if (menu_->isVisible())
        menu_->hide();
}

void DayHead::deactivate()
{
    closeMenu();
}

bool DayHead::pointerOverHeadOrMenu() const
{
    // Asked where the pointer is now rather than kept from crossing events: opening the popup sends its
    // own enter and leave events, late and in an order that differs between platforms.
    const QPoint pointer = QCursor::pos();
    return rect().contains(mapFromGlobal(pointer)) || (menu_->isVisible() && menu_->geometry().contains(pointer));
}

// The delay gives the pointer time to cross from the head to the menu. Pointer and tap flag are
// read when the timer fires, not when it is set, so coming back or tapping within the 50 ms keeps
// the menu open.
void DayHead::scheduleClose()
{
    Scheduler& scheduler = options_.scheduler ? *options_.scheduler : Scheduler::system();
    closeTimer_ = scheduler.singleShot(std::chrono::milliseconds(50), [this] {
        if (!pointerOverHeadOrMenu() && !openedByTap_)
            closeMenu();
    });
}

void DayHead::enterEvent(QEnterEvent* event)
{
    closeTimer_.cancel();
    openMenu(false);
    QWidget::enterEvent(event);
}

void DayHead::leaveEvent(QEvent* event)
{
    scheduleClose();
    QWidget::leaveEvent(event);
}

// A left click first jumps to the date, if a callback is set, and then pins the menu open. Other
// buttons do nothing here.
void DayHead::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (options_.onJumpToDate)
        options_.onJumpToDate(options_.date);
    openMenu(true);
}

// The menu is a window of its own, so leaving it doesn't reach leaveEvent of the head. This filter
// starts the same timer for it and consumes nothing.
bool DayHead::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_) {
        if (event->type() == QEvent::Leave)
            scheduleClose();
    }
    return QWidget::eventFilter(watched, event);
}

// The layout makes the head a child of the returned widget, so it is deleted along with it. The
// head takes all spare height and the dividers stay at the bottom.
QWidget* makeDayTitle(QWidget* head, QWidget* parent)
{
    auto* title = new QWidget(parent);
    auto* column = new QVBoxLayout(title);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(head, 1);
    for (int line = 0; line < 3; ++line)
        column->addWidget(new DividerColored(ThemeHelpers::outlineVariant()));
    return title;
}

QString TimeLineElement::text(const DateTime& hour, double screenWidth)
{
    return screenWidth < 400 ? DateTimeFormatting::formattedTimeShort(hour) : DateTimeFormatting::formattedTime(hour);
}

// The full form is dropped when the text and its two paddings exceed the gutter. A text 30 px wide
// needs 62, so a gutter of 60 gets the hour alone and one of exactly 62 still shows the minutes.
bool TimeLineElement::shortForm(double screenWidth, double gutterWidth)
{
    if (screenWidth < 400)
        return true;
    // The compact gutter of the nine-week blocks has no room for "HH:mm" between 16 px paddings.
    const QFontMetricsF fm(ThemeHelpers::bodySmall().font);
    return fm.horizontalAdvance(u"00:00"_s) + 2 * 16 > gutterWidth;
}

// The form is chosen from the gutter's real width. The wide padding of 16 has to match the one
// shortForm reckons with, or the full time could be cut off. Saving and restoring leaves the
// caller's font and pen untouched.
void TimeLineElement::paint(QPainter& painter, const QRectF& rect, const DateTime& hour, double screenWidth)
{
    const bool compact = shortForm(screenWidth, rect.width());
    const double padding = compact ? 8 : 16;
    painter.save();
    painter.setFont(ThemeHelpers::bodySmall().font);
    // The gutter lies on the calendar's white page, where the theme's own text colour (white) vanishes.
    painter.setPen(ThemeHelpers::onPrimaryContainer());
    painter.drawText(rect.adjusted(padding, 0, -padding, 0), Qt::AlignTop | Qt::AlignRight,
                     compact ? DateTimeFormatting::formattedTimeShort(hour) : DateTimeFormatting::formattedTime(hour));
    painter.restore();
}
