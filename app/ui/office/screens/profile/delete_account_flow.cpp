/*
 * Runs the deletion of the signed-in user's own account as one coroutine: confirm, delete, show
 * the result, sign out. The two dialogs in the anonymous namespace are defaults, used when the
 * caller leaves `askForEmail` or `showResult` empty. Every wait may outlive the widget the flow
 * was started from, so that widget is checked again after each of them before the next step.
 */
#include "app/ui/office/screens/profile/delete_account_flow.h"

#include <QPointer>
#include <QWidget>

#include "app/data/services/account/user_profile_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kDialogWidth = 380;

QCoro::Task<std::optional<QString>> askForEmailInDialog(QWidget* context)
{
    // Shared with the dialog through `inputController` and read again after the wait, so the text
    // does not depend on the dialog still existing.
    auto typed = std::make_shared<QString>();
    DialogAlert::Options options;
    options.title = u"Konto endgültig löschen?"_s;
    options.message = u"Dein Zugang zu lumrik wird sofort und unwiderruflich gelöscht — du kannst dich danach nicht "
                      "mehr anmelden.\n\nBist du der letzte Benutzer mit eigenem Zugang, wird zusätzlich die Löschung "
                      "der kompletten Praxis mit allen Patienten-, Termin- und Rechnungsdaten beim lumrik-Betrieb "
                      "beantragt.\n\nGib zur Bestätigung deine E-Mail-Adresse ein."_s;
    options.maxWidth = kDialogWidth;
    options.inputController = typed;
    options.inputLabel = u"E-Mail-Adresse"_s;
    options.primaryLabel = u"Konto löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> confirmed = co_await DialogAlert::show(context, std::move(options));
    // Both an empty optional and false count as not confirmed; only an explicit true goes on.
    if (confirmed != true)
        co_return std::nullopt;
    co_return typed->trimmed();
}

QCoro::Task<void> showResultInDialog(QWidget* context, QString message)
{
    DialogAlert::Options options;
    options.title = u"Konto gelöscht"_s;
    options.message = message;
    options.maxWidth = kDialogWidth;
    options.primaryLabel = u"Schließen"_s;
    options.cancelLabel = QString();
    co_await DialogAlert::show(context, std::move(options));
}

} // namespace

QCoro::Task<void> runDeleteAccountFlow(QWidget* context, QString accountEmail, DeleteAccountFlow flow)
{
    // Turns null when the widget is destroyed, which the raw `context` would not show after a
    // `co_await`.
    const QPointer<QWidget> screen(context);
    if (!flow.askForEmail)
        flow.askForEmail = askForEmailInDialog;
    if (!flow.showResult)
        flow.showResult = showResultInDialog;

    const std::optional<QString> typed = co_await flow.askForEmail(context);
    if (!typed || !screen)
        co_return;
    // Outer spaces and letter case do not matter: " ABC " matches "abc". A mismatch ends the flow
    // before the service is called, so a new attempt starts again at the dialog.
    if (typed->trimmed().toLower() != accountEmail.trimmed().toLower()) {
        flow.toasts->logError(screen, u"Die eingegebene E-Mail-Adresse stimmt nicht mit deinem Konto überein."_s);
        co_return;
    }
    try {
        // Thrown inside the try, so a missing service ends in the same log entry and toast as a
        // failed deletion.
        if (!flow.accounts)
            throw StateError(u"kein Kontodienst"_s);
        const AccountDeletionResult result = co_await flow.accounts->deleteOwnAccount();
        if (!screen)
            co_return;
        co_await flow.showResult(screen, result.officeDeletionRequested
                                             ? u"Dein Zugang wurde gelöscht. Da kein weiterer Benutzer mit eigenem "
                                               "Zugang übrig ist, wurde die Löschung der Praxisdaten beim "
                                               "lumrik-Betrieb beantragt und wird dort bestätigt."_s
                                             : u"Dein Zugang wurde gelöscht. Die Praxis bleibt für die übrigen "
                                               "Benutzer bestehen."_s);
        // The sign-out waits until `showResult` has completed, so the message is shown while the
        // page is still there.
        if (screen)
            co_await flow.logout();
    } catch (...) {
        // The error's details go to the developer log only; the user gets a general text, and only
        // while the screen exists.
        devLog(u"❌ Konto konnte nicht gelöscht werden: "_s + describeError(std::current_exception()));
        if (screen)
            flow.toasts->logError(screen, u"Konto konnte nicht gelöscht werden. Bitte versuche es später erneut."_s);
    }
}
