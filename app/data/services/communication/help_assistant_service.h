#pragma once

// The in-app help assistant: the whole conversation, the screen the user is on, the user's role and the
// practice's form of address go to a server function, which answers one text. Every failure (refused call,
// other status, no text) is logged and answers none; the chat shows its own line for it. A backend without
// an AI service refuses the function as not available here: the service then counts the assistant as
// absent, so the chat says so once instead of inviting retries, and the hint that promises it stays away.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/services/communication/help_chat_message.h"

class BackendClient;

class HelpAssistantService {
public:
    static inline const QString kDefaultFunction = QStringLiteral("help_assistant");

    // `isFormal`: whether the practice addresses its patients formally now (asked at every send).
    // `absent`: known before any call that the backend cannot run the assistant.
    HelpAssistantService(std::shared_ptr<BackendClient> client, std::function<bool()> isFormal, bool absent = false);

    // No assistant on this installation: known from the start or learnt from a refusal.
    bool isAbsent() const { return absent_; }

    // The answer trimmed, or none. `role` is "admin", "therapist" or "receptionist".
    QCoro::Task<std::optional<QString>> sendMessage(QList<HelpChatMessage> messages, QString screen, QString role,
                                                    QString functionName = kDefaultFunction);

private:
    std::shared_ptr<BackendClient> client_;
    std::function<bool()> isFormal_;
    bool absent_;
};
