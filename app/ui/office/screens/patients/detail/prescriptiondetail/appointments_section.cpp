/*
 * Builds a card that lists a prescription's appointments, counts what still needs doing and
 * re-sorts the rows on header taps. The constructor does nearly all the work: the counts come
 * first, because whether their total is above zero decides the light or dark styling of every part
 * as well as the badge. Active and cancelled appointments are then kept together in one unsorted
 * list, and each display is a freshly sorted copy turned into rows. Later taps change only the
 * sort state, the header's arrow and the rows; the counts, label and styling stay as constructed.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

// Only exactly 1 takes the singular: "1 Termin ohne Status", but "3 Termine ohne Status".
QString counted(int count, const QString& singular, const QString& plural)
{
    return QString::number(count) + u" "_s + (count == 1 ? singular : plural);
}

} // namespace

QString AppointmentsSectionCounts::hint() const
{
    // Zero counts are left out entirely, so 2 unplanned, 0 without status and 1 without report
    // read "2 Termine noch nicht geplant · 1 Termin ohne Bericht". An empty list joins to an empty
    // string.
    QStringList parts;
    if (notPlanned > 0)
        parts << counted(notPlanned, u"Termin noch nicht geplant"_s, u"Termine noch nicht geplant"_s);
    if (withoutStatus > 0)
        parts << counted(withoutStatus, u"Termin ohne Status"_s, u"Termine ohne Status"_s);
    if (withoutReport > 0)
        parts << counted(withoutReport, u"Termin ohne Bericht"_s, u"Termine ohne Bericht"_s);
    return parts.join(u" · "_s);
}

// Expects only the appointments that aren't cancelled: each entry in the list fills one prescribed
// place, so a cancelled one passed here would hide a gap.
AppointmentsSectionCounts AppointmentsSection::countsFor(const Prescription& prescription,
                                                         const std::vector<AppointmentWithDetails>& active,
                                                         const Clock& clock)
{
    AppointmentsSectionCounts counts;
    const int prescribed = int(prescription.numberOfAppointments.value_or(0));
    // Prescribed 10 with 8 active gives 2; with 12 active the -2 becomes 0, so extra appointments
    // never offset other counts. The inner max keeps the upper bound from falling below 0 for a
    // negative number, which std::clamp doesn't allow. Orphan and manually billable prescriptions
    // keep 0.
    if (!prescription.isOrphan() && !prescription.manuallyBillable)
        counts.notPlanned = std::clamp(prescribed - int(active.size()), 0, std::max(prescribed, 0));
    std::vector<Appointment> appointments;
    for (const AppointmentWithDetails& entry : active) {
        appointments.push_back(entry.appointment);
        if (entry.appointment.isPastPlanned(clock))
            ++counts.withoutStatus;
    }
    counts.withoutReport = int(appointmentsWithoutReport(appointments, clock).size());
    return counts;
}

// Returns a new state and leaves this one alone. From date ascending, a tap on date gives date
// descending; a tap on status then gives status ascending, since the old direction isn't carried
// over.
AppointmentsSort AppointmentsSort::tapped(Column tappedColumn) const
{
    if (tappedColumn == column)
        return {.column = column, .ascending = !ascending};
    return {.column = tappedColumn, .ascending = true};
}

// Works on its own copy of the list, so the caller's order is kept and a later sort starts from
// the same base.
std::vector<AppointmentWithDetails> AppointmentsSort::sorted(std::vector<AppointmentWithDetails> appointments,
                                                             const Clock& clock) const
{
    const auto before = [this, &clock](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
        if (column == Column::status)
            return a.appointment.displayStatusLabel(clock) < b.appointment.displayStatusLabel(clock);
        return a.appointment.start < b.appointment.start;
    };
    std::stable_sort(appointments.begin(), appointments.end(),
                     [&](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
                         // Descending swaps the arguments rather than negating the result. A
                         // negated comparison would call equal elements smaller than each other,
                         // which breaks the strict ordering std::stable_sort requires. Ties keep
                         // their original order in both directions.
                         return ascending ? before(a, b) : before(b, a);
                     });
    return appointments;
}

// The clock is kept by reference for later sorting, so it must outlive the widget. The counts are
// taken in the initialiser list, before the body moves the active list away.
AppointmentsSection::AppointmentsSection(const Prescription& prescription, std::vector<AppointmentWithDetails> active,
                                         std::vector<AppointmentWithDetails> cancelled,
                                         std::optional<qint64> currentAppointmentId, Callbacks callbacks,
                                         const Clock& clock, QWidget* parent)
    : QWidget(parent), counts_(countsFor(prescription, active, clock)), currentAppointmentId_(currentAppointmentId),
      clock_(clock)
{
    setObjectName(u"AppointmentsSection"_s);
    // Read before the move below; both the label and the plan button need the number of active
    // appointments afterwards.
    const int activeCount = int(active.size());
    // An orphan prescription shows just the number, as in "Termine 8"; others show "Termine 8 von
    // 10", with 0 when no number is prescribed.
    headerLabel_ = prescription.isOrphan()
                       ? u"Termine "_s + QString::number(activeCount)
                       : u"Termine "_s + QString::number(activeCount) + u" von "_s
                             + QString::number(prescription.numberOfAppointments.value_or(0));
    all_ = std::move(active);
    // Cancelled appointments go after the active ones, so on equal sort keys the active ones come
    // first.
    all_.insert(all_.end(), cancelled.begin(), cancelled.end());
    // Light while something needs doing, else the dark card with light header titles.
    const bool needsAction = counts_.total() > 0;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The flex values are the ones the row delegate lays out with, which keeps the status pills
    // under their title. The direction the header passes to onSort is ignored: sort_ decides it,
    // so the two can't drift apart.
    QList<TableHeaderColumn> titles{
        {.title = headerLabel_,
         .flex = AppointmentRowsDelegate::kColumnFlex[0],
         .sortable = true,
         .onSort = [this](bool) { tapColumn(AppointmentsSort::Column::date); },
         .badgeCount = needsAction ? std::optional<int>(counts_.total()) : std::nullopt,
         .badgeTooltip = needsAction ? std::optional<QString>(counts_.hint()) : std::nullopt},
        {.title = u"Status"_s,
         .flex = AppointmentRowsDelegate::kColumnFlex[1],
         .sortable = true,
         .onSort = [this](bool) { tapColumn(AppointmentsSort::Column::status); }},
        {.title = QString(), .flex = AppointmentRowsDelegate::kColumnFlex[2]},
    };
    // Must be the padding the delegate subtracts, or the rows' columns shift against the titles.
    TableHeaderOptions headerOptions{.showBar = false, .horizontalPadding = AppointmentRowsDelegate::kHeaderPadding};
    if (!needsAction) {
        headerOptions.titleColor = ThemeHelpers::onPrimary();
        headerOptions.dividerColor = Section::defaultBorderColor();
    }
    header_ = new TableHeader(titles, headerOptions);
    // Shows the arrow for the default sort state, date ascending, before the first tap.
    header_->setSorted(0, true);
    column->addWidget(header_);
    // Tests the combined list, so a prescription with only cancelled appointments still shows
    // them. In the empty case rows_ stays null.
    if (all_.empty()) {
        column->addWidget(new TextBodyMedium(u"Noch keine Termine"_s,
                                             needsAction ? TextOptions{.dark = true}
                                                         : TextOptions{.color = ThemeHelpers::onPrimary()}));
    } else {
        // The report handler is left empty when there is no callback, because the view tests it to
        // decide whether the pill takes clicks. A wrapper that is always set would swallow presses
        // on the pill and do nothing.
        rows_ = new AppointmentRowsView({.onTap =
                                             [open = callbacks.openAppointment](const AppointmentRow& row) {
                                                 if (open)
                                                     open(row.entry);
                                             },
                                         .onReportTap =
                                             callbacks.openReport
                                                 ? [open = callbacks.openReport](const AppointmentRow& row) { open(row.entry); }
                                                 : std::function<void(const AppointmentRow&)>(),
                                         .columns = true,
                                         .onLightCard = needsAction});
        column->addWidget(rows_);
        showRows();
    }
    const int prescribed = int(prescription.numberOfAppointments.value_or(0));
    // Tests the gap itself rather than notPlanned, which is 0 for a manually billable
    // prescription. Such a prescription can still offer the button, and this is the case in which
    // it stands on a dark card.
    if (!prescription.isOrphan() && activeCount < prescribed && callbacks.planMissing) {
        // With 10 prescribed, 9 active gives the singular label and 8 the plural one.
        const QString label = prescribed - activeCount == 1 ? u"Fehlenden Termin erstellen"_s : u"Fehlende Termine planen"_s;
        // The light card needs the dark button; the dark card keeps the kit's light one.
        auto* plan = new ButtonOutlined(label, {.onPressed = callbacks.planMissing,
                                                .outlineColor = needsAction ? std::optional<QColor>(ThemeHelpers::primaryColor())
                                                                            : std::nullopt,
                                                .foregroundColor = needsAction
                                                                       ? std::optional<QColor>(ThemeHelpers::primaryColor())
                                                                       : std::nullopt,
                                                .small = true});
        plan->setObjectName(label);
        column->addWidget(plan, 0, Qt::AlignLeft);
    }
    auto* section = new Section(body, {.padding = QMargins(16, 8, 16, 16), .dark = !needsAction});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
}

void AppointmentsSection::tapColumn(AppointmentsSort::Column column)
{
    // The new state is stored first, since both the header's arrow and the rows are derived from
    // it.
    sort_ = sort_.tapped(column);
    header_->setSorted(sort_.column == AppointmentsSort::Column::date ? 0 : 1, sort_.ascending);
    showRows();
}

void AppointmentsSection::showRows()
{
    // The header stays tappable with no appointments, when there is no rows view to fill.
    // Otherwise the rows are built anew against the clock, so a tap also brings status labels and
    // missing-report pills up to the present moment.
    if (rows_)
        rows_->setRows(AppointmentRowsModel::rowsFor(sort_.sorted(all_, clock_), currentAppointmentId_, clock_));
}
