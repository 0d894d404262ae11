/*
 * Gives the planner tests one fixture that supplies everything the view model asks for, partly
 * from the test database and partly from scripted doubles. A test sets up the doubles, opens the
 * planner, delivers prescriptions and lets fake time pass, then checks the state, the stored rows
 * or the calls the doubles recorded. Deliveries and coroutines run through the event loop, which
 * the helpers drain so that a test sees their results. The planner is wired to the fixture's own
 * subjects, clock and scheduler, so it has to be gone before they are destroyed.
 */
#pragma once

// The appointment planner's view model against the embedded backend on the fake clock: practice A with a
// therapist, a patient and two treatments stored, the live lists the planner listens to as subjects the
// test fills, the upcoming-appointment reads held back on request, and a finder that answers a fixed
// pattern per therapist (the finder's own rules have their own tests).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointmentfinder/appointment_finder_preview_service.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service_impl.h"
#include "app/data/services/appointments/appointment_series.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/prescriptions/orphan_prescription.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/ui/office/screens/appointments/planner/add_appointment_view_model.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/reactive/subjects.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/patients/patient_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

namespace planner_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The planner's two reads of upcoming appointments; a patient read waits for the next queued delay.
class HeldAppointments final : public AppointmentService {
public:
    // The scheduler is kept by reference and has to outlive this object; its clock decides when a
    // held read continues.
    explicit HeldAppointments(Scheduler& scheduler) : scheduler_(scheduler) {}

    // Copied when a read finishes, not when it starts, so a change made while a read is held shows
    // up in that read's answer.
    std::vector<Appointment> patientRows;
    // Taken from the front, one per patient read; with the queue empty a read answers without
    // waiting. Queuing 300 ms and then 100 ms lets the second of two overlapping reads finish
    // before the first.
    std::deque<std::chrono::milliseconds> patientDelays;
    // Counted on entry, before any wait, so reads still being held are included.
    int patientReads = 0;

    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsWithDetails() override { return none_; }
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPatient(qint64) override { return none_; }
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPrescriptionForPatient(qint64) override { return none_; }
    Stream<std::optional<Appointment>> observeAppointment(qint64) override { return missing_; }
    // Always empty and never held, so only the patient read can bring in existing appointments or
    // arrive late.
    QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForTherapist(qint64, int) override { co_return {}; }
    QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(qint64, int) override
    {
        ++patientReads;
        if (!patientDelays.empty()) {
            // The delay is copied and removed before the wait begins. A second read that starts
            // meanwhile then takes the next delay instead of the same one.
            const auto wait = patientDelays.front();
            patientDelays.pop_front();
            co_await scheduler_.delay(wait);
        }
        std::vector<Appointment> rows = patientRows; // a copy: the list answers every read
        co_return rows;
    }
    void setCalendarEventWindowForAnchor(const DateTime&) override {}
    void resetCalendarEventWindowToDefault() override {}

private:
    Scheduler& scheduler_;
    BehaviorSubject<std::vector<AppointmentWithDetails>> none_{std::vector<AppointmentWithDetails>{}};
    BehaviorSubject<std::optional<Appointment>> missing_{std::optional<Appointment>{}};
};

// Per therapist `suggestionsPerTherapist` suggestions (default 3) on the weekdays of the second week of the
// window, at `hour` (the n-th call of the finder answers `hour` + n when `hourPerCall`), each day free from
// 08:00 to 18:00. The therapist is told by its working hours, which carry its id.
class ScriptedFinder final : public AppointmentFinderPreviewService {
public:
    // One recorded search: the therapist id the finder worked out and the full query, for tests to
    // check what the planner asked for.
    struct Call {
        qint64 therapistId = 0;
        CalendarEntriesQuery query;
    };
    // Its size also drives hourPerCall, so clearing it starts the hours again at `hour`.
    std::vector<Call> calls;
    // A therapist without an entry gets 3; an entry of 0 gives no suggestions and no free days
    // either, since both are added in the same loop.
    std::map<qint64, int> suggestionsPerTherapist;
    int hour = 9;
    bool hourPerCall = false;

