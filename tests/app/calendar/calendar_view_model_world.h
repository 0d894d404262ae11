/*
 * Lets a test drive the real calendar view model while dialogs, toasts and navigation are replaced
 * by objects that record what happened. A test seeds rows on the backend, mirrors them with
 * load(), publishes settings with setOffice() and then calls makeViewModel(); rows seeded later
 * need another load(). Dialog answers are queued before the action that asks for them, and what
 * was shown is read afterwards. The view model keeps callbacks and pointers into the world, so the
 * world must outlive it.
 */
#pragma once

// The calendar's view model on the embedded backend: practice A with therapists, patients and appointments
// seeded on the backend and mirrored locally, the appointment and therapist data services, in-memory
// preferences, the fake clock (Thursday 15 May 2025, 12:00), and fake dialogs and navigation. The practice
// row and the device's access come from subjects the test sets.

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/data/services/appointmentfinder/scheduling_data_source.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "app/data/services/calendar/calendar_preferences_service.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/ui/office/screens/calendar/calendar_keys.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/reactive/first.h"
#include "tests/app/calendar/calendar_world.h"
#include "tests/app/shell/fake_toast_service.h"

namespace calendar_test {

// Answers the dialogs from queues; an empty queue cancels.
class FakeCalendarDialogs final : public CalendarDialogs {
public:
    // Each queue is used up from the front, one answer per dialog. An entry can itself be nullopt,
    // which cancels that one dialog and leaves the following answers for later ones.
    std::deque<std::optional<StatusChoice>> statusAnswers;
    std::deque<std::optional<QString>> labelAnswers;
    std::deque<bool> blockerAnswers;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> dayNoteAnswers;
    std::deque<std::optional<AbsenceInput>> absenceAnswers;
    std::deque<std::optional<SlotCreateAction>> slotActionAnswers;
    std::deque<std::optional<MeetingSlotChoice>> meetingAnswers;
    // What each dialog showed: "status: <preset status>", "blocker: <text>", "confirm: <title> | <text>", ...
    QStringList shown;

    // The preset status is recorded by its label, or as "-" when the caller gave none, so a test
    // can check what the dialog would have opened with.
    QCoro::Task<std::optional<StatusChoice>> chooseAppointmentStatus(QWidget*, Appointment,
                                                                     std::optional<AppointmentStatus> initial) override
    {
        shown << QStringLiteral("status: ") + (initial ? label(*initial) : QStringLiteral("-"));
        co_return take(statusAnswers, std::optional<StatusChoice>());
    }
    // There is nothing to answer, so the task finishes at once and the callbacks are not called.
    // An appointment without an id is recorded as 0, and the count comes from the prescription as
    // it was at opening.
    QCoro::Task<void> showAppointmentQuickView(QWidget*, AppointmentWithDetails appointment, Stream<PrescriptionWithDetails>,
                                               PrescriptionWithDetails atOpening, QList<Therapist>,
                                               std::function<void(const AppointmentWithDetails&)>,
                                               std::function<void(const AppointmentWithDetails&)>) override
    {
        shown << QStringLiteral("quick view: %1 | %2 appointments")
                     .arg(appointment.appointment.id.value_or(0))
                     .arg(atOpening.appointments.size());
        co_return;
    }
    QCoro::Task<std::optional<QString>> askBlockerLabel(QWidget*, Therapist, DateTime, DateTime) override
    {
        shown << QStringLiteral("label");
        co_return take(labelAnswers, std::optional<QString>());
    }
    QCoro::Task<bool> showBlockerDialog(QWidget*, QString text) override
    {
        shown << QStringLiteral("blocker: ") + text;
        co_return take(blockerAnswers, false);
    }
    // The text of the confirm button is not recorded. With no answer queued the result is false,
    // so a test has to allow a confirmed action explicitly.
    QCoro::Task<bool> confirm(QWidget*, QString title, QString text, QString) override
    {
        shown << QStringLiteral("confirm: ") + title + QStringLiteral(" | ") + text;
        co_return take(confirmAnswers, false);
    }
    QCoro::Task<std::optional<AbsenceInput>> editAbsence(QWidget*, QString title, DateTimeRange) override
    {
        shown << QStringLiteral("absence: ") + title;
        co_return take(absenceAnswers, std::optional<AbsenceInput>());
    }
    // A day without a holiday leaves the part after the bar empty, so the entry keeps its two-part
    // form in both cases.
    QCoro::Task<std::optional<QString>> editDayNote(QWidget*, DateTime, QString text, std::optional<QString> holiday) override
    {
        shown << QStringLiteral("day note: ") + text + QStringLiteral(" | ") + holiday.value_or(QString());
        co_return take(dayNoteAnswers, std::optional<QString>());
    }
    // The entry uses slotDescription(), the application's own wording, so therapist and times can
    // be checked in the form a user would see.
    QCoro::Task<std::optional<SlotCreateAction>> chooseSlotAction(QWidget*, Therapist therapist, DateTime start,
                                                                  DateTime end) override
    {
        shown << QStringLiteral("chooser: ") + slotDescription(therapist, start, end);
        co_return take(slotActionAnswers, std::optional<SlotCreateAction>());
    }
    QCoro::Task<std::optional<MeetingSlotChoice>> chooseDuringMeeting(QWidget*, Therapist, QString title) override
    {
        shown << QStringLiteral("meeting: ") + title;
        co_return take(meetingAnswers, std::optional<MeetingSlotChoice>());
    }

private:
    // For most dialogs T is itself an optional, so the fallback is an empty optional; for yes/no
    // dialogs it is false. With {true} queued, the first call returns true and the second false.
    template<class T>
    static T take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        // Copied before the pop, because front() is a reference into the queue and pop_front()
        // destroys the element it refers to.
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Answers the conflict flow's dialogs from queues; an empty queue dismisses.
class FakeConflictDialogs final : public AppointmentConflictDialogs {
public:
    std::deque<std::optional<AppointmentConflictAction>> actions;
    std::deque<std::optional<qint64>> targets; // the candidate with this id
    std::deque<bool> unfitAnswers;
    QStringList shown;

