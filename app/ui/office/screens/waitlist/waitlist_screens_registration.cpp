/*
 * Builds the two waitlist pages, the list and the entry editor, by turning services from the
 * locator into the streams and callbacks their view models take. The lambdas set on the
 * dependencies are plain functions that forward to the coroutines in the unnamed namespace. Those
 * coroutines take services and arguments by value on purpose: parameters are kept in the coroutine
 * frame across a suspension, while the captures of a coroutine lambda would live in the lambda
 * object and could be gone on resumption. Clock, scheduler, input log and the planner's links are
 * optional; the code here copes with their absence.
 */
#include "app/ui/office/screens/waitlist/waitlist_screens_registration.h"

#include <QPointer>

#include "app/data/database/daos/waitlist_entry_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/patient_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/waitlist/waitlist_entry_removal.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"
#include "app/ui/office/screens/waitlist/waitlist_entry_screen.h"
#include "app/ui/office/screens/waitlist/waitlist_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/async/detach.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

// Reads one value from the stream and turns a failure into an empty list, so the planner callbacks
// built on it do not throw for a stream that ends in an error. The caller cannot tell an empty
// table from a failed read.
template<class T>
QCoro::Task<std::vector<T>> firstOrEmpty(Stream<std::vector<T>> stream)
{
    // The empty handler is deliberate: control falls through to the empty result below.
    try {
        co_return co_await first(std::move(stream));
    } catch (...) {
    }
    co_return {};
}

// The service pointer in the frame keeps the matching service alive until the search has finished,
// even if the view model that asked is destroyed meanwhile.
QCoro::Task<std::optional<WaitlistMatch>> firstMatch(std::shared_ptr<WaitlistMatchingService> service, WaitlistEntry entry)
{
    co_return co_await service->findFirstMatch(std::move(entry));
}

// The context arrives as a QPointer, which turns null by itself when the widget is destroyed. It
// is tested before use, so without a widget no planner is opened and the task simply completes.
QCoro::Task<void> openPlanner(PlannerEntryDependencies entry, PatientWithDetails patient, QPointer<QWidget> context,
                              TerminplannerOptions options)
{
    if (!context)
        co_return;
    co_await openTerminplannerForPatient(std::move(patient), context.data(), std::move(options), std::move(entry));
}

// Returns false without a widget to show dialogs over. The view model reads false as "nothing
// booked" and then keeps the waitlist entry.
QCoro::Task<bool> bookSlot(std::shared_ptr<SlotAppointmentBooking> booking, QPointer<QWidget> context,
                           std::optional<int> minutes, PrescriptionWithDetails prescription, PatientWithDetails patient,
                           std::optional<qint64> therapistId, DateTime start)
{
    if (!context)
        co_return false;
    co_return co_await booking->createAppointmentForSlot(context.data(), minutes, std::move(prescription),
                                                         std::move(patient), therapistId, start);
}

QCoro::Task<std::optional<AppointmentType>> therapyType(std::shared_ptr<SlotAppointmentBooking> booking,
                                                        std::optional<qint64> therapistId)
{
    co_return co_await booking->therapyTypeForTherapist(therapistId);
}

// removeWaitlistEntry is handed plain dereferenced objects, so the two shared pointers in this
// frame are what keeps the service and the DAO alive until it completes.
QCoro::Task<bool> removeEntry(std::shared_ptr<UniversalEntityService> entities, std::shared_ptr<WaitlistEntryDao> dao,
                              qint64 id)
{
    co_return co_await removeWaitlistEntry(*entities, *dao, id);
}

