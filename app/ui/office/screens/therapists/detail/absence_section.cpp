/*
 * Shows a therapist's absences for one chosen year, as six summary figures above a painted list
 * whose rows can be approved, edited or deleted. Free functions turn an absence into its texts and
 * status pill; render() calls them to prepare complete rows, so the delegate only has to paint.
 * The state is values_ and year_, and both setters end in render(), which rebuilds the overview
 * and resets the model. Clicks are matched against the same static rectangles the delegate paints
 * into. The actions change nothing here: they hand an absence to a callback, and the list changes
 * once setValues() brings new data.
 */
#include "app/ui/office/screens/therapists/detail/absence_section.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/layout/expanded_tile_rows.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

// The stored status that marks an absence as a request. It decides the pill, whether a row can be
// approved, who may edit it and how the dialogs are worded.
const QString kRequestedStatus = u"requested"_s;
constexpr Symbol kNoAbsencesIcon{0xE614};

// The switch has no default label, so compilers can warn when a new reason is left out. "other"
// and values outside the enum reach the last line and get the same icon as the empty list.
Symbol reasonIcon(AbsenceReason reason)
{
    switch (reason) {
    case AbsenceReason::vacation:
        return Symbol{0xEB3E}; // beach
    case AbsenceReason::sickness:
        return Symbol{0xE3F3}; // healing
    case AbsenceReason::trainingPaid:
    case AbsenceReason::trainingUnpaid:
        return Symbol{0xE80C}; // school
    case AbsenceReason::other:
        break;
    }
    return Symbol{0xE614};
}

// Reasons without an entry count as 0 days, so the tiles need no special case. If a reason were
// listed twice, the first entry would win.
double reasonDays(const AbsenceYearStatistics& stats, AbsenceReason reason)
{
    for (const auto& [r, count] : stats.daysByReason) {
        if (r == reason)
            return count;
    }
    return 0;
}

// dayOfWeek() runs from 1 for Monday to 7 for Sunday and is used directly as the day of the month:
// a Wednesday gives 3 January 2024, itself a Wednesday.
QString weekdayShort(const QDate& date)
{
    // The same weekday in January 2024 (which starts on a Monday).
    return DateTimeFormatting::formattedShortWeekday(DateTime::local(2024, 1, date.dayOfWeek()));
}

// Gives the day and month only, such as "05.03."; callers add the year where it is needed.
QString dayMonth(const QDate& date)
{
    return date.toString(u"dd.MM."_s);
}

QColor dimmedWhite(qreal opacity)
{
    return ThemeHelpers::white(opacity);
}

// One figure of the year overview.
QWidget* statTile(const AbsenceSection::Tile& tile, bool highlighted)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new TextBodySmall(tile.label.toUpper(), {.maxLines = 1, .color = dimmedWhite(0.8)}));
    column->addWidget(new TextTitleLarge(tile.value, {.maxLines = 1}));
    column->addWidget(new TextBodySmall(tile.caption, {.maxLines = 2, .color = dimmedWhite(0.6)}));
    // Only the highlighted tile sets a background colour; for the others the option stays unset
    // and the Section uses its own.
    SectionOptions options{.padding = QMargins(12, 12, 12, 12), .level = 2};
    if (highlighted)
        options.backgroundColor = ThemeHelpers::secondaryColor();
    return new Section(content, options);
}

} // namespace

// Counts the local calendar days from start to end, both included, that fall on a working weekday.
// Friday to the following Monday with Monday to Friday as working days gives 2. Times of day play
// no part, so a single hour on a working day counts as 1, and an end date before the start date
// gives 0.
int absenceWorkingDays(const DateTime& start, const DateTime& end, const std::set<int>& workingWeekdays)
{
    int count = 0;
    const QDate last = end.toLocal().toQDate();
    for (QDate day = start.toLocal().toQDate(); day <= last; day = day.addDays(1)) {
        // The set numbers weekdays from 0 for Monday, while QDate starts at 1, hence the shift.
        if (workingWeekdays.contains(day.dayOfWeek() - 1))
            ++count;
    }
    return count;
}

