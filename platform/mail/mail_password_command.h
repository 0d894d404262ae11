#pragma once

#include <QTextStream>

class SecureStore;

// `lumrik --set-mail-password`: reads the mail server's password from standard input (one line, never from
// the command line, where other users could see it) and keeps it in the secure store as "mail_password".
// An empty line removes it. Answers the exit code.
int runSetMailPasswordCommand(QTextStream& in, QTextStream& out, QTextStream& errors, SecureStore& store);
