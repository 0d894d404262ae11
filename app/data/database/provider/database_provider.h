#pragma once

// Opening the local database at start-up: the file is found (and an older one imported), prepared for the
// configured key, opened with the keying configure hook, and created or migrated to the current version. It sits
// above the database and its migrations, which both work on the database.

#include <memory>

#include <QCoro/QCoroTask>

#include "app/data/database/database_file.h"

class AppDatabase;
class DatabaseKeyService;
class SqliteConnection;

// The configure hook of every opening, after "PRAGMA foreign_keys = ON": the key statement for `key`,
// "PRAGMA journal_mode=WAL;" and "PRAGMA busy_timeout=5000;", in this order.
QCoro::Task<void> configureDatabaseConnection(SqliteConnection& database, QString key);

// Resolves the path, prepares the file with the configured key and the legacy device key (forgotten once
// the file is ready), logs how the file is opened, then opens it with the migrations from version 39.
// A failed opening (a file no known key opens, a failed migration) is passed on: the shell then deletes the
// files (resetLocalDatabaseFiles) and calls this once more.
QCoro::Task<std::shared_ptr<AppDatabase>> provideDatabase(std::shared_ptr<DatabaseKeyService> keyService,
                                                          DatabaseLocation location = DatabaseLocation::standard());
