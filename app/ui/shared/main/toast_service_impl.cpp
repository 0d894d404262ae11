/*
 * Turns each message into a ToastContent and hands it to the overlay of the context widget's
 * window. The public methods differ in the kind, the colours, the actions and what they record
 * besides the toast; they all write a developer line and end in show(). The line and, for errors,
 * the crash report come before show(), so they happen even when no widget is there to show the
 * toast over.
 */
#include "app/ui/shared/main/toast_service_impl.h"

#include <QWidget>

#include "app/ui/shared/main/toast_overlay.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/utils/toast_reading_time.h"
#include "platform/crash/crash_reporting.h"
#include "platform/log/dev_log.h"

// The scheduler is kept by reference and each toast keeps a pointer to it, so it must outlive this
// service and its toasts.
ToastServiceImpl::ToastServiceImpl(Scheduler& scheduler) : scheduler_(scheduler) {}

void ToastServiceImpl::logInfo(QWidget* context, const QString& message, std::optional<QColor> accentColor)
{
    devLog(QStringLiteral("show info toast: ") + message);
    show(context, {.kind = ToastKind::info,
                   .message = message,
                   .background = accentColor.value_or(ThemeHelpers::primaryColor()),
                   .foreground = ThemeHelpers::onPrimary(),
                   .autoCloseAfter = toastReadingTime(message),
                   .actions = {}});
}

void ToastServiceImpl::logWarning(QWidget* context, const QString& message)
{
    devLog(QStringLiteral("show warning toast: ") + message);
    // Warning, error and blocked toasts share the same colours; only the icon drawn for the kind
    // tells them apart.
    show(context, {.kind = ToastKind::warning,
                   .message = message,
                   .background = ThemeHelpers::error(),
                   .foreground = ThemeHelpers::onPrimary(),
                   .autoCloseAfter = toastReadingTime(message),
                   .actions = {}});
}

void ToastServiceImpl::setServerUnreachable(std::function<bool()> unreachable)
{
    // An empty function turns the check off: logError() tests it before calling.
    serverUnreachable_ = std::move(unreachable);
}

QString ToastServiceImpl::unreachableServerText()
{
    return QStringLiteral("Der Praxisserver ist nicht erreichbar.");
}

void ToastServiceImpl::logError(QWidget* context, const QString& given)
{
    // A failure while the server is gone says so: a bare "failed" would send the user to retry in vain.
    const QString message = serverUnreachable_ && serverUnreachable_() ? given + u' ' + unreachableServerText() : given;
    devLog(QStringLiteral("❌ ") + message);
    // Reports the joined text, so the report also tells whether the server was unreachable at the
    // time.
    CrashReporting::reportQuietly([&](CrashReporting& reporter) {
        reporter.captureMessage(message, CrashReporting::Level::Error,
                                {{QStringLiteral("source"), QStringLiteral("error_toast")}});
    });
    show(context, {.kind = ToastKind::error,
                   .message = message,
                   .background = ThemeHelpers::error(),
                   .foreground = ThemeHelpers::onPrimary(),
                   .autoCloseAfter = toastReadingTime(message),
                   .actions = {}});
}

void ToastServiceImpl::logBlocked(QWidget* context, const QString& message)
{
    // Only a developer line here: unlike logError(), a blocked action is not sent to crash
    // reporting.
    devLog(QStringLiteral("🚫 ") + message);
    show(context, {.kind = ToastKind::blocked,
                   .message = message,
                   .background = ThemeHelpers::error(),
                   .foreground = ThemeHelpers::onPrimary(),
                   .autoCloseAfter = toastReadingTime(message),
                   .actions = {}});
}

void ToastServiceImpl::logInfoWithAction(QWidget* context, const QString& message, const QString& actionLabel,
                                         std::function<void()> onAction, std::optional<QString> secondaryLabel,
                                         std::function<void()> onSecondary)
{
    devLog(QStringLiteral("show info toast with action: ") + message);
    std::vector<ToastAction> actions{{actionLabel, std::move(onAction)}};
    // A second button needs both its label and its handler; with one of them missing the toast
    // keeps a single button, which the widget puts beside the text instead of under it.
    if (secondaryLabel && onSecondary)
        actions.push_back({*secondaryLabel, std::move(onSecondary)});
    show(context, {.kind = ToastKind::info,
                   .message = message,
                   .background = ThemeHelpers::primaryColor(),
                   .foreground = ThemeHelpers::onPrimary(),
                   .autoCloseAfter = toastReadingTime(message, true),
                   .actions = std::move(actions)});
}

void ToastServiceImpl::show(QWidget* context, ToastContent content)
{
    // Without a context there is no window to find an overlay for, so the toast is dropped.
    if (!context)
        return;
    ToastOverlay::of(context)->showToast(std::move(content), scheduler_);
}
