#pragma once

// The running program with the administrator of a set-up practice signed in, the practice filled with the
// demo data; taps a rail destination as a user would and finds the screen it shows.

#include "app/data/services/onboarding/demo_data_seeder.h"
#include "tests/app/shell/program_world.h"

namespace lumrik::test {

using namespace Qt::StringLiterals;

// The program with the administrator of a set-up practice signed in, the practice filled with the demo data.
struct DemoPracticeProgram : ProgramWorld {
    explicit DemoPracticeProgram(QSize window = QSize(1280, 800)) : ProgramWorld(window)
    {
        privacyAcceptedOnThisDevice();
        const AuthUser user = backend->createUser(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s);
        const Row office = await(
            service->from(u"office"_s)
                .insert(Row{{"name", "Praxis A"}, {"onboarding_completed_at", "2026-01-05T09:00:00Z"}})
                .single());
        await(service->from(u"user_profile"_s)
                  .insert(backend_test::BackendWorld::profile(user, office["id"].get<qint64>()))
                  .single());
        await(backend->signInWithPassword(u"anna@praxis-a.de"_s, u"Sehr-Geheim-2024"_s));
        drainEvents();
        startProgram();
        await(getIt().get<DemoDataSeeder>().seed());
        settle();
    }
};


} // namespace lumrik::test
