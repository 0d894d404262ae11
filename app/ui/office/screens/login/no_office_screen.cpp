/*
 * Shows a centred notice with a sign-out button to a signed-in user without a practice. A click
 * starts the view model's coroutine, which awaits the sign-out function handed in from outside.
 * The screen registers itself as the view model's dialog parent while it is being built, and the
 * sign-out depends on that registration.
 */
#include "app/ui/office/screens/login/no_office_screen.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

NoOfficeViewModel::NoOfficeViewModel(SignOut signOut, std::shared_ptr<ToastService> toasts, QObject* parent)
    : ViewModelBase(std::move(toasts), parent), signOut_(std::move(signOut))
{
}

QCoro::Task<void> NoOfficeViewModel::logout()
{
    // The dialog parent stands for the page: without one the call is logged and ends before the
    // sign-out function is touched.
    if (!hasDialogParent()) {
        devLog(u"⚠️ logout() called but context is null"_s);
        co_return;
    }
    co_await signOut_();
}

NoOfficeScreen::NoOfficeScreen(NoOfficeViewModel::SignOut signOut, std::shared_ptr<ToastService> toasts, bool practiceServer,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"NoOfficeScreen"_s);
    // Parented to the screen, so Qt deletes it together with the page.
    viewModel_ = new NoOfficeViewModel(std::move(signOut), std::move(toasts), this);
    viewModel_->setDialogParent(this);

    QPalette background = palette();
    background.setColor(QPalette::Window, ThemeHelpers::secondaryColor());
    setPalette(background);
    // A plain child widget paints its palette's window colour only with auto-fill on; without this
    // the colour set above would not show.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // This stretch and the one after the button share the spare height equally, which keeps the
    // content vertically centred.
    layout->addStretch();
    layout->addWidget(new TextTitleLarge(u"Keiner Praxis zugewiesen"_s, {.textAlign = Qt::AlignHCenter}));
    layout->addWidget(new TextBodyLarge(
        u"Du musst von einer Praxis eingeladen werden, um den Praxisteil von lumrik verwenden zu können."_s,
        {.textAlign = Qt::AlignHCenter}));
    auto* help = new TextBodyLarge(practiceServer ? u"Bitte wende dich an die Verwaltung deiner Praxis."_s
                                                  : u"Du leitest eine Praxis und möchtest lumrik nutzen? Melde dich gern "
                                                    "bei uns über "_s
                                                        + kContactAddress + u" — wir richten deine Praxis mit dir ein."_s,
                                   {.textAlign = Qt::AlignHCenter});
    help->setObjectName(u"NoOfficeHelp"_s);
    layout->addWidget(help);
    constexpr Symbol signOutIcon{0xE9BA};
    auto* logout = new ButtonPrimary(u"Ausloggen"_s,
                                     {.onPressed = [this] { detach(viewModel_->logout()); }, .icon = signOutIcon});
    logout->setObjectName(u"NoOfficeLogout"_s);
    layout->addWidget(logout, 0, Qt::AlignHCenter);
    layout->addStretch();
}

NoOfficeScreen::~NoOfficeScreen()
{
    // Child objects are deleted in the base destructor, after this body, so the pointer is still
    // valid here.
    viewModel_->dispose();
}
