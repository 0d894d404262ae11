/*
 * Draws the sign-in card for the view model's current screen state and passes the user's input
 * back to it. Each change signal reaches render, which compares what the card depends on with what
 * it last showed and, if that differs, clears the body and has build fill it again. The two input
 * fields are the exception: they are made once and carried over from card to card. Buttons start
 * view model tasks without waiting; their outcome comes back as a new state. With a local outbox
 * the links are picked in a dialog and handed to the view model.
 */
#include "app/ui/office/screens/login/login_screen.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/ui/office/screens/login/local_outbox_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/pin/cooldown_builder.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/auth_rate_limit.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

TextOptions centredDark()
{
    return TextOptions{.textAlign = Qt::AlignHCenter, .dark = true};
}

// Button and field callbacks cannot wait for a coroutine, so its task is detached and goes on by
// itself.
void run(QCoro::Task<void> task)
{
    detach(std::move(task));
}

// The guarded pointer is kept by value in the coroutine; without a widget there is nothing to show
// the dialog over.
QCoro::Task<void> showNoMailAppsDialog(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    // Named: g++ 12 destroys an aggregate temporary inside a co_await once too often.
    DialogAlert::Options options{.title = u"E-Mail-App öffnen"_s,
                                 .message = u"Keine E-Mail-App gefunden."_s,
                                 .primaryLabel = u"OK"_s,
                                 .cancelLabel = QString()};
    co_await DialogAlert::show(context, std::move(options));
}

} // namespace

LoginScreen::LoginScreen(std::shared_ptr<LoginViewModel> viewModel, Dependencies dependencies, QWidget* parent)
    : AuthPageFrame(parent), viewModel_(std::move(viewModel)), dependencies_(std::move(dependencies))
{
    setObjectName(u"LoginScreen"_s);
    viewModel_->setDialogParent(this);
    // The signal reports later changes; the state that already exists is drawn by the direct call
    // to render after it.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &LoginScreen::render);
    render();
}

LoginScreen::~LoginScreen()
{
    // A coroutine still waiting for the outbox dialog finds its token expired and stops, instead
    // of going on with a destroyed page.
    life_.expire();
    viewModel_->dispose();
}

// Rebuilds the card if something it shows has changed. The order matters: the fields are taken
// out, the rest is deleted, build puts back the fields it needs, and those left over are hidden.
void LoginScreen::render()
{
    const LoginState& state = viewModel_->state();
    // Everything that calls for a new card. The error counts only while it is shown, so a change
    // to a hidden one rebuilds nothing. The cooldown's end is included because the cooldown
    // widgets get it when they are made. Typed text is left out, so typing does not rebuild the
    // card.
    const Shape shape{state.screenState, state.tester, state.authBusy,
                      state.showEmailError ? state.emailError : std::nullopt, state.mailCooldownUntil};
    if (shape_ && *shape_ == shape)
        return;
    // The link was written to the local outbox: open it at once, that is where the user goes next.
    const bool linkJustLaid = dependencies_.outbox && state.screenState == LoginScreenState::emailSent
        && (!shape_ || shape_->screenState != LoginScreenState::emailSent);
    // Stored after linkJustLaid has been worked out, which needs the former shape: from
    // sendingLink to emailSent it is true, but a later change within emailSent does not open the
    // dialog again.
    shape_ = shape;
    // The fields stay the same widgets through every change: typed text, focus and caret remain. Only the
    // rest of the card is built anew.
    for (FieldText* field : {email_, password_}) {
        // This takes the field out of the layout but leaves it a child of the card. clearBody
        // walks the layout, so it no longer meets the field and does not delete it.
        if (field)
            body()->removeWidget(field);
    }
    clearBody();
    build();
    // A field that build did not use has no place in the layout but still belongs to the card, and
    // would stay visible over the new content at its old position.
    for (FieldText* field : {email_, password_}) {
        if (field && body()->indexOf(field) < 0)
            field->hide();
    }
    // Comes last, so the dialog opens over the finished card.
    if (linkJustLaid)
        showOutbox();
}

