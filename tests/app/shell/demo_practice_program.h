#pragma once

// The running program with the administrator of a set-up practice signed in, the practice filled with the
// demo data; taps a rail destination as a user would and finds the screen it shows.

#include <QTest>

#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/ui/office/main/main_scaffold.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/main/page_animation_switcher.h"
#include "app/ui/office/main/practice_navigation.h"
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

    MainScaffoldPage* scaffold() const { return qobject_cast<MainScaffoldPage*>(router().topPage()); }

    // Taps the rail's destination with that label and lets the slide end.
    bool openTab(const QString& label)
    {
        MainScaffoldPage* page = scaffold();
        if (!page)
            return false;
        for (NavDestination* destination : page->findChildren<NavDestination*>()) {
            if (destination->label() == label && destination->isVisible()) {
                QTest::mouseClick(destination, Qt::LeftButton);
                settle();
                return runUntil([&] { return !page->body()->switcher()->isAnimating(); });
            }
        }
        return false;
    }

    template<class Screen>
    Screen* shown() const
    {
        for (Screen* screen : root.window()->findChildren<Screen*>()) {
            if (screen->isVisible())
                return screen;
        }
        return nullptr;
    }
};


} // namespace lumrik::test
