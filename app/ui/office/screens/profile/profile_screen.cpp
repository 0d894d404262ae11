#include "app/ui/office/screens/profile/profile_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/main/rate_in_app_store.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/profile_info.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/boxes.h"
#include "app/ui/shared/views/layout/practice_size.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPerson{0xE7FD, SymbolStyle::rounded};
constexpr Symbol kPin{0xE897};       // lock
constexpr Symbol kPassword{0xE0DA};  // key
constexpr Symbol kReload{0xE627};    // sync
constexpr Symbol kLogout{0xE9BA};
constexpr Symbol kDelete{0xE872};
constexpr Symbol kWarning{0xE002, SymbolStyle::rounded};
constexpr Symbol kDebug{0xE868};     // bug report
constexpr Symbol kPalette{0xE40A};
constexpr Symbol kRestart{0xE042};   // replay

QVBoxLayout* column(QWidget* owner, int spacing = 0)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ButtonOutlined* outlined(const QString& label, Symbol icon, std::function<void()> onPressed, const char* name)
{
    ButtonOutlinedOptions options;
    options.icon = icon;
    options.onPressed = std::move(onPressed);
    auto* button = new ButtonOutlined(label, std::move(options));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

ProfileScreen::ProfileScreen(ProfileViewModel::Dependencies dependencies, DeleteAccountFlow deleteFlow,
                             std::function<QCoro::Task<void>()> rateApp, QWidget* parent)
    : QWidget(parent), deleteFlow_(std::move(deleteFlow)), rateApp_(std::move(rateApp))
{
    if (!deleteFlow_.toasts)
        deleteFlow_.toasts = dependencies.toasts;
    viewModel_ = std::make_unique<ProfileViewModel>(std::move(dependencies), this);

    auto* page = new QWidget;
    column_ = column(page);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(new PracticeSafeArea(new WebTopInset(page)));
    SystemUiOverlayThemedOptions background;
    background.imageAsset = u"assets/images/background/profile.webp"_s;
    auto* themed = new SystemUiOverlayThemed(scroll, background);
    column(this)->addWidget(themed);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &ProfileScreen::render);
    render();
}

ProfileScreen::~ProfileScreen()
{
    viewModel_->dispose();
}

void ProfileScreen::render()
{
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = buildContent();
    column_->addWidget(content_);
}

