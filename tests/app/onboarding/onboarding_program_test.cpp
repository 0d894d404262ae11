// The set-up wizard in the running program: a newcomer registers on a fresh data folder with the embedded
// backend, gets a practice of their own and is led through the wizard over the whole application. One sets
// up their own practice with the footer buttons, another opens the demo practice, a third brings a team,
// working hours, a patient list and a calendar file along and meets the bank and domain pages here.

#include <functional>
#include <map>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/onboarding/onboarding_steps.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "tests/app/shell/newcomer_program.h"
#include "tests/support/fixtures_dir.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Field = OnboardingViewModel::Field;
using lumrik::test::NewcomerProgram;

namespace {

// Picks `name` in the fixtures' "onboarding" folder as soon as the file dialog shows (it runs its own
// event loop meanwhile).
void pickInFileDialog(const QString& name)
{
    // Arm this before pressing the button that opens the dialog; the press may not return until
    // the dialog closes. The timer has no parent, so the handler frees it once a dialog was found.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, name] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                // Stopping first keeps a second tick from handling the same dialog while it
                // closes. The deletion is deferred because this handler still runs on the timer's
                // own signal.
                poll->stop();
                poll->deleteLater();
                // The folder goes in before the name: the dialog resolves a bare name such as
                // "kalender.ics" against its current directory when it is accepted.
                dialog->setDirectory(QStringLiteral(LUMRIK_FIXTURES_DIR "/onboarding"));
                if (auto* fileName = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
                    fileName->setText(name);
                // accept() is protected in QFileDialog but public in QDialog. It is virtual, so
                // the call through the base still runs the file dialog's own version, which checks
                // and takes over the typed name.
                static_cast<QDialog*>(dialog)->accept();
                return;
            }
        }
    });
    poll->start();
}

// Clicks the widget of that object name on the wizard's current page, as a user would.
bool clickOnPage(OnboardingScreen* screen, const QString& name)
{
    // Several widgets may bear the same object name; hidden ones are passed over and the first
    // visible one decides. False means that no visible widget of that name exists, so callers
    // assert on the result.
    for (QWidget* widget : screen->currentPage()->findChildren<QWidget*>(name)) {
        if (!widget->isVisibleTo(screen->currentPage()))
            continue;
        // The name may belong to the kit button itself or to a widget that wraps one; in both
        // cases the button is clicked directly.
        if (auto* button = qobject_cast<KitButton*>(widget) ? qobject_cast<KitButton*>(widget) : widget->findChild<KitButton*>()) {
            button->click();
            return true;
        }
        // Without a kit button inside, the widget gets a real mouse press and release at its
        // centre.
        QTest::mouseClick(widget, Qt::LeftButton);
        return true;
    }
    return false;
}

