#pragma once

// The editor of one e-mail template: the text (the controller is its one source), its format (plain text
// or HTML; switching converts the text), the placeholders of the template to insert at the cursor, the
// preview with sample values and the practice's own name and footer, and saving as the practice's live
// template of that identifier (a soft-deleted one counts as none, so a new row is written).

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/email_template.h"
#include "app/data/entities/office.h"
#include "app/data/services/communication/email_body_format.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/email_placeholder.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"

struct EmailTemplateDetailState {
    bool isSaving = false;
    EmailBodyFormat format = EmailBodyFormat::plainText;
    bool operator==(const EmailTemplateDetailState&) const = default;
};

class EmailTemplateDetailViewModel final : public StateViewModel<EmailTemplateDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<std::optional<Office>>()> getOffice;
        std::function<QCoro::Task<qint64>()> getOfficeId;
        // The practice's live template of an identifier.
        std::function<QCoro::Task<std::optional<EmailTemplate>>(qint64 officeId, QString identifier)> getByIdentifier;
        // Null: not stored.
        std::function<QCoro::Task<std::optional<EmailTemplate>>(EmailTemplate)> add;
        std::function<QCoro::Task<bool>(EmailTemplate)> update;
        std::shared_ptr<ToastService> toasts;
    };

    // The editor's cursor or selection in the text; negative when the field has none.
    struct Selection {
        int start = -1;
        int end = -1;
        bool operator==(const Selection&) const = default;
    };

    EmailTemplateDetailViewModel(Dependencies dependencies, QString title, QString defaultText,
                                 QObject* parent = nullptr);
    ~EmailTemplateDetailViewModel() override;

    const QString& title() const { return title_; }
    const QString& defaultText() const { return defaultText_; }
    const QList<EmailPlaceholder>& placeholders() const { return placeholders_; }
    TextController& bodyController() const { return *body_; }
    std::shared_ptr<TextController> bodyControllerShared() const { return body_; }
    const std::optional<Office>& office() const { return office_; }
    // Any difference from the text it was opened with, a trailing blank too.
    bool hasChanges() const { return body_->text() != defaultText_; }

    // The screen is up: loads the practice for the preview, once.
    void attachContext();
    // Overrides of the preview's sample values: the practice's own name once known.
    PlaceholderValues previewOverrides() const;
    QString previewBodyHtml() const;
    // None without a practice footer.
    std::optional<QString> previewFooterHtml() const;

    void setFormat(EmailBodyFormat format);
    const Selection& selection() const { return selection_; }
    // The field reports where its cursor is; nothing re-renders.
    void setSelection(Selection selection) { selection_ = selection; }
    // Replaces the selection (no selection: the end of the text) by the token; the cursor after it.
    void insertPlaceholder(const QString& token);

    // True once stored; a failure toasts and keeps the text.
    QCoro::Task<bool> saveTemplate();

private:
    QCoro::Task<void> loadOfficePreviewData();
    QCoro::Task<bool> store(QString body);
    void setText(const QString& text, int cursor);

    Dependencies dependencies_;
    QString title_;
    QString defaultText_;
    QList<EmailPlaceholder> placeholders_;
    std::shared_ptr<TextController> body_;
    Selection selection_;
    std::optional<Office> office_;
    bool officeRequested_ = false;
};