    QList<CalendarEntry> getCalenderEntries(const CalendarEntriesQuery& query) override
    {
        const qint64 id = query.workingHours.empty() ? 0 : query.workingHours.front().therapistId;
        // Read before this call is recorded, so n counts from 0: with the default hour the first
        // call suggests 09:00 and the second 10:00.
        const int startHour = hourPerCall ? hour + int(calls.size()) : hour;
        calls.push_back(Call{id, query});
        QList<CalendarEntry> entries;
        // The lookup asks contains first because operator[] would insert a missing therapist with
        // 0 and lose the default of 3.
        const int count = suggestionsPerTherapist.contains(id) ? suggestionsPerTherapist[id] : 3;
        const int minutes = query.durationMinutes.value_or(30);
        for (int i = 0; i < count; ++i) {
            // The first five suggestions fall on days 7 to 11 after the start, and the sixth on 7
            // + 0 + 7 = 14. This skips the weekend only if the range starts on a Monday, and the
            // hours added below assume that it starts at midnight.
            const DateTime day = query.dateRange.start.addCalendarDays(7 + (i % 5) + 7 * (i / 5));
            entries.append(CalendarEntry{CalendarEntryType::patientAvailable,
                                         DateTimeRange{day.add(8h), day.add(18h)}, std::nullopt, std::nullopt});
            const DateTime start = day.add(std::chrono::hours(startHour));
            entries.append(CalendarEntry{CalendarEntryType::appointmentSuggestion,
                                         DateTimeRange{start, start.add(std::chrono::minutes(minutes))}, std::nullopt,
                                         std::nullopt});
        }
        // Like the real finder: the confirmed slots come back as planned entries.
        for (const ConfirmedSlot& slot : query.confirmedSlots)
            entries.append(CalendarEntry{CalendarEntryType::patientNew, slot.range, slot.therapistId, std::nullopt});
        return entries;
    }
};

// Answers a fixed window per text; counts the readings.
class ScriptedSuggestions final : public AppointmentSuggestionsService {
public:
    QStringList parsed;
    QCoro::Task<std::optional<QList<DateTimeRange>>> fetchAndParseAvailability(QString text, int) override
    {
        // Recorded before the blank check, so blank texts are counted too.
        parsed << text;
        if (text.trimmed().isEmpty())
            co_return std::nullopt;
        // The wording makes no difference: any text that is not blank gives 08:00 to 12:00 on
        // Monday, 7 January 2030.
        const DateTime day = DateTime::local(2030, 1, 7);
        co_return QList<DateTimeRange>{DateTimeRange{day.add(8h), day.add(12h)}};
    }
};

