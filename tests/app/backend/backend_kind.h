#pragma once

namespace backend_test {

// Which backend a test world runs on: the embedded one, or a PostgreSQL server of the test process's own.
enum class BackendKind { Local, Postgres };

} // namespace backend_test
