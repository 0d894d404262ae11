/*
 * Works out the co-payment of the open prescription and handles its collection: receipt, payment
 * request, collection attempts and the form for a failed collection. Amounts are whole cents
 * throughout. Database writes go through writePrescriptionFields and documents through produced(),
 * and both reduce every failure to false. The order of the two steps differs on purpose: a
 * collection is stored before its receipt is printed, while a payment request is printed before
 * its date is stored.
 */
#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/gkv/gkv_billing.h"
#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The toast in addCoPaymentAttempt spells this limit out as "3", so both have to change together.
constexpr int kMostCoPaymentAttempts = 3;

// A document call that answered false, threw or had no service to ask counts as not produced.
template<class Call>
QCoro::Task<bool> produced(bool hasService, Call call, const char* what)
{
    if (!hasService)
        co_return false;
    // The call itself sits inside the try, so an exception thrown before a task exists is caught
    // too. The lambdas passed in refer to the caller's locals, so the caller must await the result
    // before these go out of scope.
    try {
        QCoro::Task<bool> printing = call();
        co_return co_await printing;
    } catch (...) {
        devLog(u"❌ "_s + QString::fromUtf8(what) + u" not printed: "_s + describeError(std::current_exception()));
        co_return false;
    }
}

} // namespace

// Adds price times count over the selected treatments and lets GkvCoPayment work out the share.
// With 6 × 2500 and 1 × 1000 cents the total handed over is 16000.
std::optional<qint64> PrescriptionDetailViewModel::expectedCoPaymentCents() const
{
    const PrescriptionDetailState& s = state();
    if (!s.prescription)
        return std::nullopt;
    const Prescription& prescription = s.prescription->prescription;
    const Patient& patient = s.patient.patient;
    const GkvResolvedInsurer insurer = GkvBilling::resolveInsurer(healthInsurers_, patient, prescription);
    qint64 total = 0;
    for (const Treatment& treatment : s.selectedTreatments) {
        // A treatment without an id, or without an entry in the counts, is counted once.
        qint64 count = 1;
        if (treatment.id) {
            const auto found = s.selectedTreatmentCounts.find(*treatment.id);
            if (found != s.selectedTreatmentCounts.end())
                count = found->second;
        }
        const qint64 price = GkvBilling::resolveTariffPriceCents(
            treatment.priceCents, insurer.ik, treatment.positionNumber.value_or(QString()).trimmed(), gkvTariffs_);
        total += price * count;
    }
    // No positive total means the amount is unknown, which is not the same as a co-payment of
    // zero; showCoPaymentCollection treats the two differently.
    if (total <= 0)
        return std::nullopt;
    // The status "exempt" settles the question; with any other status the patient's record
    // decides.
    const bool exempt = gkvCoPaymentStatus_ == u"exempt"_s ? true : patient.coPaymentExempt;
    // Whether the patient is a minor is judged at the issue date, failing that at the
    // prescription's date, and only without both at the present.
    const DateTime reference = prescription.issueDate.value_or(prescription.date.value_or(DateTime::now(clock())));
    // The birth date in the patient's record goes before the one on the prescription.
    const std::optional<DateTime> birthDate = patient.birthDate ? patient.birthDate : prescription.birthDate;
    const bool minor = GkvCoPayment::isMinorAt(birthDate, reference);
    return GkvCoPayment::forPrescription(exempt, minor, total);
}

std::vector<GkvCoPaymentAttempt> PrescriptionDetailViewModel::coPaymentAttempts() const
{
    if (!state().prescription)
        return {};
    return parseCoPaymentAttempts(state().prescription->prescription.coPaymentAttempts);
}

bool PrescriptionDetailViewModel::showCoPaymentCollection() const
{
    if (!showGkvSection() || !state().prescription || state().prescription->prescription.isOrphan())
        return false;
    if (gkvCoPaymentStatus_ != u"liable"_s)
        return false;
    const std::optional<qint64> expected = expectedCoPaymentCents();
    // Only a known amount of zero hides the collection. An unknown amount keeps it visible.
    return !expected || *expected > 0;
}

// Stores amount, time and receipt number first and prints the receipt afterwards, so a failed
// print does not undo the collection. The amount is not checked here; collectCoPaymentFromInput
// does that for typed text.
QCoro::Task<void> PrescriptionDetailViewModel::collectCoPayment(qint64 amountCents)
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // The state before the write: the receipt number is derived from it, and the receipt is
    // printed with it while the new amount, time and number are passed separately.
    const Prescription before = state().prescription->prescription;
    const QString receipt = nextCoPaymentReceiptNumber(*before.id, before.coPaymentReceiptNumber);
    const DateTime now = DateTime::now(clock());
    Row fields = Row::object();
    fields["co_payment_collected_cents"] = amountCents;
    fields["co_payment_collected_at"] = wr::utcTimestamp(now);
    fields["co_payment_receipt_number"] = rowValue(receipt);
    Prescription::Changes changes;
    changes.coPaymentCollectedCents = amountCents;
    changes.coPaymentCollectedAt = now;
    changes.coPaymentReceiptNumber = receipt;
    const bool written = co_await writePrescriptionFields(std::move(fields), changes);
    if (!alive)
        co_return;
    if (!written) {
        toastService().logError(context(), u"Zuzahlung konnte nicht gespeichert werden."_s);
        co_return;
    }
    const std::shared_ptr<GkvCoPaymentPdfService> pdfs = dependencies_.coPaymentPdfs;
    const Patient patient = state().patient.patient;
    QCoro::Task<bool> printing = produced(
        bool(pdfs), [&] { return pdfs->printReceipt(amountCents, now, patient, before, receipt); }, "Receipt");
    const bool printed = co_await printing;
    if (!alive)
        co_return;
    // The collection stays stored; only a receipt that exists is announced as filed.
    if (printed)
        toastService().logInfo(context(), u"Zuzahlung kassiert — Quittung "_s + receipt
                                              + u" liegt bei den Dokumenten des Patienten."_s);
    else
        toastService().logError(context(), u"Zuzahlung gespeichert — die Quittung konnte nicht erstellt werden."_s);
}

