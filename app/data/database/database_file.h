#pragma once

// Where the local database file lives and how it is made ready for the key before it is opened.
//
// The file is SQLCipher-encrypted with the configured key (DatabaseKeyService::key). Older releases kept
// it in a tool folder under the working directory, or encrypted it with a per-device key from secure
// storage; preparation brings such a file to the configured key in place so the local data survives
// without a reload. A file no known key opens is left where it is: opening it then fails, and the
// start-up's recovery deletes it (resetLocalDatabaseFiles) and starts again with an empty database that
// the initial load refills.
//
// Everything here runs synchronously on the calling thread and reports failures only through the
// developer log and its result; nothing here throws.

#include <optional>

#include <QString>

#include "app/data/database/skarn/sqlite_connection.h"

// The folders the file is looked for in.
struct DatabaseLocation {
    // "databases" in the application data folder; created with its parents when the path is resolved.
    QString databasesDirectory;
    // Where older releases kept the file: "app_database.db" in "databases" of a two-level tool folder
    // under the working directory, absolute.
    QString legacyPath;

    // The application's own folders (the working directory as it is now).
    static DatabaseLocation standard();
    // databasesDirectory + "app_database.db".
    QString databasePath() const;
};

// "app_database.db".
extern const QString kDatabaseFileName;

// The legacy path of DatabaseLocation::standard().
QString legacyDatabasePath();

// The file to open: creates the folder; imports a legacy file when there is no current file and the
// local database was not reset in this process (a file that looks like SQLite is copied, the legacy
// copy stays; anything else at the legacy path is deleted). Import failures are logged, not passed on.
QString resolveDatabasePath(const DatabaseLocation& location = DatabaseLocation::standard());

// Whether the file's first 16 bytes begin with "SQLite format 3"; any error gives false.
bool looksLikeSqliteDatabase(const QString& filePath);

// Whether the file at `path` is ready for `key`: absent (a new one will be created), converted to the key
// (a file under the valid legacy device key is rekeyed), or keyed with it already. False when no known
// key opens it (logged; the file stays). A rekey counts only when the new key opens the file afterwards.
// An unencrypted file is exported into an encrypted copy with every row and its schema version, which then
// replaces it (its "-wal", "-shm" and "-journal" companions go); when that fails the plaintext file stays
// as it was, the failure is logged and gives false, so the file is rebuilt.
bool prepareDatabaseFile(const QString& path, const QString& key, const std::optional<QString>& legacyKey);

// Whether only another key could open the file at `path`: it exists, is encrypted and `key` does not open
// it. A fresh installation's missing file, a plaintext file and a file under `key` need no other key.
bool needsAnotherKey(const QString& path, const QString& key);

// The shell's process-wide reset flag: false at process start, set by resetLocalDatabaseFiles, never
// cleared. While it is set no legacy file is imported.
bool isLocalDatabaseReset();

// Deletes the file and its "-wal", "-shm" and "-journal" companions where they exist; a file that cannot
// be deleted is logged and skipped. Never fails.
void deleteDatabaseFiles(const QString& path);

// The file part of the start-up's recovery after a failed opening: sets the reset flag, then deletes the
// current file (at resolveDatabasePath) and the legacy file, each with its companions. The shell then logs,
// resets the service locator and registers the services again, which opens an empty database.
void resetLocalDatabaseFiles(const DatabaseLocation& location = DatabaseLocation::standard());

// Tests only.
namespace database_file_testing {
// Clears the reset flag again.
void clearResetFlag();
// Called with every statement the preparation runs on its own connections; empty ends it.
void setPreparationTrace(SqliteConnection::StatementTrace trace);
} // namespace database_file_testing
