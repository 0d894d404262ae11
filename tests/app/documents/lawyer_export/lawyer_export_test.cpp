// The lawyer dossier: which e-mails belong to the invoice, the body as plain text, the address and date
// forms, and the whole PDF read back: section order, the cover's values, the appended documents and the
// encrypted prescription scan.

#include <gtest/gtest.h>

#include "app/data/crypto/storage_crypto.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/lawyer_export/lawyer_export_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "platform/reactive/subjects.h"
#include "tests/app/documents/printed_documents_world.h"
#include "tests/support/coloured_pages_pdf.h"

using namespace Qt::StringLiterals;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::isNearColour;
using documents_test::valueBeside;
using lumrik::test::PdfProbe;

namespace {

// The e-mail tests depend on this value: they write it into metadata as the number 900, as the
// text "900" and as 900.7.
constexpr qint64 kInvoiceId = 900;
constexpr qint64 kPrescriptionId = 17;

// Sets no id, so a test that stores several mails has to number them itself. The default creation
// date lies before the sending dates used here, which keeps it from being mistaken for one of
// them.
SentEmail mail(const QString& subject, std::optional<qint64> patientId, std::optional<qint64> prescriptionId,
               Row metadata, std::optional<DateTime> sentAt, DateTime createdAt = DateTime::local(2025, 1, 1))
{
    SentEmail email;
    email.subject = subject;
    email.patientId = patientId;
    email.prescriptionId = prescriptionId;
    email.metadata = std::move(metadata);
    email.sentAt = sentAt;
    email.createdAt = createdAt;
    email.recipientEmail = u"anna@example.de"_s;
    email.templateIdentifier = u"invoice_sent"_s;
    email.body = u"<p>Guten Tag</p>"_s;
    return email;
}

// Carries a patient and a prescription, the two links by which mails and the scan are found. A
// test that wants one missing resets the field afterwards.
Invoice dossierInvoice(qint64 patientId)
{
    Invoice invoice;
    invoice.id = kInvoiceId;
    invoice.patientId = patientId;
    invoice.prescriptionId = kPrescriptionId;
    invoice.publicInvoiceNumber = u"RE-2025-0042"_s;
    invoice.status = u"issued"_s;
    invoice.createdAt = DateTime::local(2025, 3, 1, 10, 0);
    invoice.totalCents = 12050;
    return invoice;
}

// Stands in for the invoice service so that the dossier can be tested without rendering. A test
// puts bytes into one of the three fields to make that document available; an empty field means
// there is none. The ids are ignored, so the same bytes answer for whichever invoice is asked.
class FakeInvoicePdfs final : public InvoicePdfService {
public:
    std::optional<QByteArray> invoice;
    std::optional<QByteArray> reminder;
    std::optional<QByteArray> dunning;

