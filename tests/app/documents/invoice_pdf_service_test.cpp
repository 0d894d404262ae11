/*
 * Checks the kept PDF copies of invoices at two levels: InvoicePdfStorage alone with invoices
 * built in memory, and the whole service over an embedded backend with seeded rows. Results are
 * read in three places: the returned document, the save and print calls recorded by the output,
 * and the backend's request log. Seeding, service calls and assertions share that log, so a test
 * that counts requests clears it right before the step it measures. Bytes are compared where two
 * documents must be the same copy, extracted page text where the content matters.
 */
#include <gtest/gtest.h>

#include "app/data/crypto/file_crypto.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_storage.h"
#include "tests/app/documents/invoice_pdf_world.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using namespace documents_test;
using lumrik::test::PdfProbe;

namespace {

// Exists in memory only and has no row in the backend. That is enough for the storage class, which
// takes the object path from the two ids, the file name from the public number, and the decision
// whether a copy may exist from the status.
Invoice invoiceOf(qint64 id, qint64 officeId, const QString& status)
{
    Invoice invoice;
    invoice.id = id;
    invoice.officeId = officeId;
    invoice.status = status;
    invoice.publicInvoiceNumber = u"R2503-00042"_s;
    return invoice;
}

// The uploads the backend received, as bucket/path.
QStringList uploads(LocalBackend& backend)
{
    // Covers the time since the last clearRequests() and keeps the order in which requests
    // arrived. An upload the backend refused is listed as well, because the log records the
    // request and not its outcome.
    QStringList paths;
    for (const LoggedRequest& request : backend.controls().requests()) {
        if (request.kind == RequestKind::Storage && request.operation == u"upload")
            paths << request.target + u'/' + QString::fromStdString(request.params["path"].get<std::string>());
    }
    return paths;
}

// The service is built from client and clock of the base and from output, so output has to stay
// declared before service: members are initialised in declaration order.
struct ServiceWorld : InvoicePdfWorld {
    std::shared_ptr<RecordingPdfOutput> output = std::make_shared<RecordingPdfOutput>();
    InvoicePdfServiceImpl service{client, output, clock};
    InvoicePdfStorage storage{client};

    // One invoice of a practice (own letter paper or not) with its patient and prescription.
    qint64 seedInvoice(const QString& status, bool ownStationery = false)
    {
        // Remembers the practice for storedObject() and kept(). Seeding a second invoice creates
        // another practice and moves officeId to it, so objects of the earlier invoice can no
        // longer be found through these two helpers.
        officeId = office(Row{{"uses_own_letter_stationery", ownStationery}});
        const qint64 patientId = patient(officeId);
        return invoice(officeId, patientId, prescription(officeId, patientId),
                       Row{{"status", status.toStdString()}, {"public_invoice_number", "R2503-00042"}});
    }

    // Returns the object as it lies in the bucket, still encrypted; pass it through
    // bytesFromStorage() before comparing it with a PDF. The path is spelled out instead of taken
    // from InvoicePdfStorage::path(), so a changed naming scheme makes the download fail here.
    QByteArray storedObject(qint64 invoiceId, bool noStationery = false)
    {
        return await(client->download(u"documents"_s,
                                      QString::number(officeId) + u"/invoices/invoice_"_s + QString::number(invoiceId)
                                          + (noStationery ? u"_no_stationery.pdf"_s : u".pdf"_s)));
    }

    // A download that throws means "not kept", and so does an empty object. Any other backend
    // error also ends up as false, so a false answer alone does not tell the two apart.
    bool kept(qint64 invoiceId)
    {
        try {
            return !storedObject(invoiceId).isEmpty();
        } catch (const std::exception&) {
            return false;
        }
    }

    qint64 officeId = 0;
};

} // namespace

