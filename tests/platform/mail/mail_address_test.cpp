#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "platform/mail/mail_address.h"
#include "platform/mail/mail_password_command.h"
#include "platform/mail/mail_server_settings.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/secure_store.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Decodes what encodeMimeHeaderWord writes: plain text, or "B" words separated by folds.
QString decodeWords(const QByteArray& value)
{
    if (!value.startsWith("=?"))
        return QString::fromLatin1(value);
    QByteArray bytes;
    for (const QByteArray& word : value.split('\n')) {
        const QByteArray trimmed = word.trimmed();
        EXPECT_TRUE(trimmed.startsWith("=?UTF-8?B?") && trimmed.endsWith("?=")) << trimmed.constData();
        bytes += QByteArray::fromBase64(trimmed.mid(10, trimmed.size() - 12));
    }
    return QString::fromUtf8(bytes);
}

TEST(MailHeaderWords, EncodesDecodablyFoldsAndNeverBreaksTheHeaderLine)
{
    const QString longUmlauts = QString(60, u'Ä') + u"😀 Ende"_s;
    struct Case {
        QString input;
        QString decoded;
        bool encoded;
    } cases[] = {
        {u"Ihre Rechnung 2026-17"_s, u"Ihre Rechnung 2026-17"_s, false},
        {u"Rechnung – Praxis Müller"_s, u"Rechnung – Praxis Müller"_s, true},
        {u"Hallo\r\nBcc: evil@example.net"_s, u"Hallo  Bcc: evil@example.net"_s, false},
        {u"Grüße\nBcc: evil@example.net\t"_s, u"Grüße Bcc: evil@example.net "_s, true},
        {longUmlauts, longUmlauts, true},
    };
    for (const Case& c : cases) {
        const QByteArray value = encodeMimeHeaderWord(c.input);
        EXPECT_EQ(decodeWords(value), c.decoded) << qPrintable(c.input);
        EXPECT_EQ(value.startsWith("=?UTF-8?B?"), c.encoded) << qPrintable(c.input);
        // A line break only as a fold (CRLF followed by a blank), and every word within 75 characters.
        const QByteArray withoutFolds = QByteArray(value).replace("\r\n ", " ");
        EXPECT_FALSE(withoutFolds.contains('\r') || withoutFolds.contains('\n')) << qPrintable(c.input);
        for (const QByteArray& line : value.split('\n'))
            EXPECT_LE(line.trimmed().size(), 75) << qPrintable(c.input);
    }
    EXPECT_GT(encodeMimeHeaderWord(longUmlauts).count("=?UTF-8?B?"), 2);
}