    QCoro::Task<std::optional<InvoicePdfDocument>> buildDocumentForInvoiceId(qint64, bool) override { co_return wrap(invoice); }
    QCoro::Task<bool> printPdfForInvoiceId(qint64) override { co_return false; }
    QCoro::Task<bool> savePdfForInvoiceId(qint64) override { co_return false; }
    QCoro::Task<std::optional<InvoicePdfDocument>> createAndStoreDocumentForInvoiceId(qint64) override { co_return std::nullopt; }
    // Kept in step with the invoice field, so the two answers about a stored invoice cannot
    // contradict each other.
    QCoro::Task<bool> hasStoredDocument(qint64) override { co_return invoice.has_value(); }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildPaymentReminderForInvoiceId(qint64) override { co_return wrap(reminder); }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildDunningNoticeForInvoiceId(qint64) override { co_return wrap(dunning); }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildPartialPaymentForInvoiceId(qint64, qint64) override { co_return std::nullopt; }
    QCoro::Task<std::optional<InvoicePdfDocument>> buildBirthdayLetterForPatientId(qint64) override { co_return std::nullopt; }

private:
    static std::optional<InvoicePdfDocument> wrap(const std::optional<QByteArray>& bytes)
    {
        if (!bytes)
            return std::nullopt;
        return InvoicePdfDocument{*bytes, u"x.pdf"_s};
    }
};

class FakePrescriptions final : public PrescriptionService {
public:
    // A behaviour subject hands its current value to a new subscriber at once. Because it starts
    // with an empty list, an export that waits for the first value gets an answer even when a test
    // sets no prescription.
    BehaviorSubject<std::vector<PrescriptionWithDetails>> list{std::vector<PrescriptionWithDetails>{}};
    Stream<std::vector<PrescriptionWithDetails>> observePrescriptionsWithDetails() override { return list; }
    Stream<std::optional<PrescriptionWithDetails>> observePrescriptionWithDetailsById(qint64) override
    {
        // The query by id finds nothing even when the list has the prescription, so details and
        // scan can reach the dossier through the list alone.
        return BehaviorSubject<std::optional<PrescriptionWithDetails>>(std::nullopt);
    }
};

// The two fakes are declared before the service because its dependencies copy their pointers
// during initialisation. A test may fill them later, up to the call of buildExport().
struct DossierWorld : documents_test::PrintedDocumentsWorld {
    std::shared_ptr<FakeInvoicePdfs> invoicePdfs = std::make_shared<FakeInvoicePdfs>();
    std::shared_ptr<FakePrescriptions> prescriptions = std::make_shared<FakePrescriptions>();
    LawyerExportService service{LawyerExportService::Dependencies{
        .office = office,
        .entities = sync_test::unowned(entities),
        .prescriptions = prescriptions,
        .sentEmails = sync_test::daoOf(database.db, &AppDatabase::sentEmailDao),
        .signatures = sync_test::daoOf(database.db, &AppDatabase::patientSignatureDao),
        .invoicePdfs = invoicePdfs,
        .client = client,
    }};

    qint64 patientId() const { return *patient.id; }

    // Until this is called, the export does not find the patient in the local database, although
    // patientId() already gives an id.
    void storePatient(Patient p) { run(database.db->patientsDao().insertAll({std::move(p)})); }
    void storeEmails(std::vector<SentEmail> emails) { run(database.db->sentEmailDao().insertAll(std::move(emails))); }
    void storeSignatures(std::vector<PatientSignature> signatures)
    {
        run(database.db->patientSignatureDao().insertAll(std::move(signatures)));
    }

    // Stored where the program stores patient files (encrypted); the object's path.
    QString storeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = u"patients/%1/%2/%3"_s.arg(officeA).arg(patientId()).arg(name);
        // bytesForUpload() decides by bucket and path how the bytes are stored, so the same path
        // must go to both calls.
        run(client->upload(u"images"_s, path, bytesForUpload(u"images"_s, path, bytes), UploadOptions{}));
        return path;
    }

    void prescriptionWithScan(const QString& scanUrl)
    {
        PrescriptionWithDetails details;
        details.prescription.id = kPrescriptionId;
        details.prescription.date = DateTime::local(2025, 2, 20);
        details.prescription.doctor = u"Dr. Weber"_s;
        details.prescription.numberOfAppointments = 10;
        details.prescription.scanImageUrl = scanUrl;
        // Replaces the whole list; a second call would drop the prescription set by the first.
        prescriptions->list.add({details});
    }

    PatientSignature signature(const QString& type, const std::optional<QString>& path, const DateTime& signedAt,
                               bool deleted = false)
    {
        PatientSignature s;
        // Counted up before use, so ids start at 1 and differ within a world, including those of
        // deleted signatures.
        s.id = ++signatureIds;
        s.officeId = officeA;
        s.patientId = patientId();
        s.documentType = type;
        s.documentPdfPath = path;
        s.signedAt = signedAt;
        s.deleted = deleted;
        return s;
    }

    qint64 signatureIds = 0;
};