struct PlannerWorld : patient_test::PatientWorld {
    std::shared_ptr<StateAppLock> appLock = std::make_shared<StateAppLock>();
    // Built from appLock, which therefore has to stay declared above it, as members are
    // initialised in declaration order.
    std::shared_ptr<PermissionService> permissions = std::make_shared<PermissionService>(appLock, nullptr);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    PrescriptionServiceImpl prescriptionService{{.entities = sync_test::unowned(entities),
                                                 .links = sync_test::unowned(links),
                                                 .details = details}};
    // This subject and the next two start without a value and are filled in the constructor. The
    // three after them start with an empty list, so a planner can open before a test has delivered
    // anything.
    BehaviorSubject<std::vector<TherapistWithDetails>> therapists;
    BehaviorSubject<std::optional<Office>> officeRow;
    BehaviorSubject<std::vector<Treatment>> treatments;
    BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>{}};
    BehaviorSubject<std::vector<Invoice>> invoices{std::vector<Invoice>{}};
    BehaviorSubject<std::vector<TherapistMeeting>> meetings{std::vector<TherapistMeeting>{}};
    std::shared_ptr<HeldAppointments> appointments = std::make_shared<HeldAppointments>(scheduler);
    std::shared_ptr<ScriptedFinder> finder = std::make_shared<ScriptedFinder>();
    std::shared_ptr<ScriptedSuggestions> suggestions = std::make_shared<ScriptedSuggestions>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<AiInputLogService> inputLog = std::make_shared<AiInputLogService>(client, office);
    int orphanLookups = 0;
    int smallBusinessReads = 0;
    // Optional hook for tests that need to act at the moment the planner reports created
    // appointments; the counts land in `tracked` either way.
    std::function<void(int)> trackCreated;
    std::vector<int> tracked;

    Therapist anna;
    Patient mia;
    Treatment massage;
    Treatment lymph;
    std::unique_ptr<AddAppointmentViewModel> planner;

    // Leaves the planner unopened, so a test can still change the doubles and subjects first. Anna
    // has to be stored before Mia, who is added with Anna's id.
    PlannerWorld()
    {
        links.setOfficeIdSource([office = office] { return office->getOfficeId(); });
        signInAsAdmin();
        anna = addNamedTherapist(u"Anna"_s, u"Berg"_s, u"physiotherapist"_s);
        mia = addPatient(u"Mia"_s, u"Zorn"_s, anna.id);
        massage = addTreatment(u"Massage"_s, 20);
        lymph = addTreatment(u"Lymphdrainage"_s, 25);
        therapists.add({withHours(anna)});
        Office row;
        row.id = officeA;
        row.slotLength = 30;
        officeRow.add(row);
        treatments.add({massage, lymph});
    }

    // Disposes of the planner, destroys it and then drains the loop, all while the subjects,
    // doubles and scheduler are still alive. Events still queued at that point would otherwise run
    // after the members they may refer to are gone.
    ~PlannerWorld()
    {
        if (planner)
            planner->dispose();
        planner.reset();
        lumrik::test::drainEvents();
    }

    // Can be called again to restore the admin after a test has changed the lock state. It settles
    // so that the new state is delivered before the caller goes on.
    void signInAsAdmin()
    {
        UserProfile profile;
        profile.id = 1;
        profile.role = u"admin"_s;
        AppLockState state;
        state.authenticatedUser = profile;
        state.activeAccessType = ActiveAccessType::authenticatedUser;
        state.activeUserProfileId = 1;
        appLock->setState(state);
        settle();
    }

    Therapist addNamedTherapist(const QString& first, const QString& last, const QString& roles)
    {
        Therapist therapist;
        therapist.firstName = first;
        therapist.lastName = last;
        therapist.officeId = officeA;
        therapist.roles = roles;
        return added(std::move(therapist));
    }

    Treatment addTreatment(const QString& name, int minutes)
    {
        Treatment treatment;
        treatment.officeId = officeA;
        treatment.name = name;
        treatment.duration = minutes;
        treatment.priceCents = 2000;
        return added(std::move(treatment));
    }

    // Monday to Friday 08:00–17:30.
    static TherapistWithDetails withHours(const Therapist& therapist)
    {
        TherapistWithDetails details;
        details.therapist = therapist;
        for (int day = 0; day < 5; ++day) {
            TherapistWorkingHour hour;
            // The id is dereferenced unchecked, so the therapist has to be stored already.
            hour.therapistId = *therapist.id;
            hour.weekday = day;
            hour.startTime = TimeOfDay{8, 0};
            hour.endTime = TimeOfDay{17, 30};
            details.workingHours.push_back(hour);
        }
        return details;
    }

    // An open prescription of Mia's, not stored (the planner takes it from the live list).
    static PrescriptionWithDetails prescription(qint64 id, const QString& therapyType, int appointments,
                                                std::vector<Treatment> treatments = {}, int daysAgo = 10)
    {
        // The patient id stays 0 until deliver replaces it with Mia's; an entry added straight to
        // the subject keeps the 0.
        PrescriptionWithDetails details;
        details.prescription.id = id;
        details.prescription.patientId = 0; // set by openFor
        details.prescription.therapyType = therapyType;
        details.prescription.numberOfAppointments = appointments;
        // Counted back from a fixed day, not from the fake clock: the default of 10 gives 22
        // October 2023, and a larger number makes the prescription older.
        details.prescription.date = DateTime::local(2023, 11, 1).addCalendarDays(-daysAgo);
        details.treatments = std::move(treatments);
        return details;
    }

    // The lambdas capture this world, so whatever is built from the result must not outlive it.
    AddAppointmentViewModel::Dependencies dependencies()
    {
        return AddAppointmentViewModel::Dependencies{
            .toasts = toasts,
            .therapists = therapists,
            .office = officeRow,
            .treatments = treatments,
            .prescriptions = prescriptions,
            .invoices = invoices,
            .meetings = meetings,
            .appointments = appointments,
            .therapistRows = [](qint64 id) -> QCoro::Task<TherapistPlanRows> {
                TherapistPlanRows rows;
                // Only the therapist id is filled in, because that is the one part of the working
                // hours ScriptedFinder looks at; without a row it would record the search under id
                // 0.
                TherapistWorkingHour hour;
                hour.therapistId = id;
                rows.workingHours.push_back(hour);
                co_return rows;
            },
            .finder = finder,
            .suggestions = suggestions,
            .needsAi = &AppointmentSuggestionsServiceImpl::needsAi,
            .inputLog = inputLog,
            .preferences = preferences,
            .entities = sync_test::unowned(entities),
            .patients = sync_test::daoOf(database.db, &AppDatabase::patientsDao),
            .waitlist = sync_test::daoOf(database.db, &AppDatabase::waitlistEntryDao),
            .appointmentRows = sync_test::daoOf(database.db, &AppDatabase::appointmentDao),
            .permissions = permissions,
            .officeIds = office,
            .messagingEnabled = [] () -> QCoro::Task<bool> { co_return false; },
            .smallBusinessUsage = [this]() -> QCoro::Task<SmallBusinessUsage> {
                ++smallBusinessReads;
                co_return SmallBusinessUsage{};
            },
            .orphanPrescription = [this](qint64 officeId, qint64 patientId) { return orphanFor(officeId, patientId); },
            .createSeries =
                [this](std::vector<Appointment> rows, std::vector<std::vector<qint64>> ids) {
                    // Runs the real series creation against the test backend, so the new
                    // appointments can be checked with patientAppointmentRows.
                    return createAppointmentSeries(*client, entities, std::move(rows), std::move(ids));
                },
            .trackCreated = [this](int count) {
                // Recorded before the hook runs, so the hook already finds the current count in
                // `tracked`.
                tracked.push_back(count);
                if (trackCreated)
                    trackCreated(count);
            },
            .mail = nullptr,
            .clock = &clock,
            .scheduler = &scheduler,
        };
    }

    // Runs the real lookup on stored data: it observes prescriptionService and the invoice
    // entities, not the `prescriptions` and `invoices` subjects. A prescription handed over
    // through deliver is therefore not seen here unless it is also stored.
    QCoro::Task<std::optional<Prescription>> orphanFor(qint64 officeId, qint64 patientId)
    {
        ++orphanLookups;
        OrphanPrescriptionSource source{.prescriptions = prescriptionService.observePrescriptionsWithDetails(),
                                        .invoices = entities.observe<Invoice>(),
                                        .entities = sync_test::unowned(entities),
                                        .clock = &clock};
        const std::optional<Prescription> found = co_await findOrCreateOrphanPrescription(std::move(source), officeId, patientId);
        co_return found;
    }

    PatientWithDetails miaWithDetails() const
    {
        PatientWithDetails details;
        details.patient = mia;
        details.therapist = anna;
        return details;
    }

    // Opens the planner for Mia and lets the first deliveries and searches run (no time passes).
    AddAppointmentViewModel& open(AddAppointmentViewModel::Arguments arguments = {})
    {
        // Only the patient is filled in, and only when it has no id; the other arguments reach the
        // planner as given.
        if (!arguments.selectedPatient.patient.id)
            arguments.selectedPatient = miaWithDetails();
        planner = std::make_unique<AddAppointmentViewModel>(dependencies(), std::move(arguments));
        settle();
        return *planner;
    }

    // The queued deliveries and every search that needs no time.
    void settle()
    {
        // Handling one event can queue the next, for example when a coroutine resumes, so one
        // drain may not be enough. The fake clock stands still, and held reads stay held.
        for (int round = 0; round < 4; ++round)
            lumrik::test::drainEvents();
    }
    // Lets `span` of fake time pass in small steps, settling after each.
    void pass(std::chrono::milliseconds span)
    {
        // Time moves in whole steps of 50 ms, so a span is rounded up: 120 ms advances 150, and 0
        // does nothing. Settling after each step lets work started in one step set a delay that
        // can still run out within the same call.
        for (auto passed = 0ms; passed < span; passed += 50ms) {
            scheduler.advance(50ms);
            settle();
        }
    }

    // Needs a planner, so open has to come first.
    const AddAppointmentState& state() const { return planner->state(); }
    // Mia's prescriptions as the live list delivers them.
    void deliver(std::vector<PrescriptionWithDetails> list)
    {
        // Each call replaces the whole list. It also works before open, because the subject keeps
        // its last value for a planner that subscribes later.
        for (PrescriptionWithDetails& entry : list)
            entry.prescription.patientId = mia.id;
        prescriptions.add(std::move(list));
        settle();
    }

    std::vector<Row> patientAppointmentRows()
    {
        std::vector<Row> rows;
        for (const Row& row : rowsOf(u"appointment"_s)) {
            // A row without a patient_id yields an empty Row here, which does not equal Mia's id,
            // so it is left out.
            if (row.value("patient_id", Row()) == *mia.id)
                rows.push_back(row);
        }
        return rows;
    }
};

} // namespace planner_test
