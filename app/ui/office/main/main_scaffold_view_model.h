#pragma once

// The main scaffold's state: online or not, who is at the device with which rights, and one badge per tab
// that needs the user's attention, with a German hint. The view model watches the live data it is given
// in MainScaffoldSources and recounts the badges after every change of any of them.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QColor>
#include <QDebug>
#include <QHash>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_role.h"
#include "app/data/services/access/app_lock_state.h"
#include "app/data/services/access/office_permissions.h"
#include "app/ui/office/main/main_nav_item.h"
#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/change_notifier.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct MainScaffoldState {
    bool online = true;
    UserRole userRole = UserRole::admin;
    std::optional<OfficePermissions> permissions;
    std::map<MainNavItemType, MainNavBadge> navBadges;
    int heldAppointmentMailsCount = 0;
    bool currentAccessNeedsPinSetup = false;
    bool roomManagementEnabled = false;
    bool appointmentRequestsEnabled = false;

    bool operator==(const MainScaffoldState&) const = default;
};

QDebug operator<<(QDebug debug, const MainScaffoldState& state);

// The counting rules other parts of the application own. Each one left empty counts nothing.
struct MainScaffoldRules {
    // The red hints of one appointment in the calendar, for the therapist using the device (none: the
    // practice's own access).
    std::function<int(const AppointmentWithDetails&, const DateTime& now, std::optional<qint64> activeTherapistId)>
        navBadgeRedIndicatorCount;
    // The colour of an invoice's status pill (none without a pill): invoice, assigned cents, latest
    // dunning date, reminder sent, dunning-after days, now.
    std::function<std::optional<QColor>(const Invoice&, std::optional<qint64>, const std::optional<DateTime>&, bool,
                                        int, const DateTime&)>
        invoiceStatusPillColor;
    // Bookings, invoices and the cents assignedCentsByInvoiceId gave for these bookings.
    std::function<int(const std::vector<BankTransaction>&, const std::vector<Invoice>&, const QHash<qint64, qint64>&)>
        countRedBankTransactions;
    std::function<QHash<qint64, qint64>(const std::vector<BankTransaction>&)> assignedCentsByInvoiceId;
    std::function<int(const std::vector<TherapistWithDetails>&, const std::optional<Office>&)>
        therapistsWithoutAvailabilityCount;
    // Catalogue sections the therapists' roles use but that have no entry: has ordinary treatments, has
    // sport therapies, has service blocks, the therapists.
    std::function<int(bool, bool, bool, const std::vector<Therapist>&)> emptyLeistungenCategoryCount;
    std::function<bool(const SentEmail&)> isFailedEmailNeedingAction;
    std::function<bool(const SentEmail&)> isHeldMail;

    // The rules that exist today (invoice pill, red bank bookings and assigned cents, therapists without
    // hours, empty catalogue sections, held mails, failed mails needing action); the others count nothing
    // until their owners plug them in.
    static MainScaffoldRules standard();
};

// Everything the view model watches. A stream left empty (endedStream) contributes nothing; a notifier
// left null counts as its initial value.
struct MainScaffoldSources {
    MainScaffoldSources();

    Stream<bool> connectivity;
    Stream<AppLockState> appLock;
    Stream<OfficePermissions> permissions;
    Stream<std::vector<Invoice>> invoices;
    Stream<std::vector<Patient>> patients;
    Stream<std::vector<PatientSignature>> patientSignatures;
    Stream<std::vector<SentEmail>> sentEmails;
    Stream<std::vector<BankTransaction>> bankTransactions;
    Stream<std::optional<Office>> office;
    // The appointments the badges weigh (this and the last weeks, open requests), not the whole history.
    Stream<std::vector<AppointmentWithDetails>> appointments;
    Stream<std::set<qint64>> waitlistMatches;
    Stream<std::vector<TherapistWithDetails>> therapists;
    Stream<std::vector<Treatment>> treatments;
    Stream<std::vector<HeilpraktikerServiceBlock>> serviceBlocks;

    // The practice's messaging switch (true while unknown) and its refresh from the backend.
    std::shared_ptr<ValueNotifier<bool>> messagingEnabled;
    std::function<void()> refreshMessagingEnabled;
    // The device registry's start; none when it is not registered.
    std::function<void()> startDeviceRegistry;
    // The sync's "first load done" and the onboarding's "writing its snapshot".
    std::shared_ptr<ValueNotifier<bool>> baseLoadDone;
    std::shared_ptr<ValueNotifier<bool>> onboardingRunning;

    MainScaffoldRules rules = MainScaffoldRules::standard();
    const Clock* clock = &Clock::system();
    std::shared_ptr<ToastService> toastService;
};

class MainScaffoldViewModel final : public StateViewModel<MainScaffoldState> {
    Q_OBJECT
public:
    explicit MainScaffoldViewModel(MainScaffoldSources sources, QObject* parent = nullptr);
    ~MainScaffoldViewModel() override;

    // The base load is done and the onboarding is not writing.
    bool baseLoadDone() const;

private:
    void updateNavBadges();
    void recomputeCalendarRedCount();
    void recomputePendingProposals();
    void recountRedBankTransactions();
    void onSentEmails(const std::vector<SentEmail>& rows);
    int redOpenInvoiceCount() const;
    int openAbsenceRequestCount() const;

    MainScaffoldSources sources_;
    std::vector<Subscription> notifierListeners_;

    std::vector<Invoice> invoices_;
    std::map<qint64, Patient> patients_;
    int pendingProposals_ = 0;
    std::vector<PatientSignature> signatures_;
    QHash<qint64, qint64> assignedCents_;
    std::map<qint64, DateTime> latestDunning_;
    std::set<qint64> reminderSent_;
    std::vector<BankTransaction> bankTransactions_;
    int dunningAfterDays_ = 30;
    int redBankTransactions_ = 0;
    int failedEmails_ = 0;
    int openLetters_ = 0;
    int heldMessages_ = 0;
    std::optional<Office> office_;
    std::vector<TherapistWithDetails> therapists_;
    bool hasOrdinaryTreatments_ = false;
    bool hasSportTherapies_ = false;
    bool hasServiceBlocks_ = false;
    std::vector<Treatment> treatments_;
    bool messagingEnabled_ = true;
    int calendarRedCount_ = 0;
    std::optional<qint64> activeTherapistId_;
    int openAppointmentRequests_ = 0;
    int waitlistMatches_ = 0;
    std::vector<AppointmentWithDetails> appointments_;
};
