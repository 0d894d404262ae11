#pragma once

// The view model behind the patient record: one patient (or a new one being typed in), the editor's text
// fields in owned controllers, the edited values and the live lists in the state, and a few plain values
// beside it (role flags, the practice's switches, tab position, the pending preferences).
//
// Decided: every collaborator comes in Dependencies, filled by createPatientDetailViewModel; the lists
// keyed by the patient are functions of its id, so a new patient starts them after its first save. Dialogs
// go through PatientDetailPrompts, focus moves through focusRequested (the screen maps the field to its
// input), every delay through the Scheduler. The held patient row vanishing from the live list (deleted
// here, on another device or merged away) marks the record deleted: the editor closes and nothing is
// written any more, so a stale row can never resurrect the patient.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient_image.h"
#include "app/data/services/devices/insured_person_data.h"
#include "app/data/services/prescriptions/scan/ai_scan_result.h"
#include "app/data/services/access/app_lock_state.h"
#include "app/data/services/access/office_permissions.h"
#include "app/data/services/patients/name_service.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/detail/patient_detail_prompts.h"
#include "app/ui/office/screens/patients/detail/patient_detail_state.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/anamnesis/anamnese_edit_controller.h"
#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/utils/unsaved_changes_guard.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/row.h"

class AddressService;
class AuditActorService;
class BackendClient;
class CardReaderService;
class ImagePicker;
class FilePicker;
class PatientImageService;
class ComplaintService;
class PatientService;
class UniversalEntityService;

// The editor's text fields, in the order the record loads them.
enum class PatientField {
    firstName,
    lastName,
    phone,
    email,
    zip,
    city,
    street,
    houseNumber,
    doctor,
    availability,
    insuranceCompany,
    insuranceNumber,
    insuredPerson,
    notes,
};
inline constexpr std::size_t kPatientFieldCount = 14;

// Puts a patient's stored texts into the form's fields (an absent value as an empty text).
void fillPatientFieldTexts(const Patient& patient, const std::function<TextController&(PatientField)>& field);

class PatientDetailViewModel final : public StateViewModel<PatientDetailState> {
    Q_OBJECT
public:
    template<class T>
    using ForPatient = std::function<Stream<T>(qint64 patientId)>;

    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<PatientService> patients;
        std::shared_ptr<AddressService> address;
        std::shared_ptr<PatientDetailPrompts> prompts;
        // The choice when another device changed the fields the user changed too.
        AskEditConflict resolveEditConflict = askEditConflict;
        std::function<QCoro::Task<qint64>()> officeId;
        // The local tables the record writes beside the backend, and the therapists as stored locally.
        std::function<QCoro::Task<void>(Patient)> storePatientLocally;
        std::function<QCoro::Task<void>(PatientSignature)> storeSignatureLocally;
        std::function<QCoro::Task<std::vector<Therapist>>()> localTherapists;

        // Every row of the practice (the record picks the patient's). Left out: nothing arrives.
        Stream<std::vector<PrescriptionWithDetails>> prescriptions = reactive_detail::endedStream<std::vector<PrescriptionWithDetails>>();
        Stream<std::vector<Invoice>> invoices = reactive_detail::endedStream<std::vector<Invoice>>();
        Stream<std::vector<SentEmail>> sentEmails = reactive_detail::endedStream<std::vector<SentEmail>>();
        Stream<std::vector<PatientReferral>> referrals = reactive_detail::endedStream<std::vector<PatientReferral>>();
        Stream<std::vector<OfficeDocument>> officeDocuments = reactive_detail::endedStream<std::vector<OfficeDocument>>();
        Stream<std::vector<AnamnesisForm>> anamnesisForms = reactive_detail::endedStream<std::vector<AnamnesisForm>>();
        Stream<std::vector<Therapist>> therapists = reactive_detail::endedStream<std::vector<Therapist>>();
        // Patients that are not deleted.
        Stream<std::vector<Patient>> patientRows = reactive_detail::endedStream<std::vector<Patient>>();
        // The patient's own.
        ForPatient<std::vector<AppointmentWithDetails>> appointments;
        ForPatient<std::vector<PainArea>> painAreas;
        ForPatient<std::vector<Complaint>> complaints;
        ForPatient<std::vector<PatientSignature>> signatures;
        ForPatient<std::vector<PatientSignature>> pendingProposals;
        ForPatient<std::vector<PatientSignature>> pendingComplaintProposals;
        Stream<OfficePermissions> permissions = reactive_detail::endedStream<OfficePermissions>();
        Stream<AppLockState> appLock = reactive_detail::endedStream<AppLockState>();
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();

