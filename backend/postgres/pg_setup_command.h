#pragma once

#include <optional>

#include <QStringList>
#include <QTextStream>

// The set-up of a practice server from the command line:
//
//   lumrik --setup-server postgresql://<owner>@<host>/<database> [--app-role <name>] [--app-password-file <file>]
//
// Connects as a role that owns the database (its password from ~/.pgpass, as libpq reads it), creates the
// application role (default "lumrik_app") when missing, and creates or upgrades the schema, row policies and
// triggers; running it again changes nothing. The application role's password is read from a file that
// only its owner may read; it is never taken from the command line, where other users could see it.
// `arguments` are the program's arguments after the program name. Answers the exit code.
int runServerSetupCommand(const QStringList& arguments, QTextStream& out, QTextStream& errors);

// The people of a practice server, from the command line, as the owner role:
//
//   lumrik --create-practice postgresql://<owner>@<host>/<database> --name "<practice>" --admin <e-mail>
//   lumrik --add-user postgresql://<owner>@<host>/<database> --email <e-mail> [--role <role>]
//
// each with an optional --password-file <file> (mode 600); without it the password is read twice from `in`,
// not echoed on a terminal. Answers the exit code.
bool isPracticeAccountCommand(const QString& argument);
int runPracticeAccountCommand(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& errors);

// The password in the file at `path`, when only its owner may read it; otherwise none and the reason in
// `problem` (German, for the console).
std::optional<QString> passwordFromPrivateFile(const QString& path, QString& problem);
