#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "platform/values/row.h"

class BackendClient;

// The flattened PDF of the function's answer: the Base64 decoding of a non-empty text under "pdf_base64"
// of an object; none for anything else (not an object, missing, not a text, empty, not valid Base64).
std::optional<QByteArray> flattenedBytesFrom(const Row& data);

// Flattens a PDF (form fields and annotations burnt into the pages) through the backend server function
// "flatten_pdf", so that a filed document looks the same in every viewer. Never fails: without a usable
// answer the caller gets its own bytes back and files the original.
class PdfFlattenService {
public:
    explicit PdfFlattenService(std::shared_ptr<BackendClient> client);

    QCoro::Task<QByteArray> flatten(QByteArray pdf);

private:
    std::shared_ptr<BackendClient> client_;
};
