#pragma once

// Asks the AI server function to rewrite a treatment report and cleans its answer of code fences, the
// heading it likes to add and placeholder lines.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;

class ReportImproverHelper {
public:
    explicit ReportImproverHelper(std::shared_ptr<BackendClient> client);

    // The cleaned text; none when the answer holds no text. Fails when the function answers with another
    // status than 200 ("gemini_text failed: " + status) or cannot be called.
    QCoro::Task<std::optional<QString>> improveReport(QString text, QString finding);

    static QString sanitizeOutput(const QString& raw);

private:
    std::shared_ptr<BackendClient> client_;
};
