#pragma once

// The view model behind one opened appointment: it keeps the appointment current through its live query,
// gathers what the page's tabs show (prescription, patient, the patient's other appointments, complaints,
// pictures, signatures, practice documents, treatments, rooms, fee positions), works out the values that
// decide which tabs, hints, badges and actions are offered, and carries out the page's actions.
//
// Decided: the rules are free functions (appointment_detail_rules.h); this class only feeds them its
// current values. Values the page reads besides the state (report text, busy flags, the other appointment
// lists, the practice row) are members announced by the one `changed` signal. Every dialog, the file
// picker and the clipboard go through the injected Prompts, which the factory fills with the kit, so tests
// answer them. The fee positions of one appointment are written one list after another, in call order, so
// a slow write can never land after a newer one.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/therapist.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_rules.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_state.h"
#include "app/ui/office/screens/shared/calendar_session.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/change_notifier.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class AppLockService;
class AppointmentService;
class BackendClient;
class ComplaintService;
class HeilpraktikerServiceBlockItemDao;
class ImagePicker;
class OfficeService;
class PainAreaService;
class PatientImageService;
class PatientService;
class PatientSignatureDao;
class PermissionService;
class PrescriptionService;
class UniversalAssociationService;
class UniversalEntityService;
class UniversalOneToManyService;

// A question the page asks before or instead of an action.
struct AppointmentDetailQuestion {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Abbrechen");
    bool destructive = false;
    int width = 380;
};

struct AppointmentDetailPrompts {
    // True only when the user confirmed.
    std::function<QCoro::Task<bool>(QWidget* parent, AppointmentDetailQuestion question)> confirm;
    // The questionnaire link with its QR code; true when the user chose "Link kopieren".
    std::function<QCoro::Task<bool>(QWidget* parent, QString url)> showFormLink;
    std::function<void(const QString& text)> copyToClipboard;
    // The catalogue entries chosen, none when cancelled.
    std::function<QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>>(
        QWidget* parent, QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys)>
        pickCatalogEntries;
    // The ids of the blocks chosen, none when cancelled.
    std::function<QCoro::Task<std::optional<std::vector<qint64>>>(QWidget* parent,
                                                                  std::vector<HeilpraktikerServiceBlock> blocks)>
        pickServiceBlocks;
};

