#pragma once

// How this program names itself in the rows it writes about the installation (its device row, usage
// events).

#include <QString>
#include <QSysInfo>

namespace client_labels {

inline const QString kAppRole = QStringLiteral("praxis");

// The operating system as its users name it, from what Qt reports: "macOS", "Windows", "Linux"; any other
// system by its product name.
inline QString platformName(const QString& productType, const QString& kernelType)
{
    if (productType == QLatin1String("macos") || productType == QLatin1String("osx"))
        return QStringLiteral("macOS");
    if (productType == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (kernelType == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return productType.isEmpty() ? kernelType : productType;
}

// The system this program runs on.
inline QString platform()
{
    return platformName(QSysInfo::productType(), QSysInfo::kernelType());
}

} // namespace client_labels
