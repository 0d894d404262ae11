#pragma once

// The backend side of app_sync_bench.cpp, in its own file: the embedded backend's SQLite layer and the
// local database's cannot be included in one translation unit (both declare a global SqlValue).

#include <memory>
#include <vector>

#include <QString>

#include "platform/backend/backend_client.h"

// An embedded backend in `directory` with one practice, its signed-in user and `appointments`
// appointments (each with an encrypted note); `rows` receives them as the backend stored them. The result
// is the user's client and keeps the backend alive.
std::shared_ptr<BackendClient> seededSyncBenchBackend(const QString& directory, int appointments, std::vector<Row>& rows);