// The heading each page starts with, of those a dossier has; "" for a page without one.
QStringList pageHeads(const PdfProbe& probe)
{
    // No heading is the beginning of another, so at most one fits a page and their order here does
    // not matter. "Rechnung" does not catch the cover, because the comparison is made at the start
    // of the page text.
    const QStringList heads{u"Anwalts-Akte zur Rechnung"_s, u"E-Mail"_s, u"Rechnung"_s, u"Zahlungserinnerung"_s,
                            u"Mahnung"_s, u"Datenschutzerklärung"_s, u"Einwilligungserklärung"_s,
                            u"Honorarvereinbarung"_s, u"Rezept-Scan"_s};
    QStringList found;
    for (int page = 0; page < probe.pageCount(); ++page) {
        const QString text = probe.text(page);
        QString head;
        for (const QString& candidate : heads) {
            if (text.startsWith(candidate))
                head = candidate;
        }
        found << head;
    }
    return found;
}

} // namespace

TEST(LawyerExport, EmailsThatBelongToTheInvoice)
{
    constexpr qint64 patient = 5;
    // The invoice is 900 with prescription 17. A mail belongs to it by prescription or by a
    // numeric invoice_id in its metadata. The text "900" does not count, while 900.7 does, because
    // the fraction is cut off; rounding would give 901. The last mail matches on both but belongs
    // to patient 6.
    const std::vector<SentEmail> emails{
        mail(u"by prescription, sent late"_s, patient, kPrescriptionId, Row::object(), DateTime::local(2025, 3, 9)),
        mail(u"other invoice and prescription"_s, patient, 18, Row{{"invoice_id", 901}}, DateTime::local(2025, 3, 2)),
        mail(u"invoice id as text"_s, patient, 18, Row{{"invoice_id", "900"}}, DateTime::local(2025, 3, 2)),
        mail(u"invoice id as number, not sent"_s, patient, std::nullopt, Row{{"invoice_id", 900}}, std::nullopt,
             DateTime::local(2025, 3, 5)),
        mail(u"invoice id as fraction"_s, patient, std::nullopt, Row{{"invoice_id", 900.7}}, DateTime::local(2025, 3, 1)),
        mail(u"another patient's"_s, 6, kPrescriptionId, Row{{"invoice_id", 900}}, DateTime::local(2025, 3, 1)),
    };
    // The deleted mail would match by prescription and would sort among the first, so it shows up
    // at once if the flag is not respected.
    std::vector<SentEmail> withDeleted = emails;
    withDeleted.push_back(mail(u"deleted"_s, patient, kPrescriptionId, Row::object(), DateTime::local(2025, 3, 1)));
    withDeleted.back().deleted = true;

    QStringList subjects;
    for (const SentEmail& email : LawyerExportService::relatedEmails(withDeleted, dossierInvoice(patient)))
        subjects << email.subject;
    // Sorted by date, not by input order: sent on 1 March, created on 5 March, sent on 9 March.
    // The middle one was not sent, so its creation date takes the place of the sending date.
    EXPECT_EQ(subjects, (QStringList{u"invoice id as fraction"_s, u"invoice id as number, not sent"_s,
                                     u"by prescription, sent late"_s}));

    // Without a prescription on the invoice the mail linked only by prescription drops out, and
    // the two with a numeric invoice id remain.
    Invoice withoutPrescription = dossierInvoice(patient);
    withoutPrescription.prescriptionId.reset();
    subjects.clear();
    for (const SentEmail& email : LawyerExportService::relatedEmails(emails, withoutPrescription))
        subjects << email.subject;
    EXPECT_EQ(subjects, (QStringList{u"invoice id as fraction"_s, u"invoice id as number, not sent"_s}));
}

