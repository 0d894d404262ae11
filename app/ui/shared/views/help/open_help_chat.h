#pragma once

// Opening the in-app help chat: from the rail's help button, the floating help button and, straight in
// its feedback view, from the statistics.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;
class HelpChatDialog;

struct HelpChatOptions {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    // Opens straight into the feedback form.
    bool feedbackMode = false;
};

// Collects what the chat sends along (the label of the top route, "unbekannt" when there is none; the
// role of the person at the device; a screenshot of the current screen, taken before the chat covers it)
// and shows the chat over the window of `context`. A navigation key of an answer opens its area through
// the root router, with its tab requested when the key names one.
void openHelpChat(QWidget* context, HelpChatOptions options = {});

struct ShowHelpChatOptions {
    std::function<void(const QString& key)> onNavigate;
    QString role;
    QString screenLabel;
    std::optional<QByteArray> screenshot;
    bool feedbackMode = false;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    QString functionName = QStringLiteral("help_assistant");
};

// Shows the chat as a modal dialog over the window of `context` (a click beside it closes it), with the
// services of the service locator; completes when it closed.
QCoro::Task<void> showHelpChatDialog(QWidget* context, ShowHelpChatOptions options);

// The chat shown last, while it is open.
HelpChatDialog* openHelpChatDialog();
