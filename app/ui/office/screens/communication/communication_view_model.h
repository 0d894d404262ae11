#pragma once

// The communication screen's model: live copies of the practice's e-mail templates, sent-mail rows,
// patients, practice row and letter dispatches, and every list the screen shows derived from them on
// read (the grouped sent-mail entries and their search texts are kept until the rows, patients or sort
// change). The two actions on a failed e-mail, the review feedback of patients and the practice's e-mail
// footer (viewed, edited by hand or drafted by the AI text function, saved as its one column).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include "app/data/entities/email_template.h"
#include "app/data/entities/email_template_definition.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"
#include "app/data/services/access/office_permissions.h"
#include "app/data/services/communication/patient_review_feedback.h"
#include "app/ui/office/screens/communication/communication_entries.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/change_notifier.h"
#include "platform/reactive/stream.h"

class BackendClient;
class UniversalEntityService;

struct CommunicationState {
    bool isLoading = true;
    bool isSavingFooterHtml = false;
    bool isEditingFooterHtml = false;
    std::vector<EmailTemplate> emailTemplates;
    std::vector<SentEmail> sentEmails;
    std::vector<Patient> patients;
    std::optional<Office> office;
    std::vector<LetterDispatch> letterDispatches;
    QSet<QString> letterFilters;
    bool showLetterFilter = false;
    // Bumped with every list from a stream: the lists are compared by this, not row by row.
    qint64 revision = 0;

    bool operator==(const CommunicationState& other) const
    {
        return revision == other.revision && isLoading == other.isLoading
            && isSavingFooterHtml == other.isSavingFooterHtml && isEditingFooterHtml == other.isEditingFooterHtml
            && letterFilters == other.letterFilters && showLetterFilter == other.showLetterFilter;
    }
};

