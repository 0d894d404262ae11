#pragma once

// The help chat ("KI-Hilfe"): a modal frameless dialog over the main window in which the user asks how the
// program works and the assistant answers; a second view takes a feedback or error report with an optional
// screenshot. A conversation is short, so the list is a scroll area of bubble widgets; an answer is shown
// as plain text with only its "**" pieces bold (nothing else of it is ever read as markup), and a
// navigation tag in it becomes a button that closes the chat and opens that area.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include "app/data/services/communication/help_chat_message.h"
#include "app/data/services/communication/help_assistant_service.h"

class BaseText;
class FeedbackService;
class KitButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SwitchDefault;
class ToastService;
class TypingDots;

struct HelpChatDialogOptions {
    QString screenLabel;
    QString role;
    // Called with an answer's navigation key after the dialog closed.
    std::function<void(const QString& key)> onNavigate;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    QString functionName = HelpAssistantService::kDefaultFunction;
    std::optional<QByteArray> screenshot;
    bool feedbackMode = false;
};

struct HelpChatDialogServices {
    std::shared_ptr<HelpAssistantService> assistant;
    std::shared_ptr<FeedbackService> feedback;
    std::shared_ptr<ToastService> toasts;
};

class HelpChatDialog final : public QDialog {
    Q_OBJECT
public:
    using Options = HelpChatDialogOptions;
    using Services = HelpChatDialogServices;

    static inline const QString kGreeting =
        QStringLiteral("Hallo! Ich bin die lumrik-Hilfe. Frag mich, wie etwas in der App funktioniert.");
    static inline const QString kFailure =
        QStringLiteral("Entschuldigung, das hat gerade nicht geklappt. Bitte versuche es erneut.");
    // Said once, in place of the greeting, when this installation has no assistant: a retry cannot help.
    static inline const QString kAbsent =
        QStringLiteral("Auf dieser Installation gibt es keine KI-Hilfe. Für Fragen, Wünsche oder einen Fehler "
                       "nutze bitte „Feedback / Fehler melden“.");
    static inline const QString kFeedbackTitle = QStringLiteral("Feedback / Fehler melden");
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 640;

    // An answer as shown: the text without its tags, and the first tag's key (lower-cased) and label.
    struct ParsedGoto {
        QString text;
        std::optional<QString> key;
        QString label;
    };
    static ParsedGoto parseGoto(const QString& message);
    // The text HTML-escaped with its whitespace kept (pre-wrap), the pieces between "**" marks bold.
    static QString richMessage(const QString& text);

    HelpChatDialog(Options options, Services services, QWidget* window);
    ~HelpChatDialog() override;

    const QList<HelpChatMessage>& messages() const { return messages_; }
    bool isBusy() const { return busy_; }
    bool isFeedbackMode() const { return feedbackMode_; }
    bool isSendingFeedback() const { return sendingFeedback_; }
    QString title() const;
    QWidget* card() const { return card_; }
    QLineEdit* questionField() const { return question_; }
    KitButton* sendButton() const { return sendButton_; }
    KitButton* backButton() const { return backButton_; }
    KitButton* closeButton() const { return closeButton_; }
    KitButton* feedbackEntryButton() const { return feedbackEntry_; }
    QPlainTextEdit* feedbackField() const { return feedbackField_; }
    SwitchDefault* attachSwitch() const { return attachSwitch_; }
    QLabel* screenshotPreview() const { return screenshotPreview_; }
    KitButton* submitButton() const { return submitButton_; }
    QScrollArea* messageList() const { return scroll_; }
    // The text labels of the bubbles, oldest first (the typing dots are no bubble).
    QList<QLabel*> bubbleTexts() const;
    // The navigation buttons under the answers, oldest first.
    QList<KitButton*> gotoButtons() const;
    TypingDots* typingDots() const { return typingDots_; }

    // The "Senden" button's work; a blank question or a running one does nothing.
    QCoro::Task<void> send();
    // The "Absenden" button's work; a blank text or a running report does nothing.
    QCoro::Task<void> submitFeedback();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* header();
    QWidget* aiDisclaimer();
    QWidget* buildMessageList();
    QWidget* inputBar();
    QWidget* buildFeedbackEntryButton();
    QWidget* feedbackView();
    QWidget* bubble(const HelpChatMessage& message);
    void appendMessage(const HelpChatMessage& message);
    void setBusy(bool busy);
    void setFeedbackMode(bool feedbackMode);
    void setSendingFeedback(bool sending);
    void showScreenshot();
    // The chat without question field: only the absent-assistant line and the way to the feedback form.
    void showAssistantAbsent();
    void scrollToEnd();
    void placeCard();

    Options options_;
    Services services_;
    QColor accent_;
    QColor background_;
    QList<HelpChatMessage> messages_;
    bool busy_ = false;
    bool feedbackMode_;
    bool attachScreenshot_ = true;
    bool sendingFeedback_ = false;

    QWidget* card_ = nullptr;
    QWidget* headerIcon_ = nullptr;
    QWidget* headerGap_ = nullptr;
    QWidget* disclaimer_ = nullptr;
    QWidget* inputBar_ = nullptr;
    KitButton* backButton_ = nullptr;
    KitButton* closeButton_ = nullptr;
    BaseText* title_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* bubbles_ = nullptr;
    QList<QLabel*> bubbleTexts_;
    QList<KitButton*> gotoButtons_;
    QPointer<QWidget> typingRow_;
    TypingDots* typingDots_ = nullptr;
    QLineEdit* question_ = nullptr;
    KitButton* sendButton_ = nullptr;
    KitButton* feedbackEntry_ = nullptr;
    QPlainTextEdit* feedbackField_ = nullptr;
    SwitchDefault* attachSwitch_ = nullptr;
    QLabel* screenshotPreview_ = nullptr;
    KitButton* submitButton_ = nullptr;
    QPointer<QObject> scrollAnimation_;
};
