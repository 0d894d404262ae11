/*
 * Logs the request with its feedback mode as "ja" or "nein" and opens no window.
 */
#include "app/ui/shared/main/open_help_chat.h"

#include "platform/log/dev_log.h"

void openHelpChat(QWidget*, HelpChatOptions options)
{
    devLog(QStringLiteral("⚠️ Hilfe-Chat noch nicht verfügbar (Feedback-Modus: %1)")
               .arg(options.feedbackMode ? QStringLiteral("ja") : QStringLiteral("nein")));
}
