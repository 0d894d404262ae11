/*
 * Turns the mail preferences into checked settings. The server address, the sender, the password
 * file and the certificate file are checked in that order, and the first problem ends the lookup
 * with its German text. A password file is read during the lookup; without one the password stays
 * empty and passwordFromFile false.
 */
#include "platform/mail/mail_server_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/mail/mail_address.h"
#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

QString MailServerSettings::serverUrl() const
{
    return u"%1://%2:%3"_s.arg(implicitTls ? u"smtps"_s : u"smtp"_s, host.contains(u':') ? u"[%1]"_s.arg(host) : host)
        .arg(port);
}

QString MailServerSettings::senderDomain() const
{
    // Without an "@" indexOf answers -1, so mid(0) gives the whole address.
    return fromAddress.mid(fromAddress.indexOf(u'@') + 1).toLower();
}

QString MailServerSettings::sender() const
{
    return fromName.isEmpty() ? fromAddress : u"%1 <%2>"_s.arg(fromName, fromAddress);
}

namespace {

// Sets configured although settings stays empty, so a caller can tell a faulty setup from none at
// all.
MailServerSettingsLookup refused(const QString& problem)
{
    MailServerSettingsLookup lookup;
    lookup.configured = true;
    lookup.problem = problem;
    return lookup;
}

} // namespace

std::optional<QString> readMailPasswordFile(const QString& path, QString& problem)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        problem = u"Die Passwortdatei des Mailservers (mail_password_file) fehlt."_s;
        return std::nullopt;
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A single group or other bit is enough to refuse: 0640 fails on group read, 0600 passes.
    if (info.permissions() & others) {
        problem = u"Die Passwortdatei des Mailservers (mail_password_file) darf nur für ihren Besitzer "
                  "lesbar sein (chmod 600)."_s;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = u"Die Passwortdatei des Mailservers (mail_password_file) ist nicht lesbar."_s;
        return std::nullopt;
    }
    QString password = QString::fromUtf8(file.readAll());
    // Only line ends go; trailing blanks belong to the password, and an empty file yields an empty
    // password, not a failure.
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);
    return password;
}

MailServerSettingsLookup mailServerSettingsFromPreferences(const Preferences& preferences)
{
    // A preference that is not set becomes an empty string, which the checks treat like an empty
    // value.
    const auto value = [&preferences](const char* key) {
        return preferences.getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
    };
    return mailServerSettingsFrom({value(kMailServerPreference), value(kMailFromPreference),
                                   value(kMailPasswordFilePreference), value(kMailCaFilePreference)});
}

MailServerSettingsLookup mailServerSettingsFrom(const MailServerValues& values)
{
    const QString server = values.server.trimmed();
    if (server.isEmpty())
        return {};
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it.
    const QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"smtps" && scheme != u"smtp") || url.host().isEmpty())
        return refused(u"Die Adresse des Mailservers (mail_server) muss die Form smtps://benutzer@server oder "
                       "smtp://benutzer@server haben."_s);
    if (!url.password().isEmpty())
        return refused(u"Die Adresse des Mailservers (mail_server) darf kein Passwort enthalten. Das Passwort gehört "
                       "in eine Passwortdatei (mail_password_file) oder wird mit \"lumrik --set-mail-password\" "
                       "gespeichert."_s);
    if (!url.path().isEmpty() && url.path() != u"/")
        return refused(u"Die Adresse des Mailservers (mail_server) darf keinen Pfad enthalten."_s);

    MailServerSettings settings;
    settings.implicitTls = scheme == u"smtps";
    settings.host = url.host();
    // A port in the address wins; otherwise smtps gives 465 and smtp gives 587.
    settings.port = url.port(settings.implicitTls ? 465 : 587);
    settings.userName = url.userName(QUrl::FullyDecoded);

    const QString from = values.from.trimmed();
    const MailboxParts sender = splitMailbox(from);
    if (!isDeliverableMailAddress(sender.address))
        return refused(u"Der Absender (mail_from) fehlt oder ist keine gültige E-Mail-Adresse, "
                       "z. B. \"Praxis Muster <praxis@example.de>\"."_s);
    settings.fromName = sanitizeMailHeaderText(sender.name).trimmed();
    settings.fromAddress = sender.address;

    if (const QString passwordFile = values.passwordFile.trimmed(); !passwordFile.isEmpty()) {
        QString problem;
        const std::optional<QString> password = readMailPasswordFile(passwordFile, problem);
        if (!password)
            return refused(problem);
        settings.password = *password;
        // Set even when the file was empty, so the transport does not turn to the secure store
        // instead.
        settings.passwordFromFile = true;
    }
    settings.caFile = values.caFile.trimmed();
    if (!settings.caFile.isEmpty() && !QFileInfo(settings.caFile).isFile())
        return refused(u"Die Zertifikatsdatei des Mailservers (mail_ca_file) fehlt."_s);

    MailServerSettingsLookup lookup;
    lookup.configured = true;
    lookup.settings = settings;
    return lookup;
}