    // The recorded entry joins the dialog's lines with " / " and puts the transfer button's label
    // in brackets. Both come from the application's own text functions, so a changed wording or a
    // different plan shows up in the test.
    QCoro::Task<std::optional<AppointmentConflictAction>> showAppointmentConflictDialog(QWidget*, AppointmentTransferPlan plan,
                                                                                       Therapist source,
                                                                                       AppointmentConflictCause cause) override
    {
        shown << appointment_conflict_texts::conflictDialogLines(plan, source, cause).join(QStringLiteral(" / ")) +
                     QStringLiteral(" [") + appointment_conflict_texts::transferButtonLabel(plan) + QStringLiteral("]");
        std::optional<AppointmentConflictAction> action;
        if (!actions.empty()) {
            action = actions.front();
            actions.pop_front();
        }
        co_return action;
    }
    // The candidates' first names are recorded in braces in the order offered, so a test can check
    // who was proposed as well as who was chosen.
    QCoro::Task<std::optional<Therapist>> showTransferTargetDialog(QWidget*, Therapist source, int count,
                                                                  QList<Therapist> candidates) override
    {
        QStringList names;
        for (const Therapist& candidate : candidates)
            names << candidate.firstName;
        shown << appointment_conflict_texts::transferTargetText(source, count) + QStringLiteral(" {") +
                     names.join(QStringLiteral(", ")) + QStringLiteral("}");
        if (targets.empty() || !targets.front())
            co_return std::nullopt;
        const qint64 id = *targets.front();
        targets.pop_front();
        // The queued id is looked up among the offered candidates, as a user could pick only from
        // those. An id that is not offered has been used up by then and counts as a dismissal.
        for (const Therapist& candidate : candidates) {
            if (candidate.id == id)
                co_return candidate;
        }
        co_return std::nullopt;
    }
    // Without a queued answer the transfer is declined, so a test must agree to an unfit transfer
    // explicitly.
    QCoro::Task<bool> confirmUnfitTransfer(QWidget*, QString text) override
    {
        shown << text;
        bool answer = false;
        if (!unfitAnswers.empty()) {
            answer = unfitAnswers.front();
            unfitAnswers.pop_front();
        }
        co_return answer;
    }
};

// Members are initialised in the order declared, after the base world. The preferences store must
// therefore stay above the services built on it, and the reassignment service can use the base's
// data services, entities and clock.
struct CalendarViewModelWorld : CalendarWorld {
    // One store serves both the calendar preferences and the hint memory. It lives as long as the
    // world, so a second view model finds what the first one stored.
    std::shared_ptr<InMemoryPreferences> preferencesStore = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<CalendarPreferencesService> preferences = std::make_shared<CalendarPreferencesService>(preferencesStore);
    std::shared_ptr<CalendarSession> session = std::make_shared<CalendarSession>(client, scheduler);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<FakeCalendarDialogs> dialogs = std::make_shared<FakeCalendarDialogs>();
    std::shared_ptr<TrackingService> tracking = std::make_shared<TrackingService>(client, QStringLiteral("1.0.0"));
    std::shared_ptr<CommunicationFlags> flags = std::make_shared<CommunicationFlags>();
    std::shared_ptr<OneTimeHintMemory> hints =
        std::make_shared<OneTimeHintMemory>(preferencesStore, [] { return std::optional<AppLockState>(); });
    // A subject keeps its last value and hands it to new subscribers, so access can be set before
    // or after the view model is made. The default state stands for the main user.
    BehaviorSubject<AppLockState> access{AppLockState{}};
    // Holds no row until setOffice() is called, so a view model made before that starts without
    // office settings.
    BehaviorSubject<std::optional<Office>> office{std::optional<Office>()};
    BehaviorSubject<std::vector<Invoice>> invoices{std::vector<Invoice>()};
    // Read through the world at each query, so a test can set or clear it while a view model
    // exists. The rights below work the same way.
    std::optional<QString> timeChangeBlock;
    QSet<OfficePermission> rights{OfficePermission::manageAbsences};
    // Navigation only appends here and opens nothing, so the entries are the requested routes in
    // the order they came.
    std::vector<PageRouteInfo> routes;
    // The day-plan writer a test may give; none: the view model has none.
    std::function<QCoro::Task<bool>(DateTime, std::vector<TherapistWithDetails>, std::vector<AppointmentWithDetails>)> dayPlanPdf;
    std::shared_ptr<FakeConflictDialogs> conflictDialogs = std::make_shared<FakeConflictDialogs>();
    std::shared_ptr<TherapistReassignmentService> reassignment = std::make_shared<TherapistReassignmentService>(
        std::make_shared<ServiceSchedulingDataSource>(therapists, appointments, sync_test::unowned(entities)),
        sync_test::unowned(entities), now);
    // A real widget that serves as parent for the dialogs. The view model is given the raw pointer
    // while the world keeps ownership.
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();

