/*
 * Gathers the context for the help chat, then shows the dialog and waits for it to finish. A
 * detached coroutine reads the screen label and role, awaits a screenshot and passes all of it to
 * showHelpChatDialog, which adds the services and creates the dialog. Keys followed in the dialog
 * come back through navigateTo to the root router. A guarded pointer remembers the latest dialog
 * so that other code can reach it.
 */
#include "app/ui/shared/views/help/open_help_chat.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/feedback_service.h"
#include "app/ui/shared/main/screen_capture.h"
#include "app/ui/shared/views/help/help_chat_dialog.h"
#include "app/ui/shared/views/help/help_navigation.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// Returned by reference so that the caller can assign to it. The QPointer turns null by itself
// when the dialog is destroyed.
QPointer<HelpChatDialog>& lastDialog()
{
    static QPointer<HelpChatDialog> dialog;
    return dialog;
}

QString currentScreenLabel()
{
    // An exception while asking the router ends as "unbekannt" too, so a failed label does not
    // keep the chat from opening.
    try {
        AppRouter* router = AppRouter::root();
        if (!router)
            return u"unbekannt"_s;
        const std::optional<PageRouteInfo> top = router->top();
        if (!top || top->name.isEmpty())
            return u"unbekannt"_s;
        return screenLabelForRoute(top->name);
    } catch (...) {
        return u"unbekannt"_s;
    }
}

QString currentRole()
{
    ServiceLocator& locator = getIt();
    const std::shared_ptr<AppLockService> lock = locator.getSharedIfRegistered<AppLockService>();
    return dbValue(lock ? lock->state().effectiveRole() : UserRole::admin);
}

void navigateTo(const QString& key)
{
    // The root router is looked up when a key is followed, not when the dialog is created, so no
    // router pointer is held while the chat is open.
    followHelpNavKey(key, [](const PageRouteInfo& route) {
        if (AppRouter* router = AppRouter::root())
            router->navigate(route);
    });
}

// Both parameters are taken by value because the coroutine outlives the call that started it. The
// QPointer reveals whether the widget was destroyed during the wait.
QCoro::Task<void> collectAndShow(QPointer<QWidget> context, HelpChatOptions options)
{
    // Label and role are read before the first suspension, so they describe the screen from which
    // the chat was opened, even if the user moves on during the capture.
    const QString screen = currentScreenLabel();
    const QString role = currentRole();
    QCoro::Task<std::optional<QByteArray>> capturing = captureCurrentScreen();
    const std::optional<QByteArray> screenshot = co_await capturing;
    // The widget may have gone while the screenshot was taken; then no chat is shown.
    if (!context)
        co_return;
    // functionName is not set here and keeps its default, "help_assistant".
    QCoro::Task<void> shown = showHelpChatDialog(context, {.onNavigate = navigateTo,
                                                           .role = role,
                                                           .screenLabel = screen,
                                                           .screenshot = screenshot,
                                                           .feedbackMode = options.feedbackMode,
                                                           .backgroundColor = options.backgroundColor,
                                                           .foregroundColor = options.foregroundColor});
    co_await std::move(shown);
}

} // namespace

void openHelpChat(QWidget* context, HelpChatOptions options)
{
    detach(collectAndShow(QPointer<QWidget>(context), std::move(options)));
}

QCoro::Task<void> showHelpChatDialog(QWidget* context, ShowHelpChatOptions options)
{
    ServiceLocator& locator = getIt();
    HelpChatDialog::Services services{
        .assistant = locator.getSharedIfRegistered<HelpAssistantService>(),
        .feedback = locator.getSharedIfRegistered<FeedbackService>(),
        .toasts = locator.getSharedIfRegistered<ToastService>(),
    };
    // The parent is the top-level window, not the context widget itself, so destroying just that
    // widget leaves the dialog alive. A null context gives a dialog without a parent.
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new HelpChatDialog({.screenLabel = options.screenLabel,
                                       .role = options.role,
                                       .onNavigate = std::move(options.onNavigate),
                                       .backgroundColor = options.backgroundColor,
                                       .foregroundColor = options.foregroundColor,
                                       .functionName = options.functionName,
                                       .screenshot = options.screenshot,
                                       .feedbackMode = options.feedbackMode},
                                      std::move(services), window);
    // Closing also deletes the dialog, which is what resets the pointer stored next.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    lastDialog() = dialog;
    // open() returns at once; the coroutine then suspends until the dialog emits finished, without
    // blocking the event loop.
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
}

// Null before the first chat and once the latest dialog is destroyed. The pointer follows the
// object's existence, not its visibility.
HelpChatDialog* openHelpChatDialog()
{
    return lastDialog().data();
}
