#pragma once

#include <optional>

#include <QColor>

class QWidget;

struct HelpChatOptions {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    // Opens straight into the feedback form.
    bool feedbackMode = false;
};

// Opens the in-app help chat over the window of `context`. The chat itself comes with the communication
// screens; until then this only writes a developer line.
void openHelpChat(QWidget* context, HelpChatOptions options = {});
