#include "app/ui/shared/views/pdf/pdf_thumbnail.h"

#include <utility>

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

} // namespace

PdfThumbnail::PdfThumbnail(QString url, std::shared_ptr<BackendClient> client, ImageFit fit, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), client_(std::move(client)), fit_(fit)
{
    load();
}

PdfThumbnail::~PdfThumbnail()
{
    alive_.expire();
}

void PdfThumbnail::setUrl(QString url)
{
    if (url == url_)
        return;
    url_ = std::move(url);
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
}

void PdfThumbnail::load()
{
    if (const std::optional<QByteArray> png = cachedPng(url_)) {
        show(*png);
        return;
    }
    detach(fetch(this, alive_.token(), client_, url_));
}

QCoro::Task<void> PdfThumbnail::fetch(PdfThumbnail* self, LifeGuard::Token alive, std::shared_ptr<BackendClient> client,
                                      QString url)
{
    std::optional<QByteArray> png;
    try {
        const std::optional<QByteArray> pdf = co_await downloadStoredPdfBytes(std::move(client), url);
        if (pdf)
            png = firstPdfPageAsPng(*pdf, kDotsPerInch);
    } catch (...) {
        // Any failure keeps the placeholder.
    }
    if (!png)
        co_return;
    store(url, *png);
    if (alive && self->url_ == url)
        self->show(*png);
}

void PdfThumbnail::show(const QByteArray& png)
{
    image_ = QImage::fromData(png, "PNG");
    update();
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