class AppointmentDetailViewModel final : public StateViewModel<AppointmentDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalOneToManyService> children;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<AppointmentService> appointments;
        std::shared_ptr<PrescriptionService> prescriptions;
        std::shared_ptr<PatientService> patients;
        std::shared_ptr<PatientImageService> images;
        std::shared_ptr<PatientSignatureDao> signatures;
        std::shared_ptr<HeilpraktikerServiceBlockItemDao> blockItems;
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<ComplaintService> complaints;
        std::shared_ptr<PainAreaService> painAreas;
        std::shared_ptr<AppLockService> appLock;
        std::shared_ptr<PermissionService> permissions;
        std::shared_ptr<ImagePicker> imagePicker;
        std::optional<Stream<bool>> isSingleTherapistPractice;
        // Asks the backend to prepare the change e-mails and waits (briefly) for what it came to; opens the
        // held e-mails.
        std::function<QCoro::Task<ChangeMailFlush>()> prepareChangeMails;
        std::function<void(QWidget* context)> openPendingMails;
        std::shared_ptr<ValueNotifier<bool>> heldMailTriggeredByUser;
        std::function<QCoro::Task<bool>(PrescriptionAppointmentsRequest request)> printAppointments;
        std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> loadCatalog;
        AppointmentDetailPrompts prompts;
        const Clock* clock = &Clock::system();
    };

    // The fee-position lists waiting to be written; shared with the writer, which finishes its queue even
    // when the page closes meanwhile.
    struct ItemWrites;

    AppointmentDetailViewModel(Dependencies dependencies, AppointmentWithDetails appointment, QObject* parent = nullptr);
    ~AppointmentDetailViewModel() override;

    // --- Values beside the state ---
    const QString& reportText() const { return reportText_; }
    void setReportText(const QString& text);
    bool isUploading() const { return isUploading_; }
    const std::vector<AppointmentWithDetails>& patientAppointments() const { return patientAppointments_; }
    const std::optional<AppointmentWithDetails>& nextAppointment() const { return nextAppointment_; }
    int activeTab() const { return activeTab_; }
    void setActiveTab(int index);
    const std::optional<Office>& office() const { return office_; }
    const std::vector<Therapist>& therapists() const { return therapists_; }
    bool isSingleTherapistPractice() const { return isSingleTherapistPractice_; }
    bool isPrescriptionBilled() const { return isPrescriptionBilled_; }
    const std::optional<Invoice>& noShowInvoice() const { return noShowInvoice_; }
    bool isProcessingRequest() const { return isProcessingRequest_; }
    const std::vector<AppointmentWithDetails>& prescriptionAppointments() const { return prescriptionAppointments_; }
    const std::vector<AppointmentWithDetails>& therapistDayAppointments() const { return therapistDayAppointments_; }
    bool isPrinting() const { return isPrinting_; }

    // --- Derived values ---
    const Appointment& currentAppointment() const { return state().current(); }
    bool canDeleteAppointment() const;
    bool canDetachFromPrescription() const;
    int consentPendingCount() const;
    QList<AppointmentIndicator> overviewIndicators() const;
    int overviewHintCount() const;
    int overviewTabBadgeCount() const;
    bool anamnesisMissing() const;
    bool prescriptionComplete() const;
    bool prescriptionIsFull() const;
    QList<AppointmentType> availableAppointmentTypes() const;
    bool typeSelectionAvailable() const { return availableAppointmentTypes().size() > 1; }
    AppointmentNeighbours prescriptionSequence() const;
    std::optional<AppointmentWithDetails> nextPrescriptionAppointment() const { return prescriptionSequence().next; }
    std::optional<AppointmentWithDetails> previousPrescriptionAppointment() const { return prescriptionSequence().previous; }
    std::optional<QString> prescriptionSequenceLabel() const { return prescriptionSequence().label; }
    AppointmentNeighbours therapistDay() const;
    std::optional<AppointmentWithDetails> nextTherapistDayAppointment() const { return therapistDay().next; }
    std::optional<AppointmentWithDetails> previousTherapistDayAppointment() const { return therapistDay().previous; }
    std::optional<QString> therapistDayLabel() const { return therapistDay().label; }
    bool noShowAlreadyBilled() const { return currentAppointment().nonBillable; }
    bool canCreateNoShowInvoice() const;
    bool hasPrintablePrescriptionAppointments() const { return !prescriptionAppointments_.empty(); }
    std::vector<AppointmentWithDetails> futureCancelablePrescriptionAppointments() const;
    int missingPrescriptionReportCount() const;
    // A therapist has unlocked the device.
    bool isTherapistSession() const;
    // Who looks at the indicators: the therapist who unlocked the device, else nobody in particular.
    IndicatorViewer indicatorViewer() const;

    // --- Actions ---
    QCoro::Task<void> changeState(AppointmentStatus status, std::optional<QString> statusReason = std::nullopt);
    QCoro::Task<void> confirmRequest();
    QCoro::Task<void> declineRequest();
    QCoro::Task<void> updateType(AppointmentType type);
    QCoro::Task<std::map<qint64, QString>> occupiedRoomHints();
    QCoro::Task<void> updateRoom(std::optional<qint64> roomId);
    QCoro::Task<void> updateHomeVisit(bool value);
    QCoro::Task<void> updateNote(std::optional<QString> note);
    QCoro::Task<void> updateAppointmentTreatments(std::vector<Treatment> treatments);
    QCoro::Task<bool> deleteAppointment();
    QCoro::Task<void> detachFromPrescription();
    QCoro::Task<void> cancelFuturePrescriptionAppointments();
    QCoro::Task<void> uploadPatientImageFromGallery();
    QCoro::Task<void> uploadPatientImageFromBytes(QByteArray bytes);
    QCoro::Task<void> uploadPatientVideoFromBytes(QByteArray bytes, QString extension);
    QCoro::Task<void> printPrescriptionAppointments();
    QCoro::Task<void> showFormQrCode();
    QCoro::Task<bool> saveAnamneseData(Row data);
    QCoro::Task<void> refreshSignatures();

    // The page's confirmations; each runs its action only when the user agreed. Delete answers whether
    // the appointment was deleted (the page then closes).
    QCoro::Task<bool> confirmDeleteAppointment();
    QCoro::Task<void> confirmDetachFromPrescription();
    QCoro::Task<void> confirmCancelPrescriptionAppointments();

    // --- Fee positions ---
    QCoro::Task<void> addHeilpraktikerCatalogEntries(QList<HeilpraktikerCatalogEntry> entries);
    QCoro::Task<void> addServiceBlocksToAppointment(std::vector<qint64> blockIds);
    QCoro::Task<void> updateHeilpraktikerItem(int index, bool isAnalog, qint64 priceCents);
    QCoro::Task<void> removeHeilpraktikerItem(int index);
    QCoro::Task<void> openHeilpraktikerCatalog();
    QCoro::Task<void> openHeilpraktikerBlockPicker();
    // A fee-position write is running or waiting.
    bool isWritingHeilpraktikerItems() const;

private:
    // What the request for the change e-mails came to; not prepared and no reason without a session.
    QCoro::Task<ChangeMailFlush> prepareChangeMails();
    void listenForPrescription();
    void listenForPrescriptionAppointmentDetails();
    void listenForPrescriptionInvoices();
    void listenForNoShowInvoice();
    void listenForPatient();
    void listenForAppointment();
    void listenForPatientAppointments();
    void listenForTherapistDayAppointments();
    void listenForPainAreas();
    void listenForComplaints();
    void listenForPatientImages();
    void listenForSignatures();
    void listenForOfficeDocuments();
    void listenForTreatments();
    void listenForRooms();
    void listenForRoomManagement();
    void updateNextAppointment();
    QCoro::Task<void> loadPatientImages(qint64 patientId);
    QCoro::Task<void> loadHeilpraktikerData();
    void persistHeilpraktikerItems();
    QCoro::Task<bool> writeAppointment(Appointment appointment);
    QCoro::Task<void> upload(QByteArray bytes, std::optional<QString> videoExtension);
    std::function<void(std::exception_ptr)> toastOnError(const QString& message);
    std::optional<qint64> patientId() const;
    bool patientHasEmail() const;
    QWidget* context() const;
    const Clock& clock() const { return *d_.clock; }

    Dependencies d_;
    QString reportText_;
    bool isUploading_ = false;
    std::vector<AppointmentWithDetails> patientAppointments_;
    std::optional<AppointmentWithDetails> nextAppointment_;
    int activeTab_ = 0;
    std::optional<Office> office_;
    std::vector<Therapist> therapists_;
    bool isSingleTherapistPractice_ = false;
    bool isPrescriptionBilled_ = false;
    std::optional<Invoice> noShowInvoice_;
    bool isProcessingRequest_ = false;
    std::vector<AppointmentWithDetails> prescriptionAppointments_;
    std::vector<AppointmentWithDetails> therapistDayAppointments_;
    bool isPrinting_ = false;
    std::shared_ptr<ItemWrites> itemWrites_;
};
