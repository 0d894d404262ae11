#pragma once

// The rules behind the four lists of the invoice tab: which prescriptions are billable and why, which
// invoices wait for money and which are closed, their due dates, escalation steps and status pills, how
// bank bookings read, and the search, filter and sort of each list.
//
// Decided: the rules are free functions over the data the invoice view model holds (InvoiceWorklistData)
// and an explicit "now", so they test without a view model and the same call gives the same answer. Each
// sort computes every row's key once and sorts the keys, so a comparison never looks anything up. Days
// follow the calendar: "N days after" moves the date by N calendar days, "at least N whole days since"
// counts the calendar days reached; "more than 24 hours" is a real duration.

#include <array>
#include <optional>
#include <vector>

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/sent_email.h"
#include "app/ui/shared/main/shared_rows.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

enum class BillableReason { manual, manualOrphan, complete, stale, patientRequest, staleOrphan };

// "manual", "manualOrphan", …: the keys the reason filter stores.
QString billableReasonName(BillableReason reason);
// "BillableReason.manual".
QString toString(BillableReason reason);

struct BillableReasonPill {
    QString label;
    QColor color;
    QString tooltip;
    bool operator==(const BillableReasonPill&) const = default;
};
BillableReasonPill billableReasonPillFor(BillableReason reason);

// The integer of a value's text form: 12 and "12" give 12; 1.5, "abc", null and lists give none.
std::optional<qint64> integerOfTextForm(const Row& value);

// The latest send date per key of the three e-mails the lists read.
struct InvoiceSendDates {
    QHash<qint64, DateTime> openAppointmentReminders; // by prescription id
    QHash<qint64, DateTime> paymentReminders;         // by invoice id
    QHash<qint64, DateTime> dunningNotices;           // by invoice id
};
// Deleted rows are skipped; a row counts with `sent_at`, else `created_at`; the template is compared
// trimmed and lower-cased; invoice e-mails are keyed by the integer of the text form of metadata
// "invoice_id"; per key the later date wins.
InvoiceSendDates sendDatesFrom(const std::vector<SentEmail>& emails);

// What the invoice view model holds besides its state; every rule below reads only this and "now".
struct InvoiceWorklistData {
    std::optional<Office> office;
    std::vector<PrescriptionWithDetails> prescriptions; // not deleted, source order
    SharedRows<Invoice> invoices;                       // not deleted, source order; the lists pick from it
    QHash<qint64, Patient> patients;                    // deleted ones included
    InvoiceSendDates sendDates;
    QHash<qint64, qint64> assignedCents;                // by invoice id, over every bank booking
    QSet<qint64> billedPrescriptionIds;
    std::optional<DateTime> bankLastFetchedAt;
    bool bankLastFetchFailed = false;

    // Filled by bucketPrescriptions.
    QSet<qint64> completeIds;
    QSet<qint64> staleIds;
    QSet<qint64> confirmedStaleIds;

    // The invoices and prescriptions by id (first one wins), rebuilt by reindex().
    QHash<qint64, qsizetype> invoiceIndex;
    QHash<qint64, qsizetype> prescriptionIndex;
    void reindex();

    // invoiceDueDate (as microseconds) per place in `invoices` with the creation it was worked out from, for
    // the order of the open list: valid across new invoice lists while the practice's reminder days stay.
    struct DueDate {
        bool known = false;
        qint64 created = 0;
        qint64 due = 0;
    };
    mutable std::vector<DueDate> dueDates;
    mutable int dueDatesDays = -1;
};

// The practice's `gkv_enabled`; true without a practice row or value.
bool gkvEnabledFor(const std::optional<Office>& office);
// The largest n with sent + n calendar days not after now (0 when now is before sent).
int wholeCalendarDaysSince(const DateTime& sent, const DateTime& now);
// Rebuilds the billed prescription ids from data.invoices.
void rebuildBilledPrescriptionIds(InvoiceWorklistData& data);

// Files data.prescriptions: refills the complete, stale and confirmed stale ids and answers the billable
// rows in source order.
std::vector<PrescriptionWithDetails> bucketPrescriptions(InvoiceWorklistData& data, const DateTime& now);

struct InvoiceBuckets {
    std::vector<Invoice> open;
    std::vector<Invoice> closed;
};
// In source order; drafts and other states are in neither list.
InvoiceBuckets bucketInvoices(const InvoiceWorklistData& data, const DateTime& now);

BillableReason billableReasonFor(const InvoiceWorklistData& data, const PrescriptionWithDetails& row);
std::optional<DateTime> reminderSentDate(const InvoiceWorklistData& data, const PrescriptionWithDetails& row);

DateTime invoiceDueDate(const InvoiceWorklistData& data, const Invoice& invoice);
struct EscalationStep {
    QString label;
    DateTime date;
    bool operator==(const EscalationStep&) const = default;
};
std::optional<EscalationStep> nextEscalationInfo(const InvoiceWorklistData& data, const Invoice& invoice);
std::optional<DateTime> paymentReminderSentDate(const InvoiceWorklistData& data, const Invoice& invoice);
std::optional<DateTime> dunningSentDate(const InvoiceWorklistData& data, const Invoice& invoice);
std::optional<qint64> assignedCentsFor(const InvoiceWorklistData& data, const Invoice& invoice);
// The backend's automatic dunning is held back because the bank data cannot tell whether the money came.
bool isDunningHeld(const InvoiceWorklistData& data, const Invoice& invoice, const DateTime& now);
std::optional<InvoiceStatusPill> invoiceStatusPill(const InvoiceWorklistData& data, const Invoice& invoice,
                                                   const DateTime& now);
