#pragma once

// One sent e-mail as the recipient saw it: the header with avatar, recipients and send time, the subject,
// the body with the practice footer apart, and the invoice it carried to download. Read-only.

#include <memory>
#include <vector>

#include <QTextBrowser>
#include <QWidget>

#include "app/ui/office/screens/communication/sent_email_detail_view_model.h"
#include "app/ui/office/screens/shared/sent_email_recipient_info.h"

class ButtonSecondary;
class DetailScreen;
class QLabel;
class QStackedWidget;

// Rich text that follows no link and loads nothing from outside; as tall as its text.
class MailHtmlView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit MailHtmlView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    void setMailHtml(const QString& html, const QString& styleSheet);
    // The mail text's font (16 px where it names no pixel size) and colour.
    void setTextLook(QFont font, const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

// The round avatar of a mail's sender or recipients: the label on the secondary colour.
class MailAvatar final : public QWidget {
public:
    MailAvatar(QString label, int size, QWidget* parent = nullptr);
    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};

// The rounded, thinly framed box around a mail's practice footer.
QWidget* makeMailFooterBox(const QString& objectName, int radius, const QColor& textColor, MailHtmlView* footer);

class SentEmailDetailScreen final : public QWidget {
    Q_OBJECT
public:
    struct Arguments {
        SentEmail email;
        QString patientName;
        std::vector<SentEmailRecipientInfo> recipients;
        bool isBulk = false;
        bool hasPersonalizedBody = false;
    };

    SentEmailDetailScreen(std::shared_ptr<SentEmailDetailViewModel> viewModel, Arguments arguments,
                          QWidget* parent = nullptr);
    ~SentEmailDetailScreen() override;

    SentEmailDetailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    QString titleText() const;
    QString initialsText() const;
    QString recipientLine() const;
    QString sendTimeText() const;
    // Null without such a part.
    MailHtmlView* body() const { return body_; }
    MailHtmlView* footer() const { return footer_; }
    QLabel* personalizedNote() const { return note_; }
    ButtonSecondary* downloadButton() const { return download_; }

private:
    void render();

    std::shared_ptr<SentEmailDetailViewModel> viewModel_;
    Arguments arguments_;
    DetailScreen* detail_ = nullptr;
    MailHtmlView* body_ = nullptr;
    MailHtmlView* footer_ = nullptr;
    QLabel* note_ = nullptr;
    QStackedWidget* downloadSlot_ = nullptr;
    ButtonSecondary* download_ = nullptr;
};
