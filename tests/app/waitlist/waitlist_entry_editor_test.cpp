/*
 * Tests the waitlist entry editor on three levels: its view model, the functions that turn an
 * availability text into preview events, and the screen with its fields, buttons and dialogs.
 * EditorWorld supplies the subjects and the recording callbacks, and ScreenWorld puts a real
 * screen in a window on top of it. Rows and office settings go in before open, since loading runs
 * there. The tests then type, click or save, let the scheduler settle, and read the recorded
 * writes, the toasts and the close count.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/ui/office/screens/waitlist/waitlist_availability_preview.h"
#include "app/ui/office/screens/waitlist/waitlist_entry_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/office/screens/waitlist/waitlist_entry_view_model.h"
#include "app/ui/office/screens/waitlist/waitlist_preview_events.h"
#include "platform/reactive/subjects.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/waitlist/waitlist_matching_world.h"
#include "tests/app/views/kit_support.h"
#include "platform/async/detach.h"
#include "tests/support/fake_time.h"

using namespace waitlist_test;

namespace {

// The editor over subjects on Monday 02.03.2026, 09:00, with recording writes and input log.
struct EditorWorld {
    FakeClock clock{DateTime::local(2026, 3, 2, 9).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    std::optional<Office> office = Office{};
    // Makes getOffice throw, which is how a test brings about a failed load.
    bool officeFails = false;
    BehaviorSubject<std::vector<Therapist>> therapists{std::vector<Therapist>{}};
    BehaviorSubject<std::vector<TherapistWithDetails>> therapistsWithDetails{std::vector<TherapistWithDetails>{}};
    BehaviorSubject<std::vector<WaitlistEntry>> entries{std::vector<WaitlistEntry>{}};
    BehaviorSubject<std::vector<Patient>> patients{std::vector<Patient>{}};
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::vector<WaitlistEntry> added;
    std::vector<WaitlistEntry> updated;
    std::vector<QString> logged;
    std::unique_ptr<WaitlistEntryViewModel> vm;

    // Kept apart from open so that ScreenWorld can build its own view model from the same data.
    // The callbacks capture this, so the world has to stay in place and outlive each view model
    // made from the result.
    WaitlistEntryViewModel::Dependencies dependencies()
    {
        WaitlistEntryViewModel::Dependencies d{
            .therapists = therapists,
            .therapistsWithDetails = therapistsWithDetails,
            .entries = entries,
            .patients = patients,
        };
        d.getOffice = [this]() -> QCoro::Task<std::optional<Office>> {
            if (officeFails)
                throw StateError(u"offline"_s);
            co_return office;
        };
        d.getOfficeId = []() -> QCoro::Task<qint64> { co_return 1; };
        d.add = [this](WaitlistEntry e) -> QCoro::Task<std::optional<WaitlistEntry>> {
            // Recorded before the id is set, so added holds the entry as the editor sent it.
            added.push_back(e);
            e.id = 50;
            co_return e;
        };
        d.update = [this](WaitlistEntry e) -> QCoro::Task<bool> {
            updated.push_back(e);
            co_return true;
        };
        // Succeeds without recording anything; a deletion shows in the toast and in the screen
        // closing.
        d.removeEntry = [](qint64) -> QCoro::Task<bool> { co_return true; };
        // Keeps the source and drops the logged text.
        d.logInput = [this](QString source, QString) { logged.push_back(source); };
        d.toasts = toasts;
        d.clock = &clock;
        return d;
    }
    // The tests give one of the two ids: an entry id to edit a stored entry, or a patient id to
    // start a new one. The flush lets loading finish, so the fields can be read straight after the
    // call.
    void open(std::optional<qint64> entryId, std::optional<qint64> patientId)
    {
        vm = std::make_unique<WaitlistEntryViewModel>(dependencies(), entryId, patientId);
        scheduler.flush();
    }
    // Drives the fake time until the save has finished and passes on its result, which is false
    // when the editor refuses.
    bool save() { return lumrik::test::runOnFakeTime(scheduler, vm->save()); }
    ~EditorWorld()
    {
        // Null when ScreenWorld uses this struct, because the screen's view model is not stored
        // here.
        if (vm)
            vm->dispose();
        vm.reset();
        lumrik::test::drainEvents();
    }
};

Patient mia()
{
    // 101 is the patient id the tests pass to open, so the editor finds this row and its
    // availability text.
    Patient p = patient(101).patient;
    p.officeId = 1;
    p.availability = u"Mo und Mi ab 15 Uhr"_s;
    return p;
}

} // namespace

TEST(WaitlistEditor, LoadsLengthsAndValidityAsThePracticeSays)
{
    {
        SCOPED_TRACE("a preset of 30 minutes overrides a stored 45");
        EditorWorld world;
        world.office->appointmentDurationPreset = u"always_half_hour"_s;
        // Stored with 45 minutes and a validity of 30 days; both values change on loading.
        WaitlistEntry stored = entry(1, u"immer"_s, 45, DateTime::local(2026, 2, 1), 30);
        world.entries.add({stored});
        world.open(1, std::nullopt);
        EXPECT_EQ(world.vm->presetMinutes, std::optional<int>(30));
        // The stored 30 days come out as 14, and the 0 in the next block as 1.
        EXPECT_EQ(world.vm->durationDays, 14);
        ASSERT_TRUE(world.save());
        ASSERT_EQ(world.updated.size(), 1u);
        // The preset is written back too, so saving replaces the stored 45 even though nobody
        // changed the length.
        EXPECT_EQ(world.updated[0].appointmentMinutes, std::optional<qint64>(30));
        // Editing keeps the original creation time.
        EXPECT_EQ(world.updated[0].createdAt, stored.createdAt);
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Gespeichert."_s});
    }
    {
        SCOPED_TRACE("slot length 20, stored validity 0");
        EditorWorld world;
        world.office->slotLength = 20;
        world.entries.add({entry(1, u"immer"_s, 60, DateTime::local(2026, 2, 1), 0)});
        world.open(1, std::nullopt);
        // The list is ascending with no length twice, and it is not limited to multiples of the
        // slot length: 30 and 90 stay in it beside 20, 40 and 80.
        EXPECT_EQ(world.vm->durationOptions(), (std::vector<int>{20, 30, 40, 60, 80, 90, 120}));
        EXPECT_EQ(world.vm->durationDays, 1);
    }
}

TEST(WaitlistEditor, ANewEntryStartsWithThePatientsAvailabilityAndIsCreated)
{
    EditorWorld world;
    world.patients.add({mia()});
    world.open(std::nullopt, 101);
    EXPECT_EQ(world.vm->availabilityController->text(), u"Mo und Mi ab 15 Uhr"_s);
    // The text taken over from the patient is the starting point for comparison and does not count
    // as a change.
    EXPECT_FALSE(world.vm->hasUnsavedChanges());
    world.vm->availabilityController->setText(u"  Mo und Mi ab 15 Uhr "_s);
    EXPECT_FALSE(world.vm->hasUnsavedChanges()) << "blanks at the ends are no change";
    world.vm->setUrgency(u"high"_s);
    EXPECT_TRUE(world.vm->hasUnsavedChanges());
    ASSERT_TRUE(world.save());
    ASSERT_EQ(world.added.size(), 1u);
    // The field still holds the blanks set above; they are removed on saving.
    EXPECT_EQ(world.added[0].availabilityText, u"Mo und Mi ab 15 Uhr"_s);
    EXPECT_EQ(world.added[0].patientId, 101);
    EXPECT_EQ(world.added[0].urgency, u"high"_s);
    // Without a preset a new entry starts at 60 minutes.
    EXPECT_EQ(world.added[0].appointmentMinutes, std::optional<qint64>(60));
    EXPECT_EQ(world.logged, std::vector<QString>{u"waitlist"_s});
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Warteeintrag erstellt."_s});
}

TEST(WaitlistEditor, ALoadFailureRefusesSaving)
{
    EditorWorld world;
    world.officeFails = true;
    // The exception from getOffice ends up in loadFailed and the first toast instead of leaving
    // the view model. The save then stops with the second toast before it reaches add.
    world.open(std::nullopt, 101);
    EXPECT_TRUE(world.vm->loadFailed);
    EXPECT_FALSE(world.save());
    EXPECT_TRUE(world.added.empty());
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"error: Laden fehlgeschlagen."_s,
                                                         u"error: Speichern nicht möglich, das Laden ist fehlgeschlagen."_s}));
}

TEST(WaitlistEditor, PreviewWindowFollowsTheTherapistsHours)
{
    EditorWorld world;
    TherapistWithDetails anna = scheduling_test::therapist(1);
    // Ends at 16:30 so that the rounding shows: the window works in whole hours and goes up to 17.
    anna.workingHours.push_back(scheduling_test::workingHour(0, scheduling_test::at(9), scheduling_test::at(16, 30)));
    world.open(std::nullopt, 101);
    // With no therapist loaded the window falls back to 8 to 20.
    EXPECT_EQ(world.vm->previewHourWindow(), std::make_pair(8, 20));
    // Set directly on the view model, past the subject, so no flush is needed before the next
    // check.
    world.vm->therapistsWithDetails = {anna};
    EXPECT_EQ(world.vm->previewHourWindow(), std::make_pair(9, 17));
    EXPECT_FALSE(world.vm->previewShowWeekends());
}

TEST(WaitlistPreview, DrawsTheTextsWindowsAndTheWholeWindowForUnreadableText)
{
    const AvailabilityService availability;
    const DateTime monday = DateTime::local(2026, 3, 2, 9);
    const auto events = waitlistPreviewEvents(availability.parseAvailability(u"Mo und Mi ab 15 Uhr"_s), monday, 7, 8, 20);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].start, DateTime::local(2026, 3, 2, 15));
    // "ab 15 Uhr" names no end, so the box runs to the end of the window, here 20:00.
    EXPECT_EQ(events[0].end, DateTime::local(2026, 3, 2, 20));
    EXPECT_EQ(events[1].start, DateTime::local(2026, 3, 4, 15));
    EXPECT_EQ(events[0].title, u"Verfügbar"_s);

    // Blank text yields one box for each of the 3 days over the full 9 to 17, so the last one is
    // Wednesday the 4th.
    const auto whole = waitlistPreviewEvents(availability.parseAvailability(u"   "_s), monday, 3, 9, 17);
    ASSERT_EQ(whole.size(), 3);
    EXPECT_EQ(whole[2].start, DateTime::local(2026, 3, 4, 9));
    EXPECT_EQ(whole[2].end, DateTime::local(2026, 3, 4, 17));

    // Three days from Saturday the 7th end on Monday the 9th, which is in the next week; from
    // Monday the 2nd they end on Wednesday.
    EXPECT_TRUE(waitlistPreviewNeedsTwoWeeks(DateTime::local(2026, 3, 7, 12), 3)) << "from a Saturday";
    EXPECT_FALSE(waitlistPreviewNeedsTwoWeeks(monday, 3)) << "from a Monday";
}

// Across the end of summer time (26.10.2025 in Europe, 02.11.2025 in America) every previewed day keeps its
// date and weekday in every zone.
TEST(WaitlistPreviewTz, StepsCalendarDaysAcrossClockChanges)
{
    const AvailabilityService availability;
    // Both Saturdays come right before a Sunday that has 25 hours where the clocks change.
    // Stepping by 24 hours from Saturday midnight would reach Sunday 23:00 after two steps and
    // miss the Monday.
    for (const DateTime& saturday : {DateTime::local(2025, 10, 25, 12), DateTime::local(2025, 11, 1, 12)}) {
        SCOPED_TRACE(saturday.toString().toStdString());
        const auto events = waitlistPreviewEvents(availability.parseAvailability(u"Montag 10-11"_s), saturday, 3, 8, 20);
        ASSERT_EQ(events.size(), 1);
        const DateTime monday = saturday.dateOnly().addCalendarDays(2);
        // Built from the date's parts, so 10 is the hour on the local clock whatever the zone's
        // offset is that day.
        EXPECT_EQ(events[0].start, DateTime::local(monday.year(), monday.month(), monday.day(), 10));
        EXPECT_EQ(events[0].start.weekday(), 1);
    }
}

namespace {

// The editor's screen in a window over the same world; "closed" counts the times it closed itself.
struct ScreenWorld {
    // Declared before the window, so it is destroyed after it and the clock, scheduler and
    // subjects outlast the widgets.
    EditorWorld world;
    lumrik::test::KitWindow window{1400, 1000};
    WaitlistEntryScreen* screen = nullptr;
    int closed = 0;

    void open(std::optional<qint64> entryId, std::optional<qint64> patientId)
    {
        settle(); // the rows added so far reach the subjects first
        // Built from the world's dependencies without going through EditorWorld::open, so world.vm
        // stays null here.
        auto vm = std::make_shared<WaitlistEntryViewModel>(world.dependencies(), entryId, patientId);
        screen = window.add(new WaitlistEntryScreen(vm, world.clock, world.scheduler));
        screen->setClose([this] { ++closed; });
        window.show();
        settle();
    }
    void settle()
    {
        // The scheduler goes first, so that changes from the view model have reached the widgets
        // before the window settles.
        world.scheduler.flush();
        lumrik::test::KitWindow::settle();
    }
    // Finds a button by its exact label without outer blanks. Hidden buttons are skipped, so null
    // means that the user cannot see one.
    KitButton* barButton(const QString& label) const
    {
        for (KitButton* button : screen->findChildren<KitButton*>()) {
            if (button->text().trimmed() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }
    // Null while no dialog is open, which is how the tests check that nothing was asked.
    DialogAlert* dialog() const { return window.window.findChild<DialogAlert*>(); }
    ~ScreenWorld()
    {
        // Deleted by hand while the window and the world still exist; the settle after it runs
        // what the screen left queued. Deleting a widget also takes it out of its parent, so the
        // window does not delete it again.
        delete screen;
        settle();
    }
};

Therapist activeTherapist(qint64 id)
{
    Therapist t = scheduling_test::therapist(id).therapist;
    t.active = true;
    return t;
}

} // namespace

TEST(WaitlistEntryScreen, ShowsTheFieldsThePracticeAsksFor)
{
    {
        SCOPED_TRACE("a new entry, two therapists, no preset");
        ScreenWorld s;
        s.world.patients.add({mia()});
        s.world.therapists.add({activeTherapist(1), activeTherapist(2)});
        s.open(std::nullopt, 101);
        EXPECT_EQ(s.screen->frame()->title(), u"Neuer Warteeintrag"_s);
        ASSERT_NE(s.screen->section(), nullptr);
        EXPECT_EQ(s.screen->section()->titleLabel()->text(), mia().formattedName());
        ASSERT_NE(s.screen->therapistField(), nullptr);
        const auto& therapists = s.screen->therapistField()->options();
        // "Egal" for no preference comes first, followed by the two therapists.
        ASSERT_EQ(therapists.items.size(), 3);
        EXPECT_EQ(therapists.itemLabel(therapists.items[0]), u"Egal"_s);
        EXPECT_EQ(s.screen->therapistField()->readText(), u"Egal"_s);
        ASSERT_NE(s.screen->lengthField(), nullptr);
        EXPECT_EQ(s.screen->lengthField()->readText(), u"1 Std."_s);
        EXPECT_EQ(s.screen->validityField()->readText(), u"7 Tage"_s);
        // The singular needs its own label, unlike "7 Tage" above.
        EXPECT_EQ(s.screen->validityField()->options().itemLabel(1), u"1 Tag"_s);
        // The first chip is the default urgency; the second one stands for "high", as the next
        // block shows.
        EXPECT_TRUE(s.screen->urgencyChips()->chips()[0]->isChecked());
        EXPECT_NE(s.barButton(u"Speichern"_s), nullptr);
        // A new entry has nothing to delete yet, so the button is missing.
        EXPECT_EQ(s.barButton(u"Löschen"_s), nullptr);
        EXPECT_EQ(s.screen->preview()->values().availabilityText, u"Mo und Mi ab 15 Uhr"_s);
        EXPECT_EQ(s.screen->preview()->store().events().size(), 2) << "Monday and Wednesday of one week";
    }
    {
        SCOPED_TRACE("an entry in a practice with one therapist and a preset of 30 minutes");
        ScreenWorld s;
        s.world.office->appointmentDurationPreset = u"always_half_hour"_s;
        s.world.patients.add({mia()});
        s.world.therapists.add({activeTherapist(1)});
        WaitlistEntry stored = entry(1, u"Di 10-12"_s, 45, DateTime::local(2026, 2, 1), 3);
        stored.urgency = u"high"_s;
        s.world.entries.add({stored});
        s.open(1, std::nullopt);
        EXPECT_EQ(s.screen->frame()->title(), u"Warteeintrag bearbeiten"_s);
        // With a single therapist there is nothing to choose, and the preset fixes the length, so
        // neither field is created.
        EXPECT_EQ(s.screen->therapistField(), nullptr);
        EXPECT_EQ(s.screen->lengthField(), nullptr);
        EXPECT_TRUE(s.screen->urgencyChips()->chips()[1]->isChecked());
        EXPECT_FALSE(s.screen->urgencyChips()->chips()[0]->isChecked());
        EXPECT_EQ(s.screen->validityField()->readText(), u"3 Tage"_s);
        EXPECT_NE(s.barButton(u"Löschen"_s), nullptr);
    }
}

TEST(WaitlistEntryScreen, SavesAndClosesAndAsksBeforeDiscardingChanges)
{
    ScreenWorld s;
    s.world.patients.add({mia()});
    s.open(std::nullopt, 101);
    ASSERT_NE(s.screen->availabilityField(), nullptr);

    // Typing redraws the preview at once.
    auto* editor = qobject_cast<QPlainTextEdit*>(s.screen->availabilityField()->editor());
    ASSERT_NE(editor, nullptr);
    // The field already holds the patient's text; without selecting it, the typed keys would be
    // added to it instead of replacing it.
    editor->selectAll();
    QTest::keyClicks(editor, u"Dienstag 10-12"_s);
    s.settle();
    EXPECT_EQ(s.screen->preview()->values().availabilityText, u"Dienstag 10-12"_s);
    ASSERT_EQ(s.screen->preview()->store().events().size(), 1);
    EXPECT_EQ(s.screen->preview()->store().events()[0].start, DateTime::local(2026, 3, 3, 10));

    // Back with a change asks; "Abbrechen" stays.
    detach(s.screen->handleBack());
    s.settle();
    DialogAlert* ask = s.dialog();
    ASSERT_NE(ask, nullptr);
    ask->cancelButton()->button()->click();
    s.settle();
    // The change is still in the editor, which the save below relies on.
    EXPECT_EQ(s.closed, 0);

    KitButton* save = s.barButton(u"Speichern"_s);
    ASSERT_NE(save, nullptr);
    save->click();
    s.settle();
    ASSERT_EQ(s.world.added.size(), 1u);
    EXPECT_EQ(s.world.added[0].availabilityText, u"Dienstag 10-12"_s);
    // One close in all: cancelling added none and the successful save added one.
    EXPECT_EQ(s.closed, 1);
}

TEST(WaitlistEntryScreen, BackWithoutChangesClosesAndDiscardingCloses)
{
    {
        ScreenWorld s;
        s.world.patients.add({mia()});
        s.open(std::nullopt, 101);
        detach(s.screen->handleBack());
        s.settle();
        EXPECT_EQ(s.dialog(), nullptr);
        EXPECT_EQ(s.closed, 1);
    }
    {
        ScreenWorld s;
        s.world.patients.add({mia()});
        s.open(std::nullopt, 101);
        // Differs from the 7 days a new entry starts with, so this alone makes a change worth
        // asking about.
        s.screen->viewModel().setDuration(3);
        detach(s.screen->handleBack());
        s.settle();
        DialogAlert* ask = s.dialog();
        ASSERT_NE(ask, nullptr);
        // The primary button discards: the screen closes and nothing is written.
        ask->primaryButton()->button()->click();
        s.settle();
        EXPECT_EQ(s.closed, 1);
        EXPECT_TRUE(s.world.added.empty());
    }
}

TEST(WaitlistEntryScreen, DeletingAsksFirstWithThePatientsName)
{
    ScreenWorld s;
    s.world.patients.add({mia()});
    s.world.entries.add({entry(1, u"Di 10-12"_s)});
    s.open(1, std::nullopt);
    KitButton* remove = s.barButton(u"Löschen"_s);
    ASSERT_NE(remove, nullptr);
    // This click only opens the dialog; the deletion waits for the primary button below.
    remove->click();
    s.settle();
    DialogAlert* ask = s.dialog();
    ASSERT_NE(ask, nullptr);
    QStringList texts;
    // Collects the texts in the dialog, so the checks do not depend on their order or on which
    // label holds them.
    for (BaseText* text : ask->findChildren<BaseText*>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(u"Warteeintrag löschen?"_s));
    EXPECT_TRUE(texts.contains(u"Der Warteeintrag von "_s + mia().formattedName() + u" wird gelöscht."_s)) << texts.join(u'|').toStdString();
    ask->primaryButton()->button()->click();
    s.settle();
    EXPECT_EQ(s.closed, 1);
    // The only toast, and it appears once removeEntry has answered true.
    EXPECT_EQ(s.world.toasts->shown, std::vector<QString>{u"info: Warteeintrag gelöscht."_s});
}