        // The identity-document prefill of a new record (the scan's data without "_prescription_scan").
        std::function<void(Row scanData)> prefillFromIdScanData;
        // Completes a fresh prescription's treatments for its type (asks which ones).
        std::function<QCoro::Task<PrescriptionWithDetails>(QWidget* context, PrescriptionWithDetails prescription)>
            ensureTreatments;
        std::function<void(QWidget* context, PageRouteInfo route)> navigate;

        // The patient's photos, videos and documents; without the service the record has none.
        std::shared_ptr<PatientImageService> images;
        std::shared_ptr<FilePicker> filePicker;
        std::shared_ptr<ImagePicker> imagePicker;
        std::shared_ptr<CardReaderService> cardReader;
        // The AI scan of an identity document or business card.
        std::function<QCoro::Task<AiScanMap>(QByteArray bytes)> scanPatientId;
        // Records a usage event.
        std::function<void(QString event, Row properties)> track;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
        // The review of the patient's questionnaire proposals: new complaints, and the source marker on
        // the patient writes it takes over (without it the writes go unmarked).
        std::shared_ptr<ComplaintService> complaintService;
        std::shared_ptr<AuditActorService> auditActor;
    };

    struct Arguments {
        std::optional<PatientWithDetails> patient;
        bool focusPhone = false;
        std::optional<QString> initialSearchName;
        std::optional<Row> prefilledScanData;
    };

    PatientDetailViewModel(Dependencies dependencies, Arguments arguments, QObject* parent = nullptr);
    ~PatientDetailViewModel() override;

    // --- Editor ---
    TextController& field(PatientField which) const { return *fields_[std::size_t(which)]; }
    std::shared_ptr<TextController> fieldController(PatientField which) const { return fields_[std::size_t(which)]; }
    AnamneseEditController& anamneseEditController() { return anamnese_; }
    const std::map<QString, Row>& pendingPreferences() const { return pendingPreferences_; }

    // --- Plain values ---
    bool isTherapist() const { return isTherapist_; }
    bool canDeleteRecords() const { return canDeleteRecords_; }
    bool gkvEnabled() const { return gkvEnabled_; }
    bool allowsPrivateInsurance() const { return allowsPrivateInsurance_; }
    const std::optional<Office>& office() const { return office_; }
    const std::optional<Row>& pendingPrescriptionScan() const { return pendingPrescriptionScan_; }
    int activeTab() const { return activeTab_; }
    int tabJumpCounter() const { return tabJumpCounter_; }
    std::optional<int> tabStartIndex() const { return tabStartIndex_; }
    bool isSaving() const { return isSaving_; }
    // The held patient vanished from the live list after it was seen: deleted or merged away.
    bool patientDeleted() const { return patientDeleted_; }

    // --- Derived values ---
    bool canMergePatients() const;
    bool isSingleTherapistPractice() const;
    int failedEmailsCount() const;
    int missingReportCount() const;
    int incompletePrescriptionCount() const;
    int consentPendingCount() const;
    std::vector<PatientSignature> actionableMasterDataProposals() const;
    std::vector<PatientSignature> actionableComplaintProposals() const;
    int actionableProposalCount() const;
    int patientMissingFieldCount() const;
    int stammdatenBadgeCount() const;
    bool hasUnsavedChanges() const;
    std::optional<PatientWithDetails> patientWithPendingPreferences() const;

    // --- Life cycle ---
    // The screen hands itself over for dialogs and toasts, and its discard guard becomes the process's.
    void attachContext(QWidget* context);
    void setActiveTab(int index);
    void jumpToTab(int index);
    // Whether leaving is allowed; asks when the open editor holds changes.
    QCoro::Task<bool> discardGuard();
    void confirmDiscardUnsavedChanges();
    void clearDiscardWarning();
    bool consumeTherapistPickerRequest();
    void dispose();

    // --- Editing ---
    void editPatient(bool highlightMissing = false);
    // Asks the screen to focus an editor field (the completeness banner's jumps).
    void requestFocus(PatientField which) { emit focusRequested(which); }
    void editPatientForTherapist();
    void cancelEditPatient();
    void updateTitle(std::optional<TitleType> title);
    void updateGender(std::optional<GenderType> gender);
    void updateBirthDate(std::optional<DateTime> birthDate);
    void updateInsuranceType(std::optional<InsuranceType> type);
    void onInsuranceSelected(const QString& insurer);
    void updateCoPaymentExempt(bool exempt);
    void updateCoPaymentExemptUntil(std::optional<DateTime> until);
    void updateBeihilfe(bool beihilfe);
    void updateSelectedTherapist(std::optional<Therapist> therapist);
    void selectName(const QString& firstName);
    void selectLocality(const Locality& locality);
    void selectStreet(const Street& street);
    void updatePreferredTherapistGender(std::optional<QString> gender);
    void updateBirthdayGreetings(bool enabled);
    void updateAppointmentReminders(bool enabled);
    void updateReviewRequests(bool enabled);
    void updateRecallEmails(bool enabled);
    void updateNewsletter(bool enabled);
    void updatePostalDispatch(bool enabled);
    void updateAnamnesisForm(std::optional<qint64> formId);
    void updateSalutation(std::optional<QString> salutation);
    void setPendingPreference(const QString& column, Row value);
    // `patient` with the pending preferences; a pending null clears a text or form column.
    Patient applyPendingPreferences(Patient patient) const;
    // The first-name field gained or lost the focus.
    void onFirstNameFocusChanged(bool hasFocus);
    QCoro::Task<void> toggleReferralContacted(PatientReferral referral);

    // --- Saving and deleting ---
    QCoro::Task<void> savePatient();
    QCoro::Task<bool> saveAnamneseData(Row data);
    QCoro::Task<void> deletePatient();
    static AppointmentType defaultTherapyTypeFor(const std::optional<Therapist>& therapist,
                                                 const QList<AppointmentType>& types);

    // --- Duplicates ---
    QCoro::Task<std::vector<Patient>> findDuplicateCandidates();
    // The candidate the user picked in the merge dialog, none when closed otherwise.
    QCoro::Task<std::optional<qint64>> showMergePatientDialog(std::vector<Patient> candidates);
    QCoro::Task<bool> mergeDuplicateInto(qint64 duplicateId);

    // --- Capture prefill ---
    // Fills the editor from a scan's fields (an ID card, a business card); absent or empty keys keep
    // their field. Logs the keys it got, never their values.
    void prefillFromIdScanData(const QVariantMap& scanData);
    // Analyses a picture of an ID document; `closeScanner` runs when done, after a failed scan too.
    QCoro::Task<void> processPatientIdImage(QByteArray bytes, std::function<void()> closeScanner);
    // True when a health card was read and applied.
    QCoro::Task<bool> readInsuranceCard();
    void prefillFromInsuranceCard(const InsuredPersonData& card);

    // --- Media ---
    const std::vector<PatientImage>& patientImages() const { return patientImages_; }
    bool isLoadingImages() const { return isLoadingImages_; }
    bool isUploadingMedia() const { return isUploadingMedia_; }
    // The avatar just uploaded, shown before the stored one arrives.
    const std::optional<QByteArray>& pendingAvatarBytes() const { return pendingAvatarBytes_; }
    // What the gallery upload offers.
    static QStringList mediaExtensions();
    QCoro::Task<void> loadPatientImages();
    QCoro::Task<void> uploadPatientMediaFromGallery();
    QCoro::Task<void> uploadPatientImageFromBytes(QByteArray bytes);
    QCoro::Task<void> uploadPatientVideoFromBytes(QByteArray bytes, QString extension);
    QCoro::Task<void> deletePatientImage(PatientImage image);
    QCoro::Task<void> updatePatientImageTitle(PatientImage image, QString title);
    QCoro::Task<void> pickAndUploadAvatarFromGallery();
    QCoro::Task<void> uploadAvatarFromBytes(QByteArray bytes);
    QCoro::Task<void> removeAvatar();

    // --- Messages, questionnaire link, report labels ---
    QCoro::Task<bool> retryFailedEmail(SentEmail email, QString recipient);
    QCoro::Task<bool> ignoreFailedEmail(SentEmail email);
    QCoro::Task<void> showFormQrCode();
    QString reportContextLabelFor(const AppointmentWithDetails& appointment) const;

    // --- Questionnaire proposals ---
    // Takes the proposed value of `key` into the record; false (after a toast) when it could not be saved.
    QCoro::Task<bool> applyProposalField(PatientSignature proposal, QString key);
    // Closes a master-data proposal: "accepted" when a key was taken over, else "rejected".
    QCoro::Task<void> resolveProposal(PatientSignature proposal, QSet<QString> acceptedKeys);
    QCoro::Task<void> rejectAllProposals();
    QCoro::Task<void> rejectComplaintProposal(PatientSignature proposal);
    // Creates the complaints of the accepted items and closes the proposal ("rejected" when none).
    QCoro::Task<void> resolveComplaintProposal(PatientSignature proposal, QSet<int> acceptedIndices);
    QCoro::Task<void> acceptComplaintProposal(PatientSignature proposal);
    // The last non-empty proposed availability goes into the record at once (the proposal stays open).
    QCoro::Task<void> autoApplyAvailabilityFromProposals(std::vector<PatientSignature> proposals);
    void notifyAllProposalsAccepted();

