#pragma once

// What the document tests share: PDFs made on the spot, a PdfOutput that records instead of printing, and
// the embedded backend's storage on a fake clock.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFileDialog>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/documents/pdf/pdf_output.h"
#include "backend/local_backend.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/support/fake_time.h"

namespace documents_test {

// A task that needs no time, to its end; its error is rethrown.
template<class T>
T settled(QCoro::Task<T> task)
{
    FakeClock clock;
    FakeScheduler scheduler{clock};
    return lumrik::test::runOnFakeTime(scheduler, std::move(task), std::chrono::milliseconds(0));
}

// Whether each channel is within `tolerance` of the wanted colour.
inline bool isNearColour(QRgb pixel, QColor want, int tolerance = 6)
{
    return std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance
           && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
}

// The file dialog shown now, or null.
inline QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// An A4 PDF whose pages are filled with the colours, in order.
inline QByteArray colouredPagesPdf(const QList<QColor>& colours)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < colours.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), colours[i]);
    }
    painter.end();
    return pdf;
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

// The embedded backend on a fake clock, with a service client that stores objects as the program would.
struct StorageWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    std::shared_ptr<LocalBackend> client{backend->newServiceClient()};

    template<class T>
    T await(QCoro::Task<T> task)
    {
        return lumrik::test::runOnFakeTime(scheduler, std::move(task));
    }

    // Stores `bytes` at bucket/path, encrypted where the program encrypts that path; its object URL.
    QString store(const QString& bucket, const QString& path, const QByteArray& bytes)
    {
        await(client->upload(bucket, path, bytesForUpload(bucket, path, bytes), UploadOptions{}));
        return client->publicUrl(bucket, path);
    }

    // The storage downloads the backend received.
    int downloads() const
    {
        int count = 0;
        for (const LoggedRequest& request : backend->controls().requests()) {
            if (request.kind == RequestKind::Storage && request.operation == u"download")
                ++count;
        }
        return count;
    }
};

} // namespace documents_test
