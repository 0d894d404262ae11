/*
 * Turns an invoice or patient id into PDF bytes with a file name: the loader fetches the data, the
 * renderer draws it, and for plain invoices the storage is asked first and filled afterwards.
 * Fetching, printing, saving and creating an invoice all run through resolve, whose flags decide
 * whether a stored copy will do, whether rendering is allowed and whether the result is kept.
 * Printing and saving first call storeMissingCopy, so an issued or paid invoice has its copy
 * before it is handed out. Reminders, dunning notices, partial-payment notices and birthday
 * letters bypass the storage. Nothing is cached between calls; each one loads its data again.
 */
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/entities/email_template_defaults.h"
#include "app/data/services/communication/patient_placeholders.h"
#include "app/data/services/patients/salutation.h"

using namespace Qt::StringLiterals;

namespace {

// The suffix goes before the extension: number "R-12" with "_mahnung" gives "R-12_mahnung.pdf".
QString invoiceFileName(const Invoice& invoice, const QString& suffix = {})
{
    return InvoicePdfDataLoader::resolveInvoiceNumber(invoice) + suffix + u".pdf"_s;
}

bool usesOwnStationery(const Office& office)
{
    return office.usesOwnLetterStationery.value_or(false);
}

// The built-in "birthday" text in the practice's form of address.
QString defaultBirthdayText(Salutation salutation)
{
    for (const EmailTemplateDefinition& definition : EmailTemplateDefaults::definitions()) {
        if (definition.identifier == u"birthday")
            return salutation == Salutation::formal ? definition.formalBody : definition.informalBody;
    }
    return {};
}

} // namespace

// The client is copied, not moved, because the loader and the storage share it.
InvoicePdfServiceImpl::InvoicePdfServiceImpl(std::shared_ptr<BackendClient> client, std::shared_ptr<PdfOutput> output,
                                             const Clock& clock)
    : output_(std::move(output)), loader_(client, clock), storage_(client)
{
}

