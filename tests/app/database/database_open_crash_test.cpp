// A process that dies while it writes a batch leaves a file that opens and holds none or all of the batch.
//
// The writer runs in a forked child that touches only SQLite (no event loop, no test framework) and is
// killed with SIGKILL at a point it reports through a pipe; the parent then opens the file as the
// application does at start-up.
#include <cerrno>
#include <memory>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include "app/data/crypto/database_key_service.h"
#include "app/data/database/app_database.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/provider/database_provider.h"
#include "platform/secure/secure_store.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/database/database_test_support.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

constexpr int kBatchSize = 10000;
constexpr char kMidBatch = 'm';
constexpr char kCommitted = 'c';

void report(int fd, char what)
{
    while (write(fd, &what, 1) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void waitForTheKill()
{
    for (;;)
        pause();
}

// The child: opens the file like the application (key, WAL, busy time-out) and stores one batch of rooms
// through the data-access object. With `stopMidBatch` it reports and waits at row 5000 of the batch,
// otherwise after the batch is committed.
[[noreturn]] void writeBatchAndWait(const QString& path, const QString& key, bool stopMidBatch, int reportFd)
{
    try {
        const auto connection = SqliteConnection::open(path);
        connection->execute(DatabaseKeyService::pragmaKeyStatement(key));
        connection->execute(u"PRAGMA journal_mode=WAL;"_s);
        connection->execute(u"PRAGMA busy_timeout=5000;"_s);
        auto database = std::make_shared<AppDatabase>();
        database->setDatabase(connection);

        std::vector<Room> batch;
        batch.reserve(kBatchSize);
        for (int i = 0; i < kBatchSize; ++i)
            batch.push_back(Room{.id = 100 + i, .name = u"Raum %1"_s.arg(i), .officeId = 7});
        int rowsWritten = 0;
        connection->setStatementTrace([&](const QString& sql, const SqlArgs&) {
            if (stopMidBatch && sql.startsWith(u"INSERT OR REPLACE INTO `room`"_s) && ++rowsWritten == kBatchSize / 2) {
                report(reportFd, kMidBatch);
                waitForTheKill();
            }
        });
        // Runs to its end inside the call: the statements do not wait for anything.
        auto task = database->roomDao().insertAll(std::move(batch));
        report(reportFd, kCommitted);
        waitForTheKill();
    } catch (...) {
        _exit(3);
    }
}

} // namespace

TEST(DatabaseCrashSafety, AProcessKilledDuringABatchLeavesNoneOrAllOfIt)
{
    struct Case {
        const char* name;
        bool stopMidBatch;
        char expectedReport;
        qint64 roomsAfter; // one room stored before, plus the batch when it was committed
    };
    const Case cases[] = {
        {"killed in the middle of the batch", true, kMidBatch, 1},
        {"killed after the commit, before closing", false, kCommitted, 1 + kBatchSize},
    };
    KeyConfigGuard keyGuard(kTestMasterKey);
    const auto keys = std::make_shared<DatabaseKeyService>(std::make_shared<InMemorySecureStore>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const DatabaseLocation location{dir.filePath(u"databases"_s), dir.filePath(u"legacy/app_database.db"_s)};
        {
            const auto db = awaitTask(provideDatabase(keys, location));
            awaitTask(db->roomDao().insertOrUpdate(Room{.id = 1, .name = u"Raum Nord"_s, .officeId = 7}));
        }

        const QString path = location.databasePath();
        const QString key = DatabaseKeyService::key();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeBatchAndWait(path, key, c.stopMidBatch, fds[1]);
        }
        close(fds[1]);

        // A generous bound only so that a broken child cannot hang the run.
        pollfd readable{fds[0], POLLIN, 0};
        char reported = 0;
        const bool answered = poll(&readable, 1, 120000) == 1 && read(fds[0], &reported, 1) == 1;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(answered) << "the child reported nothing (exit status " << status << ")";
        ASSERT_EQ(reported, c.expectedReport);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const auto db = awaitTask(provideDatabase(keys, location));
        SqliteConnection& handle = *db->database();
        EXPECT_EQ(std::get<QString>(handle.select(u"PRAGMA integrity_check"_s).front().at(0)), u"ok"_s);
        EXPECT_EQ(std::get<qint64>(handle.select(u"SELECT count(*) FROM room"_s).front().at(0)), c.roomsAfter);
        EXPECT_EQ(std::get<QString>(handle.select(u"SELECT name FROM room WHERE id = 1"_s).front().at(0)),
                  u"Raum Nord"_s);
    }
}
