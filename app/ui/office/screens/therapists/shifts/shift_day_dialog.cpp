/*
 * Lets the user put together the shifts of one day and hands them over on "Speichern". The working
 * state is date_, ranges_ and the pending start_ and end_; the setters and list operations change
 * it and then call render, which pushes it into the buttons and the table model. Pickers run as
 * coroutines and come back through the same setters. A new shift that overlaps an existing one
 * leaves the list as it was and brings up a timed message, which lives in the surrounding window
 * and therefore has to be removed by the dialog itself.
 */
#include "app/ui/office/screens/therapists/shifts/shift_day_dialog.h"

#include <algorithm>
#include <chrono>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using therapist_detail::WorkingHoursPlan;

namespace {

// Used for the table's rows and again in render for the table's fixed height, so both must stay
// the same value. Three shifts take 3 * 40 = 120 pixels of rows.
constexpr int kRowHeight = 40;
constexpr int kRemoveColumnWidth = 48;

// Times in the body style on the dialog's colour; the delete column its symbol; a faint line under each row.
class ShiftRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The delete column has no display text in the model, so its symbol is drawn here. The painter
    // is shared between cells, hence the save and restore around the changed pen and font.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const TextStyle body = ThemeHelpers::bodyMediumOnPrimary();
        // Only the text is inset by 8; the line below uses the full cell rectangle, so it runs
        // unbroken across the columns.
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        if (index.column() == ShiftRangesModel::remove) {
            const Symbol symbol = plan_symbols::remove;
            const bool hovered = option.state & QStyle::State_MouseOver;
            painter->setPen(ThemeHelpers::white(hovered ? 1.0 : 0.8));
            painter->setFont(ThemeHelpers::symbolFont(symbol.style, 20));
            // A symbol's code point can lie above 16 bits, so it is converted from UCS-4 and may
            // become two QChars.
            painter->drawText(r, Qt::AlignCenter, QString::fromUcs4(&symbol.codePoint, 1));
        } else {
            painter->setPen(body.color);
            painter->setFont(body.font);
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
        }
        painter->setPen(ThemeHelpers::withAlpha(body.color, 40));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// The overlap message: white text on a rounded box in the dialog's colour.
class OverlapMessage final : public QWidget {
public:
    OverlapMessage(const QString& text, QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color))
    {
        // Clicks pass through to the dialog below, so the message never blocks the buttons it
        // covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 12, 24, 12);
        layout->addWidget(new TextBodyMedium(text, {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::white()}));
    }

    // 80 above the bottom edge, a tenth of the width free on each side.
    void place()
    {
        // Needs a parent widget, whose size gives the position. In a window of 600 by 700, side is
        // 60 and width 480; a message 40 high then starts at y = 700 - 80 - 40 = 580.
        const QWidget* window = parentWidget();
        const int side = window->width() / 10;
        const int width = window->width() - 2 * side;
        // A layout whose height does not depend on its width answers -1 here, and the size hint is
        // used instead. Otherwise the wrapped text decides the height.
        const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : sizeHint().height();
        setGeometry(side, window->height() - 80 - height, width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(rect()), 25, 25);
    }

private:
    QColor color_;
};

} // namespace

void ShiftRangesModel::setRanges(QList<TimeRange> ranges)
{
    // The whole list is swapped, so a model reset tells the view to drop its old indexes and read
    // the row count again.
    beginResetModel();
    ranges_ = std::move(ranges);
    endResetModel();
}

int ShiftRangesModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(ranges_.size());
}

int ShiftRangesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant ShiftRangesModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the current list before it is used as an index into ranges_.
    if (!index.isValid() || index.row() >= ranges_.size())
        return {};
    const TimeRange& range = ranges_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case from:
            return TimeOfDayFormatting::formattedTime(range.start);
        case to:
            return TimeOfDayFormatting::formattedTime(range.end);
        default:
            return {};
        }
    }
    // The delete column shows only a symbol, so the tooltip is its sole text.
    if (role == Qt::ToolTipRole && index.column() == remove)
        return u"Löschen"_s;
    return {};
}

