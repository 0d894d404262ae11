#pragma once

// Downloaded storage files on disk. A stored object's signed URL changes with every signature, so files
// are kept under a hash of a key that does not (cacheKeyFor of the stored URL) rather than by URL. The
// bytes are kept as downloaded: files stored encrypted stay encrypted here. Bounded by total size and by
// age (counted from the download, on the injected clock); a failure to write only costs the next download.

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/time/clock.h"

struct ImageFileCacheLimits {
    qint64 maxBytes = 200LL * 1024 * 1024;
    std::chrono::hours maxAge{24 * 30};
};

class ImageFileCache {
public:
    using Limits = ImageFileCacheLimits;

    explicit ImageFileCache(QString directory, Limits limits = {}, const Clock& clock = Clock::system());

    // The cache's folder in the user's cache location.
    static QString defaultDirectory();

    // The file kept under `key`; none when there is none or it is older than the age bound (it is then
    // removed).
    std::optional<QByteArray> read(const QString& key);
    // Keeps `bytes` under `key`, then removes the oldest files while the folder is over the size bound.
    void write(const QString& key, const QByteArray& bytes);

    QString directory() const { return directory_; }
    // Where the file of `key` lives.
    QString pathFor(const QString& key) const;

private:
    void trimToSize();

    QString directory_;
    Limits limits_;
    const Clock& clock_;
};