// Puts the email field at the end of the body, with the error line under it if there is one. The
// first call makes the field, later ones reuse it and show it again, as render may have hidden it
// in between.
FieldText* LoginScreen::addEmailField()
{
    if (email_) {
        body()->addWidget(email_);
        email_->show();
        addErrorLine();
        return email_;
    }
    // The controller pointer points at the view model's text but shares ownership of the view
    // model itself, so the text cannot disappear while the field still holds it.
    auto* field = new FieldText(FieldTextOptions{
        .label = u"E-Mail-Adresse"_s,
        .controller = std::shared_ptr<TextController>(viewModel_, &viewModel_->email()),
        .keyboardType = Qt::ImhEmailCharactersOnly,
        .underlineColor = ThemeHelpers::primaryColor(),
        .cursorColor = ThemeHelpers::primaryColor(),
        .textColor = ThemeHelpers::onPrimaryContainer(),
        .onSubmitted =
            [this](const QString&) {
                // The field lives on through several screens, so the state is looked up when Enter
                // is pressed. On the password screen Enter in this field sends nothing.
                if (viewModel_->state().screenState == LoginScreenState::initial)
                    run(viewModel_->submitEmail());
            },
        .dark = true,
    });
    field->setObjectName(u"LoginEmail"_s);
    email_ = field;
    body()->addWidget(field);
    addErrorLine();
    return field;
}

// Adds the gap and the text together, so a card without an error has no empty space there. Unlike
// the field above it, the line is made anew with each card; that is how a changed error text gets
// shown.
void LoginScreen::addErrorLine()
{
    const LoginState& state = viewModel_->state();
    if (!state.showEmailError || !state.emailError)
        return;
    body()->addSpacing(8);
    auto* error = new TextBodySmall(*state.emailError, {.textAlign = Qt::AlignLeft, .color = ThemeHelpers::error()});
    error->setObjectName(u"LoginEmailError"_s);
    error->setContentsMargins(16, 0, 16, 0);
    body()->addWidget(error);
}

// Works like addEmailField: made at the first use, then shown again. Enter signs in on whichever
// screen the field stands, so no state is checked.
FieldText* LoginScreen::addPasswordField()
{
    if (password_) {
        body()->addWidget(password_);
        password_->show();
        return password_;
    }
    auto* field = new FieldText(FieldTextOptions{
        .label = u"Passwort"_s,
        .controller = std::shared_ptr<TextController>(viewModel_, &viewModel_->password()),
        .underlineColor = ThemeHelpers::primaryColor(),
        .cursorColor = ThemeHelpers::primaryColor(),
        .textColor = ThemeHelpers::onPrimaryContainer(),
        .onSubmitted = [this](const QString&) { run(viewModel_->login()); },
        .dark = true,
        .obscureText = true,
    });
    field->setObjectName(u"LoginPassword"_s);
    password_ = field;
    body()->addWidget(field);
    return field;
}

// Makes a new label for the time given; it does not count down by itself but is made again by the
// cooldown's builder function.
QWidget* LoginScreen::cooldownHint(std::chrono::microseconds remaining)
{
    auto* hint = new TextBodySmall(u"Neue Mail "_s + remainingCooldownLabel(remaining) + u" möglich."_s,
                                   {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::primaryColor()});
    hint->setObjectName(u"LoginCooldownHint"_s);
    return hint;
}

// Wraps mail buttons in a box made for the time still to wait. addButtons puts them in and is told
// whether the wait is on: with 1 microsecond left it gets true, with 0 it gets false and the hint
// goes away too. The end of the wait is read here once, so a new cooldown needs a new widget,
// which render provides.
QWidget* LoginScreen::cooldownButtons(std::function<void(QVBoxLayout*, bool)> addButtons, bool withHint)
{
    return new CooldownBuilder(
        viewModel_->mailCooldownUntil(),
        [this, addButtons = std::move(addButtons), withHint](std::chrono::microseconds remaining) -> QWidget* {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            addButtons(layout, remaining.count() > 0);
            if (withHint && remaining.count() > 0) {
                layout->addSpacing(8);
                layout->addWidget(cooldownHint(remaining));
            }
            return box;
        },
        *dependencies_.clock, *dependencies_.scheduler);
}

