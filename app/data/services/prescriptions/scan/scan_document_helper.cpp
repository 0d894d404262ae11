/*
 * Runs the shared backend scan with type "document" and turns the answering map into a kind plus
 * its fields. A refusal by the backend keeps its text on the way to the caller, while an answer of
 * the wrong shape is logged and ends as an empty result.
 */
#include "app/data/services/prescriptions/scan/scan_document_helper.h"

#include "app/data/services/prescriptions/scan/gemini_scan_call.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Throws FormatError for a kind that is present but no text.
ScanDocumentResult documentFrom(QVariantMap data)
{
    // The kind is a copy, so the map can be moved into the result afterwards; "type" also stays in
    // the data. Missing and null both give "unknown", whereas a number or a list throws.
    const QVariant type = data.value(u"type"_s);
    if (type.isValid() && !type.isNull() && type.typeId() != QMetaType::QString)
        throw FormatError(u"gemini_scan: \"type\" is no text: "_s + QString::fromUtf8(type.typeName()));
    const QString kind = type.isValid() && !type.isNull() ? type.toString() : u"unknown"_s;
    return ScanDocumentResult{kind, std::move(data)};
}

QCoro::Task<AiScanResult<ScanDocumentResult>> scanDocument(std::shared_ptr<BackendClient> client, QByteArray bytes)
{
    gemini_scan::Request request;
    request.type = u"document"_s;
    request.startLogLine = u"Start unified scan: "_s + QString::number(bytes.size()) + u" bytes"_s;
    AiScanMap answer = co_await gemini_scan::scan(std::move(client), std::move(bytes), std::move(request));
    if (!answer.value)
        co_return AiScanResult<ScanDocumentResult>{std::nullopt, std::move(answer.failureText)};
    // The FormatError from documentFrom is caught here, so the caller gets none without a failure
    // text instead of an exception.
    try {
        co_return AiScanResult<ScanDocumentResult>{documentFrom(std::move(*answer.value)), {}};
    } catch (...) {
        gemini_scan::logScanError(std::current_exception());
    }
    co_return AiScanResult<ScanDocumentResult>{};
}

} // namespace

ScanDocumentHelper::ScanDocumentHelper(std::shared_ptr<BackendClient> client) : client_(std::move(client)) {}

QCoro::Task<AiScanResult<ScanDocumentResult>> ScanDocumentHelper::scan(QByteArray bytes)
{
    return scanDocument(client_, std::move(bytes));
}
