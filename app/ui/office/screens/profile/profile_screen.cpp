/*
 * Builds the profile tab and keeps it in step with its view model. The constructor creates the
 * widgets and connects the model's change signal to `render()`, which derives visibility, labels
 * and enabled states afresh from the model. Taps go either to a detached model task or through
 * `go()` to another page. Only the debug section is created and removed later on. The widgets must
 * exist before the first `render()`, since it uses their pointers unchecked.
 */
#include "app/ui/office/screens/profile/profile_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/main/rate_in_app_store.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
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
constexpr Symbol kBankApi{0xE84F};   // account balance
constexpr Symbol kPalette{0xE40A};
constexpr Symbol kRestart{0xE042};   // replay

// Gives the owner a vertical layout without the style's default margins, so that spacing comes
// only from the explicit PracticeSize values. The layout belongs to `owner`.
QVBoxLayout* column(QWidget* owner, int spacing = 0)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The button has no parent yet; the layout or box it is put into takes it over. The object name
// lets it be found with `findChild`.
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

ProfileScreen::ProfileScreen(std::shared_ptr<ProfileViewModel> viewModel, DeleteAccountFlow deleteFlow,
                             std::function<QCoro::Task<void>()> rateApp, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), deleteFlow_(std::move(deleteFlow)), rateApp_(std::move(rateApp))
{
    // Set before a tap can reach the model: its PIN prompt stops at once without a dialog parent,
    // and its messages are shown on that widget.
    viewModel_->setDialogParent(this);

    auto* page = new QWidget;
    QVBoxLayout* pageColumn = column(page);
    pageColumn->addWidget(buildContent());
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // `setWidget` turns on background filling for its widget, which would cover the image laid
    // behind the scroll area.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(new PracticeSafeArea(new WebTopInset(page)));
    SystemUiOverlayThemedOptions background;
    background.imageAsset = u"assets/images/background/profile.webp"_s;
    auto* themed = new SystemUiOverlayThemed(scroll, background);
    column(this)->addWidget(themed);

    // Connected after `buildContent()`, as a change signal would otherwise meet null widgets. The
    // direct call below applies the present state, because the signal only reports later changes.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &ProfileScreen::render);
    render();
}

// Asks for the widget's own hidden flag and not `isVisible()`, which is false for every child
// while the tab itself is off screen. A button that `render()` left in place is thus returned even
// before the page is first shown.
template<class W>
W* ProfileScreen::shown(W* widget)
{
    return widget && !widget->isHidden() ? widget : nullptr;
}

ButtonOutlined* ProfileScreen::pinButton() const
{
    return shown(pin_);
}

ButtonOutlined* ProfileScreen::passwordButton() const
{
    return shown(password_);
}

ButtonOutlined* ProfileScreen::resyncButton() const
{
    return shown(resync_);
}

ButtonOutlined* ProfileScreen::logoutButton() const
{
    return shown(logout_);
}

ButtonOutlined* ProfileScreen::deleteButton() const
{
    return shown(delete_);
}

SwitchDefault* ProfileScreen::activePrescriptionSwitch() const
{
    return shown(switch_);
}

Section* ProfileScreen::debugSection() const
{
    return shown(debug_);
}

// The token expires first, so a reload dialog that is still open can no longer call into this
// screen. The model is disposed explicitly because others may share it and keep it alive beyond
// the screen; its own destructor calls `dispose()` again.
ProfileScreen::~ProfileScreen()
{
    life_.expire();
    viewModel_->dispose();
}

