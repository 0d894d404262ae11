#pragma once

// One e-mail to every patient the statistics filters select: a subject and a text (plain or HTML) with
// placeholders that the backend fills per patient, a preview with the practice's name, footer and the
// selection's own values, and one request that sends to the whole selection. The client replaces no
// placeholder in what it sends; only the preview shows values.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_body_format.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/email_placeholder.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"

// What the statistics screen hands over: the selected patients with an address and its filter labels.
struct SelectionEmailArgs {
    std::vector<qint64> patientIds;
    int selectionCount = 0;
    QString ageGroupLabel;
    QString genderLabel;
    QString timeRangeLabel;
};

struct SelectionEmailState {
    bool isSending = false;
    EmailBodyFormat format = EmailBodyFormat::plainText;
    bool operator==(const SelectionEmailState&) const = default;
};

class SelectionEmailViewModel final : public StateViewModel<SelectionEmailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<std::optional<Office>>()> getOffice;
        std::function<QCoro::Task<std::vector<Patient>>(std::vector<qint64>)> getPatientsByIds;
        std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
        // The practice addresses its patients formally.
        bool formalSalutation = false;
        std::shared_ptr<ToastService> toasts;
    };

    // A field's cursor or selection; negative when it has none.
    struct Selection {
        int start = -1;
        int end = -1;
        bool operator==(const Selection&) const = default;
    };
    enum class Field { none, subject, text };

    SelectionEmailViewModel(Dependencies dependencies, SelectionEmailArgs args, QObject* parent = nullptr);
    ~SelectionEmailViewModel() override;

    const SelectionEmailArgs& args() const { return args_; }
    static const QList<EmailPlaceholder>& placeholders();
    TextController& subjectController() const { return *subject_; }
    TextController& textController() const { return *text_; }
    std::shared_ptr<TextController> subjectShared() const { return subject_; }
    std::shared_ptr<TextController> textShared() const { return text_; }

    // The screen is up: loads the practice and the preview patients, once.
    void attachContext();
    const std::optional<Office>& office() const { return office_; }
    const std::vector<Patient>& previewPatients() const { return previewPatients_; }

    PlaceholderValues previewOverrides() const;
    QString previewSubject() const;
    QString previewBodyHtml() const;
    std::optional<QString> previewFooterHtml() const;
    QString previewRecipientTitle() const;
    QString previewAvatarLabel() const;
    QString previewRecipientEmailLine() const;

    // The fields report focus and cursor; nothing re-renders.
    void setFocusedField(Field field) { focused_ = field; }
    Field focusedField() const { return focused_; }
    void setSelection(Field field, Selection selection);
    Selection selection(Field field) const { return field == Field::subject ? subjectSelection_ : textSelection_; }
    // Into the subject when it has the focus, else into the text: over the selection (none: at the end),
    // the cursor right after the token.
    void insertPlaceholder(const QString& token);
    // Converts the text to the other format; the cursor at its end.
    void setFormat(EmailBodyFormat format);

    // True when the backend answered with counters (the screen closes, also when some mails failed);
    // every failure toasts with its reason and keeps the input.
    QCoro::Task<bool> send();

private:
    QCoro::Task<void> loadOfficePreviewData();
    void insertInto(Field field, const QString& token);

    Dependencies dependencies_;
    SelectionEmailArgs args_;
    std::shared_ptr<TextController> subject_;
    std::shared_ptr<TextController> text_;
    Field focused_ = Field::none;
    Selection subjectSelection_;
    Selection textSelection_;
    std::optional<Office> office_;
    std::vector<Patient> previewPatients_;
    bool previewRequested_ = false;
};

// The toast text for the counters of a send answer (with the mail server's reason for the first failed
// mail) and whether it is an error; throws on a counter that is neither a number nor absent.
struct SelectionEmailOutcome {
    QString message;
    bool failed = false;
};
SelectionEmailOutcome selectionEmailOutcome(const Row& answer);