// Whole header lines as they leave: each line within 78 characters (998 at most), a line break only as a
// fold, and the value read back by unfolding and decoding its words is the text.
TEST(MailHeaderWords, FoldsLongValuesAndEncodesWhatAReaderWouldMisread)
{
    QString words;
    while (words.size() < 1200)
        words += u"Rechnung "_s;
    words = words.trimmed();
    const QString oneWord(1200, u'x');
    struct Case {
        const char* name;
        QString input;
        QString decoded;
        bool encoded;
    } cases[] = {
        {"1 200 characters of words stay plain, folded at the blanks", words, words, false},
        {"a word too long for a line", oneWord, oneWord, true},
        {"an encoded-word look-alike", u"=?utf-8?B?SGFjaw==?="_s, u"=?utf-8?B?SGFjaw==?="_s, true},
        {"a look-alike inside a sentence", u"Termin =?iso-8859-1?q?x?= morgen"_s, u"Termin =?iso-8859-1?q?x?= morgen"_s, true},
        {"a lone high surrogate spoils nothing behind it", u"a"_s + QChar(0xD83D) + u"bä"_s, u"a\uFFFDbä"_s, true},
        {"a lone low surrogate", QChar(0xDE00) + u"x"_s, u"\uFFFDx"_s, true},
        {"a pair stays one character", u"Gruß 😀"_s, u"Gruß 😀"_s, true},
        {"umlauts long enough for several words", QString(100, u'Ü'), QString(100, u'Ü'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = "Subject: " + encodeMimeHeaderWord(c.input, 9);
        for (const QByteArray& line : header.split('\n'))
            EXPECT_LE(QByteArray(line).replace('\r', "").size(), 78);
        const QByteArray unfolded = QByteArray(header).replace("\r\n ", " ");
        EXPECT_FALSE(unfolded.contains('\r') || unfolded.contains('\n'));
        const QByteArray value = header.mid(9);
        EXPECT_EQ(value.startsWith("=?UTF-8?B?"), c.encoded);
        EXPECT_EQ(c.encoded ? decodeWords(value) : QString::fromLatin1(QByteArray(value).replace("\r\n", "")), c.decoded);
    }

    QString longName;
    while (longName.size() < 1200)
        longName += u"Praxis "_s;
    longName = longName.trimmed();
    for (const QString& name : {longName, QString(1200, u'P'), u"=?utf-8?q?Chef?="_s}) {
        SCOPED_TRACE(name.left(20).toStdString());
        const QByteArray header = "To: " + encodeMailbox(name, u"anna@example.de"_s, 4);
        for (const QByteArray& line : header.split('\n'))
            EXPECT_LE(QByteArray(line).replace('\r', "").size(), 78);
        EXPECT_TRUE(header.endsWith(" <anna@example.de>"));
        EXPECT_EQ(header.contains("=?utf-8?q?"), false) << "the look-alike leaves encoded";
    }
}

TEST(MailHeaderWords, MailboxesQuoteOrEncodeTheNameAndKeepTheAddress)
{
    EXPECT_EQ(encodeMailbox(u"Anna Berg"_s, u"anna@example.de"_s), "Anna Berg <anna@example.de>");
    EXPECT_EQ(encodeMailbox(u"Berg, Anna"_s, u"anna@example.de"_s), "\"Berg, Anna\" <anna@example.de>");
    EXPECT_EQ(encodeMailbox(QString(), u"anna@example.de"_s), "anna@example.de");
    EXPECT_EQ(encodeMailbox(u"Jörg\r\nBcc: x@y.de"_s, u"j@example.de"_s),
              "=?UTF-8?B?" + u"Jörg  Bcc: x@y.de"_s.toUtf8().toBase64() + "?= <j@example.de>");
    const MailboxParts parts = splitMailbox(u" \"Praxis Muster\" <praxis@example.de> "_s);
    EXPECT_EQ(parts.name, u"Praxis Muster"_s);
    EXPECT_EQ(parts.address, u"praxis@example.de"_s);
}

TEST(MailAddresses, OnlyOnePlainAsciiAddressIsDeliverable)
{
    struct Case {
        QString address;
        bool deliverable;
    } cases[] = {
        {u"anna.berg@example.de"_s, true},
        {u"a+b@mail.example.co.uk"_s, true},
        {u""_s, false},
        {u"anna"_s, false},
        {u"anna@localhost"_s, false},
        {u"anna@@example.de"_s, false},
        {u"@example.de"_s, false},
        {u"anna berg@example.de"_s, false},
        {u"anna@example.de, b@example.de"_s, false},
        {u"anna@example.de;b@example.de"_s, false},
        {u"\"anna\"@example.de"_s, false},
        {u"<anna@example.de>"_s, false},
        {u"anna@example.de\r\nBcc: x@y.de"_s, false},
        {u"jörg@example.de"_s, false},
        {u"anna@example..de"_s, false},
        {u"anna@example.de."_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDeliverableMailAddress(c.address), c.deliverable) << qPrintable(c.address);
}

TEST(MailServerSettingsFromPreferences, ReadsTheServerAndRefusesWhatIsUnsafeOrWrong)
{
    QTemporaryDir folder;
    const QString openFile = folder.filePath(u"open"_s);
    const QString ownFile = folder.filePath(u"own"_s);
    for (const QString& path : {openFile, ownFile}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("geheim-aus-datei\n");
    }
    QFile::setPermissions(openFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther);
    QFile::setPermissions(ownFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    struct Case {
        QString server;
        QString from;
        QString passwordFile;
        bool usable;
        QString problemPart;
        bool implicitTls = true;
        int port = 0;
        QString user;
        QString password;
    } cases[] = {
        {u"smtps://praxis%40example.de@mail.example.de"_s, u"Praxis Muster <praxis@example.de>"_s, {}, true, {},
         true, 465, u"praxis@example.de"_s},
        {u"smtp://praxis@mail.example.de"_s, u"praxis@example.de"_s, {}, true, {}, false, 587, u"praxis"_s},
        {u"smtp://praxis@mail.example.de:2525"_s, u"praxis@example.de"_s, ownFile, true, {}, false, 2525,
         u"praxis"_s, u"geheim-aus-datei"_s},
        {u"https://mail.example.de"_s, u"praxis@example.de"_s, {}, false, u"smtps://"_s},
        {u"smtps://praxis:geheim@mail.example.de"_s, u"praxis@example.de"_s, {}, false, u"kein Passwort"_s},
        {u"smtps://praxis@mail.example.de"_s, u"Praxis Muster"_s, {}, false, u"mail_from"_s},
        {u"smtps://praxis@mail.example.de"_s, u"praxis@example.de"_s, openFile, false, u"chmod 600"_s},
    };
    for (const Case& c : cases) {
        InMemoryPreferences preferences;
        preferences.setString(u"mail_server"_s, c.server);
        preferences.setString(u"mail_from"_s, c.from);
        if (!c.passwordFile.isEmpty())
            preferences.setString(u"mail_password_file"_s, c.passwordFile);
        const MailServerSettingsLookup lookup = mailServerSettingsFromPreferences(preferences);
        EXPECT_TRUE(lookup.configured) << qPrintable(c.server);
        ASSERT_EQ(lookup.settings.has_value(), c.usable) << qPrintable(c.server) << qPrintable(lookup.problem);
        EXPECT_FALSE(lookup.problem.contains(u"geheim"_s)) << qPrintable(lookup.problem);
        if (!c.usable) {
            EXPECT_TRUE(lookup.problem.contains(c.problemPart)) << qPrintable(lookup.problem);
            continue;
        }
        EXPECT_EQ(lookup.settings->implicitTls, c.implicitTls) << qPrintable(c.server);
        EXPECT_EQ(lookup.settings->port, c.port) << qPrintable(c.server);
        EXPECT_EQ(lookup.settings->userName, c.user) << qPrintable(c.server);
        EXPECT_EQ(lookup.settings->password, c.password) << qPrintable(c.server);
        EXPECT_FALSE(lookup.settings->serverUrl().contains(u'@')) << qPrintable(c.server);
    }
    InMemoryPreferences unset;
    EXPECT_FALSE(mailServerSettingsFromPreferences(unset).configured);
}

} // namespace

namespace {

TEST(SetMailPasswordCommand, KeepsTheTypedLineRemovesOnEmptyAndReportsAFailingKeyring)
{
    InMemorySecureStore store;
    struct Case {
        QString typed;
        bool failing;
        int exitCode;
        std::optional<QString> stored;
    } cases[] = {
        {u"geheim mit Leerzeichen\r\n"_s, false, 0, u"geheim mit Leerzeichen"_s},
        {u"\n"_s, false, 0, std::nullopt},
        {u"neu\n"_s, true, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        store.failWritesWith = c.failing ? std::optional<QString>(u"kein Schlüsselbund"_s) : std::nullopt;
        QString typed = c.typed;
        QString printed;
        QString problems;
        QTextStream in(&typed);
        QTextStream out(&printed);
        QTextStream errors(&problems);
        EXPECT_EQ(runSetMailPasswordCommand(in, out, errors, store), c.exitCode) << qPrintable(c.typed);
        const auto found = store.entries.find(u"mail_password"_s);
        EXPECT_EQ(found == store.entries.end() ? std::nullopt : std::optional<QString>(found->second), c.stored);
        EXPECT_FALSE(printed.contains(u"geheim"_s) || problems.contains(u"geheim"_s));
    }
}

} // namespace
