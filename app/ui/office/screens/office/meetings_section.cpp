/*
 * Shows recurring team meetings as a list, with an empty state and a button to create one, and
 * supplies the editor dialog for them. setMeetings sorts the meetings into the model, and the
 * delegate paints rows straight from there. Clicks and saved edits leave through the callbacks;
 * the section does not change its own rows, so the owner has to pass the new list to setMeetings
 * afterwards. The editor holds weekday, start and end as its state, and its setters finish with
 * refresh(), which brings chips and time boxes in line.
 */
#include "app/ui/office/screens/office/meetings_section.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// The position is the stored weekday number: 0 is Monday, 6 is Sunday. The editor's chips and its
// limits use the same numbering, so the order must not change.
const QStringList kMeetingWeekdays{u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s, u"Donnerstag"_s,
                            u"Freitag"_s, u"Samstag"_s,  u"Sonntag"_s};
constexpr Symbol kMeetingsIcon{0xE7EF};
constexpr Symbol kDeleteIcon{0xE872};

QString symbolText(Symbol symbol)
{
    return QString::fromUcs4(&symbol.codePoint, 1);
}

// A round choice chip: the chosen one filled.
class DayChip final : public QAbstractButton {
public:
    DayChip(const QString& label, std::function<void()> onPressed)
    {
        setText(label);
        // A click toggles a checkable button before clicked() is sent. The editor's callback then
        // ends in refresh(), which sets the checked state again, so tapping the chosen day leaves
        // it chosen.
        setCheckable(true);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(onPressed));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = ThemeHelpers::secondaryColor();
        p.setPen(QPen(isChecked() ? accent : ThemeHelpers::white(0.4), 1));
        p.setBrush(isChecked() ? accent : ThemeHelpers::transparent());
        // Drawn one pixel inside the widget so the outline is not cut off at the edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const TextStyle style = ThemeHelpers::bodyMedium().withColor(
            isChecked() ? ThemeHelpers::onSecondary() : ThemeHelpers::onPrimary());
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A time in a rounded box under its label; a tap asks for another.
class TimeField final : public ClickableSurface {
public:
    TimeField(QString label, std::function<void()> onTap) : ClickableSurface(std::move(onTap)), label_(std::move(label))
    {
        // Reads the member, because the parameter has already been moved from.
        setAccessibleName(label_);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setTime(TimeOfDay time)
    {
        time_ = time;
        update();
    }
    // The same string that paintEvent draws, readable without painting.
    QString text() const { return time_.toHHmm(); }

protected:

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor foreground = ThemeHelpers::onPrimary();
        p.setPen(QPen(ThemeHelpers::withAlpha(foreground, 77), 1));
        p.setBrush(Qt::NoBrush);
        // The half pixel puts the one-pixel line on pixel centres, which keeps it sharp: a box 100
        // wide is outlined from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Label and time share this area, one at its top and one at its bottom. The fixed height
        // of 64 leaves 48 for both.
        const QRect inner = rect().adjusted(8, 8, -8, -8);
        const TextStyle small = ThemeHelpers::bodySmall().withColor(ThemeHelpers::withAlpha(foreground, 153));
        p.setFont(small.font);
        p.setPen(small.color);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, label_);
        const TextStyle title = ThemeHelpers::titleMedium().withColor(foreground);
        p.setFont(title.font);
        p.setPen(title.color);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, time_.toHHmm());
    }

private:
    QString label_;
    TimeOfDay time_;
};

} // namespace

QString meetingWeekdayName(qint64 weekday)
{
    // A number outside 0 to 6 gives an empty string, not an error; the row's badge then stays
    // without letters.
    return kMeetingWeekdays.value(int(weekday));
}

QString meetingWeekdayShort(qint64 weekday)
{
    // Two letters are enough to tell the seven days apart: Mo, Di, Mi, Do, Fr, Sa, So.
    return meetingWeekdayName(weekday).left(2);
}

// Orders by weekday, then by start. Tuesday 09:00, Monday 14:00 and Monday 08:30 come out as
// Monday 08:30, Monday 14:00, Tuesday 09:00. Meetings with equal day and start keep their incoming
// order, so rows do not swap places on a refresh.
std::vector<TherapistMeeting> sortedMeetings(std::vector<TherapistMeeting> meetings)
{
    std::stable_sort(meetings.begin(), meetings.end(), [](const TherapistMeeting& a, const TherapistMeeting& b) {
        if (a.weekday != b.weekday)
            return a.weekday < b.weekday;
        return a.startTime.minutesSinceMidnight() < b.startTime.minutesSinceMidnight();
    });
    return meetings;
}

