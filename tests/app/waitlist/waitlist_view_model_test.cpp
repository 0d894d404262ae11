/*
 * Drives a WaitlistViewModel over hand-fed subjects and coroutine fakes, and checks the order of
 * its list, the failures it reports and where opening an entry leads; the pills are checked
 * directly through waitlistPill(). ListWorld owns the inputs, the view model and what the fakes
 * record. A test seeds the subjects, flushes the scheduler with settle() and passes one of the
 * view model's tasks to run(). The fakes answer from fields such as match, bookingAnswer and
 * removeAnswer, so these have to be set before run().
 */
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/office/screens/waitlist/waitlist_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/waitlist/waitlist_matching_world.h"
#include "tests/support/fake_time.h"

using namespace waitlist_test;

namespace {

// The list over subjects on Monday 02.03.2026, 09:00, with a recording planner, booking and removal.
struct ListWorld {
    // Has to stay above the scheduler, which is built from it: members are initialised in the
    // order they are declared.
    FakeClock clock{DateTime::local(2026, 3, 2, 9).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    // The one subject without a start value, so the view model begins with no list at all until a
    // test adds one or an error.
    BehaviorSubject<std::vector<WaitlistEntry>> entries;
    BehaviorSubject<std::vector<Patient>> patients{std::vector<Patient>{}};
    BehaviorSubject<std::vector<Therapist>> therapists{std::vector<Therapist>{}};
    BehaviorSubject<std::set<qint64>> matched{std::set<qint64>{}};
    BehaviorSubject<std::vector<PatientWithDetails>> patientsWithDetails{std::vector<PatientWithDetails>{}};
    BehaviorSubject<std::vector<PrescriptionWithDetails>> prescriptions{std::vector<PrescriptionWithDetails>{}};
    BehaviorSubject<std::vector<Invoice>> invoices{std::vector<Invoice>{}};
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // What findFirstMatch answers. Left empty, the search finds nothing, even for an entry whose
    // id is in matched.
    std::optional<WaitlistMatch> match;
    std::vector<TerminplannerOptions> planned;
    std::vector<DateTime> booked;
    bool bookingAnswer = true;
    std::vector<qint64> removed;
    bool removeAnswer = true;
    std::vector<QString> asked;
    QWidget screen;
    std::unique_ptr<WaitlistViewModel> vm;

    ListWorld()
    {
        // The lambdas below capture this, so a ListWorld has to stay at the address where it was
        // built; the tests keep it as a local variable.
        WaitlistViewModel::Dependencies d{
            .entries = entries,
            .patients = patients,
            .therapists = therapists,
            .matchedEntryIds = matched,
            .findFirstMatch = [this](WaitlistEntry) -> QCoro::Task<std::optional<WaitlistMatch>> { co_return match; },
            .patientsWithDetails = patientsWithDetails,
            .prescriptions = prescriptions,
            .invoices = invoices,
        };
        // Ends without suspending, as if the planner had been closed at once; only the options are
        // kept for the test.
        d.openTerminplanner = [this](PatientWithDetails, QWidget*, TerminplannerOptions options) -> QCoro::Task<void> {
            planned.push_back(options);
            co_return;
        };
        d.createAppointmentForSlot = [this](QWidget*, std::optional<int>, PrescriptionWithDetails, PatientWithDetails,
                                            std::optional<qint64>, DateTime start) -> QCoro::Task<bool> {
            booked.push_back(start);
            co_return bookingAnswer;
        };
        d.removeEntry = [this](qint64 id) -> QCoro::Task<bool> {
            removed.push_back(id);
            co_return removeAnswer;
        };
        // Answers yes to every question, so the tests follow the confirmed path; the text is kept
        // to compare its wording.
        d.confirm = [this](QWidget*, QString, QString text, QString, bool) -> QCoro::Task<bool> {
            asked.push_back(text);
            co_return true;
        };
        d.toasts = toasts;
        d.clock = &clock;
        vm = std::make_unique<WaitlistViewModel>(std::move(d));
        vm->setDialogParent(&screen);
    }
    ~ListWorld()
    {
        // The view model goes first and the event loop is drained after it, while the subjects,
        // clock and records are still alive: members are destroyed only after this body, so work
        // still queued at teardown finds them.
        vm->dispose();
        vm.reset();
        lumrik::test::drainEvents();
    }

    void run(QCoro::Task<void> task) { lumrik::test::runOnFakeTime(scheduler, std::move(task)); }
    void settle() { scheduler.flush(); }

    // Puts patient 101 into both patient lists and adds therapist 1, whose name appears in the
    // confirmation text. Without a prescription that subject keeps its empty start list, which
    // leaves nothing to book on.
    void seedMia(bool withPrescription)
    {
        Patient mia = patient(101).patient;
        patients.add({mia});
        PatientWithDetails details;
        details.patient = mia;
        patientsWithDetails.add({details});
        Therapist anna;
        anna.id = 1;
        anna.firstName = u"Anna"_s;
        anna.lastName = u"Berg"_s;
        therapists.add({anna});
        if (withPrescription) {
            PrescriptionWithDetails prescription;
            prescription.prescription.id = 7;
            // Ties the prescription to the patient seeded above; it was issued five days before
            // the clock's 2 March.
            prescription.prescription.patientId = 101;
            prescription.prescription.numberOfAppointments = 6;
            prescription.prescription.createdAt = DateTime::local(2026, 2, 25);
            prescription.prescription.issueDate = DateTime::local(2026, 2, 25);
            prescriptions.add({prescription});
        }
    }
};

} // namespace

TEST(WaitlistList, SortsOpenBeforeExpiredThenUrgentThenOldest)
{
    ListWorld world;
    // Three days from 1 February ended long before the clock's 2 March, so this entry is expired.
    // Its high urgency set below must not lift it above the open ones.
    WaitlistEntry expiredUrgent = entry(1, u"immer"_s, 30, DateTime::local(2026, 2, 1), 3);
    expiredUrgent.urgency = u"high"_s;
    const WaitlistEntry newerNormal = entry(2, u"immer"_s, 30, DateTime::local(2026, 3, 1), 14);
    // With 14 days both normal entries are still open on 2 March; this one is two days older than
    // entry 2 and so comes before it.
    const WaitlistEntry olderNormal = entry(3, u"immer"_s, 30, DateTime::local(2026, 2, 27), 14);
    WaitlistEntry deleted = entry(4, u"immer"_s);
    deleted.deleted = true;
    // Added in an order that differs from the expected 3, 2, 1, so a list that is passed on
    // unsorted fails. Entry 4 is deleted and must not show up.
    world.entries.add({expiredUrgent, newerNormal, deleted, olderNormal});
    world.settle();
    std::vector<qint64> order;
    for (const WaitlistEntry& e : world.vm->state().entries)
        order.push_back(*e.id);
    EXPECT_EQ(order, (std::vector<qint64>{3, 2, 1}));
}

TEST(WaitlistList, PillsTellExpiredMatchedAndWaiting)
{
    const FakeClock clock(DateTime::local(2026, 3, 2, 9).microsecondsSinceEpoch());
    const WaitlistEntry open = entry(1, u"immer"_s, 30, DateTime::local(2026, 3, 1), 14);
    const WaitlistEntry expired = entry(2, u"immer"_s, 30, DateTime::local(2026, 2, 1), 3);
    struct Case {
        WaitlistEntry entry;
        bool matched;
        const char* label;
        const char* color;
    };
    // The first case has a match as well: expiry wins over it, so the pill does not promise a free
    // slot.
    const Case cases[] = {{expired, true, "Kein Termin", "#c34a36"},
                          {open, true, "Termin frei", "#308441"},
                          {open, false, "Wartet", "#007f96"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const WaitlistPill pill = waitlistPill(c.entry, c.matched, clock);
        EXPECT_EQ(pill.label, QString::fromUtf8(c.label));
        EXPECT_EQ(pill.color.name(), QString::fromUtf8(c.color));
        // Only asks for some text, which leaves the wording of the tooltip free to change.
        EXPECT_FALSE(pill.tooltip.isEmpty());
    }
}

// An entry that is matched, still has a slot and belongs to a patient with a prescription is
// booked directly after a question, without the planner.
TEST(WaitlistList, BooksAMatchOnTheActivePrescriptionAndRemovesTheEntry)
{
    for (bool booked : {true, false}) {
        SCOPED_TRACE(booked);
        ListWorld world;
        world.seedMia(true);
        world.bookingAnswer = booked;
        const WaitlistEntry waiting = entry(1, u"immer"_s, 30, DateTime::local(2026, 3, 1), 14);
        world.entries.add({waiting});
        world.matched.add({1});
        world.match = WaitlistMatch{1, DateTime::local(2026, 3, 5, 10, 30), 30};
        world.settle();
        world.run(world.vm->openTerminplaner(waiting));
        // Stops here if nothing was asked, because the next line reads the first element.
        ASSERT_EQ(world.asked.size(), 1u);
        EXPECT_EQ(world.asked[0], u"Mia Zorn bekommt einen Termin am 05.03.2026 um 10:30 Uhr bei Anna Berg."_s);
        EXPECT_EQ(world.booked, (std::vector<DateTime>{DateTime::local(2026, 3, 5, 10, 30)}));
        EXPECT_TRUE(world.planned.empty());
        // The entry goes only when the booking answered true. After false it stays on the list and
        // no toast claims that it was deleted.
        EXPECT_EQ(world.removed, booked ? std::vector<qint64>{1} : std::vector<qint64>{});
        EXPECT_EQ(world.toasts->shown, booked ? std::vector<QString>{u"info: Warteeintrag gelöscht."_s} : std::vector<QString>{});
    }
}

TEST(WaitlistList, PlansWhenThereIsNoPrescriptionNoMatchOrTheMatchIsGone)
{
    // matched says whether the list holds the entry's id as matched, matchFound whether the search
    // on opening still finds a slot. The last case has the first without the second.
    struct Case {
        const char* name;
        bool prescription;
        bool matched;
        bool matchFound;
        qint64 days;
        // Expected only when a slot was found but cannot be booked for want of a prescription; the
        // planner then opens on that slot and gets no number of weeks.
        std::optional<DateTime> preSelectedStart;
        std::optional<int> weeks;
    };
    const DateTime slot = DateTime::local(2026, 3, 5, 10, 30);
    // Monday 02.03.: 7 days end on Sunday (one week), 8 days reach into the next.
    const Case cases[] = {
        {"matched without prescription", false, true, true, 14, slot, std::nullopt},
        {"not matched, 7 days", true, false, false, 7, std::nullopt, 1},
        {"not matched, 8 days", true, false, false, 8, std::nullopt, 2},
        {"the match went away", true, true, false, 1, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListWorld world;
        world.seedMia(c.prescription);
        // Created on 20 February, yet the expected weeks count from the clock's Monday, 2 March: 7
        // days reach Sunday 8 March, 8 days reach Monday 9 March and so need a second week.
        WaitlistEntry waiting = entry(1, u"Mo ab 15"_s, 30, DateTime::local(2026, 2, 20), c.days);
        world.entries.add({waiting});
        world.matched.add(c.matched ? std::set<qint64>{1} : std::set<qint64>{});
        if (c.matchFound)
            world.match = WaitlistMatch{1, slot, 30};
        world.settle();
        world.run(world.vm->openTerminplaner(waiting));
        ASSERT_EQ(world.planned.size(), 1u);
        EXPECT_EQ(world.planned[0].preSelectedStart, c.preSelectedStart);
        EXPECT_EQ(world.planned[0].waitlistWeeks, c.weeks);
        EXPECT_EQ(world.planned[0].waitlistEntryId, std::optional<qint64>(1));
        EXPECT_EQ(world.planned[0].initialAvailability, std::optional<QString>(u"Mo ab 15"_s));
        EXPECT_TRUE(world.booked.empty());
    }
}

TEST(WaitlistList, ReportsFailures)
{
    ListWorld world;
    world.therapists.add({});
    // No patient was seeded, so opening this entry fails at the patient and must not reach the
    // planner.
    const WaitlistEntry unknownPatient = entry(1, u"immer"_s, 30, DateTime::local(2026, 3, 1), 14);
    world.run(world.vm->openTerminplaner(unknownPatient));
    world.removeAnswer = false;
    world.run(world.vm->deleteEntry(1));
    // An error on the entries stream itself, the third failure; the expected toasts stand in the
    // order of these three steps.
    world.entries.addError(std::make_exception_ptr(StateError(u"kaputt"_s)));
    world.settle();
    EXPECT_TRUE(world.planned.empty());
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"error: Patient konnte nicht geladen werden."_s,
                                                         u"error: Warteeintrag konnte nicht gelöscht werden."_s,
                                                         u"error: Laden der Warteliste fehlgeschlagen."_s}));
}
