#pragma once

namespace backend_test {

// Which backend a test world runs on: the embedded one, a PostgreSQL server of the test process's own, or
// that server behind the practice server process (devices on ServerBackend over loopback TLS).
enum class BackendKind { Local, Postgres, PostgresServer };

} // namespace backend_test
