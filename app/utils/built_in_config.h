#pragma once

// The program's built-in configuration. None of it is read from a file or the environment.

#include <QString>

namespace built_in_config {

// The hosted backend's address and its public client key. Empty: the embedded backend in the user's data
// folder (the only backend client this program has so far).
inline const QString kBackendUrl;
inline const QString kBackendAnonKey;

// Where crash reports are sent. Empty: reports go to the developer log only.
inline const QString kCrashReportingAddress;

// The product's download page: the forced-update and boot-error pages send the user there.
inline const QString kDownloadPage = QStringLiteral("https://www.lumrik.de/download");

} // namespace built_in_config
