#pragma once

// The running program on a fresh data folder where a newcomer registers and gets a practice of their own,
// with the set-up wizard over the application; presses the wizard's footer buttons as a user would.

#include <vector>

#include "app/ui/office/main/onboarding_overlay.h"
#include "app/ui/office/screens/login/login_screen.h"
#include "app/ui/office/screens/onboarding/onboarding_screen.h"
#include "tests/app/shell/program_world.h"

namespace lumrik::test {

using namespace Qt::StringLiterals;

struct NewcomerProgram : ProgramWorld {
    using ProgramWorld::ProgramWorld;

    // Registers `email` on the sign-in page.
    void registerNewcomer(const QString& email)
    {
        startProgram();
        ASSERT_NE(practiceApp(), nullptr);
        auto* login = qobject_cast<LoginScreen*>(router().topPage());
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(click(login, u"LoginShowPassword"_s));
        settle();
        login->viewModel().email().setText(email);
        login->viewModel().password().setText(u"Sicher123"_s);
        settle();
        ASSERT_TRUE(click(login, u"LoginRegister"_s));
        settle();
        ASSERT_TRUE(backend->currentSession());
    }

    OnboardingOverlay* overlay() const { return practiceApp()->findChild<OnboardingOverlay*>(); }
    OnboardingScreen* wizard() const
    {
        OnboardingOverlay* layer = overlay();
        return layer ? qobject_cast<OnboardingScreen*>(layer->page()) : nullptr;
    }

    // Presses a footer button and lets the page change run out.
    bool press(const QString& label)
    {
        settle(2);
        OnboardingScreen* screen = wizard();
        if (!screen || !screen->pressFooterButton(label))
            return false;
        settle(10);
        return true;
    }

    std::vector<Row> rows(const QString& table)
    {
        return await(service->from(table).select().execute()).rows;
    }
    Row practice()
    {
        const std::vector<Row> offices = rows(u"office"_s);
        return offices.size() == 1 ? offices.front() : Row();
    }
};

} // namespace lumrik::test
