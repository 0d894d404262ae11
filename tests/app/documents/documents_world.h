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
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "app/data/crypto/storage_crypto.h"
#include "backend/local_backend.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/documents/document_test_support.h"
#include "tests/support/coloured_pages_pdf.h"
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

// The file dialog shown now, or null.
inline QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

using ::colouredPagesPdf;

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
