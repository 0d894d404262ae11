/*
 * Checks the rooms view model and the appointment requests view model against fakes, with no
 * database or real time. In both, a world struct feeds rows through a subject, hands the view
 * model callbacks that record what it writes, and collects toasts. A test adds rows and flushes
 * the scheduler before it reads the state. An action goes through run, which drives its coroutine
 * on the fake clock, after which the test compares the recorded writes and the toasts.
 */
#include <gtest/gtest.h>

#include "app/ui/office/screens/appointmentrequests/appointment_requests_view_model.h"
#include "app/ui/office/screens/rooms/rooms_view_model.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Office 1 is also what getOfficeId answers in RoomsWorld.
Room room(qint64 id, const QString& name)
{
    Room r;
    r.id = id;
    r.name = name;
    r.officeId = 1;
    return r;
}

// The rooms over a subject; adding answers after a delay so that a second click can come in between.
struct RoomsWorld {
    FakeClock clock;
    // The scheduler is built from the clock, so the clock has to be declared before it.
    FakeScheduler scheduler{clock};
    BehaviorSubject<std::vector<Room>> rooms;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::vector<Room> added;
    std::vector<Room> updated;
    std::vector<qint64> removed;
    std::unique_ptr<RoomsViewModel> vm;

    RoomsWorld()
    {
        RoomsViewModel::Dependencies d{.rooms = rooms};
        d.add = [this](Room r) -> QCoro::Task<std::optional<Room>> {
            co_await scheduler.delay(100ms);
            // Recorded before the id is set, so added shows the room as the view model passed it
            // and not the stored form with id 99.
            added.push_back(r);
            r.id = 99;
            co_return r;
        };
        d.update = [this](Room r) -> QCoro::Task<bool> {
            updated.push_back(r);
            co_return true;
        };
        d.remove = [this](qint64 id) -> QCoro::Task<bool> {
            removed.push_back(id);
            co_return true;
        };
        d.getOfficeId = []() -> QCoro::Task<qint64> { co_return 1; };
        d.toasts = toasts;
        vm = std::make_unique<RoomsViewModel>(std::move(d));
    }
    // The callbacks capture this, so the view model has to go while the members still exist.
    // Draining the events afterwards lets queued work end before the scheduler and the vectors are
    // destroyed.
    ~RoomsWorld()
    {
        vm->dispose();
        vm.reset();
        lumrik::test::drainEvents();
    }
    void run(QCoro::Task<void> task) { lumrik::test::runOnFakeTime(scheduler, std::move(task)); }
};

} // namespace

TEST(Rooms, SortsByNameIgnoringCase)
{
    RoomsWorld world;
    world.rooms.add({room(1, u"b"_s), room(2, u"A"_s), room(3, u"c"_s)});
    // Delivers the added list to the view model; the state is read only after that.
    world.scheduler.flush();
    QStringList names;
    for (const Room& r : world.vm->state().rooms)
        names << r.name;
    EXPECT_EQ(names, (QStringList{u"A"_s, u"b"_s, u"c"_s}));
}

