#pragma once

// Mails on a practice server. The mail server, its login and the sender are the practice's settings
// ("office_mail_settings", set by administrators); the password is not. Devices that reach PostgreSQL
// directly hold it only where given (a password file or the secure store, as `lumrik --set-mail-password`
// leaves it); behind the practice server process only the server holds it, one file per practice
// (`lumrik-server --set-mail-password --practice N`). So every mail function prepares its mails and leaves
// them "queued"; the one delivery step, "send_queued_emails", runs on whichever side holds the password: it
// claims each queued row ("queued" → "sending", one conditional update, so a mail goes out once however
// many try), sends it and records the outcome.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/mail_function_names.h"
#include "platform/mail/mail_server_settings.h"

class BackendClient;
class FunctionContext;
class Preferences;
class SecureStore;
class ServerFunctionHost;


// Whether this device holds the mail server's password: the password file its preferences name, else the
// entry "mail_password" of the secure store.
class DeviceMailPassword {
public:
    DeviceMailPassword(QString passwordFile, std::shared_ptr<SecureStore> secrets);
    // From the device's preferences ("mail_password_file").
    static std::shared_ptr<DeviceMailPassword> fromPreferences(const Preferences* preferences,
                                                               std::shared_ptr<SecureStore> secrets);

    // Reads the sources again; answers whether the password is there.
    QCoro::Task<bool> refresh();
    // As the last refresh found it (false before the first).
    bool held() const { return held_; }
    // Where it is missing, for the log.
    QString problem() const { return problem_; }
    // What a transport needs of it: the password file's content, or (empty) the secure store at send time.
    MailServerSettings ownSettings() const;
    std::shared_ptr<SecureStore> secrets() const { return secrets_; }

private:
    QString passwordFile_;
    std::shared_ptr<SecureStore> secrets_;
    bool held_ = false;
    QString problem_;
};

// The practice's mail server as its settings row says: not configured without a server name; else the
// settings, or the German reason they cannot be used. Port 465 speaks TLS from the first byte, any other
// port must switch to it with STARTTLS.
MailServerSettingsLookup practiceMailServer(FunctionContext& context, qint64 officeId);
// The practice's sender address; empty without settings.
QString practiceMailSender(FunctionContext& context, qint64 officeId);

// The practice server process's mail passwords: one file per practice in a folder of its own, both readable
// only by the server's user. Never in the database, never in a log line.
class ServerMailPasswords {
public:
    explicit ServerMailPasswords(QString folder);

    QString fileOf(qint64 officeId) const;
    // The practice's password; none, with the German reason in `problem`, when it was not set (or the file
    // is readable by others). Safe on any thread.
    std::optional<QString> read(qint64 officeId, QString& problem) const;
    // Keeps `password` for the practice (an empty one removes it); false with the German reason.
    bool store(qint64 officeId, const QString& password, QString& problem) const;

private:
    QString folder_;
};

// Writes `bytes` to `path` inside `folder`, both readable by this user only: the file is made with the
// owner's rights and renamed into place. False with the German reason.
bool writeOwnerOnlyFile(const QString& folder, const QString& path, const QByteArray& bytes, QString& problem);

// On a host shared by several devices (PostgreSQL, directly or through the practice server process): the
// mail functions prepare and queue only, and "send_queued_emails" delivers with `password` (refused with
// 503 while this device does not hold it).
void registerPracticeMailFunctions(ServerFunctionHost& host, std::shared_ptr<DeviceMailPassword> password);
// The same on the practice server process, with the password each practice set there.
void registerServerMailFunctions(ServerFunctionHost& host, std::shared_ptr<const ServerMailPasswords> passwords);

// Rows claimed for delivery ("sending") for 15 minutes: the delivery was cut off, whether they arrived is
// unknown.
void expireStaleSendingMails(FunctionContext& context);
