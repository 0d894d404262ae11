#pragma once

#include <optional>

#include <QString>

class Preferences;

// The preferences that point the backends at the practice's own mail server.
inline constexpr const char* kMailServerPreference = "mail_server";
inline constexpr const char* kMailFromPreference = "mail_from";
inline constexpr const char* kMailPasswordFilePreference = "mail_password_file";
inline constexpr const char* kMailCaFilePreference = "mail_ca_file";
// The secure-store entry holding the password when no password file is named.
inline constexpr const char* kMailPasswordSecret = "mail_password";

// Where and how mails leave. The password never appears in the address, a log line or a record.
struct MailServerSettings {
    bool implicitTls = true; // smtps:// (else smtp:// with STARTTLS)
    QString host;
    int port = 465;
    QString userName;
    // From the password file; empty when the secure store holds it (read when mails are sent).
    QString password;
    bool passwordFromFile = false;
    QString caFile;
    QString fromName;
    QString fromAddress;
    int connectTimeoutMs = 15000;
    int messageTimeoutMs = 60000;

    // "smtps://host:port" without the user and password, for logs and messages.
    QString serverUrl() const;
    // The sender's domain, for Message-IDs.
    QString senderDomain() const;
    // The sender as "Name <address>".
    QString sender() const;
};

// What the preferences say: not configured (no `mail_server`), refused with a German reason (bad scheme,
// password in the address, bad sender, password file readable by others), or usable settings.
struct MailServerSettingsLookup {
    bool configured = false;
    std::optional<MailServerSettings> settings;
    QString problem;
};

MailServerSettingsLookup mailServerSettingsFromPreferences(const Preferences& preferences);

// The same checks over the values as given: `server` in the form of "mail_server", `from` of "mail_from",
// `passwordFile` and `caFile` as named there (each may be empty).
struct MailServerValues {
    QString server;
    QString from;
    QString passwordFile;
    QString caFile;
};
MailServerSettingsLookup mailServerSettingsFrom(const MailServerValues& values);

// The password in the file at `path` (line ends dropped); none, with the German reason in `problem`, when
// the file is missing, unreadable or readable by others than its owner.
std::optional<QString> readMailPasswordFile(const QString& path, QString& problem);