TEST(Rooms, CreatesOnceRefusesDuplicatesAndIgnoresBlanks)
{
    RoomsWorld world;
    world.rooms.add({room(1, u"Raum A"_s), room(2, u"Raum B"_s)});
    world.scheduler.flush();
    // The name is compared without its outer blanks and without regard to case, so " raum a "
    // collides with "Raum A" and gives an error toast instead of a write.
    world.run(world.vm->addRoom(u" raum a "_s));
    // A blank name ends without a write and without a toast, both here and when renaming. The full
    // toast list at the end of the test would show an extra one.
    world.run(world.vm->addRoom(u"   "_s));
    world.run(world.vm->renameRoom(room(1, u"Raum A"_s), u"  "_s));
    EXPECT_TRUE(world.added.empty());
    EXPECT_TRUE(world.updated.empty());

    // A double click: the second start finds the first still running.
    QCoro::Task<void> first = world.vm->addRoom(u" Behandlung 3 "_s);
    // QCoro tasks start when they are called, so the first is already waiting in the 100 ms delay
    // of add when this one starts. It then ends without a write, which leaves exactly one added
    // room.
    QCoro::Task<void> second = world.vm->addRoom(u"Behandlung 3"_s);
    world.run(std::move(second));
    world.run(std::move(first));
    ASSERT_EQ(world.added.size(), 1u);
    EXPECT_EQ(world.added[0].name, u"Behandlung 3"_s);

    // Renaming to another room's name is allowed.
    world.run(world.vm->renameRoom(room(1, u"Raum A"_s), u"Raum B"_s));
    ASSERT_EQ(world.updated.size(), 1u);
    EXPECT_EQ(world.updated[0].name, u"Raum B"_s);
    world.run(world.vm->deleteRoom(room(2, u"Raum B"_s)));
    EXPECT_EQ(world.removed, std::vector<qint64>{2});
    // Compared in full and in order: the one error belongs to " raum a ", and the refused second
    // click adds nothing.
    EXPECT_EQ(world.toasts->shown,
              (std::vector<QString>{u"error: Ein Raum mit diesem Namen existiert bereits."_s, u"info: Raum wurde erstellt."_s,
                                    u"info: Raum wurde aktualisiert."_s, u"info: Raum wurde gelöscht."_s}));
}

