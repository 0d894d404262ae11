#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAppointmentsSymbol{0xE935};

QString counted(int count, const QString& singular, const QString& plural)
{
    return QString::number(count) + u" "_s + (count == 1 ? singular : plural);
}

} // namespace

QString AppointmentsSectionCounts::hint() const
{
    QStringList parts;
    if (notPlanned > 0)
        parts << counted(notPlanned, u"Termin noch nicht geplant"_s, u"Termine noch nicht geplant"_s);
    if (withoutStatus > 0)
        parts << counted(withoutStatus, u"Termin ohne Status"_s, u"Termine ohne Status"_s);
    if (withoutReport > 0)
        parts << counted(withoutReport, u"Termin ohne Bericht"_s, u"Termine ohne Bericht"_s);
    return parts.join(u" · "_s);
}

AppointmentsSectionCounts AppointmentsSection::countsFor(const Prescription& prescription,
                                                         const std::vector<AppointmentWithDetails>& active,
                                                         const Clock& clock)
{
    AppointmentsSectionCounts counts;
    const int prescribed = int(prescription.numberOfAppointments.value_or(0));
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

AppointmentsSection::AppointmentsSection(const Prescription& prescription, std::vector<AppointmentWithDetails> active,
                                         std::vector<AppointmentWithDetails> cancelled,
                                         std::optional<qint64> currentAppointmentId, Callbacks callbacks,
                                         const Clock& clock, QWidget* parent)
    : QWidget(parent), counts_(countsFor(prescription, active, clock))
{
    setObjectName(u"AppointmentsSection"_s);
    const int activeCount = int(active.size());
    headerLabel_ = prescription.isOrphan()
                       ? u"Termine "_s + QString::number(activeCount)
                       : u"Termine "_s + QString::number(activeCount) + u" von "_s
                             + QString::number(prescription.numberOfAppointments.value_or(0));
    std::vector<AppointmentWithDetails> all = std::move(active);
    all.insert(all.end(), cancelled.begin(), cancelled.end());
    std::stable_sort(all.begin(), all.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
        return a.appointment.start < b.appointment.start;
    });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (all.empty()) {
        column->addWidget(new TextBodyMedium(u"Noch keine Termine"_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    } else {
        rows_ = new AppointmentRowsView(true, [open = callbacks.openAppointment](const AppointmentRow& row) {
            if (open)
                open(row.entry);
        });
        rows_->setRows(AppointmentRowsModel::rowsFor(all, currentAppointmentId, clock));
        column->addWidget(rows_);
    }
    const int prescribed = int(prescription.numberOfAppointments.value_or(0));
    if (!prescription.isOrphan() && activeCount < prescribed && callbacks.planMissing) {
        const QString label = prescribed - activeCount == 1 ? u"Fehlenden Termin erstellen"_s : u"Fehlende Termine planen"_s;
        auto* plan = new ButtonOutlined(label, {.onPressed = callbacks.planMissing, .small = true});
        plan->setObjectName(label);
        column->addWidget(plan, 0, Qt::AlignLeft);
    }
    auto* section = new Section(body, {.title = headerLabel_,
                                       .padding = QMargins(16, 8, 16, 16),
                                       .icon = kAppointmentsSymbol,
                                       .count = counts_.total() > 0 ? std::optional<int>(counts_.total()) : std::nullopt,
                                       .countColor = ThemeHelpers::error()});
    if (section->countBadge())
        section->countBadge()->setToolTip(counts_.hint());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
}
