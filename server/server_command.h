#pragma once

// The command line of lumrik-server:
//
//   lumrik-server --database postgresql://<app-role>@<host>/<database> --password-file <file>
//                 [--listen <address>] [--port <port>] [--public-host <name>] [--data-dir <folder>]
//                 [--tls-cert <pem> --tls-key <pem>] [--pool-size <n>]
//                 [--statement-timeout <ms>] [--lock-timeout <ms>]
//   lumrik-server --setup [--public-host <name>] [--port <port>] [--data-dir <folder>] [--tls-cert … --tls-key …]
//   lumrik-server --create-practice … | --add-user …   (as the program's own commands of the same name)
//   lumrik-server --set-mail-password --practice <n> [--mail-password-file <file>] [--data-dir <folder>]
//   lumrik-server --enable-mail-jobs --admin <e-mail> --database … --password-file … [--practice <n>] [--data-dir …]
//
// The mail server's password of practice n comes from standard input (one line; never from the command
// line, where other users could see it) or from a file, and is kept in the server's data folder readable
// only by the server's user; an empty one removes it. The other mail settings are the practice's own
// (Praxis → Einstellungen).
//
// --enable-mail-jobs makes the server's own account for the mailing jobs of the administrator's practice
// (or practice n), so that they run while no device is signed in: the administrator's password comes from
// standard input (one line); the account's secret is made here and kept in the data folder, readable only
// by the server's user. Running it again gives the account a new secret. The running server picks it up at
// its next run of the jobs.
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
    bool setMailPassword = false;
    qint64 practice = 0;
    QString mailPasswordFile;
    bool enableMailJobs = false;
    QString admin;
};

// Parses the arguments after the program name; false and the reason in `problem` when they are unusable.
bool parsePracticeServerSettings(const QStringList& arguments, PracticeServerSettings& settings, QString& problem);

// The connection text with the server's statement and lock limits, so no request can lift them.
QByteArray limitedConninfo(const QByteArray& conninfo, int statementTimeoutMs, int lockTimeoutMs);

// --setup: makes or reads the certificate and prints what devices need; answers the exit code.
int runPracticeServerSetup(const PracticeServerSettings& settings, QTextStream& out, QTextStream& errors);

// --set-mail-password: keeps the password of one practice's mail server; answers the exit code.
int runSetServerMailPassword(const PracticeServerSettings& settings, QTextStream& in, QTextStream& out, QTextStream& errors);

// Where the server keeps the practices' mail passwords.
QString serverMailPasswordFolder(const PracticeServerSettings& settings);

// --enable-mail-jobs: makes the practice's account for the mailing jobs and keeps its secret; answers the
// exit code.
int runEnableMailJobs(const PracticeServerSettings& settings, QTextStream& in, QTextStream& out, QTextStream& errors);

// Where the server keeps the secrets of the practices' accounts for the mailing jobs.
QString serverMailJobsFolder(const PracticeServerSettings& settings);

// Serves until SIGTERM or SIGINT; answers the exit code.
int runPracticeServer(const PracticeServerSettings& settings, QTextStream& out, QTextStream& errors);
