// Finding, preparing and opening the local database file at start-up, and the reset after a failed start.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/data/billing/invoice_seen_state_service.h"
#include "app/data/crypto/database_key_service.h"
#include "app/data/database/app_database.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/database_file.h"
#include "app/data/database/provider/database_provider.h"
#include "app/data/di/service_locator.h"
#include "app/ui/office/main/database_services.h"
#include "platform/log/dev_log.h"
#include "platform/secure/secure_store.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// Runs the start of the local database against real files in a temporary folder. A test writes a
// file under a chosen key, in plaintext or damaged, sends it through path resolution, preparation
// or the whole opening, and then judges the result by the captured log lines, by raw connections
// that bypass the preparation, and by the rows that survive. The log is mostly compared as a
// complete list, so an additional line fails a test as much as a missing one. Tests that loop over
// cases share one fixture and have to clear files, log and reset flag between cases themselves.
const QString kLegacyEntry = u"local_database_key"_s;
const QString kDeviceKey = u"d0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeef"_s;
// Neither the configured key nor the stored device key, so a file written under it is one that no
// key known to the application opens.
const QString kStrangerKey = u"5555555555555555555555555555555555555555555555555555555555555555"_s;

const QString kOpenedLine = u"🔐 Lokale Datenbank wird verschluesselt geoeffnet."_s;
const QString kRebuildLine = u"🧹 Lokale Datenbank passt nicht zum Schluessel — sie wird neu aufgebaut."_s;
const QString kNoKeyLine =
    u"⚠️ Lokale Datenbank laesst sich mit keinem bekannten Schluessel oeffnen — sie wird verworfen und neu geladen."_s;
const QString kDeviceRekeyLine = u"🔐 Datenbank vom Geraete- auf den App-Schluessel umgestellt (ohne Neuladen)."_s;
// Ends in a colon because the reason follows it, so tests match this line with startsWith and not
// by equality.
const QString kRekeyFailedLine = u"⚠️ Umschluesseln der bestehenden Datenbank fehlgeschlagen: "_s;
const QString kEncryptedLine = u"🔐 Bestehende Datenbank verschluesselt (ohne Neuladen)."_s;
// Suffixes are appended to the full file name. The first three are SQLite's own side files, the
// last is the copy that the conversion writes while it encrypts.
const QStringList kCompanions{u"-wal"_s, u"-shm"_s, u"-journal"_s, u".encrypting"_s};

// The key is taken by value so that it lives in the coroutine frame. The lambda in
// writeDatabaseUnder only calls this function and is no coroutine itself, because its captures
// would live in the lambda object and not in the frame.
QCoro::Task<void> configureWith(QString key, SqliteConnection& database)
{
    co_await configureDatabaseConnection(database, std::move(key));
}

// A current database under `key` holding one room, closed again (as the application leaves it: WAL mode).
void writeDatabaseUnder(const QString& path, const QString& key)
{
    Callback callback;
    callback.onConfigure = [key](SqliteConnection& database) { return configureWith(key, database); };
    auto db = awaitTask(SkarnAppDatabase::databaseBuilder(path).addCallback(callback).build());
    awaitTask(db->roomDao().insertOrUpdate(Room{.id = 4, .name = u"Raum Nord"_s, .officeId = 7}));
}

