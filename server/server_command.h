#pragma once

// The command line of lumrik-server:
//
//   lumrik-server --database postgresql://<app-role>@<host>/<database> --password-file <file>
//                 [--listen <address>] [--port <port>] [--public-host <name>] [--data-dir <folder>]
//                 [--tls-cert <pem> --tls-key <pem>] [--pool-size <n>]
//                 [--statement-timeout <ms>] [--lock-timeout <ms>]
//   lumrik-server --setup [--public-host <name>] [--port <port>] [--data-dir <folder>] [--tls-cert … --tls-key …]
//   lumrik-server --create-practice … | --add-user …   (as the program's own commands of the same name)
//
// Without --tls-cert/--tls-key the server makes a self-signed certificate in its data folder at the first
// start (or --setup) and keeps using it. The database password comes only from a file that only the
// server's user may read.

#include <QStringList>
#include <QTextStream>

inline constexpr quint16 kPracticeServerDefaultPort = 7443;

struct PracticeServerSettings {
    QByteArray conninfo;
    QString passwordFile;
    QString listen = QStringLiteral("0.0.0.0");
    quint16 port = kPracticeServerDefaultPort;
    QString publicHost;
    QString dataDir;
    QString tlsCert;
    QString tlsKey;
    int poolSize = 10;
    int statementTimeoutMs = 15'000;
    int lockTimeoutMs = 5'000;
    bool setup = false;
};

// Parses the arguments after the program name; false and the reason in `problem` when they are unusable.
bool parsePracticeServerSettings(const QStringList& arguments, PracticeServerSettings& settings, QString& problem);

// The connection text with the server's statement and lock limits, so no request can lift them.
QByteArray limitedConninfo(const QByteArray& conninfo, int statementTimeoutMs, int lockTimeoutMs);

// --setup: makes or reads the certificate and prints what devices need; answers the exit code.
int runPracticeServerSetup(const PracticeServerSettings& settings, QTextStream& out, QTextStream& errors);

// Serves until SIGTERM or SIGINT; answers the exit code.
int runPracticeServer(const PracticeServerSettings& settings, QTextStream& out, QTextStream& errors);
