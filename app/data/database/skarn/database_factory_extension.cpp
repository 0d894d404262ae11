/*
 * Builds database file paths as text with QDir; nothing here creates or checks a directory, so a
 * returned path may name nothing on disk.
 */
#include "app/data/database/skarn/database_factory_extension.h"

#include <QDir>
#include <QStandardPaths>

namespace DatabaseFactoryExtension {

QString defaultDatabasesPath()
{
    const QDir appData(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    return appData.filePath(QStringLiteral("databases"));
}

QString getDatabasePath(const QString& databasesPath, const QString& fileName)
{
    return QDir(databasesPath).filePath(fileName);
}

} // namespace DatabaseFactoryExtension