QString meetingTimeRange(const TherapistMeeting& meeting)
{
    return meeting.startTime.toHHmm() + u"–"_s + meeting.endTime.toHHmm();
}

void MeetingsModel::setMeetings(std::vector<TherapistMeeting> meetings)
{
    // The list may be swapped only between these two calls, so that views drop their old indexes.
    // Pointers handed out by meetingAt end here too.
    beginResetModel();
    meetings_ = sortedMeetings(std::move(meetings));
    endResetModel();
}

int MeetingsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows exist under the invisible root, and a row has no children.
    return parent.isValid() ? 0 : int(meetings_.size());
}

QVariant MeetingsModel::data(const QModelIndex& index, int role) const
{
    const TherapistMeeting* meeting = meetingAt(index.row());
    // The delegate paints from meetingAt, not from here. These two roles give the title to other
    // readers, such as screen readers, with the same substitute for an empty title as in paint().
    if (!meeting || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return meeting->title.isEmpty() ? u"Meeting"_s : meeting->title;
}

// Gives null for a row outside the list, which the callers test for. The pointer refers into the
// model's own vector and holds until the next setMeetings.
const TherapistMeeting* MeetingsModel::meetingAt(int row) const
{
    return row >= 0 && row < int(meetings_.size()) ? &meetings_[std::size_t(row)] : nullptr;
}

MeetingRowDelegate::MeetingRowDelegate(const MeetingsModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

QSize MeetingRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

QRect MeetingRowDelegate::deleteRect(const QRect& row)
{
    // QRect::right() is the last column inside the rectangle, hence the +1. With a row 300 wide
    // from 0 and a delete area of 40, it covers columns 260 to 299. Painting and the click handler
    // both use this function, so the icon and its hit area stay together.
    return QRect(row.right() - kDeleteWidth + 1, row.top(), kDeleteWidth, row.height());
}

QColor MeetingRowDelegate::badgeColor()
{
    return ThemeHelpers::primaryColor();
}

QColor MeetingRowDelegate::badgeLabelColor()
{
    // Black on a light accent (relative luminance above 0.45), else white.
    return resolveOnBrandColor(badgeColor());
}

void MeetingRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TherapistMeeting* meeting = model_->meetingAt(index.row());
    // Returns before save(), so save and restore stay paired.
    if (!meeting)
        return;
    QPainter& p = *painter;
    // The view uses one painter for many rows; pen, brush and font set here must not carry over to
    // the next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p.fillRect(row, ThemeHelpers::white(0.06));
    // The line sits on the top edge of a row, so there is none above the first row or below the
    // last.
    if (index.row() > 0) {
        p.setPen(QPen(ThemeHelpers::white(0.18), 1));
        p.drawLine(row.topLeft(), row.topRight());
    }
    // Badge column 44 wide with a 32 circle.
    const QRectF badge(row.left() + 6, row.center().y() - 16 + 1, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeColor());
    p.drawEllipse(badge);
    const TextStyle badgeText = ThemeHelpers::bodySmall().withColor(badgeLabelColor());
    p.setFont(badgeText.font);
    p.setPen(badgeText.color);
    p.drawText(badge, Qt::AlignCenter, meetingWeekdayShort(meeting->weekday));

    // The title takes twice the width of the time.
    const int rest = row.width() - 44 - kDeleteWidth;
    // With a row 400 wide and a delete area of 40, rest is 316. The title starts at 52 and is 202
    // wide, the time starts at 261 and is 97 wide, and so ends before the delete area at 360.
    const QRect title(row.left() + 44 + 8, row.top(), rest * 2 / 3 - 8, row.height());
    const QRect time(title.right() + 8, row.top(), rest / 3 - 8, row.height());
    const TextStyle body = ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onPrimary());
    p.setFont(body.font);
    p.setPen(body.color);
    const QString text = meeting->title.isEmpty() ? u"Meeting"_s : meeting->title;
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(body.font).elidedText(text, Qt::ElideRight, title.width()));
    p.drawText(time, Qt::AlignLeft | Qt::AlignVCenter, meetingTimeRange(*meeting));
    p.setFont(ThemeHelpers::symbolFont(kDeleteIcon.style, 22));
    p.setPen(ThemeHelpers::white(0.8));
    p.drawText(deleteRect(row), Qt::AlignCenter, symbolText(kDeleteIcon));
    p.restore();
}

