#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

class QWidget;

// The one way screens and services tell the user about success, warnings, errors and refused actions.
// Every call writes a developer line first; then, when `context` is given, a German toast appears over
// the context's window and closes by itself after toastReadingTime of its text. `context` stands for
// "where the user is": pass null when there is none, and a QPointer's value from asynchronous work, so a
// screen that has gone shows no toast. Nothing is queued or de-duplicated.
class ToastService {
public:
    virtual ~ToastService() = default;

    // On `accentColor`, or the theme's primary colour.
    virtual void logInfo(QWidget* context, const QString& message, std::optional<QColor> accentColor = std::nullopt) = 0;
    virtual void logWarning(QWidget* context, const QString& message) = 0;
    // Also reported to crash reporting (tag "source" = "error_toast"), with or without a context.
    virtual void logError(QWidget* context, const QString& message) = 0;
    // An action the user's role does not allow.
    virtual void logBlocked(QWidget* context, const QString& message) = 0;
    // One button, or two when both the secondary label and its callback are given. A button runs its
    // callback, then closes the toast.
    virtual void logInfoWithAction(QWidget* context, const QString& message, const QString& actionLabel,
                                   std::function<void()> onAction,
                                   std::optional<QString> secondaryLabel = std::nullopt,
                                   std::function<void()> onSecondary = {}) = 0;
};
