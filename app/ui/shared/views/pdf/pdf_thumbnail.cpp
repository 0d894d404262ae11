/*
 * Downloads stored PDFs, renders their first page to PNG and keeps the PNGs in one cache for the
 * process. There are two ways in: a widget loads for itself through load and fetch, while request
 * gathers callbacks by URL and lets one load answer them together. Both look in the cache first
 * and otherwise go through firstPagePng, which stores what it gets. A failure stores nothing, so a
 * later request tries again.
 */
#include "app/ui/shared/views/pdf/pdf_thumbnail.h"

#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QPainter>
#include <QPair>

#include "app/data/documents/pdf/pdf_raster.h"
#include "app/data/documents/pdf/stored_pdf_bytes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "platform/async/detach.h"

namespace {

constexpr Symbol kDocumentSymbol{0xE873};
constexpr int kSymbolSize = 48;

// URL and PNG, oldest first. Touched on the UI thread only.
QList<QPair<QString, QByteArray>>& cache()
{
    static QList<QPair<QString, QByteArray>> entries;
    return entries;
}

void store(const QString& url, const QByteArray& png)
{
    QList<QPair<QString, QByteArray>>& entries = cache();
    // A URL stored again keeps its place in the order and does not become younger. Only a new URL
    // can push out the oldest entry.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].first == url) {
            entries[i].second = png;
            return;
        }
    }
    if (entries.size() >= PdfThumbnail::kCacheSize)
        entries.removeFirst();
    entries.append({url, png});
}

// The askers of each URL whose load is under way.
QHash<QString, std::vector<std::function<void(const QImage&)>>>& waiting()
{
    static QHash<QString, std::vector<std::function<void(const QImage&)>>> askers;
    return askers;
}

// The first page of the PDF behind `url` as PNG, then in the cache; none on any failure.
QCoro::Task<std::optional<QByteArray>> firstPagePng(std::shared_ptr<BackendClient> client, QString url)
{
    std::optional<QByteArray> png;
    // Nothing may escape from here: answerRequests would stop before taking its askers out of the
    // table, and later askers of that URL would join the list without starting a load.
    try {
        QCoro::Task<std::optional<QByteArray>> downloading = downloadStoredPdfBytes(std::move(client), url);
        const std::optional<QByteArray> pdf = co_await downloading;
        if (pdf)
            png = firstPdfPageAsPng(*pdf, PdfThumbnail::kDotsPerInch);
    } catch (...) {
        // Any failure gives none.
    }
    if (png)
        store(url, *png);
    co_return png;
}

// Loads once for everyone asking for `url` now.
QCoro::Task<void> answerRequests(std::shared_ptr<BackendClient> client, QString url)
{
    QCoro::Task<std::optional<QByteArray>> loading = firstPagePng(std::move(client), url);
    const std::optional<QByteArray> png = co_await loading;
    const QImage page = png ? QImage::fromData(*png, "PNG") : QImage();
    // The list leaves the table before the callbacks run, so one that calls request for the same
    // URL does not change the list being walked.
    const std::vector<std::function<void(const QImage&)>> askers = waiting().take(url);
    for (const auto& done : askers) {
        if (done)
            done(page);
    }
}

} // namespace

PdfThumbnail::PdfThumbnail(QString url, std::shared_ptr<BackendClient> client, ImageFit fit, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), client_(std::move(client)), fit_(fit)
{
    load();
}

PdfThumbnail::~PdfThumbnail()
{
    // Ends the tokens of fetches still under way, so that they leave the destroyed widget alone.
    alive_.expire();
}

void PdfThumbnail::setUrl(QString url)
{
    if (url == url_)
        return;
    url_ = std::move(url);
    // Cleared before loading, so that the old page does not stand for the new URL while it is
    // fetched.
    image_ = QImage();
    update();
    load();
}

std::optional<QByteArray> PdfThumbnail::cachedPng(const QString& url)
{
    for (const auto& entry : cache()) {
        if (entry.first == url)
            return entry.second;
    }
    return std::nullopt;
}

int PdfThumbnail::cachedCount()
{
    return int(cache().size());
}

void PdfThumbnail::clearCache()
{
    cache().clear();
    waiting().clear();
}

QImage PdfThumbnail::cachedImage(const QString& url)
{
    const std::optional<QByteArray> png = cachedPng(url);
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

void PdfThumbnail::request(const QString& url, std::shared_ptr<BackendClient> client,
                           std::function<void(const QImage&)> done)
{
    // A cached page is answered before request returns, whereas a load may answer later; callers
    // must be ready for both.
    if (const std::optional<QByteArray> png = cachedPng(url)) {
        if (done)
            done(QImage::fromData(*png, "PNG"));
        return;
    }
    if (!client) {
        if (done)
            done(QImage());
        return;
    }
    // Only the first asker of a URL starts a load. Those who come while it runs just join the
    // list, and the client they passed goes unused.
    auto& askers = waiting()[url];
    askers.push_back(std::move(done));
    if (askers.size() == 1)
        detach(answerRequests(std::move(client), url));
}


void PdfThumbnail::load()
{
    // From the constructor, a cached picture emits loaded before anyone can connect, so a creator
    // has to look at image() as well.
    if (const std::optional<QByteArray> png = cachedPng(url_)) {
        show(*png);
        return;
    }
    detach(fetch(this, alive_.token(), client_, url_));
}

// Static, with its own copies of client and URL, because the coroutine can outlive the widget.
QCoro::Task<void> PdfThumbnail::fetch(PdfThumbnail* self, LifeGuard::Token alive, std::shared_ptr<BackendClient> client,
                                      QString url)
{
    QCoro::Task<std::optional<QByteArray>> loading = firstPagePng(std::move(client), url);
    const std::optional<QByteArray> png = co_await loading;
    if (!png)
        co_return;
    // The token is tested first, as self may be gone. The URL test drops a late answer: after a
    // change from A to B, the page of A is in the cache but is not shown here.
    if (alive && self->url_ == url)
        self->show(*png);
}

void PdfThumbnail::show(const QByteArray& png)
{
    image_ = QImage::fromData(png, "PNG");
    update();
    // Bytes that do not decode leave the placeholder in place and emit nothing.
    if (!image_.isNull())
        emit loaded();
}

void PdfThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = rect();
    if (image_.isNull()) {
        painter.fillRect(box, ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 51));
        PracticeIcon::paint(painter, box, kDocumentSymbol, kSymbolSize, ThemeHelpers::onPrimary());
        return;
    }
    painter.fillRect(box, ThemeHelpers::white());
    paintFittedImage(painter, image_, box, fit_);
}