    CalendarViewModelWorld()
    {
        screen->resize(400, 300);
        screen->show();
    }

    // Office A's row with these settings (weekends hidden unless asked).
    void setOffice(bool showWeekends = false, std::optional<qint64> slotLength = std::nullopt,
                   std::optional<QString> preset = std::nullopt, std::optional<QString> zip = QStringLiteral("10115"))
    {
        // A new row is built on each call, so an argument left out falls back to its default and
        // does not keep its earlier value. Calling setOffice(true) after one with a slot length of
        // 15 clears the slot length.
        Office row;
        row.id = officeA;
        row.showWeekends = showWeekends;
        row.slotLength = slotLength;
        row.appointmentDurationPreset = std::move(preset);
        row.zip = std::move(zip);
        // The row goes straight into the subject and not through the database. settle() then lets
        // an existing view model take it in before the caller reads its state.
        office.add(row);
        settle();
    }

    // The device used by therapist `id` with their own PIN.
    void useTherapistAccess(qint64 id)
    {
        AppLockState state;
        state.activeAccessType = ActiveAccessType::therapist;
        state.activeTherapistId = id;
        access.add(state);
        settle();
    }

    // The day-plan writer is copied into the dependencies here, so a test has to set it before
    // this call. Permissions, the time change block and the routes are reached through the world
    // and may change later.
    std::unique_ptr<CalendarViewModel> makeViewModel()
    {
        auto viewModel = std::make_unique<CalendarViewModel>(CalendarViewModel::Dependencies{
            .accessContext = access,
            .therapists = therapists->observeTherapistsWithDetails(),
            .office = office,
            .dayNotes = entities.observe<CalendarDayNote>(),
            .invoices = invoices,
            .appointments = appointments,
            .globals = calendar,
            .preferences = preferences,
            .session = session,
            .holidays = std::make_shared<HolidayServiceImpl>(),
            .entities = sync_test::unowned(entities),
            .children = sync_test::unowned(children),
            .conflicts = conflictFlow(),
            .dialogs = dialogs,
            .tracking = tracking,
            .flags = flags,
            .hints = hints,
            .keys = std::make_shared<CalendarKeys>(),
            .timeChangeBlock = [this](const QString&) { return timeChangeBlock; },
            .can = [this](OfficePermission permission) { return rights.contains(permission); },
            .navigate = [this](PageRouteInfo route) { routes.push_back(std::move(route)); },
            .dayPlanPdf = dayPlanPdf,
            .prescriptionById = [this](qint64 id) { return prescriptionWithAppointments(id); },
            .toasts = toasts,
            .clock = &now,
            .scheduler = &scheduler,
        });
        viewModel->setDialogParent(screen.get());
        // Lets the first values of the streams and the stored preferences arrive, so the caller
        // gets a view model whose state can be checked at once.
        settle();
        return viewModel;
    }

