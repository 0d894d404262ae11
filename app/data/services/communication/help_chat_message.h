#pragma once

#include <QString>

#include "platform/values/row.h"

// One line of the help chat: a question typed by the user, or an answer of the assistant (the greeting and
// the failure line included). An answer keeps its navigation tag here; only the display drops it.
struct HelpChatMessage {
    bool isUser = false;
    QString text;

    // {"role": "user" | "assistant", "text": …}, as the assistant function reads the conversation.
    Row toApiJson() const
    {
        return Row{{"role", isUser ? "user" : "assistant"}, {"text", text.toStdString()}};
    }

    bool operator==(const HelpChatMessage&) const = default;
};
