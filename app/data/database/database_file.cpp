#include "app/data/database/database_file.h"

#include <exception>
#include <filesystem>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/data/crypto/database_key_service.h"
#include "app/data/database/skarn/database_factory_extension.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

const QString kDatabaseFileName = u"app_database.db"_s;

namespace {

// The two tool folders under the working directory that older releases kept the file in.
const QString kLegacyRelativePath = u".lumrik/skarn/databases/app_database.db"_s;

bool resetFlag = false;

SqliteConnection::StatementTrace& preparationTrace()
{
    static SqliteConnection::StatementTrace trace;
    return trace;
}

std::shared_ptr<SqliteConnection> openForPreparation(const QString& path)
{
    std::shared_ptr<SqliteConnection> connection = SqliteConnection::open(path);
    if (preparationTrace())
        connection->setStatementTrace(preparationTrace());
    return connection;
}

// The first bytes of the file; an error message instead when it cannot be read.
bool readHeader(const QString& filePath, QByteArray& header, QString& error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    header = file.read(16);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool hasSqliteHeader(const QByteArray& header)
{
    return header.startsWith("SQLite format 3");
}

bool isPlaintext(const QString& filePath)
{
    QByteArray header;
    QString error;
    if (!readHeader(filePath, header, error)) {
        devLog(u"⚠️ Datenbank-Header nicht lesbar: "_s + error);
        return false;
    }
    return hasSqliteHeader(header);
}

bool opensWith(const QString& path, const QString& key)
{
    try {
        const std::shared_ptr<SqliteConnection> connection = openForPreparation(path);
        connection->execute(DatabaseKeyService::pragmaKeyStatement(key));
        connection->select(u"SELECT count(*) FROM sqlite_master;"_s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool rekey(const QString& path, const QString& successMessage, const std::optional<QString>& oldKey,
           const QString& newKey)
{
    try {
        {
            const std::shared_ptr<SqliteConnection> connection = openForPreparation(path);
            if (oldKey)
                connection->execute(DatabaseKeyService::pragmaKeyStatement(*oldKey));
            connection->execute(DatabaseKeyService::pragmaRekeyStatement(newKey));
        }
        // SQLCipher answers a rekey it could not carry out (the file locked by another process, a page it
        // could not write) with success; only the new key opening the file shows that it happened.
        if (!opensWith(path, newKey))
            throw StateError(u"die Datei laesst sich danach nicht mit dem neuen Schluessel oeffnen"_s);
        devLog(successMessage);
        return true;
    } catch (const std::exception& error) {
        devLog(u"⚠️ Umschluesseln der bestehenden Datenbank fehlgeschlagen: "_s + QString::fromUtf8(error.what()));
        return false;
    }
}

// The rekey statement cannot encrypt a plaintext file, so the whole database is exported into a new file
// under the key, which then replaces the old one in a single rename. Until that rename the plaintext file
// stays as it was; a failure anywhere before it only removes the unfinished copy.
bool encryptPlaintext(const QString& path, const QString& key)
{
    const QString encryptedPath = path + u".encrypting"_s;
    try {
        deleteDatabaseFiles(encryptedPath); // what an interrupted earlier attempt left behind
        {
            const std::shared_ptr<SqliteConnection> connection = openForPreparation(path);
            connection->execute(u"ATTACH DATABASE ? AS encrypted KEY ?"_s, {encryptedPath, u"x'"_s + key + u"'"_s});
            connection->select(u"SELECT sqlcipher_export('encrypted')"_s);
            // The export leaves out the schema version, without which the opening would create the schema anew.
            const int version = connection->userVersion();
            connection->execute(u"PRAGMA encrypted.user_version = %1"_s.arg(version));
            connection->execute(u"DETACH DATABASE encrypted"_s);
        }
        if (!opensWith(encryptedPath, key))
            throw StateError(u"die verschluesselte Kopie laesst sich nicht mit dem Schluessel oeffnen"_s);
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(encryptedPath).toStdString(), QFile::encodeName(path).toStdString(),
                                error);
        if (error)
            throw StateError(u"die verschluesselte Kopie laesst sich nicht an ihren Platz bringen: "_s
                             + QString::fromStdString(error.message()));
        // Companions of the plaintext file would be read as part of the encrypted one.
        for (const QString& suffix : {u"-wal"_s, u"-shm"_s, u"-journal"_s})
            QFile::remove(path + suffix);
        devLog(u"🔐 Bestehende Datenbank verschluesselt (ohne Neuladen)."_s);
        return true;
    } catch (const std::exception& error) {
        deleteDatabaseFiles(encryptedPath);
        devLog(u"⚠️ Umschluesseln der bestehenden Datenbank fehlgeschlagen: "_s + QString::fromUtf8(error.what()));
        return false;
    }
}

// Copies a legacy file that looks like SQLite to `path`, deletes anything else at the legacy path.
void importLegacyFile(const QString& legacyPath, const QString& path)
{
    if (!QFileInfo::exists(legacyPath))
        return;
    QFile legacy(legacyPath);
    if (looksLikeSqliteDatabase(legacyPath)) {
        if (!legacy.copy(path)) {
            devLog(u"⚠️ Alt-DB-Übernahme fehlgeschlagen (Neuaufbau): "_s + legacy.errorString());
            return;
        }
        devLog(u"📦 Lokale DB vom alten CWD-Pfad übernommen: "_s + legacyPath + u" → "_s + path);
    } else {
        if (!legacy.remove()) {
            devLog(u"⚠️ Alt-DB-Übernahme fehlgeschlagen (Neuaufbau): "_s + legacy.errorString());
            return;
        }
        devLog(u"🧹 Kaputte Alt-DB gelöscht (Neuaufbau): "_s + legacyPath);
    }
}

} // namespace

DatabaseLocation DatabaseLocation::standard()
{
    return {DatabaseFactoryExtension::defaultDatabasesPath(), legacyDatabasePath()};
}

QString DatabaseLocation::databasePath() const
{
    return QDir(databasesDirectory).filePath(kDatabaseFileName);
}

QString legacyDatabasePath()
{
    return QDir::current().absoluteFilePath(kLegacyRelativePath);
}

QString resolveDatabasePath(const DatabaseLocation& location)
{
    QDir().mkpath(location.databasesDirectory);
    const QString path = location.databasePath();
    if (QFileInfo::exists(path) || resetFlag)
        return path;
    importLegacyFile(location.legacyPath, path);
    return path;
}

bool looksLikeSqliteDatabase(const QString& filePath)
{
    QByteArray header;
    QString error;
    return readHeader(filePath, header, error) && hasSqliteHeader(header);
}

bool needsAnotherKey(const QString& path, const QString& key)
{
    return QFileInfo::exists(path) && !looksLikeSqliteDatabase(path) && !opensWith(path, key);
}

bool prepareDatabaseFile(const QString& path, const QString& key, const std::optional<QString>& legacyKey)
{
    if (!QFileInfo::exists(path))
        return true;
    if (isPlaintext(path))
        return encryptPlaintext(path, key);
    if (opensWith(path, key))
        return true;
    // The same digits in another letter case are the same key; it has just failed.
    if (legacyKey && legacyKey->compare(key, Qt::CaseInsensitive) != 0 && opensWith(path, *legacyKey))
        return rekey(path, u"🔐 Datenbank vom Geraete- auf den App-Schluessel umgestellt (ohne Neuladen)."_s, legacyKey,
                     key);
    devLog(u"⚠️ Lokale Datenbank laesst sich mit keinem bekannten Schluessel oeffnen — sie wird verworfen und neu "
           "geladen."_s);
    return false;
}

bool isLocalDatabaseReset()
{
    return resetFlag;
}

void deleteDatabaseFiles(const QString& path)
{
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
        QFile file(path + suffix);
        if (!file.exists())
            continue;
        if (!file.remove())
            devLog(u"⚠️ Konnte "_s + file.fileName() + u" nicht loeschen: "_s + file.errorString());
    }
}

void resetLocalDatabaseFiles(const DatabaseLocation& location)
{
    resetFlag = true;
    deleteDatabaseFiles(resolveDatabasePath(location));
    deleteDatabaseFiles(location.legacyPath);
}

namespace database_file_testing {

void clearResetFlag()
{
    resetFlag = false;
}

void setPreparationTrace(SqliteConnection::StatementTrace trace)
{
    preparationTrace() = std::move(trace);
}

} // namespace database_file_testing