QVariant ShiftRangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case from:
        return u"Von"_s;
    case to:
        return u"Bis"_s;
    default:
        return QString();
    }
}

// date_ and ranges_ are initialised from options_, not from the parameter, which has been moved
// from by then. This relies on options_ being declared before them in the class.
ShiftDayDialog::ShiftDayDialog(Options options, std::function<void()> close, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), close_(std::move(close)), date_(options_.initialDate.toLocal().dateOnly()),
      ranges_(options_.initialRanges)
{
    // Filled in once here, so pickTime can call the picker without testing for an empty function.
    if (!options_.timePicker)
        options_.timePicker = therapist_detail::themedDialTimePicker();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Created without text, like the two time buttons; render at the end of the constructor
    // supplies the labels.
    dateButton_ = new ButtonIconTextSmall(Symbols::calendar, QString(), std::nullopt, [this] { detach(pickDate()); });
    column->addWidget(dateButton_, 0, Qt::AlignHCenter);

    // With no other days there is nothing to copy: the section is left out and copySection_ stays
    // null. The map yields its keys in ascending order, so the choices run from the oldest day to
    // the newest.
    if (!options_.otherDays.empty()) {
        QList<DateTime> days;
        for (const auto& [day, ranges] : options_.otherDays)
            days << day;
        // The label function captures its own copy of the map and so does not depend on the
        // dialog, unlike onChanged, which works on this.
        const std::map<DateTime, QList<TimeRange>> other = options_.otherDays;
        auto* content = new QWidget;
        auto* copyColumn = new QVBoxLayout(content);
        copyColumn->setContentsMargins(0, 0, 0, 0);
        copyColumn->setSpacing(8);
        copyColumn->addWidget(new TextTitleMedium(u"Von Tag übernehmen"_s, {.textAlign = Qt::AlignHCenter}));
        copyColumn->addWidget(new FieldDropDown<DateTime>(
            {.label = u"Tag auswählen"_s,
             .items = days,
             .itemLabel = [other](const DateTime& day) {
                 const auto found = other.find(day);
                 const qsizetype count = found == other.end() ? 0 : found->second.size();
                 return DateTimeFormatting::formattedDate(day) + u"  ("_s + QString::number(count) + u" Schicht/en)"_s;
             },
             .onChanged = [this](const DateTime& day) { copyFromDay(day); }}));
        copySection_ = new Section(content, {.padding = QMargins(12, 12, 12, 12), .level = 2});
        column->addWidget(copySection_);
    }

    auto* table = new QWidget;
    auto* tableColumn = new QVBoxLayout(table);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    tableColumn->setSpacing(0);
    model_ = new ShiftRangesModel(this);
    table_ = paintedTableView(u"shift_ranges"_s, kRowHeight, true);
    table_->setModel(model_);
    table_->setItemDelegate(new ShiftRowDelegate(table_));
    // render makes the table as high as its rows, so it needs no scroll bar of its own.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = table_->horizontalHeader();
    // The two time columns share the width left over by the fixed delete column.
    header->setSectionResizeMode(ShiftRangesModel::from, QHeaderView::Stretch);
    header->setSectionResizeMode(ShiftRangesModel::to, QHeaderView::Stretch);
    header->setSectionResizeMode(ShiftRangesModel::remove, QHeaderView::Fixed);
    header->resizeSection(ShiftRangesModel::remove, kRemoveColumnWidth);
    QFont headerFont = ThemeHelpers::bodyMediumOnPrimary().font;
    headerFont.setWeight(QFont::Bold);
    header->setFont(headerFont);
    // The clicked row can serve directly as an index into ranges_, because render hands the list
    // to the model in the same order. Sorting or filtering in the view would break this.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == ShiftRangesModel::remove)
            removeRange(index.row());
    });
    tableColumn->addWidget(table_);
    empty_ = new TextEmptyListOnPrimary(u"Keine Schicht an diesem Tag"_s, plan_symbols::clock);
    tableColumn->addWidget(empty_, 0, Qt::AlignHCenter);
    column->addWidget(new Section(table, {.padding = QMargins(12, 12, 12, 12), .level = 2}));

    auto* manual = new QWidget;
    auto* manualColumn = new QVBoxLayout(manual);
    manualColumn->setContentsMargins(0, 0, 0, 0);
    manualColumn->setSpacing(8);
    auto* times = new QHBoxLayout;
    times->setSpacing(8);
    times->addStretch(1);
    startButton_ = new ButtonIconTextSmall(plan_symbols::clock, QString(), std::nullopt, [this] { detach(pickTime(true)); });
    endButton_ = new ButtonIconTextSmall(plan_symbols::clock, QString(), std::nullopt, [this] { detach(pickTime(false)); });
    times->addWidget(startButton_);
    times->addWidget(new TextBodyMedium(u"bis"_s));
    times->addWidget(endButton_);
    times->addStretch(1);
    manualColumn->addLayout(times);
    add_ = new ButtonPrimary(u"Schicht erstellen"_s, {.onPressed = [this] { addRange(); }, .icon = Symbols::add});
    manualColumn->addWidget(add_, 0, Qt::AlignHCenter);
    column->addWidget(new Section(manual, {.title = u"Schicht manuell erstellen"_s, .padding = QMargins(12, 12, 12, 12), .level = 2}));
    // Must come last, since render touches the buttons, the model, the table and the empty text
    // created above.
    render();
}

