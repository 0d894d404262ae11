/*
 * Keeps byte blobs as files in one folder, each named by a hash of its key. Writing stamps the
 * file with the injected clock and then trims the folder; reading compares that stamp with the
 * same clock to decide whether the file has expired. The modification time is therefore the only
 * bookkeeping, and it drives both expiry and the order of removal.
 */
#include "app/data/services/storage/image_file_cache.h"

#include <algorithm>
#include <vector>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QDateTime timeOf(const Clock& clock)
{
    return QDateTime::fromMSecsSinceEpoch(clock.nowMicros() / 1000, Qt::UTC);
}

} // namespace

ImageFileCache::ImageFileCache(QString directory, Limits limits, const Clock& clock)
    : directory_(std::move(directory)), limits_(limits), clock_(clock)
{
}

QString ImageFileCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/storage_images");
}

QString ImageFileCache::pathFor(const QString& key) const
{
    // The hex digest is 64 characters from 0-9 and a-f, so slashes or great length in a key cannot
    // affect the file name.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return directory_ + u'/' + QString::fromLatin1(hash);
}

std::optional<QByteArray> ImageFileCache::read(const QString& key)
{
    const QString path = pathFor(key);
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const qint64 ageMs = timeOf(clock_).toMSecsSinceEpoch() - info.lastModified().toMSecsSinceEpoch();
    // An age equal to the limit still counts as fresh. With the default of 720 hours the file goes
    // once it is older than 2,592,000,000 ms.
    if (ageMs > std::chrono::duration_cast<std::chrono::milliseconds>(limits_.maxAge).count()) {
        QFile::remove(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void ImageFileCache::write(const QString& key, const QByteArray& bytes)
{
    if (!QDir().mkpath(directory_))
        return;
    // Written whole or not at all: a reader never sees half a file.
    QSaveFile file(pathFor(key));
    // Leaving before a successful commit discards the temporary data and keeps an earlier file
    // under this key as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    // The commit leaves the system's time on the file, while read measures age on the injected
    // clock. ReadWrite opens without truncating; WriteOnly alone would empty the file.
    QFile written(pathFor(key));
    if (written.open(QIODevice::ReadWrite))
        written.setFileTime(timeOf(clock_), QFileDevice::FileModificationTime);
    trimToSize();
}

void ImageFileCache::trimToSize()
{
    QFileInfoList files = QDir(directory_).entryInfoList(QDir::Files);
    qint64 total = 0;
    for (const QFileInfo& info : files)
        total += info.size();
    if (total <= limits_.maxBytes)
        return;
    // Reading does not renew the time, so the order is by download and not by last use.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& info : files) {
        if (total <= limits_.maxBytes)
            break;
        // A file that cannot be removed stays in the total, and the loop goes on to the next
        // oldest.
        if (QFile::remove(info.absoluteFilePath()))
            total -= info.size();
    }
}