TEST(InvoicePdfStorage, KeepsEncryptedCopiesOfIssuedInvoicesOnly)
{
    InvoicePdfWorld world;
    const InvoicePdfStorage storage(world.client);
    // The blanks and the capital letter are deliberate: the status must be trimmed and compared
    // without regard to case before it counts as paid.
    const Invoice paid = invoiceOf(4711, 17, u" Paid "_s);
    const QByteArray pdf = "%PDF-1.7 first";

    // The name given here is not kept with the object. load() below answers with R2503-00042.pdf,
    // built from the invoice's public number.
    world.await(storage.store(paid, InvoicePdfDocument{pdf, u"x.pdf"_s}));
    const QByteArray raw = world.await(world.client->download(u"documents"_s, u"17/invoices/invoice_4711.pdf"_s));
    EXPECT_TRUE(FileCrypto::isEncrypted(raw)) << "encrypted at rest";
    // Pins the stored format by its literal prefix, independent of what FileCrypto::isEncrypted()
    // accepts.
    EXPECT_TRUE(raw.startsWith("QVE1"));

    world.backend->controls().clearRequests();
    const std::optional<InvoicePdfDocument> loaded = world.await(storage.load(paid));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, (InvoicePdfDocument{pdf, u"R2503-00042.pdf"_s}));
    ASSERT_EQ(world.downloads(), 1);
    EXPECT_EQ(world.backend->controls().requests().back().params["path"], "17/invoices/invoice_4711.pdf");

    world.backend->controls().clearRequests();
    // Same id and practice as the paid invoice, so an object does lie at this path. The status
    // alone has to stop the look-up, before a request is sent.
    EXPECT_EQ(world.await(storage.load(invoiceOf(4711, 17, u"draft"_s))), std::nullopt);
    EXPECT_EQ(world.downloads(), 0) << "a draft has no copy to ask for";
    EXPECT_EQ(world.await(storage.load(invoiceOf(4711, 17, u"issued"_s), true)), std::nullopt) << "no plain copy yet";

    // The plain copy is stored between two standard ones. Afterwards the standard path must hold
    // the second bytes, which shows that storing replaces an existing object, and the plain path
    // must be untouched by it.
    world.await(storage.store(paid, InvoicePdfDocument{"%PDF-1.7 plain", u"x.pdf"_s}, true));
    world.await(storage.store(paid, InvoicePdfDocument{"%PDF-1.7 second", u"x.pdf"_s}));
    EXPECT_EQ(world.await(storage.load(paid))->bytes, QByteArray("%PDF-1.7 second")) << "the later bytes";
    EXPECT_EQ(world.await(storage.load(paid, true))->bytes, QByteArray("%PDF-1.7 plain"));
    EXPECT_TRUE(world.await(world.client->download(u"documents"_s, u"17/invoices/invoice_4711_no_stationery.pdf"_s))
                    .startsWith("QVE1"));

    // An object of an older release, stored unencrypted, reads as it stands.
    world.await(world.client->upload(u"documents"_s, u"17/invoices/invoice_4712.pdf"_s, "%PDF-1.4 old",
                                     UploadOptions{.upsert = true}));
    EXPECT_EQ(world.await(storage.load(invoiceOf(4712, 17, u"issued"_s)))->bytes, QByteArray("%PDF-1.4 old"));

    // An invoice without ids gives 0 in both places of the path instead of failing.
    EXPECT_EQ(InvoicePdfStorage::path(Invoice{}, false), u"0/invoices/invoice_0.pdf"_s);
    for (const QString& status : {u"issued"_s, u"PAID"_s, u" paid "_s})
        EXPECT_TRUE(InvoicePdfStorage::isPersisted(status)) << status.toStdString();
    for (const QString& status : {u"draft"_s, u"cancelled"_s, u"open"_s, u""_s})
        EXPECT_FALSE(InvoicePdfStorage::isPersisted(status)) << status.toStdString();
}

// The demo practice's invoices, and any issued before copies were kept, have none: saving or printing one
// makes its copy once, and that copy is what every later request hands out.
TEST(InvoicePdfService, AnIssuedInvoiceWithoutCopyGetsOneWhenSavedOrPrinted)
{
    // Each way gets a world of its own: the first request creates the copy, and in a shared world
    // the second would merely find it.
    for (const bool print : {false, true}) {
        ServiceWorld world;
        const qint64 issued = world.seedInvoice(u"issued"_s);
        ASSERT_FALSE(world.kept(issued));
        EXPECT_TRUE(world.await(print ? world.service.printPdfForInvoiceId(issued)
                                      : world.service.savePdfForInvoiceId(issued)));
        ASSERT_TRUE(world.kept(issued)) << "print " << print;
        ASSERT_EQ(world.output->calls.size(), 1u);
        const QByteArray handedOut = world.output->calls.front().bytes;
        EXPECT_TRUE(PdfProbe(handedOut).find(0, u"R2503-00042"_s));
        // Changes the row the rendering draws on. If the later request rendered again instead of
        // reading the copy, it would work from the new name, and the comparison with the bytes
        // handed out before would notice.
        world.await(world.client->from(u"office"_s).update(Row{{"name", "Neuer Name"}}).eq(u"id"_s, world.officeId).list());
        const std::optional<InvoicePdfDocument> later = world.await(world.service.buildDocumentForInvoiceId(issued));
        ASSERT_TRUE(later);
        EXPECT_EQ(later->bytes, handedOut) << "the copy made then is kept";
    }
}