// Whether a raw connection with `key` can read the file.
bool readableWith(const QString& path, const std::optional<QString>& key)
{
    // Every standard exception counts as "not readable", so the result does not tell a wrong key
    // from a damaged file.
    try {
        const auto raw = SqliteConnection::open(path);
        if (key)
            raw->execute(DatabaseKeyService::pragmaKeyStatement(*key));
        // Setting a key does not read the file. A wrong or missing key shows only at the first
        // real read, which this query on the schema table forces.
        raw->select(u"SELECT count(*) FROM sqlite_master"_s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the first 16 bytes, where an unencrypted SQLite file carries its fixed signature. A file
// that cannot be opened gives an empty array, which also differs from the signature, so a size
// check is needed to tell the two apart.
QByteArray headerOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(16);
}

// Creates the parent folders as well, which writeDatabaseUnder does not. The function must return
// void for ASSERT_TRUE to compile, and a failed assertion leaves only this helper, not the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The hook has to return a task, and co_return makes this a coroutine although it waits for
// nothing.
QCoro::Task<void> walWithoutKey(SqliteConnection& database)
{
    database.execute(u"PRAGMA journal_mode=WAL;"_s);
    co_return;
}

// What an older release left: the application's schema unencrypted, holding one room. With `crashed` the
// file is copied while still open, as a crash leaves it: the room and the schema only in its "-wal" file.
void writePlaintextAppDatabase(const QString& path, bool crashed = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Callback callback;
    callback.onConfigure = walWithoutKey;
    // The crashed variant is built under a second name, so that the copies at the real path have
    // no open connection and no "-shm" file beside them.
    const QString openPath = crashed ? path + u".open"_s : path;
    // Must stay open until both copies are made: closing the last connection moves the write-ahead
    // log into the main file and deletes it.
    auto db = awaitTask(SkarnAppDatabase::databaseBuilder(openPath).addCallback(callback).build());
    awaitTask(db->roomDao().insertOrUpdate(Room{.id = 4, .name = u"Raum Nord"_s, .officeId = 7}));
    if (crashed) {
        // Guards the scenario itself. With an empty log the main file would already hold
        // everything and the crashed case would prove nothing.
        ASSERT_GT(QFileInfo(openPath + u"-wal"_s).size(), 0);
        ASSERT_TRUE(QFile::copy(openPath, path));
        ASSERT_TRUE(QFile::copy(openPath + u"-wal"_s, path + u"-wal"_s));
    }
}

// Holds a single foreign table and not the application's schema. That is enough for tests that
// look at the header or the encryption, but not for those that read rooms afterwards.
void writePlaintextDatabase(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto raw = SqliteConnection::open(path);
    raw->execute(u"CREATE TABLE t (a)"_s);
    raw->execute(u"INSERT INTO t VALUES (1)"_s);
}

qint64 scalar(SqliteConnection& db, const QString& sql)
{
    return std::get<qint64>(db.select(sql).front().at(0));
}

class DatabaseOpen : public ::testing::Test {
protected:
    // The reset flag belongs to no fixture object and would outlive the test. Left set, it would
    // keep a later test from importing its legacy file.
    void TearDown() override { database_file_testing::clearResetFlag(); }

    // One complete start: it finds the path, prepares the file and opens it, and blocks until the
    // task is done. Calling it again on the same fixture acts as the next start of the
    // application.
    std::shared_ptr<AppDatabase> provide() { return awaitTask(provideDatabase(keys, location)); }
    QString provideFailure() { return failureOf(discard(provideDatabase(keys, location))); }
    QString path() const { return location.databasePath(); }

    // Members are built in this order and destroyed in reverse: the configured key is in place
    // before anything else, the folder exists before the location is derived from it, and the
    // store exists before the key service that shares it.
    KeyConfigGuard keyGuard{kTestMasterKey};
    QTemporaryDir dir;
    // Only composes paths. Neither folder exists yet, so a test that places a file first has to
    // create its folder.
    DatabaseLocation location{dir.filePath(u"support/databases"_s),
                              dir.filePath(u"cwd/.lumrik/skarn/databases/app_database.db"_s)};
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<DatabaseKeyService> keys = std::make_shared<DatabaseKeyService>(store);
    DevLogCapture log;
};

} // namespace

TEST_F(DatabaseOpen, FirstStartCreatesTheFolderAndAnEncryptedDatabase)
{
    ASSERT_FALSE(QFileInfo::exists(location.databasesDirectory));
    const auto db = provide();
    SqliteConnection& handle = *db->database();
    EXPECT_EQ(path(), dir.filePath(u"support/databases/app_database.db"_s));
    EXPECT_TRUE(QFileInfo::exists(path()));
    // The schema version, and below it the number of tables without SQLite's internal ones. A
    // schema change has to be followed here and in the other tests that expect 129 or 38.
    EXPECT_EQ(handle.userVersion(), 129);
    EXPECT_EQ(scalar(handle, u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s),
              38);
    EXPECT_EQ(log.lines(), QStringList{kOpenedLine});

    // The connection as the configure hook left it.
    EXPECT_EQ(std::get<QString>(handle.select(u"PRAGMA journal_mode"_s).front().at(0)), u"wal"_s);
    // This setting and foreign_keys belong to the connection and not to the file, so they can be
    // read back only on this handle, not through a new raw connection.
    EXPECT_EQ(scalar(handle, u"PRAGMA busy_timeout"_s), 5000);
    EXPECT_EQ(scalar(handle, u"PRAGMA foreign_keys"_s), 1);

    // On disk the file is ciphertext: no SQLite header, unreadable without the configured key.
    awaitTask(db->patientsDao().getAll());
    EXPECT_NE(headerOf(path()), QByteArray("SQLite format 3\0", 16));
    // Without this check a file that could not be read would pass the comparison above, since an
    // empty header also differs from the signature.
    EXPECT_EQ(headerOf(path()).size(), 16);
    EXPECT_TRUE(readableWith(path(), kTestMasterKey));
    EXPECT_FALSE(readableWith(path(), std::nullopt));
    EXPECT_FALSE(readableWith(path(), kStrangerKey));
}

TEST_F(DatabaseOpen, ConfigureHookKeysThenSetsJournalAndBusyTimeout)
{
    const auto raw = SqliteConnection::open(dir.filePath(u"hook.db"_s));
    // Attached before the hook runs so that the list is complete. The order matters: setting the
    // journal mode reads the file, which fails on an encrypted one until the key has been given.
    StatementLog statements(*raw);
    awaitTask(configureDatabaseConnection(*raw, kTestMasterKey));
    EXPECT_EQ(statements.texts, (QStringList{DatabaseKeyService::pragmaKeyStatement(kTestMasterKey),
                                             u"PRAGMA journal_mode=WAL;"_s, u"PRAGMA busy_timeout=5000;"_s}));
}

TEST_F(DatabaseOpen, PreparationOutcomes)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> write; // nothing: no file
        std::optional<QString> legacyKey;
        // The expected return value of the preparation. True means the start may go on, which
        // includes a missing file and one of zero bytes.
        bool ready;
        // One prefix for each expected line, in order; an empty list demands silence.
        QStringList logStarts;
    };
    // The first keyed case passes the device key too, to show that it plays no part once the
    // configured key fits. An empty file counts as a new database for SQLite, hence ready without
    // a log line. The damaged file has 16 + 500 = 516 bytes: its signature marks it as plaintext,
    // so the conversion starts and then fails on the content.
    const Case cases[] = {
        {"no file", {}, std::nullopt, true, {}},
        {"keyed with the configured key", [](const QString& p) { writeDatabaseUnder(p, kTestMasterKey); }, kDeviceKey,
         true, {}},
        {"keyed with the legacy device key", [](const QString& p) { writeDatabaseUnder(p, kDeviceKey); }, kDeviceKey,
         true, {kDeviceRekeyLine}},
        {"keyed with an unknown key", [](const QString& p) { writeDatabaseUnder(p, kStrangerKey); }, kDeviceKey, false,
         {kNoKeyLine}},
        {"unknown key, no legacy key", [](const QString& p) { writeDatabaseUnder(p, kStrangerKey); }, std::nullopt,
         false, {kNoKeyLine}},
        {"zero bytes", [](const QString& p) { writeFile(p, {}); }, std::nullopt, true, {}},
        {"plaintext", writePlaintextDatabase, std::nullopt, true, {kEncryptedLine}},
        // A plaintext file the conversion cannot read is rebuilt like an unopenable one.
        {"damaged plaintext", [](const QString& p) { writeFile(p, QByteArray("SQLite format 3\0", 16) + QByteArray(500, 'x')); },
         std::nullopt, false, {kRekeyFailedLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that no side file of the previous one is taken for part
        // of the next database.
        QTemporaryDir caseDir;
        const QString file = caseDir.filePath(u"app_database.db"_s);
        if (c.write)
            c.write(file);
        // Drops whatever writing the file may have logged, so that only lines of the preparation
        // are counted.
        log.clear();
        EXPECT_EQ(prepareDatabaseFile(file, kTestMasterKey, c.legacyKey), c.ready);
        // Has to stop the test on a mismatch, because the loop below indexes the log by the
        // expected count.
        ASSERT_EQ(log.lines().size(), c.logStarts.size()) << log.lines().join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.logStarts.size(); ++i)
            EXPECT_TRUE(log.lines()[i].startsWith(c.logStarts[i])) << log.lines()[i].toStdString();
        // The case without a file is also ready but has nothing to read, so it is left out here.
        if (c.ready && c.write) {
            EXPECT_TRUE(readableWith(file, kTestMasterKey)) << "ready means it opens with the configured key";
        }
        if (!c.write) {
            EXPECT_FALSE(QFileInfo::exists(file)) << "preparation creates nothing";
        }
        if (!c.ready) {
            EXPECT_TRUE(QFileInfo::exists(file)) << "the unopenable file is left for the reset";
        }
        EXPECT_FALSE(QFileInfo::exists(file + u".encrypting"_s)) << "no unfinished copy stays behind";
    }
}

