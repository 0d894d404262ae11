/*
 * Sends mails to a local SmtpSink, through deliverMailsBlocking or an SmtpTransport, and compares
 * what arrived with what was written. A test starts its sink first, because settingsFor reads the
 * port from the running sink, then builds its mails with letterTo and delivers them. The sink
 * offers two views: parsedMessages shows how a mail reads after decoding, rawMessages shows the
 * bytes themselves, such as line lengths and escapes that a parser hides. The later tests turn to
 * sign-in over TLS and to the error text each outcome carries when a delivery fails.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include "platform/log/dev_log.h"
#include "platform/mail/smtp_transport.h"
#include "platform/secure/secure_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/smtp_sink.h"

using namespace Qt::StringLiterals;
using lumrik::test::SmtpSink;
using lumrik::test::TestCertificate;

namespace {

// Serves both as the sign-in password and as the text searched for in logs and errors, so no
// expected message may contain it in full.
const QString kPassword = u"Geh31m-Passwort"_s;

MailServerSettings settingsFor(const SmtpSink& sink, bool implicitTls, const QString& host = u"127.0.0.1"_s)
{
    MailServerSettings settings;
    settings.implicitTls = implicitTls;
    settings.host = host;
    settings.port = sink.port();
    settings.fromName = u"Praxis Müller"_s;
    settings.fromAddress = u"praxis@example.de"_s;
    settings.connectTimeoutMs = 10000;
    settings.messageTimeoutMs = 10000;
    return settings;
}

// Subject and bodies hold umlauts, a dash and a euro sign, so nothing here can travel as plain
// ASCII without being encoded. The recipient may be a bare address or "Name <address>".
MailMessage letterTo(const QString& to)
{
    MailMessage message;
    message.to = to;
    message.subject = u"Ihre Rechnung – Praxis Müller"_s;
    message.textBody = u"Hallo Jörg,\nanbei die Rechnung über 86,00 €.\n"_s;
    message.htmlBody = u"<p>Hallo Jörg,<br>anbei die Rechnung über 86,00 €.</p>"_s;
    return message;
}

// An entry of "headers" is itself an array: column 0 holds the name, column 1 the value as sent
// and column 2 the decoded value. The first match wins, and names are compared without case, as
// mail headers require. A missing header gives an empty string.
QString header(const QJsonObject& parsed, const QString& name, int column = 2)
{
    for (const QJsonValue& entry : parsed.value(u"headers"_s).toArray()) {
        if (entry.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return entry.toArray().at(column).toString();
    }
    return {};
}

// The sink passes bodies as base64 because a JSON string cannot carry arbitrary bytes. A part
// without a payload gives an empty array.
QByteArray payload(const QJsonObject& part)
{
    return QByteArray::fromBase64(part.value(u"payload_base64"_s).toString().toLatin1());
}

TEST(SmtpTransport, SendsHeadersBothPartsAndTheAttachmentByteForByte)
{
    SmtpSink sink({});
    ASSERT_TRUE(sink.started());
    MailMessage message = letterTo(u"Jörg Groß <joerg@example.org>"_s);
    QByteArray pdf("%PDF-1.4\n");
    // 3000 bytes run through all 256 byte values more than eleven times, including NUL, CR, LF and
    // values above 127, so any text conversion of the attachment would change it.
    for (int i = 0; i < 3000; ++i)
        pdf.append(char(i % 256));
    message.attachments.append(MailAttachment{u"Rechnung 2026-17.pdf"_s, u"application/pdf"_s, pdf});

    const QList<MailOutcome> outcomes = deliverMailsBlocking(settingsFor(sink, false), {}, {message});
    // ASSERT rather than EXPECT, because the next lines index into the list.
    ASSERT_EQ(outcomes.size(), 1);
    ASSERT_TRUE(outcomes[0].sent) << qPrintable(outcomes[0].error);
    EXPECT_TRUE(outcomes[0].messageId.endsWith(u"@example.de>"_s)) << qPrintable(outcomes[0].messageId);

    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject mail = received[0];
    // The envelope carries bare addresses, whereas the From and To headers further down keep the
    // display names.
    EXPECT_EQ(mail.value(u"mail_from"_s).toString(), u"praxis@example.de"_s);
    EXPECT_EQ(mail.value(u"rcpt_tos"_s).toArray(), QJsonArray{u"joerg@example.org"_s});
    EXPECT_EQ(header(mail, u"Subject"_s), message.subject);
    // Column 1 is the undecoded form: a subject outside ASCII has to go out as a base64 encoded
    // word.
    EXPECT_TRUE(header(mail, u"Subject"_s, 1).startsWith(u"=?UTF-8?B?"_s));
    EXPECT_EQ(header(mail, u"From"_s), u"Praxis Müller <praxis@example.de>"_s);
    EXPECT_EQ(header(mail, u"To"_s), u"Jörg Groß <joerg@example.org>"_s);
    EXPECT_EQ(header(mail, u"Message-ID"_s), outcomes[0].messageId);
    EXPECT_FALSE(header(mail, u"Date"_s).isEmpty());

    // Containers are listed too, outer before inner: mixed holds alternative (plain text, then
    // HTML) and after it the attachment, which makes five.
    const QJsonArray parts = mail.value(u"parts"_s).toArray();
    ASSERT_EQ(parts.size(), 5) << QJsonDocument(parts).toJson().constData();
    const QStringList types = {u"multipart/mixed"_s, u"multipart/alternative"_s, u"text/plain"_s, u"text/html"_s,
                               u"application/pdf"_s};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(parts[i].toObject().value(u"content_type"_s).toString(), types[i]);
    for (int i : {2, 3}) {
        EXPECT_EQ(parts[i].toObject().value(u"charset"_s).toString(), u"utf-8"_s);
        EXPECT_EQ(parts[i].toObject().value(u"encoding"_s).toString(), u"quoted-printable"_s);
    }
    // The "\n" of the text body travels as CRLF, so it is turned back before comparing. The HTML
    // body has no line breaks and is compared directly.
    EXPECT_EQ(QString::fromUtf8(payload(parts[2].toObject())).replace(u"\r\n"_s, u"\n"_s), message.textBody);
    EXPECT_EQ(QString::fromUtf8(payload(parts[3].toObject())), message.htmlBody);
    EXPECT_EQ(parts[4].toObject().value(u"filename"_s).toString(), u"Rechnung 2026-17.pdf"_s);
    EXPECT_EQ(parts[4].toObject().value(u"encoding"_s).toString(), u"base64"_s);
    EXPECT_EQ(payload(parts[4].toObject()), pdf);
}

TEST(SmtpTransport, TextPartsAndFileNamesReadBackAsWritten)
{
    SmtpSink sink({});
    ASSERT_TRUE(sink.started());
    MailMessage message = letterTo(u"joerg@example.org"_s);
    // Mixes "\n", "\r\n" and lone "\r", and has a line of about a hundred characters that must be
    // folded for sending.
    message.textBody = u"Guten Tag Herr Groß,\n\nanbei die Rechnung über 86,00 €.\r\nBitte überweisen Sie den Betrag "
                       "innerhalb von vierzehn Tagen auf das unten genannte Konto der Praxis.\r\rViele Grüße\n"_s;
    message.htmlBody = u"<p>Guten Tag Herr Groß,</p>\n<p>anbei die Rechnung.</p>\n"_s;
    // With 83 characters this name cannot fit in one of the 79-byte lines checked below, so it has
    // to be split across lines and still read back whole. Those 79 bytes include the CR that
    // splitting at "\n" leaves on a line.
    const QString longName = u"Behandlungsübersicht für Jörg Groß-Müller vom 12.03.2026 bis 30.04.2026 (Kopie).pdf"_s;
    // The content of an attachment is its own file name, so a payload that ended up under the
    // wrong name would be noticed.
    for (const QString& name : {u"Rechnung Groß.pdf"_s, longName, u"termine.ics"_s})
        message.attachments.append(MailAttachment{name, u"application/pdf"_s, name.toUtf8()});
    ASSERT_TRUE(deliverMailsBlocking(settingsFor(sink, false), {}, {message}).value(0).sent);

    // Python's mail parser decodes the parts: the lines of each text part are the lines written.
    const QJsonArray parts = sink.parsedMessages().value(0).value(u"parts"_s).toArray();
    // Two containers, two text parts and three attachments.
    ASSERT_EQ(parts.size(), 7) << QJsonDocument(parts).toJson().constData();
    // CRLF must be replaced before the lone CR: the other way round, "\r\n" would become two
    // breaks and add an empty line. "a\r\nb\r\rc" gives "a", "b", "", "c".
    const auto linesOf = [](QString text) {
        return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
    };
    const QString text = QString::fromUtf8(payload(parts[2].toObject()));
    const QString html = QString::fromUtf8(payload(parts[3].toObject()));
    // The received text is split at CRLF alone, so a stray CR or LF would stay inside a line and
    // fail the comparison.
    EXPECT_EQ(text.split(u"\r\n"_s), linesOf(message.textBody)) << qPrintable(text);
    EXPECT_EQ(html.split(u"\r\n"_s), linesOf(message.htmlBody)) << qPrintable(html);
    EXPECT_EQ(parts[4].toObject().value(u"filename"_s).toString(), u"Rechnung Groß.pdf"_s);
    EXPECT_EQ(parts[5].toObject().value(u"filename"_s).toString(), longName);
    EXPECT_EQ(parts[6].toObject().value(u"filename"_s).toString(), u"termine.ics"_s);
    EXPECT_EQ(payload(parts[5].toObject()), longName.toUtf8());

    // On the wire: real line breaks in the text parts, short lines, no raw UTF-8 in a header.
    const QByteArray raw = sink.rawMessages().value(0);
    EXPECT_FALSE(raw.contains("=0A") || raw.contains("=0D")) << raw.constData();
    // In this header form a byte outside the plain set is written as a percent escape: the space
    // becomes %20 and "ß", two bytes in UTF-8, becomes %C3%9F.
    EXPECT_TRUE(raw.contains("filename*=UTF-8''Rechnung%20Gro%C3%9F.pdf")) << raw.constData();
    EXPECT_TRUE(raw.contains("filename=\"termine.ics\"")) << "a plain name stays as it was";
    // Short lines (a multipart type with its boundary runs a little longer, well inside the hard limit).
    for (const QByteArray& line : raw.split('\n'))
        EXPECT_LE(line.size(), line.startsWith("Content-Type: multipart/") ? 999 : 79) << line.constData();
    // Without the cast, a platform with signed char would see bytes above 127 as negative and the
    // check could not fail.
    EXPECT_FALSE(std::any_of(raw.begin(), raw.end(), [](char c) { return uchar(c) >= 0x80; })) << "8-bit bytes";
}

// A CRLF inside a header value would end that header, and the text after it would count as a
// header of its own. The breaks are placed in the display name and in the subject, the two free
// texts of a mail that end up in headers.
TEST(SmtpTransport, LineBreaksInSubjectOrNameNeverAddAHeaderOrARecipient)
{
    SmtpSink sink({});
    ASSERT_TRUE(sink.started());
    MailMessage message = letterTo(u"Max\r\nBcc: evil@example.net <max@example.org>"_s);
    message.subject = u"Hallo\r\nBcc: evil@example.net"_s;
    ASSERT_TRUE(deliverMailsBlocking(settingsFor(sink, false), {}, {message}).value(0).sent);

    const QList<QByteArray> raw = sink.rawMessages();
    ASSERT_EQ(raw.size(), 1);
    // Cuts at the first blank line, so that the counts below see headers and no body text.
    const QByteArray head = raw[0].left(raw[0].indexOf("\r\n\r\n"));
    // "Bcc:" may remain as text inside a value; it is a header only at the start of a line. The
    // very first line has no CRLF before it and therefore needs the separate startsWith check, as
    // does the Subject count.
    EXPECT_FALSE(head.contains("\r\nBcc:")) << head.constData();
    EXPECT_FALSE(head.startsWith("Bcc:"));
    EXPECT_EQ(head.count("\r\nSubject:") + int(head.startsWith("Subject:")), 1);
    EXPECT_EQ(sink.parsedMessages().value(0).value(u"rcpt_tos"_s).toArray(), QJsonArray{u"max@example.org"_s});
}

TEST(SmtpTransport, SignsInOverStartTlsAndOverImplicitTlsWithTheStoredPassword)
{
    QTemporaryDir folder;
    const TestCertificate certificate =
        lumrik::test::makeTestCertificate(folder.path(), u"local"_s, {u"localhost"_s, u"127.0.0.1"_s, u"127.0.0.2"_s});
    for (const bool implicitTls : {false, true}) {
        SmtpSink::Options options;
        options.host = implicitTls ? u"127.0.0.1"_s : u"127.0.0.2"_s;
        options.auth = u"praxis@example.de:"_s + kPassword;
        (implicitTls ? options.tls : options.starttls) = certificate;
        SmtpSink sink(options);
        ASSERT_TRUE(sink.started());
        MailServerSettings settings = settingsFor(sink, implicitTls, options.host);
        settings.userName = u"praxis@example.de"_s;
        // The certificate is made for this test and no system authority vouches for it, so the
        // transport has to be told to trust it.
        settings.caFile = certificate.certFile;
        auto secrets = std::make_shared<InMemorySecureStore>();
        // The settings carry the user name but no password; the transport has to fetch that from
        // the store under this key.
        secrets->entries[u"mail_password"_s] = kPassword;
        SmtpTransport transport(settings, secrets);

        // Must exist before send() runs, or the log lines of the sign-in would be missed.
        DevLogCapture log;
        const QList<MailOutcome> outcomes = QCoro::waitFor(transport.send({letterTo(u"anna@example.org"_s)}));
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_TRUE(outcomes[0].sent) << implicitTls << qPrintable(outcomes[0].error);
        EXPECT_EQ(sink.parsedMessages().size(), 1) << implicitTls;
        EXPECT_EQ(transport.inFlight(), 0);
        EXPECT_FALSE(log.contains(kPassword));
    }
}

TEST(SmtpTransport, FailuresCarryTheirTextAndNothingCountsAsSent)
{
    QTemporaryDir folder;
    const TestCertificate local =
        lumrik::test::makeTestCertificate(folder.path(), u"local"_s, {u"localhost"_s, u"127.0.0.1"_s, u"127.0.0.2"_s});
    const TestCertificate otherName = lumrik::test::makeTestCertificate(folder.path(), u"other"_s, {u"mail.other.test"_s});

    // Listening and closing again yields a port number on which nothing answers, so connecting to
    // it is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();

    struct Case {
        const char* name;
        SmtpSink::Options options;
        bool implicitTls;
        // Empty means no sign-in: the loop then leaves the user name unset as well.
        QString password;
        TestCertificate trusted;
        QString expected;
    } cases[] = {
        {"wrong-name certificate", {.tls = otherName}, true, {}, otherName,
         u"Das Zertifikat des Mailservers ist nicht vertrauenswürdig."_s},
        {"no STARTTLS on another address", {.host = u"127.0.0.2"_s}, false, {}, local,
         u"Der Mailserver bietet keine verschlüsselte Verbindung an (STARTTLS fehlt)."_s},
        {"wrong password", {.auth = u"praxis@example.de:richtig"_s, .tls = local}, true, kPassword, local,
         u"Anmeldung am Mailserver fehlgeschlagen (535) — Benutzername oder Passwort prüfen."_s},
        {"refused port", {}, false, {}, local,
         u"Der Mailserver 127.0.0.1:%1 ist nicht erreichbar (Verbindung abgelehnt)."_s.arg(closedPort)},
        {"silence", {.silent = true}, false, {}, local,
         u"Der Mailserver hat nicht rechtzeitig geantwortet (Zeitüberschreitung)."_s},
    };
    for (const Case& c : cases) {
        // A sink runs in the refused-port case too; the settings are then pointed at the closed
        // port instead, and the sink must stay empty.
        SmtpSink sink(c.options);
        ASSERT_TRUE(sink.started()) << c.name;
        MailServerSettings settings = settingsFor(sink, c.implicitTls, c.options.host);
        if (QByteArray(c.name) == "refused port")
            settings.port = closedPort;
        // This case ends by running into the timeout, so two seconds replace the ten from
        // settingsFor.
        if (QByteArray(c.name) == "silence")
            settings.connectTimeoutMs = settings.messageTimeoutMs = 2000;
        if (!c.password.isEmpty())
            settings.userName = u"praxis@example.de"_s;
        settings.caFile = c.trusted.certFile;
        // The second message is not tried after a connection failure: it carries the same text.
        const QList<MailOutcome> outcomes = deliverMailsBlocking(
            settings, c.password, {letterTo(u"anna@example.org"_s), letterTo(u"ben@example.org"_s)});
        ASSERT_EQ(outcomes.size(), 2) << c.name;
        for (const MailOutcome& outcome : outcomes) {
            EXPECT_FALSE(outcome.sent) << c.name;
            EXPECT_EQ(outcome.error, c.expected) << c.name;
            EXPECT_FALSE(outcome.error.contains(kPassword)) << c.name;
        }
        EXPECT_TRUE(sink.rawMessages().isEmpty()) << c.name;
    }
}

// Unlike a failed connection, a 550 for one recipient leaves the session usable. The rejected
// address comes first, so the second mail shows that delivery went on after it.
TEST(SmtpTransport, ARejectedAddressFailsOnlyItsOwnMessage)
{
    SmtpSink sink({.reject = u"weg@example.org"_s});
    ASSERT_TRUE(sink.started());
    const QList<MailOutcome> outcomes = deliverMailsBlocking(
        settingsFor(sink, false), {}, {letterTo(u"weg@example.org"_s), letterTo(u"anna@example.org"_s)});
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_FALSE(outcomes[0].sent);
    EXPECT_EQ(outcomes[0].error, u"Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."_s);
    EXPECT_TRUE(outcomes[1].sent) << qPrintable(outcomes[1].error);
    ASSERT_EQ(sink.parsedMessages().size(), 1);
    EXPECT_EQ(sink.parsedMessages()[0].value(u"rcpt_tos"_s).toArray(), QJsonArray{u"anna@example.org"_s});
}

} // namespace
