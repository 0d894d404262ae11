// The calendar's day heads (holidays and notes), the quick-view panel with its keys, and printing without
// the PDF writers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/ui/office/navigation/routes.h"
#include "tests/app/calendar/calendar_view_model_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using calendar_test::CalendarViewModelWorld;

namespace {

// Both days are local midnights, so adding hours to them gives the wall-clock time of a tile.
const DateTime kGoodFriday = DateTime::local(2025, 4, 18);
const DateTime kQuickViewMonday = DateTime::local(2025, 5, 19);

// Delivers the key at once to the given widget, whether or not it has the focus. `sendEvent` does
// not take ownership, so the event can live on the stack.
void pressKey(QWidget* target, int key, bool autoRepeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

// A writer that finishes only once `release` has a value.
QCoro::Task<bool> slowWriter(int* calls, std::shared_ptr<BehaviorSubject<bool>> release)
{
    // Counted before the first wait, so a test can see that the writer was started while it is
    // still unfinished.
    ++*calls;
    // A BehaviorSubject made without a value emits nothing until `add`, which is what holds the
    // writer here. The shared pointer is a by-value parameter, so the coroutine keeps the subject
    // alive while it waits.
    const bool made = co_await first(Stream<bool>(*release));
    co_return made;
}

} // namespace

TEST(CalendarDayNotesTz, HolidaysAndNotesMakeTheDayHeads)
{
    CalendarViewModelWorld world;
    world.addTherapist("Anna");
    world.load();
    world.setOffice();
    auto viewModel = world.makeViewModel();
    viewModel->jumpToDate(kGoodFriday);

    // The dialog double hands out one prepared answer per opening. The spaces around this one are
    // gone from the note expected below.
    world.dialogs->dayNoteAnswers = {u"  Praxis zu "_s};
    world.run(viewModel->openDayNoteDialog(kGoodFriday));
    world.settle();
    // The dialog gets the existing note, still empty, and the holiday's name separately, so the
    // name is not part of the text being edited.
    EXPECT_EQ(world.dialogs->shown, QStringList{u"day note:  | Karfreitag"_s});
    EXPECT_EQ(viewModel->noteForDay(kGoodFriday), std::optional<QString>(u"Karfreitag • Praxis zu"_s));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Tagesnotiz gespeichert."_s});

    // Blank notes written elsewhere: the holiday keeps its label, a plain day gets no entry.
    for (const DateTime& day : {kGoodFriday, DateTime::local(2025, 4, 16)}) {
        CalendarDayNote blank;
        // Gives the two rows different ids, 918 and 916. Writing through the DAO goes past the
        // dialog, which is how a note of only spaces can be stored at all.
        blank.id = 900 + day.day();
        blank.officeId = world.officeA;
        blank.date = day;
        blank.note = u"   "_s;
        world.run(world.entities.getConfig<CalendarDayNote>().dao->insertOrUpdate(blank));
    }
    world.settle();
    EXPECT_EQ(viewModel->noteForDay(kGoodFriday), std::optional<QString>(u"Karfreitag"_s));
    EXPECT_EQ(viewModel->noteForDay(DateTime::local(2025, 4, 16)), std::nullopt);
    // Looks at the map itself, since `noteForDay` alone would not tell a missing entry from a
    // blank one that it filters out.
    EXPECT_FALSE(viewModel->state().dayNotesByDate.contains(u"2025-04-16"_s));
}

TEST(CalendarDayNotesTz, SavingChangingAndDeleting)
{
    CalendarViewModelWorld world;
    world.setOffice();
    auto viewModel = world.makeViewModel();
    const DateTime wednesday = DateTime::local(2025, 5, 14);

    // One answer for each of the four openings, and their order matters: empty with no note does
    // nothing, "Team" adds the note, "Team um 9" changes it, and the blank text deletes it.
    world.dialogs->dayNoteAnswers = {u""_s, u"Team"_s, u"Team um 9"_s, u"  "_s};
    world.run(viewModel->openDayNoteDialog(wednesday));
    EXPECT_TRUE(world.toasts->shown.empty()) << "an empty text without a note does nothing";
    world.run(viewModel->openDayNoteDialog(wednesday));
    world.settle();
    world.run(viewModel->openDayNoteDialog(wednesday));
    world.settle();
    EXPECT_EQ(viewModel->noteForDay(wednesday), std::optional<QString>(u"Team um 9"_s));
    // Counts the stored rows, because the view model shows one text per day and could hide a
    // second row.
    EXPECT_EQ(world.run(world.service.from(u"calendar_day_note"_s).select().list()).size(), 1u) << "changed, not added";
    world.run(viewModel->openDayNoteDialog(wednesday));
    world.settle();
    EXPECT_EQ(viewModel->noteForDay(wednesday), std::nullopt);
    // Adding and changing give the same message. With the silent first opening, four dialogs make
    // three messages.
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"info: Tagesnotiz gespeichert."_s, u"info: Tagesnotiz gespeichert."_s,
                                                         u"info: Tagesnotiz gelöscht."_s}));
}

