#pragma once

#include <memory>

#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/prefs/preferences.h"
#include "platform/secure/secure_store.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

// The backend client the application talks to for the life of the process. The address is the device's
// preference "backend_address" when set, else the built-in `backendUrl`:
// - empty: the embedded backend, keeping its data in "backend/backend.db" under `dataDirectory` and its
//   session across restarts;
// - "lumrik-server://<server>:<port>": the practice server process (ServerBackend); the device keeps the
//   server's certificate fingerprint, pinned at the first connection, in the preference
//   "practice_server_fingerprint", and no database credential at all;
// - "postgresql://<server>[:<port>]/<database>?user=<role>": the practice server's database, directly
//   (PostgresBackend). Its password comes from libpq's password file (~/.pgpass, which libpq reads only when
//   no one but its owner can), never from the address: an address with a password fails with StateError.
//   The session is kept in `sessionStore` across restarts when one is given.
// Any other address fails with StateError: this program has no client for another kind of backend, and
// silently using the embedded one instead would put the practice's data where nobody expects it.
std::shared_ptr<BackendClient> initBackendClient(const QString& backendUrl, const QString& anonKey,
                                                 const QString& dataDirectory, Clock& clock = Clock::system(),
                                                 Scheduler& scheduler = Scheduler::system(),
                                                 Preferences* preferences = nullptr,
                                                 std::shared_ptr<SecureStore> sessionStore = {});

// The preference that points a device at a practice server.
inline constexpr const char* kBackendAddressPreference = "backend_address";
// The practice server's certificate fingerprint this device pinned.
inline constexpr const char* kServerFingerprintPreference = "practice_server_fingerprint";