TEST(LawyerExport, HtmlToText)
{
    // The fourth case fixes the order of steps. Tags go before entities are decoded, or the
    // decoded <b> would be stripped too. The ampersand is decoded before the others: &amp;lt;
    // becomes &lt; and then <, whereas &amp;amp; goes through one replacement and stays &amp;. In
    // the fifth, four line breaks shrink to one blank line.
    const QList<std::pair<QString, QString>> cases{
        {u"<p>a</p><p>b</p>"_s, u"a\nb"_s},
        {u"<STYLE>p { color: red; }\n</style>Text<script type=\"x\">alert(1)</SCRIPT> bleibt"_s, u"Text bleibt"_s},
        {u"eins<br>zwei<BR/>drei<br />vier</div>"_s, u"eins\nzwei\ndrei\nvier"_s},
        {u"&amp;lt;b&amp;gt; und &amp;amp; und &nbsp;&quot;x&quot; &#039;y&#039;"_s, u"<b> und &amp; und  \"x\" 'y'"_s},
        {u"a<br><br><br><br>b"_s, u"a\n\nb"_s},
        {u"  <div><span class=\"x\">Hallo</span></div>  "_s, u"Hallo"_s},
    };
    for (const auto& [html, text] : cases)
        EXPECT_EQ(LawyerExportService::htmlToText(html), text) << html.toStdString();
}

TEST(LawyerExport, AddressAndEmailDate)
{
    // Takes the parts separately so that a missing value and a blank one can both be tried; the
    // address must treat them alike.
    auto patient = [](std::optional<QString> street, std::optional<QString> number, std::optional<QString> zip,
                      std::optional<QString> city) {
        Patient p;
        p.street = std::move(street);
        p.houseNumber = std::move(number);
        p.zip = std::move(zip);
        p.city = std::move(city);
        return std::optional<Patient>(p);
    };
    EXPECT_EQ(LawyerExportService::patientAddress(std::nullopt), u"-"_s);
    // A street field that already equals the house number is not followed by it again: the result
    // is "12" and not "12 12".
    EXPECT_EQ(LawyerExportService::patientAddress(patient(u"12"_s, u"12"_s, u"10117"_s, u"Berlin"_s)), u"12, 10117 Berlin"_s);
    // Blank parts vanish together with their separators, so no double blank or stray comma is left
    // behind.
    EXPECT_EQ(LawyerExportService::patientAddress(patient(u"Lindenweg"_s, u" "_s, std::nullopt, u"Berlin"_s)),
              u"Lindenweg, Berlin"_s);
    EXPECT_EQ(LawyerExportService::patientAddress(patient(std::nullopt, u""_s, u"  "_s, std::nullopt)), u"-"_s);

    SentEmail email = mail(u"x"_s, 5, std::nullopt, Row::object(), DateTime::local(2025, 3, 7, 14, 5, 9));
    // Milliseconds are printed even when they are zero. Microseconds follow only if there are
    // some: 12 ms and 345 µs below become .012345.
    EXPECT_EQ(LawyerExportService::emailDate(email), u"2025-03-07 14:05:09.000"_s);
    // Without a sending date the creation date is shown, the same fallback that sorts the mails.
    email.sentAt.reset();
    email.createdAt = DateTime::local(2025, 3, 6, 8, 0, 0, 12, 345);
    EXPECT_EQ(LawyerExportService::emailDate(email), u"2025-03-06 08:00:00.012345"_s);
}

