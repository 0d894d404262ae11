#pragma once

// What the device, audit and media tests share: a practice-id source and image and file pickers the test controls,
// the uploads the backend saw, and pictures made on the spot.

#include <optional>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSize>
#include <QStringList>

#include "app/data/services/office/file_picker.h"
#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/office_id_source.h"
#include "backend/local_backend_controls.h"
#include "platform/errors/errors.h"

namespace media_test {

// The current practice as the test sets it; counts the lookups.
class FakeOfficeIds final : public OfficeIdSource {
public:
    explicit FakeOfficeIds(std::optional<qint64> id) : id(id) {}

    QCoro::Task<qint64> getOfficeId() override
    {
        ++lookups;
        if (!id)
            throw StateError(QStringLiteral("Keine Praxis gefunden."));
        co_return *id;
    }
    QCoro::Task<std::optional<qint64>> getOfficeIdOrNull() override
    {
        ++lookups;
        co_return std::optional<qint64>(id);
    }

    std::optional<qint64> id;
    int lookups = 0;
};

// A picker whose user picks `next` (nullopt: cancels).
class FakeImagePicker final : public ImagePicker {
public:
    std::optional<PickedImageFile> next;

    QCoro::Task<std::optional<PickedImageFile>> pickImageFile() override
    {
        co_return std::optional<PickedImageFile>(next); // a copy: QCoro would move from the member
    }
};

// A file picker whose user picks `next` (nullopt: cancels); keeps the extensions asked for.
class FakeFilePicker final : public FilePicker {
public:
    std::optional<PickedImageFile> next;
    std::vector<QStringList> asked;

    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList extensions) override
    {
        asked.push_back(extensions);
        co_return std::optional<PickedImageFile>(next);
    }
};

// The storage upload requests the backend saw, in order.
inline std::vector<LoggedRequest> storageUploadRequests(const LocalBackendControls& controls)
{
    std::vector<LoggedRequest> found;
    for (const LoggedRequest& request : controls.requests()) {
        if (request.kind == RequestKind::Storage && request.operation == u"upload")
            found.push_back(request);
    }
    return found;
}

// Their parameters: path, content type, cache control, overwrite.
inline std::vector<Row> storageUploads(const LocalBackendControls& controls)
{
    std::vector<Row> found;
    for (const LoggedRequest& request : storageUploadRequests(controls))
        found.push_back(request.params);
    return found;
}

// A picture of random pixels (so that encoders cannot shrink it much), the same for the same seed.
inline QImage noiseImage(int width, int height, QImage::Format format = QImage::Format_RGB32, quint32 seed = 7)
{
    QImage image(width, height, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline QSize imageSize(const QByteArray& bytes)
{
    return QImage::fromData(bytes).size();
}

// The start of an HEIC file: no codec here reads it.
inline QByteArray heicBytes()
{
    QByteArray bytes("\x00\x00\x00\x18" "ftypheic\x00\x00\x00\x00mif1heic", 24);
    bytes.append(QByteArray(4000, '\x5a'));
    return bytes;
}

} // namespace media_test