// Presses the kit button with that label on the wizard's current page.
bool pressOnPage(OnboardingScreen* screen, const QString& label)
{
    for (KitButton* button : screen->currentPage()->findChildren<KitButton*>()) {
        // A disabled button counts as not found. The helper then returns false and the caller's
        // assert fails, where a click without effect would only show up later.
        if (button->text() == label && button->isVisibleTo(screen->currentPage()) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

// Scrolls the wizard's card to its end, as a user would to see what lies under the fold.
void scrollToEnd(OnboardingScreen* screen)
{
    // The page does not know its scroll area, so the search climbs from parent to parent and takes
    // the nearest one. If there is none, nothing happens.
    for (QWidget* up = screen->currentPage(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            return;
        }
    }
}

// Compares the whole text of a label, not a part of it: a label "Anna Berg" is not found by
// "Anna". Labels hidden within the page do not count.
bool pageShows(OnboardingScreen* screen, const QString& text)
{
    for (BaseText* label : screen->currentPage()->findChildren<BaseText*>()) {
        if (label->text() == text && label->isVisibleTo(screen->currentPage()))
            return true;
    }
    return false;
}

} // namespace

// Walks the own-practice path to its end, then checks what was saved in the rows and starts the
// program a second time over the same data.
TEST(OnboardingProgram, ANewcomerSetsUpTheirOwnPracticeAndARestartShowsNoWizard)
{
    NewcomerProgram world;
    // A failed ASSERT inside a helper leaves only that helper. The macro passes the failure on, so
    // the test stops here and does not run on without a registered newcomer.
    ASSERT_NO_FATAL_FAILURE(world.registerNewcomer(u"neu@praxis-sonnenweg.de"_s));
    ASSERT_FALSE(world.practice().empty()) << "the newcomer's own practice";
    OnboardingScreen* screen = world.wizard();
    ASSERT_NE(screen, nullptr) << "the wizard over the application";
    // The view model is reached through the screen, so this reference must not be used after the
    // last press has closed the wizard. The checks from there on read database rows instead.
    OnboardingViewModel& vm = screen->viewModel();
    ASSERT_EQ(vm.currentStep(), OnboardingStep::welcome);
    world.save(u"onboarding_program_welcome.png"_s);
    ASSERT_TRUE(world.press(u"Einrichtung starten"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::privacy);
    ASSERT_TRUE(world.press(u"Zustimmen"_s));

    ASSERT_EQ(vm.currentStep(), OnboardingStep::startMode);
    // Choices are set on the view model, while the moves between pages go through the real footer
    // buttons. The choice must come first, because "Weiter" is disabled on this page until one is
    // made.
    vm.setStartMode(StartMode::own);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::practice);
    vm.setFieldText(Field::practiceName, u"Praxis Sonnenweg"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setSalutation(Salutation::informal);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setBilling(BillingChoice::both);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setDurationPreset(AppointmentDurationPreset::alwaysHalfHour);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::slotLength);
    // No input here: the page can be left with the slot length it already has.
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setTeam(TeamChoice::solo);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::therapists);
    vm.setFieldText(Field::therapistFirstName, u"Anna"_s);
    vm.setFieldText(Field::therapistLastName, u"Berg"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    // Working hours, patients and calendar are left for later.
    for (int guard = 0; guard < 10 && vm.currentStep() != OnboardingStep::pin; ++guard) {
        ASSERT_NE(vm.currentStep(), OnboardingStep::done);
        const auto buttons = screen->footerButtons();
        ASSERT_FALSE(buttons.empty());
        // The last footer button is the default way on. On the import page it would open a file
        // dialog, which is why the labels for putting a page off take precedence.
        QString onward = buttons.back().first;
        for (const auto& [label, enabled] : buttons) {
            if (label == u"Später einstellen"_s || label == u"Ohne Import fortfahren"_s)
                onward = label;
        }
        ASSERT_TRUE(world.press(onward)) << onward.toStdString();
    }
    ASSERT_EQ(vm.currentStep(), OnboardingStep::pin);
    vm.setFieldText(Field::pin, u"258147"_s);
    vm.setFieldText(Field::pinRepeat, u"258147"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    // The bank page and the domain page each take one press of the same label, so two rounds
    // suffice. The bound of four stops a page that does not move on.
    for (int guard = 0; guard < 4 && vm.currentStep() != OnboardingStep::done; ++guard)
        ASSERT_TRUE(world.press(u"Später verbinden"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::done);
    world.save(u"onboarding_program_done.png"_s);
    ASSERT_TRUE(world.press(u"Jetzt loslegen"_s));
    world.settle();
    world.save(u"onboarding_program_practice.png"_s);

    EXPECT_EQ(world.wizard(), nullptr) << "the wizard has closed";
    const Row practice = world.practice();
    EXPECT_EQ(practice.value("name", ""), "Praxis Sonnenweg");
    // The null default makes a missing column and a stored null look the same, and both fail the
    // check.
    EXPECT_FALSE(practice.value("onboarding_completed_at", nlohmann::ordered_json()).is_null());
    // A lower bound, so a catalogue that grows still passes.
    EXPECT_GE(world.rows(u"treatment"_s).size(), 10u) << "the catalogue's treatments";
    const std::vector<Row> therapists = world.rows(u"therapist"_s);
    // An ASSERT, because front() on an empty list below would be undefined.
    ASSERT_EQ(therapists.size(), 1u);
    EXPECT_EQ(therapists.front().value("first_name", ""), "Anna");
    const std::vector<Row> profiles = world.rows(u"user_profile"_s);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_FALSE(profiles.front().value("unlock_pin_hash", nlohmann::ordered_json()).is_null()) << "the PIN is set";

    // The next start of the program leads to the practice, not to the wizard.
    delete world.start;
    // Clears the pointer to the program just deleted, so nothing can reach it until the next
    // start.
    world.start = nullptr;
    // The services go after the program that used them and before the next start, so the second
    // run does not meet objects of the first. What it knows of the practice has to come from the
    // stored data.
    getIt().reset();
    world.startProgram();
    ASSERT_NE(world.practiceApp(), nullptr);
    // The overlay must exist before it is asked whether it shows; this keeps "not shown" apart
    // from "not built".
    ASSERT_NE(world.overlay(), nullptr);
    EXPECT_FALSE(world.overlay()->isShown());
    EXPECT_EQ(world.wizard(), nullptr);
}

// The demo path has just three pages: welcome, consent and start mode. The demo button fills the
// practice and closes the wizard, with none of the set-up pages in between.
TEST(OnboardingProgram, ANewcomersDemoStartOpensTheCalendarOverTheDemoPractice)
{
    NewcomerProgram world;
    ASSERT_NO_FATAL_FAILURE(world.registerNewcomer(u"demo@praxis-probe.de"_s));
    OnboardingScreen* screen = world.wizard();
    ASSERT_NE(screen, nullptr);
    // Another tab under the wizard, so the jump to the calendar shows.
    world.router().navigate(PatientsRoute());
    world.settle(10);
    ASSERT_EQ(world.router().activeTab(), u"PatientsRoute"_s);
    ASSERT_TRUE(world.press(u"Einrichtung starten"_s));
    ASSERT_TRUE(world.press(u"Zustimmen"_s));
    screen->viewModel().setStartMode(StartMode::demo);
    ASSERT_TRUE(world.press(u"Demo-Praxis öffnen"_s));
    // Settles far longer than the other steps, since the press sets off the filling of the demo
    // practice and the row counts below need it finished.
    world.settle(300);
    world.save(u"onboarding_program_demo_calendar.png"_s);

    EXPECT_EQ(world.wizard(), nullptr);
    // Exact counts of the demo data: whoever adds or removes a demo patient or appointment has to
    // change these two numbers as well.
    EXPECT_EQ(world.rows(u"patient"_s).size(), 50u);
    EXPECT_EQ(world.rows(u"appointment"_s).size(), 72u);
    EXPECT_EQ(world.router().activeTab(), u"CalendarRoute"_s);
}

namespace {

// The footer button of that label, clicked through the window at its place, as a user would: whatever
// lies on top there takes the click.
bool clickFooter(NewcomerProgram& world, const QString& label)
{
    // Lets a page change finish before the button is looked up, so the click does not aim at a
    // footer about to be replaced.
    world.settle(2);
    OnboardingScreen* screen = world.wizard();
    if (!screen)
        return false;
    for (KitButton* button : screen->findChildren<KitButton*>()) {
        // Asks isVisible() rather than isVisibleTo(), because a click through the window needs a
        // button that is really on screen.
        if (button->text() == label && button->isVisible() && button->isEnabled()) {
            // True only says that the click was sent to this place. Whether the button received it
            // shows in the step, which the callers check afterwards.
            lumrik::test::clickAt(button);
            world.settle(10);
            return true;
        }
    }
    return false;
}

} // namespace

TEST(OnboardingProgram, HintsWaitBehindTheWizardAndItsButtonsTakeTheFirstClick)
{
    NewcomerProgram world;
    ASSERT_NO_FATAL_FAILURE(world.registerNewcomer(u"hinweis@praxis-probe.de"_s));
    OnboardingScreen* screen = world.wizard();
    ASSERT_NE(screen, nullptr);
    // Moves the fake time on so that a delayed hint has its chance to appear; checked right after
    // opening, the missing hint would say little.
    world.scheduler.advance(2s);
    world.settle(10);
    EXPECT_EQ(OneTimeHint::current(), nullptr) << "no hint over the welcome page";

    ASSERT_TRUE(clickFooter(world, u"Einrichtung starten"_s));
    // A hint lying over the footer would have taken this click and left the wizard on the welcome
    // page.
    EXPECT_EQ(screen->viewModel().currentStep(), OnboardingStep::privacy) << "the first click counts";
    world.scheduler.advance(2s);
    world.settle(10);
    EXPECT_EQ(OneTimeHint::current(), nullptr) << "no hint over the consent page";
    ASSERT_TRUE(clickFooter(world, u"Zustimmen"_s));
    EXPECT_EQ(screen->viewModel().currentStep(), OnboardingStep::startMode);

    world.save(u"onboarding_program_start_mode.png"_s);
}

TEST(OnboardingProgram, ATeamBringsItsHoursPatientsAndCalendarAlong)
{
    NewcomerProgram world;
    ASSERT_NO_FATAL_FAILURE(world.registerNewcomer(u"team@praxis-sonnenweg.de"_s));
    OnboardingScreen* screen = world.wizard();
    ASSERT_NE(screen, nullptr);
    OnboardingViewModel& vm = screen->viewModel();
    ASSERT_TRUE(world.press(u"Einrichtung starten"_s));
    ASSERT_TRUE(world.press(u"Zustimmen"_s));
    vm.setStartMode(StartMode::own);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setFieldText(Field::practiceName, u"Praxis Sonnenweg"_s);
    vm.setFieldText(Field::email, u"info@praxis-sonnenweg.de"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setSalutation(Salutation::informal);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setBilling(BillingChoice::both);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setDurationPreset(AppointmentDurationPreset::alwaysHalfHour);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setTeam(TeamChoice::team);
    // The count decides when the therapists page is left: with two, the first "Weiter" stores Anna
    // and stays, and the second stores Ben and goes on to the working hours.
    vm.setTeamCount(2);
    ASSERT_TRUE(world.press(u"Weiter"_s));

    // The team: Anna with gender and role chips, then Ben; the second completes the team of two.
    ASSERT_EQ(vm.currentStep(), OnboardingStep::therapists);
    world.settle(5);
    // The cast is unchecked and relies on the step asserted just above. The pointer is used for
    // this one entry only, as the page may be rebuilt once a person is added.
    auto* therapists = static_cast<OnboardingTherapistsStep*>(screen->currentPage());
    // The first name is typed into the real editor, so the way from the field to the view model is
    // covered too; the last name takes the short way.
    NewcomerProgram::type(therapists->firstNameField()->editor(), u"Anna"_s);
    vm.setFieldText(Field::therapistLastName, u"Berg"_s);
    ASSERT_TRUE(clickOnPage(screen, u"Weiblich"_s));
    world.settle(2);
    // A chip is found by its label, and the label follows the gender: after "Weiblich" it reads
    // "Physiotherapeutin". It is expected to be selected although nobody clicked it, so the role
    // is a default.
    auto* role = screen->currentPage()->findChild<WizardChoiceChip*>(u"Physiotherapeutin"_s);
    ASSERT_NE(role, nullptr) << "the role in the form's gender";
    EXPECT_TRUE(role->isSelected());
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setFieldText(Field::therapistFirstName, u"Ben"_s);
    vm.setFieldText(Field::therapistLastName, u"Kurz"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::workingHours);
    // Going back shows the page with both people entered and an empty form. "Weiter" must then
    // leave it without asking for a third person.
    ASSERT_TRUE(world.press(u"Zurück"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::therapists);
    EXPECT_TRUE(pageShows(screen, u"Weiblich · Physiotherapeut"_s));
    scrollToEnd(screen); // the entries sit under the form
    world.settle(2);
    world.save(u"onboarding_program_therapists.png"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s)) << "an empty form moves on";

    // Anna's hours as free text, Ben's later.
    ASSERT_EQ(vm.currentStep(), OnboardingStep::workingHours);
    auto* hours = static_cast<OnboardingWorkingHoursStep*>(screen->currentPage());
    // The text stands for two ranges, 9 to 12 and 13 to 18, on each of the four days from Monday
    // to Thursday. That gives the 2 x 4 = 8 rows counted at the end.
    NewcomerProgram::type(hours->textField()->editor(), u"Mo-Do 9-12 und 13-18 Uhr"_s);
    ASSERT_TRUE(pressOnPage(screen, u"Übernehmen"_s));
    world.settle(5);
    EXPECT_EQ(vm.formRanges(0, 3).size(), 2u);
    world.save(u"onboarding_program_working_hours.png"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    // The step asks once per therapist, so "Weiter" after Anna's hours leads to Ben's and not yet
    // to the import.
    EXPECT_TRUE(pageShows(screen, u"Wann arbeitet Ben Kurz?"_s));
    ASSERT_TRUE(world.press(u"Später einstellen"_s));

    // Three patients from a list, then their appointments from a calendar file.
    ASSERT_EQ(vm.currentStep(), OnboardingStep::import);
    pickInFileDialog(u"bestandspatienten.csv"_s);
    ASSERT_TRUE(world.press(u"Datei auswählen"_s));
    world.settle(20);
    // The label carries the number of patients read from the list, so this press also fails if the
    // file yields anything but three.
    ASSERT_TRUE(world.press(u"3 Patienten importieren"_s));
    world.settle(20);
    ASSERT_EQ(vm.state().importPhase, OnboardingImportPhase::finished);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    // This page appears because patients were imported; appointments can only be matched to
    // patients already there.
    ASSERT_EQ(vm.currentStep(), OnboardingStep::calendarImport);
    pickInFileDialog(u"kalender.ics"_s);
    ASSERT_TRUE(world.press(u"Kalender-Datei auswählen"_s));
    world.settle(10);
    // The calendar file gives four appointments: three find their patient, and the fourth is
    // counted as skipped in the text checked below.
    ASSERT_EQ(vm.state().calendarMatched.size(), 3u);
    EXPECT_EQ(vm.calendarTherapistOptions(), (QStringList{u"Anna Berg"_s, u"Ben Kurz"_s}));
    EXPECT_TRUE(pageShows(screen, u"kalender.ics — 3 Termine zugeordnet, 1 ohne passenden Patienten übersprungen."_s));
    world.save(u"onboarding_program_calendar.png"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));

    ASSERT_EQ(vm.currentStep(), OnboardingStep::deadlines);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::pin);
    ASSERT_TRUE(world.press(u"Weiter"_s)) << "no PIN";

    // Bank access and DNS need outside services: both pages say they could not connect.
    ASSERT_EQ(vm.currentStep(), OnboardingStep::bankConnect);
    // The failed connection leaves the wizard on the same page with a message, and the newcomer
    // gets on with "Später verbinden". The domain page behaves alike.
    ASSERT_TRUE(world.press(u"Bank verbinden"_s));
    world.settle(5);
    EXPECT_TRUE(pageShows(screen, u"Die Bank-Verbindung konnte nicht gestartet werden. Du kannst sie später unter Praxis → Rechnungsdaten nachholen."_s));
    world.save(u"onboarding_program_bank.png"_s);
    ASSERT_TRUE(world.press(u"Später verbinden"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::domainConnect);
    // The field starts out with the whole address, not just the part before the @. The next line
    // replaces it with "mail" before the connection is tried.
    EXPECT_EQ(vm.fieldText(Field::senderLocalPart), u"info@praxis-sonnenweg.de"_s)
        << "the practice e-mail of its own domain fills the sender";
    vm.setSenderLocalPart(u"mail"_s);
    ASSERT_TRUE(world.press(u"Adresse verbinden"_s));
    world.settle(5);
    EXPECT_TRUE(pageShows(screen, u"Die Domain konnte nicht verbunden werden. Du kannst das später unter Praxis → Rechnungsdaten nachholen."_s));
    world.save(u"onboarding_program_domain.png"_s);
    ASSERT_TRUE(world.press(u"Später verbinden"_s));

    ASSERT_EQ(vm.currentStep(), OnboardingStep::done);
    ASSERT_TRUE(world.press(u"Jetzt loslegen"_s));
    world.settle();

    EXPECT_EQ(world.wizard(), nullptr);
    // Keyed by first name because the order of the rows is not relied on. Two rows with the same
    // name would fall together and fail the size check.
    std::map<std::string, Row> therapistsByName;
    for (const Row& row : world.rows(u"therapist"_s))
        therapistsByName[row.value("first_name", "")] = row;
    ASSERT_EQ(therapistsByName.size(), 2u);
    const Row anna = therapistsByName["Anna"];
    EXPECT_EQ(anna.value("gender", ""), "female");
    EXPECT_EQ(anna.value("roles", ""), "physiotherapist");
    // No role was touched for Ben, so this is the default as it was saved.
    EXPECT_EQ(therapistsByName["Ben"].value("roles", ""), "physiotherapist");
    const qint64 annaId = anna["id"].get<qint64>();
    int annaHours = 0;
    // Counts Anna's rows alone, which also shows that her hours were stored under her own id.
    for (const Row& row : world.rows(u"therapist_working_hours"_s))
        annaHours += row["therapist_id"].get<qint64>() == annaId ? 1 : 0;
    EXPECT_EQ(annaHours, 8) << "two ranges on four days";
    EXPECT_EQ(world.rows(u"patient"_s).size(), 3u);
    const std::vector<Row> appointments = world.rows(u"appointment"_s);
    ASSERT_EQ(appointments.size(), 3u);
    // Nobody was picked on the calendar page, so all three appointments go to Anna, the first of
    // the therapist options.
    for (const Row& appointment : appointments)
        EXPECT_EQ(appointment["therapist_id"].get<qint64>(), annaId);
}
