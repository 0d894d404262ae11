#pragma once

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lumrik::test {

// A certificate and key made with openssl for the test servers.
struct TestCertificate {
    QString certFile;
    QString keyFile;
};

// Makes a self-signed certificate for `names` (DNS names and IP addresses) in `folder`.
TestCertificate makeTestCertificate(const QString& folder, const QString& baseName, const QStringList& names);

// A real SMTP server (tests/tools/smtp_sink.py) on a free port for one test; stopped on destruction.
class SmtpSink {
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        QString auth;             // "user:password"
        TestCertificate starttls; // offered and required when set
        TestCertificate tls;      // TLS from the first byte when set
        QString reject;           // answered with 550
        bool silent = false;
    };
    explicit SmtpSink(const Options& options);
    ~SmtpSink();

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    // The messages received so far, raw and parsed, in order.
    QList<QByteArray> rawMessages() const;
    QList<QJsonObject> parsedMessages() const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

} // namespace lumrik::test