TEST(CalendarDayNotesTz, WithoutThePracticeNothingIsWritten)
{
    // `setOffice` is deliberately not called, so the dialog's answer has no practice to be stored
    // under.
    CalendarViewModelWorld world;
    auto viewModel = world.makeViewModel();
    world.dialogs->dayNoteAnswers = {u"Team"_s};
    world.run(viewModel->openDayNoteDialog(DateTime::local(2025, 5, 14)));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Praxisdaten konnten nicht geladen werden."_s});
    EXPECT_TRUE(world.run(world.service.from(u"calendar_day_note"_s).select().list()).empty());
}

namespace {

// Anna and Ben; on Monday 19 May Anna at 9:00 and 10:00, Ben at 9:30 and a blocker of Anna at 11:00; on
// Thursday 22 May Anna at 8:00 and 14:00. All on one prescription.
struct QuickViewWorld : CalendarViewModelWorld {
    // Member initialisers run in the order of declaration, after the base world is built.
    // Therapists, patient and prescription must stay above the appointments that use their ids.
    qint64 anna = addTherapist("Anna");
    qint64 ben = addTherapist("Ben");
    qint64 patient = addPatient();
    qint64 prescription = addPrescription(patient, 10);
    // The appointments that carry `prescription` are this one, Anna's at 10:00, Ben's at 9:30 and
    // the two on Thursday. That makes the 5 the tests expect in the panel and the dialog.
    qint64 annaNine = addAppointment(patient, anna, kQuickViewMonday.add(9h), 30, "planned", prescription);
    qint64 annaTen = addAppointment(patient, anna, kQuickViewMonday.add(10h), 30, "planned", prescription);
    qint64 benHalfPastNine = addAppointment(patient, ben, kQuickViewMonday.add(9h + 30min), 30, "planned", prescription);
    // Has no prescription, so the quick view cannot show it and the arrow keys pass over it.
    qint64 annaWithout = addAppointment(patient, anna, kQuickViewMonday.add(12h));
    qint64 thursdayEight = addAppointment(patient, anna, DateTime::local(2025, 5, 22, 8), 30, "planned", prescription);
    qint64 thursdayTwo = addAppointment(patient, anna, DateTime::local(2025, 5, 22, 14), 30, "planned", prescription);
    // Its prescription row is seeded with just an office, a patient and the type "orphan". The
    // appointment does have a prescription id, but opening it still leads to the appointment's
    // page.
    qint64 orphan = addAppointment(patient, ben, kQuickViewMonday.add(15h), 30, "planned",
                                   idOf(seed(QStringLiteral("prescription"),
                                             Row{{"office_id", officeA}, {"patient_id", patient}, {"type", "orphan"}})));
    qint64 blocker = 0;
    // Declared in the derived struct, so it is destroyed before the base world with the session,
    // dialogs and services it was made from.
    std::unique_ptr<CalendarViewModel> viewModel;
    // Does not own the field; its Qt parent, the screen, deletes it.
    QLineEdit* search = nullptr;

    QuickViewWorld()
    {
        // Seeded as a raw row because a blocker has no patient. The times are written as UTC text.
        blocker = idOf(seed(u"appointment"_s, Row{{"office_id", officeA}, {"therapist_id", anna}, {"patient_id", nullptr},
                                   {"start", kQuickViewMonday.add(11h).toUtc().toIso8601String().toStdString()},
                                   {"end", kQuickViewMonday.add(11h + 30min).toUtc().toIso8601String().toStdString()},
                                   {"status", "planned"}, {"type", "physiotherapie"}, {"blocker", true}, {"deleted", false}}));
        // All rows, the blocker included, are seeded before `load`. The view model is made once
        // data and office are there, and then moved to the Monday on which the tests begin.
        load();
        setOffice();
        viewModel = makeViewModel();
        viewModel->jumpToDate(kQuickViewMonday);
    }

    // Empty while the panel is closed, so a test can compare it directly with an id or with
    // `nullopt`.
    std::optional<qint64> shown() const
    {
        const auto& appointment = viewModel->quickViewAppointment();
        return appointment ? appointment->appointment.id : std::nullopt;
    }