ShiftDayDialog::~ShiftDayDialog()
{
    // The message is a child of the window, not of this widget, so it would stay on screen after
    // the dialog is gone.
    removeOverlap();
}

ThemedDatePickerOptions ShiftDayDialog::datePickerOptions(const Clock& clock)
{
    // The year is taken in local time, so around New Year the limits follow the user's calendar
    // and not UTC.
    const int year = DateTime::now(clock).toLocal().year();
    return {.firstDate = QDate(year - 1, 1, 1), .lastDate = QDate(year + 2, 1, 1), .clock = &clock};
}

QCoro::Task<void> ShiftDayDialog::show(QWidget* context, Options options, Save save)
{
    // Read before options is moved into the lambda below.
    const QString title = options.editing ? u"Eintrag bearbeiten"_s : u"Eintrag erstellen"_s;
    std::function<QWidget*(DialogClose<bool>)> build = [options = std::move(options), save, title](DialogClose<bool> close) -> QWidget* {
        auto* content = new ShiftDayDialog(options, [close] { close(std::nullopt); });
        return new DialogAlertContent({.title = title,
                                       .content = content,
                                       .primaryLabel = u"Speichern"_s,
                                       .cancelLabel = u"Abbrechen"_s,
                                       .onPrimaryAction = [content, save] {
                                           if (save)
                                               save(content->date(), content->ranges());
                                       }},
                                      [close] { close(std::nullopt); });
    };
    // The dialog's result is ignored: the data leaves only through save, and this task merely ends
    // when the dialog does.
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}

QStringList ShiftDayDialog::copyChoices() const
{
    QStringList choices;
    // Builds the same text as the drop-down's itemLabel; a change of the format has to be made in
    // both places.
    for (const auto& [day, ranges] : options_.otherDays)
        choices << DateTimeFormatting::formattedDate(day) + u"  ("_s + QString::number(ranges.size()) + u" Schicht/en)"_s;
    return choices;
}

void ShiftDayDialog::setDate(const QDate& date)
{
    // Only the day changes; the shifts already entered stay and move with it.
    date_ = DateTime::local(date.year(), date.month(), date.day());
    render();
}

void ShiftDayDialog::copyFromDay(const DateTime& day)
{
    // Copying replaces the current shifts and does not merge them. A day that is not in the map
    // empties the list.
    const auto found = options_.otherDays.find(day);
    ranges_ = found == options_.otherDays.end() ? QList<TimeRange>() : found->second;
    render();
}

void ShiftDayDialog::setStart(TimeOfDay time)
{
    // Both ends are taken from the result, so an adjustment that withStart makes to the end is
    // kept too. setEnd does the same the other way round.
    const TimeRange range = WorkingHoursPlan::withStart({start_, end_}, time);
    start_ = range.start;
    end_ = range.end;
    render();
}

void ShiftDayDialog::setEnd(TimeOfDay time)
{
    const TimeRange range = WorkingHoursPlan::withEnd({start_, end_}, time);
    start_ = range.start;
    end_ = range.end;
    render();
}

