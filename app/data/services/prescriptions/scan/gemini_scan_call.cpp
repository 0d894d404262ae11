/*
 * Sends a compressed image to the scan function of the backend and turns its JSON answer into Qt
 * values. Failures end as an empty result: an exception is caught and logged, and a refusal
 * additionally carries the backend's own text if it gave one.
 */
#include "app/data/services/prescriptions/scan/gemini_scan_call.h"

#include <limits>

#include <QVariantList>

#include "app/data/services/prescriptions/scan/scan_image_utils.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace gemini_scan {

namespace {

// Built outside the coroutine: g++ 12 cannot keep braced initialisers of string literals in its frame.
Row requestBody(const Request& request, const QString& imageBase64)
{
    Row body = Row::object();
    body["type"] = request.type.toStdString();
    body["image_base64"] = imageBase64.toStdString();
    if (!request.publicOfficeId.isEmpty())
        body["public_office_id"] = request.publicOfficeId.toStdString();
    return body;
}

// The non-blank "error" text of a refusal; empty otherwise.
QString refusalText(const Row& data)
{
    if (!data.is_object())
        return {};
    // The body of a refusal is not guaranteed to have this shape, so a missing or non-text "error"
    // yields no text.
    const auto error = data.find("error");
    if (error == data.end() || !error->is_string())
        return {};
    return rowString(*error).trimmed();
}

} // namespace

// Recurses through objects and arrays. The order of the number checks matters, because an unsigned
// number also counts as an integer.
QVariant toVariant(const Row& value)
{
    if (value.is_object()) {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    if (value.is_array()) {
        QVariantList list;
        for (const Row& entry : value)
            list.append(toVariant(entry));
        return list;
    }
    if (value.is_string())
        return rowString(value);
    if (value.is_boolean())
        return value.get<bool>();
    // Above the qint64 maximum the integer conversion below would not hold the value; as a double
    // it keeps its size but may lose its last digits.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return double(value.get<quint64>());
    if (value.is_number_integer()) {
        const qint64 number = value.get<qint64>();
        // So 42 becomes an int, while 3000000000 stays a qint64.
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return number;
    }
    if (value.is_number())
        return value.get<double>();
    return {};
}

void logScanError(std::exception_ptr error)
{
    devLog(u"Error invoking gemini_scan: "_s + describeError(error));
}

// The parameters are taken by value because the coroutine may suspend; references could outlive
// the caller's objects.
QCoro::Task<AiScanMap> scan(std::shared_ptr<BackendClient> client, QByteArray bytes, Request request)
{
    std::exception_ptr failure;
    FunctionResponse response;
    try {
        devLog(request.startLogLine);
        // Inside the try, so that an exception from the compression ends like a failed call.
        const QString imageBase64 = ScanImageUtils::compressToBase64(bytes, 90, 1600);
        if (request.logCompressedSize)
            devLog(u"Compressed size "_s + QString::number(imageBase64.size()));
        response = co_await client->invoke(u"gemini_scan"_s, requestBody(request, imageBase64));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logScanError(failure);
        co_return AiScanMap{};
    }
    if (response.status != 200) {
        devLog(u"gemini_scan failed: "_s + QString::number(response.status) + u' ' + compactJson(response.data));
        co_return AiScanMap{std::nullopt, refusalText(response.data)};
    }
    // Looking up "data" is valid only on an object, and this runs outside the try, hence the check
    // first. A missing key gives null, which the next check turns into no result.
    const Row data = response.data.is_object() ? response.data.value("data", Row()) : Row();
    if (!data.is_object())
        co_return AiScanMap{};
    co_return AiScanMap{toVariant(data).toMap(), {}};
}

} // namespace gemini_scan