// Backs the view model's confirm callback. A missing widget counts as a refusal, so nothing is
// deleted or booked without a question having been shown.
QCoro::Task<bool> ask(QPointer<QWidget> context, QString title, QString text, QString confirmLabel, bool destructive)
{
    if (!context)
        co_return false;
    DialogAlert::Options options;
    options.title = std::move(title);
    options.message = std::move(text);
    options.maxWidth = 380;
    options.primaryLabel = std::move(confirmLabel);
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = destructive;
    const std::optional<bool> answer = co_await DialogAlert::show(context.data(), std::move(options));
    // The answer is optional: comparing with true makes an empty one false, where testing the
    // optional itself would accept an explicit "no" as well.
    co_return answer == true;
}

QCoro::Task<std::optional<Office>> readOffice(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOffice();
}

QCoro::Task<qint64> readOfficeId(std::shared_ptr<OfficeService> office)
{
    co_return co_await office->getOfficeId();
}

QCoro::Task<std::optional<WaitlistEntry>> addEntry(std::shared_ptr<UniversalEntityService> entities, WaitlistEntry entry)
{
    co_return co_await entities->add(std::move(entry));
}

// Writes through the DAO alone, unlike addEntry and updateEntry, which go through the entity
// service.
QCoro::Task<void> storeEntry(std::shared_ptr<WaitlistEntryDao> dao, WaitlistEntry entry)
{
    co_await dao->insertOrUpdate(std::move(entry));
}

QCoro::Task<bool> updateEntry(std::shared_ptr<UniversalEntityService> entities, WaitlistEntry entry)
{
    co_return co_await entities->update(std::move(entry));
}

QCoro::Task<void> logInput(std::shared_ptr<AiInputLogService> log, QString source, QString text)
{
    co_await log->log(std::move(source), std::move(text));
}

} // namespace

