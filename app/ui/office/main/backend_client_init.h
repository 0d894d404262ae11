#pragma once

#include <memory>

#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

// The backend client the application talks to for the life of the process. With no hosted backend
// address configured it is the embedded backend, keeping its data in "backend/backend.db" under
// `dataDirectory` and its session across restarts. A configured address fails with StateError: this
// program has no client for a hosted backend yet, and silently using the embedded one instead would put the
// practice's data where nobody expects it.
std::shared_ptr<BackendClient> initBackendClient(const QString& backendUrl, const QString& anonKey,
                                                 const QString& dataDirectory, Clock& clock = Clock::system(),
                                                 Scheduler& scheduler = Scheduler::system());