class CommunicationViewModel final : public StateViewModel<CommunicationState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<EmailTemplate>> emailTemplates;
        Stream<std::vector<SentEmail>> sentEmails;
        // Deleted patients are left out here.
        Stream<std::vector<Patient>> patients;
        Stream<std::optional<Office>> office;
        Stream<std::vector<LetterDispatch>> letterDispatches;
        // The rights of the person at the device; none grants nothing.
        std::optional<Stream<OfficePermissions>> permissions;
        // The practice's messaging switch; on when none.
        std::shared_ptr<ValueNotifier<bool>> messagingEnabled;
        std::function<QCoro::Task<bool>()> getMessagingEnabled;
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<UniversalEntityService> entities;
        std::function<QCoro::Task<std::vector<PatientReviewFeedbackEntry>>()> loadReviewFeedback;
        std::function<QCoro::Task<void>(qint64)> dismissReviewFeedback;
        // The practice addresses patients formally ("Sie").
        std::function<bool()> isFormalSalutation;
        // Writes only these columns of the practice row; false when nothing was written.
        std::function<QCoro::Task<bool>(qint64 officeId, Row fields)> updateOfficeFields;
        // A footer drafted by the AI text function from a description; none for no draft, fails when the
        // call fails.
        std::function<QCoro::Task<std::optional<QString>>(QString description)> generateFooter;
        std::shared_ptr<ToastService> toasts;
    };

    explicit CommunicationViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~CommunicationViewModel() override;

    bool isAdmin() const { return isAdmin_; }
    bool messagingEnabled() const { return messagingEnabled_; }
    const std::optional<QString>& sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    const std::shared_ptr<TextController>& sentEmailSearchController() const { return sentEmailSearch_; }
    const std::shared_ptr<TextController>& pendingMailSearchController() const { return pendingMailSearch_; }
    const std::shared_ptr<TextController>& letterSearchController() const { return letterSearch_; }
    const std::vector<PatientReviewFeedbackEntry>& reviewFeedback() const { return reviewFeedback_; }
    bool reviewFeedbackLoading() const { return reviewFeedbackLoading_; }

    const std::vector<SentEmailListEntry>& sentEmailEntries() const;
    // Into sentEmailEntries(): valid until the rows, the patients or the sort change.
    std::vector<const SentEmailListEntry*> filteredSentEmailEntries() const;
    // Positions in sentEmailEntries() of the entries the search keeps, in order.
    std::vector<int> filteredSentEmailIndexes() const;
    const std::vector<SentEmail>& pendingMailApprovals() const;
    std::vector<SentEmail> filteredPendingMailApprovals() const;
    const std::vector<LetterListEntry>& letterEntries() const;
    std::vector<LetterListEntry> filteredLetterEntries() const;
    const std::vector<SentEmail>& pendingLetters() const;
    int failedEmailsCount() const;
    QString letterPatientName(const SentEmail& email) const;

    // The text of a built-in template: the practice's row by identifier, else by title, else the default
    // in the practice's salutation.
    QString resolveTemplateText(const EmailTemplateDefinition& definition) const;

    void toggleLetterFilter(const QString& key, bool selected);
    void toggleLetterFilterRow();
    void sortSentEmails(std::optional<QString> column, bool ascending);

    QCoro::Task<bool> retryFailedEmail(SentEmail email, QString address);
    QCoro::Task<bool> ignoreFailedEmail(SentEmail email);
    QCoro::Task<void> loadReviewFeedback();
    QCoro::Task<void> dismissReviewFeedback(PatientReviewFeedbackEntry entry);

    // --- E-mail footer ---
    // The footer for the practice's salutation, used when none is stored.
    QString defaultFooterHtml() const;
    // The stored footer (trimmed) when not editing; while editing the typed text unless it is blank.
    QString footerHtmlPreview() const;
    const std::shared_ptr<TextController>& footerHtmlController() const { return footerHtml_; }
    void startEditingFooterHtml();
    void cancelEditingFooterHtml();
    QCoro::Task<void> saveFooterHtml();
    // Puts a drafted footer into the field for review (editing on); false with a toast when none came.
    QCoro::Task<bool> generateFooterFromDescription(QString description);

    // Ends the messaging listener as well (hides the base's dispose, which does not know it).
    void dispose();

private:
    enum Source { templatesSource, sentEmailsSource, patientsSource, officeSource, sourceCount };
    void markLoaded(Source source, const std::function<void(CommunicationState&)>& store);
    void loadFailed(Source source, const QString& toast);
    void invalidateEntries() { entriesValid_ = false; }
    void setAdmin(bool admin);
    QString resolveFooterHtml(const std::optional<Office>& office) const;
    void syncFooterHtmlController(const std::optional<Office>& office);

    Dependencies d_;
    bool loaded_[sourceCount] = {};
    bool isAdmin_ = false;
    bool permissionsSeen_ = false;
    bool messagingEnabled_ = true;
    std::optional<QString> sortColumn_;
    bool sortAscending_ = false;
    std::shared_ptr<TextController> sentEmailSearch_;
    std::shared_ptr<TextController> pendingMailSearch_;
    std::shared_ptr<TextController> letterSearch_;
    std::vector<PatientReviewFeedbackEntry> reviewFeedback_;
    bool reviewFeedbackLoading_ = true;
    Subscription messagingListener_;
    std::shared_ptr<TextController> footerHtml_;
    bool footerHtmlFilled_ = false;
    // The grouped entries and their lower-cased search texts, kept until the rows, patients or sort change.
    mutable bool entriesValid_ = false;
    mutable std::vector<SentEmailListEntry> entries_;
    mutable std::vector<QString> entryTexts_;
    // The other lists and the count, kept for one state revision.
    struct Derived {
        qint64 revision = -1;
        std::vector<SentEmail> held;
        std::vector<LetterListEntry> letters;
        std::vector<SentEmail> openLetters;
        int failed = 0;
    };
    const Derived& derived() const;
    mutable Derived derived_;
};
