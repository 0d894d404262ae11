/*
 * Loads a PDF from memory, renders it page by page, paints each page onto an opaque white image
 * and passes that to a callback which can stop the loop. The first-page helper is built on this
 * loop and on the PNG encoder, so it passes on the errors of both.
 */
#include "app/data/documents/pdf/pdf_raster.h"

#include <QBuffer>
#include <QMetaEnum>
#include <QPainter>
#include <QPdfDocument>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

int renderPdfPages(const QByteArray& pdf, double dotsPerInch, const std::function<bool(int, const QImage&)>& onPage)
{
    // QBuffer needs a non-const array, hence the copy. Array and buffer are declared before the
    // document, so they outlive it while it reads from them.
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready) {
        const char* error = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(int(document.error()));
        throw FormatError(u"PDF not loaded: "_s + QString::fromLatin1(error ? error : "Unknown"));
    }
    const int pages = document.pageCount();
    for (int index = 0; index < pages; ++index) {
        // Page sizes are in points of 1/72 inch: at 150 dpi a page of 595 x 842 points becomes
        // 1240 x 1754 pixels, rounded.
        const QSize size = (document.pagePointSize(index) * (dotsPerInch / 72.0)).toSize();
        const QImage page = document.render(index, size);
        if (page.isNull())
            throw StateError(u"PDF page not rendered"_s);
        QImage paper(page.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, page);
        painter.end();
        if (!onPage(index, paper))
            break;
    }
    return pages;
}

std::optional<QByteArray> firstPdfPageAsPng(const QByteArray& pdf, double dotsPerInch)
{
    QImage first;
    renderPdfPages(pdf, dotsPerInch, [&first](int, const QImage& page) {
        // Answering false ends the loop after page 0; `first` stays null only when there was no
        // page to hand over.
        first = page;
        return false;
    });
    if (first.isNull())
        return std::nullopt;
    return pngBytes(first);
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        throw StateError(u"PNG encoding failed"_s);
    return png;
}
