#pragma once

// How this program names itself in the rows it writes about the installation (its device row, usage
// events).

#include <QString>

namespace client_labels {

inline const QString kPlatform = QStringLiteral("macOS");
inline const QString kAppRole = QStringLiteral("praxis");

} // namespace client_labels
