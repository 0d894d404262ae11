/*
 * Makes throwaway certificates with the openssl command and runs a Python SMTP server as a child
 * process, so that a test can send real mail and read back what arrived. The constructor turns the
 * options into arguments and waits for the server to print its port; a start that fails leaves the
 * port at 0, which started() reports. The server and the two readers share a temporary folder of
 * numbered files, 1.eml with 1.json and so on.
 */
#include "tests/support/smtp_sink.h"

#include <csignal>

#include <sys/prctl.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "tests/support/fixtures_dir.h"

namespace lumrik::test {

TestCertificate makeTestCertificate(const QString& folder, const QString& baseName, const QStringList& names)
{
    QStringList alternatives;
    for (const QString& name : names) {
        const bool address = !name.isEmpty() && (name.at(0).isDigit() || name.contains(u':'));
        alternatives << (address ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + name;
    }
    TestCertificate certificate{folder + u'/' + baseName + QStringLiteral(".crt"),
                                folder + u'/' + baseName + QStringLiteral(".key")};
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + names.value(0), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + alternatives.join(u','), QStringLiteral("-keyout"),
                   certificate.keyFile, QStringLiteral("-out"), certificate.certFile});
    openssl.waitForFinished(60000);
    return certificate;
}

SmtpSink::SmtpSink(const Options& options) : process_(std::make_unique<QProcess>())
{
    QStringList arguments{QStringLiteral(LUMRIK_FIXTURES_DIR "/../tools/smtp_sink.py"), QStringLiteral("--host"),
                          options.host, QStringLiteral("--out"), folder_.path()};
    if (!options.auth.isEmpty())
        arguments << QStringLiteral("--auth") << options.auth;
    if (!options.starttls.certFile.isEmpty())
        arguments << QStringLiteral("--starttls") << options.starttls.certFile << options.starttls.keyFile;
    if (!options.tls.certFile.isEmpty())
        arguments << QStringLiteral("--tls") << options.tls.certFile << options.tls.keyFile;
    if (!options.reject.isEmpty())
        arguments << QStringLiteral("--reject") << options.reject;
    if (options.silent)
        arguments << QStringLiteral("--silent");
    // Debian's interpreter: it carries aiosmtpd.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test process that aborts (a sanitizer report, a crash) takes the server along: left running, it would
    // hold the test's error output open and keep ctest waiting for its end.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process_->waitForStarted(30000))
        return;
    QByteArray line;
    // One read may bring only part of the line, so the pieces are joined until the newline; a
    // timeout or the end of the process also ends the loop.
    while (!line.endsWith('\n') && process_->waitForReadyRead(30000))
        line += process_->readLine();
    // "PORT 2525\n" gives 2525. Another or a missing line leaves port_ at 0.
    if (line.startsWith("PORT "))
        port_ = line.mid(5).trimmed().toInt();
}

SmtpSink::~SmtpSink()
{
    // folder_ is declared before process_ and so is destroyed after it: the server is gone before
    // its folder is removed.
    process_->kill();
    process_->waitForFinished(10000);
}

QList<QByteArray> SmtpSink::rawMessages() const
{
    QList<QByteArray> messages;
    // Numbers run from 1 without gaps; the first file that does not open ends the list.
    for (int n = 1;; ++n) {
        QFile file(folder_.filePath(QString::number(n) + QStringLiteral(".eml")));
        if (!file.open(QIODevice::ReadOnly))
            return messages;
        messages << file.readAll();
    }
}

QList<QJsonObject> SmtpSink::parsedMessages() const
{
    QList<QJsonObject> messages;
    // Counting by the .eml files keeps this list as long as rawMessages(), index for index; JSON
    // that does not parse yields an empty object.
    for (int n = 1; QFile::exists(folder_.filePath(QString::number(n) + QStringLiteral(".eml"))); ++n) {
        QFile file(folder_.filePath(QString::number(n) + QStringLiteral(".json")));
        file.open(QIODevice::ReadOnly);
        messages << QJsonDocument::fromJson(file.readAll()).object();
    }
    return messages;
}

} // namespace lumrik::test
