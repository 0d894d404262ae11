/*
 * Stands in for the toast service in tests: nothing is drawn, and each call adds one text to a
 * common list, prefixed with its kind, so wording and order can be checked. Calling a kept
 * callback presses that button.
 */
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QString>

#include "app/data/services/notify/toast_service.h"

// Records what would have been shown.
class FakeToastService final : public ToastService {
public:
    std::vector<QString> shown;
    // The buttons of the latest toast with actions, by label.
    std::map<QString, std::function<void()>> lastActions;

    void logInfo(QWidget*, const QString& message, std::optional<QColor>) override { shown.push_back(QStringLiteral("info: ") + message); }
    void logWarning(QWidget*, const QString& message) override { shown.push_back(QStringLiteral("warning: ") + message); }
    void logError(QWidget*, const QString& message) override { shown.push_back(QStringLiteral("error: ") + message); }
    void logBlocked(QWidget*, const QString& message) override { shown.push_back(QStringLiteral("blocked: ") + message); }
    void logInfoWithAction(QWidget*, const QString& message, const QString& actionLabel, std::function<void()> onAction,
                           std::optional<QString> secondaryLabel, std::function<void()> onSecondary) override
    {
        shown.push_back(QStringLiteral("action: ") + message);
        // Without this, a second button of an earlier toast would still be found after a toast
        // that has only one.
        lastActions.clear();
        lastActions[actionLabel] = std::move(onAction);
        // A second button needs both its label and its callback; with one of them missing it is
        // left out.
        if (secondaryLabel && onSecondary)
            lastActions[*secondaryLabel] = std::move(onSecondary);
    }
};