    AppointmentConflictFlow conflictFlow()
    {
        return AppointmentConflictFlow{
            .reassignment = reassignment,
            .therapists = [this]() -> QCoro::Task<std::vector<TherapistWithDetails>> {
                // The stream's first value is taken anew on each call, so a conflict is judged
                // with the therapists present at that moment and not with those from when the flow
                // was built.
                return first(therapists->observeTherapistsWithDetails());
            },
            .dialogs = conflictDialogs,
            .toasts = toasts,
        };
    }

    // The local prescription with its appointments, live; nothing while the row is missing.
    Stream<PrescriptionWithDetails> prescriptionWithAppointments(qint64 id)
    {
        Stream<std::vector<Appointment>> rows = entities.observe<Appointment>();
        // Lists without the prescription are dropped before the mapping step, so a subscriber
        // hears nothing until the row exists locally.
        return entities.observe<Prescription>()
            .where([id](const std::vector<Prescription>& list) {
                return std::any_of(list.begin(), list.end(), [id](const Prescription& p) { return p.id == id; });
            })
            .map([this, id](const std::vector<Prescription>& list) {
                PrescriptionWithDetails details;
                // The search result can be dereferenced without a check only because the filter
                // above lets through just those lists that contain this id.
                details.prescription = *std::find_if(list.begin(), list.end(), [id](const Prescription& p) { return p.id == id; });
                for (const Appointment& appointment : lumrik::test::firstValue(entities.observe<Appointment>())) {
                    if (appointment.prescriptionId == id)
                        details.appointments.push_back(appointment);
                }
                return details;
            });
    }

    // Meant for seeding a single row, where the backend's answer carries the new id. The list must
    // not be empty, since front() has no defined result then.
    static qint64 idOf(const std::vector<Row>& rows) { return rows.front()["id"].get<qint64>(); }

    // Working Monday to Friday from..to (Mon = 0).
    qint64 addTherapist(const char* first, const char* from = "08:00:00", const char* to = "16:00:00", bool active = true,
                        std::vector<int> weekdays = {0, 1, 2, 3, 4})
    {
        // The therapist has to be stored first, because the working hours below refer to the id
        // the backend assigns.
        const qint64 id = idOf(seed(QStringLiteral("therapist"), Row{{"first_name", first}, {"last_name", "Therapeut"},
                                                        {"office_id", officeA}, {"active", active}, {"roles", "physiotherapist"}}));
        Row hours = Row::array();
        for (const int weekday : weekdays)
            hours.push_back(Row{{"therapist_id", id}, {"weekday", weekday}, {"start_time", from}, {"end_time", to},
                                {"week_index", 0}, {"office_id", officeA}});
        // An empty weekday list creates a therapist without any working hours, and no seed call is
        // made for them. The default list gives five rows, one per day, all with the same times.
        if (!hours.empty())
            seed(QStringLiteral("therapist_working_hours"), hours);
        return id;
    }