void ShiftDayDialog::addRange()
{
    // A range of zero length, such as 08:00 to 08:00, is dropped without a message.
    if (start_ == end_)
        return;
    const TimeRange range{start_, end_};
    // The first collision ends the method before anything is appended: with 08:00 to 12:00 in the
    // list, 10:00 to 18:00 is refused. The pending times remain, so the user can correct them.
    for (const TimeRange& existing : ranges_) {
        if (WorkingHoursPlan::overlaps(existing, range)) {
            showOverlap();
            return;
        }
    }
    // Sorting after the append puts the new shift in its place by start time, so entering an
    // afternoon before a morning still gives a list in order.
    ranges_.append(range);
    WorkingHoursPlan::sortByStart(ranges_);
    render();
}

void ShiftDayDialog::removeRange(int index)
{
    // An index outside the list is ignored, which covers calls from outside as well as clicks.
    if (index < 0 || index >= ranges_.size())
        return;
    ranges_.removeAt(index);
    render();
}

QCoro::Task<void> ShiftDayDialog::pickDate()
{
    // The token is taken before the wait because the dialog may be destroyed while the picker is
    // open. After co_await it must be tested before any member is touched; a cancelled picker
    // gives no value and changes nothing.
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<QDate>> picking = showThemedDatePicker(this, date_.toQDate(), datePickerOptions(*options_.clock));
    const std::optional<QDate> chosen = co_await picking;
    if (!alive || !chosen)
        co_return;
    setDate(*chosen);
}

QCoro::Task<void> ShiftDayDialog::pickTime(bool start)
{
    const LifeGuard::Token alive = alive_.token();
    // The picker opens on the time being changed. The same rule as in pickDate holds: test the
    // token first, then use this.
    QCoro::Task<std::optional<TimeOfDay>> picking = options_.timePicker(this, start ? start_ : end_);
    const std::optional<TimeOfDay> chosen = co_await picking;
    if (!alive || !chosen)
        co_return;
    start ? setStart(*chosen) : setEnd(*chosen);
}

void ShiftDayDialog::showOverlap()
{
    // Also cancels the running timer; otherwise the timer of an earlier message would take the new
    // one away too soon. After refusals at 0 s and 1.5 s, the message stays until 3.5 s.
    removeOverlap();
    QWidget* host = window();
    if (!host)
        return;
    auto* message = new OverlapMessage(u"Die Schicht überschneidet sich mit einer bestehenden."_s, options_.primaryColor, host);
    message->place();
    message->show();
    message->raise();
    message_ = message;
    // The callback holds the token as well, so a timer that fires after the dialog's end does not
    // reach into it.
    const LifeGuard::Token alive = alive_.token();
    messageTimer_ = options_.scheduler->singleShot(2s, [this, alive] {
        if (alive)
            removeOverlap();
    });
}

void ShiftDayDialog::removeOverlap()
{
    // Can be called at any time, with or without a message. message_ is a QPointer, so it reads as
    // null if the window has already deleted its child.
    messageTimer_.cancel();
    if (message_) {
        // Hidden at once, since deleteLater frees it only in the event loop; clearing message_
        // makes overlapMessage() return null straight away.
        message_->hide();
        message_->deleteLater();
        message_ = nullptr;
    }
}

void ShiftDayDialog::render()
{
    // Every change of state ends here, so a new setter has to call render too or the page keeps
    // showing old values.
    dateButton_->button()->setText(DateTimeFormatting::formattedDateLong(date_));
    startButton_->button()->setText(TimeOfDayFormatting::formattedTime(start_));
    endButton_->button()->setText(TimeOfDayFormatting::formattedTime(end_));
    model_->setRanges(ranges_);
    // Either the table or the empty text is visible, never both, so the header does not stand
    // above an empty list.
    const bool empty = ranges_.isEmpty();
    table_->setVisible(!empty);
    empty_->setVisible(empty);
    // The table shows every shift of the day: a day has few, and the dialog scrolls as a whole.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + int(ranges_.size()) * kRowHeight + 2);
}