TEST(InvoicePdfService, DraftsAndInvoicesWithoutCopyAreOnlyRenderedOnRequest)
{
    ServiceWorld world;
    const qint64 draft = world.seedInvoice(u"draft"_s);
    // Building never renders a missing copy on its own; it answers with nothing. Saving and
    // printing below do render, which is the difference this test is about.
    EXPECT_EQ(world.await(world.service.buildDocumentForInvoiceId(draft)), std::nullopt);
    // Saved and printed, a draft is rendered for the moment and not kept.
    EXPECT_TRUE(world.await(world.service.savePdfForInvoiceId(draft)));
    EXPECT_TRUE(world.await(world.service.printPdfForInvoiceId(draft)));
    ASSERT_EQ(world.output->calls.size(), 2u);
    EXPECT_TRUE(PdfProbe(world.output->calls.front().bytes).find(0, u"Rechnung"_s));
    EXPECT_FALSE(world.kept(draft)) << "a draft's rendering is not kept";
    // The world holds a single invoice at this point, so the shifted id matches no row. Saving
    // reports that by throwing, whereas building answers an unknown id with nullopt, as checked at
    // the end of the test.
    EXPECT_THROW(world.await(world.service.savePdfForInvoiceId(draft + 1000)), NoStoredInvoicePdf) << "no such invoice";
    // Starts the count afresh, so that the two calls expected further down are the cancelled and
    // the completed save of the issued invoice.
    world.output->calls.clear();

    const std::optional<InvoicePdfDocument> created = world.await(world.service.createAndStoreDocumentForInvoiceId(draft));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->fileName, u"R2503-00042.pdf"_s);
    EXPECT_TRUE(PdfProbe(created->bytes).find(0, u"Rechnung"_s));
    EXPECT_EQ(bytesFromStorage(world.storedObject(draft)), created->bytes) << "stored whatever the status";
    // The object now exists, yet building still answers with nothing, because loading goes by the
    // status before it looks at the storage.
    EXPECT_EQ(world.await(world.service.buildDocumentForInvoiceId(draft)), std::nullopt) << "still a draft";

    // From here on officeId belongs to a new practice, and the storage helpers no longer reach the
    // draft's object.
    const qint64 issued = world.seedInvoice(u"issued"_s);
    // An issued status alone is not enough: without a copy there is nothing to return, and asking
    // must not create one, as the next line confirms.
    EXPECT_EQ(world.await(world.service.buildDocumentForInvoiceId(issued)), std::nullopt);
    EXPECT_FALSE(world.await(world.service.hasStoredDocument(issued)));
    const std::optional<InvoicePdfDocument> stored = world.await(world.service.createAndStoreDocumentForInvoiceId(issued));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(world.await(world.service.hasStoredDocument(issued)));

    // With the practice renamed, a new rendering would start from different data, so equal bytes
    // below point to the stored copy.
    world.await(world.client->from(u"office"_s).update(Row{{"name", "Neuer Name"}}).eq(u"id"_s, world.officeId).list());
    world.backend->controls().clearRequests();
    const std::optional<InvoicePdfDocument> again = world.await(world.service.buildDocumentForInvoiceId(issued));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, stored->bytes) << "a stored copy is never rendered anew";
    // Calling create a second time returns the existing document, name included, and uploads
    // nothing. This makes the call repeatable without replacing what was issued before.
    EXPECT_EQ(*world.await(world.service.createAndStoreDocumentForInvoiceId(issued)), *stored);
    EXPECT_TRUE(uploads(*world.backend).isEmpty());

    // Makes the recorded save dialog answer "no". The service passes that answer on as false; the
    // attempt is still recorded, hence two calls after the second save.
    world.output->saveAnswer = false;
    EXPECT_FALSE(world.await(world.service.savePdfForInvoiceId(issued))) << "cancelled";
    world.output->saveAnswer = true;
    EXPECT_TRUE(world.await(world.service.savePdfForInvoiceId(issued)));
    ASSERT_EQ(world.output->calls.size(), 2u);
    EXPECT_EQ(world.output->calls.back().kind, u"save"_s);
    EXPECT_EQ(world.output->calls.back().title, u"Rechnung speichern"_s);
    EXPECT_EQ(world.output->calls.back().name, u"R2503-00042.pdf"_s);
    EXPECT_EQ(world.output->calls.back().extensions, QStringList{u"pdf"_s});
    EXPECT_EQ(world.output->calls.back().bytes, stored->bytes);

    EXPECT_TRUE(world.await(world.service.printPdfForInvoiceId(issued)));
    EXPECT_EQ(world.output->calls.back().kind, u"print"_s);
    EXPECT_EQ(world.output->calls.back().bytes, stored->bytes);

    // An id without a row is treated like an invoice without a copy: no document, and no exception
    // from either query.
    EXPECT_EQ(world.await(world.service.buildDocumentForInvoiceId(99999)), std::nullopt);
    EXPECT_FALSE(world.await(world.service.hasStoredDocument(99999)));
}

