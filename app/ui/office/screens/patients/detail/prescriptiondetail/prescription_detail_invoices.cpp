/*
 * Follows the invoices, bank transactions and sent e-mails of one prescription and turns them into
 * the billing status shown for it. listenForInvoices subscribes to the streams; the invoice
 * listener picks currentInvoice_, and the assigned cents and e-mail flags are recomputed against
 * that choice from cached lists, so it does not matter which stream delivers first.
 * invoiceStatusInfo reads these cached members and derives the status on demand.
 * downloadInvoicePdf saves the same current invoice as a PDF and holds a busy flag while it runs.
 */
#include <algorithm>
#include <cmath>

#include <QScopeGuard>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

QString normalized(const QString& text)
{
    return text.trimmed().toLower();
}

// The invoice an e-mail's metadata names: an integer, or a text holding one.
std::optional<qint64> metadataInvoiceId(const Row& metadata)
{
    if (!metadata.is_object())
        return std::nullopt;
    const auto found = metadata.find("invoice_id");
    if (found == metadata.end() || found->is_null())
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<qint64>();
    // Other JSON values are dumped to text first, so true or 12.0 fails the integer parse and
    // gives no id, while the text " 42 " gives 42.
    const QString text = found->is_string() ? QString::fromStdString(found->get<std::string>())
                                            : QString::fromStdString(found->dump());
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// Matches on the German label text, so the labels here must stay equal to those the pill carries.
// No pill, or a label not listed, falls through to waiting for payment.
PrescriptionInvoiceStatus prescriptionInvoiceStatusFor(const std::optional<InvoiceStatusPill>& pill)
{
    const QString label = pill ? pill->label : QString();
    if (label == u"Überzahlt"_s)
        return {label, PrescriptionInvoiceIcon::overpaid, kInvoicePillRed};
    // Dereferencing the pill is sound here: without one the label is empty and cannot match.
    if (label == u"Teilzahlung"_s)
        return {label, PrescriptionInvoiceIcon::waiting, pill->color};
    if (label == u"Überfällig"_s)
        return {label, PrescriptionInvoiceIcon::overdue, kInvoicePillRed};
    if (label == u"Mahnung gesendet"_s)
        return {label, PrescriptionInvoiceIcon::dunning, kInvoicePillTeal};
    if (label == u"Erinnerung gesendet"_s)
        return {label, PrescriptionInvoiceIcon::reminder, kInvoicePillTeal};
    if (label == u"Entwurf"_s)
        return {label, PrescriptionInvoiceIcon::draft, kInvoicePillTeal};
    return {u"Warten auf Geldeingang"_s, PrescriptionInvoiceIcon::waiting, kInvoicePillTeal};
}

void PrescriptionDetailViewModel::listenForInvoices(qint64 prescriptionId)
{
    listenTo(dependencies_.entities->observe<Invoice>(), [this, prescriptionId](const std::vector<Invoice>& all) {
        invoices_ = all;
        std::vector<Invoice> mine;
        for (const Invoice& invoice : all) {
            if (!invoice.deleted && invoice.prescriptionId == prescriptionId)
                mine.push_back(invoice);
        }
        // Newest first. The choice of the current invoice relies on this order: find_if meets the
        // newest paid invoice first, and front() is the newest of all.
        std::stable_sort(mine.begin(), mine.end(),
                         [](const Invoice& a, const Invoice& b) { return b.createdAt < a.createdAt; });
        const auto isPaid = [](const Invoice& invoice) { return normalized(invoice.status) == u"paid"_s; };
        isBilled_ = std::any_of(mine.begin(), mine.end(), [](const Invoice& i) { return invoiceCountsAsBilled(i); });
        // Paid alone does not settle the prescription; the same invoice must also count as billed.
        isSettled_ = std::any_of(mine.begin(), mine.end(),
                                 [&](const Invoice& i) { return isPaid(i) && invoiceCountsAsBilled(i); });
        // A paid invoice wins over a newer unpaid one: with one paid in March and one open from
        // May, the March invoice becomes current. Without invoices it stays empty and there is no
        // status.
        currentInvoice_.reset();
        const auto paid = std::find_if(mine.begin(), mine.end(), isPaid);
        if (paid != mine.end())
            currentInvoice_ = *paid;
        else if (!mine.empty())
            currentInvoice_ = mine.front();
        // Both depend on currentInvoice_, so they run after it is chosen and before the listeners
        // are told.
        recomputeAssignedCents(prescriptionId);
        recomputeEmailDerivedFlags(prescriptionId);
        notifyListeners();
    });
    // The default holds until the office's own period is read. The read is detached, so a first
    // status may use the default and is refreshed by the notification in readDunningPeriod.
    dunningAfterDays_ = kDefaultInvoiceDunningAfterDays;
    detach(readDunningPeriod());
    if (dependencies_.bankTransactions) {
        listenTo(*dependencies_.bankTransactions,
                 [this, prescriptionId](const std::vector<BankTransaction>& all) {
                     bankTransactions_ = all;
                     recomputeAssignedCents(prescriptionId);
                     notifyListeners();
                 });
    }
    listenTo(dependencies_.entities->observe<SentEmail>(), [this, prescriptionId](const std::vector<SentEmail>& all) {
        sentEmails_ = all;
        recomputeEmailDerivedFlags(prescriptionId);
        notifyListeners();
    });
}

QCoro::Task<void> PrescriptionDetailViewModel::readDunningPeriod()
{
    if (!dependencies_.readOffice)
        co_return;
    // Taken before the first co_await: the view model can be destroyed while this is suspended, so
    // the token is checked before any member is touched again.
    const LifeGuard::Token alive = lifeToken();
    std::optional<Office> office;
    try {
        QCoro::Task<std::optional<Office>> reading = dependencies_.readOffice();
        office = co_await reading;
    } catch (...) {
        // The default period stays.
        devLog(u"❌ Practice not read for the dunning period: "_s + describeError(std::current_exception()));
        co_return;
    }
    if (!alive || !office || !office->invoiceDunningAfterDays)
        co_return;
    dunningAfterDays_ = int(*office->invoiceDunningAfterDays);
    notifyListeners();
}

void PrescriptionDetailViewModel::recomputeAssignedCents(qint64 /*prescriptionId*/)
{
    assignedCents_.reset();
    if (!currentInvoice_ || !currentInvoice_->id)
        return;
    qint64 sum = 0;
    for (const BankTransaction& transaction : bankTransactions_) {
        if (transaction.deleted || transaction.matchedInvoiceId != currentInvoice_->id
            || transaction.matchingStatus == u"other_output"_s)
            continue;
        // Euros as booked: rounded to the cent, halves away from zero.
        sum += std::llround(transaction.amount * 100.0);
    }
    if (sum > 0)
        assignedCents_ = sum;
}

void PrescriptionDetailViewModel::recomputeEmailDerivedFlags(qint64 prescriptionId)
{
    // Reset first, so that a deleted e-mail or a change of the current invoice takes the flags
    // back.
    reminderSent_ = false;
    openAppointmentsReminderSent_ = false;
    latestDunningSentAt_.reset();
    for (const SentEmail& email : sentEmails_) {
        if (email.deleted)
            continue;
        const QString kind = normalized(email.templateIdentifier);
        // This kind belongs to the prescription itself, so it is handled before an invoice is
        // required. The kinds below count only when their metadata names the current invoice.
        if (kind == u"open_appointments_reminder"_s && email.prescriptionId == prescriptionId) {
            openAppointmentsReminderSent_ = true;
            continue;
        }
        if (!currentInvoice_ || !currentInvoice_->id)
            continue;
        if (metadataInvoiceId(email.metadata) != currentInvoice_->id)
            continue;
        // An e-mail without a sending time is dated by its creation. The latest dunning wins
        // whatever the order of the list.
        const DateTime sentAt = email.sentAt.value_or(email.createdAt);
        if (kind == u"invoice_reminder"_s)
            reminderSent_ = true;
        else if (kind == u"invoice_dunning"_s && (!latestDunningSentAt_ || *latestDunningSentAt_ < sentAt))
            latestDunningSentAt_ = sentAt;
    }
}

std::optional<PrescriptionInvoiceStatus> PrescriptionDetailViewModel::invoiceStatusInfo() const
{
    if (!currentInvoice_)
        return std::nullopt;
    // Settled is decided first, so no payment, reminder or dunning rule can override it.
    if (isSettled_)
        return PrescriptionInvoiceStatus{u"Abgerechnet"_s, PrescriptionInvoiceIcon::settled, kInvoicePillGreen};
    const std::optional<InvoiceStatusPill> pill =
        invoiceStatusPillFor(assignedCents_, dunningAfterDays_, latestDunningSentAt_, *currentInvoice_, reminderSent_,
                             DateTime::now(clock()));
    return prescriptionInvoiceStatusFor(pill);
}

QCoro::Task<void> PrescriptionDetailViewModel::downloadInvoicePdf()
{
    if (!currentInvoice_ || !currentInvoice_->id || isDownloadingInvoice_)
        co_return;
    // Copied, because the invoice stream may replace currentInvoice_ while the PDF is being saved.
    const qint64 invoiceId = *currentInvoice_->id;
    isDownloadingInvoice_ = true;
    notifyListeners();
    const LifeGuard::Token alive = lifeToken();
    // Runs on each way out, exceptions included, so the busy flag cannot stick; the token keeps it
    // off a destroyed view model.
    const auto done = qScopeGuard([this, alive] {
        if (!alive)
            return;
        isDownloadingInvoice_ = false;
        notifyListeners();
    });
    // The local copy keeps the service alive across the suspension, even if the view model goes
    // meanwhile.
    const std::shared_ptr<InvoicePdfService> pdfs = dependencies_.invoicePdfs;
    bool saved = false;
    std::optional<QString> failure;
    if (!pdfs)
        failure = u"Rechnung konnte nicht gespeichert werden."_s;
    try {
        if (pdfs) {
            QCoro::Task<bool> saving = pdfs->savePdfForInvoiceId(invoiceId);
            saved = co_await saving;
        }
    } catch (...) {
        const QString reason = describeError(std::current_exception());
        devLog(u"❌ downloadInvoicePdf failed: "_s + reason);
        failure = u"Rechnung konnte nicht gespeichert werden: "_s + reason;
    }
    if (!alive)
        co_return;
    // Neither saved nor failed: the user cancelled the dialog, which needs no word.
    if (saved)
        toastService().logInfo(context(), u"Rechnung wurde gespeichert."_s);
    else if (failure)
        toastService().logError(context(), *failure);
}