namespace {

// Builds a 30 minute appointment. The status reason is filled so that the tests can tell whether
// an action keeps it or clears it.
AppointmentWithDetails request(qint64 id, const DateTime& start, const char* status = "requested",
                               std::optional<QString> email = std::nullopt)
{
    AppointmentWithDetails row;
    row.appointment.id = id;
    row.appointment.officeId = 1;
    row.appointment.start = start;
    row.appointment.end = start.add(30min);
    row.appointment.status = QString::fromLatin1(status);
    row.appointment.statusReason = u"Online gebucht"_s;
    row.patient.firstName = u"Mia"_s;
    row.patient.lastName = u"Zorn"_s;
    row.patient.email = std::move(email);
    row.therapist.firstName = u"Anna"_s;
    return row;
}

struct RequestsWorld {
    // The clock stands at 09:00 on 2 March 2026; whether a request counts as past is measured
    // against this.
    FakeClock clock{DateTime::local(2026, 3, 2, 9).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    BehaviorSubject<std::vector<AppointmentWithDetails>> appointments;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::vector<Appointment> written;
    // What update returns. With false the write is still recorded, but the view model sees it as
    // refused.
    bool answer = true;
    std::unique_ptr<AppointmentRequestsViewModel> vm;

    RequestsWorld()
    {
        AppointmentRequestsViewModel::Dependencies d{.appointments = appointments};
        d.update = [this](Appointment a) -> QCoro::Task<bool> {
            co_await scheduler.delay(100ms);
            written.push_back(a);
            co_return answer;
        };
        d.toasts = toasts;
        d.clock = &clock;
        vm = std::make_unique<AppointmentRequestsViewModel>(std::move(d));
    }
    // Same order as in RoomsWorld: the view model holds a pointer to clock and callbacks on this,
    // so it is disposed and released before the members go.
    ~RequestsWorld()
    {
        vm->dispose();
        vm.reset();
        lumrik::test::drainEvents();
    }
    void run(QCoro::Task<void> task) { lumrik::test::runOnFakeTime(scheduler, std::move(task)); }
};

} // namespace

TEST(AppointmentRequests, ListsOpenRequestsEarliestFirst)
{
    RequestsWorld world;
    AppointmentWithDetails deleted = request(3, DateTime::local(2026, 3, 3, 8));
    deleted.appointment.deleted = true;
    // Row 3 at 08:00 is deleted and row 4 at 09:00 is already planned. Both start before row 2, so
    // they would lead the list if the filter let them through. Of the rest, row 2 on 3 March comes
    // before row 1 on 4 March.
    world.appointments.add({request(1, DateTime::local(2026, 3, 4, 10)), request(2, DateTime::local(2026, 3, 3, 10)),
                            deleted, request(4, DateTime::local(2026, 3, 3, 9), "planned")});
    world.scheduler.flush();
    std::vector<qint64> ids;
    for (const AppointmentWithDetails& row : world.vm->state().requests)
        ids.push_back(*row.appointment.id);
    EXPECT_EQ(ids, (std::vector<qint64>{2, 1}));
}

TEST(AppointmentRequests, ConfirmsAndDeclines)
{
    struct Case {
        const char* name;
        // A missing and a blank address both lead to the short toast; only a real one adds the
        // sentence about the notification.
        std::optional<QString> email;
        bool answer;
        const char* toast;
    };
    const Case cases[] = {
        {"no e-mail", std::nullopt, true, "info: Termin bestätigt."},
        {"blank e-mail", u"  "_s, true, "info: Termin bestätigt."},
        {"e-mail", u"mia@example.org"_s, true, "info: Termin bestätigt. Der Patient erhält in Kürze eine Benachrichtigung."},
        {"refused by the overlap rule", std::nullopt, false,
         "error: Fehler beim Bestätigen. Der Zeitraum ist möglicherweise bereits belegt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so the counts of writes and toasts start at zero.
        RequestsWorld world;
        world.answer = c.answer;
        world.run(world.vm->confirm(request(1, DateTime::local(2026, 3, 3, 10), "requested", c.email)));
        // Holds for the refused case too: the view model does not check for overlaps beforehand
        // but tries the write and reacts to the answer.
        ASSERT_EQ(world.written.size(), 1u);
        EXPECT_EQ(world.written[0].status, u"planned"_s);
        EXPECT_EQ(world.written[0].statusReason, std::optional<QString>(u"Online gebucht"_s));
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{QString::fromUtf8(c.toast)});
        // The id has to be released after a refusal as well, or the request would stay marked as
        // processing.
        EXPECT_TRUE(world.vm->processingIds().empty());
    }

    RequestsWorld world;
    world.run(world.vm->decline(request(1, DateTime::local(2026, 3, 3, 10))));
    ASSERT_EQ(world.written.size(), 1u);
    EXPECT_EQ(world.written[0].status, u"canceledByOffice"_s);
    // Declining clears the reason, while confirming keeps "Online gebucht".
    EXPECT_EQ(world.written[0].statusReason, std::nullopt);
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Terminanfrage abgelehnt."_s});
}

TEST(AppointmentRequests, APastRequestCanOnlyBeDeclinedAndASecondConfirmWaits)
{
    RequestsWorld world;
    // One minute before the clock's 09:00, so the start has just passed.
    const AppointmentWithDetails past = request(1, DateTime::local(2026, 3, 2, 8, 59));
    EXPECT_TRUE(world.vm->isExpired(past));
    world.run(world.vm->confirm(past));
    EXPECT_TRUE(world.written.empty());
    ASSERT_EQ(world.toasts->shown.size(), 1u);
    EXPECT_TRUE(world.toasts->shown[0].startsWith(u"error: Der angefragte Termin liegt in der Vergangenheit"_s));
    // The expiry check applies to confirm alone; declining still writes, which brings the count to
    // 1.
    world.run(world.vm->decline(past));
    EXPECT_EQ(world.written.size(), 1u);

    const AppointmentWithDetails upcoming = request(2, DateTime::local(2026, 3, 3, 10));
    // Runs as far as the delay in update, so the request is marked as processing before anything
    // has been written.
    QCoro::Task<void> first = world.vm->confirm(upcoming);
    EXPECT_TRUE(world.vm->isProcessing(upcoming));
    world.run(world.vm->confirm(upcoming));
    world.run(std::move(first));
    // One write from the decline and one from the first confirm; the confirm started in between
    // added none.
    EXPECT_EQ(world.written.size(), 2u);
    EXPECT_FALSE(world.vm->isProcessing(upcoming));
}