TEST(InvoicePdfService, OwnLetterPaperGetsACopyWithoutLetterhead)
{
    ServiceWorld world;
    // The second argument marks the practice as using its own letter paper, which is what makes a
    // second, plain copy necessary.
    const qint64 invoice = world.seedInvoice(u"issued"_s, true);
    world.backend->controls().clearRequests();
    const std::optional<InvoicePdfDocument> standard = world.await(world.service.createAndStoreDocumentForInvoiceId(invoice));
    ASSERT_TRUE(standard);
    const QString base = u"documents/"_s + QString::number(world.officeId) + u"/invoices/invoice_"_s + QString::number(invoice);
    // The order matters as well as the set: the standard copy goes up first, then the plain one.
    // The failing-upload test relies on this order.
    EXPECT_EQ(uploads(*world.backend), (QStringList{base + u".pdf"_s, base + u"_no_stationery.pdf"_s}));
    // The bank details heading serves as the mark of a printed letterhead: present in the standard
    // copy, absent from both renderings meant for the practice's own paper.
    EXPECT_TRUE(PdfProbe(standard->bytes).find(0, u"BANKVERBINDUNG"_s));

    // Printing chooses the plain copy, because the paper in the printer already carries the
    // letterhead. The object read next is the one with the _no_stationery suffix.
    EXPECT_TRUE(world.await(world.service.printPdfForInvoiceId(invoice)));
    const QByteArray plain = bytesFromStorage(world.storedObject(invoice, true));
    ASSERT_EQ(world.output->calls.size(), 1u);
    EXPECT_EQ(world.output->calls.front().bytes, plain);
    EXPECT_FALSE(PdfProbe(plain).text(0).contains(u"BANKVERBINDUNG"_s));

    world.backend->controls().clearRequests();
    // The flag asks for the form used in letter dispatch. For a practice with own paper this is a
    // third document, different from both stored copies; it is made on request and leaves the
    // stored standard copy as it was.
    const std::optional<InvoicePdfDocument> first = world.await(world.service.buildDocumentForInvoiceId(invoice, true));
    const std::optional<InvoicePdfDocument> second = world.await(world.service.buildDocumentForInvoiceId(invoice, true));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->bytes, standard->bytes);
    EXPECT_NE(first->bytes, plain) << "rendered anew in the window layout";
    EXPECT_FALSE(PdfProbe(first->bytes).text(0).contains(u"BANKVERBINDUNG"_s));
    EXPECT_TRUE(uploads(*world.backend).isEmpty()) << "letter dispatch stores nothing";
    EXPECT_EQ(world.await(world.service.buildDocumentForInvoiceId(invoice))->bytes, standard->bytes);

    // Without own letter paper letter dispatch hands out the stored copy.
    const qint64 other = world.seedInvoice(u"paid"_s, false);
    const std::optional<InvoicePdfDocument> copy = world.await(world.service.createAndStoreDocumentForInvoiceId(other));
    ASSERT_TRUE(copy);
    EXPECT_EQ(world.await(world.service.buildDocumentForInvoiceId(other, true))->bytes, copy->bytes);
}