// Tries the stored copy without letterhead, then the normal stored copy, then a new rendering.
// Both parameters are taken by value, so they stay alive while the coroutine is suspended.
QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::resolve(qint64 invoiceId, ResolveFlags flags)
{
    const std::optional<InvoicePdfData> data = co_await loader_.loadForInvoiceId(invoiceId);
    if (!data)
        co_return std::nullopt;
    // Only letter dispatch and local printing can drop the letterhead. Saving sets neither flag,
    // so a saved file keeps it even for a practice with its own paper.
    const bool hide = (flags.forLetterDispatch || flags.forLocalPrint) && usesOwnStationery(data->office);
    // No awaits inside conditions: g++ 12 destroys such a variable twice.
    if (hide && !flags.forLetterDispatch) {
        // Letter dispatch skips this copy because it is stored without the window address layout.
        std::optional<InvoicePdfDocument> plain = co_await storage_.load(data->invoice, true);
        if (plain)
            co_return plain;
    }
    // Loaded even when the letterhead is to be hidden: if rendering is not allowed, the existence
    // of this copy is what permits the fresh variant for dispatch further down.
    const std::optional<InvoicePdfDocument> stored = co_await storage_.load(data->invoice);
    if (stored && !hide)
        co_return stored;
    if (!stored && !flags.mayRender)
        co_return std::nullopt;

    const QString fileName = invoiceFileName(data->invoice);
    InvoicePdfDocument document{
        renderer_.buildPdf(*data, {.hideStationery = hide, .letterWindowAddress = flags.forLetterDispatch}), fileName};
    // Special layouts leave here unstored. Stored under the normal path, they would replace the
    // copy with letterhead.
    if (hide || flags.forLetterDispatch)
        co_return document;
    // A draft is rendered and returned but not kept unless the caller asks for it, so it can still
    // change.
    if (!flags.persistGenerated && !InvoicePdfStorage::isPersisted(data->invoice.status))
        co_return document;

    // The normal copy goes first; if the second upload fails, this one is already in place. An
    // upload error ends the call, and the document is not returned.
    co_await storage_.store(data->invoice, document);
    if (usesOwnStationery(data->office)) {
        // Made before the await: g++ 12 mishandles temporaries in an awaited call's arguments.
        const InvoicePdfDocument plainCopy{renderer_.buildPdf(*data, InvoicePdfRenderOptions{.hideStationery = true}),
                                           fileName};
        co_await storage_.store(data->invoice, plainCopy, true);
    }
    co_return document;
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::renderVariant(qint64 invoiceId,
                                                                                    InvoiceDocumentType type,
                                                                                    QString suffix, qint64 paidCents)
{
    const std::optional<InvoicePdfData> data = co_await loader_.loadForInvoiceId(invoiceId);
    if (!data)
        co_return std::nullopt;
    // The stored copy is not consulted, and the suffix keeps the notice's file name apart from the
    // invoice's. Reminder and dunning callers leave paidCents at 0.
    co_return InvoicePdfDocument{renderer_.buildPdf(data->copyWith(type, paidCents)),
                                 invoiceFileName(data->invoice, suffix)};
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::buildDocumentForInvoiceId(qint64 invoiceId,
                                                                                               bool forLetterDispatch)
{
    // mayRender stays false, so a missing copy gives none instead of being replaced by a rendering
    // of today's data.
    co_return co_await resolve(invoiceId, ResolveFlags{.forLetterDispatch = forLetterDispatch});
}

QCoro::Task<bool> InvoicePdfServiceImpl::printPdfForInvoiceId(qint64 invoiceId)
{
    // Must come before resolve: on own paper resolve returns its rendering without storing it, so
    // only this step leaves a kept copy behind.
    co_await storeMissingCopy(invoiceId);
    const std::optional<InvoicePdfDocument> document =
        co_await resolve(invoiceId, ResolveFlags{.forLocalPrint = true, .mayRender = true});
    // With rendering allowed, none can only mean that the invoice data could not be found.
    if (!document)
        throw NoStoredInvoicePdf();
    co_return co_await printOrSharePdf(*output_, document->bytes, document->fileName);
}

QCoro::Task<bool> InvoicePdfServiceImpl::savePdfForInvoiceId(qint64 invoiceId)
{
    co_await storeMissingCopy(invoiceId);
    const std::optional<InvoicePdfDocument> document = co_await resolve(invoiceId, ResolveFlags{.mayRender = true});
    // False is the user's cancel only.
    if (!document)
        throw NoStoredInvoicePdf();
    // Built before the await: g++ 12 cannot keep a braced list alive across a suspension.
    const QStringList extensions{u"pdf"_s};
    co_return co_await output_->saveFile(u"Rechnung speichern"_s, document->fileName, extensions, document->bytes);
}

QCoro::Task<void> InvoicePdfServiceImpl::storeMissingCopy(qint64 invoiceId)
{
    const std::optional<InvoicePdfData> data = co_await loader_.loadForInvoiceId(invoiceId);
    if (!data || !InvoicePdfStorage::isPersisted(data->invoice.status))
        co_return;
    const std::optional<InvoicePdfDocument> stored = co_await storage_.load(data->invoice);
    if (stored)
        co_return;
    // The returned document is dropped; callers run resolve again with their own flags.
    co_await resolve(invoiceId, ResolveFlags{.mayRender = true, .persistGenerated = true});
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::createAndStoreDocumentForInvoiceId(qint64 invoiceId)
{
    // persistGenerated lifts the status check, so a draft is uploaded too. load answers none for a
    // draft, hence each further call renders it again and replaces the upload.
    co_return co_await resolve(invoiceId, ResolveFlags{.mayRender = true, .persistGenerated = true});
}

QCoro::Task<bool> InvoicePdfServiceImpl::hasStoredDocument(qint64 invoiceId)
{
    const std::optional<InvoicePdfData> data = co_await loader_.loadForInvoiceId(invoiceId);
    if (!data)
        co_return false;
    // Downloads the whole copy to answer, so a copy that exists but cannot be read also counts as
    // false.
    const std::optional<InvoicePdfDocument> stored = co_await storage_.load(data->invoice);
    co_return stored.has_value();
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::buildPaymentReminderForInvoiceId(qint64 invoiceId)
{
    co_return co_await renderVariant(invoiceId, InvoiceDocumentType::paymentReminder, u"_zahlungserinnerung"_s);
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::buildDunningNoticeForInvoiceId(qint64 invoiceId)
{
    co_return co_await renderVariant(invoiceId, InvoiceDocumentType::dunningNotice, u"_mahnung"_s);
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::buildPartialPaymentForInvoiceId(qint64 invoiceId,
                                                                                                     qint64 paidCents)
{
    co_return co_await renderVariant(invoiceId, InvoiceDocumentType::partialPayment, u"_restzahlung"_s, paidCents);
}

QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfServiceImpl::buildBirthdayLetterForPatientId(qint64 patientId)
{
    const std::optional<LetterPdfContext> context = co_await loader_.loadLetterContext(patientId);
    if (!context)
        co_return std::nullopt;
    const Salutation salutation = Salutation::fromString(context->office.patientSalutation);
    // A template body of the practice wins even when it is empty; only a missing one falls back to
    // the built-in text.
    const QString text = context->templateBody.value_or(defaultBirthdayText(salutation));
    const QString practiceName = pdfFallback(context->office.name, u"Ihre Praxis"_s);
    // Placeholders are filled before rendering, because the renderer splits the text into
    // paragraphs and does not know placeholders.
    const QString filled = renderPatientPlaceholders(context->patient, practiceName, text);
    co_return InvoicePdfDocument{
        renderer_.buildLetterPdf(filled, usesOwnStationery(context->office), context->logoBytes, context->office,
                                 context->patient),
        u"geburtstagsgruss_"_s + QString::number(patientId) + u".pdf"_s};
}
