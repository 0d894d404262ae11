#include "app/ui/office/screens/patients/patients_table_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/appointmentfinder/appointment_utils.h"
#include "app/ui/office/screens/patients/patient_sorting.h"
#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

TableHeaderColumn header(const QString& title, double flex, int minWidth, std::optional<QString> sortColumn,
                         const std::function<void(const QString&, bool)>& onSort)
{
    TableHeaderColumn column;
    column.title = title;
    column.flex = flex;
    column.minScreenWidth = minWidth;
    if (sortColumn && onSort) {
        column.sortable = true;
        column.onSort = [onSort, name = *sortColumn](bool ascending) { onSort(name, ascending); };
    }
    return column;
}

TableBodyColumn cell(const QString& text, double flex, int minWidth)
{
    TableBodyColumn column;
    column.text = text;
    column.flex = flex;
    column.minScreenWidth = minWidth;
    column.maxLines = 1;
    return column;
}

TableCellPaint birthdayIcon(const QColor& color)
{
    TableCellPaint paint;
    paint.width = PatientsTableModel::kBirthdayIconSize;
    paint.paint = [color](QPainter& painter, const QRectF& rect, bool) {
        PracticeIcon::paint(painter, rect, Symbols::cake, PatientsTableModel::kBirthdayIconSize, color);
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
        const QRectF avatar(area.left(), area.center().y() - TableBodyRow::kAvatarSize / 2.0, TableBodyRow::kAvatarSize,
                            TableBodyRow::kAvatarSize);
        painter.setRenderHint(QPainter::Antialiasing);
        if (picture) {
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

} // namespace

PatientsTableModel::PatientsTableModel(Kind kind, SharedPatientList rows, const Clock& clock, QObject* parent)
    : QAbstractListModel(parent), kind_(kind), rows_(std::move(rows)), clock_(clock), shownRows_(int(rows_.size()))
{
}

QList<TableHeaderColumn> PatientsTableModel::headerColumns(bool therapistColumn,
                                                           const std::function<void(const QString&, bool)>& onSort)
{
    QList<TableHeaderColumn> columns{
        header(u"Name"_s, 1, 0, PatientSortColumn::name, onSort),
        header(u"Geburtsdatum"_s, 1, 600, PatientSortColumn::birthDate, onSort),
        header(u"Telefon"_s, 1, 950, std::nullopt, onSort),
        header(u"Nächster Termin"_s, 1, 800, PatientSortColumn::nextAppointment, onSort),
        header(u"Adresse"_s, 2, 1500, std::nullopt, onSort),
    };
    if (therapistColumn)
        columns << header(u"Therapeut"_s, 1, 0, PatientSortColumn::therapist, onSort);
    return columns;
}

std::optional<int> PatientsTableModel::headerIndexOf(const std::optional<QString>& sortColumn, bool therapistColumn)
{
    if (!sortColumn)
        return std::nullopt;
    if (*sortColumn == PatientSortColumn::name)
        return 0;
    if (*sortColumn == PatientSortColumn::birthDate)
        return 1;
    if (*sortColumn == PatientSortColumn::nextAppointment)
        return 3;
    if (*sortColumn == PatientSortColumn::therapist && therapistColumn)
        return 5;
    return std::nullopt;
}

void PatientsTableModel::refresh(SharedPatientList rows, const QSet<qint64>& pending, bool therapistColumn)
{
    beginResetModel();
    rows_ = std::move(rows);
    pending_ = pending;
    therapistColumn_ = therapistColumn;
    shownRows_ = int(rows_.size());
    endResetModel();
}

const PatientWithDetails* PatientsTableModel::patientAt(int row) const
{
    if (row < 0 || row >= shownRows_ || row >= int(rows_.size()))
        return nullptr;
    return &rows_[std::size_t(row)];
}

bool PatientsTableModel::hasPendingProposal(int row) const
{
    const PatientWithDetails* entry = patientAt(row);
    return entry && entry->patient.id && pending_.contains(*entry->patient.id);
}

QList<TableBodyColumn> PatientsTableModel::cellsOf(int row) const
{
    const PatientWithDetails* entry = patientAt(row);
    if (!entry)
        return {};
    const Patient& patient = entry->patient;
    QList<TableBodyColumn> cells;

    TableBodyColumn name = cell(patient.formattedName(), 1, 0);
    name.avatar = true;
    name.imagePath = patient.imageUrl;
    if (kind_ == Kind::list && patient.id && pending_.contains(*patient.id)) {
        std::optional<QImage> picture;
        if (avatarSource_ && patient.imageUrl && !patient.imageUrl->isEmpty())
            picture = avatarSource_(*patient.imageUrl);
        name.custom = nameWithBadge(name.text, picture);
    }
    cells << name;

    TableBodyColumn birth = cell(patient.birthDate ? DateTimeFormatting::formattedDate(*patient.birthDate) : QString(),
                                 1, 600);
    if (patient.hasBirthdayToday(clock_))
        birth.trailing = birthdayIcon(kind_ == Kind::list ? ThemeHelpers::primaryColor() : ThemeHelpers::tertiary());
    cells << birth;

    cells << cell(patient.phoneNumber.value_or(QString()), 1, 950);

    QString next;
    if (kind_ == Kind::list)
        next = formatAppointmentTime(*entry, clock_);
    else if (entry->nextAppointment)
        next = DateTimeFormatting::formattedShortWeekdayWithDateTime(entry->nextAppointment->start.toLocal());
    cells << cell(next, 1, 800);

    cells << cell(patient.formattedAddress(), 2, 1500);

    if (therapistColumn_) {
        TableBodyColumn therapist = cell(entry->therapist ? entry->therapist->formattedName() : QString(), 1, 0);
        therapist.therapistColumn = true;
        therapist.therapist = entry->therapist;
        cells << therapist;
    }
    return cells;
}

int PatientsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows_;
}

QVariant PatientsTableModel::data(const QModelIndex& index, int role) const
{
    if (role == TableRoles::cells)
        return QVariant::fromValue(cellsOf(index.row()));
    if (role == Qt::DisplayRole) {
        if (const PatientWithDetails* entry = patientAt(index.row()))
            return entry->patient.formattedName();
    }
    return {};
}

TableHeader* PatientsTableModel::replaceHeader(QVBoxLayout* column, TableHeader* current, bool therapistColumn,
                                               const std::function<void(const QString&, bool)>& onSort,
                                               const std::optional<QString>& sortColumn, bool ascending)
{
    if (current) {
        column->removeWidget(current);
        current->deleteLater();
    }
    auto* header = new TableHeader(headerColumns(therapistColumn, onSort),
                                   {.titleColor = ThemeHelpers::onPrimary(), .dividerColor = Section::defaultBorderColor()});
    column->insertWidget(0, header);
    header->setSorted(headerIndexOf(sortColumn, therapistColumn), ascending);
    return header;
}
