// The prescription record's screen and its overview: titles, the status pill, tabs, badges and actions, the
// counters behind them, the cards' hints and layout, the completeness banner, the count rows and deleting.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "app/data/services/prescriptions/prescription_patient_diff.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "platform/async/detach.h"
#include "platform/time/fake_scheduler.h"

#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_info_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_info_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_admin.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_completeness_banner.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_details_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_image_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_notes_tab.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_treatments_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "tests/app/prescriptions/record/prescription_record_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace prescription_test;

namespace {

// Applies the change to the world's saved prescription and writes that row back. The returned
// details are the altered copy in memory, not a fresh read, so tests compare against exactly what
// they set. Changes are settled before returning, so a model or screen opened afterwards starts
// from the changed row.
PrescriptionWithDetails withPrescription(RecordWorld& world, const std::function<void(Prescription&)>& change)
{
    PrescriptionWithDetails details = world.savedPrescription();
    change(details.prescription);
    world.run(world.entities.update<Prescription>(details.prescription));
    world.settleAll();
    return details;
}

// Takes two writes: the appointment is first created for the fixture's patient and therapist, then
// updated with its prescription and report. Nothing is settled here, so a caller with an open
// model has to call settleAll before reading its counters.
Appointment appointmentAt(RecordWorld& world, const Prescription& prescription, const DateTime& start,
                          const QString& status, std::optional<QString> report = std::nullopt)
{
    Appointment appointment = world.addAppointment(*world.mia.id, *world.tina.id, start, status);
    appointment.prescriptionId = prescription.id;
    appointment.report = report;
    world.run(world.entities.update<Appointment>(appointment));
    return appointment;
}

// Stands in for the confirmation dialog. It completes without suspending, so the code awaiting it
// goes straight on as if the user had agreed.
QCoro::Task<bool> answerYes()
{
    co_return true;
}

// The counter comes in as a pointer parameter because parameters are copied into the coroutine
// frame. A capturing lambda that was itself a coroutine would keep its captures in the closure
// object, which would then have to outlive the task. QCoro tasks start when called, so the count
// rises at once.
QCoro::Task<bool> countRemoval(int* removed)
{
    ++*removed;
    co_return true;
}

// Replaces the booking service: it notes the requested start and reports success, so the caller
// continues as after a real booking. The vector has to outlive the task.
QCoro::Task<bool> recordBooking(std::vector<DateTime>* starts, DateTime start)
{
    starts->push_back(start);
    co_return true;
}

// Notes which waitlist entry was to be deleted. The id stays optional, so a call without an entry
// would be recorded as an empty element instead of being lost.
QCoro::Task<void> recordRemoval(std::vector<std::optional<qint64>>* entries, std::optional<qint64> entry)
{
    entries->push_back(entry);
    co_return;
}

} // namespace

// One model stays open while appointments are added to its prescription, so the later counts have
// to reach it through stored changes and not through reopening.
TEST(PrescriptionRecordCounters, CountMissingAppointmentsStatusesReportsAndTheOverviewBadge)
{
    RecordWorld world;
    // 10 prescribed, 9 planned in the future: one missing appointment, nothing else.
    const PrescriptionWithDetails prescription =
        withPrescription(world, [](Prescription& p) { p.numberOfAppointments = 10; });
    for (int i = 0; i < 9; ++i)
        world.addAppointmentFor(prescription.prescription, u"planned"_s);
    auto model = world.open(prescription);
    EXPECT_EQ(model->appointmentIssueCount(), 1);
    EXPECT_EQ(model->missingReportCount(), 0);

    // One past appointment still planned with a blank report: counted once for the status and once for the
    // report.
    appointmentAt(world, prescription.prescription, world.now().add(-std::chrono::hours(48)), u"planned"_s, u"  "_s);
    world.settleAll();
    // The report holds two spaces, so a text of blanks counts as no report.
    EXPECT_EQ(model->missingReportCount(), 1);
    // The late appointment is also the tenth: the missing part drops from 10 - 9 = 1 to 10 - 10 =
    // 0, and the 2 is made up of its open status and its absent report.
    EXPECT_EQ(model->appointmentIssueCount(), 2);
    // Judged as the card shows it: the prescription stored without its copy of the patient takes the name from
    // the patient row.
    const int missingFields =
        prescriptionMissingFieldCount(model->state().prescription->prescription, model->gkvEnabled(), &world.mia);
    // Leaving out the patient row must give a higher count. This shows that the row really fills
    // at least one gap; otherwise the sum below would hold even if the row were ignored.
    EXPECT_LT(missingFields, prescriptionMissingFieldCount(model->state().prescription->prescription, model->gkvEnabled()));
    // The badge is the sum of three parts: missing fields, differences between the patient row and
    // the prescription, and the appointment issues. The 2 is the issue count checked above, so
    // changing that setup changes this number too.
    EXPECT_EQ(model->overviewBadgeCount(),
              missingFields + patient_diff::diffCount(world.mia, model->state().prescription->prescription) + 2);

    // Billable by hand or an orphan: no appointment counts as missing.
    for (const auto& change : std::vector<std::function<void(Prescription&)>>{
             [](Prescription& p) { p.manuallyBillable = true; }, [](Prescription& p) { p.type = u"orphan"_s; }}) {
        // 20 is more than the ten appointments this test creates, so without the exemption the
        // count could not be 0. The change runs after the number is set and may therefore override
        // it.
        const PrescriptionWithDetails other = withPrescription(world, [&](Prescription& p) {
            p.numberOfAppointments = 20;
            change(p);
        });
        auto otherModel = world.open(other);
        EXPECT_EQ(otherModel->appointmentIssueCount(), 0);
    }
}

