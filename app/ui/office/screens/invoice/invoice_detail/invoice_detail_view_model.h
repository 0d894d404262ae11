#pragma once

// One invoice in detail: its positions, patient, the bank bookings that pay it (or could), reminders and
// dunning, its timeline, and what a user does with it (send again, mark paid, confirm a refund, tell the
// patient about a remainder, cancel, assign and unassign bookings, the lawyer's dossier, PDF and print,
// fetch the bank data).
//
// Decided: payment rules compare euros with half a cent of tolerance because bank amounts come as
// floating-point euros; cents are always std::llround of them, and every euro text goes through the one
// cents formatter, never a floating-point print. Every derived value is computed from the state and the
// fields below on each read, so nothing can go stale. Busy flags are set and cleared by a scope guard, so
// every way out (exceptions included) clears them. The operations the screen must see fail (mark paid,
// cancel, assign, unassign) rethrow after their flag is cleared; the screen ends its flow silently.
// Collaborators come in as functions so tests hand in fakes and the view model includes no widget.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_document.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/sent_email.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct InvoiceDetailState {
    std::optional<Invoice> invoice;
    std::optional<Office> office;
    std::optional<PatientWithDetails> patientWithDetails;
    std::vector<BankTransaction> availableBankTransactions;
    std::vector<BankTransaction> linkedBankTransactions;
    std::vector<PrescriptionWithDetails> prescriptions;
    std::vector<InvoiceItem> items;
    bool isSaving = false;
    bool isExportingLawyerPdf = false;
    bool isDownloadingPdf = false;
    // Bumped with every new row or list, so states with new data never compare equal.
    qint64 revision = 0;

    bool operator==(const InvoiceDetailState&) const;
};

struct InvoiceTimelineEvent {
    QColor color;
    DateTime date;
    QString label;
    bool operator==(const InvoiceTimelineEvent&) const = default;
};

struct InvoiceDueInfo {
    QString label;
    DateTime date;
    bool operator==(const InvoiceDueInfo&) const = default;
};

struct InvoiceStatusInfo {
    QColor color;
    QString label;
    bool operator==(const InvoiceStatusInfo&) const = default;
};

