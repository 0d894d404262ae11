// The patients tab, the new-patient wizard and the profile in the running program: an administrator of a
// set-up practice filled with the demo practice opens the tab from the rail, searches, opens the wizard
// with the typed name and looks at the profile. Each is saved as a picture (tests/screenshots/ of the
// build).

#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/main/practice_navigation.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"
#include "app/ui/office/screens/profile/profile_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;

using lumrik::test::DemoPracticeProgram;

// The unfiltered row count is the reference for the search: at least one row must remain
// afterwards and at least one must have gone.
TEST(PatientsProgram, TheDemoPracticesPatientsAreListedAndTheSearchNarrowsThem)
{
    DemoPracticeProgram world;
    // The ASSERT checks end the test on a null pointer, so the lines that follow may dereference
    // without asking again.
    ASSERT_NE(world.scaffold(), nullptr);
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    EXPECT_EQ(world.router().activeTab(), u"PatientsRoute"_s);
    PatientsScreen* screen = world.shown<PatientsScreen>();
    ASSERT_NE(screen, nullptr) << "the patients tab, not a placeholder";
    const int all = screen->model()->rowCount();
    EXPECT_GT(all, 5) << "the demo patients";
    EXPECT_TRUE(screen->emptyText().isEmpty());
    world.save(u"patients_program.png"_s);

    // Taking the search text from the first listed row guarantees a match whatever names the demo
    // data holds. It must not be empty, since an empty search would narrow nothing.
    const QString lastName = screen->model()->patientAt(0)->patient.lastName;
    ASSERT_FALSE(lastName.isEmpty());
    lumrik::test::ProgramWorld::type(screen->searchField()->editor(), lastName);
    world.settle();
    // Bounds are checked, not an exact count, because several demo patients may share the last
    // name.
    EXPECT_GE(screen->model()->rowCount(), 1);
    EXPECT_LT(screen->model()->rowCount(), all);
}

// The text in the search field is handed to the wizard split at the blank: the first word becomes
// the first name, the second the last name.
TEST(PatientsProgram, CreatePatientOpensTheWizardWithTheTypedName)
{
    DemoPracticeProgram world;
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* screen = world.shown<PatientsScreen>();
    ASSERT_NE(screen, nullptr);
    lumrik::test::ProgramWorld::type(screen->searchField()->editor(), u"Maria Neumann"_s);
    world.settle();
    screen->addButton()->button()->click();
    world.settle();
    auto* wizard = world.top<PatientWizardScreen>();
    ASSERT_NE(wizard, nullptr) << "the wizard over the scaffold";
    EXPECT_EQ(wizard->viewModel().firstName()->text(), u"Maria"_s);
    EXPECT_EQ(wizard->viewModel().lastName()->text(), u"Neumann"_s);
    auto* step = qobject_cast<PatientWizardNameStep*>(wizard->stepView());
    ASSERT_NE(step, nullptr);
    // Text filled in by the program must not open the completion list; the Backspace below counts
    // as typing and does.
    EXPECT_FALSE(step->firstNameField()->isSuggestionListShown()) << "no completion over the last name";
    world.save(u"patient_wizard_program.png"_s);

    // Typing offers the completion; moving on to the last name closes it.
    QTest::keyClick(step->firstNameField()->editor(), Qt::Key_Backspace);
    world.settle();
    EXPECT_TRUE(step->firstNameField()->isSuggestionListShown());
    // The text is empty because the step is about moving to the other field, not about its
    // content.
    lumrik::test::ProgramWorld::type(step->lastNameField()->editor(), QString());
    world.settle();
    EXPECT_FALSE(step->firstNameField()->isSuggestionListShown());
}

namespace {

// Returns the alert in the last of the window's open dialog hosts. The result is null when no
// dialog is open, and also when that host's card is not a DialogAlert, so callers assert on it
// before clicking.
DialogAlert* openAlert(QWidget* window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(window);
    return hosts.isEmpty() ? nullptr : qobject_cast<DialogAlert*>(hosts.last()->card());
}

} // namespace

