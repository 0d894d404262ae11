#pragma once

// The question before a device's first sign-in to a practice server: the server's fingerprint, to compare
// with the one `lumrik-server --setup` printed. Only a confirmed fingerprint is pinned, so a device never
// hands a password to a server that merely stands in the practice server's place.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The fingerprint in groups of eight pairs, so it wraps where a reader can follow it.
QString groupedFingerprint(const QString& fingerprint);

// Asks over `context` (the active window when none); false when the user cancels or no window is open.
QCoro::Task<bool> confirmServerFingerprint(QString fingerprint, QWidget* context = nullptr);
