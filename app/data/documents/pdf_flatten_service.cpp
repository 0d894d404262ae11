/*
 * Sends a PDF as Base64 to a backend function and unpacks the answer. A thrown call, a status
 * outside 200 to 299 and an unusable body are each logged and end in returning the input
 * unchanged, so the returned bytes carry no sign of whether flattening took place.
 */
#include "app/data/documents/pdf_flatten_service.h"

#include <optional>
#include <utility>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

std::optional<QByteArray> flattenedBytesFrom(const Row& data)
{
    if (!data.is_object())
        return std::nullopt;
    const auto value = data.find("pdf_base64");
    if (value == data.end() || !value->is_string())
        return std::nullopt;
    const QByteArray text = rowString(*value).toLatin1();
    if (text.isEmpty())
        return std::nullopt;
    // By default Qt skips invalid characters, which would turn a damaged answer into wrong bytes;
    // aborting yields none instead. A valid text such as "JVBERi0=" decodes to "%PDF-".
    QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

PdfFlattenService::PdfFlattenService(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<QByteArray> PdfFlattenService::flatten(QByteArray pdf)
{
    FunctionResponse response;
    try {
        Row body = Row::object();
        // toBase64 leaves `pdf` as it was. It must not be moved from here, because each failure
        // path below returns it.
        body["pdf_base64"] = pdf.toBase64().toStdString();
        response = co_await client_->invoke(u"flatten_pdf"_s, std::move(body));
    } catch (...) {
        devLog(u"⚠️ flatten_pdf fehlgeschlagen: "_s + describeError(std::current_exception()));
        co_return pdf;
    }
    // A refusal of the function (not available here, a bad request) is a failure like a thrown one.
    if (response.status < 200 || response.status > 299) {
        // A text under "error" is logged in preference to the bare status number; a body that is
        // no object falls back to the status.
        const Row error = response.data.is_object() ? response.data.value("error", Row()) : Row();
        devLog(u"⚠️ flatten_pdf fehlgeschlagen: "_s
               + (error.is_string() ? rowString(error) : u"status "_s + QString::number(response.status)));
        co_return pdf;
    }
    std::optional<QByteArray> flattened = flattenedBytesFrom(response.data);
    if (!flattened) {
        devLog(u"⚠️ flatten_pdf: keine Antwort, Original wird hochgeladen"_s);
        co_return pdf;
    }
    co_return std::move(*flattened);
}