// Runs on each model change and sets everything from the current state, without remembering what
// was shown before. It can therefore be called at any time and any number of times once the
// content is built.
void ProfileScreen::render()
{
    ProfileViewModel& model = *viewModel_;
    const AppLockState& lock = model.lockState();
    const bool busy = model.isBusy();

    pin_->setVisible(!lock.isTestPractice);
    // An access without a PIN is offered to set one, otherwise to change it. The same condition
    // shows the warning pill further down, so the two appear together.
    pin_->button()->setText(lock.currentAccessNeedsPinSetup() ? u"PIN vergeben"_s : u"PIN ändern"_s);
    pin_->setEnabled(!busy);
    password_->setVisible(model.showsChangePassword());
    resync_->setVisible(model.canForceResync());
    resync_->setEnabled(!busy);
    logout_->setVisible(model.canLogout());
    delete_->setVisible(model.canDeleteAccount());
    delete_->setEnabled(!busy);
    // Buttons may just have appeared or gone, which changes the row breaks and the height. The
    // parent layout is told of the new size hint, then the box places its buttons again.
    buttons_->updateGeometry();
    buttons_->relayout();

    switchRow_->setVisible(model.canChooseActivePrescriptionConfirm());
    // Also takes back a failed choice: if the user turns the switch off and saving fails, the
    // model drops the pending value, reports a change, and the switch returns to the stored
    // setting.
    switch_->setValue(model.asksBeforeActivePrescription());
    pinMissing_->setVisible(lock.currentAccessNeedsPinSetup());
    signedIn_->setSubtitle(model.activeTitle());
    // Development tools change practice-wide state: administrators only, and not even built for others.
    if (model.showsDebugTools() != (debug_ != nullptr)) {
        // Reached only when the wanted and the actual state differ. When an admin hands over to a
        // therapist, the section exists but is no longer wanted and goes; in the other direction
        // it is built anew.
        if (debug_) {
            debugHolder_->removeWidget(debug_);
            // `removeWidget` only takes the section out of the layout and `deleteLater` waits for
            // the event loop, so it has to be hidden here or it would stay on screen until then.
            // Deleting it directly could destroy a button whose click is still being handled.
            debug_->hide();
            debug_->deleteLater();
            debug_ = nullptr;
        } else {
            debug_ = buildDebugSection();
            debugHolder_->addWidget(debug_);
        }
    }
    // The parent is the place widget made in `buildContent()`. Hiding it also removes the layout's
    // top margin, which would otherwise leave a gap for users without the section.
    debugHolder_->parentWidget()->setVisible(debug_ != nullptr);
}

// Called from `render()` each time the section becomes wanted; the caller puts it into the layout,
// which then owns it. The style guide replaces the current page, while the bank page is pushed and
// keeps the profile below it.
Section* ProfileScreen::buildDebugSection()
{
    auto* tools = new QWidget;
    QVBoxLayout* toolsLayout = column(tools, PracticeSize::s);
    toolsLayout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
    toolsLayout->addWidget(outlined(u"Style Guide"_s, kPalette, [this] { go(StyleGuideRoute(), false); }, "styleGuideButton"));
    toolsLayout->addWidget(
        outlined(u"Onboarding zurücksetzen"_s, kRestart, [this] { resetOnboarding(); }, "resetOnboardingButton"));
    toolsLayout->addWidget(outlined(u"Bank-API-Debug"_s, kBankApi, [this] { go(BankApiDebugRoute(), true); }, "bankApiDebugButton"));
    SectionOptions debug;
    debug.title = u"Debug"_s;
    debug.subtitle = u"Entwicklung"_s;
    debug.icon = kDebug;
    auto* section = new Section(tools, debug);
    section->setObjectName(u"debugSection"_s);
    return section;
}