// Whether invoiceStatusPill(…) can be red at all: only with more assigned than the total or after a dunning
// notice. Reads nothing but the bookings' sums and the e-mails.
bool invoiceStatusPillMayBeRed(const InvoiceWorklistData& data, const Invoice& invoice);
// invoiceStatusPill(…) is red.
bool invoiceStatusPillIsRed(const InvoiceWorklistData& data, const Invoice& invoice, const DateTime& now);
// The pill's label, empty without a pill.
QString invoiceStatusKeyFor(const InvoiceWorklistData& data, const Invoice& invoice, const DateTime& now);
// The pill of the closed list: "Storniert", "Stornorechnung", "Exportiert" or "Abgeschlossen".
InvoiceStatusPill closedInvoiceStatusPill(const Invoice& invoice);

// Lookups; null when nothing is found.
const PrescriptionWithDetails* detailsForPrescriptionId(const InvoiceWorklistData& data, std::optional<qint64> id);
// The same over an unindexed list (a page's few prescriptions): the first with that id.
const PrescriptionWithDetails* detailsForPrescriptionId(const std::vector<PrescriptionWithDetails>& rows,
                                                        std::optional<qint64> id);
const Patient* patientForPrescription(const InvoiceWorklistData& data, const PrescriptionWithDetails& row);
const Patient* patientForInvoice(const InvoiceWorklistData& data, const Invoice& invoice);
std::optional<DateTime> latestDateForInvoice(const InvoiceWorklistData& data, const Invoice& invoice);
QString appointmentsTextForInvoice(const InvoiceWorklistData& data, const Invoice& invoice);
QString patientNameForInvoice(const InvoiceWorklistData& data, const Invoice& invoice);
// The name a billable row shows: the prescription's names, else the patient's, else empty.
QString prescriptionPatientName(const InvoiceWorklistData& data, const PrescriptionWithDetails& row);
// The appointments that were not cancelled, " von ", and the prescribed number; empty without one.
QString prescriptionAppointmentCountText(const PrescriptionWithDetails& row);

// Bank bookings.
const Invoice* invoiceForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction);
QString invoiceNumberForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction);
QString matchedInvoiceNumberForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction);
QString bankTransactionStatusLabel(const InvoiceWorklistData& data, const BankTransaction& transaction);
QColor bankTransactionStatusColor(const InvoiceWorklistData& data, const BankTransaction& transaction);
QString statusTooltipForBankTransaction(const InvoiceWorklistData& data, const BankTransaction& transaction);
// The bookings kept in the bank list: live, and money coming in or a chargeback.
std::vector<BankTransaction> listedBankTransactions(const std::vector<BankTransaction>& transactions);
std::vector<BankTransaction> chargebackTransactions(const std::vector<BankTransaction>& listed);
bool hasHiddenChargebacks(const std::vector<BankTransaction>& listed, const QSet<QString>& selectedStatuses);

// The search: the query trimmed and lower-cased; a row matches when one of its texts, lower-cased,
// contains it. The order of the rows is kept.
QString searchQuery(const QString& text);
std::vector<PrescriptionWithDetails> filterPrescriptions(const InvoiceWorklistData& data,
                                                         const std::vector<PrescriptionWithDetails>& rows,
                                                         const QSet<QString>& selectedReasons, const QString& query);
// An invoice's searched texts, lower-cased, one per line; made once per change of a list, so a keystroke
// only scans them.
QString invoiceSearchText(const InvoiceWorklistData& data, const Invoice& invoice);
// The searched texts of a list, in its order.
std::vector<QString> invoiceSearchTexts(const InvoiceWorklistData& data, const PickedRows<Invoice>& rows);
// One query looked for in many texts, exactly as QString::contains does: the query's shift table is made
// once, so a text costs a few comparisons per query length of it rather than work at every character.
class SubstringSearch {
public:
    explicit SubstringSearch(QString query);
    bool foundIn(QStringView text) const;

private:
    QString query_;
    std::array<qsizetype, 256> shift_{}; // by the low byte of the text's character under the query's end
};
// `rowTexts`, when given, holds the searched text of each row in the order of `rows`; without it the texts
// are made for each row.
std::vector<Invoice> filterInvoices(const InvoiceWorklistData& data, const PickedRows<Invoice>& rows,
                                    const QSet<QString>& selectedStatuses, bool applyStatusFilter,
                                    const QString& query, const DateTime& now,
                                    const std::vector<QString>* rowTexts = nullptr);
std::vector<BankTransaction> filterBankTransactions(const InvoiceWorklistData& data,
                                                    const std::vector<BankTransaction>& rows,
                                                    const QSet<QString>& selectedStatuses, const QString& query);

// Sorts by a column key of the list; an unknown key keeps the order. Without a column: billable rows by
// latest relevant date, newest first; open invoices by due date, earliest first; closed ones by creation,
// newest first.
void sortPrescriptions(const InvoiceWorklistData& data, std::vector<PrescriptionWithDetails>& rows,
                       const std::optional<QString>& column, bool ascending);
PickedRows<Invoice> sortInvoices(const InvoiceWorklistData& data, const PickedRows<Invoice>& rows, const QString& column,
                                 bool ascending, const DateTime& now);
struct InvoiceListOrder {
    std::optional<QString> column;
    bool ascending = false;
};
// The two lists of bucketInvoices, each in its sort, as picks from data.invoices: no invoice is copied.
struct InvoiceLists {
    PickedRows<Invoice> open;
    PickedRows<Invoice> closed;
};
InvoiceLists sortedInvoiceBuckets(const InvoiceWorklistData& data, const DateTime& now, const InvoiceListOrder& open,
                                  const InvoiceListOrder& closed);
void sortBankTransactions(const InvoiceWorklistData& data, std::vector<BankTransaction>& rows, const QString& column,
                          bool ascending);