// The key service shares this store, so the failing read shows in the log exactly when the start
// asks for the old key. The same comparison thus proves both that it is asked for and that it is
// not.
TEST_F(DatabaseOpen, TheOldDeviceKeyIsAskedForOnlyWhenTheAppKeyCannotOpenTheFile)
{
    // A keyring that fails every read, as one without the entry may on a fresh installation.
    store->failReadsWith = u"Unknown error"_s;
    struct Case {
        const char* name;
        std::function<void(const QString&)> arrange;
        bool warned;
    };
    const Case cases[] = {
        {"fresh installation", [](const QString&) {}, false},
        {"file under the app key", [](const QString& file) { writeDatabaseUnder(file, kTestMasterKey); }, false},
        {"file under another key", [](const QString& file) { writeDatabaseUnder(file, kStrangerKey); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so the previous file goes first. The folder is then made
        // here because writeDatabaseUnder does not create it.
        deleteDatabaseFiles(path());
        QDir().mkpath(location.databasesDirectory);
        c.arrange(path());
        log.clear();
        // The file under another key fails the start either way; only the log line matters here.
        if (c.warned)
            provideFailure();
        else
            provide();
        EXPECT_EQ(log.contains(u"Alter Schluessel nicht lesbar: Unknown error"_s), c.warned)
            << log.lines().join(u'\n').toStdString();
    }
}

TEST_F(DatabaseOpen, ALegacyKeyEqualToTheConfiguredKeyIsNotTriedTwice)
{
    struct Case {
        const char* name;
        QString legacyKey;
        // One attempt for each distinct key. The configured key is tried first, and the legacy key
        // adds a second attempt only if it differs; upper and lower case hex digits count as the
        // same key, so the second case stays at 1.
        int keyAttempts;
    };
    const Case cases[] = {
        {"same key", kTestMasterKey, 1},
        {"same key in upper case", kTestMasterKey.toUpper(), 1},
        {"another key", kDeviceKey, 2},
    };
    const QString file = dir.filePath(u"stranger.db"_s);
    // Written once for all cases, since a failed preparation leaves the file as it was.
    writeDatabaseUnder(file, kStrangerKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        // The hook is global and holds a reference to the local counter. It has to be removed
        // before the counter goes out of scope, otherwise a later preparation would write to a
        // dead variable.
        database_file_testing::setPreparationTrace([&attempts](const QString& sql, const SqlArgs&) {
            if (sql.startsWith(u"PRAGMA key"_s))
                ++attempts;
        });
        EXPECT_FALSE(prepareDatabaseFile(file, kTestMasterKey, c.legacyKey));
        database_file_testing::setPreparationTrace({});
        EXPECT_EQ(attempts, c.keyAttempts);
    }
}

TEST_F(DatabaseOpen, AFileUnderTheLegacyDeviceKeyIsRekeyedAndTheKeyForgotten)
{
    QDir().mkpath(location.databasesDirectory);
    writeDatabaseUnder(path(), kDeviceKey);
    // Puts the key directly into the store, as an earlier installation would have left it.
    store->entries[kLegacyEntry] = kDeviceKey;

    const auto db = provide();
    EXPECT_EQ(log.lines(), (QStringList{kDeviceRekeyLine, kOpenedLine}));
    EXPECT_FALSE(store->entries.contains(kLegacyEntry)) << "the conversion runs once";
    const std::vector<Room> rooms = awaitTask(db->roomDao().getAll());
    ASSERT_EQ(rooms.size(), 1u) << "the rows survive without a reload";
    EXPECT_EQ(rooms.front().name, u"Raum Nord"_s);
    // The old key no longer opens the file, so its content was really encrypted anew.
    EXPECT_FALSE(readableWith(path(), kDeviceKey));
}

TEST_F(DatabaseOpen, InvalidLegacyEntriesAreIgnoredAndKept)
{
    // A stored text that is no key counts as none: not tried, and not removed either.
    QDir().mkpath(location.databasesDirectory);
    writeDatabaseUnder(path(), kTestMasterKey);
    // Two ways to miss the form of a key: 63 characters instead of 64, and 64 characters of which
    // the first is no hex digit.
    for (const QString& stored : {kDeviceKey.left(63), u"g"_s + kDeviceKey.mid(1)}) {
        SCOPED_TRACE(stored.toStdString());
        store->entries[kLegacyEntry] = stored;
        // The returned database is released at the end of the statement, so each round is a start
        // of its own.
        provide();
        EXPECT_EQ(store->entries[kLegacyEntry], stored);
    }
}

TEST_F(DatabaseOpen, AnUnopenableFileFailsTheStartAndTheResetStartsEmpty)
{
    QDir().mkpath(location.databasesDirectory);
    writeDatabaseUnder(path(), kStrangerKey);
    store->entries[kLegacyEntry] = kDeviceKey;

    EXPECT_FALSE(provideFailure().isEmpty()) << "the opening fails and reaches the start-up";
    // The first line comes from the preparation, the second from the start that gives up on the
    // file. The line about opening is absent.
    EXPECT_EQ(log.lines(), (QStringList{kNoKeyLine, kRebuildLine}));
    EXPECT_TRUE(store->entries.contains(kLegacyEntry)) << "kept: the file was not made ready";

    // The shell's recovery: files gone, then the second start.
    resetLocalDatabaseFiles(location);
    EXPECT_TRUE(isLocalDatabaseReset());
    EXPECT_FALSE(QFileInfo::exists(path()));
    log.clear();
    // The device key is still in the store, but without a file there is nothing to rekey, so this
    // start logs only the opening.
    const auto db = provide();
    EXPECT_EQ(log.lines(), QStringList{kOpenedLine});
    EXPECT_EQ(db->database()->userVersion(), 129);
    EXPECT_TRUE(awaitTask(db->roomDao().getAll()).empty());
}

TEST_F(DatabaseOpen, AZeroByteFileOpensAndGetsItsSchema)
{
    writeFile(path(), {});
    // SQLite reads the empty file as a database of version 0 without tables, so the opening
    // creates the schema as on a first start.
    const auto db = provide();
    EXPECT_EQ(db->database()->userVersion(), 129);
    EXPECT_EQ(scalar(*db->database(), u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                      "'sqlite_%'"_s),
              38);
}

TEST_F(DatabaseOpen, LegacyLocation)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> writeLegacy;
        bool currentExists;
        bool resetBefore;
        QStringList log;        // {} below: the legacy and current paths substituted
        bool legacyRemains;
        // Whether the current path holds an SQLite file afterwards. False covers both no file and
        // the text placed there by the case with an existing file.
        bool copied;
    };
    const QString legacy = location.legacyPath;
    const QString current = path();
    const QString deleted = u"🧹 Kaputte Alt-DB gelöscht (Neuaufbau): "_s + legacy;
    const QString imported = u"📦 Lokale DB vom alten CWD-Pfad übernommen: "_s + legacy + u" → "_s + current;
    const auto garbage = [](const QString& p) { writeFile(p, "kein SQLite, nur Text"); };
    // An encrypted file has no SQLite signature, so it meets the same end as plain text: deleted
    // and not imported.
    const auto encrypted = [](const QString& p) {
        QDir().mkpath(QFileInfo(p).absolutePath());
        writeDatabaseUnder(p, kDeviceKey);
    };
    const Case cases[] = {
        {"not SQLite", garbage, false, false, {deleted}, false, false},
        {"encrypted", encrypted, false, false, {deleted}, false, false},
        {"plaintext SQLite", writePlaintextDatabase, false, false, {imported}, true, true},
        {"a current file exists", writePlaintextDatabase, true, false, {}, true, false},
        {"after a reset", writePlaintextDatabase, false, true, {}, true, false},
        {"no legacy file", {}, false, false, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleteDatabaseFiles(legacy);
        deleteDatabaseFiles(current);
        // Needed because the case after a reset sets the flag, and the case that follows it would
        // inherit it.
        database_file_testing::clearResetFlag();
        if (c.writeLegacy)
            c.writeLegacy(legacy);
        // Deliberately no SQLite content: if the import overwrote an existing file, the check for
        // a copied database would notice.
        if (c.currentExists)
            writeFile(current, "current");
        // The reset is pointed at another legacy path, so the real legacy file survives it. Only
        // the flag can then be what prevents the import.
        if (c.resetBefore)
            resetLocalDatabaseFiles(DatabaseLocation{location.databasesDirectory, dir.filePath(u"elsewhere.db"_s)});
        log.clear();

        // The answer is the current path in every case, even when no file exists there.
        EXPECT_EQ(resolveDatabasePath(location), current);
        EXPECT_EQ(log.lines(), c.log);
        EXPECT_EQ(QFileInfo::exists(legacy), c.legacyRemains);
        EXPECT_EQ(looksLikeSqliteDatabase(current), c.copied);
    }
}

TEST_F(DatabaseOpen, APlaintextFileIsEncryptedInPlaceWithEveryRow)
{
    struct Case {
        const char* name;
        bool crashed;
    };
    const Case cases[] = {
        {"closed cleanly", false},
        {"rows still in the write-ahead log", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deleteDatabaseFiles(path());
        writePlaintextAppDatabase(path(), c.crashed);
        log.clear();

        // Stops the test on failure, since everything below assumes an encrypted file.
        ASSERT_TRUE(prepareDatabaseFile(path(), kTestMasterKey, std::nullopt));
        EXPECT_EQ(log.lines(), QStringList{kEncryptedLine});
        EXPECT_NE(headerOf(path()), QByteArray("SQLite format 3\0", 16));
        EXPECT_FALSE(readableWith(path(), std::nullopt));
        // A "-wal" file left over from the plaintext database would keep unencrypted rows on disk.
        // This has to be checked before the next start, because opening in WAL mode creates such
        // files again.
        for (const QString& suffix : kCompanions)
            EXPECT_FALSE(QFileInfo::exists(path() + suffix)) << suffix.toStdString();

        log.clear();
        const auto db = provide();
        EXPECT_EQ(log.lines(), QStringList{kOpenedLine}) << "opened as it is, not created or migrated anew";
        EXPECT_EQ(db->database()->userVersion(), 129);
        const std::vector<Room> rooms = awaitTask(db->roomDao().getAll());
        ASSERT_EQ(rooms.size(), 1u) << "the rows survive without a reload";
        EXPECT_EQ(rooms.front().name, u"Raum Nord"_s);
    }
}

TEST_F(DatabaseOpen, AnImportedPlaintextFileIsEncryptedAndTheLegacyCopyStays)
{
    writePlaintextAppDatabase(location.legacyPath);
    // A single start does three things in a row, each with its own log line: it copies the legacy
    // file, encrypts the copy and opens it.
    const auto db = provide();
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[0].startsWith(u"📦 Lokale DB vom alten CWD-Pfad übernommen: "_s));
    EXPECT_EQ(log.lines()[1], kEncryptedLine);
    EXPECT_EQ(log.lines()[2], kOpenedLine);
    const std::vector<Room> rooms = awaitTask(db->roomDao().getAll());
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms.front().name, u"Raum Nord"_s);
    EXPECT_TRUE(looksLikeSqliteDatabase(location.legacyPath)) << "the legacy copy stays as it was";
}

