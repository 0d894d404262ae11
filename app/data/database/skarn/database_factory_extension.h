#pragma once

#include <QString>

namespace DatabaseFactoryExtension {

// The directory database names are resolved against: "databases" in the application's local data
// directory.
QString defaultDatabasesPath();

// `fileName` resolved against the databases directory `databasesPath` by the usual path rules: an absolute
// file name comes back unchanged.
QString getDatabasePath(const QString& databasesPath, const QString& fileName);

} // namespace DatabaseFactoryExtension