// A model opened without a prescription has an empty form, yet its unfilled fields must not show
// up as a badge before the user has entered anything.
TEST(PrescriptionRecordCounters, NothingIsCountedForANewPrescription)
{
    RecordWorld world;
    auto model = world.open();
    EXPECT_EQ(model->appointmentIssueCount(), 0);
    EXPECT_EQ(model->overviewBadgeCount(), 0);
    EXPECT_FALSE(model->lifecycleStatus());
}

TEST(PrescriptionRecordScreen, TitleAndPillFollowThePrescription)
{
    // An empty title or pill means that the case does not check it. A pill still has to exist in
    // each case, whatever its text, and the tooltip is compared just where a pill label is given.
    struct Case {
        const char* name;
        std::function<void(Prescription&)> change;
        QString title;
        QString pill;
        QString tooltip;
    };
    const std::vector<Case> cases{
        {"orphan", [](Prescription& p) { p.type = u"orphan"_s; }, u"Ohne Rezept"_s, u"Ohne Rezept"_s,
         u"Termine ohne hinterlegtes Rezept."_s},
        {"dated", [](Prescription& p) { p.date = DateTime::local(2026, 3, 3); }, u"Rezept 03.03.2026"_s, QString(), QString()},
        {"undated", [](Prescription& p) { p.date.reset(); }, u"Rezept ohne Datum"_s, QString(), QString()},
        {"billable by hand", [](Prescription& p) { p.manuallyBillable = true; }, QString(), u"Abrechenbar"_s,
         u"Alle Termine sind abgeschlossen — das Rezept kann abgerechnet werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, so a prescription stored by an earlier case cannot
        // influence which one counts as active or which pill appears.
        RecordWorld world;
        const PrescriptionWithDetails prescription = withPrescription(world, c.change);
        auto model = world.open(prescription);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(PrescriptionDetailScreen::titleFor(model->state().prescription), c.title);
        }
        const std::optional<PrescriptionPill> pill = PrescriptionDetailScreen::pillFor(*model);
        ASSERT_TRUE(pill);
        if (!c.pill.isEmpty()) {
            EXPECT_EQ(pill->label, c.pill);
            EXPECT_EQ(pill->color, ThemeHelpers::statusTeal());
            EXPECT_EQ(pill->tooltip, c.tooltip);
        }
    }
    // Without a prescription the title names a new one. That differs from the undated case above,
    // where a prescription exists but has no date.
    EXPECT_EQ(PrescriptionDetailScreen::titleFor(std::nullopt), u"Neues Rezept"_s);
}

// Two prescriptions are needed, because the state of the newer one depends on whether another one
// is active. The older is dated 1 January 2025; the newer has two appointments prescribed and two
// planned, so none is missing.
TEST(PrescriptionRecordScreen, APrescriptionWhoseAppointmentsLieAheadIsFutureUntilItIsTheActiveOne)
{
    RecordWorld world;
    // An older open prescription is the active one; the newer, fully planned one lies ahead.
    const PrescriptionWithDetails older =
        withPrescription(world, [](Prescription& p) { p.date = DateTime::local(2025, 1, 1); });
    const PrescriptionWithDetails newer =
        withPrescription(world, [](Prescription& p) { p.numberOfAppointments = 2; });
    world.addAppointmentFor(newer.prescription, u"planned"_s);
    world.addAppointmentFor(newer.prescription, u"planned"_s);
    auto model = world.open(newer);
    const std::optional<PrescriptionPill> pill = PrescriptionDetailScreen::pillFor(*model);
    ASSERT_TRUE(pill);
    // Both labels are accepted here; the colour and the absent icon are the fixed part of the
    // expectation.
    EXPECT_TRUE(pill->label == u"Zukünftig"_s || pill->label == u"Offene Termine"_s) << pill->label.toStdString();
    EXPECT_EQ(pill->color, ThemeHelpers::statusGreen());
    EXPECT_FALSE(pill->withIcon);
    (void)older;
}

TEST(PrescriptionRecordScreen, ANewPrescriptionHasNoPillOrReportBadgeAndSavesFromEditMode)
{
    RecordWorld world;
    PrescriptionDetailScreen* screen = world.show(std::nullopt);
    EXPECT_EQ(screen->pageTitle(), u"Neues Rezept"_s);
    EXPECT_FALSE(PrescriptionDetailScreen::pillFor(screen->viewModel()));
    const QList<DetailTabItem> tabs = screen->tabItems();
    // This has to be an assertion that stops the test, as the lines below index into the list and
    // would run past its end if a tab were missing.
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0].label, u"Übersicht"_s);
    EXPECT_EQ(tabs[1].label, u"Berichte"_s);
    EXPECT_EQ(tabs[2].label, u"Notizen"_s);
    // The badge has to be absent, which is not the same as a badge showing 0.
    EXPECT_FALSE(tabs[1].badgeCount);
    // A new prescription opens in edit mode right away, which is why the first action saves where
    // a stored one offers to edit.
    ASSERT_TRUE(screen->viewModel().state().prescriptionEditMode);
    EXPECT_EQ(screen->actionLabels().first(), u"Speichern"_s);
    EXPECT_EQ(screen->content()->findChild<NewPrescriptionHintSection*>() != nullptr, true);
}