TEST(InvoicePdfService, AFailingUploadReachesTheCallerAndStopsThere)
{
    ServiceWorld world;
    // Own letter paper is needed here, since only then would a second upload follow the first.
    const qint64 invoice = world.seedInvoice(u"issued"_s, true);
    world.backend->controls().clearRequests();
    // The look-up for a stored copy (which then reads as none), then the upload of the standard copy.
    world.backend->controls().failNext(2, BackendError(u"Speicher voll"_s, u"500"_s),
                                       RequestMatch{RequestKind::Storage, u"documents"_s});
    EXPECT_THROW(world.await(world.service.createAndStoreDocumentForInvoiceId(invoice)), BackendError);
    // The refused upload is itself in the log, so one entry means that it was tried once and the
    // plain copy was not attempted.
    EXPECT_EQ(uploads(*world.backend).size(), 1) << "no second object after the first failed";
    // Both prepared failures are spent by now, so this look-up really reaches the storage and
    // finds no object.
    EXPECT_FALSE(world.await(world.service.hasStoredDocument(invoice)));
}

TEST(InvoicePdfService, NoticesAreRenderedEveryTimeUnderTheirNames)
{
    ServiceWorld world;
    const qint64 invoice = world.seedInvoice(u"issued"_s);
    world.backend->controls().clearRequests();
    const struct {
        const char* name;
        // Wrapped in a function so that each document is built inside the loop, under its own
        // trace. The lambdas merely return the service's task and are not coroutines themselves,
        // so their captures need not outlive the call.
        std::function<QCoro::Task<std::optional<InvoicePdfDocument>>()> build;
        QString fileName;
        QString title;
    } cases[] = {
        {"reminder", [&] { return world.service.buildPaymentReminderForInvoiceId(invoice); },
         u"R2503-00042_zahlungserinnerung.pdf"_s, u"Zahlungserinnerung"_s},
        {"dunning", [&] { return world.service.buildDunningNoticeForInvoiceId(invoice); }, u"R2503-00042_mahnung.pdf"_s,
         u"Mahnung"_s},
        {"partial payment of nothing", [&] { return world.service.buildPartialPaymentForInvoiceId(invoice, 0); },
         u"R2503-00042_restzahlung.pdf"_s, u"Rechnung - Restzahlung"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<InvoicePdfDocument> document = world.await(c.build());
        ASSERT_TRUE(document);
        EXPECT_EQ(document->fileName, c.fileName);
        EXPECT_TRUE(PdfProbe(document->bytes).find(0, c.title));
    }
    // Zero cents paid is a valid input: the document is still made and the line shows the amount
    // as 0,00 EUR.
    const PdfProbe partial(world.await(world.service.buildPartialPaymentForInvoiceId(invoice, 0))->bytes);
    EXPECT_TRUE(partial.find(0, u"Bereits gezahlt 0,00 EUR"_s));
    // The log was cleared before the first case, so this covers the notices of the loop and the
    // one built after it.
    EXPECT_TRUE(uploads(*world.backend).isEmpty());
    EXPECT_EQ(world.await(world.service.buildDunningNoticeForInvoiceId(99999)), std::nullopt);
}

TEST(InvoicePdfService, BirthdayLetterInThePracticesFormOfAddress)
{
    ServiceWorld world;
    const struct {
        const char* name;
        Row office;
        // Without a text no template row is written, and the built-in wording for the practice's
        // form of address is expected.
        std::optional<QString> ownText;
        QStringList shown;
        bool letterhead;
    } cases[] = {
        {"du", Row{{"patient_salutation", "informal"}}, std::nullopt,
         {u"Liebe Anna,"_s, u"wir wünschen dir alles Gute zum Geburtstag!"_s, u"Dein Team von Physiotherapie am Markt"_s},
         true},
        {"Sie on own paper", Row{{"patient_salutation", "formal"}, {"uses_own_letter_stationery", true}}, std::nullopt,
         {u"Sehr geehrte Frau Berger,"_s, u"wir wünschen Ihnen alles Gute zum Geburtstag!"_s}, false},
        {"own text", Row{{"patient_salutation", "formal"}}, u"Hallo {{patient_vorname}} von {{praxis_name}}!"_s,
         {u"Hallo Anna von Physiotherapie am Markt!"_s}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own practice in the shared world. The template row hangs on the
        // practice's id, so the own text of one case does not reach the others.
        const qint64 officeId = world.office(c.office);
        const qint64 patientId = world.patient(officeId);
        if (c.ownText) {
            world.insert(u"email_templates"_s, Row{{"office_id", officeId},
                                                    {"identifier", "birthday"},
                                                    {"title", "Geburtstagsgruß"},
                                                    {"body", c.ownText->toStdString()}});
        }
        world.backend->controls().clearRequests();
        const std::optional<InvoicePdfDocument> letter = world.await(world.service.buildBirthdayLetterForPatientId(patientId));
        ASSERT_TRUE(letter);
        EXPECT_EQ(letter->fileName, u"geburtstagsgruss_"_s + QString::number(patientId) + u".pdf"_s);
        const PdfProbe probe(letter->bytes);
        for (const QString& phrase : c.shown)
            EXPECT_TRUE(probe.find(0, phrase)) << phrase.toStdString() << "\n" << probe.text(0).toStdString();
        // The letterhead follows the practice's paper setting and not the form of address; both
        // formal cases are needed to show this, one with the letterhead and one without.
        EXPECT_EQ(probe.text(0).contains(u"BANKVERBINDUNG"_s), c.letterhead);
        EXPECT_TRUE(uploads(*world.backend).isEmpty()) << "letters are never stored";
    }
    EXPECT_EQ(world.await(world.service.buildBirthdayLetterForPatientId(99999)), std::nullopt);
}

// A payable invoice never carries invented practice data: missing or invalid bank data and a missing tax
// number leave their lines out, and the payment code is printed only for a valid IBAN.
TEST(InvoicePdfService, APracticeWithoutItsInvoiceDataGetsNoInventedAccountOrCode)
{
    struct Case {
        const char* name;
        Row office;
        bool code;
    };
    // A nullptr overwrites the seeded column with null, while a column not named keeps its
    // default. The invalid IBAN has the right length of 22 characters and only its check digits
    // are wrong: with DE00 moved to the end as 131400, the number leaves 55 modulo 97 where a
    // valid one leaves 1.
    const Case cases[] = {
        {"complete", Row::object(), true},
        {"no IBAN", Row{{"invoice_iban", nullptr}, {"invoice_bic", nullptr}, {"invoice_bank_name", nullptr}}, false},
        {"invalid IBAN", Row{{"invoice_iban", "DE00 1234 5678 9012 3456 78"}}, false},
        {"no tax number", Row{{"invoice_tax_number", nullptr}}, true},
    };
    // None of these words is seeded by the test world, so a hit can only come from the rendering
    // itself.
    const QStringList invented{u"Musterbank"_s, u"DE12 3456"_s, u"00000/00000"_s, u"Max Mustermann"_s, u"GENODEF1XXX"_s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceWorld world;
        // Seeded by hand because seedInvoice() sets nothing but the paper option of a practice and
        // takes no other columns.
        world.officeId = world.office(c.office);
        const qint64 patientId = world.patient(world.officeId);
        const qint64 id = world.invoice(world.officeId, patientId, world.prescription(world.officeId, patientId),
                                        Row{{"status", "issued"}, {"public_invoice_number", "R2503-00042"}});
        const std::optional<InvoicePdfDocument> document = world.await(world.service.createAndStoreDocumentForInvoiceId(id));
        ASSERT_TRUE(document);
        const PdfProbe probe(document->bytes);
        QString text;
        // The pages are joined because the code may stand on any of them; the blank keeps the last
        // word of one page from running into the first of the next.
        for (int page = 0; page < probe.pageCount(); ++page)
            text += probe.text(page) + u' ';
        for (const QString& word : invented)
            EXPECT_FALSE(text.contains(word)) << word.toStdString();
        // The payment code is recognised by its caption in the text, in both directions: it must
        // be there for a valid IBAN and missing otherwise.
        EXPECT_EQ(text.contains(u"QR-Code"_s), c.code) << text.toStdString();
    }
}