namespace {

// The shared form of the card's filled buttons. An empty onPressed gives a button without an
// action, which is how the callers block it during a cooldown.
ButtonPrimary* primaryButton(const QString& label, const QString& name, std::function<void()> onPressed)
{
    auto* button = new ButtonPrimary(label, {.onPressed = std::move(onPressed)});
    button->setObjectName(name);
    button->setFullWidth();
    // Inside the cooldown's box the layouts would otherwise squeeze it below its own height.
    button->setMinimumHeight(button->sizeHint().height());
    return button;
}

// The outlined counterpart of primaryButton, with the same meaning of an empty onPressed. Labels
// wrap at the body's width: 320 less twice the padding of 24, so 272.
ButtonOutlined* outlinedButton(const QString& label, const QString& name, std::function<void()> onPressed)
{
    // The card is narrow: the longer labels break into two lines rather than being cut.
    auto* button = new ButtonOutlined(label, {.onPressed = std::move(onPressed),
                                              .outlineColor = ThemeHelpers::primaryColor(),
                                              .foregroundColor = ThemeHelpers::primaryColor(),
                                              .labelWrapWidth = AuthPageFrame::kBodyWidth});
    button->setObjectName(name);
    button->setFullWidth();
    // As in primaryButton, keeps the box from pressing the button flat, here also when its label
    // has two lines.
    button->setMinimumHeight(button->sizeHint().height());
    return button;
}

} // namespace

