/*
 * Gathers the rows and pictures behind one invoice PDF or birthday letter with successive backend
 * queries, each often keyed by ids from an earlier row. Missing main rows end the load with
 * nullopt, while optional parts such as the prescription, insurer or logo just stay unset. Query
 * errors are not caught here; only the picture download has a handler. The static helpers settle
 * the number, the total and the substitute line from values already in memory, without touching
 * the backend.
 */
#include "app/data/documents/invoice_pdf/invoice_pdf_data_loader.h"

#include <utility>

#include <QStringList>

#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/invoice_metadata.h"
#include "app/data/crypto/storage_crypto.h"
#include "app/data/documents/pdf/pdf_safe_image_bytes.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {

const QString kId = u"id"_s;
const QString kDeleted = u"deleted"_s;

} // namespace

InvoicePdfDataLoader::InvoicePdfDataLoader(std::shared_ptr<BackendClient> client, const Clock& clock)
    : client_(std::move(client)), clock_(clock)
{
}

// Only the invoice and its practice are required. The order of the steps matters at two points:
// the appointments must be loaded before the fallback line, which counts them, and the
// prescription before its scan and insurer, whose keys it holds.
QCoro::Task<std::optional<InvoicePdfData>> InvoicePdfDataLoader::loadForInvoiceId(qint64 invoiceId) const
{
    const std::optional<Row> invoiceRow
        = co_await client_->from(u"invoice"_s).select().eq(kId, invoiceId).eq(kDeleted, false).limit(1).maybeSingle();
    if (!invoiceRow)
        co_return std::nullopt;
    const Invoice invoice = Invoice::fromJson(*invoiceRow, clock_);

    const std::optional<Row> officeRow
        = co_await client_->from(u"office"_s).select().eq(kId, invoice.officeId).limit(1).maybeSingle();
    if (!officeRow)
        co_return std::nullopt;

    InvoicePdfData data{.invoice = invoice, .office = Office::fromJson(*officeRow)};

    const std::optional<Row> patientRow = co_await client_->from(u"patient"_s)
                                              .select()
                                              .eq(kId, invoice.patientId)
                                              .eq(kDeleted, false)
                                              .limit(1)
                                              .maybeSingle();
    // A deleted or missing patient does not stop the document; the field stays empty and readers
    // of the data must check it.
    if (patientRow)
        data.patient = Patient::fromJson(*patientRow);

    if (invoice.prescriptionId) {
        const std::optional<Row> prescriptionRow = co_await client_->from(u"prescription"_s)
                                                       .select()
                                                       .eq(kId, *invoice.prescriptionId)
                                                       .eq(kDeleted, false)
                                                       .limit(1)
                                                       .maybeSingle();
        if (prescriptionRow)
            data.prescription = Prescription::fromJson(*prescriptionRow, clock_);
    }

    const std::vector<Row> itemRows = co_await client_->from(u"invoice_item"_s)
                                          .select()
                                          .eq(u"invoice_id"_s, invoiceId)
                                          .eq(kDeleted, false)
                                          .order(kId)
                                          .list();
    // Rows arrive sorted by id, and that order is kept for printing.
    for (const Row& row : itemRows)
        data.items.push_back(InvoiceItem::fromJson(row, clock_));

    // Depends on the invoice's prescription id, not on the loaded row, so appointments are
    // collected even when the prescription itself is deleted.
    if (invoice.prescriptionId) {
        const std::vector<Row> appointmentRows = co_await client_->from(u"appointment"_s)
                                                     .select()
                                                     .eq(u"prescription_id"_s, *invoice.prescriptionId)
                                                     .eq(kDeleted, false)
                                                     .order(u"start"_s)
                                                     .list();
        for (const Row& row : appointmentRows) {
            Appointment appointment = Appointment::fromJson(row);
            // Appointments that did not take place are dropped here, so the size of the list is
            // the number of treatments the fallback line may charge.
            if (!didNotTakePlace(appointment.appointmentStatus()))
                data.appointments.push_back(std::move(appointment));
        }
    }

    // The cancelled invoice's id comes from the storno invoice's metadata. Its query has no filter
    // on deleted, so a storno can still name an invoice that has since been deleted.
    if (isStornoInvoice(invoice)) {
        if (const std::optional<qint64> cancelled = decodeInvoiceMetadata(invoice).cancelsInvoiceId) {
            const std::optional<Row> cancelledRow
                = co_await client_->from(u"invoice"_s).select().eq(kId, *cancelled).limit(1).maybeSingle();
            if (cancelledRow)
                data.cancelledInvoice = Invoice::fromJson(*cancelledRow, clock_);
        }
    }

    // Needs the final appointment list and must run before the data is returned, since its
    // consumers rely on at least one item.
    if (data.items.empty())
        data.items.push_back(fallbackItem(invoice, qsizetype(data.appointments.size()), data.prescription.has_value()));

    data.logoBytes = co_await downloadImageBytes(data.office.invoiceLogoUrl);
    if (data.prescription)
        data.prescriptionImageBytes = co_await downloadImageBytes(data.prescription->scanImageUrl);

    // The insurer hangs on the prescription row; without that row there is no key to look it up
    // by.
    if (data.prescription && data.prescription->accidentInsurerId) {
        const std::optional<Row> insurerRow = co_await client_->from(u"accident_insurer"_s)
                                                  .select()
                                                  .eq(kId, *data.prescription->accidentInsurerId)
                                                  .eq(kDeleted, false)
                                                  .limit(1)
                                                  .maybeSingle();
        if (insurerRow)
            data.accidentInsurer = AccidentInsurer::fromJson(*insurerRow);
    }
    co_return data;
}

