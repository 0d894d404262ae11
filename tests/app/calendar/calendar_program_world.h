#pragma once

// The program on Wednesday 26 March 2025, 10:07, in a 1400 × 900 window, with Praxis A, its owner
// anna@praxis-a.de and the therapist Tina Kraft working Monday to Friday 8 to 17; rows are written through
// the backend's service client before the owner signs in.

#include <QSize>
#include <QString>

#include "app/ui/office/main/overlay_stack.h"
#include "app/ui/office/main/practice_app.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/program_world.h"
#include "tests/support/event_loop.h"

namespace calendar_test {

// Closes the help button's introduction as the user closes it, when it is the one showing; whether it was.
inline bool closeHelpIntroIfShown()
{
    OneTimeHint* hint = OneTimeHint::current();
    if (!hint || !hint->bubble() || hint->bubble()->title() != QStringLiteral("Deine KI-Hilfe"))
        return false;
    hint->bubble()->button()->click();
    return true;
}

// Lets the program run until a one-time hint other than the help button's introduction shows (that one,
// which a newcomer meets before or after the others, is closed on the way); false when none does.
inline bool waitForHint(lumrik::test::ProgramWorld& world)
{
    for (int i = 0; i < 50; ++i) {
        world.settle(1);
        if (closeHelpIntroIfShown())
            continue;
        if (OneTimeHint::current())
            return true;
    }
    return OneTimeHint::current() != nullptr;
}

// The quick view's introduction that a newcomer meets over the calendar, closed with "Verstanden" as the
// user closes it; false when it did not show.
inline bool closeQuickViewIntro(lumrik::test::ProgramWorld& world)
{
    if (!waitForHint(world))
        return false;
    OneTimeHint* hint = OneTimeHint::current();
    if (!hint->bubble() || hint->bubble()->title() != QStringLiteral("Schnellansicht"))
        return false;
    hint->bubble()->button()->click();
    world.settle(1);
    if (closeHelpIntroIfShown())
        world.settle(1);
    return OneTimeHint::current() == nullptr;
}

struct CalendarProgramWorld : lumrik::test::ProgramWorld {
    static DateTime march(int day, int hour = 0, int minute = 0) { return DateTime::local(2025, 3, day, hour, minute); }

    qint64 office = 0;
    qint64 therapist = 0;

    CalendarProgramWorld() : ProgramWorld(QSize(1400, 900)) { clock.setMicros(march(26, 10, 7).microsecondsSinceEpoch()); }

    void setUpPractice()
    {
        privacyAcceptedOnThisDevice();
        const AuthUser user = backend->createUser(QStringLiteral("anna@praxis-a.de"), QStringLiteral("Sehr-Geheim-2024"));
        office = await(service->from(QStringLiteral("office"))
                           .insert(Row{{"name", "Praxis A"}, {"onboarding_completed_at", "2025-01-05T09:00:00Z"}})
                           .single())["id"]
                     .get<qint64>();
        await(service->from(QStringLiteral("user_profile")).insert(backend_test::BackendWorld::profile(user, office)).single());
        therapist = insert(QStringLiteral("therapist"), Row{{"first_name", "Tina"}, {"last_name", "Kraft"}, {"color", 1},
                                                           {"roles", "physiotherapist"}});
        for (int weekday = 0; weekday < 5; ++weekday)
            insert(QStringLiteral("therapist_working_hours"), Row{{"therapist_id", therapist}, {"weekday", weekday},
                                                                  {"start_time", "08:00:00"}, {"end_time", "17:00:00"}});
    }

    // Signed in, the program started and nothing but the calendar's first introduction over its page.
    bool signInAndStartUnderIntro()
    {
        await(backend->signInWithPassword(QStringLiteral("anna@praxis-a.de"), QStringLiteral("Sehr-Geheim-2024")));
        lumrik::test::drainEvents();
        startProgram();
        PracticeApp* app = practiceApp();
        return app && lumrik::test::runUntil([&] { return app->layers().topmostCover() == nullptr; });
    }

    // Signed in, the program started and nothing covering its page.
    bool signInAndStart() { return signInAndStartUnderIntro() && closeQuickViewIntro(); }

    bool closeQuickViewIntro();

    // A row of Praxis A; its id.
    qint64 insert(const QString& table, Row row)
    {
        row["office_id"] = office;
        return await(service->from(table).insert(std::move(row)).single())["id"].get<qint64>();
    }
};

inline bool CalendarProgramWorld::closeQuickViewIntro()
{
    return calendar_test::closeQuickViewIntro(*this);
}

} // namespace calendar_test