// Called once, by the constructor. The members it fills are plain pointers to widgets that Qt's
// parent chain owns, so they must not be deleted by hand. Button callbacks hold the raw `model`
// pointer, which `viewModel_` keeps valid for as long as the screen can be tapped.
QWidget* ProfileScreen::buildContent()
{
    ProfileViewModel* model = viewModel_.get();
    auto* content = new QWidget;
    QVBoxLayout* layout = column(content);
    layout->setContentsMargins(PracticeSize::m, 0, PracticeSize::m, 0);

    // Who is in charge and what they can do about it.
    pin_ = outlined(u"PIN ändern"_s, kPin, [model] { detach(model->setOwnPin()); }, "pinButton");
    password_ = outlined(u"Passwort ändern"_s, kPassword, [this] { go(SetPasswordRoute(), true); }, "passwordButton");
    resync_ = outlined(u"Daten neu laden"_s, kReload, [this] { confirmForceResync(); }, "resyncButton");
    logout_ = outlined(u"Ausloggen"_s, kLogout, [model] { detach(model->logout()); }, "logoutButton");
    // The address is read at the tap and not while building, so the flow gets the account that is
    // signed in at that moment.
    delete_ = outlined(u"Konto löschen"_s, kDelete,
                       [this] { detach(runDeleteAccountFlow(this, viewModel_->accountEmail(), deleteFlow_)); },
                       "deleteButton");
    auto* inner = new QWidget;
    QVBoxLayout* innerLayout = column(inner);
    innerLayout->setContentsMargins(PracticeSize::m, PracticeSize::m, PracticeSize::m, PracticeSize::m);
    buttons_ = new WrapBox({pin_, password_, resync_, logout_, delete_}, PracticeSize::sm, PracticeSize::sm);
    innerLayout->addWidget(buttons_);

    // The spacing lies inside the row's own widget, so hiding the row hides the gap too. The PIN
    // warning below is built the same way.
    switchRow_ = new QWidget;
    QVBoxLayout* switchColumn = column(switchRow_);
    switchColumn->addSpacing(PracticeSize::m);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TextBodyLarge(u"Vor dem aktiven Rezept nachfragen"_s), 1);
    // The section is dark: the switch in its on-primary colours, else it vanishes in it.
    switch_ = new SwitchDefault(model->asksBeforeActivePrescription(),
                                [model](bool value) { detach(model->setAskBeforeActivePrescription(value)); }, true);
    row->addWidget(switch_);
    switchColumn->addLayout(row);
    switchColumn->addWidget(new TextBodySmall(
        u"Zeigt beim Antippen einer freien Zeit im Kalender, welchem Rezept der Termin zugeordnet wird."_s));
    innerLayout->addWidget(switchRow_);

    pinMissing_ = new QWidget;
    QVBoxLayout* pinMissingColumn = column(pinMissing_);
    pinMissingColumn->addSpacing(PracticeSize::m);
    StatusPillOptions pill;
    pill.icon = kWarning;
    pinMissingColumn->addWidget(new StatusPill(u"Bitte einen PIN vergeben"_s, QColor(0xC3, 0x4A, 0x36), pill), 0,
                                Qt::AlignLeft);
    innerLayout->addWidget(pinMissing_);

    SectionOptions signedIn;
    signedIn.title = u"Angemeldet"_s;
    signedIn.icon = kPerson;
    // Only the first value; `render()` replaces it whenever the person in charge changes.
    signedIn.subtitle = model->activeTitle();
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
    // A rating function passed to the constructor goes first; without one the app store rating is
    // used.
    layout->addWidget(new ClickableListItem(u"lumrik bewerten"_s, [this] {
        detach(rateApp_ ? rateApp_() : rateInAppStore());
    }));

    // The debug section's place: its gap above it comes with it.
    debugHolder_ = new QVBoxLayout;
    debugHolder_->setContentsMargins(0, PracticeSize::m, 0, 0);
    debugHolder_->setSpacing(0);
    auto* debugPlace = new QWidget;
    debugPlace->setLayout(debugHolder_);
    layout->addWidget(debugPlace);
    layout->addSpacing(PracticeSize::s);
    layout->addWidget(new Version);
    layout->addSpacing(PracticeSize::s);
    // Takes up spare height on a tall window, so the entries stay together at the top.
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
    // The dialog can outlive the screen. The token is captured by value and checked before `this`
    // is touched, so a late confirmation does nothing.
    options.onPrimaryAction = [alive = life_.token(), this] {
        if (alive)
            detach(viewModel_->forceResync());
    };
    // Nothing waits for the dialog's result: the reload starts from the primary action alone, and
    // "Nein" just closes it.
    detach(DialogAlertContent::show(this, std::move(options)));
}

void ProfileScreen::resetOnboarding()
{
    detach(viewModel_->resetOnboarding());
}

// A navigation function set from outside takes every route. Without one the router is used: `push`
// true, as for the password page, stacks the new page on the profile, and false, as for the
// privacy page, navigates there. The push is a task and is detached, so the tap handler returns at
// once.
void ProfileScreen::go(PageRouteInfo route, bool push)
{
    if (navigate_)
        navigate_(std::move(route), push);
    else if (push)
        detach(pushRoute(this, std::move(route)));
    else
        navigate(this, std::move(route));
}
