/*
 * Sorts attachment bytes by their leading signature and picks a route to an embeddable picture:
 * PNG and JPEG pass straight through, a PDF goes to the page renderer, the rest to Qt's image
 * reader. Both converting helpers catch what is thrown, log it and answer none, so a broken
 * attachment costs the document its picture and nothing more.
 */
#include "app/data/documents/pdf/pdf_safe_image_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "app/data/documents/pdf/pdf_raster.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kPdfDotsPerInch = 150.0;

// `minimum` can exceed the signature's length: PNG is matched on 4 bytes but needs 8, so a 6-byte
// input that starts like a PNG goes on to the decoder.
bool startsWith(const QByteArray& bytes, qsizetype minimum, QByteArrayView signature)
{
    return bytes.size() >= minimum && bytes.startsWith(signature);
}

bool isPng(const QByteArray& bytes)
{
    return startsWith(bytes, 8, "\x89PNG");
}

bool isJpeg(const QByteArray& bytes)
{
    return startsWith(bytes, 3, "\xFF\xD8\xFF");
}

bool isPdf(const QByteArray& bytes)
{
    return startsWith(bytes, 5, "%PDF-");
}

std::optional<QByteArray> firstPageAsPng(const QByteArray& pdf)
{
    try {
        return firstPdfPageAsPng(pdf, kPdfDotsPerInch);
    } catch (...) {
        devLog(u"⚠️ PDF-Anhang konnte nicht gerendert werden: "_s + describeError(std::current_exception()));
        return std::nullopt;
    }
}

std::optional<QByteArray> decodedAsPng(QByteArray bytes)
{
    try {
        // The buffer reads from `bytes` itself, so the parameter must not be moved from or changed
        // while the reader works.
        QBuffer input(&bytes);
        input.open(QIODevice::ReadOnly);
        QImageReader reader(&input);
        if (!reader.canRead()) {
            devLog(u"ℹ️ Anhang ist kein lesbares Bild — wird ausgelassen."_s);
            return std::nullopt;
        }
        const QImage picture = reader.read();
        // Caught just below, so a failed decode also ends as a log entry and none.
        if (picture.isNull())
            throw FormatError(reader.errorString());
        return pngBytes(picture);
    } catch (...) {
        devLog(u"⚠️ Bild konnte nicht umgewandelt werden: "_s + describeError(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<QByteArray>> pdfSafeImageBytes(QByteArray bytes)
{
    if (bytes.size() < 4)
        co_return std::nullopt;
    if (isPng(bytes) || isJpeg(bytes))
        co_return bytes;
    if (isPdf(bytes))
        co_return firstPageAsPng(bytes);
    co_return decodedAsPng(std::move(bytes));
}