MeetingsSection::MeetingsSection(std::vector<TherapistMeeting> meetings, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"MeetingsSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    model_ = new MeetingsModel(this);
    list_ = new QListView;
    list_->setObjectName(u"MeetingsList"_s);
    list_->setModel(model_);
    // The view does not take ownership of a delegate, so the list is made its parent.
    list_->setItemDelegate(new MeetingRowDelegate(model_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars are needed, since setMeetings makes the list as tall as its rows.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(u"QListView { background: transparent; }"_s);
    list_->viewport()->setAutoFillBackground(false);
    // The signal names the row but not the place within it. The cursor position is therefore
    // mapped into viewport coordinates, the ones visualRect uses, to tell a tap on the delete icon
    // from a tap to edit.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QRect row = list_->visualRect(index);
        const QPoint point = list_->viewport()->mapFromGlobal(QCursor::pos());
        if (MeetingRowDelegate::deleteRect(row).contains(point))
            deleteRow(index.row());
        else
            editRow(index.row());
    });
    column->addWidget(list_);

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 8, 0, 0);
    emptyColumn->setSpacing(8);
    emptyColumn->addWidget(new TextEmptyListOnPrimary(u"Noch keine Meetings"_s, kMeetingsIcon), 0, Qt::AlignHCenter);
    auto* hint = new TextBodyMedium(
        u"Lege wiederkehrende Team-Meetings an — sie blocken die Arbeitszeiten und erscheinen im Kalender."_s,
        {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::white(0.7)});
    emptyColumn->addWidget(hint);
    column->addWidget(empty_);

    column->addSpacing(16);
    create_ = new ButtonSecondary(u"Meeting erstellen"_s, {.onPressed = [this] { createMeeting(); }, .icon = Symbols::add});
    column->addWidget(create_, 0, Qt::AlignHCenter);

    auto* section = new Section(body, {.title = u"Meetings"_s,
                                       .padding = QMargins(8, 16, 8, 16),
                                       .subtitle = u"Wiederkehrend – nicht verfügbar, im Kalender sichtbar"_s});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    // Comes last because it needs the model, the list and the empty state to exist.
    setMeetings(std::move(meetings));
}

void MeetingsSection::setMeetings(std::vector<TherapistMeeting> meetings)
{
    model_->setMeetings(std::move(meetings));
    const int rows = model_->rowCount();
    list_->setVisible(rows > 0);
    // The fixed height shows the rows in full and has to be set again whenever their number
    // changes.
    list_->setFixedHeight(rows * MeetingRowDelegate::kRowHeight + 2);
    empty_->setVisible(rows == 0);
}

bool MeetingsSection::showsEmptyText() const
{
    // Asks for the widget's own flag. isVisible() would also be false while the window around it
    // is not shown.
    return !empty_->isHidden();
}

void MeetingsSection::editRow(int row)
{
    if (const TherapistMeeting* meeting = model_->meetingAt(row))
        open(*meeting);
}

// Passes the meeting on and leaves the row in place; it goes when the owner sets the new list.
void MeetingsSection::deleteRow(int row)
{
    const TherapistMeeting* meeting = model_->meetingAt(row);
    if (meeting && callbacks_.onDelete)
        callbacks_.onDelete(*meeting);
}

void MeetingsSection::createMeeting()
{
    open(std::nullopt);
}

// Reduces creating and editing to one save function taking title, weekday, start and end, so the
// editor need not know which case it serves.
void MeetingsSection::open(std::optional<TherapistMeeting> meeting)
{
    Save save;
    if (!meeting) {
        save = callbacks_.onSave;
    } else {
        // The stored meeting with the new values; its id, therapist and creation time stay.
        const std::function<void(TherapistMeeting)> onUpdate = callbacks_.onUpdate;
        // Holds copies of the meeting and the callback, not a pointer to the section or the row.
        // The list may therefore be replaced while the editor is open.
        save = [stored = *meeting, onUpdate](QString title, int weekday, TimeOfDay start, TimeOfDay end) {
            TherapistMeeting changed = stored;
            changed.title = std::move(title);
            changed.weekday = weekday;
            changed.startTime = start;
            changed.endTime = end;
            if (onUpdate)
                onUpdate(std::move(changed));
        };
    }
    // When set, this function takes the place of the dialog and receives the same meeting and save
    // function.
    if (openEditor_)
        openEditor_(std::move(meeting), std::move(save));
    else
        detach(showMeetingEditorDialog(this, std::move(meeting), std::move(save)));
}

