#include "app/data/services/prescriptions/scan/scan_pdf_helper.h"

#include <QBuffer>
#include <QImage>
#include <QMetaEnum>
#include <QPainter>
#include <QPdfDocument>

#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kDotsPerInch = 200.0;

// Loading from memory completes at once; the document is read before this returns.
std::optional<QByteArray> renderFirstPage(QByteArray pdf)
{
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready) {
        const char* error = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(int(document.error()));
        throw FormatError(u"PDF not loaded: "_s + QString::fromLatin1(error ? error : "Unknown"));
    }
    if (document.pageCount() < 1)
        return std::nullopt;
    const QSize size = (document.pagePointSize(0) * (kDotsPerInch / 72.0)).toSize();
    const QImage page = document.render(0, size);
    if (page.isNull())
        throw FormatError(u"PDF page not rendered"_s);
    // The renderer leaves the paper transparent; a picture of the page is read and shrunk to JPEG later,
    // where transparency turns black.
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    painter.end();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!paper.save(&out, "PNG"))
        throw StateError(u"PNG encoding failed"_s);
    return png;
}

} // namespace

namespace ScanPdfHelper {

QCoro::Task<std::optional<QByteArray>> firstPageAsImage(QByteArray pdf)
{
    try {
        co_return renderFirstPage(std::move(pdf));
    } catch (...) {
        devLog(u"⚠️ PDF konnte nicht gerendert werden: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace ScanPdfHelper
