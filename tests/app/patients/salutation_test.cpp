// The du/Sie rules, and the device-wide salutation following the practice row of the embedded backend.
#include <gtest/gtest.h>

#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/patients/patient_services_registration.h"
#include "app/data/services/patients/salutation_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/sync/sync_world.h"

using namespace Qt::StringLiterals;

namespace {

// An embedded backend with an office service on top. The service is built from the base part,
// which is complete by the time this member is initialised.
struct SalutationWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);

    // Changes the office row in the backend, then flushes the scheduler so that pending reactions
    // to the change have run before the caller checks.
    void setPracticePolicy(const char* policy)
    {
        run(service.from(u"office"_s).update(Row{{"patient_salutation", policy}}).eq(u"id"_s, officeA).execute());
        scheduler.flush();
    }
};

} // namespace

TEST(Salutation, PolicyAndPatientChoiceResolve)
{
    struct Case {
        const char* name;
        std::optional<QString> policy;
        std::optional<QString> patient;
        Salutation resolved;
        bool pending;
    };
    // Policy text is read without regard to blanks and capitals. A known patient choice beats the
    // policy; "Sie" is no known value and counts as no choice. The question is pending only for
    // "ask" without a valid choice, and until then the form is informal.
    const Case cases[] = {
        {"formal policy with blanks and capitals", u" FORMAL "_s, std::nullopt, Salutation::formal, false},
        {"ask, patient has not chosen", u"ask"_s, u""_s, Salutation::informal, true},
        {"ask, patient chose formal", u"ask"_s, u"formal"_s, Salutation::formal, false},
        {"the patient's choice wins", u"formal"_s, u"informal"_s, Salutation::informal, false},
        {"an unknown patient value leaves it to the policy", u"formal"_s, u"Sie"_s, Salutation::formal, false},
        {"ask with an unknown patient value", u"Ask"_s, u"Sie"_s, Salutation::informal, true},
        {"no policy at all", std::nullopt, std::nullopt, Salutation::informal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveSalutation(c.policy, c.patient), c.resolved);
        EXPECT_EQ(salutationQuestionPending(c.policy, c.patient), c.pending);
    }

    // fromString falls back to informal for unknown text, while tryParse reports it as nullopt.
    // "ask" is valid as a policy but not as a form of address, so it parses in one type and not in
    // the other.
    EXPECT_EQ(SalutationPolicy::fromString(u" ASK"_s), SalutationPolicy::ask);
    EXPECT_EQ(SalutationPolicy::fromString(u"sie"_s), SalutationPolicy::informal);
    EXPECT_EQ(SalutationPolicy::tryParse(u"sie"_s), std::nullopt);
    EXPECT_EQ(Salutation::fromString(u"ask"_s), Salutation::informal);
    EXPECT_EQ(Salutation::tryParse(u" Informal "_s), Salutation::informal);
    EXPECT_EQ(Salutation::tryParse(u"ask"_s), std::nullopt);
}

TEST(SalutationService, CurrentFormFollowsPolicyAndPatient)
{
    // Works without an office service; the policy is then set by hand.
    SalutationService salutation(nullptr);
    EXPECT_EQ(salutation.pick(u"du"_s, u"Sie"_s), u"du"_s) << "informal before any practice row";

    salutation.setFromString(u"ask"_s);
    EXPECT_EQ(salutation.current(), Salutation::informal);
    // The patient's form replaces the current one until resetToOffice returns to the policy, here
    // from formal back to the informal of "ask".
    EXPECT_EQ(salutation.applyForPatient(u"formal"_s), Salutation::formal);
    EXPECT_EQ(salutation.pick(u"du"_s, u"Sie"_s), u"Sie"_s);
    salutation.resetToOffice();
    EXPECT_EQ(salutation.current(), Salutation::informal);

    salutation.setFromString(u"formal"_s);
    EXPECT_EQ(salutation.pick(1, 2), 2) << "any kind of value";
    // A patient without a choice gets the form of the policy, which is formal at this point.
    EXPECT_EQ(salutation.applyForPatient(std::nullopt), Salutation::formal);
    salutation.bindToLocalOffice(); // without a practice service: nothing to follow
    EXPECT_EQ(salutation.current(), Salutation::formal);
}

TEST(SalutationService, BoundAtStartUpItFollowsThePracticeRow)
{
    SalutationWorld world;
    // The practice row is loaded and subscribed to before the salutation service is registered and
    // bound, so binding finds a row to follow.
    world.run(world.office->initialLoadFromRemote());
    world.office->startSubscription();
    world.locator.registerSingleton<OfficeService>(world.office);
    registerSalutationService(world.locator);
    SalutationService& salutation = world.locator.get<SalutationService>();
    EXPECT_EQ(salutation.pick(u"du"_s, u"Sie"_s), u"du"_s);

    bindSalutationToLocalOffice(world.locator);
    bindSalutationToLocalOffice(world.locator); // a second bind changes nothing
    world.scheduler.flush();
    EXPECT_EQ(salutation.current(), Salutation::informal);

    world.setPracticePolicy("formal");
    EXPECT_EQ(salutation.pick(u"du"_s, u"Sie"_s), u"Sie"_s);
    EXPECT_EQ(salutation.officePolicyText(), u"formal"_s);

    // A per-patient form holds until the practice row changes again.
    salutation.applyForPatient(u"informal"_s);
    EXPECT_EQ(salutation.current(), Salutation::informal);
    // Informal either way, from the patient or from "ask", so this step alone does not show that
    // the override ended.
    world.setPracticePolicy("ask");
    EXPECT_EQ(salutation.current(), Salutation::informal);
    // This one does: if the patient's informal were still held, the form would not turn formal.
    world.setPracticePolicy("formal");
    EXPECT_EQ(salutation.current(), Salutation::formal);
}