QWidget* ProfileScreen::buildContent()
{
    ProfileViewModel& model = *viewModel_;
    const AppLockState& lock = model.lockState();
    const bool busy = model.isBusy();

    auto* content = new QWidget;
    QVBoxLayout* layout = column(content);
    layout->setContentsMargins(PracticeSize::m, 0, PracticeSize::m, 0);

    // Who is in charge and what they can do about it.
    QList<QWidget*> buttons;
    pin_ = password_ = resync_ = logout_ = delete_ = nullptr;
    if (!lock.isTestPractice) {
        pin_ = outlined(lock.currentAccessNeedsPinSetup() ? u"PIN vergeben"_s : u"PIN ändern"_s, kPin,
                        [this] { detach(viewModel_->setOwnPin()); }, "pinButton");
        pin_->setEnabled(!busy);
        buttons << pin_;
    }
    if (model.showsChangePassword()) {
        password_ = outlined(u"Passwort ändern"_s, kPassword, [this] { go(SetPasswordRoute(), true); }, "passwordButton");
        buttons << password_;
    }
    if (model.canForceResync()) {
        resync_ = outlined(u"Daten neu laden"_s, kReload, [this] { confirmForceResync(); }, "resyncButton");
        resync_->setEnabled(!busy);
        buttons << resync_;
    }
    if (model.canLogout()) {
        logout_ = outlined(u"Ausloggen"_s, kLogout, [this] { detach(viewModel_->logout()); }, "logoutButton");
        buttons << logout_;
    }
    if (model.canDeleteAccount()) {
        delete_ = outlined(u"Konto löschen"_s, kDelete,
                           [this] { detach(runDeleteAccountFlow(this, viewModel_->accountEmail(), deleteFlow_)); },
                           "deleteButton");
        delete_->setEnabled(!busy);
        buttons << delete_;
    }
    auto* inner = new QWidget;
    QVBoxLayout* innerLayout = column(inner);
    innerLayout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
    innerLayout->addWidget(new WrapBox(buttons, PracticeSize::sm, PracticeSize::sm));
    switch_ = nullptr;
    if (model.canChooseActivePrescriptionConfirm()) {
        innerLayout->addSpacing(PracticeSize::m);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new TextBodyLarge(u"Vor dem aktiven Rezept nachfragen"_s), 1);
        switch_ = new SwitchDefault(model.asksBeforeActivePrescription(),
                                    [this](bool value) { detach(viewModel_->setAskBeforeActivePrescription(value)); });
        row->addWidget(switch_);
        innerLayout->addLayout(row);
        innerLayout->addWidget(new TextBodySmall(
            u"Zeigt beim Antippen einer freien Zeit im Kalender, welchem Rezept der Termin zugeordnet wird."_s));
    }
    if (lock.currentAccessNeedsPinSetup()) {
        innerLayout->addSpacing(PracticeSize::m);
        StatusPillOptions pill;
        pill.icon = kWarning;
        innerLayout->addWidget(new StatusPill(u"Bitte einen PIN vergeben"_s, QColor(0xC3, 0x4A, 0x36), pill), 0,
                               Qt::AlignLeft);
    }
    SectionOptions signedIn;
    signedIn.title = u"Angemeldet"_s;
    signedIn.icon = kPerson;
    signedIn.subtitle = model.activeTitle();
    signedIn_ = new Section(inner, signedIn);
    signedIn_->setObjectName(u"signedInSection"_s);
    layout->addWidget(signedIn_);

    layout->addSpacing(PracticeSize::m);
    layout->addWidget(new AppFeedback);
    layout->addSpacing(PracticeSize::m);
    layout->addWidget(new Publisher);
    layout->addSpacing(PracticeSize::m);
    layout->addWidget(new ClickableListItem(u"Privatsphäre"_s, [this] { go(PrivacyRoute(), false); }));
    layout->addSpacing(PracticeSize::m);
    layout->addWidget(new ClickableListItem(u"Nutzungsbedingungen"_s, [this] { go(TermsRoute(), false); }));
    layout->addSpacing(PracticeSize::m);
    layout->addWidget(new ClickableListItem(u"Lizenzen"_s, [this] { go(LicensesRoute(), false); }));
    layout->addSpacing(PracticeSize::m);
    layout->addWidget(new ClickableListItem(u"lumrik bewerten"_s, [this] {
        detach(rateApp_ ? rateApp_() : rateInAppStore());
    }));

    // Development tools change practice-wide state: administrators only.
    debug_ = nullptr;
    if (model.showsDebugTools()) {
        auto* tools = new QWidget;
        QVBoxLayout* toolsLayout = column(tools, PracticeSize::s);
        toolsLayout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
        toolsLayout->addWidget(outlined(u"Style Guide"_s, kPalette, [this] { go(StyleGuideRoute(), false); }, "styleGuideButton"));
        toolsLayout->addWidget(
            outlined(u"Onboarding zurücksetzen"_s, kRestart, [this] { resetOnboarding(); }, "resetOnboardingButton"));
        SectionOptions debug;
        debug.title = u"Debug"_s;
        debug.subtitle = u"Entwicklung"_s;
        debug.icon = kDebug;
        debug_ = new Section(tools, debug);
        debug_->setObjectName(u"debugSection"_s);
        layout->addSpacing(PracticeSize::m);
        layout->addWidget(debug_);
    }
    layout->addSpacing(PracticeSize::s);
    layout->addWidget(new Version);
    layout->addSpacing(PracticeSize::s);
    layout->addStretch(1);
    return content;
}

void ProfileScreen::confirmForceResync()
{
    DialogAlertContent::Options options;
    options.title = u"Daten neu laden"_s;
    options.content = new TextBodyMedium(u"Es werden alle Daten neu vom Server geladen. Das kann je nach Datenmenge eine "
                                         "Weile dauern. Möchtest du fortfahren?"_s);
    options.primaryLabel = u"Synchronisieren"_s;
    options.primaryIcon = kReload;
    options.cancelLabel = u"Nein"_s;
    options.onPrimaryAction = [guard = QPointer<ProfileScreen>(this)] {
        if (guard)
            detach(guard->viewModel_->forceResync());
    };
    detach(DialogAlertContent::show(this, std::move(options)));
}

void ProfileScreen::resetOnboarding()
{
    detach(viewModel_->resetOnboarding());
}

void ProfileScreen::go(PageRouteInfo route, bool push)
{
    if (navigate_)
        navigate_(std::move(route), push);
    else if (push)
        detach(pushRoute(this, std::move(route)));
    else
        navigate(this, std::move(route));
}