class InvoiceDetailViewModel final : public StateViewModel<InvoiceDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        qint64 invoiceId = 0;
        bool readOnly = false;
        std::optional<Invoice> initialInvoice;

        Stream<std::optional<Invoice>> invoice = reactive_detail::endedStream<std::optional<Invoice>>();
        Stream<std::vector<BankTransaction>> bankTransactions = reactive_detail::endedStream<std::vector<BankTransaction>>();
        Stream<std::vector<PrescriptionWithDetails>> prescriptions =
            reactive_detail::endedStream<std::vector<PrescriptionWithDetails>>();
        Stream<std::vector<InvoiceItem>> items = reactive_detail::endedStream<std::vector<InvoiceItem>>();
        Stream<std::vector<SentEmail>> sentEmails = reactive_detail::endedStream<std::vector<SentEmail>>();
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();
        std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> observePatient;
        std::shared_ptr<ToastService> toasts;

        // The practice's row of "bank_sync_state" with "last_fetched_at" and "last_error"; none without one.
        std::function<QCoro::Task<std::optional<Row>>(qint64 officeId)> loadBankSyncState;
        // A server function of the backend.
        std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
        // The invoice documents.
        std::function<QCoro::Task<std::optional<InvoicePdfDocument>>(qint64 invoiceId)> buildInvoicePdf;
        std::function<QCoro::Task<std::optional<InvoicePdfDocument>>(qint64 invoiceId, qint64 paidCents)>
            buildPartialPaymentPdf;
        std::function<QCoro::Task<bool>(qint64 invoiceId)> saveInvoicePdf;
        std::function<QCoro::Task<bool>(qint64 invoiceId)> printInvoicePdf;
        std::function<QCoro::Task<QByteArray>(Invoice invoice)> buildLawyerExport;
        // The save dialog: true when saved, false when cancelled.
        std::function<QCoro::Task<bool>(QString title, QString suggestedName, QStringList extensions, QByteArray bytes)>
            saveFile;
        std::function<QCoro::Task<bool>(BankTransaction transaction, Invoice invoice)> assignInvoice;
        std::function<QCoro::Task<bool>(BankTransaction transaction)> unassignInvoice;
        // Inserts the refund booking.
        std::function<QCoro::Task<void>(BankTransaction transaction)> addBankTransaction;
        std::function<QCoro::Task<InvoiceCancellationResult>(Invoice invoice)> cancelInvoice;
        // Starts the backend's bank import ("fetch_bank_transactions"); throws on failure.
        std::function<QCoro::Task<void>(qint64 officeId)> triggerBankFetch;
        const Clock* clock = &Clock::system();
    };

    static const QColor kGreen;
    static const QColor kTeal;
    static const QColor kRed;

    explicit InvoiceDetailViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~InvoiceDetailViewModel() override;

    qint64 invoiceId() const { return dependencies_.invoiceId; }
    bool readOnly() const { return dependencies_.readOnly; }
    const std::shared_ptr<TextController>& searchController() const { return searchController_; }
    DateTime now() const;

    // Fields besides the state; each change notifies.
    const std::vector<BankTransaction>& allBankTransactions() const { return allBankTransactions_; }
    std::optional<QString> sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    std::optional<DateTime> lastInvoiceSentAt() const { return lastInvoiceSentAt_; }
    std::optional<QString> lastInvoiceRecipient() const { return lastInvoiceRecipient_; }
    std::optional<DateTime> lastReminderSentAt() const { return lastReminderSentAt_; }
    std::optional<QString> lastReminderRecipient() const { return lastReminderRecipient_; }
    bool hasReminderSent() const { return lastReminderSentAt_.has_value(); }
    std::optional<DateTime> lastDunningSentAt() const { return lastDunningSentAt_; }
    std::optional<QString> lastDunningRecipient() const { return lastDunningRecipient_; }
    std::optional<DateTime> lastAmountNoticeAt() const { return lastAmountNoticeAt_; }
    std::optional<QString> lastAmountNoticeRecipient() const { return lastAmountNoticeRecipient_; }
    bool bankSyncLoaded() const { return bankSyncLoaded_; }
    std::optional<DateTime> bankLastFetchedAt() const { return bankLastFetchedAt_; }
    bool bankLastFetchFailed() const { return bankLastFetchFailed_; }
    bool isSendingInvoice() const { return isSendingInvoice_; }
    bool isNotifyingPartialPayment() const { return isNotifyingPartialPayment_; }
    bool isFetchingBankData() const { return isFetchingBankData_; }
    bool isPrinting() const { return isPrinting_; }
    bool isCancelling() const { return isCancelling_; }

    // Derived values.
    const std::vector<InvoiceItem>& lineItems() const { return state().items; }
    qint64 subtotalCents() const;
    QString subtotalLabel() const;
    double invoiceAmount() const;
    // The linked bookings that count (not deleted, not "other_output"), summed in euros.
    double linkedTotal() const;
    // None when no linked booking counts.
    std::optional<qint64> assignedCents() const;
    bool isFullyCovered() const;
    double overpaymentAmount() const;
    bool isOverpaid() const;
    bool isUnderpaid() const;
    bool hasAmountMismatch() const;
    double amountDifference() const;
    double missingAfterAssign(const BankTransaction& transaction) const;
    bool isPartialPayment(const BankTransaction& transaction) const;
    std::optional<DateTime> dueDate() const;
    std::optional<InvoiceDueInfo> dueInfo() const;
    bool isOverdue() const;
    bool isBankDataStale() const;
    bool isDunningBlocked() const;
    InvoiceStatusInfo statusInfo() const;
    QString titleSuffix() const;
    QString statusExplanation() const;
    std::optional<QString> cancellationBlockedReason() const;
    bool canCancelInvoice() const { return !cancellationBlockedReason().has_value(); }
    bool isCancellationInvoice() const;
    bool isCancelled() const;
    std::vector<BankTransaction> filteredBankTransactions() const;
    bool hasSearchQuery() const;
    QString emptyBankTransactionText() const;
    void sortBankTransactions(const QString& column, bool ascending);
    static QString purposeForBankTransaction(const BankTransaction& transaction);
    static QString counterpartyNameForBankTransaction(const BankTransaction& transaction);
    const PrescriptionWithDetails* detailsForPrescriptionId(std::optional<qint64> id) const;
    std::optional<DateTime> latestDateForInvoice(const Invoice& invoice) const;
    QString appointmentsTextForInvoice(const Invoice& invoice) const;
    QString patientNameForInvoice(const Invoice& invoice) const;
    // "1234,56 €", "-2,50 €": two decimals, a decimal comma, no grouping.
    static QString formatMoney(qint64 cents);
    // Euros rounded to cents, then as formatMoney.
    static QString formatEuro(double euros);
    // Oldest first; equal instants keep the order they were collected in.
    std::vector<InvoiceTimelineEvent> timelineEvents() const;

    // Actions.
    QCoro::Task<void> sendInvoiceManually();
    QCoro::Task<bool> markAsPaidManually(QString reason);
    QCoro::Task<void> notifyPartialPayment(double missingAmount);
    QCoro::Task<void> confirmRefund();
    QCoro::Task<bool> cancelInvoice();
    QCoro::Task<bool> assignBankTransaction(BankTransaction transaction);
    QCoro::Task<void> unassignBankTransaction(BankTransaction transaction);
    QCoro::Task<void> exportLawyerPdf();
    QCoro::Task<void> downloadPdf();
    QCoro::Task<void> printPdf();
    QCoro::Task<void> fetchBankDataManually();

    // Ends the search listener, then every subscription.
    void dispose();

private:
    void listenToSources();
    void maybeListenForPatient(qint64 patientId);
    void updateBankTransactionBuckets();
    void scanSentEmails(const std::vector<SentEmail>& emails);
    QCoro::Task<void> loadBankSyncState(std::optional<qint64> officeId);
    int paymentTermDays() const;
    int dunningAfterReminderDays() const;
    int dunningPaymentDays() const;
    bool isPaid() const;
    // Set a flag and notify.
    void setStateFlag(bool InvoiceDetailState::*flag, bool value);
    void setFlag(bool InvoiceDetailViewModel::*flag, bool value);

    Dependencies dependencies_;
    std::shared_ptr<TextController> searchController_;
    std::vector<BankTransaction> allBankTransactions_;
    std::optional<QString> sortColumn_;
    bool sortAscending_ = false;
    std::optional<qint64> patientIdListened_;
    std::optional<DateTime> lastInvoiceSentAt_;
    std::optional<QString> lastInvoiceRecipient_;
    std::optional<DateTime> lastReminderSentAt_;
    std::optional<QString> lastReminderRecipient_;
    std::optional<DateTime> lastDunningSentAt_;
    std::optional<QString> lastDunningRecipient_;
    std::optional<DateTime> lastAmountNoticeAt_;
    std::optional<QString> lastAmountNoticeRecipient_;
    std::optional<qint64> bankSyncOfficeId_;
    bool bankSyncLoaded_ = false;
    std::optional<DateTime> bankLastFetchedAt_;
    bool bankLastFetchFailed_ = false;
    bool isSendingInvoice_ = false;
    bool isNotifyingPartialPayment_ = false;
    bool isFetchingBankData_ = false;
    bool isPrinting_ = false;
    bool isCancelling_ = false;
};
