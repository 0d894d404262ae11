#pragma once

// What the document tests share without a backend: pictures made on the spot, colour checks, where review
// pictures go, and a PdfOutput that records instead of printing.

#include <cstdlib>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

#include "app/data/documents/pdf/pdf_output.h"
#include "platform/errors/errors.h"

namespace documents_test {

// Where a review picture goes: the build's tests/screenshots/, made when missing.
inline QString screenshotPath(const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// Whether each channel is within `tolerance` of the wanted colour.
inline bool isNearColour(QRgb pixel, QColor want, int tolerance = 6)
{
    return std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance
           && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
}

inline QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage filledImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What a document would have printed, shared or saved. `printFails` / `shareFails` make the calls throw;
// `saveAnswer` is what the user does in the save dialog.
class RecordingPdfOutput final : public PdfOutput {
public:
    struct Call {
        QString kind; // "print", "share", "save"
        QString name; // job name, file name or suggested name
        QString title;
        QStringList extensions;
        QByteArray bytes;
    };
    std::vector<Call> calls;
    bool printFails = false;
    bool shareFails = false;
    bool saveAnswer = true;

    QCoro::Task<void> print(QByteArray pdf, QString jobName) override
    {
        if (printFails)
            throw StateError(QStringLiteral("Kein Drucker eingerichtet."));
        calls.push_back({QStringLiteral("print"), jobName, {}, {}, pdf});
        co_return;
    }
    QCoro::Task<void> share(QByteArray pdf, QString fileName) override
    {
        if (shareFails)
            throw StateError(QStringLiteral("Teilen nicht möglich"));
        calls.push_back({QStringLiteral("share"), fileName, {}, {}, pdf});
        co_return;
    }
    QCoro::Task<bool> saveFile(QString title, QString suggestedName, QStringList extensions, QByteArray bytes) override
    {
        calls.push_back({QStringLiteral("save"), suggestedName, title, extensions, bytes});
        co_return saveAnswer;
    }
};

} // namespace documents_test
