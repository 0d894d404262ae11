// The set-up wizard in the running program: a newcomer registers on a fresh data folder with the embedded
// backend, gets a practice of their own and is led through the wizard over the whole application. One sets
// up their own practice with the footer buttons, another opens the demo practice.

#include "app/ui/office/navigation/routes.h"
#include "tests/app/shell/newcomer_program.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Field = OnboardingViewModel::Field;
using lumrik::test::NewcomerProgram;

TEST(OnboardingProgram, ANewcomerSetsUpTheirOwnPracticeAndARestartShowsNoWizard)
{
    NewcomerProgram world;
    ASSERT_NO_FATAL_FAILURE(world.registerNewcomer(u"neu@praxis-sonnenweg.de"_s));
    ASSERT_FALSE(world.practice().empty()) << "the newcomer's own practice";
    OnboardingScreen* screen = world.wizard();
    ASSERT_NE(screen, nullptr) << "the wizard over the application";
    OnboardingViewModel& vm = screen->viewModel();
    ASSERT_EQ(vm.currentStep(), OnboardingStep::welcome);
    world.save(u"onboarding_program_welcome.png"_s);
    ASSERT_TRUE(world.press(u"Einrichtung starten"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::privacy);
    ASSERT_TRUE(world.press(u"Zustimmen"_s));

    ASSERT_EQ(vm.currentStep(), OnboardingStep::startMode);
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
    ASSERT_TRUE(world.press(u"Weiter"_s));
    vm.setTeam(TeamChoice::solo);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    ASSERT_EQ(vm.currentStep(), OnboardingStep::therapists);
    vm.setFieldText(Field::therapistFirstName, u"Anna"_s);
    vm.setFieldText(Field::therapistLastName, u"Berg"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
    // The pages still to come in a later version move on with their footers.
    for (int guard = 0; guard < 10 && vm.currentStep() != OnboardingStep::pin; ++guard) {
        ASSERT_NE(vm.currentStep(), OnboardingStep::done);
        const auto buttons = screen->footerButtons();
        ASSERT_FALSE(buttons.empty());
        ASSERT_TRUE(world.press(buttons.back().first)) << buttons.back().first.toStdString();
    }
    ASSERT_EQ(vm.currentStep(), OnboardingStep::pin);
    vm.setFieldText(Field::pin, u"258147"_s);
    vm.setFieldText(Field::pinRepeat, u"258147"_s);
    ASSERT_TRUE(world.press(u"Weiter"_s));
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
    EXPECT_FALSE(practice.value("onboarding_completed_at", nlohmann::ordered_json()).is_null());
    EXPECT_GE(world.rows(u"treatment"_s).size(), 10u) << "the catalogue's treatments";
    const std::vector<Row> therapists = world.rows(u"therapist"_s);
    ASSERT_EQ(therapists.size(), 1u);
    EXPECT_EQ(therapists.front().value("first_name", ""), "Anna");
    const std::vector<Row> profiles = world.rows(u"user_profile"_s);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_FALSE(profiles.front().value("unlock_pin_hash", nlohmann::ordered_json()).is_null()) << "the PIN is set";

    // The next start of the program leads to the practice, not to the wizard.
    delete world.start;
    world.start = nullptr;
    getIt().reset();
    world.startProgram();
    ASSERT_NE(world.practiceApp(), nullptr);
    ASSERT_NE(world.overlay(), nullptr);
    EXPECT_FALSE(world.overlay()->isShown());
    EXPECT_EQ(world.wizard(), nullptr);
}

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
    world.settle(300);
    world.save(u"onboarding_program_demo_calendar.png"_s);

    EXPECT_EQ(world.wizard(), nullptr);
    EXPECT_EQ(world.rows(u"patient"_s).size(), 50u);
    EXPECT_EQ(world.rows(u"appointment"_s).size(), 72u);
    EXPECT_EQ(world.router().activeTab(), u"CalendarRoute"_s);
}