// Fills the body from top to bottom for the current state. It only adds, so the body has to be
// empty; render sees to that. Object names such as LoginSubmit and LoginCancel recur in several
// states, which works because one state's card exists at a time.
void LoginScreen::build()
{
    const LoginState& state = viewModel_->state();
    QVBoxLayout* body = this->body();
    // Read when the card is built and used in the texts of the two "sent" screens, which have no
    // email field to change it.
    const QString address = viewModel_->email().text().trimmed();
    // The embedded backend sends no mail: its links lie in the local outbox, and the card says so.
    const bool local = bool(dependencies_.outbox);
    switch (state.screenState) {
    case LoginScreenState::initial:
        body->addWidget(new TextBodyMedium(local ? u"Bitte gib deine E-Mail-Adresse ein. Der Login-Link kommt in den "
                                                   "lokalen Postausgang dieses Computers."_s
                                                 : u"Bitte gib deine E-Mail-Adresse ein. Wir senden dir einen Login-Link."_s,
                                           centredDark()));
        body->addSpacing(24);
        addEmailField();
        body->addSpacing(16);
        // A tester signs in with a password right on the first screen. No mail is sent that way,
        // so the button needs no cooldown.
        if (state.tester) {
            addPasswordField();
            body->addSpacing(16);
            body->addWidget(primaryButton(u"Einloggen"_s, u"LoginSubmit"_s, [this] { run(viewModel_->login()); }));
        } else {
            body->addWidget(cooldownButtons([this, local](QVBoxLayout* layout, bool waiting) {
                // While waiting the button stays in its place but has no action; the hint under it
                // says when it will work again.
                layout->addWidget(primaryButton(local ? u"Login-Link erstellen"_s : u"Login-Link senden"_s, u"LoginSendLink"_s,
                                                waiting ? std::function<void()>() : [this] { run(viewModel_->sendMagicLink()); }));
            }));
            body->addSpacing(8);
            // Outside the cooldown, as it only changes the screen. The way to the password stays
            // open during the wait.
            body->addWidget(outlinedButton(u"Passwort anmelden / registrieren"_s, u"LoginShowPassword"_s,
                                           [this] { viewModel_->showPasswordLogin(); }));
        }
        break;
    case LoginScreenState::password:
        // This mode has its own card without registration, reset or mail buttons. The break skips
        // the rest of this case.
        if (viewModel_->passwordOnly()) {
            buildPasswordOnly();
            break;
        }
        body->addWidget(new TextBodyMedium(u"Melde dich mit E-Mail und Passwort an – oder erstelle ein neues Konto."_s,
                                           centredDark()));
        body->addSpacing(24);
        addEmailField();
        body->addSpacing(16);
        addPasswordField();
        body->addSpacing(8);
        {
            // The braces around this block are needed: without them the later case labels would
            // jump past an initialised variable, which C++ does not allow.
            QColor hintColor = ThemeHelpers::primaryColor();
            hintColor.setAlphaF(0.7);
            body->addWidget(new TextBodySmall(u"Für ein neues Konto braucht das Passwort mindestens 8 Zeichen mit Groß- "
                                              "und Kleinbuchstabe und Ziffer."_s,
                                              {.textAlign = Qt::AlignLeft, .color = hintColor}));
        }
        body->addSpacing(16);
        // While a request runs, the indicator takes the place of both buttons, so neither can be
        // pressed a second time. The mail buttons below stay visible but lose their action through
        // the busy flag.
        if (state.authBusy) {
            body->addWidget(new CircularProgressIndicator(ThemeHelpers::primaryColor(), 24, 2, *dependencies_.scheduler),
                            0, Qt::AlignHCenter);
        } else {
            body->addWidget(primaryButton(u"Einloggen"_s, u"LoginSubmit"_s, [this] { run(viewModel_->login()); }));
            body->addSpacing(8);
            body->addWidget(outlinedButton(u"Registrieren"_s, u"LoginRegister"_s,
                                           [this] { run(viewModel_->registerAccount()); }));
        }
        body->addSpacing(8);
        // One cooldown per button (a cooldown holds one row); the hint goes under the second.
        body->addWidget(cooldownButtons(
            [this, busy = state.authBusy](QVBoxLayout* layout, bool waiting) {
                // busy is copied, not read from the state. It cannot become stale, since authBusy
                // is part of the shape and a change of it builds a new card.
                layout->addWidget(outlinedButton(u"Passwort einrichten / vergessen"_s, u"LoginReset"_s,
                                                 waiting || busy ? std::function<void()>()
                                                                 : [this] { run(viewModel_->sendPasswordReset()); }));
            },
            false));
        body->addSpacing(8);
        body->addWidget(cooldownButtons([this, busy = state.authBusy](QVBoxLayout* layout, bool waiting) {
            layout->addWidget(outlinedButton(u"Bestätigungs-E-Mail erneut senden"_s, u"LoginResend"_s,
                                             waiting || busy ? std::function<void()>()
                                                             : [this] { run(viewModel_->resendConfirmation()); }));
        }));
        body->addSpacing(8);
        // Not tied to authBusy or the cooldown, so the user can leave this screen at any time.
        body->addWidget(outlinedButton(u"Zurück zum Login-Link"_s, u"LoginCancel"_s, [this] { viewModel_->cancel(); }));
        break;
    // Neither input field is added here, so render hides both. There is no button either: the card
    // waits for the next state.
    case LoginScreenState::sendingLink:
        body->addWidget(new CircularProgressIndicator(ThemeHelpers::primaryColor(), 24, 2, *dependencies_.scheduler), 0,
                        Qt::AlignHCenter);
        body->addSpacing(24);
        body->addWidget(new TextBodyMedium(local ? u"Login-Link wird erstellt..."_s : u"Login-Link wird gesendet..."_s,
                                           centredDark()));
        body->addSpacing(24);
        break;
    // Reached after a link has been made or sent. With a local outbox render opens it right after
    // this card is built; the first button opens it again if the user closed it.
    case LoginScreenState::emailSent:
        body->addWidget(new PracticeIcon(Symbols::mail, 64, ThemeHelpers::primaryColor()), 0, Qt::AlignHCenter);
        body->addSpacing(24);
        body->addWidget(new TextTitleLarge(local ? u"Der Link liegt im lokalen Postausgang"_s : u"Login-Link gesendet"_s,
                                           {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::primaryColor()}));
        body->addSpacing(16);
        body->addWidget(new TextBodyMedium(local ? u"Dieser Computer verschickt keine E-Mails. Den Login-Link für "_s + address
                                                       + u" öffnest du im lokalen Postausgang."_s
                                                 : u"Wir haben dir einen Login-Link an die E-Mail "_s + address
                                                       + u" geschickt. Bitte öffne dein Postfach und klicke auf den Link."_s,
                                           centredDark()));
        body->addSpacing(16);
        // The caption follows the same condition that openMailApp checks, so label and effect
        // agree.
        body->addWidget(primaryButton(local ? u"Postausgang öffnen"_s : u"E-Mail öffnen"_s, u"LoginOpenMail"_s,
                                      [this] { openMailApp(); }));
        body->addSpacing(16);
        body->addWidget(outlinedButton(u"Abbrechen"_s, u"LoginCancel"_s, [this] { viewModel_->cancel(); }));
        break;
    // Differs from emailSent in that the mail can be sent again from here and that the outbox does
    // not open by itself.
    case LoginScreenState::registrationSent:
        body->addWidget(new PracticeIcon(Symbols::mail, 64, ThemeHelpers::primaryColor()), 0, Qt::AlignHCenter);
        body->addSpacing(24);
        body->addWidget(new TextTitleLarge(u"Konto erstellt"_s,
                                           {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::primaryColor()}));
        body->addSpacing(16);
        body->addWidget(new TextBodyMedium(local ? u"Dieser Computer verschickt keine E-Mails. Die Bestätigung für "_s
                                                       + address + u" liegt im lokalen Postausgang — öffne dort den Link, "
                                                                   "danach kannst du dich anmelden."_s
                                                 : u"Wir haben dir eine Bestätigungs-E-Mail an "_s + address
                                                       + u" geschickt. Bitte klicke auf den Bestätigungslink in der E-Mail — "
                                                         "danach kannst du dich anmelden. Schau auch im Spam-Ordner nach."_s,
                                           centredDark()));
        body->addSpacing(16);
        body->addWidget(primaryButton(local ? u"Postausgang öffnen"_s : u"E-Mail öffnen"_s, u"LoginOpenMail"_s,
                                      [this] { openMailApp(); }));
        body->addSpacing(16);
        // Uses the same cooldown as the other mail buttons, so a wait begun on one screen still
        // holds on this one.
        body->addWidget(cooldownButtons([this, busy = state.authBusy](QVBoxLayout* layout, bool waiting) {
            layout->addWidget(outlinedButton(u"Erneut senden"_s, u"LoginResend"_s,
                                             waiting || busy ? std::function<void()>()
                                                             : [this] { run(viewModel_->resendConfirmation()); }));
        }));
        body->addSpacing(16);
        body->addWidget(outlinedButton(u"Zurück zur Anmeldung"_s, u"LoginCancel"_s, [this] { viewModel_->cancel(); }));
        break;
    }
}