TEST_F(DatabaseOpen, AFailedConversionLeavesThePlaintextFileAndTheResetStartsEmpty)
{
    const QByteArray damaged = QByteArray("SQLite format 3\0", 16) + QByteArray(500, 'x');
    // Written to the legacy path so that the import takes part as well: the signature is enough
    // for the file to be copied, and only the conversion of the copy fails.
    writeFile(location.legacyPath, damaged);
    EXPECT_FALSE(provideFailure().isEmpty());
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[0].startsWith(u"📦 Lokale DB vom alten CWD-Pfad übernommen: "_s));
    EXPECT_TRUE(log.lines()[1].startsWith(kRekeyFailedLine));
    EXPECT_EQ(log.lines()[2], kRebuildLine);
    // Compares the whole content, as a conversion that stopped halfway could leave a file that is
    // changed but still present.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged) << "the file is left as it was";
    EXPECT_FALSE(QFileInfo::exists(path() + u".encrypting"_s));

    resetLocalDatabaseFiles(location);
    EXPECT_FALSE(QFileInfo::exists(location.legacyPath)) << "the legacy file goes with the reset";
    log.clear();
    const auto db = provide();
    // A lone opening line shows that this start neither imported nor converted anything.
    EXPECT_EQ(log.lines(), QStringList{kOpenedLine});
    EXPECT_EQ(db->database()->userVersion(), 129);
    EXPECT_TRUE(awaitTask(db->roomDao().getAll()).empty());
}

