/*
 * Builds one PDF dossier about an invoice: a cover sheet, the related e-mails in order of time,
 * then the invoice, reminder and dunning letters, signed documents and the prescription scan.
 * buildExport reads rows through its dependencies and hands them to page helpers that only append,
 * so the order of the calls is the order of the pages. Attached PDFs are not merged but drawn page
 * by page as pictures. An error while reading rows ends the export, whereas a signed document or
 * scan that cannot be loaded is logged and left out, and a PDF that cannot be drawn leaves a
 * notice page.
 */
#include "app/data/documents/lawyer_export/lawyer_export_service.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QRegularExpression>

#include "app/data/billing/price_list.h"
#include "app/data/crypto/storage_crypto.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/sent_email_dao.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf/pdf_raster.h"
#include "app/data/documents/pdf/pdf_safe_image_bytes.h"
#include "app/data/documents/pdf/stored_pdf_bytes.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/utils/date_time_formatting.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

const pdf::EdgeInsets kDossierMargins = pdf::EdgeInsets::all(36);
const pdf::EdgeInsets kAppendedPageMargins = pdf::EdgeInsets::all(24);
constexpr QRgb kSectionRuleColor = 0xFF757575;
constexpr QRgb kEmailBorderColor = 0xFFBDBDBD;
// Twice the 72 points per inch of PDF: an A4 page of about 595 x 842 points becomes a picture of
// about 1190 x 1684 pixels. Raising it enlarges every attached page in memory and in the file.
constexpr double kRasterDotsPerInch = 144;

// The type is matched against a signature's documentType; the title is what the dossier prints.
struct SignedKind {
    QString type;
    QString title;
};

// The order of this list is the order of the signed documents in the dossier. Types are compared
// exactly, so they must be spelled as in the signature rows.
const QList<SignedKind>& signedKinds()
{
    static const QList<SignedKind> kinds{{u"datenschutz"_s, u"Datenschutzerklärung"_s},
                                         {u"einwilligung"_s, u"Einwilligungserklärung"_s},
                                         {u"honorarvereinbarung"_s, u"Honorarvereinbarung"_s}};
    return kinds;
}

// The dossier's two faces and the few styles it uses.
struct DossierStyle {
    // Both faces are looked up whenever a DossierStyle is created; copies captured by page
    // callbacks carry them along.
    PdfFont regular = pdfFont(PdfFace::notoSansRegular);
    PdfFont bold = pdfFont(PdfFace::notoSansBold);

    pdf::TextStyle text(double size, bool isBold = false) const
    {
        return pdf::TextStyle{.font = isBold ? bold : regular, .size = size, .color = Qt::black};
    }