// The card for sign-in by password alone. It uses the same two fields as the other screens but
// offers nothing that sends a mail, hence no cooldown.
void LoginScreen::buildPasswordOnly()
{
    QVBoxLayout* body = this->body();
    body->addWidget(new TextBodyMedium(u"Melde dich mit E-Mail und Passwort an."_s, centredDark()));
    body->addSpacing(24);
    addEmailField();
    body->addSpacing(16);
    addPasswordField();
    body->addSpacing(16);
    // As on the full password card, the indicator replaces the button while a sign-in is running.
    if (viewModel_->state().authBusy)
        body->addWidget(new CircularProgressIndicator(ThemeHelpers::primaryColor(), 24, 2, *dependencies_.scheduler), 0,
                        Qt::AlignHCenter);
    else
        body->addWidget(primaryButton(u"Einloggen"_s, u"LoginSubmit"_s, [this] { run(viewModel_->login()); }));
    body->addSpacing(16);
    QColor hintColor = ThemeHelpers::primaryColor();
    hintColor.setAlphaF(0.7);
    auto* hint = new TextBodySmall(u"Auf dem Praxisserver legt die Praxisverwaltung die Konten an."_s,
                                   {.textAlign = Qt::AlignHCenter, .color = hintColor});
    hint->setObjectName(u"LoginAccountsHint"_s);
    body->addWidget(hint);
}

// With a local outbox this shows its dialog and leaves the system's mail program alone. Otherwise
// it tries that program and reports if none could be opened.
void LoginScreen::openMailApp()
{
    if (dependencies_.outbox) {
        showOutbox();
        return;
    }
    bool opened = false;
    // A failure may come as false or as an exception, and both lead to the same dialog. The
    // exception is stopped here because Qt does not support exceptions passing through its event
    // handling.
    try {
        // The address carries no recipient: the aim is to bring up the mail program.
        opened = dependencies_.urls->open(QUrl(u"mailto:"_s));
    } catch (...) {
        opened = false;
    }
    if (opened)
        return;
    run(showNoMailAppsDialog(this));
}

namespace {

} // namespace

// The outbox function has to be set; both callers check that first. It is called at each opening,
// so the dialog lists what the outbox holds at that moment.
void LoginScreen::showOutbox()
{
    run(openFromOutbox(dependencies_.outbox()));
}

// Waits for the user's choice and passes the link on. Closing the dialog gives no link and changes
// nothing.
QCoro::Task<void> LoginScreen::openFromOutbox(std::vector<OutboxMail> mails)
{
    // Token and view model are copied into the coroutine before the wait, as the page can be
    // destroyed while the dialog is open. After it no member is used.
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<LoginViewModel> viewModel = viewModel_;
    const std::optional<QString> link = co_await pickOutboxLink(this, std::move(mails));
    if (!alive || !link)
        co_return;
    // The local pointer keeps the view model in existence until the link has been handled, even if
    // signing in replaces this page meanwhile.
    co_await viewModel->openMailLink(*link);
}
