#pragma once

// The waitlist: every open entry with its patient, the therapists and the entries the matching service
// currently finds a free slot for, and the hand-off to booking. A matched entry is offered its earliest slot
// directly (booked on the active prescription, or the planner with the slot preselected without one); any
// other entry opens the planner with the entry's availability.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>
#include <QColor>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/waitlist/waitlist_match.h"
#include "app/ui/office/screens/shared/planner_entry.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct WaitlistState {
    std::vector<WaitlistEntry> entries;
    std::vector<Patient> patients;
    std::vector<Therapist> therapists;
    std::set<qint64> matchedEntryIds;
    // Bumped with every list from a stream (the entities have no value equality).
    qint64 revision = 0;

    bool operator==(const WaitlistState& other) const
    {
        return revision == other.revision && matchedEntryIds == other.matchedEntryIds;
    }
};

// The status pill of a row.
struct WaitlistPill {
    QString label;
    QColor color;
    QString tooltip;
};
WaitlistPill waitlistPill(const WaitlistEntry& entry, bool matched, const Clock& clock);
// Not expired before expired, "high" before the rest, then oldest first.
std::vector<WaitlistEntry> sortedWaitlist(std::vector<WaitlistEntry> entries, const Clock& clock);

class WaitlistViewModel final : public StateViewModel<WaitlistState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<WaitlistEntry>> entries;
        Stream<std::vector<Patient>> patients;
        Stream<std::vector<Therapist>> therapists;
        Stream<std::set<qint64>> matchedEntryIds;
        std::function<QCoro::Task<std::optional<WaitlistMatch>>(WaitlistEntry)> findFirstMatch;
        Stream<std::vector<PatientWithDetails>> patientsWithDetails;
        Stream<std::vector<PrescriptionWithDetails>> prescriptions;
        Stream<std::vector<Invoice>> invoices;
        std::function<QCoro::Task<void>(PatientWithDetails, QWidget*, TerminplannerOptions)> openTerminplanner;
        std::function<QCoro::Task<bool>(QWidget*, std::optional<int>, PrescriptionWithDetails, PatientWithDetails,
                                        std::optional<qint64>, DateTime)>
            createAppointmentForSlot;
        // Backend soft delete, then the local row; true when the backend took it.
        std::function<QCoro::Task<bool>(qint64)> removeEntry;
        // Asks over the context (title, text, confirm label, destructive); true only for the confirmation.
        std::function<QCoro::Task<bool>(QWidget*, QString, QString, QString, bool)> confirm;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    explicit WaitlistViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~WaitlistViewModel() override;

    bool isMatched(std::optional<qint64> id) const;
    std::optional<Therapist> therapistById(std::optional<qint64> id) const;
    std::optional<Patient> patientById(qint64 id) const;
    const Clock& clock() const { return *dependencies_.clock; }

    // Books or plans for the entry (see the class comment); nothing when the screen has gone meanwhile.
    QCoro::Task<void> openTerminplaner(WaitlistEntry entry);
    QCoro::Task<void> deleteEntry(qint64 id);
    // The question over the screen; false without an answer or a screen.
    QCoro::Task<bool> confirmDialog(QString title, QString text, QString confirmLabel, bool destructive = true);

    // "<Name> bekommt einen Termin am 05.03.2026 um 10 Uhr bei <Therapeut>."
    QString matchText(const WaitlistEntry& entry, const WaitlistMatch& match) const;

private:
    QCoro::Task<void> openFinder(WaitlistEntry entry);
    QCoro::Task<std::optional<PatientWithDetails>> loadPatient(WaitlistEntry entry);
    QCoro::Task<void> confirmAndCreate(WaitlistEntry entry, WaitlistMatch match);
    QCoro::Task<void> createFromMatch(WaitlistEntry entry, WaitlistMatch match);
    QCoro::Task<std::optional<PrescriptionWithDetails>> activePrescriptionFor(qint64 patientId);

    Dependencies dependencies_;
};