// True only for a positive span within one local day that does not fill that day. Duration and
// subtitle both depend on it to choose between hours and days.
bool absenceIsPartOfADay(const DateTime& start, const DateTime& end)
{
    const DateTime from = start.toLocal();
    const DateTime to = end.toLocal();
    if (from.toQDate() != to.toQDate() || !from.isBefore(to))
        return false;
    // Whole-day absences run from 00:00 to 23:59. Seconds are ignored, so an end at 23:59:00 and
    // one at 23:59:59 both count as the full day, while 08:00 to 12:00 is a part.
    const bool wholeDay = from.hour() == 0 && from.minute() == 0 && to.hour() == 23 && to.minute() >= 59;
    return !wholeDay;
}

// Below an hour the label stays in minutes, full hours have no decimals, and the rest is rounded
// to one: 45 gives "45 Min.", 120 gives "2 Std.", 100 gives 1.67 and so "1,7 Std.".
QString absenceHoursLabel(int minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + u" Min."_s;
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + u" Std."_s;
    // QString::number() writes a decimal point whatever the locale, so the German comma is put in
    // by hand.
    return QString::number(double(minutes) / 60.0, 'f', 1).replace(u'.', u',') + u" Std."_s;
}

// Works on whole tenths, so that the choice of singular and of decimals is made on the rounded
// figure and not on the raw one: 2.5 becomes 25 and "2,5 Tage", 3.0 becomes 30 and "3 Tage", and
// 0.96 becomes 10 and "1 Tag". Negative values pass through, such as "-2 Tage" for overdrawn
// leave.
QString absenceDaysLabel(double days)
{
    double tenths = std::round(days * 10);
    // A small amount above zero must not read as none: 0.04 rounds to 0 tenths and is lifted to
    // "0,1 Tage".
    if (tenths == 0 && days > 0)
        tenths = 1;
    if (tenths == 10)
        return u"1 Tag"_s;
    const QString number = std::fmod(tenths, 10) == 0 ? QString::number(qint64(tenths / 10))
                                                       : QString::number(tenths / 10, 'f', 1).replace(u'.', u',');
    return number + u" Tage"_s;
}

