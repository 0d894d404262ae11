#pragma once

// The ways into the appointment planner: the one entry point the patient screens and the waitlist use
// (which prescription, and whether the wizard, the prescription detail or the planner itself opens), and
// the question which treatments a prescription without any lists.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class QWidget;
class UniversalAssociationService;

struct PlannerEntryDependencies {
    // First deliveries of the live lists; a failing read counts as an empty list.
    std::function<QCoro::Task<std::vector<PrescriptionWithDetails>>()> prescriptions;
    std::function<QCoro::Task<std::vector<Invoice>>()> invoices;
    std::function<QCoro::Task<std::vector<Treatment>>()> treatments;
    std::function<QCoro::Task<std::optional<AppointmentType>>(std::optional<qint64> therapistId)> therapyTypeForTherapist;
    // Stores a prescription's treatment links; the question is not asked without it.
    std::shared_ptr<UniversalAssociationService> links;
    // Shows the multi-select over `context`; the last list handed over by "Übernehmen", none when closed.
    // Default: the kit's FieldMultiSelectDialog.
    std::function<QCoro::Task<std::optional<std::vector<Treatment>>>(QWidget* context, QString title,
                                                                      std::vector<Treatment> offered)>
        chooseTreatments;
    // Default: the context's router.
    std::function<void(QWidget* context, PageRouteInfo route)> navigate;
    const Clock* clock = &Clock::system();
};

// "Welche Behandlungen stehen auf dem Physiotherapie-Rezept vom 01.03.2025?" (" vom …" without a date).
QString prescriptionTreatmentsQuestion(const PrescriptionWithDetails& prescription);

// The prescription unchanged when it has no id, is an orphan or has treatments, when none is offered, the
// context has gone or nothing was chosen; otherwise the chosen treatments are linked (each with the
// prescription's number of appointments as count, 1 when unset) and returned with it.
QCoro::Task<PrescriptionWithDetails> ensurePrescriptionTreatments(QWidget* context, PrescriptionWithDetails prescription,
                                                                  PlannerEntryDependencies dependencies);

// Where the planner was last opened from ("patient" for the patient record), for the planner's way back.
// One slot for the whole process.
void setPlannerEntrySource(QString source);
QString plannerEntrySource();

struct TerminplannerOptions {
    std::optional<QString> initialAvailability;
    std::optional<DateTime> preSelectedStart;
    std::optional<qint64> preSelectedTherapistId;
    std::optional<qint64> waitlistEntryId;
    std::optional<int> waitlistWeeks;
};

// Without waitlist weeks and start: the patient wizard with the active prescriptions. Otherwise the planner
// on the active prescription (of the therapist's kind when a therapist is given), or the prescription detail
// with the fallback values when there is none. Ends when the navigation started or was given up (patient
// without id, context gone).
QCoro::Task<void> openTerminplannerForPatient(PatientWithDetails patient, QWidget* context, TerminplannerOptions options,
                                              PlannerEntryDependencies dependencies);