    // Leaves the choice of panel or dialog to the view model's default, which depends on the
    // layout. Tests that need one of them call `openAppointmentQuickView` with a flag.
    void open(qint64 id)
    {
        run(viewModel->openAppointmentQuickView(details(id)));
        settle();
    }

    // Without a target the key goes to the screen, as if no text field were involved. It is always
    // a fresh press; a repeated one needs `pressKey` directly.
    void key(int key, QWidget* target = nullptr)
    {
        pressKey(target ? target : screen.get(), key);
        settle();
    }
};

} // namespace

TEST(CalendarQuickViewTz, OpensThePanelOrElseTheAppointment)
{
    QuickViewWorld world;
    world.open(world.annaWithout);
    EXPECT_EQ(world.shown(), std::nullopt);
    ASSERT_EQ(world.routes.size(), 1u) << "without prescription: the appointment's page";
    // Only the route's name is compared, so default arguments are enough to build the expected
    // route.
    EXPECT_EQ(world.routes[0].name, AppointmentDetailRoute(AppointmentDetailRouteArgs{}).name);

    world.open(world.orphan);
    EXPECT_EQ(world.routes.size(), 2u) << "an orphan prescription: the appointment's page";
    world.open(world.blocker);
    // The count stays at 2: a blocker opens no page.
    EXPECT_EQ(world.routes.size(), 2u);
    ASSERT_EQ(world.dialogs->shown.size(), 1);
    EXPECT_TRUE(world.dialogs->shown[0].startsWith(u"blocker: "_s)) << "a blocker: its dialog";
    EXPECT_EQ(world.shown(), std::nullopt);

    world.open(world.annaNine);
    EXPECT_EQ(world.shown(), world.annaNine);
    // Stops the test here if there is no prescription, as the next line dereferences it.
    ASSERT_TRUE(world.viewModel->quickViewPrescription());
    EXPECT_EQ(world.viewModel->quickViewPrescription()->appointments.size(), 5u);
    EXPECT_TRUE(world.session->hasActiveQuickView());

    // A second calendar's panel closes the first one.
    auto second = world.makeViewModel();
    // The second view model comes from the same world and shares its session, which allows one
    // active quick view at a time.
    world.run(second->openAppointmentQuickView(world.details(world.annaTen)));
    world.settle();
    EXPECT_EQ(world.shown(), std::nullopt);
    EXPECT_TRUE(second->quickViewAppointment());
    second->closeActiveQuickView();
    EXPECT_FALSE(second->quickViewAppointment());
}

TEST(CalendarQuickViewTz, ArrowsStepThroughColumnsAndDays)
{
    QuickViewWorld world;
    world.open(world.annaNine);
    world.key(Qt::Key_Down);
    EXPECT_EQ(world.shown(), world.annaTen);
    world.key(Qt::Key_Down);
    EXPECT_EQ(world.shown(), world.annaTen) << "the last of the column stays; blockers and tiles without prescription are skipped";
    // Goes back to 9:00 first, so that the step to the right is measured from there: Ben's 9:30 is
    // half an hour away.
    world.key(Qt::Key_Up);
    world.key(Qt::Key_Right);
    EXPECT_EQ(world.shown(), world.benHalfPastNine) << "the nearest tile of the next column";
    world.key(Qt::Key_Right);
    // Ben's is the last column, and Tuesday and Wednesday have no tiles, so the step lands on
    // Thursday. Measured from 9:30, 8:00 is one and a half hours away and 14:00 four and a half.
    EXPECT_EQ(world.shown(), world.thursdayEight) << "past the last column: the next day with tiles, the nearest one";
    EXPECT_EQ(world.viewModel->state().selectedDate.toLocal().toQDate(), QDate(2025, 5, 22)) << "the calendar jumps";
    world.key(Qt::Key_Left);
    // All columns of the Monday compete, not just the last one: from 8:00, Anna's 9:00 is one hour
    // away and Ben's 9:30 one and a half.
    EXPECT_EQ(world.shown(), world.annaNine) << "back across the first column: the nearest of the last day with tiles";
}

