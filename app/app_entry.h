#pragma once

class BinaryMessenger;
class QWidget;

// The application's entry, called once by the runner when its engine view starts: creates the root widget
// inside `host` and returns it. `messenger` is the only line back to the runner (its channels); it lives
// as long as the root widget.
QWidget* appMain(BinaryMessenger& messenger, QWidget* host);

// The program-wide look and language: German locale, the theme's palette and font, Qt's own German texts,
// the wheel guard. Part of appMain; the program tests install it too, so that they show what a user sees.
// The fonts must be registered before.
void installAppLook();
