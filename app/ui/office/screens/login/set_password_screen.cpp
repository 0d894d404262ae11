/*
 * Lays out the form for a new password and switches it between its buttons and a progress ring.
 * The field writes into the view model's own text controller, so saving needs no text passed
 * along; Enter and the save button both lead to the same coroutine. The view model's change signal
 * drives the switch, while cancelling goes through the navigation functions handed in.
 */
#include "app/ui/office/screens/login/set_password_screen.h"

#include <QVBoxLayout>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

SetPasswordScreen::SetPasswordScreen(std::shared_ptr<SetPasswordViewModel> viewModel, Dependencies dependencies,
                                     QWidget* parent)
    : AuthPageFrame(parent), viewModel_(std::move(viewModel)), dependencies_(std::move(dependencies))
{
    // The view model hands this widget to the toast service with its messages, so it is set before
    // anything can start a save.
    viewModel_->setDialogParent(this);
    setObjectName(u"SetPasswordScreen"_s);
    QVBoxLayout* body = this->body();
    body->addWidget(new TextTitleLarge(u"Passwort festlegen"_s,
                                       {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::primaryColor()}));
    body->addSpacing(8);
    body->addWidget(new TextBodyMedium(u"Wähle ein Passwort, mit dem du dich künftig anmelden möchtest."_s,
                                       {.textAlign = Qt::AlignHCenter, .dark = true}));
    body->addSpacing(24);
    auto* field = new FieldText(FieldTextOptions{
        .label = u"Neues Passwort"_s,
        .controller = viewModel_->passwordInput(),
        .underlineColor = ThemeHelpers::primaryColor(),
        .cursorColor = ThemeHelpers::primaryColor(),
        .textColor = ThemeHelpers::onPrimaryContainer(),
        .onSubmitted = [this](const QString&) { detach(save()); },
        .dark = true,
        .obscureText = true,
    });
    field->setObjectName(u"SetPasswordField"_s);
    body->addWidget(field);
    body->addSpacing(8);
    QColor hintColor = ThemeHelpers::primaryColor();
    hintColor.setAlphaF(0.7);
    auto* hint = new TextBodySmall(u"Mindestens 8 Zeichen mit Groß- und Kleinbuchstabe und Ziffer."_s,
                                   {.textAlign = Qt::AlignLeft, .color = hintColor});
    hint->setContentsMargins(16, 0, 16, 0);
    body->addWidget(hint);
    body->addSpacing(16);

    // The ring and the button group take turns in the same place; render() shows one of them at a
    // time.
    progress_ = new CircularProgressIndicator(ThemeHelpers::primaryColor(), 24, 2, *dependencies_.scheduler);
    body->addWidget(progress_, 0, Qt::AlignHCenter);
    // Both buttons sit in one container, so a single call hides them together and neither can be
    // clicked while a save runs.
    buttons_ = new QWidget;
    auto* buttons = new QVBoxLayout(buttons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // The local variable hides the method of the same name, hence `this->save()` in the callback;
    // the cancel button below needs the same.
    auto* save = new ButtonPrimary(u"Passwort speichern"_s, {.onPressed = [this] { detach(this->save()); }},
                                   *dependencies_.scheduler);
    save->setObjectName(u"SetPasswordSave"_s);
    save->setFullWidth();
    buttons->addWidget(save);
    auto* cancel = new ButtonOutlined(u"Abbrechen"_s,
                                      {.onPressed = [this] { this->cancel(); },
                                       .outlineColor = ThemeHelpers::primaryColor(),
                                       .foregroundColor = ThemeHelpers::primaryColor()},
                                      *dependencies_.scheduler);
    cancel->setObjectName(u"SetPasswordCancel"_s);
    cancel->setFullWidth();
    buttons->addWidget(cancel);
    body->addWidget(buttons_);
    connect(viewModel_.get(), &ViewModelBase::changed, this, &SetPasswordScreen::render);
    // The signal reports later changes only, so the starting state is applied by hand; otherwise
    // ring and buttons would both be visible at first.
    render();
}

SetPasswordScreen::~SetPasswordScreen()
{
    // The view model is shared and may have other owners, so it is disposed explicitly instead of
    // relying on the last pointer to go.
    viewModel_->dispose();
}

void SetPasswordScreen::render()
{
    const bool saving = viewModel_->state().saving;
    progress_->setVisible(saving);
    buttons_->setVisible(!saving);
}

void SetPasswordScreen::cancel()
{
    // Either function may be unset. A pop that returns false means the page was not left this way,
    // and the whole stack is then replaced by the sign-in page.
    if (dependencies_.navigation.pop && dependencies_.navigation.pop())
        return;
    if (dependencies_.navigation.replaceAll)
        dependencies_.navigation.replaceAll({LoginRoute()});
}