QString absenceDurationLabel(const DateTime& start, const DateTime& end)
{
    // Parts of a day are measured in real elapsed time, 60,000,000 microseconds to the minute,
    // with started minutes dropped.
    if (absenceIsPartOfADay(start, end))
        return absenceHoursLabel(int((end.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / 60'000'000));
    // Seconds of the local wall clock, counted as if every day had 24 hours.
    const auto wall = [](const DateTime& value) {
        // Using the Julian day number keeps clock changes out of the count: midnight to midnight
        // is 86400 here, even when the day in between really lasted 23 or 25 hours.
        const DateTime local = value.toLocal();
        return local.toQDate().toJulianDay() * 86400 + qint64(local.hour()) * 3600 + local.minute() * 60 + local.second();
    };
    const qint64 span = wall(end) - wall(start);
    // Full days between the two ends, plus one for the first day. From the 1st at 00:00 to the 3rd
    // at 23:59:59 the span is 259199 seconds, which holds 2 full days and gives 3. Integer
    // division rounds towards zero, so negative spans have a branch of their own that rounds down:
    // -1 second gives -1 + 1 = 0.
    const int count = int((span >= 0 ? span / 86400 : -((-span + 86399) / 86400))) + 1;
    // Only exact multiples of seven turn into weeks: 14 is "2 Wochen", 10 stays "10 Tage". The
    // test for a positive count is needed because 0 is divisible by 7 too.
    if (count % 7 == 0 && count > 0) {
        const int weeks = count / 7;
        return weeks == 1 ? u"1 Woche"_s : u"%1 Wochen"_s.arg(weeks);
    }
    return count == 1 ? u"1 Tag"_s : u"%1 Tage"_s.arg(count);
}

// The order of the tests matters. A request is reported as such whatever its dates; only then do
// the dates decide. render() passes today without a time of day, so an absence that ends in the
// course of today is not yet "Vergangen".
AbsencePill absenceStatusPill(const TherapistAbsence& absence, const DateTime& today)
{
    if (absence.status == kRequestedStatus)
        return {u"Beantragt"_s, ThemeHelpers::statusTeal(),
                u"Vom Therapeuten beantragt — blockiert die Planung erst, wenn Admin oder Empfang den Antrag übernimmt."_s};
    if (absence.endDate.isBefore(today))
        return {u"Vergangen"_s, ThemeHelpers::statusGreen(), u"Die Abwesenheit ist abgeschlossen."_s};
    if (absence.startDate.isAfter(today))
        return {u"Geplant"_s, ThemeHelpers::statusTeal(), u"Die Abwesenheit liegt in der Zukunft."_s};
    return {u"Aktiv"_s, QColor(0xC3, 0x4A, 0x36), u"Der Therapeut ist aktuell abwesend."_s};
}

// Part of a day shows one date with its times and duration. Everything else, a single whole day
// included, shows a range with the year only at the end and the number of working days: Friday 1
// March to Monday 4 March 2024 ends in "04.03.2024 · 2 Arbeitstage" for a Monday to Friday week.
QString absenceSubtitle(const TherapistAbsence& absence, const std::set<int>& workingWeekdays)
{
    const QDate start = absence.startDate.toLocal().toQDate();
    const QDate end = absence.endDate.toLocal().toQDate();
    if (absenceIsPartOfADay(absence.startDate, absence.endDate)) {
        return weekdayShort(start) + u", "_s + dayMonth(start) + QString::number(start.year()) + u", "_s +
               DateTimeFormatting::formattedTime(absence.startDate.toLocal()) + u" – "_s +
               DateTimeFormatting::formattedTime(absence.endDate.toLocal()) + u" Uhr · "_s +
               absenceDurationLabel(absence.startDate, absence.endDate);
    }
    const int working = absenceWorkingDays(absence.startDate, absence.endDate, workingWeekdays);
    return weekdayShort(start) + u", "_s + dayMonth(start) + u" – "_s + weekdayShort(end) + u", "_s + dayMonth(end) +
           QString::number(end.year()) + u" · "_s + QString::number(working) + u' ' +
           (working == 1 ? u"Arbeitstag"_s : u"Arbeitstage"_s);
}

// Replaces the rows as a whole through a model reset, so views drop their indexes. Pointers
// obtained from rowAt() are invalid afterwards, which is why the dialogs below work on copies.
void AbsenceRowsModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Item models must report no children for a valid parent when they are flat lists.
int AbsenceRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

// Only the title is offered, which serves Qt's own needs such as keyboard search. The delegate
// takes the other fields straight from the Row.
QVariant AbsenceRowsModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index.row());
    if (!row || role != Qt::DisplayRole)
        return {};
    return row->title;
}

// Returns nullptr for an index outside the list, including the -1 of an invalid QModelIndex, so
// callers check the pointer and not the range. The pointer is borrowed and lasts until the next
// setRows().
const AbsenceRowsModel::Row* AbsenceRowsModel::rowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