// One wizard goes through all the stages, so their order matters: the names typed first are what
// Escape, the postal code check and "Abbrechen" later find as entries. The first two questions are
// answered so that the wizard stays open; the last one closes it.
TEST(PatientsProgram, TheNewPatientWizardKeepsWhatWasTypedAsksBeforeLeavingAndChecksThePostalCode)
{
    DemoPracticeProgram world;
    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* screen = world.shown<PatientsScreen>();
    ASSERT_NE(screen, nullptr);
    screen->addButton()->button()->click();
    world.settle();
    auto* wizard = world.top<PatientWizardScreen>();
    ASSERT_NE(wizard, nullptr);
    auto* step = qobject_cast<PatientWizardNameStep*>(wizard->stepView());
    ASSERT_NE(step, nullptr);
    // Dialogs are looked up on the window, so it is fetched while the wizard is still open.
    QWidget* window = wizard->window();

    // Nothing typed yet: "Abbrechen" closes at once.
    EXPECT_FALSE(wizard->viewModel().hasEntries());

    // Tab after "Anna" leaves "Anna": only a chosen suggestion replaces typed text.
    lumrik::test::ProgramWorld::type(step->firstNameField()->editor(), u"Anna"_s);
    world.settle(2);
    ASSERT_TRUE(step->firstNameField()->isSuggestionListShown()) << "a completion is offered";
    QTest::keyClick(step->firstNameField()->editor(), Qt::Key_Tab);
    world.settle(2);
    EXPECT_EQ(wizard->viewModel().firstName()->text(), u"Anna"_s);
    EXPECT_FALSE(step->firstNameField()->isSuggestionListShown()) << "nothing left over the last name";
    // The focus is checked by itself because QTest sends the following key clicks straight to the
    // given editor, whether or not it has the focus.
    EXPECT_TRUE(step->lastNameField()->editor()->hasFocus());
    QTest::keyClicks(step->lastNameField()->editor(), u"Berg"_s);
    world.settle(2);

    // Escape asks first; "Weiter bearbeiten" keeps everything.
    QTest::keyClick(step->lastNameField()->editor(), Qt::Key_Escape);
    world.settle(5);
    DialogAlert* question = openAlert(window);
    ASSERT_NE(question, nullptr) << "Escape asks before the entries go";
    // The wizard is still found as the top screen while the question is open, so this check alone
    // would not show that a dialog appeared; openAlert() does that.
    EXPECT_EQ(world.top<PatientWizardScreen>(), wizard);
    world.save(u"patient_wizard_leave_question.png"_s);
    // The cancel button of this question is "Weiter bearbeiten".
    question->cancelButton()->button()->click();
    world.settle(5);
    ASSERT_EQ(world.top<PatientWizardScreen>(), wizard);
    EXPECT_EQ(wizard->viewModel().lastName()->text(), u"Berg"_s);

    // A postal code that is no German one is questioned before the patient is made.
    wizard->viewModel().postalCode()->setText(u"Hafenstr."_s);
    // The task is started without waiting for it: the postal code question has to be answered by
    // this test further down, so waiting here would never reach the click.
    detach(wizard->runFinish());
    world.settle(5);
    DialogAlert* postal = openAlert(window);
    ASSERT_NE(postal, nullptr);
    // The question is recognised by its title, which is one of several texts in the card. The flag
    // stays true once a text matches.
    bool named = false;
    for (BaseText* text : postal->findChildren<BaseText*>())
        named = named || text->text() == u"Postleitzahl prüfen"_s;
    EXPECT_TRUE(named);
    world.save(u"patient_wizard_postal_code.png"_s);
    postal->cancelButton()->button()->click();
    world.settle(5);
    EXPECT_EQ(world.top<PatientWizardScreen>(), wizard) << "\"Korrigieren\" stays in the wizard";
    // Reads the patient rows from the backend itself. "Berg" was typed as the last name above, so
    // a row with that name would mean the patient had been made in spite of the open question.
    // This relies on the demo data having no patient of that name.
    for (const Row& patient : world.await(world.service->from(u"patient"_s).select().execute()).rows)
        EXPECT_NE(patient.value("last_name", ""), "Berg");

    // "Abbrechen" with entries asks as well; "Verwerfen" closes.
    KitButton* cancel = nullptr;
    // The button is found by its caption. The visibility test leaves out a hidden button with the
    // same text.
    for (KitButton* button : wizard->findChildren<KitButton*>()) {
        if (button->text() == u"Abbrechen"_s && button->isVisible())
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    world.settle(5);
    DialogAlert* again = openAlert(window);
    ASSERT_NE(again, nullptr);
    // The primary button is "Verwerfen", so from here on the wizard pointer must not be used; the
    // last check asks the world for the top screen instead.
    again->primaryButton()->button()->click();
    world.settle(10);
    EXPECT_EQ(world.top<PatientWizardScreen>(), nullptr) << "discarded and closed";
}

// Covers the tab, the account line with address and role in brackets, the logout button and the
// section for administrators.
TEST(PatientsProgram, TheProfileShowsWhoIsSignedIn)
{
    // Tall enough for the rail to hold every destination of an administrator, "Profil" last.
    DemoPracticeProgram world(QSize(1280, 1100));
    ASSERT_TRUE(world.openTab(u"Profil"_s));
    EXPECT_EQ(world.router().activeTab(), u"ProfileRoute"_s);
    ProfileScreen* screen = world.shown<ProfileScreen>();
    ASSERT_NE(screen, nullptr) << "the profile tab, not a placeholder";
    // The subtitle is an optional, so the expected text is wrapped in one too; a section without a
    // subtitle fails the comparison.
    EXPECT_EQ(screen->signedInSection()->options().subtitle, std::optional<QString>(u"anna@praxis-a.de (Admin)"_s));
    EXPECT_NE(screen->logoutButton(), nullptr);
    EXPECT_NE(screen->debugSection(), nullptr) << "administrators see the development tools";
    world.save(u"profile_program.png"_s);
}
