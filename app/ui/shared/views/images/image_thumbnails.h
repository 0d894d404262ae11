#pragma once

// Small square pictures for tiles. A stored picture is fetched through the byte store once, decoded and
// scaled to cover kEdge × kEdge, and only that small image is kept, in a process-wide cache bounded by the
// memory its pixels take, so that a grid of a patient's pictures holds neither full images nor a widget
// per picture. A failed fetch is not remembered: the next ask fetches again.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>

#include "platform/async/life_guard.h"

class SupabaseImageBytes;

class ImageThumbnails {
public:
    static constexpr int kEdge = 256;
    static constexpr qint64 kDefaultMaxBytes = 32LL * 1024 * 1024;

    explicit ImageThumbnails(SupabaseImageBytes& store, qint64 maxBytes = kDefaultMaxBytes);
    ~ImageThumbnails() { alive_.expire(); }
    ImageThumbnails(const ImageThumbnails&) = delete;
    ImageThumbnails& operator=(const ImageThumbnails&) = delete;

    // The process's thumbnails over the process's byte store.
    static ImageThumbnails& shared();

    // The thumbnail of `url` without waiting: cached, or made now from bytes the store holds in memory.
    std::optional<QImage> cached(const QString& url);
    // The thumbnail of `url`; a null image when it cannot be fetched or decoded. One fetch per address at a
    // time; `done` of every asker is called with the result.
    void request(const QString& url, std::function<void(const QImage&)> done);

    // `image` scaled and cropped (centred) to cover `edge` × `edge`.
    static QImage coverScaled(const QImage& image, int edge = kEdge);

    int cachedCount() const { return cache_.count(); }
    bool isLoading(const QString& url) const { return waiting_.contains(url); }

private:
    static QCoro::Task<void> fetch(LifeGuard::Token alive, ImageThumbnails* self, QString url);
    void keep(const QString& url, const QImage& thumbnail);

    SupabaseImageBytes& store_;
    QCache<QString, QImage> cache_;
    QHash<QString, std::vector<std::function<void(const QImage&)>>> waiting_;
    // Fetches under way read it before touching the cache again.
    LifeGuard alive_;
};