// The delegate keeps a plain pointer to the model and does not own it, so the model has to stay
// alive as long as the delegate paints.
AbsenceRowDelegate::AbsenceRowDelegate(const AbsenceRowsModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

// All rows have the same height; render() relies on that when it computes the height of the list.
QSize AbsenceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

// The 40 × 40 target at the right end, centred vertically. It is used for painting and for the
// click test, so both move together. QRect::right() is left + width - 1: in a row from 0 with
// width 600 it is 599, and the target starts at 559.
QRect AbsenceRowDelegate::deleteRect(const QRect& row)
{
    return {row.right() - 40, row.top() + (row.height() - 40) / 2, 40, 40};
}

// Sits to the left of the delete target with a gap of 8. In the same row it starts at 599 - 158 =
// 441 and ends before 551, and the delete target begins at 559.
QRect AbsenceRowDelegate::approveRect(const QRect& row)
{
    return {row.right() - 40 - 8 - 110, row.top() + (row.height() - 32) / 2, 110, 32};
}

void AbsenceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AbsenceRowsModel::Row* row = model_->rowAt(index.row());
    if (!row)
        return;
    QPainter& p = *painter;
    // The view lends its painter to one row after the other, so pen, brush, font and render hints
    // must be put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The divider belongs to the top edge of a row and is skipped for the first, so lines appear
    // only between rows.
    if (index.row() > 0) {
        p.setPen(QPen(dimmedWhite(0.18), 1));
        p.drawLine(rect.topLeft() + QPoint(8, 0), rect.topRight() - QPoint(8, 0));
    }
    // The highlight marks rows that open the edit form on a click, so rows without that right stay
    // plain under the pointer.
    if (hovered && row->editable) {
        p.setPen(Qt::NoPen);
        p.setBrush(dimmedWhite(0.06));
        p.drawRoundedRect(QRectF(rect).adjusted(0, 1, 0, -1), 16, 16);
    }
    // The reason's icon in a 44 box.
    const QRectF box(rect.left() + 4, rect.center().y() - 22 + 1, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(dimmedWhite(0.08));
    p.drawRoundedRect(box, 16, 16);
    p.setFont(ThemeHelpers::symbolFont(SymbolStyle::outlined, 22));
    p.setPen(ThemeHelpers::onPrimary());
    p.drawText(box, Qt::AlignCenter, plan_symbols::text(reasonIcon(absenceReasonFromStored(row->absence.reason))));

    // From here the row is laid out from right to left, with "right" as the edge still free. The
    // space of the delete icon is kept even while the icon is not drawn; otherwise the texts would
    // jump on hover.
    int right = deleteRect(rect).left() - 8;
    if (row->approvable) {
        const QRect approve = approveRect(rect);
        p.setPen(QPen(dimmedWhite(0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(approve).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        const TextStyle label = ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onPrimary());
        p.setFont(label.font);
        p.setPen(label.color);
        p.drawText(approve, Qt::AlignCenter, u"Übernehmen"_s);
        // Moves the free edge past the button. In a row of width 600 it goes from 551 to 433, so
        // range, pill and texts shift left by 118.
        right = approve.left() - 8;
    }
    // The range and the duration, right-aligned.
    const TextStyle body = ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onPrimary());
    const TextStyle small = ThemeHelpers::bodySmall().withColor(dimmedWhite(0.7));
    const QRect rangeRect(right - 120, rect.top() + 12, 120, 20);
    const QRect durationRect(right - 120, rect.top() + 34, 120, 18);
    p.setFont(body.font);
    p.setPen(body.color);
    p.drawText(rangeRect, Qt::AlignRight | Qt::AlignVCenter, row->range);
    p.setFont(small.font);
    p.setPen(small.color);
    p.drawText(durationRect, Qt::AlignRight | Qt::AlignVCenter, row->duration);
    // The status pill before them.
    const QSizeF pill = StatusPill::paintedSize(row->pill.text);
    // The pill's width depends on its text, so it is measured first and then placed 12 before the
    // range column.
    const QPointF pillAt(rangeRect.left() - 12 - pill.width(), rect.center().y() - pill.height() / 2);
    StatusPill::paint(p, pillAt, row->pill.text, row->pill.color);
    // Title and subtitle fill the rest.
    const int textLeft = int(box.right()) + 12;
    // Whatever lies between icon and pill is left for title and subtitle; both are shortened with
    // an ellipsis to this width, so they do not run into the pill.
    const int textWidth = int(pillAt.x()) - 12 - textLeft;
    const TextStyle title = ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary());
    p.setFont(title.font);
    p.setPen(title.color);
    p.drawText(QRect(textLeft, rect.top() + 10, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title.font).elidedText(row->title, Qt::ElideRight, textWidth));
    p.setFont(small.font);
    p.setPen(small.color);
    p.drawText(QRect(textLeft, rect.top() + 34, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small.font).elidedText(row->subtitle, Qt::ElideRight, textWidth));
    // The delete icon only on the row under the pointer.
    if (row->editable && hovered) {
        p.setFont(ThemeHelpers::symbolFont(plan_symbols::remove.style, 22));
        p.setPen(dimmedWhite(0.8));
        p.drawText(deleteRect(rect), Qt::AlignCenter, plan_symbols::text(plan_symbols::remove));
    }
    p.restore();
}

// Starts with the current local year. The widgets are built once here; later changes go through
// render(), which refills them.
AbsenceSection::AbsenceSection(Values values, Callbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), clock_(clock), year_(DateTime::now(clock).toLocal().year())
{
    setObjectName(u"AbsenceSection"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* overview = new QWidget;
    overviewLayout_ = new QVBoxLayout(overview);
    overviewLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(overview);

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    model_ = new AbsenceRowsModel(this);
    list_ = paintedListView(u"AbsenceList"_s);
    list_->setModel(model_);
    // The model belongs to the section and the delegate to the list, so Qt's parent tree deletes
    // both.
    list_->setItemDelegate(new AbsenceRowDelegate(model_, list_));
    const LifeGuard::Token alive = alive_.token();
    // The list reports only which row was clicked, so the handler works out which part of it was
    // meant. Approve and delete are tested first because anything else on an editable row counts
    // as a wish to edit.
    connect(list_, &QListView::clicked, this, [this, alive](const QModelIndex& index) {
        const AbsenceRowsModel::Row* row = model_->rowAt(index.row());
        if (!alive || !row)
            return;
        const QRect rect = list_->visualRect(index);
        // visualRect() is in viewport coordinates, so the pointer's global position has to be
        // mapped to the viewport before the two are compared.
        const QPoint point = list_->viewport()->mapFromGlobal(QCursor::pos());
        if (row->approvable && AbsenceRowDelegate::approveRect(rect).contains(point))
            approveRow(index.row());
        else if (row->editable && AbsenceRowDelegate::deleteRect(rect).contains(point))
            detach(deleteRow(index.row()));
        else if (row->editable)
            detach(editRow(index.row()));
    });
    bodyColumn->addWidget(list_);
    empty_ = new TextEmptyListOnPrimary(u"Noch keine Abwesenheiten"_s, kNoAbsencesIcon);
    bodyColumn->addWidget(empty_, 0, Qt::AlignHCenter);
    listSection_ = new Section(body, {.title = u"Abwesenheiten"_s, .padding = QMargins(8, 16, 8, 16), .subtitle = QString()});
    column->addWidget(listSection_);
    // Has to come last: it runs render(), which uses the layout, model, list, empty text and list
    // section created above.
    setValues(std::move(values));
}

AbsenceSection::~AbsenceSection() = default;

void AbsenceSection::setValues(Values values)
{
    values_ = std::move(values);
    render();
}

void AbsenceSection::setSelectedYear(int year)
{
    // Choosing the same year again changes nothing, so the rebuild of the overview is spared.
    if (year == year_)
        return;
    year_ = year;
    render();
}

// The set sorts and removes duplicates, and reading it backwards puts the newest year first. With
// statistics for 2022 and 2024 and 2025 as the current year the result is 2025, 2024, 2022. The
// current year is always in it, so the drop-down has at least one entry.
QList<int> AbsenceSection::years() const
{
    std::set<int> distinct{DateTime::now(clock_).toLocal().year()};
    for (const AbsenceYearStatistics& stats : values_.statistics)
        distinct.insert(stats.year);
    QList<int> years(distinct.rbegin(), distinct.rend());
    return years;
}

// A year without statistics yields a record with only the year filled in, so tiles() can compute
// its figures without asking whether there are any.
AbsenceYearStatistics AbsenceSection::stats() const
{
    for (const AbsenceYearStatistics& stats : values_.statistics) {
        if (stats.year == year_)
            return stats;
    }
    return AbsenceYearStatistics{.year = year_};
}

std::vector<AbsenceSection::Tile> AbsenceSection::tiles() const
{
    const AbsenceYearStatistics s = stats();
    const double vacation = reasonDays(s, AbsenceReason::vacation);
    // The vacation total includes the days still planned, so those are taken off to get the days
    // already used.
    const double taken = vacation - s.plannedVacationDays;
    const int entitlement = s.vacationEntitlement;
    const bool entitlementSet = entitlement > 0;
    // The remainder is reduced by planned days as well. With 30 days a year, 12 of vacation and
    // 9.5 of them planned, the tile reads "2,5 / 30 Tage" with "18 Tage Rest". An entitlement of 0
    // counts as not set and replaces both texts.
    const double rest = entitlement - vacation;
    const auto figure = [](double value) { return absenceDaysLabel(value); };
    // "2,5 / 30 Tage": the taken days' number of the same label.
    const auto number = [](double value) { return absenceDaysLabel(value).section(u' ', 0, 0); };
    std::vector<Tile> tiles;
    tiles.push_back({u"Urlaub genommen"_s,
                     entitlementSet ? number(taken) + u" / "_s + absenceDaysLabel(entitlement) : figure(taken),
                     !entitlementSet ? u"Urlaubstage pro Jahr nicht hinterlegt"_s : absenceDaysLabel(rest) + u" Rest"_s});
    tiles.push_back({u"Zukünftig"_s, figure(s.plannedVacationDays), u"geplant"_s});
    tiles.push_back({u"Krankheit"_s, figure(reasonDays(s, AbsenceReason::sickness)), u"dieses Jahr"_s});
    tiles.push_back({u"Fortb. bezahlt"_s, figure(reasonDays(s, AbsenceReason::trainingPaid)), u"bezahlt"_s});
    tiles.push_back({u"Fortb. unbez."_s, figure(reasonDays(s, AbsenceReason::trainingUnpaid)), u"unbezahlt"_s});
    tiles.push_back({u"Gesamt"_s, figure(s.totalDays), u"alle Abwesenheiten"_s});
    return tiles;
}

// Counts the rows in the model, so it is correct only after setRows() has run for the chosen year.
QString AbsenceSection::listSubtitle() const
{
    const int count = model_->rowCount();
    return QString::number(count) + u' ' + (count == 1 ? u"Eintrag"_s : u"Einträge"_s) + u" · "_s + QString::number(year_);
}

// Asks for the widget's own hidden flag. isVisible() would also be false while the section itself
// is not on screen.
bool AbsenceSection::showsEmptyText() const
{
    return !empty_->isHidden();
}

// canAdd is the basic permission. With requestOnly set, it covers only absences that are still
// requests; the result governs editing and deleting alike.
bool AbsenceSection::canEditRow(const TherapistAbsence& absence) const
{
    if (!values_.canAdd)
        return false;
    return !values_.requestOnly || absence.status == kRequestedStatus;
}

void AbsenceSection::render()
{
    // The overview: the year drop-down and the six tiles.
    while (QLayoutItem* item = overviewLayout_->takeAt(0)) {
        // A rebuild can be started by the year drop-down that is being replaced, so it must not be
        // destroyed while its own callback is running. deleteLater() waits for the event loop, and
        // hide() takes the old widget off the screen until then.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget; both have to be
        // disposed of separately.
        delete item;
    }
    QList<QWidget*> tileWidgets;
    const std::vector<Tile> figures = tiles();
    for (std::size_t i = 0; i < figures.size(); ++i)
        tileWidgets << statTile(figures[i], i == 0);
    auto* tilesHolder = new QWidget;
    auto* tilesColumn = new QVBoxLayout(tilesHolder);
    tilesColumn->setContentsMargins(16, 8, 16, 16);
    tilesColumn->addWidget(expandedTileRows(tileWidgets));
    // A choice leads through setSelectedYear() back into render(), which replaces this field by a
    // new one with the chosen year preset.
    auto* yearField = new FieldDropDown<int>({.label = u"Jahr"_s,
                                              .items = years(),
                                              .value = year_,
                                              .itemLabel = [](const int& year) { return QString::number(year); },
                                              .onChanged = [this](const int& year) { setSelectedYear(year); },
                                              .onPrimary = true});
    yearField->setFixedWidth(110);
    overviewLayout_->addWidget(new Section(tilesHolder, {.title = u"Jahresübersicht"_s,
                                                         .padding = QMargins(),
                                                         .subtitle = u"Urlaub & Abwesenheiten · "_s + QString::number(year_),
                                                         .trailing = yearField}));

    // The year's absences, newest first.
    std::vector<TherapistAbsence> shown;
    // An absence is shown in each year it touches: one from 28 December 2024 to 3 January 2025
    // appears under 2024 and 2025. The years are taken in local time, like the dates printed in
    // the row.
    for (const TherapistAbsence& absence : values_.absences) {
        if (absence.deleted)
            continue;
        const int startYear = absence.startDate.toLocal().year();
        const int endYear = absence.endDate.toLocal().year();
        if (startYear <= year_ && year_ <= endYear)
            shown.push_back(absence);
    }
    // The sort is stable, so absences with the same start keep the order in which they were
    // delivered.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const TherapistAbsence& a, const TherapistAbsence& b) { return a.startDate.isAfter(b.startDate); });
    const DateTime today = DateTime::now(clock_).toLocal().dateOnly();
    std::vector<AbsenceRowsModel::Row> rows;
    for (const TherapistAbsence& absence : shown) {
        // The row carries its own copy of the absence along with the finished texts and flags, so
        // painting and clicks need no access to values_.
        rows.push_back({.absence = absence,
                        .title = absenceReasonLabel(absenceReasonFromStored(absence.reason)),
                        .subtitle = absenceSubtitle(absence, values_.workingWeekdays),
                        .pill = absenceStatusPill(absence, today),
                        .range = dayMonth(absence.startDate.toLocal().toQDate()) + u" – "_s +
                                 dayMonth(absence.endDate.toLocal().toQDate()),
                        .duration = absenceDurationLabel(absence.startDate, absence.endDate),
                        .approvable = values_.canApprove && absence.status == kRequestedStatus,
                        .editable = canEditRow(absence)});
    }
    model_->setRows(std::move(rows));
    const int count = model_->rowCount();
    list_->setVisible(count > 0);
    // The list is made tall enough for all its rows, so it does not scroll on its own. When it is
    // empty it is hidden and the empty text takes its place.
    list_->setFixedHeight(count * AbsenceRowDelegate::kRowHeight + 2);
    empty_->setVisible(count == 0);
    listSection_->setSubtitle(listSubtitle());
}

// Approval goes straight to the callback, without a question first, unlike deleting.
void AbsenceSection::approveRow(int row)
{
    const AbsenceRowsModel::Row* entry = model_->rowAt(row);
    if (entry && entry->approvable && callbacks_.onApprove)
        callbacks_.onApprove(entry->absence);
}

QCoro::Task<void> AbsenceSection::editRow(int row)
{
    const AbsenceRowsModel::Row* entry = model_->rowAt(row);
    if (!entry || !entry->editable)
        co_return;
    // Copied before the dialog opens: while the coroutine waits, setValues() may reset the model
    // and leave entry dangling.
    const TherapistAbsence absence = entry->absence;
    const LifeGuard::Token alive = alive_.token();
    const QString title = absence.status == kRequestedStatus ? u"Antrag bearbeiten"_s : u"Abwesenheit bearbeiten"_s;
    QCoro::Task<std::optional<AbsenceFormResult>> asking =
        showAbsenceFormDialog(this, title, DateTimeRange{absence.startDate, absence.endDate}, absence.reason, {.clock = &clock_});
    const std::optional<AbsenceFormResult> result = co_await asking;
    // The token must be tested first. The section may have been destroyed while the dialog was
    // open, and callbacks_ is a member that could then no longer be read.
    if (!alive || !result || !callbacks_.onEdit)
        co_return;
    // Only the range and the reason are replaced; the status is not among the changes, so an
    // edited request is passed on as a request.
    callbacks_.onEdit(absence.copyWith({.startDate = result->range.start, .endDate = result->range.end, .reason = result->reason}));
}

QCoro::Task<void> AbsenceSection::deleteRow(int row)
{
    const AbsenceRowsModel::Row* entry = model_->rowAt(row);
    if (!entry || !entry->editable)
        co_return;
    const TherapistAbsence absence = entry->absence;
    const LifeGuard::Token alive = alive_.token();
    DialogAlert::Options options{.maxWidth = 380, .cancelLabel = u"Abbrechen"_s, .destructive = true};
    // The same action has three meanings. Someone who may only file requests withdraws one, anyone
    // else rejects it, and an absence that is not a request is deleted. Only the wording differs:
    // all three end in onDelete.
    if (absence.status == kRequestedStatus && values_.requestOnly) {
        options.title = u"Antrag zurückziehen"_s;
        options.message = u"Soll der Abwesenheits-Antrag zurückgezogen werden?"_s;
        options.primaryLabel = u"Zurückziehen"_s;
    } else if (absence.status == kRequestedStatus) {
        options.title = u"Antrag ablehnen"_s;
        options.message = u"Soll der Abwesenheits-Antrag abgelehnt werden?"_s;
        options.primaryLabel = u"Ablehnen"_s;
    } else {
        options.title = u"Abwesenheit löschen"_s;
        options.message = u"Bist du sicher, dass du diese Abwesenheit löschen möchtest?"_s;
        options.primaryLabel = u"Löschen"_s;
    }
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> confirmed = co_await asking;
    // A dialog closed without an answer gives an empty optional and counts as no. As in editRow(),
    // the token is checked before any member is touched.
    if (!alive || !confirmed.value_or(false) || !callbacks_.onDelete)
        co_return;
    callbacks_.onDelete(absence);
}

} // namespace therapist_detail