QCoro::Task<void> PrescriptionDetailViewModel::collectCoPaymentFromInput(QString amountText)
{
    const std::optional<qint64> cents = tryParseEuroToCents(amountText);
    // Unreadable text, zero and negative amounts all stop here, before anything is stored.
    if (!cents || *cents <= 0) {
        toastService().logBlocked(context(), u"Ungültiger Betrag — Zuzahlung wurde nicht kassiert."_s);
        co_return;
    }
    co_await collectCoPayment(*cents);
}

// Prints the payment request and, after the first successful print, stores when it was sent.
QCoro::Task<void> PrescriptionDetailViewModel::printCoPaymentReminder(qint64 amountCents)
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const Prescription prescription = state().prescription->prescription;
    const Patient patient = state().patient.patient;
    const bool firstPrint = !prescription.coPaymentReminderSentAt.has_value();
    // A reprint carries the stored date: a request first printed on 3 March still bears 3 March
    // when printed again on 20 March.
    const DateTime sent = prescription.coPaymentReminderSentAt.value_or(DateTime::now(clock()));
    const std::shared_ptr<GkvCoPaymentPdfService> pdfs = dependencies_.coPaymentPdfs;
    QCoro::Task<bool> printing = produced(
        bool(pdfs), [&] { return pdfs->printReminder(amountCents, patient, prescription, sent); }, "Payment request");
    const bool printed = co_await printing;
    if (!alive)
        co_return;
    if (!printed) {
        // A request that never came out must not start the payment period.
        toastService().logError(context(), u"Dokument konnte nicht erstellt werden."_s);
        co_return;
    }
    // A reprint must leave the stored date alone, or the payment period would start anew.
    if (!firstPrint)
        co_return;
    Row fields = Row::object();
    fields["co_payment_reminder_sent_at"] = wr::utcTimestamp(sent);
    Prescription::Changes changes;
    changes.coPaymentReminderSentAt = sent;
    const bool written = co_await writePrescriptionFields(std::move(fields), changes);
    if (alive && !written)
        toastService().logError(context(), u"Zahlungsaufforderung konnte nicht gespeichert werden."_s);
}

// Attempts are kept as one encoded text, so adding one means parsing the list, appending to it and
// writing it back whole.
QCoro::Task<void> PrescriptionDetailViewModel::addCoPaymentAttempt(QString note)
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    std::vector<GkvCoPaymentAttempt> attempts = coPaymentAttempts();
    if (int(attempts.size()) >= kMostCoPaymentAttempts) {
        toastService().logBlocked(
            context(), u"Es sind bereits 3 Einzugsversuche dokumentiert — mehr sieht der Vordruck nicht vor."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    // Converted to local time before the time of day is dropped: 00:30 in German summer time is
    // still the previous day in UTC.
    attempts.push_back(GkvCoPaymentAttempt{.date = DateTime::now(clock()).toLocal().dateOnly(), .note = note.trimmed()});
    const QString encoded = encodeCoPaymentAttempts(attempts);
    Row fields = Row::object();
    fields["co_payment_attempts"] = rowValue(encoded);
    Prescription::Changes changes;
    changes.coPaymentAttempts = encoded;
    const bool written = co_await writePrescriptionFields(std::move(fields), changes);
    if (!alive)
        co_return;
    if (!written) {
        toastService().logError(context(), u"Einzugsversuch konnte nicht gespeichert werden."_s);
        co_return;
    }
    // The size already includes the new attempt, so the second one reads "2 von 3".
    toastService().logInfo(context(), u"Einzugsversuch dokumentiert ("_s + QString::number(attempts.size()) + u" von "_s
                                          + QString::number(kMostCoPaymentAttempts) + u")."_s);
}

// Needs no prescription id, unlike the methods above, because nothing is written to the row.
QCoro::Task<void> PrescriptionDetailViewModel::printCoPaymentFailedForm(qint64 amountCents)
{
    if (!state().prescription)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const Prescription prescription = state().prescription->prescription;
    const Patient patient = state().patient.patient;
    const std::shared_ptr<GkvCoPaymentPdfService> pdfs = dependencies_.coPaymentPdfs;
    QCoro::Task<bool> printing = produced(
        bool(pdfs), [&] { return pdfs->printFailedCollectionForm(amountCents, patient, prescription); },
        "Failed-collection form");
    const bool printed = co_await printing;
    if (alive && !printed)
        toastService().logError(context(), u"Dokument konnte nicht erstellt werden."_s);
}