TEST_F(DatabaseOpen, ResetDeletesBothFilesAndTheirCompanions)
{
    const QStringList suffixes{QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s};
    {
        // The inner scope closes the database before dummy files are put beside it and everything
        // is deleted.
        const auto db = provide();
        awaitTask(db->roomDao().insertOrUpdate(Room{.id = 4, .name = u"Raum Nord"_s, .officeId = 7}));
    }
    // A clean close normally removes the side files, so the missing ones are replaced by dummies.
    // Otherwise the checks after the reset would pass for files that never existed.
    for (const QString& suffix : suffixes) {
        if (!QFileInfo::exists(path() + suffix))
            writeFile(path() + suffix, "x");
        writeFile(location.legacyPath + suffix, "x");
    }
    resetLocalDatabaseFiles(location);
    for (const QString& suffix : suffixes) {
        EXPECT_FALSE(QFileInfo::exists(path() + suffix)) << suffix.toStdString();
        EXPECT_FALSE(QFileInfo::exists(location.legacyPath + suffix)) << suffix.toStdString();
    }
    log.clear();
    const auto db = provide();
    EXPECT_TRUE(awaitTask(db->roomDao().getAll()).empty()) << "the second start opens empty";
    EXPECT_EQ(log.lines(), QStringList{kOpenedLine});
}

