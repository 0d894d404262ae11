#pragma once

#include <functional>

#include <QCoro/QCoroTask>

class SqliteConnection;

// Hooks of the database opening, each optional. Configure runs first on every opening (keying, journal
// mode); create runs on a new file, upgrade on an older one, open at the end.
struct Callback {
    std::function<QCoro::Task<void>(SqliteConnection& database)> onConfigure;
    std::function<QCoro::Task<void>(SqliteConnection& database, int version)> onCreate;
    std::function<QCoro::Task<void>(SqliteConnection& database)> onOpen;
    std::function<QCoro::Task<void>(SqliteConnection& database, int startVersion, int endVersion)> onUpgrade;
};
