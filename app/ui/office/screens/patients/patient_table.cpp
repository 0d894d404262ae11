/*
 * Builds the patient table and keeps it in step with the values it is given. The column functions
 * look each row up in the rows' model and turn it into cells, so a cell reflects the model at the
 * moment it is asked for. A render first refreshes the model, then rebuilds columns and header if
 * the therapist column came or went, then has the section measure again, and last shows either the
 * rows or the placeholder. Taps on titles and rows leave through the callbacks; nothing is sorted
 * here.
 */
#include "app/ui/office/screens/patients/patient_table.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/data/services/appointmentfinder/appointment_utils.h"
#include "app/ui/office/screens/patients/patient_sorting.h"
#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPatientsIcon{0xE6DA, SymbolStyle::rounded};

// The colour is captured by value because the painting function runs later, after this call has
// returned.
TableCellPaint birthdayIcon(const QColor& color)
{
    TableCellPaint paint;
    paint.width = PatientTable::kBirthdayIconSize;
    paint.paint = [color](QPainter& painter, const QRectF& rect, bool) {
        PracticeIcon::paint(painter, rect, Symbols::cake, PatientTable::kBirthdayIconSize, color);
    };
    return paint;
}

// A patient row with a warning badge: the kit draws no avatar beside custom content, so this paints the
// avatar (the picture when it is in memory, else the initials), the badge on its corner and the name.
TableCellPaint nameWithBadge(const QString& name, std::optional<QImage> picture)
{
    TableCellPaint paint;
    paint.width = 100000;
    paint.paint = [name, picture](QPainter& painter, const QRectF& area, bool) {
        // A square at the left edge, centred on the row's height by going up half an avatar from
        // the middle.
        const QRectF avatar(area.left(), area.center().y() - TableBodyRow::kAvatarSize / 2.0, TableBodyRow::kAvatarSize,
                            TableBodyRow::kAvatarSize);
        painter.setRenderHint(QPainter::Antialiasing);
        if (picture) {
            // Drawn from the corner at the picture's own size, without scaling or clipping to the
            // avatar square, so the picture must come in the avatar's size and shape.
            painter.drawImage(avatar.topLeft(), *picture);
        } else {
            QPainterPath circle;
            circle.addEllipse(avatar);
            painter.fillPath(circle, ThemeHelpers::primaryColor());
            painter.setFont(ThemeHelpers::bodySmall().font);
            painter.setPen(ThemeHelpers::onPrimary());
            painter.drawText(avatar, Qt::AlignCenter, resolveInitials(name));
        }
        NavigationBadge::paintIndicator(painter, avatar, MainNavBadge{.tone = MainNavBadgeTone::warning});
        // The name gets what is left of the row after avatar and gap, and is shortened with an
        // ellipsis to exactly that width.
        QRectF text = area;
        text.setLeft(avatar.right() + TableBodyRow::kAvatarGap);
        const TextStyle style = ThemeHelpers::bodyMediumOnPrimary();
        painter.setFont(style.font);
        painter.setPen(ThemeHelpers::onPrimary());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(style.font).elidedText(name, Qt::ElideRight, text.width()));
    };
    return paint;
}

TableBodyColumn textCell(const QString& text)
{
    TableBodyColumn cell;
    cell.text = text;
    cell.maxLines = 1;
    return cell;
}

} // namespace

// The cell functions keep plain pointers to `model` and `avatars`, so both must outlive the
// returned columns. The kind and the presence of the therapist column are read once, here; a
// change of the latter needs a new column list.
TableColumns patientTableColumns(const PatientsTableModel& model, const TableBody* avatars)
{
    const PatientsTableModel* rows = &model;
    const bool list = model.kind() == PatientsTableModel::Kind::list;
    TableColumns columns{
        {.title = u"Name"_s,
         .sortKey = PatientSortColumn::name,
         .cell = [rows, avatars, list](const QModelIndex& index) {
             // Each cell function answers a row the model has no patient for with an empty cell.
             const PatientWithDetails* entry = rows->patientAt(index.row());
             if (!entry)
                 return TableBodyColumn{};
             const Patient& patient = entry->patient;
             TableBodyColumn name = textCell(patient.formattedName());
             name.avatar = true;
             name.imagePath = patient.imageUrl;
             // Only the patient list marks pending proposals; in the selection the name always
             // keeps the kit's own avatar.
             if (list && rows->hasPendingProposal(index.row())) {
                 std::optional<QImage> picture;
                 // Without a body to ask, or without a picture address, `picture` stays empty and
                 // the initials are painted.
                 if (avatars && patient.imageUrl && !patient.imageUrl->isEmpty())
                     picture = avatars->avatarPicture(*patient.imageUrl);
                 name.custom = nameWithBadge(name.text, picture);
             }
             return name;
         }},
        {.title = u"Geburtsdatum"_s,
         .minScreenWidth = 600,
         .sortKey = PatientSortColumn::birthDate,
         .cell = [rows, list](const QModelIndex& index) {
             const PatientWithDetails* entry = rows->patientAt(index.row());
             if (!entry)
                 return TableBodyColumn{};
             const Patient& patient = entry->patient;
             TableBodyColumn birth = textCell(
                 patient.birthDate ? DateTimeFormatting::formattedDate(*patient.birthDate) : QString());
             // "Today" comes from the model's clock, not the system's, so a clock passed to the
             // table decides when the cake shows.
             if (patient.hasBirthdayToday(rows->clock()))
                 birth.trailing = birthdayIcon(list ? ThemeHelpers::primaryColor() : ThemeHelpers::tertiary());
             return birth;
         }},
        {.title = u"Telefon"_s,
         .minScreenWidth = 950,
         .cell = [rows](const QModelIndex& index) {
             const PatientWithDetails* entry = rows->patientAt(index.row());
             return entry ? textCell(entry->patient.phoneNumber.value_or(QString())) : TableBodyColumn{};
         }},
        {.title = u"Nächster Termin"_s,
         .minScreenWidth = 800,
         .sortKey = PatientSortColumn::nextAppointment,
         .cell = [rows, list](const QModelIndex& index) {
             const PatientWithDetails* entry = rows->patientAt(index.row());
             if (!entry)
                 return TableBodyColumn{};
             QString next;
             // The list words the appointment relative to the model's clock, whereas the selection
             // prints the start itself, converted to local time first.
             if (list)
                 next = formatAppointmentTime(*entry, rows->clock());
             else if (entry->nextAppointment)
                 next = DateTimeFormatting::formattedShortWeekdayWithDateTime(entry->nextAppointment->start.toLocal());
             return textCell(next);
         }},
        {.title = u"Adresse"_s,
         .flex = 2,
         .minScreenWidth = 1500,
         .cell = [rows](const QModelIndex& index) {
             const PatientWithDetails* entry = rows->patientAt(index.row());
             return entry ? textCell(entry->patient.formattedAddress()) : TableBodyColumn{};
         }},
    };
    // Appended last, so the positions of the other columns are the same with and without it.
    if (model.showsTherapist()) {
        columns << TableColumn{.title = u"Therapeut"_s,
                               .sortKey = PatientSortColumn::therapist,
                               .cell = [rows](const QModelIndex& index) {
                                   const PatientWithDetails* entry = rows->patientAt(index.row());
                                   if (!entry)
                                       return TableBodyColumn{};
                                   // A patient without therapist still gets a cell marked as a
                                   // therapist cell, with empty text and no therapist.
                                   TableBodyColumn therapist = textCell(
                                       entry->therapist ? entry->therapist->formattedName() : QString());
                                   therapist.therapistColumn = true;
                                   therapist.therapist = entry->therapist;
                                   return therapist;
                               }};
    }
    return columns;
}