    qint64 addPatient(const char* last = "Brandt", const char* email = nullptr)
    {
        Row row{{"first_name", "Vera"}, {"last_name", last}, {"office_id", officeA}};
        // Without an address the key is left out of the row altogether, and the backend decides
        // what the column holds.
        if (email)
            row["email"] = email;
        return idOf(seed(QStringLiteral("patient"), row));
    }

    // Stored as the application writes it: in UTC.
    qint64 addAppointment(qint64 patient, qint64 therapist, const DateTime& start, int minutes = 30,
                          const char* status = "planned", std::optional<qint64> prescription = std::nullopt)
    {
        // The end is the start plus the length, computed before both are converted: 18:30 and 45
        // minutes give 19:15. Status and the two flags are set explicitly, so by default the row
        // is a planned, visible appointment.
        Row row{{"office_id", officeA}, {"patient_id", patient}, {"therapist_id", therapist},
                {"start", start.toUtc().toIso8601String().toStdString()},
                {"end", start.add(std::chrono::minutes(minutes)).toUtc().toIso8601String().toStdString()},
                {"status", status}, {"type", "physiotherapie"}, {"blocker", false}, {"deleted", false}};
        // The link is written only on request. Appointments seeded without it do not turn up in
        // prescriptionWithAppointments().
        if (prescription)
            row["prescription_id"] = *prescription;
        return idOf(seed(QStringLiteral("appointment"), row));
    }

    // The number is only what the prescription allows for; no appointments are created. A test
    // adds those itself with addAppointment() and this id.
    qint64 addPrescription(qint64 patient, int numberOfAppointments)
    {
        return idOf(seed(QStringLiteral("prescription"), Row{{"office_id", officeA}, {"patient_id", patient},
                                                 {"number_of_appointments", numberOfAppointments}}));
    }

    // Mirrors every table the calendar reads.
    void load()
    {
        // Each transfer is run to its end before the next one starts. Calling load() again later
        // is how rows seeded in the meantime get into the local tables.
        run(entities.initialLoadFromRemote<Therapist>());
        run(entities.initialLoadFromRemote<Patient>());
        run(entities.initialLoadFromRemote<Prescription>());
        run(entities.initialLoadFromRemote<Appointment>());
        run(entities.initialLoadFromRemote<CalendarDayNote>());
        run(children.initialLoadFromRemote<TherapistWorkingHour>());
        run(children.initialLoadFromRemote<TherapistShift>());
        run(children.initialLoadFromRemote<TherapistAbsence>());
        run(children.initialLoadFromRemote<TherapistMeeting>());
        settle();
        // Drops the requests the loading itself caused, so what a test finds recorded afterwards
        // comes from its own actions.
        controls.clearRequests();
    }

    // The appointment of the joined list (the calendar's event payloads).
    AppointmentWithDetails details(qint64 id)
    {
        // Events without a payload are passed over, as they belong to no appointment. An unknown
        // id throws, which fails the test with a message where an empty result might go unnoticed.
        for (const AppointmentEvent& event : calendar->mainEventStore.events()) {
            if (event.payload && event.payload->appointment.id == id)
                return *event.payload;
        }
        throw std::runtime_error("no such appointment in the store");
    }

    // Reads the mirrored row, so it shows a change once it has been written locally. The row must
    // exist, because the result is dereferenced without a check.
    Appointment local(qint64 id) { return *lumrik::test::firstValue(database.db->appointmentDao().observeById(id)); }

    // Reads the backend's row, the counterpart to local(). Comparing the two shows whether a local
    // change has been sent. It expects exactly one row with this id.
    Row remote(qint64 id)
    {
        return run(service.from(QStringLiteral("appointment")).select().eq(QStringLiteral("id"), id).single());
    }

    // Keeps the order of the selection, so comparing with a list checks the order of the columns
    // as well as their members. A therapist without an id appears as 0.
    QList<qint64> selectedIds(const CalendarViewModel& viewModel) const
    {
        QList<qint64> ids;
        for (const Therapist& therapist : viewModel.state().selectedTherapists)
            ids << therapist.id.value_or(0);
        return ids;
    }

    // Counts calls of the server function, not mails: one call counts once however many
    // appointments its body names.
    int changeMailRequests() const
    {
        return int(controls.serverFunctionBodies(QStringLiteral("send_appointment_change_emails")).size());
    }
};

} // namespace calendar_test
