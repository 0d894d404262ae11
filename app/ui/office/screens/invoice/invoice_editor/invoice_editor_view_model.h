#pragma once

// The invoice being prepared: opened for a prescription, for appointments without one, for a patient
// (manual) or for a missed appointment's fee; its positions, billed days and every text the paper shows;
// saving it as a draft and finally numbering, rendering and sending it.
//
// Decided: the state takes a newly created invoice as soon as the backend returned it, so that a save whose
// positions then fail is retried on that same invoice instead of creating a second one; the positions are
// always replaced whole and the number is given once per invoice, so a retried send keeps it.
// Collaborators come in as functions so tests hand in fakes and the view model includes no widget.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"
#include "app/data/billing/invoice_recipient.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_document.h"
#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_line_draft.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

// An invoice as the backend stored it, and how many items it stored under it.
struct SavedInvoice {
    Invoice invoice;
    qsizetype itemCount = 0;
};

// What a save of the invoice with its items came to: stored, or not (a failure, or the user left a change
// of another device in the same fields standing: `stoppedByConflict`).
struct InvoiceSaveOutcome {
    std::optional<SavedInvoice> saved;
    bool stoppedByConflict = false;
};

struct InvoiceEditorState {
    bool isLoading = false;
    bool isSaving = false;
    std::optional<PrescriptionWithDetails> prescription;
    std::optional<Patient> patient;
    std::optional<PatientWithDetails> patientWithDetails;
    std::optional<Invoice> invoice;
    std::optional<Office> office;
    std::vector<AppointmentWithDetails> billableAppointments;
    std::vector<InvoiceLineDraft> items;
    std::vector<Treatment> treatments;
    std::vector<HeilpraktikerServiceBlock> serviceBlocks;
    QList<HeilpraktikerCatalogEntry> heilpraktikerCatalog;
    std::optional<QList<DateTime>> serviceDates;
    std::optional<AccidentInsurer> accidentInsurer;
    // Bumped with every write of rows, so states with new data never compare equal.
    qint64 revision = 0;

    bool operator==(const InvoiceEditorState& other) const
    {
        return isLoading == other.isLoading && isSaving == other.isSaving && items == other.items
               && serviceDates == other.serviceDates && revision == other.revision;
    }
};

class InvoiceEditorViewModel final : public StateViewModel<InvoiceEditorState> {
    Q_OBJECT
public:
    struct Dependencies {
        // The route's starting point; callers pass exactly one.
        std::optional<qint64> prescriptionId;
        QList<qint64> appointmentIdsWithoutPrescription;
        std::optional<qint64> manualPatientId;
        std::optional<qint64> noShowAppointmentId;

        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();

        // Reads. A missing prescription, patient or practice is none.
        std::function<QCoro::Task<std::vector<HeilpraktikerServiceBlock>>()> serviceBlocks;
        std::function<QCoro::Task<std::optional<PrescriptionWithDetails>>(qint64 id)> prescriptionWithDetails;
        std::function<QCoro::Task<std::vector<AppointmentWithDetails>>(qint64 prescriptionId)> appointmentsForPrescription;
        std::function<QCoro::Task<std::vector<AppointmentWithDetails>>()> appointmentsWithDetails;
        std::function<QCoro::Task<std::vector<Invoice>>()> invoices;
        std::function<QCoro::Task<std::vector<Treatment>>()> treatments;
        std::function<QCoro::Task<std::optional<Office>>()> office;
        std::function<QCoro::Task<std::optional<qint64>>()> officeId;
        std::function<QCoro::Task<std::optional<Patient>>(qint64 id)> patient;
        std::function<QCoro::Task<std::optional<Appointment>>(qint64 id)> appointment;
        std::function<QCoro::Task<std::vector<AccidentInsurer>>()> accidentInsurers;
        std::function<QCoro::Task<std::vector<InvoiceItem>>(qint64 invoiceId)> invoiceItems;
        std::function<QCoro::Task<std::vector<AppointmentHeilpraktikerItem>>(qint64 appointmentId)> heilpraktikerItems;
        std::function<QCoro::Task<std::vector<HeilpraktikerServiceBlockItem>>(qint64 blockId)> serviceBlockItems;
        std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> heilpraktikerCatalog;
        std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> observePatient;
        Stream<bool> singleTherapistPractice = reactive_detail::endedStream<bool>();

        // Writes. saveInvoiceWithItems stores the invoice (added when `loaded` is none, else the columns
        // changed since `loaded`, asking over `context` when another device changed them too) and makes its
        // items exactly `items`, all or nothing, and answers what was stored. The others answer false on
        // failure. Each may also throw.
        std::function<QCoro::Task<InvoiceSaveOutcome>(std::optional<Invoice> loaded, Invoice invoice,
                                                      std::vector<InvoiceItem> items, QWidget* context)>
            saveInvoiceWithItems;
        std::function<QCoro::Task<bool>(Invoice invoice)> updateInvoice;
        std::function<QCoro::Task<bool>(qint64 appointmentId)> markAppointmentNonBillable;
        std::function<QCoro::Task<bool>(Prescription prescription)> updatePrescription;
        // The invoice's public number, none on failure.
        std::function<QCoro::Task<std::optional<QString>>(qint64 invoiceId)> assignInvoiceNumber;
        std::function<QCoro::Task<std::optional<InvoicePdfDocument>>(qint64 invoiceId)> createAndStorePdf;
        std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
        std::function<void(QString event, Row properties)> track;
        // Print and save the kept PDF of a final invoice that was not sent: the buttons of the toast after
        // finalising. They start work that outlives the editor and tell its outcome where the user is then;
        // without them the toast has no buttons.
        std::function<void(qint64 invoiceId)> printInvoice;
        std::function<void(qint64 invoiceId)> saveInvoicePdf;
    };

