#pragma once

// Drawn avatars made by the backend's AI function "gemini_avatar" from a description of the person and an
// accent colour. Every failure (refused call, error status, missing or broken picture) is logged and
// answers none; the embedded backend has no AI service and always refuses.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class BackendClient;

class AvatarGeneratorService {
public:
    static const QString kFunction; // "gemini_avatar"

    explicit AvatarGeneratorService(std::shared_ptr<BackendClient> client);

    // `accentColor`: "#" and six hexadecimal digits. A description under 3 characters (trimmed) answers none
    // without a request.
    QCoro::Task<std::optional<QByteArray>> generate(QString accentColor, QString description);

private:
    std::shared_ptr<BackendClient> client_;
};
