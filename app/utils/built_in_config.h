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

// Where the invitation page offers the program when the backend's `app_version` rows name no address.
inline const QString kMacOsDownload = QStringLiteral("https://www.lumrik.de/download/macos");
inline const QString kWindowsDownload = QStringLiteral("https://www.lumrik.de/download/windows");
inline const QString kAppStorePage = QStringLiteral("https://apps.apple.com/de/app/lumrik-praxis/id6740000000");
inline const QString kPlayStorePage = QStringLiteral("https://play.google.com/store/apps/details?id=de.lumrik.praxis");

// The shared demonstration account: typed exactly like this on the sign-in page, it signs in with its
// password on the first card instead of asking for a link.
inline const QString kTestAccountEmail = QStringLiteral("demo@lumrik.de");

} // namespace built_in_config
