#pragma once

#include <vector>

#include <QString>

#include "app/data/services/notify/toast_service.h"

// Records what would have been shown.
class FakeToastService final : public ToastService {
public:
    std::vector<QString> shown;

    void logInfo(QWidget*, const QString& message, std::optional<QColor>) override { shown.push_back(QStringLiteral("info: ") + message); }
    void logWarning(QWidget*, const QString& message) override { shown.push_back(QStringLiteral("warning: ") + message); }
    void logError(QWidget*, const QString& message) override { shown.push_back(QStringLiteral("error: ") + message); }
    void logBlocked(QWidget*, const QString& message) override { shown.push_back(QStringLiteral("blocked: ") + message); }
    void logInfoWithAction(QWidget*, const QString& message, const QString&, std::function<void()>,
                           std::optional<QString>, std::function<void()>) override
    {
        shown.push_back(QStringLiteral("action: ") + message);
    }
};