TEST(LawyerExport, DossierSectionsInOrder)
{
    DossierWorld world;
    // Starts from the world's patient to keep its id; mails, signatures and files below are tied
    // to that id through patientId().
    Patient anna = world.patient;
    anna.officeId = world.officeA;
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Berg"_s;
    anna.birthDate = DateTime::local(1980, 4, 2);
    anna.street = u"12"_s;
    anna.houseNumber = u"12"_s;
    anna.zip = u"10117"_s;
    anna.city = u"Berlin"_s;
    world.storePatient(anna);

    SentEmail first = mail(u"Ihre Rechnung"_s, world.patientId(), kPrescriptionId, Row::object(),
                           DateTime::local(2025, 3, 7, 14, 5, 9));
    first.body = u"<p>Guten Tag,</p><p>anbei die Rechnung.</p>"_s;
    SentEmail reminder = mail(u"Erinnerung"_s, world.patientId(), std::nullopt, Row{{"invoice_id", kInvoiceId}},
                              DateTime::local(2025, 3, 20));
    // The blanks are removed when the template name is printed, but its capital letters stay, as
    // the check on page 2 shows.
    reminder.templateIdentifier = u" Invoice_Reminder "_s;
    SentEmail dunning = mail(u"Mahnung"_s, world.patientId(), kPrescriptionId, Row::object(), DateTime::local(2025, 4, 2));
    dunning.templateIdentifier = u"invoice_dunning"_s;
    dunning.id = 3;
    reminder.id = 2;
    first.id = 1;
    // Stored out of order on purpose; the dossier must bring the mails into the order of 7 March,
    // 20 March and 2 April.
    world.storeEmails({dunning, first, reminder});

    // Each file has a colour of its own, so a single pixel of the finished page tells which of
    // them was appended.
    const QString older = world.storeFile(u"consent-1.pdf"_s, colouredPagesPdf({Qt::yellow}));
    const QString newer = world.storeFile(u"consent-2.pdf"_s, colouredPagesPdf({Qt::magenta}));
    // Only the second signature should appear. The first is older, and the third is newer but
    // deleted; it shares the file of the second, so the date in the page heading is what tells
    // them apart. The file of the fourth does not exist and the path of the fifth is blank, and
    // both leave their section out without stopping the export.
    world.storeSignatures({world.signature(u"einwilligung"_s, older, DateTime::local(2024, 1, 5)),
                           world.signature(u"einwilligung"_s, newer, DateTime::local(2025, 2, 14, 10, 0)),
                           world.signature(u"einwilligung"_s, newer, DateTime::local(2025, 3, 1), true),
                           world.signature(u"datenschutz"_s, u"patients/none/missing.pdf"_s, DateTime::local(2025, 2, 14)),
                           world.signature(u"honorarvereinbarung"_s, u"  "_s, DateTime::local(2025, 2, 14))});

    const QColor scanColour(230, 120, 20);
    const QString scanPath = world.storeFile(u"scan.jpg"_s, encodedImage(filledImage(400, 560, scanColour), "JPEG"));
    // The prescription holds a public URL, while the object behind it is encrypted. The scan's
    // colour can therefore appear in the dossier only if the object was found and decrypted.
    world.prescriptionWithScan(world.client->publicUrl(u"images"_s, scanPath));

    // Bytes that begin like a PDF but cannot be read. The section keeps its page and says that the
    // document could not be embedded, and the sections after it still follow.
    world.invoicePdfs->invoice = QByteArray("%PDF-1.4 kaputt");
    world.invoicePdfs->reminder = colouredPagesPdf({Qt::red});
    // Two pages, to show that an attachment is appended in full. The second carries no heading and
    // gives the empty entry in the list below.
    world.invoicePdfs->dunning = colouredPagesPdf({Qt::blue, Qt::green});

    const QByteArray pdf = world.run(world.service.buildExport(dossierInvoice(world.patientId())));
    const PdfProbe probe(pdf);
    // Ten pages: 0 is the cover, 1 to 3 the mails, 4 the invoice, 5 the reminder, 6 and 7 the
    // dunning notice, 8 the consent and 9 the scan. The page numbers used below rest on this list.
    EXPECT_EQ(pageHeads(probe), (QStringList{u"Anwalts-Akte zur Rechnung"_s, u"E-Mail"_s, u"E-Mail"_s, u"E-Mail"_s,
                                             u"Rechnung"_s, u"Zahlungserinnerung"_s, u"Mahnung"_s, u""_s,
                                             u"Einwilligungserklärung"_s, u"Rezept-Scan"_s}));
    // A4 width in points: 210 mm / 25.4 * 72 = 595.28. Appended pages and the scan must have it
    // too.
    for (int page = 0; page < probe.pageCount(); ++page)
        EXPECT_NEAR(probe.pageSize(page).width(), 595.28, 1) << page;

    EXPECT_EQ(valueBeside(probe, 0, u"Patient"_s), u"Anna Berg"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Geburtsdatum"_s), u"1980-04-02"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Adresse"_s), u"12, 10117 Berlin"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Telefon"_s), u"-"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Rechnungsnummer"_s), u"RE-2025-0042"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Erstellt"_s), u"2025-03-01"_s);
    // 12050 cents, written with a decimal point here, unlike the comma used in the invoice PDFs.
    EXPECT_EQ(valueBeside(probe, 0, u"Betrag"_s), u"120.50 EUR"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Anzahl Termine"_s), u"10"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Diagnose"_s), u"-"_s);
    // Saves a picture of the cover for looking at; nothing is asserted on it.
    probe.render(0, 110).save(documents_test::screenshotPath(u"lawyer-dossier-cover.png"_s));

    EXPECT_EQ(valueBeside(probe, 1, u"Datum"_s), u"2025-03-07 14:05:09.000"_s);
    EXPECT_EQ(valueBeside(probe, 1, u"Absender"_s), u"-"_s);
    // The two paragraphs stand on separate lines in the plain text; the probe reads the line break
    // back as a blank.
    EXPECT_TRUE(probe.text(1).contains(u"Guten Tag, anbei die Rechnung."_s));
    EXPECT_EQ(valueBeside(probe, 2, u"Vorlage"_s), u"Invoice_Reminder"_s);
    EXPECT_TRUE(probe.text(2).endsWith(u" Erinnerung Guten Tag"_s)) << "the subject, then the body";
    EXPECT_TRUE(probe.text(4).contains(u"Rechnung-PDF konnte nicht eingebettet werden."_s));
    EXPECT_TRUE(probe.text(8).startsWith(u"Einwilligungserklärung (unterschrieben am 14.02.2025)"_s));

    // The appended pages and the scan as pictures: the newest consent, the dunning notice's second page.
    auto middle = [&](int page) {
        const QImage image = probe.render(page, 36);
        // Samples the centre of the width at 60 % of the height, below the heading. Multiplying
        // before dividing matters in whole numbers: 420 * 6 / 10 gives 252, while 6 / 10 on its
        // own would be 0.
        return image.pixel(image.width() / 2, image.height() * 6 / 10);
    };
    EXPECT_TRUE(isNearColour(middle(8), Qt::magenta, 20));
    EXPECT_TRUE(isNearColour(middle(7), Qt::green, 20));
    // The tolerance is needed because the scan went through JPEG, which does not keep colours
    // exactly.
    EXPECT_TRUE(isNearColour(middle(9), scanColour, 20));
}

TEST(LawyerExport, MissingScanAndSparseInvoiceLeaveSectionsOut)
{
    DossierWorld world;
    // A well-formed URL whose object was never uploaded: the failed download costs the scan page,
    // not the whole export.
    world.prescriptionWithScan(world.client->publicUrl(u"images"_s, u"patients/1/2/gone.jpg"_s));
    Invoice invoice = dossierInvoice(world.patientId());
    // Without a public number the cover falls back to the invoice's id, 900.
    invoice.publicInvoiceNumber.reset();
    const PdfProbe probe(world.run(world.service.buildExport(invoice)));
    // No invoice PDF at all leaves the section out, in contrast to unreadable bytes, which get a
    // page with a notice.
    EXPECT_EQ(pageHeads(probe), QStringList{u"Anwalts-Akte zur Rechnung"_s}) << "no e-mails, no invoice PDF, no scan";
    EXPECT_EQ(valueBeside(probe, 0, u"Rechnungsnummer"_s), u"900"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Patient"_s), u"-"_s) << "the patient is not in the local store";
    EXPECT_EQ(valueBeside(probe, 0, u"Adresse"_s), u"-"_s);
}