MeetingEditor::MeetingEditor(const std::optional<TherapistMeeting>& meeting, QWidget* parent)
    : QWidget(parent), titleController_(std::make_shared<TextController>(meeting ? meeting->title : QString()))
{
    setObjectName(u"MeetingEditor"_s);
    if (meeting) {
        // Without a meeting, the three values keep the defaults of the class.
        weekday_ = int(meeting->weekday);
        start_ = meeting->startTime;
        end_ = meeting->endTime;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FieldText::Options titleOptions{.label = u"Titel"_s, .controller = titleController_, .hint = u"z. B. Team-Besprechung"_s};
    titleOptions.underlineColor = ThemeHelpers::white(0.6);
    titleOptions.cursorColor = ThemeHelpers::onPrimary();
    titleOptions.textColor = ThemeHelpers::onPrimary();
    titleField_ = new FieldText(titleOptions);
    column->addWidget(titleField_);
    column->addSpacing(16);
    column->addWidget(new TextBodySmall(u"Wochentag"_s, {.color = ThemeHelpers::white(0.6)}));
    column->addSpacing(4);
    QList<QWidget*> chips;
    // The chips are added in weekday order, and refresh() relies on a chip's position being its
    // weekday.
    for (int day = 0; day < 7; ++day)
        chips << new DayChip(meetingWeekdayShort(day), [this, day] { setWeekday(day); });
    chips_ = chips;
    column->addWidget(new WrapBox(chips, 6, 6));
    column->addSpacing(16);
    auto* times = new QHBoxLayout;
    times->setSpacing(16);
    // A tap handler cannot wait for the picker, so the task is detached and runs on by itself.
    startField_ = new TimeField(u"Von"_s, [this] { detach(pick(true)); });
    endField_ = new TimeField(u"Bis"_s, [this] { detach(pick(false)); });
    times->addWidget(startField_, 1);
    times->addWidget(endField_, 1);
    column->addLayout(times);
    // Puts the starting values on screen, once chips and time boxes exist.
    refresh();
}

MeetingEditor::~MeetingEditor()
{
    // Tells a pick() still waiting for its time picker that the editor is gone.
    alive_.expire();
}

QString MeetingEditor::title() const
{
    // A title of nothing but blanks becomes empty, which the list shows as "Meeting".
    return titleController_->text().trimmed();
}

void MeetingEditor::setWeekday(int weekday)
{
    // Keeps the value on an existing chip: -1 becomes 0 and 9 becomes 6.
    weekday_ = std::clamp(weekday, 0, 6);
    refresh();
}

void MeetingEditor::setStartTime(TimeOfDay time)
{
    start_ = time;
    refresh();
}

void MeetingEditor::setEndTime(TimeOfDay time)
{
    end_ = time;
    refresh();
}

void MeetingEditor::refresh()
{
    // The casts hold because chips_ is filled with DayChip objects and the two fields are created
    // as TimeField, types known to this source file alone.
    for (int i = 0; i < chips_.size(); ++i)
        static_cast<QAbstractButton*>(chips_[i])->setChecked(i == weekday_);
    static_cast<TimeField*>(startField_)->setTime(start_);
    static_cast<TimeField*>(endField_)->setTime(end_);
}

QCoro::Task<void> MeetingEditor::pick(bool start)
{
    // Taken before the first wait, because the editor may be destroyed while the picker is open.
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<TimeOfDay>> picking = showThemedTimePicker(this, start ? start_ : end_);
    const std::optional<TimeOfDay> picked = co_await picking;
    // Must come before any member is touched. No picked time means the old one stays.
    if (!alive || !picked)
        co_return;
    if (start)
        setStartTime(*picked);
    else
        setEndTime(*picked);
}

QCoro::Task<void> showMeetingEditorDialog(QWidget* context, std::optional<TherapistMeeting> meeting,
                                          MeetingsSection::Save save)
{
    auto* editor = new MeetingEditor(meeting);
    // Turns null when the editor is destroyed, so the action below can tell whether its fields can
    // still be read.
    const QPointer<MeetingEditor> held(editor);
    DialogAlertContent::Options options{
        .title = meeting ? u"Meeting bearbeiten"_s : u"Meeting erstellen"_s,
        .content = editor,
        .primaryLabel = meeting ? u"Speichern"_s : u"Erstellen"_s,
        .onPrimaryAction =
            [held, save] {
                // Reads the fields at the moment of the tap. The save function may be empty, when
                // the owner gave no onSave callback.
                if (held && save)
                    save(held->title(), held->weekday(), held->startTime(), held->endTime());
            },
    };
    QCoro::Task<void> showing = DialogAlertContent::show(context, std::move(options));
    co_await showing;
}
