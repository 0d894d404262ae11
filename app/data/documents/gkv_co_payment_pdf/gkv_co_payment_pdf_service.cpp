/*
 * Turns a co-payment, a patient and a prescription into a printed and filed PDF. The three print
 * methods share one path: buildData joins the practice's letterhead with the request, one method
 * of renderer_ makes the bytes, and archive_ prints and files them under the patient's id. When
 * buildData yields nothing they return false before rendering. The coroutines use members after
 * they resume, so the service has to outlive the tasks it returns.
 */
#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

// Only a reference to the clock is kept, so the clock must live as long as the service.
GkvCoPaymentPdfServiceImpl::GkvCoPaymentPdfServiceImpl(Dependencies dependencies, const Clock& clock)
    : office_(std::move(dependencies.office)), client_(std::move(dependencies.client)),
      archive_(std::move(dependencies.archive)), pickSalutation_(std::move(dependencies.pickSalutation)), clock_(clock)
{
}

GkvCoPaymentPdfServiceImpl::~GkvCoPaymentPdfServiceImpl() = default;

QCoro::Task<std::optional<GkvCoPaymentPdfData>> GkvCoPaymentPdfServiceImpl::buildData(DataRequest request, Patient patient,
                                                                                       Prescription prescription)
{
    QCoro::Task<std::optional<PdfLetterheadSource>> loading = loadPdfLetterheadSource(*office_, client_);
    // Suspends while the practice row and logo are fetched; the parameters are taken by value, so
    // they stay valid in the coroutine frame across the wait.
    std::optional<PdfLetterheadSource> letterhead = co_await loading;
    if (!letterhead)
        co_return std::nullopt;
    // Name, street and city are taken by position below; QStringList::value gives an empty string
    // for a line that is not there instead of asserting.
    const QStringList lines = BrandedDocumentPdf::patientLines(patient);
    const QString informal = u"Hallo "_s + patient.firstName + u","_s;
    const QString formal = (u"Guten Tag "_s + patient.firstName + u" "_s + patient.lastName + u","_s).trimmed();
    // Designated initializers must follow the declaration order of the struct's fields, so a new
    // field goes in at its declared place.
    co_return GkvCoPaymentPdfData{
        .office = std::move(letterhead->office),
        .logoBytes = std::move(letterhead->logoBytes),
        .patientName = lines.value(0),
        .patientStreet = lines.value(1),
        .patientCity = lines.value(2),
        .prescriptionDate = prescription.issueDate ? prescription.issueDate : prescription.date,
        .amountCents = request.amountCents,
        .date = request.date,
        .paymentDeadline = request.paymentDeadline,
        .receiptNumber = std::move(request.receiptNumber),
        .salutation = pickSalutation_ ? pickSalutation_(informal, formal) : informal,
        .attempts = std::move(request.attempts),
        .insurerName = std::move(request.insurerName),
    };
}

// Prints the written payment request; the deadline is derived from requestDate, not from the
// clock, so a repeat with the same date names the same deadline.
QCoro::Task<bool> GkvCoPaymentPdfServiceImpl::printReminder(qint64 amountCents, Patient patient, Prescription prescription,
                                                            DateTime requestDate)
{
    // Fourteen calendar days, as the letter says: a clock change in between must not pull it a day forward.
    const DateTime deadline = GkvCoPayment::paymentDeadline(requestDate);
    // Copied before the patient is moved into buildData, because the archive still needs the id
    // afterwards.
    const std::optional<qint64> patientId = patient.id;
    QCoro::Task<std::optional<GkvCoPaymentPdfData>> building =
        buildData({.amountCents = amountCents, .date = requestDate, .paymentDeadline = deadline}, std::move(patient),
                  std::move(prescription));
    const std::optional<GkvCoPaymentPdfData> data = co_await building;
    if (!data)
        co_return false;
    const QString day = DateTimeFormatting::formattedDate(requestDate);
    // The replacement works on a copy, since replace() changes the string in place and the title
    // still needs the day with its dots: a day written 05.03.2025 gives
    // Zuzahlung_Aufforderung_05-03-2025.pdf.
    QCoro::Task<bool> printing = archive_.printAndArchive(
        renderer_.buildReminder(*data), u"Zuzahlung_Aufforderung_"_s + QString(day).replace(u'.', u'-') + u".pdf"_s,
        patientId, u"Zahlungsaufforderung Zuzahlung vom "_s + day,
        u"Automatisch abgelegt beim Erstellen der Zahlungsaufforderung."_s);
    co_return co_await printing;
}

QCoro::Task<bool> GkvCoPaymentPdfServiceImpl::printFailedCollectionForm(qint64 amountCents, Patient patient,
                                                                        Prescription prescription)
{
    // Read once, so the form and its archive title carry the same day even if loading runs past
    // midnight.
    const DateTime now = DateTime::now(clock_);
    const std::optional<qint64> patientId = patient.id;
    // The insurer named on the prescription wins over the patient's current one. This and the
    // attempts are read here because both entities are moved away in the call below.
    std::optional<QString> insurer = prescription.insuranceCompany ? prescription.insuranceCompany : patient.insuranceCompany;
    std::vector<GkvCoPaymentAttempt> attempts = parseCoPaymentAttempts(prescription.coPaymentAttempts);
    QCoro::Task<std::optional<GkvCoPaymentPdfData>> building = buildData(
        {.amountCents = amountCents, .date = now, .attempts = std::move(attempts), .insurerName = std::move(insurer)},
        std::move(patient), std::move(prescription));
    const std::optional<GkvCoPaymentPdfData> data = co_await building;
    if (!data)
        co_return false;
    QCoro::Task<bool> printing = archive_.printAndArchive(
        renderer_.buildFailedCollectionForm(*data), u"Zuzahlung_Erfolgloser_Einzug.pdf"_s, patientId,
        u"Erfolgloser Einzug der Zuzahlung ("_s + DateTimeFormatting::formattedDate(now) + u")"_s,
        u"Automatisch abgelegt beim Drucken des Vordrucks (§ 43c SGB V)."_s);
    co_return co_await printing;
}

// Prints the receipt for a collected amount, dated collectionDate; the receipt number also goes
// into the file name and the title.
QCoro::Task<bool> GkvCoPaymentPdfServiceImpl::printReceipt(qint64 amountCents, DateTime collectionDate, Patient patient,
                                                           Prescription prescription, QString receiptNumber)
{
    const std::optional<qint64> patientId = patient.id;
    // receiptNumber is copied into the request, not moved, because the file name and the title
    // below still use it.
    QCoro::Task<std::optional<GkvCoPaymentPdfData>> building =
        buildData({.amountCents = amountCents, .date = collectionDate, .receiptNumber = receiptNumber}, std::move(patient),
                  std::move(prescription));
    const std::optional<GkvCoPaymentPdfData> data = co_await building;
    if (!data)
        co_return false;
    QCoro::Task<bool> printing = archive_.printAndArchive(
        renderer_.buildReceipt(*data), u"Zuzahlung_Quittung_"_s + receiptNumber + u".pdf"_s, patientId,
        u"Zuzahlungs-Quittung "_s + receiptNumber, u"Automatisch abgelegt beim Kassieren der Zuzahlung."_s);
    co_return co_await printing;
}
