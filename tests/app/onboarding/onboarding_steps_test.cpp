/*
 * Checks how the wizard's page list is built and narrowed. onboardingSteps turns the inputs of a
 * run into an ordered list, which a test stores in an OnboardingState; activeSteps then filters
 * that list by the answers held in the same state. The expected lists are written out in page
 * order, so a moved page fails as surely as a missing one. The last test covers the state's
 * equality, which has to notice a change deep inside the nested working hours.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/data/services/onboarding/onboarding_state.h"

namespace {

using S = OnboardingStep;

// Sets nothing but the page list, so the answers keep their defaults and a test changes just the
// ones it is about.
OnboardingState stateWith(std::vector<OnboardingStep> steps)
{
    OnboardingState state;
    state.steps = std::move(steps);
    return state;
}

// The longest run: all three inputs are on and both hide flags stay at their default, which gives
// 18 pages.
OnboardingState fullSetup()
{
    return stateWith(onboardingSteps({.showWelcome = true, .showPrivacy = true, .setupNeeded = true}));
}

} // namespace

TEST(OnboardingSteps, PagesFollowTheThreeInputsAndTheTwoFlags)
{
    EXPECT_EQ(onboardingSteps({.showWelcome = true, .showPrivacy = true, .setupNeeded = true}),
              (std::vector<OnboardingStep>{S::welcome, S::privacy, S::startMode, S::practice, S::salutation,
                                           S::billing, S::duration, S::slotLength, S::team, S::therapists,
                                           S::workingHours, S::import, S::calendarImport, S::deadlines, S::pin,
                                           S::bankConnect, S::domainConnect, S::done}));

    // Each flag removes one page, so 18 becomes 16 and the PIN page moves up to stand right before
    // the end.
    const std::vector<OnboardingStep> hidden = onboardingSteps(
        {.showWelcome = true, .showPrivacy = true, .setupNeeded = true, .hideBankConnection = true, .hideEmailDomain = true});
    EXPECT_EQ(hidden.size(), 16u);
    EXPECT_EQ(hidden[hidden.size() - 2], S::pin);
    EXPECT_EQ(hidden.back(), S::done);

    // One flag must not drag the other page along: with the domain page hidden, the bank page is
    // still there and is now next to last.
    const std::vector<OnboardingStep> onlyBank = onboardingSteps({.setupNeeded = true, .hideEmailDomain = true});
    EXPECT_EQ(onlyBank.front(), S::startMode);
    EXPECT_EQ(onlyBank[onlyBank.size() - 2], S::bankConnect);

    // Without the set-up there is no "done" page, and the flags change nothing.
    EXPECT_EQ(onboardingSteps({.showPrivacy = true}), std::vector<OnboardingStep>{S::privacy});
    EXPECT_EQ(onboardingSteps({.showWelcome = true, .showPrivacy = true, .hideBankConnection = true}),
              (std::vector<OnboardingStep>{S::welcome, S::privacy}));
    EXPECT_TRUE(onboardingSteps({}).empty());
}

TEST(OnboardingSteps, TheStepRuleFollowsTheChoicesMadeSoFar)
{
    // A demo start leaves only the pages around the choice, as far as the run holds them.
    OnboardingState demo = fullSetup();
    // Billing and a therapist would add the deadlines and the working hours to an own start.
    // Setting them here shows that the demo start outranks both answers.
    demo.startMode = StartMode::demo;
    demo.billing = BillingChoice::both;
    demo.therapists = {OnboardingTherapist{.firstName = QStringLiteral("Anna"), .lastName = QStringLiteral("Berg")}};
    EXPECT_EQ(activeSteps(demo), (std::vector<OnboardingStep>{S::welcome, S::privacy, S::startMode, S::done}));
    // The filter can only remove pages. This run never held welcome and privacy, so two pages
    // remain instead of four.
    OnboardingState demoWithoutWelcome = stateWith(onboardingSteps({.setupNeeded = true}));
    demoWithoutWelcome.startMode = StartMode::demo;
    EXPECT_EQ(activeSteps(demoWithoutWelcome), (std::vector<OnboardingStep>{S::startMode, S::done}));

    // The first three values after the name are the answers put into the state; the last three are
    // the expected visibility of the page with the same name.
    struct Case {
        const char* name;
        std::optional<BillingChoice> billing;
        bool withTherapist;
        std::optional<PatientImportResult> importResult;
        bool deadlines;
        bool workingHours;
        bool calendarImport;
    };
    // An import result alone is not enough: with 0 imported and 4 skipped the calendar import
    // stays hidden, with 3 imported it appears.
    const Case cases[] = {
        {"nothing chosen yet", std::nullopt, false, std::nullopt, false, false, false},
        {"statutory only", BillingChoice::statutoryOnly, false, std::nullopt, false, false, false},
        {"both", BillingChoice::both, false, std::nullopt, true, false, false},
        {"private only", BillingChoice::privateOnly, false, std::nullopt, true, false, false},
        {"a therapist entered", std::nullopt, true, std::nullopt, false, true, false},
        {"no patient imported", std::nullopt, false, PatientImportResult{.imported = 0, .skipped = 4}, false, false, false},
        {"patients imported", BillingChoice::both, true, PatientImportResult{.imported = 3}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingState state = fullSetup();
        state.startMode = StartMode::own;
        state.billing = c.billing;
        if (c.withTherapist)
            state.therapists.push_back({.firstName = QStringLiteral("Anna"), .lastName = QStringLiteral("Berg")});
        state.importResult = c.importResult;
        const std::vector<OnboardingStep> active = activeSteps(state);
        const auto has = [&active](OnboardingStep step) { return std::find(active.begin(), active.end(), step) != active.end(); };
        EXPECT_EQ(has(S::deadlines), c.deadlines);
        EXPECT_EQ(has(S::workingHours), c.workingHours);
        EXPECT_EQ(has(S::calendarImport), c.calendarImport);
        // Three of the 18 pages depend on answers, which leaves 15 fixed ones. Each true flag adds
        // 1, so "both" gives 16 and the last row gives 18.
        EXPECT_EQ(active.size(), 15u + c.deadlines + c.workingHours + c.calendarImport);
        EXPECT_EQ(active.front(), S::welcome);
        EXPECT_EQ(active.back(), S::done);
    }
}

TEST(OnboardingSteps, StateEqualityIsDeep)
{
    OnboardingState a = fullSetup();
    OnboardingState b = a;
    EXPECT_EQ(a, b);

    OnboardingWorkingHours hours;
    hours.rotationWeeks = 2;
    hours.hoursByWeek[1][0] = {TimeRange{TimeOfDay{8, 0}, TimeOfDay{12, 0}}};
    // Both states get their own copy of the hours, so equality here comes from comparing contents.
    a.hoursByTherapist[0] = hours;
    b.hoursByTherapist[0] = hours;
    EXPECT_EQ(a, b);
    // Moves a single end time from 12:00 to 12:30 in one copy. A comparison that stopped at the
    // therapist keys or the number of ranges would still call the states equal.
    b.hoursByTherapist[0].hoursByWeek[1][0].front().end = TimeOfDay{12, 30};
    EXPECT_NE(a, b);

    EXPECT_TRUE(OnboardingWorkingHours{}.isEmpty());
    // Hours count as empty by their time ranges: assigning an empty list to a day does not make
    // them filled.
    OnboardingWorkingHours emptyDays;
    emptyDays.hoursByWeek[0][2] = {};
    EXPECT_TRUE(emptyDays.isEmpty());
    EXPECT_FALSE(hours.isEmpty());
}