// Wires the list page. No parent is passed to the new screen, so the caller takes ownership; the
// screen shares ownership of the view model. The route carries nothing this page needs.
QWidget* createWaitlistScreen(ServiceLocator& locator, const PageRouteInfo&)
{
    const auto entities = locator.getShared<UniversalEntityService>();
    const auto matching = locator.getShared<WaitlistMatchingService>();
    const auto booking = locator.getShared<SlotAppointmentBooking>();
    const auto dao = locator.getShared<WaitlistEntryDao>();
    // These three streams are created once and copied: the planner callbacks read single values
    // from them, and the view model gets the same prescriptions and invoices for choosing the
    // active prescription.
    const Stream<std::vector<PrescriptionWithDetails>> prescriptions
        = locator.get<PrescriptionService>().observePrescriptionsWithDetails();
    const Stream<std::vector<Invoice>> invoices = entities->observe<Invoice>();
    const Stream<std::vector<Treatment>> treatments = entities->observe<Treatment>();

    PlannerEntryDependencies planner;
    // The captured stream is const inside the lambda, so each call passes on a copy and the
    // callback can be used repeatedly.
    planner.prescriptions = [prescriptions] { return firstOrEmpty(prescriptions); };
    planner.invoices = [invoices] { return firstOrEmpty(invoices); };
    planner.treatments = [treatments] { return firstOrEmpty(treatments); };
    planner.therapyTypeForTherapist = [booking](std::optional<qint64> id) { return therapyType(booking, id); };
    planner.links = locator.getSharedIfRegistered<UniversalAssociationService>();
    // Only the raw pointer is stored, so the registered clock has to outlive the planner
    // callbacks. Without a registered clock the default in PlannerEntryDependencies stays in
    // force.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        planner.clock = clock.get();

    WaitlistViewModel::Dependencies d{
        .entries = entities->observe<WaitlistEntry>(),
        .patients = entities->observe<Patient>(),
        .therapists = entities->observe<Therapist>(),
        .matchedEntryIds = matching->observeMatchedEntryIds(),
        .findFirstMatch = [matching](WaitlistEntry entry) { return firstMatch(matching, std::move(entry)); },
        .patientsWithDetails = locator.get<PatientService>().observePatientsWithDetails(),
        .prescriptions = prescriptions,
        .invoices = invoices,
    };
    // Captures the whole planner bundle by value, so the callback does not depend on this
    // function's locals. The raw context pointer becomes a QPointer in the call to openPlanner.
    d.openTerminplanner = [planner](PatientWithDetails patient, QWidget* context, TerminplannerOptions options) {
        return openPlanner(planner, std::move(patient), context, std::move(options));
    };
    d.createAppointmentForSlot = [booking](QWidget* context, std::optional<int> minutes, PrescriptionWithDetails prescription,
                                           PatientWithDetails patient, std::optional<qint64> therapistId, DateTime start) {
        return bookSlot(booking, context, minutes, std::move(prescription), std::move(patient), therapistId, start);
    };
    d.removeEntry = [entities, dao](qint64 id) { return removeEntry(entities, dao, id); };
    d.confirm = [](QWidget* context, QString title, QString text, QString label, bool destructive) {
        return ask(context, std::move(title), std::move(text), std::move(label), destructive);
    };
    d.toasts = locator.getShared<ToastService>();
    // The same clock as the planner's, so that expiry, sorting and planning agree on the current
    // day. Otherwise the system clock from the Dependencies default applies.
    if (auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    Scheduler* scheduler = locator.getSharedIfRegistered<Scheduler>().get();
    return new WaitlistScreen(std::make_shared<WaitlistViewModel>(std::move(d)),
                              scheduler ? *scheduler : Scheduler::system());
}

// Wires the editor page. Adding and updating go through the entity service, storeLocally through
// the DAO, and removal uses the same helper as the list page.
QWidget* createWaitlistEntryScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const auto entities = locator.getShared<UniversalEntityService>();
    const auto dao = locator.getShared<WaitlistEntryDao>();
    const auto office = locator.getShared<OfficeService>();
    const auto inputLog = locator.getSharedIfRegistered<AiInputLogService>();
    WaitlistEntryViewModel::Dependencies d{
        .getOffice = [office] { return readOffice(office); },
        .getOfficeId = [office] { return readOfficeId(office); },
        .therapists = entities->observe<Therapist>(),
        .therapistsWithDetails = locator.get<TherapistService>().observeTherapistsWithDetails(),
        .entries = entities->observe<WaitlistEntry>(),
        .patients = entities->observe<Patient>(),
        .add = [entities](WaitlistEntry entry) { return addEntry(entities, std::move(entry)); },
        .storeLocally = [dao](WaitlistEntry entry) { return storeEntry(dao, std::move(entry)); },
        .update = [entities](WaitlistEntry entry) { return updateEntry(entities, std::move(entry)); },
        .removeEntry = [entities, dao](qint64 id) { return removeEntry(entities, dao, id); },
        .toasts = locator.getShared<ToastService>(),
    };
    // The callback is set only with a registered log service; otherwise d.logInput keeps its
    // default.
    if (inputLog) {
        d.logInput = [inputLog](QString source, QString text) {
            // Detached because the callback returns nothing to wait on: the editor carries on
            // while the text is being logged.
            detach(logInput(inputLog, std::move(source), std::move(text)));
        };
    }
    const std::shared_ptr<Clock> clock = locator.getSharedIfRegistered<Clock>();
    if (clock)
        d.clock = clock.get();
    // The arguments may be missing from the route. Both ids are then empty, which is also how a
    // route with neither id set looks to the view model.
    const WaitlistEntryRouteArgs* args = route.argsAs<WaitlistEntryRouteArgs>();
    auto viewModel = std::make_shared<WaitlistEntryViewModel>(std::move(d), args ? args->entryId : std::nullopt,
                                                              args ? args->patientId : std::nullopt);
    Scheduler* scheduler = locator.getSharedIfRegistered<Scheduler>().get();
    // The screen takes the clock by itself as well as through the view model; both come from the
    // same registration, so they cannot disagree when one is registered.
    return new WaitlistEntryScreen(std::move(viewModel), clock ? *clock : Clock::system(),
                                   scheduler ? *scheduler : Scheduler::system());
}
