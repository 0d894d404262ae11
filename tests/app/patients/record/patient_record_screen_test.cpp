/*
 * Shows the patient record's page as a real widget over the test world and checks what the user
 * sees, which actions are offered and where they lead. ScreenWorld replaces the page's outward
 * calls, such as navigation, leaving and the questions, with recorders whose answers a test sets
 * beforehand. open() joins a new view model to a new page; after that a test acts on the widgets
 * or on page.viewModel() and calls settleAll() so that the page catches up before it is read.
 * Delayed focus moves run on the world's scheduler, which the tests advance by hand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/ui/office/navigation/pending_patient_tab.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_reports_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/master_data_tab.h"
#include "app/ui/office/screens/patients/detail/sections/master_data_sections.h"
#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/bars/toolbar_blurred.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "tests/app/patients/record/patient_record_world.h"

using namespace patient_record_test;
using patient_detail::PatientDetailScreen;
using patient_detail::PatientTab;

namespace {

// The record's page over the world's view model, with the navigation and questions recorded.
struct ScreenWorld : RecordWorld {
    // Routes the page asked for. They are recorded and not opened, so the record stays in front.
    std::vector<PageRouteInfo> navigated;
    // Names alone: the builder that comes with each name is dropped, so the pushed page is never
    // constructed.
    std::vector<QString> pages;
    int leaves = 0;
    int discardQuestions = 0;
    // Read when the question is asked, so a test can change it between two questions on the same
    // page.
    bool discardAnswer = true;
    std::vector<QString> mergeTexts;
    // Read each time the page asks for the orientation. Set it before open() to have the page
    // built in portrait.
    bool portrait = false;
    std::unique_ptr<PatientDetailScreen> page;

    // Takes down the previous page and settles its remaining work before the next one is built.
    // The returned reference is valid until the next open() or the end of the world.
    PatientDetailScreen& open(PatientDetailViewModel::Arguments arguments)
    {
        page.reset();
        settleAll();
        auto vm = std::make_shared<PatientDetailViewModel>(recordDependencies(), std::move(arguments));
        PatientDetailScreen::Services services;
        services.toasts = toasts;
        // The recorders capture this world, so the page must not outlive it; the destructor sees
        // to that.
        services.navigate = [this](QWidget*, PageRouteInfo route) { navigated.push_back(std::move(route)); };
        services.pushPage = [this](QWidget*, QString name, std::function<QWidget*()>) { pages.push_back(name); };
        // Discarding has two effects, and both are played here: the callback drops the changes,
        // and the returned answer tells the page whether it may go on. Refusing runs no callback
        // and returns false.
        services.confirmDiscard = [this](QWidget*, std::function<void()> onDiscard) -> QCoro::Task<bool> {
            ++discardQuestions;
            if (discardAnswer)
                onDiscard();
            const bool answer = discardAnswer;
            co_return answer;
        };
        // Always agrees; the tests are interested in the text.
        services.confirmMerge = [this](QWidget*, QString, QString text) -> QCoro::Task<bool> {
            mergeTexts.push_back(text);
            co_return true;
        };
        services.leave = [this](QWidget*) { ++leaves; };
        services.isPortrait = [this](const QWidget*) { return portrait; };
        services.clock = &clock;
        services.scheduler = &scheduler;
        page = std::make_unique<PatientDetailScreen>(vm, std::move(services));
        page->resize(1400, 900);
        // The page is really shown, because the tests look for visible widgets, click on them and
        // check the focus.
        page->show();
        settleAll();
        return *page;
    }
    PatientDetailScreen& openMiaPage() { return open({.patient = miaWithDetails()}); }

    // The page holds pointers to the clock and the scheduler of the base class. It is destroyed
    // here, while those still exist, and events already queued run before the base goes too.
    ~ScreenWorld()
    {
        page.reset();
        lumrik::test::drainEvents();
    }
};

// Switches the app lock to Tina's therapist access while the page is open, then settles so that
// the page can redraw its actions for the new role.
void becomeTherapist(ScreenWorld& world)
{
    AppLockState therapist;
    therapist.therapists = {world.tina};
    therapist.activeAccessType = ActiveAccessType::therapist;
    therapist.activeTherapistId = world.tina.id;
    world.lock.add(therapist);
    world.settleAll();
}

Complaint complaintOf(ScreenWorld& world, bool completed)
{
    Complaint complaint;
    // Different ids, so the open and the completed complaint can stand in one list.
    complaint.id = completed ? 2 : 1;
    complaint.officeId = world.officeA;
    complaint.patientId = *world.mia.id;
    complaint.isCompleted = completed;
    return complaint;
}

} // namespace

// Before the first save there is no patient to show, so the page is reduced to its form: no
// header, no tabs, no hero tag, and just the cards that make sense without a stored row.
TEST(PatientRecordScreen, ANewPatientIsAFormWithoutHeaderOrTabs)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.open({.initialSearchName = u"Ina Wolf"_s});
    EXPECT_EQ(page.pageSubtitle(), u"Neuer Patient"_s);
    EXPECT_EQ(page.pageTitle(), QString());
    ASSERT_NE(page.frame(), nullptr);
    ASSERT_NE(page.frame()->toolbar(), nullptr);
    QStringList toolbarTexts;
    // The toolbar title is built from text widgets, so the shown words are gathered from its
    // children.
    for (const BaseText* text : page.frame()->toolbar()->titleLabel()->findChildren<BaseText*>())
        toolbarTexts << text->text();
    EXPECT_EQ(toolbarTexts, QStringList{u"Neuer Patient"_s}) << "the subtitle stands in the toolbar";
    EXPECT_FALSE(page.frame()->options().heroEnabled) << "no hero tag before the patient exists";
    EXPECT_EQ(page.header(), nullptr);
    EXPECT_TRUE(page.tabLabels().isEmpty());
    // There are three action slots; an empty label marks an unused one.
    EXPECT_EQ(page.actionLabels(), (QStringList{u"Speichern"_s, u"Scannen"_s, QString()}));
    ASSERT_NE(page.masterDataTab(), nullptr);
    // Without header and tabs above it the form keeps more distance: 36 here, 16 for an existing
    // patient.
    EXPECT_EQ(page.masterDataTab()->topPadding(), 36);
    EXPECT_EQ(page.masterDataTab()->banner(), nullptr);
    // The administration and anamnesis cards, which an existing patient gets, are absent.
    EXPECT_EQ(page.masterDataTab()->cardNames(),
              (QStringList{u"PersonSection"_s, u"AddressSection"_s, u"AppointmentSection"_s, u"AdditionalSection"_s,
                           u"NotesSection"_s}));
}

// Walks through the tabs of an open record. The three action slots change with the tab, and also
// with the edit mode, the complaints and the user's role.
TEST(PatientRecordScreen, TabsBadgesAndActionsFollowTheRecord)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.openMiaPage();
    EXPECT_EQ(page.pageTitle(), u"Mia Zorn"_s);
    // Built from the id, so a patient with id 7 would have the tag "patient_7". The frame must
    // carry the same one.
    EXPECT_EQ(page.heroTag(), u"patient_"_s + QString::number(*world.mia.id));
    ASSERT_NE(page.frame(), nullptr);
    EXPECT_EQ(page.frame()->id(), page.heroTag());
    EXPECT_TRUE(page.frame()->options().heroEnabled);
    EXPECT_EQ(page.frame()->options().subtitle, QString());
    EXPECT_EQ(page.tabLabels(), (QStringList{u"Stammdaten"_s, u"Rezepte / Termine"_s, u"Berichte"_s, u"Beschwerden"_s,
                                            u"Bilder / Videos / Dokumente"_s, u"Nachrichten"_s}));
    EXPECT_EQ(page.actionLabels(), (QStringList{u"Bearbeiten"_s, u"Terminplaner"_s, u"Patienten zusammenführen"_s}));
    EXPECT_EQ(page.masterDataTab()->topPadding(), 16);
    EXPECT_TRUE(page.masterDataTab()->cardNames().contains(u"PatientAdminSection"_s));
    EXPECT_TRUE(page.masterDataTab()->cardNames().contains(u"AnamneseSection"_s));

    page.selectTab(1);
    EXPECT_EQ(page.actionLabels(), (QStringList{u"Rezept erstellen"_s, u"Termin ohne Rezept erstellen"_s, QString()}));
    // Runs the action's callback directly, without a click on the button that carries it.
    page.currentActions().primary.onPressed();
    ASSERT_EQ(world.navigated.size(), 1u);
    EXPECT_EQ(world.navigated.back().name, PrescriptionDetailRoute::kName);

    page.selectTab(3);
    // Completed complaints alone do not count as a current one, so the action offers to create
    // one. The second list adds an open complaint, and the same slot then leads to its details.
    world.complaints.add({complaintOf(world, true)});
    world.settleAll();
    EXPECT_EQ(page.actionLabels().first(), u"Erstellen"_s);
    world.complaints.add({complaintOf(world, true), complaintOf(world, false)});
    world.settleAll();
    EXPECT_EQ(page.actionLabels().first(), u"Detailansicht"_s);

    page.selectTab(4);
    EXPECT_EQ(page.actionLabels(), (QStringList{u"Fotografieren"_s, u"Filmen"_s, u"Hochladen"_s}));

    page.selectTab(5);
    page.currentActions().primary.onPressed();
    // The message screen goes through pushPage and not through navigate, so it appears in this
    // list.
    EXPECT_EQ(world.pages, std::vector<QString>{u"SendMessageScreen"_s});

    page.selectTab(0);
    // The first action of the master data is "Bearbeiten". It opens the editor, and the slots then
    // offer saving, scanning and cancelling.
    page.currentActions().primary.onPressed();
    world.settleAll();
    EXPECT_EQ(page.actionLabels(), (QStringList{u"Speichern"_s, u"Scannen"_s, u"Abbrechen"_s}));

    // A therapist never merges.
    page.viewModel().cancelEditPatient();
    becomeTherapist(world);
    // The merge slot stays empty for a therapist; the other two are unchanged.
    EXPECT_EQ(page.actionLabels(), (QStringList{u"Bearbeiten"_s, u"Terminplaner"_s, QString()}));
}

TEST(PatientRecordScreen, PortraitDropsMessagesAndAStrayIndexShowsMasterData)
{
    ScreenWorld world;
    world.portrait = true;
    PatientDetailScreen& page = world.openMiaPage();
    EXPECT_FALSE(page.tabLabels().contains(u"Nachrichten"_s));
    // Index 5 is the messages tab in landscape. In portrait that tab is dropped and the index
    // points past the end, which must lead to the master data and not to an empty page.
    page.viewModel().setActiveTab(5);
    world.settleAll();
    EXPECT_EQ(page.currentTab(), PatientTab::stammdaten);
}

// The pending tab is a note left outside the page for whoever opens next. It may be taken once; a
// note left behind would send the next record to the wrong tab.
TEST(PatientRecordScreen, APendingTabIsTakenOnceAndLandsOnIt)
{
    ScreenWorld world;
    setPendingPatientTab(0);
    PatientDetailScreen& page = world.openMiaPage();
    EXPECT_EQ(page.currentTab(), PatientTab::stammdaten);
    // Taking it again gives nothing, which also means that nothing leaks into later tests.
    EXPECT_EQ(takePendingPatientTab(), std::nullopt) << "the page took it";

    // An open page honours a note too: the model is told to go to 0, the page takes the pending 1,
    // and 1 wins.
    setPendingPatientTab(1);
    page.viewModel().setActiveTab(0);
    world.settleAll();
    EXPECT_EQ(page.viewModel().activeTab(), 1);
    EXPECT_EQ(page.currentTab(), PatientTab::rezepte);
}

// Leaving the editor by three routes. Without changes it closes at once; with changes the question
// comes first, whether the user goes back or presses "Abbrechen".
TEST(PatientRecordScreen, EscapeBackAndTheDiscardQuestion)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.openMiaPage();
    page.setFocus();
    // Sent straight to the page further down, so the test does not depend on the window system
    // delivering a key press.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);

    page.viewModel().editPatient();
    world.settleAll();
    QApplication::sendEvent(&page, &escape);
    world.settleAll();
    EXPECT_FALSE(page.viewModel().state().patientEditMode) << "Escape closes the unchanged editor";

    page.viewModel().editPatient();
    page.viewModel().field(F::phone).setText(u"0171 555"_s);
    world.settleAll();
    // Refusing keeps everything as it was: the question counts, the page is not left and the
    // editor stays open.
    world.discardAnswer = false;
    world.await(page.handleBack());
    EXPECT_EQ(world.discardQuestions, 1);
    EXPECT_EQ(world.leaves, 0);
    EXPECT_TRUE(page.viewModel().state().patientEditMode);

    // Agreeing drops the changes and then leaves. The phone field returns to the stored number, or
    // to an empty text if there is none.
    world.discardAnswer = true;
    world.await(page.handleBack());
    EXPECT_EQ(world.discardQuestions, 2);
    EXPECT_EQ(world.leaves, 1);
    EXPECT_FALSE(page.viewModel().state().patientEditMode);
    EXPECT_EQ(page.viewModel().field(F::phone).text(), world.mia.phoneNumber.value_or(QString()));

    // "Abbrechen" with changes asks through the discard warning.
    page.viewModel().editPatient();
    page.viewModel().field(F::phone).setText(u"0171 666"_s);
    page.viewModel().cancelEditPatient();
    world.settleAll();
    // Here the question is raised through the model's editWarning state. The flag has to be down
    // again afterwards, or the same question could come back.
    EXPECT_EQ(world.discardQuestions, 3);
    EXPECT_FALSE(page.viewModel().state().editWarning);
    EXPECT_FALSE(page.viewModel().state().patientEditMode);
}

TEST(PatientRecordScreen, TheMergeQuestionNamesTheOpenPatient)
{
    ScreenWorld world;
    Patient twin = world.addPatient(u"Mia"_s, u"Zorn"_s);
    world.settleAll();
    PatientDetailScreen& page = world.openMiaPage();
    // The choice in the merge dialog has to be set before the dialog opens. The confirmation that
    // follows is recorded with its text.
    world.prompts->mergeChoice = twin.id;
    world.await(page.openMergeDialog());
    ASSERT_EQ(world.mergeTexts.size(), 1u);
    EXPECT_EQ(world.mergeTexts.front(),
              u"Das gewählte Duplikat wird in „Mia Zorn“ zusammengeführt und gelöscht. Das kann nicht rückgängig gemacht werden."_s);
}

// Both ways of losing the patient close the record once, but they speak differently: a deletion
// from elsewhere is announced as news, one's own is confirmed as a success.
TEST(PatientRecordScreen, ADeletedPatientClosesTheRecord)
{
    {
        ScreenWorld world;
        PatientDetailScreen& page = world.openMiaPage();
        world.clearToasts();
        // Deleted by another device: the row leaves the practice's live list.
        world.await(world.entities.remove<Patient>(*world.mia.id));
        world.settleAll();
        // The page leaves by itself, without any action on it.
        EXPECT_TRUE(page.hasLeft());
        EXPECT_EQ(world.leaves, 1);
        EXPECT_TRUE(world.shownToasts().contains(u"info: Dieser Patient wurde gelöscht."_s));
    }
    {
        ScreenWorld world;
        PatientDetailScreen& page = world.openMiaPage();
        world.clearToasts();
        auto* admin = page.masterDataTab()->findChild<patient_detail::PatientAdminSection*>();
        ASSERT_NE(admin, nullptr);
        page.viewModel().editPatient();
        // An unsaved change, which would raise the discard question on the way back.
        page.viewModel().field(F::phone).setText(u"0171 777"_s);
        world.settleAll();
        // Looked up again because entering the edit mode can rebuild the cards, and the pointer
        // from before might then be dangling.
        admin = page.masterDataTab()->findChild<patient_detail::PatientAdminSection*>();
        ASSERT_NE(admin, nullptr);
        // askDelete() waits for the answer to its dialog. Awaiting it here would hang, since the
        // click that answers it comes further down, so it is left running on its own.
        detach(admin->askDelete());
        world.settleAll();
        DialogAlert* question = nullptr;
        // Hidden alerts may be among the children; the last visible one is the open question.
        for (DialogAlert* alert : page.findChildren<DialogAlert*>())
            question = alert->isVisible() ? alert : question;
        ASSERT_NE(question, nullptr);
        question->primaryButton()->button()->click();
        world.settleAll();
        EXPECT_EQ(world.leaves, 1) << "no question about the open changes";
        EXPECT_EQ(world.discardQuestions, 0);
        EXPECT_TRUE(world.shownToasts().contains(u"info: Patient erfolgreich gelöscht."_s));
        // The deletion also reaches this page through the live list. It must not be reported a
        // second time as if someone else had done it.
        EXPECT_FALSE(world.shownToasts().contains(u"info: Dieser Patient wurde gelöscht."_s));
        // The row can still be read: deleting sets its flag.
        EXPECT_TRUE(world.storedPatient(*world.mia.id).deleted) << "the patients tab lists it no more";
    }
}

// Inside the record the anamnesis card has no save of its own. It enters and leaves the edit mode
// with the record, reports its changes to the record's model and is written by the record's save.
TEST(PatientRecordScreen, TheAnamnesisCardEditsWithTheRecord)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.openMiaPage();
    AnamneseSection* card = page.masterDataTab()->anamneseSection();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isExternallyManaged());
    EXPECT_FALSE(card->isEditing());
    EXPECT_EQ(page.masterDataTab()->anamneseSection()->findChild<QWidget*>(u"AnamneseSpeichern"_s), nullptr);

    page.viewModel().editPatient();
    world.settleAll();
    // The pointer must be the same. A new card would lose what has been typed into the old one.
    ASSERT_EQ(page.masterDataTab()->anamneseSection(), card) << "kept across the rebuild";
    EXPECT_TRUE(card->isEditing());
    // Opening the editor alone is no change, otherwise leaving it untouched would raise the
    // discard question.
    EXPECT_FALSE(page.viewModel().hasUnsavedChanges());
    auto* occupation = qobject_cast<QLineEdit*>(card->editorFor(u"occupation"_s));
    ASSERT_NE(occupation, nullptr);
    // Real key events, so the input reports the change as it would for a user.
    QTest::keyClicks(occupation, u"Tischlerin"_s);
    EXPECT_TRUE(page.viewModel().hasUnsavedChanges());
    // Without phone or e-mail the form check stops the save.
    world.await(page.runSave());
    // The check stands before all writing: the stopped save must not store the anamnesis either.
    EXPECT_TRUE(world.run(world.signatureDao->getAll()).empty());
    page.viewModel().field(F::phone).setText(u"0171 555"_s);
    world.settleAll();
    EXPECT_EQ(card->findChild<QWidget*>(u"AnamneseSpeichern"_s), nullptr) << "the record's actions save";

    world.await(page.runSave());
    world.settleAll();
    const std::vector<PatientSignature> stored = world.run(world.signatureDao->getAll());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().documentType, u"anamnese"_s);
    // The answers are kept as JSON in proposedData; the empty default makes a missing key fail the
    // comparison instead of throwing.
    EXPECT_EQ(stored.front().proposedData->value("occupation", ""), "Tischlerin");
    EXPECT_FALSE(card->isEditing());
}

TEST(PatientRecordScreen, ATappedAnamnesisRowFocusesItsFieldAfter80Ms)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.openMiaPage();
    // A widget can have the focus only in the active window, so the page has to be made active for
    // the checks below.
    QApplication::setActiveWindow(&page);
    AnamneseSection* card = page.masterDataTab()->anamneseSection();
    ASSERT_NE(card, nullptr);
    auto* row = card->findChild<SectionReadField*>(u"Sport / Freizeitaktivitäten"_s);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    lumrik::test::drainEvents();
    ASSERT_TRUE(card->isEditing()) << "the tap opened the record's editor";
    QWidget* sport = card->editorFor(u"sport"_s);
    ASSERT_NE(sport, nullptr);
    EXPECT_FALSE(sport->hasFocus());
    // 79 ms are not enough and one more makes the 80, which pins the delay to the millisecond.
    world.scheduler.advance(std::chrono::milliseconds(79));
    EXPECT_FALSE(sport->hasFocus());
    world.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(sport->hasFocus());
}

TEST(PatientRecordScreen, TheReportsTabLabelsEachReportAndOpensTheDueAppointment)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.openMiaPage();
    page.selectTab(2);
    // Several tabs of this type may exist below the page, so the one visible within it is chosen.
    // The lookup is repeated after each new list, since the page may have replaced the widget.
    const auto shownTab = [&]() -> PrescriptionReportsTab* {
        for (PrescriptionReportsTab* tab : page.findChildren<PrescriptionReportsTab*>()) {
            if (tab->isVisibleTo(&page))
                return tab;
        }
        return nullptr;
    };
    // Builds a visit of 30 minutes without a prescription; the report decides whether the tab
    // lists it.
    const auto visit = [&](qint64 id, const DateTime& start, const QString& status, std::optional<QString> report) {
        AppointmentWithDetails entry;
        entry.appointment.id = id;
        entry.appointment.patientId = *world.mia.id;
        entry.appointment.start = start;
        entry.appointment.end = start.add(std::chrono::minutes(30));
        entry.appointment.status = status;
        entry.appointment.report = std::move(report);
        entry.patient = world.mia;
        return entry;
    };
    // Two days ahead and without a report, so the tab has nothing to list and offers this
    // appointment instead.
    const AppointmentWithDetails upcoming = visit(41, world.now().add(std::chrono::hours(48)), u"planned"_s, std::nullopt);
    world.appointments.add({upcoming});
    world.settleAll();
    PrescriptionReportsTab* tab = shownTab();
    ASSERT_NE(tab, nullptr);
    auto* open = tab->findChild<ButtonPrimary*>(u"Termin öffnen"_s);
    ASSERT_NE(open, nullptr) << "no report yet: the next appointment is offered";
    open->button()->click();
    ASSERT_FALSE(world.navigated.empty());
    // Empty arguments are enough here, because just the name of the route is compared.
    EXPECT_EQ(world.navigated.back().name, AppointmentDetailRoute(AppointmentDetailRouteArgs{}).name);

    // The list is sent as a whole, so the upcoming visit is in it again. Of the two, the visit
    // three days ago has a report, hence a count of 1.
    world.appointments.add({visit(40, world.now().add(-std::chrono::hours(72)), u"completed"_s, u"Mobilisation"_s), upcoming});
    world.settleAll();
    tab = shownTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->reportCount(), 1);
    QStringList titles;
    for (const BaseText* text : tab->findChildren<BaseText*>())
        titles << text->text();
    // A part of the title is matched, so the text in front of it does not matter. On failure the
    // message lists all the texts found.
    EXPECT_FALSE(titles.filter(u" · Ohne Rezept"_s).isEmpty()) << titles.join(u"|"_s).toStdString();
}

TEST(PatientRecordScreen, AReadRowsTapOpensTheEditorWithTheFocusInItsInput)
{
    ScreenWorld world;
    PatientDetailScreen& page = world.openMiaPage();
    QApplication::setActiveWindow(&page);
    // The doctor is emptied and the page drawn again, so the tapped row is one without a value.
    page.viewModel().field(F::doctor).setText(QString());
    page.render();
    world.settleAll();
    SectionReadField* row = nullptr;
    for (SectionReadField* candidate : page.masterDataTab()->findChildren<SectionReadField*>(u"Hausarzt"_s)) {
        if (candidate->isVisibleTo(&page))
            row = candidate;
    }
    ASSERT_NE(row, nullptr);
    // The focus may lie in a child of the input, so this climbs from the focused widget to the
    // first ancestor with the focus order property and returns its name, or an empty text if there
    // is none.
    const auto focusedInput = [] {
        for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
            if (widget->property(patient_detail::kFocusOrderProperty).isValid())
                return widget->objectName();
        }
        return QString();
    };
    QTest::mouseClick(row, Qt::LeftButton);
    lumrik::test::drainEvents();
    EXPECT_TRUE(page.viewModel().state().patientEditMode);
    // The focus moves twice: opening the editor puts it on the first name, and the tapped row's
    // own input takes it over after 80 ms. The delayed step has to come last, or the first name
    // would win.
    EXPECT_EQ(focusedInput(), u"Vorname"_s) << "the editor starts at the first name";
    world.scheduler.advance(std::chrono::milliseconds(80));
    EXPECT_EQ(focusedInput(), u"Hausarzt"_s);
}

TEST(PatientHeaderAndPicture, PillsAndPictureActions)
{
    ScreenWorld world;
    PatientWithDetails mia = world.miaWithDetails();
    mia.patient.insuranceType = u"private"_s;
    {
        PatientHeader header(mia);
        // The therapist comes first, then the insurance, with "private" shown as "Privat".
        EXPECT_EQ(header.pillLabels(), (QStringList{world.tina.formattedName(), u"Privat"_s}));
        EXPECT_FALSE(header.isAvatarTappable());
    }
    {
        PatientHeader header(mia, {.hideTherapist = true});
        EXPECT_EQ(header.pillLabels(), QStringList{u"Privat"_s});
    }
    // An insurance value without a label gives no pill at all, and a trailing pill then stands
    // alone.
    mia.patient.insuranceType = u"unknown"_s;
    {
        PatientHeader header(mia, {.hideTherapist = true});
        EXPECT_TRUE(header.pillLabels().isEmpty());
        PatientHeader trailing(mia, {.trailingPill = new StatusPill(u"Offen"_s, Qt::red), .hideTherapist = true});
        EXPECT_EQ(trailing.pillLabels(), QStringList{u"Offen"_s});
    }
    PatientHeaderOptions actions{.onTakePhoto = [] {}, .onPickFromGallery = [] {}, .onRemovePicture = [] {}};
    PatientImageDialog withoutPicture(mia, actions);
    // A remove action is given, but without a picture there is nothing to remove, so the button is
    // left out. With an imageUrl it appears in first place.
    EXPECT_EQ(withoutPicture.buttonLabels(), (QStringList{u"Fotografieren"_s, u"Hochladen"_s}));
    mia.patient.imageUrl = u"patients/1.png"_s;
    PatientImageDialog withPicture(mia, actions);
    EXPECT_EQ(withPicture.buttonLabels(), (QStringList{u"Löschen"_s, u"Fotografieren"_s, u"Hochladen"_s}));
    PatientHeader header(mia, actions);
    // With actions and a picture the avatar reacts to a tap; the plain header at the top of this
    // test, which has neither, does not.
    EXPECT_TRUE(header.isAvatarTappable());
}
