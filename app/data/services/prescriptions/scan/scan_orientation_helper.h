#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "app/data/services/prescriptions/scan/scan_image_utils.h"

class BackendClient;

// Asks the backend's AI whether a photo of a document is mirrored (taken through a front camera, scanned
// from the back) and undoes it.
class ScanOrientationHelper {
public:
    explicit ScanOrientationHelper(std::shared_ptr<BackendClient> client);
    virtual ~ScanOrientationHelper();

    // The mirrored-back JPEG (changed) when the backend says the photo is mirrored; otherwise, and on any
    // failure, the bytes as given (not changed). Never throws.
    virtual QCoro::Task<FlippedImage> correctMirroring(QByteArray bytes);

private:
    std::shared_ptr<BackendClient> client_;
};
