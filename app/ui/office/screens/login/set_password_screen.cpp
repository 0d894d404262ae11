#include "app/ui/office/screens/login/set_password_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/login/login_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

SetPasswordScreen::SetPasswordScreen(Dependencies dependencies, QWidget* parent)
    : AuthPageFrame(parent), dependencies_(std::move(dependencies)), password_(std::make_shared<TextController>())
{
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
        .controller = password_,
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

    progress_ = new CircularProgressIndicator(ThemeHelpers::primaryColor(), 24, 2, *dependencies_.scheduler);
    body->addWidget(progress_, 0, Qt::AlignHCenter);
    buttons_ = new QWidget;
    auto* buttons = new QVBoxLayout(buttons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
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
    render();
}

void SetPasswordScreen::render()
{
    progress_->setVisible(busy_);
    buttons_->setVisible(!busy_);
}

QCoro::Task<void> SetPasswordScreen::save()
{
    if (busy_)
        co_return;
    const QString typed = password_->text();
    const QStringList missing = LoginViewModel::missingPasswordRequirements(typed);
    if (!missing.isEmpty()) {
        dependencies_.toasts->logBlocked(this, LoginViewModel::passwordRequirementsMessage(missing));
        co_return;
    }
    busy_ = true;
    render();
    const QPointer<SetPasswordScreen> self(this);
    std::exception_ptr failure;
    try {
        co_await dependencies_.backend->updatePassword(typed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        dependencies_.toasts->logInfo(this, u"Passwort gespeichert. Du kannst dich jetzt mit E-Mail und Passwort anmelden."_s);
    } else {
        devLog(u"❌ Passwort setzen fehlgeschlagen: "_s + describeAuthError(failure));
        dependencies_.toasts->logError(this, u"Passwort konnte nicht gesetzt werden: "_s + authErrorMessage(failure));
    }
    busy_ = false;
    render();
}

void SetPasswordScreen::cancel()
{
    if (dependencies_.navigation.pop && dependencies_.navigation.pop())
        return;
    if (dependencies_.navigation.replaceAll)
        dependencies_.navigation.replaceAll({LoginRoute()});
}
