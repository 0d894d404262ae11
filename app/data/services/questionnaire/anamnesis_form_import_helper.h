#pragma once

// Turns a paper anamnesis form (a photograph or a PDF) into form fields through the backend's analysis.
// Photographs are re-encoded as JPEG (quality 90, longer side at most 1600 pixels) to bound the request;
// PDFs go as they are. Every failure ends in none with a developer-log line, never in an exception.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include "app/data/entities/anamnesis_form_field.h"
#include "platform/backend/backend_client.h"
#include "platform/values/row.h"

struct AnamnesisFormImportResult {
    QList<AnamnesisFormField> fields;
    // The questions the analysis left out, as it reports them.
    QStringList skipped;
};

class AnamnesisFormImportHelper {
public:
    static constexpr int kMaxImageSide = 1600;
    static constexpr int kJpegQuality = 90;

    // The id of the i-th field kept in one import.
    using IdFor = std::function<QString(int index)>;

    explicit AnamnesisFormImportHelper(std::shared_ptr<BackendClient> client);
    virtual ~AnamnesisFormImportHelper();

    QCoro::Task<std::optional<AnamnesisFormImportResult>> analyzeImage(QByteArray image, IdFor idFor,
                                                                       bool skipComplaintQuestions);
    QCoro::Task<std::optional<AnamnesisFormImportResult>> analyzePdf(QByteArray pdf, IdFor idFor,
                                                                     bool skipComplaintQuestions);

    // The JPEG bytes a photograph is sent as; throws std::runtime_error "Could not decode image".
    static QByteArray compressImage(const QByteArray& image);
    // None when the data is no map or its "fields" no list; throws when "options" or "skipped" is present
    // but no list.
    static std::optional<AnamnesisFormImportResult> parseResponse(const Row& data, const IdFor& idFor);

protected:
    // The server function's answer to one request body.
    virtual QCoro::Task<FunctionResponse> callAnalysis(Row body);

private:
    QCoro::Task<std::optional<AnamnesisFormImportResult>> invoke(QByteArray base64, QString mimeType, IdFor idFor,
                                                                 bool skipComplaintQuestions);

    std::shared_ptr<BackendClient> client_;
};
