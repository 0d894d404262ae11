// The tests' throw-away PostgreSQL cluster for server_bench. Its source file is compiled inside app_bench's
// unity groups (and so not on its own in this folder); this unit compiles it once more for this program.
#include "tests/app/backend/postgres_test_server.cpp"
