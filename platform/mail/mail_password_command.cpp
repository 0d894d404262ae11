/*
 * Reads one line and stores it as the mail server's password, or removes the stored one when the
 * line is empty. It waits for the store's coroutine, so the exit code reflects the store's answer.
 */
#include "platform/mail/mail_password_command.h"

#include <QCoroTask>

#include "platform/async/outcome.h"
#include "platform/mail/mail_server_settings.h"
#include "platform/secure/secure_store.h"

using namespace Qt::StringLiterals;

int runSetMailPasswordCommand(QTextStream& in, QTextStream& out, QTextStream& errors, SecureStore& store)
{
    // End of input also gives an empty string, so running the command without input removes the
    // password.
    QString password = in.readLine();
    // Only carriage returns are dropped; blanks remain part of the password.
    while (password.endsWith(u'\r'))
        password.chop(1);
    const QString key = QString::fromLatin1(kMailPasswordSecret);
    // QCoro::waitFor never returns for a task that ends with an error; its outcome does.
    const auto outcome = password.isEmpty() ? QCoro::waitFor(outcomeOf(store.remove(key)))
                                            : QCoro::waitFor(outcomeOf(store.write(key, password)));
    if (outcome.error) {
        errors << u"Das Passwort des Mailservers konnte nicht gespeichert werden (kein Schlüsselbund?). Alternativ "
                  "eine Passwortdatei (mail_password_file, nur für den Besitzer lesbar) eintragen."_s
               << Qt::endl;
        return 1;
    }
    out << (password.isEmpty() ? u"Das Passwort des Mailservers wurde entfernt."_s
                               : u"Das Passwort des Mailservers ist gespeichert."_s)
        << Qt::endl;
    return 0;
}
