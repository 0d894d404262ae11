#pragma once

// A mail as its recipient will see it, inside a section: the sender's round avatar with name and address
// (or a display name and a second line), the date on the right, the subject, the body and, when there is
// one, the practice footer in a rounded box. Updated in place by setValues.

#include <optional>

#include <QString>
#include <QWidget>

class MailAvatar;
class MailHtmlView;
class QLabel;
class TextBodySmall;
class TextTitleMedium;
class TextTitleSmall;

class EmailPreviewCard final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString senderName;
        QString senderAddress;
        QString subject;
        QString bodyHtml;
        std::optional<QString> footerHtml;
        std::optional<QString> dateText;
        QString cardTitle;
        std::optional<QString> avatarText;
        std::optional<QString> displayName;
        std::optional<QString> secondLine;
        int secondLineMaxLines = 1;
        bool operator==(const Values&) const = default;
    };

    explicit EmailPreviewCard(Values values, QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return values_; }

    // The avatar's text: the given one, else the sender's initials.
    QString avatarLabel() const;
    MailHtmlView* body() const { return body_; }
    // Hidden without a footer.
    MailHtmlView* footer() const { return footer_; }
    QWidget* footerBox() const { return footerBox_; }
    QLabel* subjectLabel() const { return subject_; }

private:
    void render();

    Values values_;
    bool rendered_ = false;
    MailAvatar* avatar_ = nullptr;
    TextTitleSmall* name_ = nullptr;
    TextBodySmall* secondLine_ = nullptr;
    TextBodySmall* date_ = nullptr;
    QLabel* subject_ = nullptr;
    MailHtmlView* body_ = nullptr;
    QWidget* footerBox_ = nullptr;
    MailHtmlView* footer_ = nullptr;
};
