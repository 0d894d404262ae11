#pragma once

// One incoming bank booking: the live row, the practice's open invoices it may be assigned to and the
// prescriptions that name their patients; assigning it by hand or filing it as other income.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"

struct BankTransactionDetailState {
    std::optional<BankTransaction> bankTransaction;
    std::vector<Invoice> openInvoices;
    std::vector<PrescriptionWithDetails> prescriptions;
    bool isSaving = false;
    qint64 revision = 0; // bumped with every new list
    bool operator==(const BankTransactionDetailState& other) const
    {
        return isSaving == other.isSaving && revision == other.revision
               && bankTransaction.has_value() == other.bankTransaction.has_value();
    }
};

// Lower case with every blank removed; other white space stays.
QString normalizeBankSearchValue(const QString& text);
// "+10,00 €", "-0,05 €", "+0,00 €".
QString formatSignedCents(qint64 cents);
// Drafts and issued invoices that are no cancellation, newest first.
std::vector<Invoice> openInvoicesOf(const std::vector<Invoice>& invoices);
// The booking's amount in cents, rounded to the cent, minus the invoice's total.
qint64 bankAmountDifferenceCents(const BankTransaction& transaction, const Invoice& invoice);

class BankTransactionDetailViewModel final : public StateViewModel<BankTransactionDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        qint64 transactionId = 0;
        std::optional<BankTransaction> initialTransaction;
        Stream<std::optional<BankTransaction>> transaction = reactive_detail::endedStream<std::optional<BankTransaction>>();
        Stream<std::vector<Invoice>> invoices = reactive_detail::endedStream<std::vector<Invoice>>();
        Stream<std::vector<PrescriptionWithDetails>> prescriptions =
            reactive_detail::endedStream<std::vector<PrescriptionWithDetails>>();
        std::shared_ptr<ToastService> toasts;
        std::function<QCoro::Task<bool>(BankTransaction transaction, Invoice invoice)> assignInvoice;
        std::function<QCoro::Task<bool>(BankTransaction transaction)> markAsOtherOutput;
    };

    explicit BankTransactionDetailViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~BankTransactionDetailViewModel() override;

    qint64 transactionId() const { return dependencies_.transactionId; }
    const std::shared_ptr<TextController>& searchController() const { return searchController_; }

    std::optional<qint64> assignedInvoiceId() const;
    std::optional<Invoice> assignedInvoice() const;
    bool hasSearchQuery() const;
    std::vector<Invoice> filteredOpenInvoices() const;
    void sortInvoices(const QString& column, bool ascending);

    static QString invoiceNumberForInvoice(const Invoice& invoice);
    QString currentInvoiceNumber() const;
    QString patientNameForInvoice(const Invoice& invoice) const;
    const PrescriptionWithDetails* detailsForPrescriptionId(std::optional<qint64> id) const;
    QString appointmentsTextForInvoice(const Invoice& invoice) const;
    static QString totalForInvoice(const Invoice& invoice);
    static QString amountForBankTransaction(const BankTransaction& transaction);

    // False at once without a booking or while another action runs; service errors pass on after the
    // busy flag is cleared.
    QCoro::Task<bool> assignInvoice(Invoice invoice);
    QCoro::Task<bool> markAsOtherOutput();

    void dispose();

private:
    QCoro::Task<bool> runAction(std::function<QCoro::Task<bool>(BankTransaction)> action, QString failure,
                                QString success);
    void setSaving(bool saving);

    Dependencies dependencies_;
    std::shared_ptr<TextController> searchController_;
    std::vector<Invoice> allInvoices_;
    std::optional<QString> sortColumn_;
    bool sortAscending_ = false;
};