TEST_F(DatabaseOpen, AFileThatCannotBeDeletedIsLoggedAndSkipped)
{
    const QString file = dir.filePath(u"db/app_database.db"_s);
    writeFile(file, "x");
    writeFile(file + u"-shm"_s, "x");
    // writeFile creates the parent folder, which turns the "-wal" name into a folder with content.
    // Removing it as a file fails, while the main file and "-shm" still have to go.
    writeFile(file + u"-wal/inside"_s, "a folder where the companion belongs");
    deleteDatabaseFiles(file);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + u"-shm"_s));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(u"⚠️ Konnte "_s + file + u"-wal nicht loeschen: "_s))
        << log.lines().front().toStdString();
}

TEST_F(DatabaseOpen, RegistersTheDatabaseItsDataAccessObjectsAndTheSeenStateService)
{
    // Not const, because the test later gives up its own reference.
    auto db = provide();
    ServiceLocator locator;
    registerDatabaseServices(locator, db, Clock::system());
    const QStringList names = locator.registeredTypeNames();
    // The database at the front, the seen-state service at the back and 38 types between them.
    // Count and positions are fixed here, so a further registration means adjusting them.
    ASSERT_EQ(names.size(), 40);
    EXPECT_EQ(names.front(), u"AppDatabase"_s);
    EXPECT_EQ(names[1], u"ComplaintDao"_s);
    EXPECT_EQ(names[14], u"PatientDao"_s);
    EXPECT_EQ(names.back(), u"InvoiceSeenStateService"_s);
    // Compares addresses: the locator hands out the very objects that the database owns, not
    // second instances.
    EXPECT_EQ(&locator.get<PatientDao>(), &db->patientsDao());
    EXPECT_EQ(&locator.get<RoomDao>(), &db->roomDao());
    EXPECT_FALSE(locator.get<InvoiceSeenStateService>().isLoaded());

    // A data-access object keeps its database alive after everyone else let go of it.
    std::shared_ptr<RoomDao> rooms = locator.getShared<RoomDao>();
    // Drops the test's own reference and then the locator's, so that only the data-access object
    // is left to hold the database.
    db.reset();
    locator.reset();
    EXPECT_TRUE(awaitTask(rooms->getAll()).empty());
}

