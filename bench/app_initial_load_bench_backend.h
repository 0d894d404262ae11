#pragma once

// The backend side of app_initial_load_bench.cpp, in its own file: the embedded backend's SQLite layer and
// the local database's cannot be included in one translation unit (both declare a global SqlValue).

#include <memory>

#include <QString>

#include "platform/backend/backend_client.h"

struct PracticeBenchBackend {
    std::shared_ptr<BackendClient> user;  // signed in to the practice
    std::shared_ptr<BackendClient> admin; // the backend itself, for seeding
    qint64 officeId = 0;
    QString postgresDatabase; // empty for the embedded backend
};

// An embedded backend in `directory` with one practice and its signed-in user; both clients keep it alive.
PracticeBenchBackend practiceBenchBackend(const QString& directory);
// The same on a new database of the benchmark's own PostgreSQL cluster.
PracticeBenchBackend practicePostgresBenchBackend();
// After seeding: the PostgreSQL database's statistics brought up to date (nothing for the embedded backend),
// so that the server's automatic analyse does not change the plans in the middle of a run.
void analyzeSeededBackend(const PracticeBenchBackend& backend);
