#pragma once

// Profile pictures of users and therapists: public images of the practice in the storage bucket
// "branding", under the practice's folder, read back through their public URL (not encrypted, never
// signed). Before the upload a plain border is trimmed away and, where needed, the picture is shrunk and
// re-encoded so that the image widgets can always draw it.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;
class ImagePicker;
class OfficeIdSource;

// A picked picture: its bytes and the file name's extension without the dot.
struct PickedImage {
    QByteArray bytes;
    std::optional<QString> extension;
};

class OfficeImageUploader {
public:
    static const QString kBucket; // "branding"
    static constexpr qsizetype kShrinkAboveBytes = 524288;
    static constexpr int kMaxSide = 1024;

    OfficeImageUploader(std::shared_ptr<BackendClient> client, std::shared_ptr<OfficeIdSource> office,
                        std::shared_ptr<ImagePicker> picker);

    // Lets the user pick one picture; none when cancelled, no bytes when the file could not be read
    // (logged). A failure of the dialog itself is passed on.
    QCoro::Task<std::optional<PickedImage>> pickImage();
    // The public URL of the stored picture; none when it is in no format the image widgets draw (logged,
    // nothing stored) or on any failure (logged). Never fails.
    QCoro::Task<std::optional<QString>> upload(QByteArray bytes, QString extension);

    // The content type for a file extension (any case); "image/png" for one it does not know.
    static QString mimeForExtension(const QString& extension);

private:
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<OfficeIdSource> office_;
    std::shared_ptr<ImagePicker> picker_;
};
