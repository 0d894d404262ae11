#pragma once

#include <QStringList>

class BinaryMessenger;
class QTextStream;
class QWidget;

// The application's entry, called once by the runner when its engine view starts: creates the root widget
// inside `host` and returns it. `messenger` is the only line back to the runner (its channels); it lives
// as long as the root widget.
QWidget* appMain(BinaryMessenger& messenger, QWidget* host);

// The program's commands that open no window (command_line::isCommand names them): the runner hands the
// command line after the program's name over before it makes any window. Answers the exit code; a command
// this program does not know prints the help to `errors` and answers 2.
int appCommand(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& errors);

// The program-wide look and language: German locale, the theme's palette and font, Qt's own German texts,
// the wheel guard. Part of appMain; the program tests install it too, so that they show what a user sees.
// The fonts must be registered before.
void installAppLook();