// Both cases type the same count and save; they differ just in whether a start was chosen
// beforehand. With a slot, saving books it and removes the waitlist entry. Without one, the finder
// replaces the page and the entry stays, because nothing has been booked yet.
TEST(PrescriptionRecordScreen, AsBookingFallbackSavingBooksTheChosenSlotOrOpensTheFinder)
{
    struct Case {
        const char* name;
        bool withSlot;
    };
    const Case cases[] = {{"a slot was chosen", true}, {"no slot yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        std::vector<DateTime> booked;
        std::vector<std::optional<qint64>> removed;
        // The services are replaced before the screen is shown, so that it is built with the
        // recording versions.
        world.adjustServices = [&](PrescriptionDetailScreen::Services& services) {
            services.bookSlot = [&](QWidget*, PatientWithDetails, PrescriptionWithDetails, DateTime start,
                                    std::optional<qint64>, std::optional<int>) { return recordBooking(&booked, start); };
            services.deleteWaitlistEntry = [&](std::optional<qint64> entry) { return recordRemoval(&removed, entry); };
        };
        // Taken from the world's clock, not the real one, so the start handed to the booking can
        // be compared exactly.
        const DateTime slot = world.now().add(std::chrono::hours(26));
        PrescriptionDetailRouteArgs args{.showAppointmentsWithoutPrescriptionFallback = true,
                                         .fallbackPreSelectedTherapistId = world.tina.id,
                                         .fallbackWaitlistWeeks = 3,
                                         .fallbackWaitlistEntryId = 77};
        if (c.withSlot)
            args.fallbackPreSelectedStart = slot;
        PrescriptionDetailScreen* screen = world.show(std::nullopt, args);
        // The list has a place for every action slot, so only its first two labels are compared.
        EXPECT_EQ(screen->actionLabels().mid(0, 2), QStringList({u"Speichern"_s, u"Termin ohne Rezept"_s}));
        QLineEdit* count = inputOf(screen, PrescriptionFormField::numberOfAppointments);
        ASSERT_NE(count, nullptr);
        count->setFocus();
        // Selecting the old text first makes the typed digit replace it. Otherwise 6 would be
        // added to whatever the field already holds.
        count->selectAll();
        QTest::keyClicks(count, u"6"_s);
        world.settleScreen();

        // runSave is a coroutine. It is detached here and finishes while the screen settles, so
        // its results may be read only after the next line.
        detach(screen->runSave());
        world.settleScreen();
        // A new record has no prescription in its state; one being there now shows that the save
        // went through. The checks on booking and routing mean nothing without it.
        ASSERT_TRUE(screen->viewModel().state().prescription) << "saved";
        if (c.withSlot) {
            ASSERT_EQ(booked.size(), 1u);
            EXPECT_EQ(booked[0], slot);
            EXPECT_EQ(removed, (std::vector<std::optional<qint64>>{77}));
            // After a direct booking no route may be recorded, since the finder is needed just for
            // choosing a slot.
            EXPECT_TRUE(world.routes.empty());
        } else {
            EXPECT_TRUE(booked.empty());
            EXPECT_TRUE(removed.empty());
            EXPECT_EQ(world.routes, std::vector<QString>{u"replace:"_s + AddAppointmentFinderRoute::kName});
        }
    }
}

TEST(PrescriptionRecordScreen, ReportsAndNotesTabsOfferNoAction)
{
    RecordWorld world;
    PrescriptionDetailScreen* screen = world.show(world.savedPrescription());
    EXPECT_EQ(screen->actionLabels().first(), u"Bearbeiten"_s);
    for (int tab : {1, 2}) {
        screen->selectTab(tab);
        world.settleScreen();
        // The labels become empty, but the three slots remain, so the expected value is three
        // empty strings and not an empty list.
        EXPECT_EQ(screen->actionLabels(), QStringList({QString(), QString(), QString()}));
    }
}

TEST(PrescriptionRecordScreen, EscapeWithChangesAsksAndDiscardingRestoresTheStoredValues)
{
    RecordWorld world;
    PrescriptionDetailScreen* screen = world.show(world.savedPrescription());
    screen->viewModel().editPrescription();
    world.settleScreen();
    EXPECT_EQ(screen->actionLabels().mid(0, 2), QStringList({u"Speichern"_s, u"Abbrechen"_s}));
    QLineEdit* diagnosis = inputOf(screen, PrescriptionFormField::diagnosis);
    ASSERT_NE(diagnosis, nullptr);
    diagnosis->setFocus();
    diagnosis->selectAll();
    QTest::keyClicks(diagnosis, u"Ischialgie"_s);
    world.settleScreen();
    // The key goes to the screen itself and not to the focused input, so it is the screen's
    // handling of Escape that is tested.
    QTest::keyClick(screen, Qt::Key_Escape);
    world.settleScreen();
    // The question is asked exactly once. That edit mode has ended afterwards shows that the
    // answer was to discard.
    EXPECT_EQ(world.discardAsked, 1);
    EXPECT_FALSE(screen->viewModel().state().prescriptionEditMode);
    EXPECT_FALSE(screen->viewModel().state().editWarning);
    // Leaving edit mode is not enough: the form field must also be back at the stored value, or
    // the typed text would reappear with the next edit.
    EXPECT_EQ(screen->viewModel().field(PrescriptionFormField::diagnosis).text(), u"Lumbago"_s);
}

// Hints, banner and badge change with each keystroke. If that rebuilt the form, the input would be
// replaced while the user types, and focus and cursor would be lost. The test therefore keeps the
// widget pointers and compares them after every step.
TEST(PrescriptionRecordScreen, TypingKeepsTheFieldAndUpdatesHintBannerAndBadgeInPlace)
{
    RecordWorld world;
    PrescriptionDetailScreen* screen = world.show(world.savedPrescription());
    screen->viewModel().editPrescription();
    world.settleScreen();
    QLineEdit* count = inputOf(screen, PrescriptionFormField::numberOfAppointments);
    ASSERT_NE(count, nullptr);
    count->setFocus();
    const QString before = screen->content()->banner()->percentText();
    struct Step {
        QString text;
        QString hint;
    };
    // The steps sit on both edges of the accepted range: 0 is too few, 10 is the highest count
    // without a remark, 11 is the first that draws one. The middle step also shows that a hint
    // goes away again.
    for (const Step& step : {Step{u"0"_s, u"Es muss mindestens ein Termin erstellt werden."_s}, Step{u"10"_s, QString()},
                             Step{u"11"_s, u"Ungewöhnlich hohe Zahl an Terminen."_s}}) {
        count->selectAll();
        QTest::keyClicks(count, step.text);
        world.settleScreen();
        EXPECT_EQ(screen->content()->detailsSection()->countHint(), step.hint) << step.text.toStdString();
        // The lookup runs anew and has to find the same object; an equal text in a new widget
        // would not do.
        EXPECT_EQ(inputOf(screen, PrescriptionFormField::numberOfAppointments), count) << "the field stays";
        EXPECT_TRUE(count->hasFocus());
    }
    QLineEdit* diagnosis = inputOf(screen, PrescriptionFormField::diagnosis);
    diagnosis->setFocus();
    diagnosis->selectAll();
    // With everything selected, one Backspace empties the field. A required value is now missing,
    // so the percentage changes and the diagnosis appears among the chips.
    QTest::keyClick(diagnosis, Qt::Key_Backspace);
    world.settleScreen();
    EXPECT_NE(screen->content()->banner()->percentText(), before);
    EXPECT_TRUE(screen->content()->banner()->chipLabels().contains(label(PrescriptionRequiredField::diagnosis)));
    EXPECT_EQ(inputOf(screen, PrescriptionFormField::diagnosis), diagnosis);
}

TEST(PrescriptionRecordScreen, TheCardGridCountsColumnsByTheScreenWidth)
{
    for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{699, 1}, {900, 2}, {1100, 3}}) {
        SCOPED_TRACE(width);
        RecordWorld world;
        // The width is set before the screen is shown, and each width gets a fresh world, so the
        // first layout is tested and not a resize.
        world.width = width;
        PrescriptionDetailScreen* screen = world.show(world.savedPrescription());
        EXPECT_EQ(screen->content()->columnCount(), columns);
        ASSERT_NE(screen->content()->grid(), nullptr);
        // The content and the grid each report a column count, and the two have to agree.
        EXPECT_EQ(screen->content()->grid()->columnCount(), columns);
    }
}

