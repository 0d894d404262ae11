/*
 * Sends a small copy of the photo to the backend, asks whether it is mirrored and flips the
 * full-size photo if so. Every other answer and every error leads back to the bytes as given, so a
 * scan can go on without this step.
 */
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

namespace {

Row detectionBody(const QString& imageBase64)
{
    Row body = Row::object();
    body["image_base64"] = imageBase64.toStdString();
    return body;
}

// Whether the answer says mirrored: only a boolean "mirrored" of a 200 answer counts.
bool isMirrored(const FunctionResponse& response)
{
    if (response.status != 200) {
        devLog(u"gemini_detect_mirror failed: "_s + QString::number(response.status) + u' '
               + compactJson(response.data));
        return false;
    }
    // The shape is checked step by step because the answer comes from outside: a list, a missing
    // key or the text "true" all count as not mirrored.
    if (!response.data.is_object())
        return false;
    const auto mirrored = response.data.find("mirrored");
    return mirrored != response.data.end() && mirrored->is_boolean() && mirrored->get<bool>();
}

QCoro::Task<FlippedImage> correct(std::shared_ptr<BackendClient> client, QByteArray bytes)
{
    std::exception_ptr failure;
    try {
        // A small picture is enough to tell the reading direction.
        const QString detection = ScanImageUtils::compressToBase64(bytes, 70, 800);
        const FunctionResponse response = co_await client->invoke(u"gemini_detect_mirror"_s, detectionBody(detection));
        // The flip works on the original bytes, not on the 800-pixel copy, so the later scan keeps
        // the full resolution.
        if (isMirrored(response))
            co_return ScanImageUtils::flipHorizontal(bytes);
        co_return FlippedImage{bytes, false};
    } catch (...) {
        // Bytes that do not decode also end here, since compressing the detection copy throws for
        // them before the backend is called.
        failure = std::current_exception();
    }
    devLog(u"correctMirroring failed; using original bytes: "_s + describeError(failure));
    co_return FlippedImage{bytes, false};
}

} // namespace

ScanOrientationHelper::ScanOrientationHelper(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

ScanOrientationHelper::~ScanOrientationHelper() = default;

QCoro::Task<FlippedImage> ScanOrientationHelper::correctMirroring(QByteArray bytes)
{
    return correct(client_, std::move(bytes));
}