// Sets up everything but columns and header: these need the therapist flag and come with the first
// render, so header() is null until then. The model is made before the body, which is built on it.
PatientTable::PatientTable(PatientsTableModel::Kind kind, Callbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* table = new QWidget;
    column_ = new QVBoxLayout(table);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    model_ = new PatientsTableModel(kind, {}, clock, this);
    body_ = new TableBody(model_, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                   .onRowTap =
                                       [this](const QModelIndex& index) {
                                           // The callback gets the row number in the shown order,
                                           // which patientAt() resolves to the patient.
                                           if (callbacks_.onOpen)
                                               callbacks_.onOpen(index.row());
                                       },
                                   .bottomPadding = 8});
    empty_ = new TextEmptyListOnPrimary(QString(), kPatientsIcon);
    // Both in the column, one hidden: the section measures the shown one's height.
    column_->addWidget(body_, 1);
    column_->addWidget(empty_, 1);
    section_ = new ShrinkableTableSection(table);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// `sortKey` and `ascending` reach the header only when it is built anew; otherwise the existing
// header stays as it is.
void PatientTable::setColumns(bool therapistColumn, const std::optional<QString>& sortKey, bool ascending)
{
    // The stored flag starts without a value, which equals neither true nor false, so the first
    // call always builds the columns.
    if (therapistColumn_ == therapistColumn)
        return;
    therapistColumn_ = therapistColumn;
    // Takes the therapist column from the model, not from the parameter, so the model must have
    // been refreshed before this call.
    columns_ = patientTableColumns(*model_, body_);
    body_->setColumns(columns_);
    if (header_) {
        // deleteLater() frees the old header only when control is back in the event loop, so it
        // has to leave the layout now to make room for its successor.
        column_->removeWidget(header_);
        header_->deleteLater();
    }
    header_ = new TableHeader(columns_, callbacks_.onSort,
                              {.titleColor = ThemeHelpers::onPrimary(), .dividerColor = Section::defaultBorderColor()});
    // Index 0 keeps the header above both the rows and the placeholder.
    column_->insertWidget(0, header_);
    // The list is sorted already: the header shows that order, so a further tap turns the direction.
    header_->setSorted(TableLayout::columnOfSortKey(columns_, sortKey), ascending);
}

void PatientTable::render(const Values& values)
{
    // A re-filter keeps the scroll position (as far as the new list reaches).
    const int scrolled = body_->verticalScrollBar()->value();
    model_->refresh(values.rows, values.pending, values.therapistColumn);
    setColumns(values.therapistColumn, values.sortKey, values.ascending);
    // The section hugs short lists: a new row count is a new height for it.
    body_->updateGeometry();
    // Drops the layout's cached size hints; without this the section could measure the height of
    // the previous rows.
    column_->invalidate();
    section_->relayout();
    // Comes after the new layout, because the scroll bar clamps to its current range: a position
    // of 500 with a new maximum of 200 ends at 200.
    body_->verticalScrollBar()->setValue(scrolled);
    empty_->label()->setText(values.emptyText);
    // One flag drives both widgets, so exactly one of them is shown.
    const bool none = values.rows.empty();
    empty_->setVisible(none);
    body_->setVisible(!none);
}

// Asks for visibility relative to this table, so the answer is right even while the window itself
// is not on screen.
QString PatientTable::emptyText() const
{
    return empty_->isVisibleTo(this) ? empty_->label()->text() : QString();
}

QList<TableBodyColumn> PatientTable::cellsOf(int row) const
{
    return body_->cellsAt(model_->index(row));
}