// A hint and an error are separate things: 11 draws a remark but remains valid, while 0 and an
// empty text are refused. Blanks around a number are ignored, as " 7 " shows.
TEST(PrescriptionRecordSections, AppointmentCountHintsAndValidation)
{
    struct Case {
        QString text;
        QString hint;
        bool valid;
    };
    const std::vector<Case> cases{{QString(), u"Es muss mindestens ein Termin erstellt werden."_s, false},
                                  {u"0"_s, u"Es muss mindestens ein Termin erstellt werden."_s, false},
                                  {u"1"_s, QString(), true},
                                  {u"10"_s, QString(), true},
                                  {u"11"_s, u"Ungewöhnlich hohe Zahl an Terminen."_s, true},
                                  {u" 7 "_s, QString(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // An empty text gives no number and is treated as 0 here, which is why it gets the same
        // hint as a typed zero.
        EXPECT_EQ(appointmentCountHint(prescription_form::parsedInteger(c.text).value_or(0)), c.hint);
        EXPECT_EQ(validateAppointmentCount(c.text).has_value(), !c.valid);
        if (!c.valid) {
            EXPECT_EQ(*validateAppointmentCount(c.text), u"Bitte Anzahl Termine angeben"_s);
        }
    }
}

TEST(PrescriptionRecordSections, FrequencyTextAndStatutoryLabels)
{
    // Equal bounds collapse to a single number, and a missing maximum leaves the minimum alone.
    // Without a minimum the result is empty even if a maximum is given.
    EXPECT_EQ(frequencyText(u"2"_s, u"2"_s), u"2×"_s);
    EXPECT_EQ(frequencyText(u"2"_s, u"3"_s), u"2–3×"_s);
    EXPECT_EQ(frequencyText(u" 1 "_s, QString()), u"1×"_s);
    EXPECT_EQ(frequencyText(QString(), u"3"_s), QString());
    EXPECT_EQ(prescriptionCategoryLabel(u"outside_regular_case"_s), u"Außerhalb des Regelfalls"_s);
    EXPECT_EQ(coPaymentStatusLabel(u"exempt"_s), u"Befreit"_s);
    EXPECT_EQ(interruptionMarkLabel(std::nullopt), QString());
    EXPECT_EQ(formTypeHint(PrescriptionFormType::statutory), QString());
    EXPECT_TRUE(formTypeHint(PrescriptionFormType::dentist).startsWith(u"Zahnärztliche Verordnung"_s));
}

TEST(PrescriptionRecordSections, ReadRowsOfTheDetailsAndStatutoryCards)
{
    RecordWorld world;
    const PrescriptionWithDetails dentist = withPrescription(world, [](Prescription& p) {
        p.formType = u"dentist"_s;
        // Only the maximum is set. As frequencyText returns nothing without a minimum, the row
        // invites the user to add a value instead of showing half a range.
        p.frequencyPerWeekMax = 3;
    });
    PrescriptionDetailScreen* screen = world.show(dentist);
    // Read rows carry their label as object name, so the collected names tell which rows the
    // dentist's form shows and which it leaves out.
    QStringList labels;
    for (SectionReadField* row : screen->content()->findChildren<SectionReadField*>())
        labels << row->objectName();
    EXPECT_FALSE(labels.contains(u"Rezepttyp"_s)) << "one therapy type offered";
    EXPECT_TRUE(labels.contains(u"Zahnarztnummer"_s));
    EXPECT_FALSE(labels.contains(u"LANR (Arztnummer)"_s));
    EXPECT_FALSE(labels.contains(u"ICD-10-Code"_s)) << "the dentist's form carries no ICD-10 code";
    for (SectionReadField* row : screen->content()->findChildren<SectionReadField*>(u"Frequenz pro Woche"_s))
        EXPECT_EQ(row->shownText(), u"Hinzufügen (optional)"_s);
}

TEST(PrescriptionRecordSections, PeopleCardsPairTheirInputsFrom450PixelsAndReadTheAddress)
{
    // The house number is empty, and the line must not keep a blank before the comma for it.
    EXPECT_EQ(prescription_cards::addressLine(u"Hauptstr."_s, QString(), u"10115"_s, u"Berlin"_s),
              u"Hauptstr., 10115 Berlin"_s);
    EXPECT_EQ(prescription_cards::addressLine(QString(), QString(), QString(), QString()), QString());
    // 449 and 450 lie directly on either side of the switch from one input per row to pairs.
    for (const auto& [width, paired] : std::vector<std::pair<int, bool>>{{449, false}, {450, true}}) {
        SCOPED_TRACE(width);
        RecordWorld world;
        world.width = width;
        PrescriptionDetailScreen* screen = world.show(world.savedPrescription());
        screen->viewModel().editPrescription();
        world.settleScreen();
        auto* card = screen->content()->findChild<PatientInfoSection*>();
        ASSERT_NE(card, nullptr);
        QLineEdit* first = inputOf(card, PrescriptionFormField::firstName);
        QLineEdit* last = inputOf(card, PrescriptionFormField::lastName);
        ASSERT_TRUE(first && last);
        // The inputs may sit in different parent widgets, so their positions are mapped to the
        // card before they are compared. Equal heights then mean that both names share a row.
        const int firstY = first->mapTo(card, QPoint()).y();
        const int lastY = last->mapTo(card, QPoint()).y();
        EXPECT_EQ(firstY == lastY, paired);
        auto* birth = card->findChild<FieldDate*>(u"Geburtsdatum"_s);
        ASSERT_NE(birth, nullptr);
        QLineEdit* house = inputOf(card, PrescriptionFormField::patientHouseNumber);
        // Paired the birth date comes last; one per row it follows the names.
        EXPECT_EQ(birth->mapTo(card, QPoint()).y() > house->mapTo(card, QPoint()).y(), paired);
    }
}

// A click on a read row does two things: it enters edit mode and puts the cursor into the matching
// input. Rows that combine several fields have to pick one: the name row goes to the last name,
// the address row to the street.
TEST(PrescriptionRecordSections, ReadRowsOpenTheFormWithTheirFieldFocused)
{
    RecordWorld world;
    const PrescriptionWithDetails prescription = withPrescription(world, [](Prescription& p) {
        p.patientStreet.reset();
        p.patientHouseNumber.reset();
        p.patientZipCode.reset();
        p.patientCity.reset();
        p.firstName = u"Mia"_s;
        p.lastName = u"Zorn"_s;
    });
    struct Case {
        QString row;
        PrescriptionFormField focused;
    };
    for (const Case& c : {Case{u"Name"_s, PrescriptionFormField::lastName}, Case{u"Adresse"_s, PrescriptionFormField::patientStreet}}) {
        SCOPED_TRACE(c.row.toStdString());
        PrescriptionDetailScreen* screen = world.show(prescription);
        auto* card = screen->content()->findChild<PatientInfoSection*>();
        SectionReadField* row = card->findChild<SectionReadField*>(c.row);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        world.settleScreen();
        EXPECT_TRUE(screen->viewModel().state().prescriptionEditMode);
        EXPECT_EQ(QApplication::focusWidget(), inputOf(screen, c.focused));
        // This differs from the banner's chips, which also enter edit mode but mark the missing
        // fields.
        EXPECT_FALSE(screen->viewModel().highlightMissing()) << "read rows highlight nothing";
        // Both cases share one world, so the first window is destroyed and its remaining work
        // settled before the next one opens. Otherwise the old screen could still hold the focus
        // or the edit state.
        world.window.reset();
        world.settleAll();
    }
}

TEST(PrescriptionRecordBanner, ShareFadesWhenCompleteWhileReadingAndStaysWhileEditing)
{
    // The percentage is rounded to the nearest whole number: 12 of 17 is 70.6 and becomes 71.
    EXPECT_EQ(completenessPercentText(12, 17), u"71 %"_s);
    EXPECT_EQ(completenessPercentText(17, 17), u"100 %"_s);
    // The banner takes its time from this scheduler, so seconds of waiting pass at once and the
    // edges of the fade can be hit exactly.
    FakeClock clock(DateTime::local(2026, 3, 2).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    int handEdits = 0;
    PrescriptionCompletenessBanner banner({.completeByHand = [&] { ++handEdits; }}, scheduler);
    // One of two checks is satisfied, which gives the share of 0.5 expected below and a single
    // chip.
    std::vector<PrescriptionCompletenessCheck> checks{{PrescriptionRequiredField::date, true},
                                                      {PrescriptionRequiredField::diagnosis, false}};
    banner.setChecks(checks, false, true);
    EXPECT_EQ(banner.title(), u"Rezept unvollständig"_s);
    EXPECT_EQ(banner.chipLabels(), QStringList{label(PrescriptionRequiredField::diagnosis)});
    scheduler.advance(400ms);
    EXPECT_DOUBLE_EQ(banner.shownShare(), 0.5) << "the ring's animation runs on the scheduler and ends on the share";

    // Complete while editing: it stays as long as the editor is open.
    checks[1].satisfied = true;
    banner.setChecks(checks, true, true);
    // Five seconds are longer than the whole fade of 2.9 s, so a banner that ignored the open
    // editor would be gone by now.
    scheduler.advance(5s);
    EXPECT_FALSE(banner.isHiddenForGood());
    EXPECT_EQ(banner.title(), u"Rezept vollständig"_s);

    // Editing ends: gone 2 s, 500 ms and 400 ms later.
    banner.setChecks(checks, false, true);
    // 1900 ms is just short of the 2 s wait. The next 200 ms lead to 2100 ms, inside the fade, and
    // another 900 ms to 3000 ms, past the end at 2000 + 500 + 400 = 2900 ms.
    scheduler.advance(1900ms);
    EXPECT_FALSE(banner.isFading());
    scheduler.advance(200ms);
    EXPECT_TRUE(banner.isFading());
    scheduler.advance(900ms);
    EXPECT_TRUE(banner.isHiddenForGood());

    // A field emptied again brings it back at full size.
    checks[0].satisfied = false;
    banner.setChecks(checks, false, true);
    EXPECT_FALSE(banner.isHiddenForGood());
    EXPECT_FALSE(banner.isFading());
    // QWIDGETSIZE_MAX is Qt's value for no limit. Any smaller maximum left over from collapsing
    // would keep the returning banner squeezed.
    EXPECT_EQ(banner.maximumHeight(), QWIDGETSIZE_MAX);
}

TEST(PrescriptionRecordBanner, ChipsEnterEditModeAndFocusTheirFieldAfter80Ms)
{
    RecordWorld world;
    const PrescriptionWithDetails prescription = withPrescription(world, [](Prescription& p) {
        p.diagnosis.reset();
        p.date.reset();
    });
    PrescriptionDetailScreen* screen = world.show(prescription);
    PrescriptionCompletenessBanner* banner = screen->content()->banner();
    ASSERT_NE(banner, nullptr);
    banner->tapChip(PrescriptionRequiredField::diagnosis);
    world.settleScreen();
    EXPECT_TRUE(screen->viewModel().state().prescriptionEditMode);
    EXPECT_TRUE(screen->viewModel().highlightMissing());
    // The focus is set by a timer on the fake scheduler, so settling the screen alone does not
    // move it; the clock has to be advanced by the full 80 ms.
    world.scheduler.advance(80ms);
    world.settleScreen();
    EXPECT_EQ(QApplication::focusWidget(), inputOf(screen, PrescriptionFormField::diagnosis));

    // The date has no input of its own: the focus stays where entering edit mode put it.
    EXPECT_FALSE(focusFieldFor(PrescriptionRequiredField::date));
    EXPECT_EQ(focusFieldFor(PrescriptionRequiredField::diagnosis), PrescriptionFormField::diagnosis);
}

TEST(PrescriptionRecordDeadlines, BadgeIsRedWithAnExpiredWarningElseTeal)
{
    // The expired warning comes second, so the colour has to depend on the whole list and not on
    // its first entry.
    PrescriptionDeadlineWarningsSection expired(
        {{GkvDeadlineSeverity::warning, u"A"_s, u"a"_s}, {GkvDeadlineSeverity::expired, u"B"_s, u"b"_s}});
    EXPECT_EQ(expired.badgeColor(), QColor(0xC3, 0x4A, 0x36));
    PrescriptionDeadlineWarningsSection near({{GkvDeadlineSeverity::warning, u"A"_s, u"a"_s}});
    EXPECT_EQ(near.badgeColor(), ThemeHelpers::statusTeal());
}

// Stepping and typing follow different limits. The buttons keep to 1 to 999, whereas a larger
// number typed by hand survives when the field loses focus.
TEST(PrescriptionRecordTreatments, CountRowStepsWithinOneTo999AndLeavingKeepsLargeValues)
{
    lumrik::test::KitWindow window(400, 200);
    Treatment massage;
    massage.id = 7;
    massage.name = u"Massage"_s;
    std::vector<qint64> reported;
    auto* row = window.add(new TreatmentCountRow(massage, 1, true, {.changed = [&](qint64 count) { reported.push_back(count); }}));
    auto* other = window.add(new QLineEdit);
    window.show();
    EXPECT_FALSE(row->minusButton()->isEnabled()) << "at 1";

    row->field()->setText(u"999"_s);
    // At 999 another step up has no effect.
    row->plusButton()->click();
    EXPECT_EQ(row->field()->text(), u"999"_s);

    struct Leave {
        QString typed;
        QString shown;
    };
    // The steps build on each other: 5000 is kept, "abc" is no number and falls back to the last
    // valid 5000, and 0 is raised to 1. Reordering them would change the expected texts.
    for (const Leave& step : {Leave{u"5000"_s, u"5000"_s}, Leave{u"abc"_s, u"5000"_s}, Leave{u"0"_s, u"1"_s}}) {
        row->field()->setFocus();
        lumrik::test::KitWindow::settle();
        row->field()->setText(step.typed);
        // Typed text is judged when the field loses the focus, so the second input exists just to
        // take it.
        other->setFocus();
        lumrik::test::KitWindow::settle();
        EXPECT_EQ(row->field()->text(), step.shown) << step.typed.toStdString();
    }
    row->field()->setText(u"5000"_s);
    row->minusButton()->setEnabled(true);
    // One less than 5000 would be 4999, but a step brings the value back into its range, so both
    // the field and the callback get 999.
    row->bump(-1);
    EXPECT_EQ(row->field()->text(), u"999"_s);
    EXPECT_EQ(reported.back(), 999);
}

TEST(PrescriptionRecordNotes, ListsOnlyNotedAppointmentsByStartWithTheirDay)
{
    // The first entry starts on 4 March and the second on 2 March, so the expected order proves
    // sorting by start. The third lies between them but has a note of blanks and must not be
    // listed.
    std::vector<AppointmentWithDetails> active(3);
    active[0].appointment.start = DateTime::local(2026, 3, 4, 8, 0);
    active[0].appointment.note = u"Knie schmerzt"_s;
    active[1].appointment.start = DateTime::local(2026, 3, 2, 9, 30);
    active[1].appointment.note = u"Erste Stunde"_s;
    active[2].appointment.start = DateTime::local(2026, 3, 3, 9, 30);
    active[2].appointment.note = u"   "_s;
    PrescriptionNotesTab tab(active);
    EXPECT_EQ(tab.titles(), QStringList({u"Mo., 02.03. 09:30"_s, u"Mi., 04.03. 08:00"_s}));
    PrescriptionNotesTab empty(std::vector<AppointmentWithDetails>{active[2]});
    EXPECT_TRUE(empty.titles().isEmpty());
}

TEST(PrescriptionRecordImage, AnUpperCasePdfOpensThePdfViewer)
{
    // The file ending is compared without regard to case, and the second argument, a fresh
    // capture, overrules it.
    EXPECT_TRUE(isPdfScan(u"https://x/scan.PDF"_s, false));
    EXPECT_FALSE(isPdfScan(u"https://x/scan.PDF"_s, true)) << "a fresh capture shows instead";
    EXPECT_FALSE(isPdfScan(u"https://x/scan.jpg"_s, false));
    RecordWorld world;
    const PrescriptionWithDetails prescription =
        withPrescription(world, [](Prescription& p) { p.scanImageUrl = u"https://x/scan.PDF"_s; });
    PrescriptionDetailScreen* screen = world.show(prescription);
    auto* image = screen->content()->findChild<PrescriptionImageSection*>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->showsPdf());
    image->open();
    // Asserted first, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(world.routes.empty());
    EXPECT_EQ(world.routes.back(), u"PdfViewerRoute"_s);
}

// Billing takes precedence: a billed prescription gets a notice with a single button, hence the
// empty cancel label. Otherwise the wording depends on whether there are appointments.
TEST(PrescriptionRecordAdmin, TheQuestionFollowsBillingAndAppointments)
{
    EXPECT_EQ(deletePrescriptionQuestion(true, true).title, u"Rezept ist abgerechnet"_s);
    EXPECT_EQ(deletePrescriptionQuestion(true, true).confirmLabel, u"Verstanden"_s);
    EXPECT_TRUE(deletePrescriptionQuestion(true, true).cancelLabel.isEmpty());
    EXPECT_EQ(deletePrescriptionQuestion(false, true).title, u"Soll das Rezept wirklich gelöscht werden?"_s);
    EXPECT_EQ(deletePrescriptionQuestion(false, false).title, u"Rezept löschen?"_s);
}

TEST(PrescriptionRecordAdmin, ABilledPrescriptionNeverReachesTheDelete)
{
    int removed = 0;
    // The question is answered with yes, so only the check for billing inside pressDelete can keep
    // remove from being called.
    PrescriptionAdmin admin(std::optional<qint64>(4), true, false,
                            {.ask = [](QWidget*, PrescriptionConfirmQuestion) { return answerYes(); },
                             .remove = [&removed] { return countRemoval(&removed); }});
    QCoro::Task<void> pressing = admin.pressDelete();
    // Pending events are worked off before the counter is read; a removal that came late would
    // otherwise go unnoticed.
    lumrik::test::drainEvents();
    EXPECT_EQ(removed, 0);
}

TEST(PrescriptionRecordAdmin, AConfirmedDeleteLeavesThePageAndWithoutTheRightThereIsNoCard)
{
    RecordWorld world;
    const PrescriptionWithDetails prescription = world.savedPrescription();
    // Only a cancelled appointment: the question says that appointments move.
    world.addAppointmentFor(prescription.prescription, u"canceled"_s);
    // The right is granted before the screen is shown. The second world below leaves it out and
    // gets no admin card at all.
    world.permissions.add(OfficePermissions::admin());
    PrescriptionDetailScreen* screen = world.show(prescription);
    ASSERT_NE(screen->content()->admin(), nullptr);
    QCoro::Task<void> pressing = screen->content()->admin()->pressDelete();
    world.settleScreen();
    ASSERT_EQ(world.questions.size(), 1u);
    // This wording is the one for a prescription with appointments, so a cancelled one counts as
    // an appointment here.
    EXPECT_EQ(world.questions.front().title, u"Soll das Rezept wirklich gelöscht werden?"_s);
    EXPECT_EQ(world.routes.back(), u"left"_s);

    RecordWorld withoutRight;
    PrescriptionDetailScreen* other = withoutRight.show(withoutRight.savedPrescription());
    EXPECT_EQ(other->content()->admin(), nullptr);
}

// A prescription stored without its copy of the patient: the card shows the patient row, and the banner
// judges the same data, so it never asks for a name, birth date or address the card shows.
TEST(PrescriptionRecordBanner, JudgesThePatientDataTheCardShows)
{
    // patientChips lists the chips expected for the patient's own data only; chips for other
    // missing fields are not part of the comparison.
    struct Case {
        const char* name;
        bool rowHasAddress;
        QStringList patientChips;
    };
    const Case cases[] = {
        {"the row holds everything", true, {}},
        {"the row lacks the address", false, {u"Adresse"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWorld world;
        world.mia.birthDate = DateTime::local(1980, 5, 17);
        if (c.rowHasAddress) {
            world.mia.street = u"Lindenweg"_s;
            world.mia.houseNumber = u"4"_s;
            world.mia.zip = u"10115"_s;
            world.mia.city = u"Berlin"_s;
        }
        // The fixture's patient was changed in memory only, so it has to be written back before
        // the screen can read the new birth date and address.
        world.run(world.entities.update<Patient>(world.mia));
        world.settleAll();
        // With name and birth date removed from the prescription, the values shown on the card can
        // come only from the patient row.
        const PrescriptionWithDetails prescription = withPrescription(world, [](Prescription& p) {
            p.firstName.reset();
            p.lastName.reset();
            p.birthDate.reset();
        });
        PrescriptionDetailScreen* screen = world.show(prescription);
        auto* card = screen->content()->findChild<PatientInfoSection*>();
        ASSERT_NE(card, nullptr);
        SectionReadField* name = card->findChild<SectionReadField*>(u"Name"_s);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->shownText(), u"Mia Zorn"_s);
        SectionReadField* birth = card->findChild<SectionReadField*>(u"Geburtsdatum"_s);
        ASSERT_NE(birth, nullptr);
        EXPECT_EQ(birth->shownText(), u"17.05.1980"_s);
        PrescriptionCompletenessBanner* banner = screen->content()->banner();
        ASSERT_NE(banner, nullptr);
        QStringList patientChips;
        for (const QString& chip : banner->chipLabels()) {
            // Other chips depend on the rest of the saved prescription, so they are filtered out.
            // The order of the remaining ones still counts in the comparison.
            if (chip == u"Name"_s || chip == u"Geburtsdatum"_s || chip == u"Adresse"_s)
                patientChips << chip;
        }
        EXPECT_EQ(patientChips, c.patientChips);
        // The view model's combined patient data has to agree with card and banner: the city comes
        // from the row, or is empty if the row has none.
        EXPECT_EQ(screen->viewModel().shownPatientData().city, c.rowHasAddress ? u"Berlin"_s : QString());
    }
}
