/*
 * Shows a patient's prescriptions in a sortable table and reports the tapped one through a
 * callback. PrescriptionSection does the work, while PrescriptionsTab just puts margins around it.
 * New data goes into values_, may cause the table to be rebuilt with or without the type column,
 * and then passes through applySort, which fills rows_ with a sorted copy. A click on a sortable
 * header takes the same last step. Cells and taps go by rows_, whereas a prescription's status is
 * resolved against the full lists in values_.
 */
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"

#include <algorithm>

#include <QPainter>
#include <QVBoxLayout>

#include "app/data/entities/appointment_type.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/data/services/prescriptions/prescription_completeness.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace patient_detail {

namespace {

constexpr Symbol kPrescriptionsEmptySymbol{0xE873};

const QColor kOrphanTeal = ThemeHelpers::statusTeal();
const QColor kIncompleteRed(0xC3, 0x4A, 0x36);

// Label and colour are collected before painting, so that the cell's width can be summed up first.
struct PrescriptionPill {
    QString label;
    QColor color;
};

} // namespace

PrescriptionSection::PrescriptionSection(std::function<void(const PrescriptionWithDetails&)> onOpen, const Clock& clock,
                                         QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)), clock_(clock)
{
    setObjectName(u"PrescriptionSection"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout has to exist by now, since rebuildTable adds to it, and the table has to exist
    // before the first setValues, since applySort uses it unchecked.
    rebuildTable();
}

bool PrescriptionSection::showsTypeColumn() const
{
    // With one prescription type or none among the therapists' roles the column would tell the
    // reader nothing, so it takes at least two.
    return TherapistRoleUsage::fromTherapists(values_.therapists).prescriptionTypes().size() > 1;
}

int PrescriptionSection::activeAppointmentCount(const PrescriptionWithDetails& prescription)
{
    // Cancelled appointments are left out: six appointments, two of them cancelled, count as 4.
    // The "Termine" cell and its sorting share this number.
    return int(std::count_if(prescription.appointments.begin(), prescription.appointments.end(),
                             [](const Appointment& appointment) { return !appointment.wasCanceled(); }));
}

QString PrescriptionSection::statusLabelOf(const PrescriptionWithDetails& prescription) const
{
    const std::optional<PrescriptionStatus> status
        = resolvePrescriptionStatus(values_.prescriptions, values_.invoices, prescription, clock_);
    return status ? label(*status) : QString();
}

// Returns a negative number, 0 or a positive number for ascending order; applySort handles the
// direction. No sort key, or one not tested here, means sorting by date.
int PrescriptionSection::compare(const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) const
{
    const auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (sortKey_ == u"doctor"_s)
        return three(a.prescription.doctor.value_or(QString()), b.prescription.doctor.value_or(QString()));
    // Compares numbers, not the cell's text: 9 comes before 10, while as text "10 von 12" would
    // come before "9 von 12".
    if (sortKey_ == u"appointments"_s)
        return three(activeAppointmentCount(a), activeAppointmentCount(b));
    // Orders by the label's text, so alphabetically; a prescription without a status has an empty
    // label and comes first when ascending.
    if (sortKey_ == u"status"_s)
        return three(statusLabelOf(a), statusLabelOf(b));
    const std::optional<DateTime>& da = a.prescription.date;
    const std::optional<DateTime>& db = b.prescription.date;
    if (!da && !db)
        return 0;
    // A missing date counts as later than a present one, so undated prescriptions stand last when
    // ascending and first when descending.
    if (!da)
        return 1;
    if (!db)
        return -1;
    return three(*da, *db);
}

QString PrescriptionSection::dateText(const PrescriptionWithDetails& prescription) const
{
    // Tested before the date, so an orphan reads "Ohne Rezept" even if it carries one.
    if (prescription.prescription.isOrphan())
        return u"Ohne Rezept"_s;
    if (!prescription.prescription.date)
        return u"Rezept ohne Datum"_s;
    return DateTimeFormatting::formattedDate(*prescription.prescription.date);
}

QString PrescriptionSection::treatmentsText(const PrescriptionWithDetails& prescription)
{
    QStringList names;
    for (const Treatment& treatment : prescription.treatments) {
        // Skipping unnamed treatments avoids empty places between the commas.
        if (!treatment.name.isEmpty())
            names << treatment.name;
    }
    return names.join(u", "_s);
}

QString PrescriptionSection::appointmentsText(const PrescriptionWithDetails& prescription)
{
    const QString count = QString::number(activeAppointmentCount(prescription));
    if (prescription.prescription.isOrphan())
        return count;
    // Four active appointments out of six prescribed give "4 von 6"; without a prescribed number
    // the second figure is 0.
    return count + u" von "_s + QString::number(prescription.prescription.numberOfAppointments.value_or(0));
}

// Makes the same choices as the "Status" cell in rebuildTable, which adds the colours. A change to
// one has to be made in the other, or these labels no longer match the painted pills.
QStringList PrescriptionSection::pillLabels(const PrescriptionWithDetails& prescription) const
{
    QStringList labels;
    if (prescription.prescription.isOrphan())
        return {u"Ohne Rezept"_s};
    const std::optional<PrescriptionStatus> status
        = resolvePrescriptionStatus(values_.prescriptions, values_.invoices, prescription, clock_);
    if (status)
        labels << label(*status);
    // The patient is handed over as a pointer into values_, or as null when there is none.
    if (showsIncompletePill(prescription.prescription, values_.gkvEnabled, status,
                            values_.patient ? &*values_.patient : nullptr))
        labels << u"Unvollständig"_s;
    return labels;
}

void PrescriptionSection::setValues(Values values)
{
    // Has to come first, because showsTypeColumn reads the therapists from values_.
    values_ = std::move(values);
    const bool typeColumn = showsTypeColumn();
    // The columns are fixed when a table is made, so a change in this answer needs a new table;
    // otherwise the present one stays.
    if (typeColumn != typeColumn_) {
        typeColumn_ = typeColumn;
        rebuildTable();
    }
    // Also needed after a rebuild, which still showed the previous rows_.
    applySort();
}

void PrescriptionSection::sortBy(std::optional<QString> key, bool ascending)
{
    sortKey_ = std::move(key);
    ascending_ = ascending;
    applySort();
}

void PrescriptionSection::applySort()
{
    // Starts from the delivered order each time, so ties fall back to that order and not to the
    // result of an earlier sort.
    rows_ = values_.prescriptions;
    std::stable_sort(rows_.begin(), rows_.end(), [this](const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) {
        const int order = compare(a, b);
        // Equal rows must yield false in both directions, as std::stable_sort requires a strict
        // order. Negating the ascending test would break that; "order > 0" also keeps ties in
        // delivered order when descending.
        return ascending_ ? order < 0 : order > 0;
    });
    table_->showRows(int(rows_.size()), u"Noch keine Rezepte vorhanden."_s);
    // A new sort order leaves the row count unchanged, so the repaint is requested separately.
    table_->update();
}

void PrescriptionSection::tapRow(int row)
{
    // The index refers to the sorted rows_, not to values_.prescriptions, which may be in another
    // order.
    if (row >= 0 && row < int(rows_.size()) && onOpen_)
        onOpen_(rows_[std::size_t(row)]);
}

void PrescriptionSection::rebuildTable()
{
    using CatalogueCells::over;
    TableColumns columns;
    const auto textCell = [](const QString& text) { return CatalogueCells::text(text); };
    // The key "date" has no branch of its own in compare; it reaches the date comparison at the
    // end.
    columns << over(TableColumn{.title = u"Rezept vom"_s, .sortKey = u"date"_s}, rows_,
                    [this, textCell](const PrescriptionWithDetails& p, int) { return textCell(dateText(p)); });
    if (typeColumn_) {
        columns << over(TableColumn{.title = u"Rezepttyp"_s, .minScreenWidth = 800}, rows_,
                        [textCell](const PrescriptionWithDetails& p, int) {
                            // An orphan gets an empty cell, and its type value is not converted.
                            return textCell(p.prescription.isOrphan()
                                                ? QString()
                                                : label(appointmentTypeFromValue(p.prescription.type)));
                        });
    }
    columns << over(TableColumn{.title = u"Behandlungen"_s, .minScreenWidth = 700}, rows_,
                    [textCell](const PrescriptionWithDetails& p, int) { return textCell(treatmentsText(p)); });
    columns << over(TableColumn{.title = u"Arzt"_s, .minScreenWidth = 900, .sortKey = u"doctor"_s}, rows_,
                    [textCell](const PrescriptionWithDetails& p, int) {
                        return textCell(p.prescription.doctor.value_or(QString()));
                    });
    columns << over(TableColumn{.title = u"Termine"_s, .sortKey = u"appointments"_s}, rows_,
                    [textCell](const PrescriptionWithDetails& p, int) { return textCell(appointmentsText(p)); });
    columns << over(TableColumn{.title = u"Status"_s, .sortKey = u"status"_s}, rows_,
                    [this](const PrescriptionWithDetails& p, int) {
                        std::vector<PrescriptionPill> pills;
                        if (p.prescription.isOrphan()) {
                            pills.push_back({u"Ohne Rezept"_s, kOrphanTeal});
                        } else {
                            const std::optional<PrescriptionStatus> status
                                = resolvePrescriptionStatus(values_.prescriptions, values_.invoices, p, clock_);
                            if (status)
                                pills.push_back({label(*status), badgeColor(*status)});
                            if (showsIncompletePill(p.prescription, values_.gkvEnabled, status,
                                                    values_.patient ? &*values_.patient : nullptr))
                                pills.push_back({u"Unvollständig"_s, kIncompleteRed});
                        }
                        // Adds 8 after each pill, the last included: pills 60 and 90 wide give 68
                        // + 98 = 166. The painting below advances by the same steps, so both must
                        // use the same gap.
                        qreal width = 0;
                        for (const PrescriptionPill& pill : pills)
                            width += StatusPill::paintedSize(pill.label).width() + 8;
                        TableBodyColumn cell;
                        cell.custom = TableCellPaint{
                            .paint = [pills](QPainter& painter, const QRectF& rect, bool) {
                                qreal x = rect.left();
                                for (const PrescriptionPill& pill : pills) {
                                    const QSizeF size = StatusPill::paintedSize(pill.label);
                                    StatusPill::paint(painter, QPointF(x, rect.center().y() - size.height() / 2), pill.label,
                                                      pill.color);
                                    x += size.width() + 8;
                                }
                            },
                            .width = width};
                        return cell;
                    });
    columns << TableColumn{.title = QString()};
    auto* next = new CatalogueTable({.columns = columns,
                                     .onSort = [this](const QString& key, bool ascending) { sortBy(key, ascending); },
                                     .onRowTap = [this](int row) { tapRow(row); },
                                     .emptyText = u"Noch keine Rezepte vorhanden."_s,
                                     .emptyIcon = kPrescriptionsEmptySymbol});
    next->setObjectName(u"PrescriptionTable"_s);
    // The constructor's call has no earlier table to replace.
    if (table_) {
        layout()->removeWidget(table_);
        // Leaving the layout neither hides the old table nor detaches it from its parent, so it
        // would stay visible until it is deleted.
        table_->hide();
        // Deletion waits for the event loop, so a rebuild started from one of the old table's own
        // callbacks does not destroy it while its code is still running.
        table_->deleteLater();
    }
    table_ = next;
    layout()->addWidget(table_);
    // Gives the new table the current row count, which is 0 when called from the constructor.
    table_->showRows(int(rows_.size()), u"Noch keine Rezepte vorhanden."_s);
}

PrescriptionsTab::PrescriptionsTab(std::function<void(const PrescriptionWithDetails&)> onOpen, const Clock& clock,
                                   QWidget* parent)
    : QWidget(parent), section_(new PrescriptionSection(std::move(onOpen), clock))
{
    setObjectName(u"PrescriptionsTab"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 0);
    // The section was made without a parent; adding it to this layout makes the tab its parent and
    // so its owner.
    layout->addWidget(section_, 1);
}

} // namespace patient_detail
