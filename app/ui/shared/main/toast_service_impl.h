#pragma once

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/main/toast_widget.h"
#include "platform/time/scheduler.h"

// Writes the developer line, reports errors to the installed crash reporting and shows the toast in the
// context window's ToastOverlay; toasts close on `scheduler`.
class ToastServiceImpl final : public ToastService {
public:
    explicit ToastServiceImpl(Scheduler& scheduler = Scheduler::system());

    void logInfo(QWidget* context, const QString& message, std::optional<QColor> accentColor = std::nullopt) override;
    void logWarning(QWidget* context, const QString& message) override;
    void logError(QWidget* context, const QString& message) override;
    void logBlocked(QWidget* context, const QString& message) override;
    void logInfoWithAction(QWidget* context, const QString& message, const QString& actionLabel,
                           std::function<void()> onAction, std::optional<QString> secondaryLabel = std::nullopt,
                           std::function<void()> onSecondary = {}) override;

    // Asked at every error toast: while it answers true, the toast names the unreachable practice server
    // as the cause (unreachableServerText()).
    void setServerUnreachable(std::function<bool()> unreachable);
    static QString unreachableServerText();

private:
    void show(QWidget* context, ToastContent content);

    Scheduler& scheduler_;
    std::function<bool()> serverUnreachable_;
};