    pdf::NodePtr sectionTitle(const QString& title) const
    {
        return pdf::column({pdf::padding(pdf::EdgeInsets::symmetric(0, 4), pdf::text(title, text(14, true))),
                            pdf::divider(1, QColor::fromRgba(kSectionRuleColor))},
                           {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
    }

    // The label has a fixed width of 130, so values line up across rows, and the value wraps in
    // the remaining width. An empty value prints "-", so callers pass an empty string for anything
    // missing.
    pdf::NodePtr keyValue(const QString& label, const QString& value) const
    {
        return pdf::padding(pdf::EdgeInsets::symmetric(0, 2),
                            pdf::row({pdf::sizedBox(130, std::nullopt, pdf::text(label, text(10, true))),
                                      pdf::expanded(pdf::text(value.isEmpty() ? u"-"_s : value, text(10)))},
                                     {.cross = pdf::CrossAxisAlignment::start}));
    }
};

pdf::NodePtr dossierGap(double height)
{
    return pdf::sizedBox(std::nullopt, height);
}

// The conversion to local time comes before the date is cut out: 23:30 UTC already belongs to the
// next day in a zone ahead of UTC.
QString isoDate(const DateTime& value)
{
    return value.toLocal().toQDate().toString(Qt::ISODate);
}

// Returns an empty string for a missing value, not a dash; the dash is added by keyValue.
QString textOrDash(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

// The picture filling the room under an optional section title on one A4 page with the appended pages'
// margins.
void addPicturePage(pdf::Document& document, const DossierStyle& style, const QImage& picture,
                    const std::optional<QString>& title)
{
    // The callback captures copies, not references, so it does not depend on the caller's
    // variables when the page is built. Copying a QImage is cheap because its pixels are shared
    // until one copy is changed.
    document.addPage(pdf::SinglePage{
        .format = {.margins = kAppendedPageMargins},
        .build = [style, picture, title](const pdf::PageContext&) {
            QList<pdf::NodePtr> children;
            if (title)
                children << style.sectionTitle(*title) << dossierGap(12);
            // The picture takes the height left under the title and is scaled to fit inside it
            // with its proportions kept, so a landscape page leaves empty room instead of being
            // cropped.
            children << pdf::expanded(pdf::image(picture, {.fit = pdf::ImageFit::contain, .alignment = pdf::Alignment::center()}));
            return pdf::column(std::move(children), {.cross = pdf::CrossAxisAlignment::stretch});
        },
    });
}

// Every page of the PDF as a picture page, the first under the section title. When a page cannot be drawn,
// one page saying so follows the pages already added.
void appendRasterizedPdf(pdf::Document& document, const DossierStyle& style, const QByteArray& pdf, const QString& title)
{
    bool firstPage = true;
    try {
        // The title belongs to the first page only; the flag is cleared after that page has been
        // added, so later pages have the full height for the picture.
        renderPdfPages(pdf, kRasterDotsPerInch, [&](int, const QImage& page) {
            addPicturePage(document, style, page, firstPage ? std::optional<QString>(title) : std::nullopt);
            firstPage = false;
            return true;
        });
    } catch (...) {
        // Catching everything here keeps one unreadable attachment from costing the whole dossier.
        // The notice page repeats the section title, because the failure may come before any page
        // was added.
        devLog(u"⚠️ Anwalts-Akte: "_s + title + u"-PDF nicht eingebettet: "_s + describeError(std::current_exception()));
        const QString notice = title + u"-PDF konnte nicht eingebettet werden."_s;
        document.addPage(pdf::SinglePage{
            .format = {.margins = kAppendedPageMargins},
            .build = [style, title, notice](const pdf::PageContext&) {
                return pdf::column({style.sectionTitle(title), dossierGap(12), pdf::text(notice, style.text(10))},
                                   {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
            },
        });
    }
}

// A mail without a sending time is placed by its creation time.
qint64 sortKey(const SentEmail& email)
{
    return email.sentAt.value_or(email.createdAt).microsecondsSinceEpoch();
}

// The integer under "invoice_id" when it is a number (a fraction is cut off); text never counts.
std::optional<qint64> metadataInvoiceId(const Row& metadata)
{
    if (!metadata.is_object())
        return std::nullopt;
    const auto found = metadata.find("invoice_id");
    if (found == metadata.end() || !found->is_number())
        return std::nullopt;
    // Integers are read directly, since a detour through double would lose exactness above 2^53.
    if (found->is_number_integer())
        return found->get<qint64>();
    const double value = found->get<double>();
    // Converting a double outside the range of qint64 is undefined in C++. The limit lies just
    // below 2^63, about 9.22e18, and also turns away infinities and NaN before the cast.
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
        return std::nullopt;
    // 41.9 becomes 41.
    return qint64(std::trunc(value));
}

// Missing office or patient data does not remove rows: they stay with a dash, so the reader sees
// that the value is absent. Only the prescription section disappears as a whole.
QList<pdf::NodePtr> coverSheet(const DossierStyle& style, const std::optional<Office>& office,
                               const std::optional<Patient>& patient, const Invoice& invoice,
                               const std::optional<Prescription>& prescription)
{
    QList<pdf::NodePtr> body{pdf::text(u"Anwalts-Akte zur Rechnung"_s, style.text(22, true)), dossierGap(16)};
    const QString patientName =
        patient ? (patient->firstName + u" "_s + patient->lastName).trimmed() : QString();
    body << style.keyValue(u"Praxis"_s, office ? textOrDash(office->name) : QString())
         << style.keyValue(u"Patient"_s, patientName)
         << style.keyValue(u"Geburtsdatum"_s, patient && patient->birthDate ? isoDate(*patient->birthDate) : QString())
         << style.keyValue(u"Adresse"_s, LawyerExportService::patientAddress(patient))
         << style.keyValue(u"E-Mail"_s, patient ? textOrDash(patient->email) : QString())
         << style.keyValue(u"Telefon"_s, patient ? textOrDash(patient->phoneNumber) : QString());

    // The public invoice number is preferred, then the row id. The amount uses a decimal point,
    // unlike the comma on the invoice itself: 123456 cents print as "1234.56" followed by the
    // currency.
    body << dossierGap(16) << style.sectionTitle(u"Rechnung"_s)
         << style.keyValue(u"Rechnungsnummer"_s,
                           invoice.publicInvoiceNumber ? *invoice.publicInvoiceNumber
                                                       : (invoice.id ? QString::number(*invoice.id) : QString()))
         << style.keyValue(u"Status"_s, invoice.status) << style.keyValue(u"Erstellt"_s, isoDate(invoice.createdAt))
         << style.keyValue(u"Betrag"_s, formatCentsDecimal(invoice.totalCents, u'.') + u" "_s + invoice.currency);

    if (prescription) {
        body << dossierGap(16) << style.sectionTitle(u"Rezept"_s)
             << style.keyValue(u"Datum"_s, prescription->date ? isoDate(*prescription->date) : QString())
             << style.keyValue(u"Arzt"_s, textOrDash(prescription->doctor))
             << style.keyValue(u"Diagnose"_s, textOrDash(prescription->diagnosis))
             << style.keyValue(u"Anzahl Termine"_s, prescription->numberOfAppointments
                                                        ? QString::number(*prescription->numberOfAppointments)
                                                        : QString());
    }
    body << dossierGap(24)
         << pdf::text(u"Diese Akte enthält die Korrespondenz zwischen der Praxis und dem Patienten zu o. g. Rechnung. Die "
                      u"folgenden Seiten dokumentieren chronologisch alle versendeten E-Mails sowie die zugehörigen Belege."_s,
                      style.text(10));
    return body;
}

QList<pdf::NodePtr> emailPage(const DossierStyle& style, const SentEmail& email)
{
    // The template's title is preferred; without one the identifier is printed.
    const QString templateName = email.templateTitle ? *email.templateTitle : email.templateIdentifier;
    // The mail body goes through htmlToText, so the dossier shows its wording, not its layout or
    // images.
    return {style.sectionTitle(u"E-Mail"_s),
            dossierGap(8),
            style.keyValue(u"Datum"_s, LawyerExportService::emailDate(email)),
            style.keyValue(u"Empfänger"_s, email.recipientEmail),
            style.keyValue(u"Absender"_s, textOrDash(email.senderEmail)),
            style.keyValue(u"Vorlage"_s, templateName),
            style.keyValue(u"Status"_s, email.status),
            style.keyValue(u"Betreff"_s, email.subject),
            dossierGap(12),
            pdf::box({.padding = pdf::EdgeInsets::all(10), .border = pdf::Border{QColor::fromRgba(kEmailBorderColor), 1}},
                     pdf::text(LawyerExportService::htmlToText(email.body), style.text(10)))};
}

} // namespace

LawyerExportService::LawyerExportService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

LawyerExportService::~LawyerExportService() = default;

// Selects the mails of this invoice's patient that name the invoice in their metadata or belong to
// its prescription. Either link is enough, so a mail about the prescription appears even when it
// names another invoice.
std::vector<SentEmail> LawyerExportService::relatedEmails(const std::vector<SentEmail>& emails, const Invoice& invoice)
{
    std::vector<SentEmail> related;
    for (const SentEmail& email : emails) {
        // The patient id is wrapped in an optional so that a mail without a patient compares
        // unequal and is skipped.
        if (email.deleted || email.patientId != std::optional<qint64>(invoice.patientId))
            continue;
        const std::optional<qint64> named = metadataInvoiceId(email.metadata);
        const bool byInvoice = named && invoice.id && *named == *invoice.id;
        // The check for a prescription id must stay: two empty optionals compare equal, and
        // without it an invoice without prescription would collect every mail of the patient that
        // has none either.
        const bool byPrescription = invoice.prescriptionId && email.prescriptionId == invoice.prescriptionId;
        if (byInvoice || byPrescription)
            related.push_back(email);
    }
    // A stable sort keeps mails with the same time in the order in which they were read.
    std::stable_sort(related.begin(), related.end(),
                     [](const SentEmail& a, const SentEmail& b) { return sortKey(a) < sortKey(b); });
    return related;
}

// The steps depend on their order: drop style and script blocks, turn block ends into line feeds,
// remove the remaining tags, then decode entities. "<p>Hallo</p><p>A &lt; B</p>" becomes "Hallo\nA
// < B".
QString LawyerExportService::htmlToText(const QString& html)
{
    using Pattern = QRegularExpression;
    const auto insensitive = Pattern::CaseInsensitiveOption;
    QString text = html;
    // These blocks go with their content; removing only the tags would leave CSS and script text
    // in the letter. The lazy match stops at the first closing tag, so text between two blocks
    // survives.
    text.remove(Pattern(u"<style[\\s\\S]*?</style>"_s, insensitive));
    text.remove(Pattern(u"<script[\\s\\S]*?</script>"_s, insensitive));
    // Must run before the general tag removal, which would swallow the breaks and run the lines
    // together.
    text.replace(Pattern(u"<br\\s*/?>"_s, insensitive), u"\n"_s);
    text.replace(Pattern(u"</p>"_s, insensitive), u"\n"_s);
    text.replace(Pattern(u"</div>"_s, insensitive), u"\n"_s);
    // Entities are still encoded at this point, so a literal "&lt;b&gt;" in the mail is not
    // mistaken for a tag and ends as the visible text "<b>".
    text.remove(Pattern(u"<[^>]+>"_s));
    // One pass per entity in this order: "&amp;lt;" ends as "<", "&amp;amp;" as "&amp;".
    text.replace(u"&nbsp;"_s, u" "_s);
    text.replace(u"&amp;"_s, u"&"_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#039;"_s, u"'"_s);
    // Nested closing tags can pile up line feeds; three or more shrink to two, which is one blank
    // line.
    text.replace(Pattern(u"\\n{3,}"_s), u"\n\n"_s);
    return text.trimmed();
}

QString LawyerExportService::patientAddress(const std::optional<Patient>& patient)
{
    if (!patient)
        return u"-"_s;
    // Each line's parts once, in order, so a house number repeated in the street field shows once.
    auto line = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        QStringList parts;
        for (const QString& part : {a.value_or(QString()), b.value_or(QString())}) {
            if (!part.trimmed().isEmpty() && !parts.contains(part))
                parts << part;
        }
        return parts.join(u' ');
    };
    QStringList lines;
    // Street and city form one line each, joined by a comma: "Hauptstr. 5, 12345 Berlin". An empty
    // line leaves no stray comma, and two equal lines print once.
    for (const QString& text : {line(patient->street, patient->houseNumber), line(patient->zip, patient->city)}) {
        if (!text.isEmpty() && !lines.contains(text))
            lines << text;
    }
    return lines.isEmpty() ? u"-"_s : lines.join(u", "_s);
}

QString LawyerExportService::emailDate(const SentEmail& email)
{
    // Uses the same fallback as sortKey, so the printed times agree with the order of the mails.
    return email.sentAt.value_or(email.createdAt).toLocal().toString();
}

// Collects the data first and then appends the pages in reading order. The invoice is taken by
// value, because the coroutine still needs it after many suspensions.
QCoro::Task<QByteArray> LawyerExportService::buildExport(Invoice invoice)
{
    // Tasks are held in named variables before they are awaited, which keeps clear of the g++ 12
    // trouble with temporaries noted in the invoice service.
    QCoro::Task<std::optional<Office>> readingOffice = dependencies_.office->getOffice();
    const std::optional<Office> office = co_await readingOffice;

    // first() turns the observed stream into a single snapshot; later changes do not reach this
    // export.
    QCoro::Task<std::vector<Patient>> readingPatients = first(dependencies_.entities->observe<Patient>());
    const std::vector<Patient> patients = co_await readingPatients;
    std::optional<Patient> patient;
    // If no row matches, the patient stays empty and the cover sheet prints dashes; the export
    // goes on.
    for (const Patient& candidate : patients) {
        if (candidate.id == std::optional<qint64>(invoice.patientId)) {
            patient = candidate;
            break;
        }
    }

    std::optional<Prescription> prescription;
    if (invoice.prescriptionId) {
        QCoro::Task<std::vector<PrescriptionWithDetails>> readingPrescriptions =
            first(dependencies_.prescriptions->observePrescriptionsWithDetails());
        const std::vector<PrescriptionWithDetails> prescriptions = co_await readingPrescriptions;
        for (const PrescriptionWithDetails& candidate : prescriptions) {
            // Both sides are optionals, but the invoice's id is known to be set here, so a row
            // without an id cannot match.
            if (candidate.prescription.id == invoice.prescriptionId) {
                prescription = candidate.prescription;
                break;
            }
        }
    }

    QCoro::Task<std::vector<SentEmail>> readingEmails = dependencies_.sentEmails->getAll();
    const std::vector<SentEmail> emails = relatedEmails(co_await readingEmails, invoice);

    std::optional<InvoicePdfDocument> invoicePdf;
    if (invoice.id) {
        // Asks without letter dispatch, so this is the stored copy with letterhead or nothing. An
        // invoice without a stored copy simply has no invoice section; none is rendered for the
        // dossier.
        QCoro::Task<std::optional<InvoicePdfDocument>> readingInvoice =
            dependencies_.invoicePdfs->buildDocumentForInvoiceId(*invoice.id);
        invoicePdf = co_await readingInvoice;
    }

    const DossierStyle style;
    pdf::Document document({.title = u"Anwalts-Akte zur Rechnung"_s});
    document.addMultiPage(pdf::MultiPage{.format = {.margins = kDossierMargins},
                                         .body = coverSheet(style, office, patient, invoice, prescription),
                                         .cross = pdf::CrossAxisAlignment::stretch});
    bool reminder = false;
    bool dunning = false;
    for (const SentEmail& email : emails) {
        document.addMultiPage(pdf::MultiPage{.format = {.margins = kDossierMargins},
                                             .body = emailPage(style, email),
                                             .cross = pdf::CrossAxisAlignment::stretch});
        const QString identifier = email.templateIdentifier.trimmed().toLower();
        // Once set, the flag stays set: three reminder mails still lead to one reminder letter at
        // the end. The identifier is trimmed and lower-cased first, so spelling variants in case
        // or blanks count too.
        reminder = reminder || identifier == u"invoice_reminder";
        dunning = dunning || identifier == u"invoice_dunning";
    }

    if (invoicePdf)
        appendRasterizedPdf(document, style, invoicePdf->bytes, u"Rechnung"_s);
    // The letter is rendered now from the invoice's current data, because notices are not stored.
    // A reminder mail among the related ones is the condition for including it.
    if (reminder && invoice.id) {
        QCoro::Task<std::optional<InvoicePdfDocument>> building =
            dependencies_.invoicePdfs->buildPaymentReminderForInvoiceId(*invoice.id);
        if (const std::optional<InvoicePdfDocument> letter = co_await building)
            appendRasterizedPdf(document, style, letter->bytes, u"Zahlungserinnerung"_s);
    }
    // Independent of the reminder: if mails of both kinds exist, both letters follow, the reminder
    // first.
    if (dunning && invoice.id) {
        QCoro::Task<std::optional<InvoicePdfDocument>> building =
            dependencies_.invoicePdfs->buildDunningNoticeForInvoiceId(*invoice.id);
        if (const std::optional<InvoicePdfDocument> letter = co_await building)
            appendRasterizedPdf(document, style, letter->bytes, u"Mahnung"_s);
    }

    {
        QCoro::Task<std::vector<PatientSignature>> readingSignatures =
            first(dependencies_.signatures->observeByPatient(invoice.patientId));
        const std::vector<PatientSignature> signatures = co_await readingSignatures;
        for (const SignedKind& kind : signedKinds()) {
            // Points into the signatures vector, which is const and lives to the end of this
            // block, so the pointer stays valid across the download.
            const PatientSignature* latest = nullptr;
            for (const PatientSignature& signature : signatures) {
                // Signatures without a stored PDF are passed over before dates are compared, so a
                // newer one without a file does not hide an older one that has it.
                if (signature.deleted || signature.documentType != kind.type
                    || signature.documentPdfPath.value_or(QString()).trimmed().isEmpty())
                    continue;
                // Only a strictly later signature replaces the current one; with equal times the
                // first in the list stays.
                if (!latest || signature.signedAt > latest->signedAt)
                    latest = &signature;
            }
            if (!latest)
                continue;
            QByteArray pdf;
            // A failed download or decryption is only logged and the next kind follows. No notice
            // page is added here, unlike for a PDF that was loaded but cannot be drawn.
            try {
                QCoro::Task<QByteArray> downloading = dependencies_.client->download(u"images"_s, *latest->documentPdfPath);
                pdf = bytesFromStorage(co_await downloading);
            } catch (...) {
                devLog(u"⚠️ Anwalts-Akte: "_s + kind.title + u" nicht geladen: "_s + describeError(std::current_exception()));
                continue;
            }
            appendRasterizedPdf(document, style, pdf,
                                kind.title + u" (unterschrieben am "_s + DateTimeFormatting::formattedDate(latest->signedAt.toLocal())
                                    + u")"_s);
        }
    }

    // Scans lie encrypted in storage: the object behind the URL is downloaded and decrypted, never fetched
    // as a plain web address.
    const QString scanUrl = prescription ? prescription->scanImageUrl.value_or(QString()).trimmed() : QString();
    if (!scanUrl.isEmpty()) {
        // Declared outside the try so that the work can go on after it: C++ does not allow
        // co_await inside a catch handler, and a failure just leaves this empty.
        std::optional<QByteArray> scan;
        try {
            QCoro::Task<std::optional<QByteArray>> downloading = downloadStoredPdfBytes(dependencies_.client, scanUrl);
            scan = co_await downloading;
        } catch (...) {
            devLog(u"⚠️ Anwalts-Akte: Rezept-Scan nicht geladen: "_s + describeError(std::current_exception()));
        }
        std::optional<QImage> picture;
        if (scan) {
            QCoro::Task<std::optional<QByteArray>> converting = pdfSafeImageBytes(std::move(*scan));
            if (const std::optional<QByteArray> embeddable = co_await converting) {
                QImage decoded = QImage::fromData(*embeddable);
                // QImage::fromData reports undecodable bytes with a null image, not an exception.
                // Such a scan adds no page.
                if (!decoded.isNull())
                    picture = std::move(decoded);
            }
        }
        if (picture)
            addPicturePage(document, style, *picture, u"Rezept-Scan"_s);
    }
    // Saving comes last, after the final page has been added.
    co_return document.save();
}