TEST_F(DatabaseOpen, SeenStateTableIsCreatedOnFirstUseAndRead)
{
    const auto db = provide();
    SqliteConnection& handle = *db->database();
    const QString tableCount = u"SELECT count(*) FROM sqlite_master WHERE name = 'invoice_seen_state'"_s;

    InvoiceSeenStateService fresh(db);
    EXPECT_EQ(scalar(handle, tableCount), 0) << "nothing before the first use";
    // Clearing has to work while the seen-state table does not exist yet.
    awaitTask(db->clearAllTables());
    awaitTask(fresh.ensureLoaded());
    EXPECT_TRUE(fresh.isLoaded());
    // SQLite keeps the text of the statement from the table name onwards, so even a change in
    // quoting or spacing fails here.
    EXPECT_EQ(std::get<QString>(handle.select(u"SELECT sql FROM sqlite_master WHERE name = 'invoice_seen_state'"_s)
                                    .front()
                                    .at(0)),
              u"CREATE TABLE `invoice_seen_state` (`bucket_key` TEXT NOT NULL PRIMARY KEY, `seen_ids_json` TEXT NOT "
              "NULL, `updated_at` INTEGER)"_s);
    EXPECT_TRUE(fresh.seenIds(InvoiceSeenStateService::kAbrechenbarStale).isEmpty());

    // Written past the service, with flaws on purpose. The list 3, 5, "x", 7.5, 5 becomes the set
    // 3, 5, 7, the second 5 collapsing into the first; the other bucket holds no JSON at all and
    // has to read as empty instead of failing the load.
    handle.execute(u"INSERT INTO invoice_seen_state VALUES ('abrechenbar_stale', '[3, 5, \"x\", 7.5, 5]', 1), "
                   "('completed_paid_invoices', 'kaputt', 1)"_s);
    // A second instance stands for the next start, as the first one loaded before these rows
    // existed.
    InvoiceSeenStateService later(db);
    EXPECT_TRUE(later.seenIds(InvoiceSeenStateService::kAbrechenbarStale).isEmpty()) << "not read before first use";
    awaitTask(later.ensureLoaded());
    // A number counts by its integer part (7.5 is 7); text that is no number is dropped.
    EXPECT_EQ(later.seenIds(InvoiceSeenStateService::kAbrechenbarStale), (QSet<qint64>{3, 5, 7}));
    EXPECT_TRUE(later.seenIds(InvoiceSeenStateService::kCompletedPaidInvoices).isEmpty());

    awaitTask(db->clearAllTables());
    // The table is created on first use and not with the schema, yet clearing all tables has to
    // reach it too.
    EXPECT_EQ(scalar(handle, u"SELECT count(*) FROM invoice_seen_state"_s), 0) << "sign-out empties it";
}