TEST(CalendarQuickViewTz, TextFieldsKeepTheirArrowsAndEscapeCloses)
{
    QuickViewWorld world;
    auto* search = new QLineEdit(world.screen.get());
    search->show();
    world.search = search;
    world.search->setText(u"Anna"_s);
    // `setText` leaves the cursor at the end, where the right arrow could not move it. From 0 it
    // can go to 1 with the panel closed and to 2 with it open.
    world.search->setCursorPosition(0);
    world.key(Qt::Key_Right, world.search);
    EXPECT_EQ(world.search->cursorPosition(), 1) << "closed: nothing taken";

    world.open(world.annaNine);
    // Qt reports a focus widget only within the active window, so the window is activated before
    // the field is focused.
    QApplication::setActiveWindow(world.screen.get());
    world.search->setFocus();
    // Without real focus the following checks would say nothing about a focused field, so the test
    // stops here.
    ASSERT_EQ(QApplication::focusWidget(), world.search);
    world.key(Qt::Key_Right, world.search);
    EXPECT_EQ(world.search->cursorPosition(), 2) << "the focused field keeps its arrows";
    EXPECT_EQ(world.shown(), world.annaNine);

    // A held arrow key, sent as auto-repeat, does not move the panel from the field either.
    pressKey(world.search, Qt::Key_Down, true);
    world.settle();
    EXPECT_EQ(world.shown(), world.annaNine);
    world.key(Qt::Key_Escape, world.search);
    EXPECT_EQ(world.shown(), std::nullopt) << "Escape closes even from the field";
    // Closing clears the session's mark together with the panel's appointment.
    EXPECT_FALSE(world.session->hasActiveQuickView());
}

TEST(CalendarPrintingTz, WithoutTheWritersTheFailureIsTold)
{
    QuickViewWorld world;
    world.run(world.viewModel->printDayPlan(kQuickViewMonday));
    // The overview is printed from the open quick view, so an appointment is opened first; the day
    // plan needs only a date. Neither writer is set in this world, and each print ends in its own
    // error message.
    world.open(world.annaNine);
    world.run(world.viewModel->printQuickViewAppointments());
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"error: Tagesplan konnte nicht erstellt werden."_s,
                                                         u"error: Terminübersicht konnte nicht erstellt werden."_s}));
}

TEST(CalendarPrintingTz, ASecondDayPlanWaitsForTheFirst)
{
    CalendarViewModelWorld world;
    world.setOffice();
    int calls = 0;
    auto release = std::make_shared<BehaviorSubject<bool>>();
    // The lambda refers to `calls` on the test's stack, so the first print must be finished before
    // the test returns. It shares ownership of `release` with the writers it starts.
    world.dayPlanPdf = [&calls, release](DateTime, std::vector<TherapistWithDetails>, std::vector<AppointmentWithDetails>) {
        return slowWriter(&calls, release);
    };
    auto viewModel = world.makeViewModel();
    // A QCoro task starts running when it is called, so this print is already waiting in the
    // writer when the second one is asked for.
    QCoro::Task<void> printing = viewModel->printDayPlan(kQuickViewMonday);
    world.run(viewModel->printDayPlan(kQuickViewMonday));
    EXPECT_EQ(calls, 1) << "the second print does nothing while the first runs";
    // `false` reports that no plan was made. The first print then ends with the error message, the
    // only one, as the ignored second print says nothing.
    release->add(false);
    world.run(std::move(printing));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"error: Tagesplan konnte nicht erstellt werden."_s});
    // The subject still holds `false` and replays it, so this writer finishes without another
    // `add`.
    world.run(viewModel->printDayPlan(kQuickViewMonday));
    EXPECT_EQ(calls, 2) << "after it ended a new print runs";
}

// As a dialog (asked for, or by default in the narrow layout) the quick view shows the prescription read on
// opening and leaves the panel's fields and keys alone.
TEST(CalendarQuickViewTz, TheDialogVariantKeepsNoPanelState)
{
    QuickViewWorld world;
    // The explicit `false` asks for the dialog although the layout is wide. The appointment count
    // in the recorded text comes from the prescription that was read.
    world.run(world.viewModel->openAppointmentQuickView(world.details(world.annaNine), false));
    world.settle();
    ASSERT_EQ(world.dialogs->shown.size(), 1);
    EXPECT_EQ(world.dialogs->shown[0], u"quick view: %1 | 5 appointments"_s.arg(world.annaNine));
    EXPECT_EQ(world.shown(), std::nullopt);
    EXPECT_FALSE(world.session->hasActiveQuickView());

    // From here the default used by `open` is the dialog, without a flag.
    world.viewModel->setNarrowLayout(true);
    world.open(world.annaTen);
    ASSERT_EQ(world.dialogs->shown.size(), 2);
    EXPECT_EQ(world.dialogs->shown[1], u"quick view: %1 | 5 appointments"_s.arg(world.annaTen));
    EXPECT_EQ(world.shown(), std::nullopt);

    // An explicit `true` outweighs the narrow layout.
    world.run(world.viewModel->openAppointmentQuickView(world.details(world.annaTen), true));
    world.settle();
    EXPECT_EQ(world.shown(), world.annaTen) << "the panel when asked for";
    world.viewModel->closeQuickView();
}
