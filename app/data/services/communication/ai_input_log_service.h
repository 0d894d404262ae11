#pragma once

// What users typed into the AI-assisted free-text fields, one `ai_field_input` row per call, so that the
// practice can review these inputs later. Best effort: a failure is logged and never reaches the caller.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;
class OfficeIdSource;

class AiInputLogService {
public:
    AiInputLogService(std::shared_ptr<BackendClient> client, std::shared_ptr<OfficeIdSource> office);

    // Writes the trimmed input under the feature's source key ("appointment_finder", "working_hours", …);
    // nothing for an empty input or when it repeats the last written one of the same source.
    QCoro::Task<void> log(QString source, QString input);

private:
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<OfficeIdSource> office_;
    // Source + "|" + input of the last row written; kept only after a successful insert, so a failed one
    // is tried again.
    std::optional<QString> lastKey_;
};