    using Navigate = std::function<void(PageRouteInfo)>;

    explicit InvoiceEditorViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~InvoiceEditorViewModel() override;

    // The screen's way to open pages and to close the editor (the route's maybe-pop).
    void setNavigation(Navigate navigate, std::function<void()> close);

    const Dependencies& dependencies() const { return dependencies_; }
    bool isSingleTherapistPractice() const { return singleTherapistPractice_; }
    bool missingAddressPromptShown() const { return missingAddressPromptShown_; }
    void markMissingAddressPromptShown() { missingAddressPromptShown_ = true; }
    bool isManualMode() const;
    bool isNoShowMode() const;

    // Derived values.
    bool involvesHeilpraktiker() const;
    qint64 subtotalCents() const;
    double subtotalEuro() const { return double(subtotalCents()) / 100.0; }
    QString subtotalLabel() const { return formatMoney(subtotalCents()); }
    DateTime invoiceDate() const;
    QString invoiceDateLabel() const;
    QString invoiceNumberLabel() const;
    QString paymentTermLabel() const;
    QString prescriptionDateLabel() const;
    QList<DateTime> serviceDates() const;
    QStringList appointmentDateLines() const;
    QString appointmentDatesInline() const { return appointmentDateLines().join(u", "); }
    InvoiceRecipient recipient() const;
    QString patientName() const;
    QString patientSalutation() const;
    QString patientStreetLine() const;
    QString patientCityLine() const;
    QString officeName() const;
    QString officeStreetLine() const;
    QString officeCityLine() const;
    QString invoiceOwnerLabel() const;
    QString invoiceTaxNumberLabel() const;
    QString invoiceBankNameLabel() const;
    QString invoiceIbanLabel() const;
    QString invoiceBicLabel() const;
    // Empty unless the practice's IBAN is valid.
    QString paymentQrPayload() const;
    // The practice invoice data a payable invoice needs and that is not set (or not valid), by name.
    QStringList missingInvoiceData() const;
    bool hasPatientAddress() const;
    bool addressMissing() const;
    bool hasUnsavedChanges() const;
    // The prescription names a doctor or has a date.
    bool basisLineShown() const;
    std::optional<QString> payerType() const;

    std::vector<InvoiceItemSuggestion> availableAutocompleteSuggestions(const std::vector<InvoiceLineDraft>& items) const;
    void setServiceDate(int index, const DateTime& date);
    void confirmDiscardChanges();

    static QString formatMoney(qint64 cents);
    static QString formatUnitPrice(qint64 cents) { return formatMoney(cents); }
    static qint64 parseEuroToCents(const QString& text);

    // Actions.
    void upsertItem(const QString& description, qint64 quantity, qint64 unitPriceCents,
                    std::optional<int> index = std::nullopt);
    void removeItem(int index);
    QCoro::Task<void> insertServiceBlock(HeilpraktikerServiceBlock block);
    QCoro::Task<bool> saveInvoiceDraft();
    QCoro::Task<void> createAndSendInvoice();
    QCoro::Task<bool> closeWithoutInvoice();
    QCoro::Task<void> openPatient();
    QCoro::Task<void> openPrescription();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadPrescriptionMode();
    QCoro::Task<void> loadAppointmentsMode();
    QCoro::Task<void> loadManualMode();
    QCoro::Task<void> loadNoShowMode();
    QCoro::Task<std::vector<InvoiceLineDraft>> loadDraftItems(std::vector<AppointmentWithDetails> appointments,
                                                              std::optional<Invoice> invoice,
                                                              std::optional<Office> office,
                                                              std::optional<PrescriptionWithDetails> prescription);
    QCoro::Task<void> loadHeilpraktikerCatalogIfNeeded();
    QCoro::Task<std::vector<InvoiceLineDraft>> mergeServerBookedItems(std::optional<Invoice> invoice,
                                                                      std::vector<InvoiceLineDraft> lines);
    QCoro::Task<void> markNoShowAppointmentNonBillable(std::vector<InvoiceLineDraft> lines);
    QCoro::Task<std::optional<Invoice>> ensurePublicInvoiceNumber(Invoice invoice);
    QCoro::Task<std::optional<PatientWithDetails>> loadPatientWithDetails();
    void listenForPatient(std::optional<qint64> patientId);
    void recordSavedFingerprint();
    void setSaving(bool saving);
    QList<DateTime> tookPlaceStarts() const;
    std::vector<Treatment> sortedTreatments(const std::vector<Treatment>& treatments) const;
    // The route's appointment ids of an invoice without prescription.
    QList<qint64> linkedAppointmentIds() const;

    Dependencies dependencies_;
    Navigate navigate_;
    std::function<void()> close_;
    QString savedFingerprint_;
    bool discardConfirmed_ = false;
    std::optional<qint64> listenedPatientId_;
    bool missingAddressPromptShown_ = false;
    bool singleTherapistPractice_ = false;
};
