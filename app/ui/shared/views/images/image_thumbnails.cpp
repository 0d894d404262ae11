/*
 * Turns stored pictures into small squares and hands them out, at once where possible and
 * otherwise after a fetch. request tries cached first; failing that, the callback joins the list
 * for its address in waiting_, and the first one there starts fetch. fetch keeps a good result,
 * then takes the list and answers it. No lock guards cache_ or waiting_, so calls belong on one
 * thread.
 */
#include "app/ui/shared/views/images/image_thumbnails.h"

#include <algorithm>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "platform/async/detach.h"

ImageThumbnails::ImageThumbnails(SupabaseImageBytes& store, qint64 maxBytes) : store_(store)
{
    cache_.setMaxCost(qsizetype(std::max<qint64>(maxBytes, 1)));
}

ImageThumbnails& ImageThumbnails::shared()
{
    static ImageThumbnails thumbnails(SupabaseImageBytes::shared());
    return thumbnails;
}

QImage ImageThumbnails::coverScaled(const QImage& image, int edge)
{
    if (image.isNull() || edge <= 0)
        return {};
    // Expanding makes the shorter side equal to the edge, and the copy trims the longer: 800 × 400
    // becomes 512 × 256, then the middle 256 columns from x = 128.
    const QImage scaled =
        image.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - edge) / 2, (scaled.height() - edge) / 2, edge, edge)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void ImageThumbnails::keep(const QString& url, const QImage& thumbnail)
{
    // The cache owns this copy and counts its bytes as cost: 256 × 256 at 4 bytes is 262144, so
    // the default limit holds 128 thumbnails.
    cache_.insert(url, new QImage(thumbnail), qsizetype(std::max<qint64>(thumbnail.sizeInBytes(), 1)));
}

std::optional<QImage> ImageThumbnails::cached(const QString& url)
{
    if (const QImage* hit = cache_.object(url))
        return *hit;
    if (url.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = store_.sync(url);
    if (!bytes)
        return std::nullopt;
    const QImage thumbnail = coverScaled(QImage::fromData(*bytes));
    if (thumbnail.isNull())
        return std::nullopt;
    keep(url, thumbnail);
    return thumbnail;
}

void ImageThumbnails::request(const QString& url, std::function<void(const QImage&)> done)
{
    if (const std::optional<QImage> hit = cached(url)) {
        if (done)
            done(*hit);
        return;
    }
    if (url.isEmpty()) {
        if (done)
            done(QImage());
        return;
    }
    auto& askers = waiting_[url];
    askers.push_back(std::move(done));
    // Later askers find a size of 2 or more and just wait for the running fetch.
    if (askers.size() == 1)
        detach(fetch(alive_.token(), this, url));
}

QCoro::Task<void> ImageThumbnails::fetch(LifeGuard::Token alive, ImageThumbnails* self, QString url)
{
    QImage thumbnail;
    try {
        const QByteArray bytes = co_await self->store_.load(url);
        if (!alive)
            co_return;
        thumbnail = coverScaled(QImage::fromData(bytes));
    } catch (...) {
        // Drawn as the placeholder; a later ask tries again.
    }
    // Checked again because a load that threw skipped the check above, and self may have gone
    // meanwhile.
    if (!alive)
        co_return;
    if (!thumbnail.isNull())
        self->keep(url, thumbnail);
    // Taken out before the calls, so a callback that asks for the same address again starts a new
    // list instead of changing the one being walked. self is not used after this.
    const std::vector<std::function<void(const QImage&)>> askers = self->waiting_.take(url);
    for (const auto& done : askers) {
        if (done)
            done(thumbnail);
    }
}
