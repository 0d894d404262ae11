#pragma once

class BinaryMessenger;
class QWidget;

// Asks the runner to hide its splash once the next frame of `frameWidget`'s window is drawn: the method
// "dismiss" on the channel "de.lumrik/macos_splash". Never fails: an error answer or a missing handler is
// ignored (the runner hides the splash by itself after 5 s). Nothing is sent when `frameWidget` goes away
// before a frame, or while it is hidden and so never drawn.
void dismissMacOsSplash(BinaryMessenger& messenger, QWidget* frameWidget);
