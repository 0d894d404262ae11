#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>

class BackendClient;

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
