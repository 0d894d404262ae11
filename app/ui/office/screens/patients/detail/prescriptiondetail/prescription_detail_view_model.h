#pragma once

// The view model behind the prescription record: one patient and either one saved prescription or a new
// one. It keeps the form's text in owned controllers, the rest of the form and the live lists in its
// state, and a few plain values beside it that the screen reads (billing lock, practice switches, the
// patient's other prescriptions). Nothing reaches the backend before savePrescription.
//
// Decided: the screen hands itself over with setDialogParent (a weak pointer: no screen, no dialog and no
// toast); the one question it asks goes through the `confirm` presenter the factory fills with the kit's
// alert, so tests answer it. Focus moves are requested through focusRequested, which the screen maps to
// its widgets; "after the next frame" is a zero-delay shot on the scheduler.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/prescription_scan_engine.h"
#include "app/data/entities/sent_email.h"
#include "app/data/services/access/office_permissions.h"
#include "app/data/services/patients/name_service.h"
#include "app/data/services/prescriptions/prescription_completeness.h"
#include "app/data/services/prescriptions/scan/prescription_scan_service.h"
#include "app/data/services/prescriptions/scanned_treatments.h"
#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_state.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class AddressService;
class BackendClient;
class GkvBackSidePdfService;
class GkvCoPaymentPdfService;
class InvoicePdfService;
class PatientService;
class PrescriptionAppointmentsPdfService;
class UniversalAssociationService;
class UniversalEntityService;

// The text fields of the prescription form, one per stored column.
enum class PrescriptionFormField {
    numberOfAppointments,
    insuranceCompany,
    diagnosis,
    firstName,
    lastName,
    patientZipCode,
    patientCity,
    patientStreet,
    patientHouseNumber,
    doctor,
    additionalDoctor,
    officePhone,
    officeFax,
    officeName,
    officeZipCode,
    officeCity,
    officeStreet,
    officeHouseNumber,
    doctorBsnr,
    doctorLanr,
    icd10Code,
    indicationKey,
    approvalMark,
    caseNumber,
    frequencyPerWeekMin,
    frequencyPerWeekMax,
};
inline constexpr std::size_t kPrescriptionFormFieldCount = 26;

// Where the form's focus is asked to go.
enum class PrescriptionFocusTarget {
    firstField,
    lastName,
    patientStreet,
    patientHouseNumber,
    officeStreet,
    officeHouseNumber,
};

// The question asked before a new non-statutory prescription is saved without treatments.
struct PrescriptionConfirmQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    int width = 0;
};

// Which icon the invoice's state carries beside its label.
enum class PrescriptionInvoiceIcon { settled, overpaid, waiting, overdue, dunning, reminder, draft };

// The invoice's state as the header shows it.
struct PrescriptionInvoiceStatus {
    QString label;
    PrescriptionInvoiceIcon icon = PrescriptionInvoiceIcon::waiting;
    QColor color;
    bool operator==(const PrescriptionInvoiceStatus&) const = default;
};

// An unsettled invoice's state by its list pill: the labels that ask for something stay, anything else
// (or no pill) waits for the money.
PrescriptionInvoiceStatus prescriptionInvoiceStatusFor(const std::optional<InvoiceStatusPill>& pill);

// How the record opens.
struct PrescriptionDetailOptions {
    bool carryoverFromScan = false;
    // The scan-data map as the scan service answers it.
    std::optional<QVariantMap> prefilledScanData;
    bool startInEditMode = false;
};