signals:
    void focusRequested(PatientField field);

private:
    void initializeWithPatient(const PatientWithDetails& patient);
    void applySearchName(const QString& name);
    void listenForPatientLists(qint64 patientId);
    void listenForTherapists();
    void listenForImages(qint64 patientId);
    std::optional<qint64> patientId() const;
    QCoro::Task<void> uploadPatientImageBytes(QByteArray bytes);
    // A PDF from the gallery, titled by its file name.
    QCoro::Task<void> uploadDocument(QByteArray bytes, QString name);
    QCoro::Task<void> uploadVideo(QByteArray bytes, QString extension, bool logErrors);
    // After an upload: the failure toast, or the list loaded again and the success toast.
    QCoro::Task<void> finishMediaUpload(bool created, LifeGuard::Token alive, QString failure, QString success);
    QCoro::Task<void> uploadAvatar(QByteArray bytes);
    void setPatientImageUrl(const QString& url);
    void listenForPatientRow();
    void listenForRole();
    void listenForAddress();
    void listenForPractice();
    void listenForTextFields();
    void onTherapists(const std::vector<Therapist>& therapists);
    void onPatientRows(const std::vector<Patient>& rows);
    void recalculateAppointmentsWithoutPrescription();
    void updateInsuranceSuggestions();
    void updateFirstNameSuggestion();
    void markPatientDeleted();
    // The record after a proposal's write: the whole editor refilled when closed, else only the written
    // fields, so what the user typed meanwhile stays.
    void showWrittenProposalFields(const PatientWithDetails& next, const Row& written);
    Patient patientWithProposalFields(const Patient& current, const Row& update) const;
    QCoro::Task<bool> writeComplaintProposalStatus(PatientSignature proposal, QString status);
    // Creates the given complaint items (an empty set: all; none: nothing), then closes the proposal with `status`.
    QCoro::Task<void> settleComplaintProposal(PatientSignature proposal, std::optional<QSet<int>> creating,
                                              QString status, QString failureLog);
    // Creates the complaints of the proposal's map items (only `indices` when given) that this record has
    // not created yet; false after the toast when one could not be created.
    QCoro::Task<bool> createComplaintItems(PatientSignature proposal, std::optional<QSet<int>> indices);
    // Focus after `delay` (zero: after the next frame).
    void focusLater(PatientField field, Scheduler::Duration delay = Scheduler::Duration::zero());
    QWidget* context() const { return dialogParent(); }
    DateTime now() const;

    QCoro::Task<void> savePatientInternal(bool isRetry);
    QCoro::Task<void> savePatientSteps(bool isRetry);
    QCoro::Task<bool> dropVanishedTherapistAssignment(std::optional<qint64> therapistId);
    // False when the edited anamnesis could not be stored.
    QCoro::Task<bool> saveAnamneseChanges();
    QCoro::Task<void> promptCreatePrescriptionAfterCreate(PatientWithDetails patient);
    QCoro::Task<void> createPrescriptionAndPlanAppointments(PatientWithDetails patient, std::optional<int> count,
                                                           AppointmentType type);
    // The saved row (or a new one of the practice) with the editor's 22 columns.
    Patient buildEditedPatient(const std::optional<Patient>& saved, std::optional<qint64> therapistId,
                               qint64 officeId) const;
    void openAppointmentFinder(PatientWithDetails patient, std::optional<PrescriptionWithDetails> prescription);
    // A value of a conflicting column as the user reads it (the therapist's name); empty for the default.
    static QString patientValueText(const std::vector<Therapist>& therapists, const QString& column, const Row& value);

    Dependencies d_;
    NameService names_;
    std::array<std::shared_ptr<TextController>, kPatientFieldCount> fields_;
    AnamneseEditController anamnese_;
    std::map<QString, Row> pendingPreferences_;
    QString loadedFirstName_;
    // The row the editor's fields were filled from: the save sends only what differs from it, whatever
    // arrived from other devices meanwhile.
    std::optional<Patient> editBase_;
    std::shared_ptr<const DiscardGuard> guard_;

    bool isTherapist_ = false;
    bool canDeleteRecords_ = true;
    bool gkvEnabled_ = true;
    bool allowsPrivateInsurance_ = true;
    std::optional<Office> office_;
    std::optional<Row> pendingPrescriptionScan_;
    int activeTab_ = 0;
    int tabJumpCounter_ = 0;
    std::optional<int> tabStartIndex_;
    bool isSaving_ = false;
    bool patientRowSeen_ = false;
    bool patientDeleted_ = false;
    bool patientListsStarted_ = false;
    std::vector<PatientImage> patientImages_;
    bool isLoadingImages_ = false;
    bool isUploadingMedia_ = false;
    std::optional<QByteArray> pendingAvatarBytes_;
    std::vector<Subscription> delays_;
    std::vector<QMetaObject::Connection> fieldConnections_;
    // Per proposal id the complaint items already created, and the proposals closed here: a repeated
    // accept after a failure or a second close of the same proposal creates nothing twice.
    std::map<qint64, QSet<int>> createdComplaintItems_;
    QSet<qint64> closedProposals_;
    std::optional<QString> availabilityInFlight_;
};
