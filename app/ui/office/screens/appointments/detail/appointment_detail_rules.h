#pragma once

// The rules behind one opened appointment that need no screen and no service: where it stands in its
// prescription and in the therapist's day, whether the prescription is billed, complete or full, the
// patient's next appointment, the no-show invoice, the hint counts of the overview, and the merging of fee
// positions by their key. The view model feeds them its current values.

#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/ui/office/screens/shared/service_block_item_draft.h"
#include "app/ui/shared/views/calendar/appointment_indicators.h"
#include "platform/time/clock.h"

// The neighbours of the shown appointment in an ordered list, and the label telling its place.
struct AppointmentNeighbours {
    std::optional<AppointmentWithDetails> previous;
    std::optional<AppointmentWithDetails> next;
    std::optional<QString> label;
};

namespace appointment_detail {

// The prescription's appointments without deleted and cancelled ones, by start (equal starts keep their
// order); "2. von 5 Terminen" for the second of five, no label for a sequence of one or an absent id.
AppointmentNeighbours prescriptionSequence(const std::vector<AppointmentWithDetails>& prescriptionAppointments,
                                           std::optional<qint64> currentId);

// The therapist's appointments of today: not deleted, not cancelled, no blockers, starting between local
// midnight and the next one, by start.
std::vector<AppointmentWithDetails> therapistDayAppointments(const std::vector<AppointmentWithDetails>& all,
                                                             qint64 therapistId, const Clock& clock);
// "Heute: Anna · 2 von 5" over those; no label for a list of one or an appointment not in it.
AppointmentNeighbours therapistDay(const std::vector<AppointmentWithDetails>& dayAppointments,
                                   std::optional<qint64> currentId, const QString& therapistFirstName);

// The first of the patient's other appointments (not deleted, not cancelled) that starts after the
// current one, by start.
std::optional<AppointmentWithDetails> nextAppointment(const std::vector<AppointmentWithDetails>& patientAppointments,
                                                      const Appointment& current);
// Only a different id or start counts as a new next appointment.
bool sameNextAppointment(const std::optional<AppointmentWithDetails>& a, const std::optional<AppointmentWithDetails>& b);

// Some invoice of the prescription counts as billed.
bool prescriptionBilled(const std::vector<Invoice>& invoices, std::optional<qint64> prescriptionId);
// The first live "no_show" invoice that bills exactly this one appointment.
std::optional<Invoice> noShowInvoiceFor(const std::vector<Invoice>& invoices, std::optional<qint64> appointmentId);

// A real prescription with a scan and a date.
bool prescriptionComplete(const std::optional<PrescriptionWithDetails>& prescription);
// As many appointments that were not cancelled as it allows (never for an allowance of 0).
bool prescriptionFull(const std::optional<PrescriptionWithDetails>& prescription);

// The prescription's appointments that can still be cancelled: none once billed; otherwise those not
// cancelled, not deleted and starting after now, in their order.
std::vector<AppointmentWithDetails> futureCancelableAppointments(const std::vector<AppointmentWithDetails>& prescriptionAppointments,
                                                                 bool billed, const Clock& clock);

// The types the practice's therapists offer, with the current type appended when it is missing.
QList<AppointmentType> availableAppointmentTypes(const std::vector<Therapist>& therapists, const QString& currentType);

// Only staff see it: the patient is loaded and either marked as lacking one or without a live "anamnese"
// submission.
bool anamnesisMissing(bool therapistSession, bool patientLoaded, bool markedMissing,
                      const std::vector<PatientSignature>& signatures);

// The appointment's indicators the overview lists: without the missing status, report, anamnesis and
// unsigned documents (the overview has its own rows for those), and without the incomplete prescription
// when it is complete after all.
QList<AppointmentIndicator> overviewIndicators(const AppointmentWithDetails& details, bool prescriptionComplete,
                                               const IndicatorMoment& now);

struct OverviewHintInputs {
    QList<AppointmentIndicator> indicators;
    // A therapist uses the device: only the hints a therapist acts on count.
    bool therapistSession = false;
    bool reportEmpty = false;
    bool pastPlanned = false;
    bool completed = false;
    bool foreign = false;
    bool anamnesisMissing = false;
};
int overviewHintCount(const OverviewHintInputs& inputs);
// The hints plus the documents still to sign, which only staff see.
int overviewTabBadgeCount(int hintCount, int pendingConsents, bool therapistSession);

// The list with the positions whose key is not in it yet appended (each key once, the first wins); the
// second value tells how many were added.
std::pair<std::vector<ServiceBlockItemDraft>, int> mergeCatalogEntries(const std::vector<ServiceBlockItemDraft>& items,
                                                                       const QList<HeilpraktikerCatalogEntry>& entries);
std::pair<std::vector<ServiceBlockItemDraft>, int> mergeBlockItems(const std::vector<ServiceBlockItemDraft>& items,
                                                                   const std::vector<HeilpraktikerServiceBlockItem>& blockItems);
// A block's live positions by their order.
std::vector<HeilpraktikerServiceBlockItem> liveBlockItems(std::vector<HeilpraktikerServiceBlockItem> items);

} // namespace appointment_detail