class PrescriptionDetailViewModel final : public StateViewModel<PrescriptionDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalAssociationService> links;
        // Storage for the prescription image and the delete function.
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<AddressService> address;
        // The choice when another device changed the fields the user changed too.
        AskEditConflict resolveEditConflict = askEditConflict;
        // Every prescription with its details (the patient's are picked out).
        Stream<std::vector<PrescriptionWithDetails>> prescriptions;
        // The appointments of one prescription of this patient.
        std::function<Stream<std::vector<AppointmentWithDetails>>(qint64 prescriptionId)> appointmentsForPrescription;
        Stream<bool> isSingleTherapistPractice;
        Stream<std::optional<Office>> office;
        Stream<OfficePermissions> permissions;
        std::function<QCoro::Task<qint64>()> officeId;
        // Answers true only when the user confirmed.
        std::function<QCoro::Task<bool>(QWidget* parent, PrescriptionConfirmQuestion question)> confirm;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
        // The documents; none registered means nothing can be produced and the user is told so.
        std::shared_ptr<GkvBackSidePdfService> backSidePdfs;
        std::shared_ptr<PrescriptionAppointmentsPdfService> appointmentListPdfs;
        std::shared_ptr<InvoicePdfService> invoicePdfs;
        std::shared_ptr<GkvCoPaymentPdfService> coPaymentPdfs;
        // The practice's bank bookings, live; none: no payments are known.
        std::optional<Stream<std::vector<BankTransaction>>> bankTransactions;
        // Reads the practice row once (for its dunning period); none: the default period holds.
        std::function<QCoro::Task<std::optional<Office>>()> readOffice;
        // Reading a scanned form; none: every scan yields no data and only the image is kept.
        std::shared_ptr<PrescriptionScanService> scans;
        // Records a usage event.
        std::function<void(QString event, Row properties)> track;
        // The geocoding of a postal code taken over into the patient's record; none: no location.
        std::shared_ptr<PatientService> patients;
        // The local patient table beside the backend write.
        std::function<QCoro::Task<void>(Patient patient)> storePatientLocally;
    };

    // The scanner dialog a scan came from: its widget (gone once closed) and how to close it.
    struct ScanDialog {
        QPointer<QWidget> context;
        std::function<void()> close;
    };

    using Options = PrescriptionDetailOptions;

    PrescriptionDetailViewModel(Dependencies dependencies, PatientWithDetails patient,
                                std::optional<PrescriptionWithDetails> prescription, Options options = {},
                                QObject* parent = nullptr);
    ~PrescriptionDetailViewModel() override;

    // --- Form ---
    TextController& field(PrescriptionFormField which) const { return *fields_[std::size_t(which)]; }
    std::shared_ptr<TextController> fieldController(PrescriptionFormField which) const
    {
        return fields_[std::size_t(which)];
    }

    // --- Plain values ---
    const std::optional<QString>& gkvPrescriptionCategory() const { return gkvPrescriptionCategory_; }
    const std::optional<QString>& gkvCoPaymentStatus() const { return gkvCoPaymentStatus_; }
    bool gkvUrgent() const { return gkvUrgent_; }
    const std::optional<QString>& gkvInterruptionMark() const { return gkvInterruptionMark_; }
    const std::optional<QByteArray>& pendingPrescriptionImage() const { return pendingPrescriptionImage_; }
    void setPendingPrescriptionImage(std::optional<QByteArray> bytes);
    bool addressTargetIsPatient() const { return addressTargetIsPatient_; }
    bool gkvEnabled() const { return gkvEnabled_; }
    bool allowsNonStatutoryInsurance() const { return allowsNonStatutoryInsurance_; }
    const std::vector<GkvTariff>& gkvTariffs() const { return gkvTariffs_; }
    const std::vector<HealthInsurer>& healthInsurers() const { return healthInsurers_; }
    PrescriptionScanEngine scanEngine() const { return scanEngine_; }
    bool isSingleTherapistPractice() const { return isSingleTherapistPractice_; }
    const QList<AppointmentType>& prescriptionTypes() const { return prescriptionTypes_; }
    bool canDeleteRecords() const { return canDeleteRecords_; }
    bool isBilled() const { return isBilled_; }
    bool isSettled() const { return isSettled_; }
    const std::vector<Invoice>& invoices() const { return invoices_; }
    const std::optional<Invoice>& currentInvoice() const { return currentInvoice_; }
    const std::vector<BankTransaction>& bankTransactions() const { return bankTransactions_; }
    // Cents of the bookings assigned to the current invoice; none when they sum to 0 or less.
    std::optional<qint64> assignedCents() const { return assignedCents_; }
    const std::vector<SentEmail>& sentEmails() const { return sentEmails_; }
    bool reminderSent() const { return reminderSent_; }
    const std::optional<DateTime>& latestDunningSentAt() const { return latestDunningSentAt_; }
    bool openAppointmentsReminderSent() const { return openAppointmentsReminderSent_; }
    int dunningAfterDays() const { return dunningAfterDays_; }
    bool isDownloadingInvoice() const { return isDownloadingInvoice_; }
    int activeTab() const { return activeTab_; }
    const std::vector<PrescriptionWithDetails>& patientPrescriptions() const { return patientPrescriptions_; }
    std::optional<qint64> attachedPrescriptionId() const { return attachedPrescriptionId_; }
    bool highlightMissing() const { return highlightMissing_; }
    bool appointmentCountFromScan() const { return appointmentCountFromScan_; }
    void setAppointmentCountFromScan(bool fromScan) { appointmentCountFromScan_ = fromScan; }
    bool isSaving() const { return isSaving_; }
    bool isPrintingAppointments() const { return isPrintingAppointments_; }
    bool newPrescriptionWithScan() const { return newPrescriptionWithScan_; }
    const std::optional<QVariantMap>& prefilledScanData() const { return options_.prefilledScanData; }

    const Clock& clock() const { return *dependencies_.clock; }
    Scheduler& scheduler() const { return *dependencies_.scheduler; }

    void setActiveTab(int index);
    // Ends every subscription and pending focus request; the controllers stay readable.
    void dispose();

    // --- Editing ---
    void editPrescription(bool highlightMissing = false);
    void cancelEditPrescription();
    void updateDate(std::optional<DateTime> date);
    void updateBirthDate(std::optional<DateTime> date);
    void updateAccidentDate(std::optional<DateTime> date);
    void updateInsuranceType(std::optional<InsuranceType> type);
    void setFormType(std::optional<PrescriptionFormType> type);
    void setTherapyType(AppointmentType type);
    QList<AppointmentType> availableTherapyTypes() const;
    void updateAccidentInsurer(std::optional<qint64> insurerId);
    void updateTreatments(const QList<Treatment>& treatments);
    void updateTreatmentCount(qint64 treatmentId, qint64 count);
    void setGkvUrgent(bool urgent);
    void setGkvInterruptionMark(std::optional<QString> mark);
    void setGkvCoPaymentStatus(std::optional<QString> status);
    void setGkvPrescriptionCategory(std::optional<QString> category);
    void selectName(const QString& firstName);
    void selectPatientLocality(const Locality& locality);
    void selectOfficeLocality(const Locality& locality);
    void selectPatientStreet(const QString& street);
    void selectOfficeStreet(const QString& street);

    // --- Saving and deleting ---
    QCoro::Task<bool> savePrescription();
    QCoro::Task<bool> deletePrescription();
    bool hasUnsavedChanges() const;
    void confirmDiscardUnsavedChanges();
    void clearDiscardWarning();

    // --- Derived values ---
    bool showGkvSection() const;
    bool hasPrescriptionImage() const;
    // What the banner judges: the form's fields, the patient's filled from the patient row where the
    // prescription's copy is empty, as the patient card shows them.
    PrescriptionCompletenessInput completenessInput() const;
    // The patient as the prescription shows it: the form's copy, its gaps from the patient row.
    PrescriptionPatientData shownPatientData() const;
    QList<PrescriptionRequiredField> missingRequiredFields() const;
    std::vector<GkvDeadlineWarning> deadlineWarnings() const;
    std::vector<PrescriptionWithDetails> otherPatientPrescriptions() const;

    // The units of each chosen treatment for the link rows ({"count": n}; 1 when none is set).
    std::map<qint64, Row> buildTreatmentCountExtraFields() const;

    // --- Status and counters ---
    // Where the prescription stands, by the patient's fresher copy when there is one; none while new.
    std::optional<PrescriptionStatus> lifecycleStatus() const;
    // The active appointments that took place without a report, by start.
    std::vector<Appointment> appointmentsWithoutReport() const;
    int missingReportCount() const;
    // Appointments not yet planned + past appointments still planned + missing reports; 0 while new.
    int appointmentIssueCount() const;
    // Missing fields of the stored prescription + differences to the patient + appointment issues.
    int overviewBadgeCount() const;

    // --- Billability ---
    // Offered when every appointment is over and fewer exist than prescribed (or none were prescribed);
    // never for a billed or already billable prescription.
    bool canMarkAsBillable() const;
    QCoro::Task<void> markAsBillable();
    // Not cancelled and starting after now, in state order; none while billed.
    std::vector<AppointmentWithDetails> futureCancelableAppointments() const;
    QCoro::Task<void> cancelAllFutureAppointments();
    QCoro::Task<void> cancelFutureAndMarkAsBillable();

    // --- Invoice ---
    // Label, icon and colour of the current invoice's state; none without an invoice.
    std::optional<PrescriptionInvoiceStatus> invoiceStatusInfo() const;
    // Saves the current invoice's stored PDF; one at a time.
    QCoro::Task<void> downloadInvoicePdf();

    // --- Co-payment ---
    // A tenth of the chosen treatments' tariff prices plus 10 €, capped at the costs; none when no costs.
    std::optional<qint64> expectedCoPaymentCents() const;
    std::vector<GkvCoPaymentAttempt> coPaymentAttempts() const;
    bool showCoPaymentCollection() const;
    QCoro::Task<void> collectCoPayment(qint64 amountCents);
    // The collect dialog's text: an amount of 0 or less or none at all is refused with a toast.
    QCoro::Task<void> collectCoPaymentFromInput(QString amountText);
    QCoro::Task<void> printCoPaymentReminder(qint64 amountCents);
    QCoro::Task<void> addCoPaymentAttempt(QString note);
    QCoro::Task<void> printCoPaymentFailedForm(qint64 amountCents);
    // --- Scanning ---
    // Keeps the image, reads it, closes the dialog, fills the form and saves; true when the save went
    // through. A failed save leaves the form in edit mode with the image kept.
    QCoro::Task<bool> processPrescriptionImage(QByteArray bytes, ScanDialog dialog);
    // Writes the scan's values into the form; never clears a field and never saves.
    void prefillFromPrescriptionScanData(const QVariantMap& scanData);
    void warnIfDoctorSignatureMissing(const QVariantMap& scanData);
    bool hasSavedScan() const;
    QCoro::Task<void> sendPrescriptionScan();
    // Scanned treatments waiting for the practice's treatment list.
    const std::optional<std::vector<ScannedTreatment>>& pendingScannedTreatmentTokens() const
    {
        return pendingScannedTreatmentTokens_;
    }

    // --- Differences to the patient ---
    QCoro::Task<void> applyPrescriptionFieldToPatient(QString key);
    QCoro::Task<void> applyAllPrescriptionFieldsToPatient(QStringList keys);
    QCoro::Task<void> dismissPrescriptionPatientDiff(QString key);
    QCoro::Task<void> dismissAllPrescriptionPatientDiffs(QStringList keys);
    // From the last settled difference until the card had time to fade.
    bool patientDiffFadingOut() const { return patientDiffFadingOut_; }

    // --- Abort, follow-up and printing ---
    // Records the abort now; a blank reason is stored as none.
    QCoro::Task<void> abortTreatment(QString reason);
    QCoro::Task<void> revertTreatmentAbort();
    // Writes only when the flag changes.
    QCoro::Task<void> setFollowUp(bool followUp);
    // The completed appointments, oldest first, for the back side of the form.
    QCoro::Task<void> printBackSideDocumentation();
    bool hasPrintableAppointments() const;
    QCoro::Task<void> printAppointments();