// Starts from the patient, whose officeId leads to the practice and its template. Unlike the
// invoice's patient query, this one does not filter on deleted.
QCoro::Task<std::optional<LetterPdfContext>> InvoicePdfDataLoader::loadLetterContext(qint64 patientId) const
{
    const std::optional<Row> patientRow
        = co_await client_->from(u"patient"_s).select().eq(kId, patientId).limit(1).maybeSingle();
    if (!patientRow)
        co_return std::nullopt;
    Patient patient = Patient::fromJson(*patientRow);

    const std::optional<Row> officeRow
        = co_await client_->from(u"office"_s).select().eq(kId, patient.officeId).limit(1).maybeSingle();
    if (!officeRow)
        co_return std::nullopt;
    LetterPdfContext context{.office = Office::fromJson(*officeRow), .patient = std::move(patient)};

    // Uses context.patient because the local patient was moved into the context just above.
    const std::optional<Row> templateRow = co_await client_->from(u"email_templates"_s)
                                               .select(u"body"_s)
                                               .eq(u"office_id"_s, context.patient.officeId)
                                               .eq(u"identifier"_s, rowValue(u"birthday"_s))
                                               .eq(kDeleted, false)
                                               .limit(1)
                                               .maybeSingle();
    // A missing row, a missing or null body and a body of only whitespace all leave templateBody
    // unset, so a set value is never empty.
    if (templateRow && templateRow->is_object()) {
        const auto body = templateRow->find("body");
        if (body != templateRow->end() && !body->is_null()) {
            const QString text = textForm(*body);
            if (!text.trimmed().isEmpty())
                context.templateBody = text.trimmed();
        }
    }

    context.logoBytes = co_await downloadImageBytes(context.office.invoiceLogoUrl);
    co_return context;
}

// Goes from URL to bucket and path, then to the stored bytes, the plain bytes and finally a form
// the PDF can embed. A missing or blank URL, or one that storageObjectAfterMarker cannot resolve,
// ends the work before any download.
QCoro::Task<std::optional<QByteArray>> InvoicePdfDataLoader::downloadImageBytes(std::optional<QString> url) const
{
    const QString trimmed = url.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const std::optional<StorageObject> object
        = storageObjectAfterMarker(trimmed, {u"public"_s, u"sign"_s, u"authenticated"_s});
    if (!object)
        co_return std::nullopt;
    QByteArray plain;
    // One handler covers both the download and the conversion from the stored form, so a failure
    // in either costs the picture and not the document.
    try {
        const QByteArray stored = co_await client_->download(object->bucket, object->path);
        plain = bytesFromStorage(stored);
    } catch (...) {
        // A missing or unreadable picture leaves the document without it.
        co_return std::nullopt;
    }
    co_return co_await pdfSafeImageBytes(std::move(plain));
}

QString InvoicePdfDataLoader::resolveInvoiceNumber(const Invoice& invoice)
{
    // A public number made only of spaces counts as missing; with an id, formatInvoiceNumber can
    // still form a number.
    const bool hasPublicNumber = invoice.publicInvoiceNumber && !invoice.publicInvoiceNumber->trimmed().isEmpty();
    if (!hasPublicNumber && !invoice.id)
        return u"rechnung"_s;
    return formatInvoiceNumber(invoice);
}

qint64 InvoicePdfDataLoader::resolveInvoiceTotalCents(const Invoice& invoice, const std::vector<InvoiceItem>& items)
{
    // A stored total of 0 or less counts as not set. With 0 stored, lines of 3000 and 2500 give
    // 5500, while lines of 3000 and -4000 give 0.
    if (invoice.totalCents > 0)
        return invoice.totalCents;
    qint64 sum = 0;
    for (const InvoiceItem& item : items)
        sum += item.totalCents;
    return sum > 0 ? sum : 0;
}

InvoiceItem InvoicePdfDataLoader::fallbackItem(const Invoice& invoice, qsizetype appointmentCount, bool hasPrescription)
{
    // There are no lines to add up, so this is the stored total, or 0 when that is not positive.
    const qint64 total = resolveInvoiceTotalCents(invoice, {});
    const qint64 count = appointmentCount;
    InvoiceItem item;
    item.invoiceId = invoice.id.value_or(0);
    item.officeId = invoice.officeId;
    item.createdAt = invoice.createdAt;
    item.deleted = false;
    // Splits the total per appointment only when it divides without a remainder, so that quantity
    // times unit price equals the total to the cent: 12000 over 6 appointments gives 6 at 2000.
    // The count is tested first because % by zero is undefined.
    if (count > 0 && total >= 0 && total % count == 0) {
        item.description = u"Physiotherapeutische Behandlung"_s;
        item.quantity = count;
        item.unitPriceCents = total / count;
        item.totalCents = total;
        return item;
    }
    // Reached with a count only when cents would be left over: 10000 over 3 appointments leaves 1,
    // so it prints as a single line of 10000 that names the 3 Termine.
    if (count > 0)
        item.description = u"Physiotherapeutische Behandlung ("_s + QString::number(count) + u" Termine)"_s;
    else
        item.description = hasPrescription ? u"Behandlung laut Rezept"_s : u"Rechnungsposten"_s;
    item.quantity = 1;
    item.unitPriceCents = total;
    item.totalCents = total;
    return item;
}