signals:
    void focusRequested(PrescriptionFocusTarget target);

private:
    struct ImageUpload {
        QString path;
        QString url;
    };

    // Life cycle.
    void initializeWithPrescription(const PrescriptionWithDetails& details);
    void initializeWithPatientData();
    void applyDefaultAppointmentCount(std::optional<InsuranceType> previous);
    void attachPrescriptionStreams(std::optional<qint64> prescriptionId);
    void listenForInvoices(qint64 prescriptionId);
    QCoro::Task<void> readDunningPeriod();
    void recomputeAssignedCents(qint64 prescriptionId);
    void recomputeEmailDerivedFlags(qint64 prescriptionId);
    void listenForAddressLookups();
    void listenForRole();
    void listenForAccidentInsurers();
    void listenForPatientPrescriptions();
    void listenForTherapists();
    void listenForSingleTherapist();
    void listenForPractice();
    void listenForTextFields();
    void listenForTreatments();
    QCoro::Task<void> loadGkvTariffs();
    void afterNextFrame(std::function<void()> action);

    // Editing.
    bool blockIfBilled(std::optional<QString> message = std::nullopt);
    void updateInsuranceSuggestions();

    // Saving.
    QCoro::Task<bool> confirmSaveWithoutTreatments();
    QCoro::Task<bool> savePrescriptionInternal();
    // The backend refused the row: the image this attempt uploaded goes, the user is told; false.
    QCoro::Task<bool> refuseSave(std::optional<ImageUpload> upload);
    // After the row was stored: the replaced image (if any) goes, the pending one is done, the user is told.
    QCoro::Task<bool> completeSave(QString replacedPath, QString message);
    QCoro::Task<std::optional<ImageUpload>> uploadPendingPrescriptionImage(qint64 officeId, qint64 patientId);
    QCoro::Task<void> deletePrescriptionImageIfExists(QString path);
    QCoro::Task<void> propagateTreatmentsToAppointments(std::vector<qint64> treatmentIds);
    Prescription buildPrescription(qint64 officeId, const std::optional<ImageUpload>& upload) const;
    bool treatmentSelectionChanged() const;

    // Abort and follow-up: writes the fields of the prescription's row; on success the state takes `changes`.
    QCoro::Task<bool> writePrescriptionFields(Row fields, Prescription::Changes changes);
    QWidget* context() const { return dialogParent(); }

    // Scanning.
    // The scan-data map, or none with the backend's refusal text when it gave one.
    struct ExtractedScan {
        std::optional<QVariantMap> data;
        QString failureText;
    };
    QCoro::Task<ExtractedScan> extractPrescriptionData(QByteArray bytes, QPointer<QWidget> dialog);
    QCoro::Task<bool> askToUseAiAfterOcr(QPointer<QWidget> dialog, PrescriptionScanStatus status);
    void prefillGkvFieldsFromScan(const QVariantMap& scanData);
    void resolveScannedTreatments(const std::vector<ScannedTreatment>& tokens);

    // Differences to the patient.
    // One field (`single`, as its log line says) or all of them.
    QCoro::Task<void> applyFieldsToPatient(QStringList keys, bool single);
    QCoro::Task<void> persistDismissedKeys(QStringList keys);
    void maybeStartPatientDiffFadeOut();
    static std::optional<QString> prescriptionValueForKey(const QString& key, const Prescription& prescription);
    static Patient patientWithField(Patient patient, const QString& key, const std::optional<QString>& value);
    static Patient withLocationFromFields(Patient patient, const Row& fields);

    Dependencies dependencies_;
    Options options_;
    NameService names_;
    std::array<std::shared_ptr<TextController>, kPrescriptionFormFieldCount> fields_;

    std::optional<QString> gkvPrescriptionCategory_;
    std::optional<QString> gkvCoPaymentStatus_;
    bool gkvUrgent_ = false;
    std::optional<QString> gkvInterruptionMark_;
    std::optional<QByteArray> pendingPrescriptionImage_;
    bool addressTargetIsPatient_ = true;
    bool gkvEnabled_ = true;
    bool allowsNonStatutoryInsurance_ = true;
    std::vector<GkvTariff> gkvTariffs_;
    std::vector<HealthInsurer> healthInsurers_;
    PrescriptionScanEngine scanEngine_ = PrescriptionScanEngine::ai;
    bool isSingleTherapistPractice_ = false;
    QList<AppointmentType> prescriptionTypes_{AppointmentType::physiotherapie};
    bool canDeleteRecords_ = false;
    bool isBilled_ = false;
    bool isSettled_ = false;
    std::vector<Invoice> invoices_;
    std::optional<Invoice> currentInvoice_;
    std::vector<BankTransaction> bankTransactions_;
    std::optional<qint64> assignedCents_;
    std::vector<SentEmail> sentEmails_;
    bool reminderSent_ = false;
    std::optional<DateTime> latestDunningSentAt_;
    bool openAppointmentsReminderSent_ = false;
    int dunningAfterDays_ = 30;
    bool isDownloadingInvoice_ = false;
    int activeTab_ = 0;
    std::vector<PrescriptionWithDetails> patientPrescriptions_;
    std::optional<qint64> attachedPrescriptionId_;
    bool highlightMissing_ = false;
    bool appointmentCountFromScan_ = false;
    bool isSaving_ = false;
    bool isPrintingAppointments_ = false;
    bool newPrescriptionWithScan_ = false;
    std::optional<std::vector<ScannedTreatment>> pendingScannedTreatmentTokens_;
    bool patientDiffFadingOut_ = false;
    Subscription patientDiffFadeTimer_;
    std::vector<Subscription> frameShots_;
    std::vector<QMetaObject::Connection> fieldConnections_;
};
