// The signed practice document as PDF and its filing among the patient's documents.

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include "app/data/crypto/file_crypto.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/practice_document_pdf/practice_document_pdf_service.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "tests/app/documents/signed_documents_world.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::sampleOffice;
using lumrik::test::PdfProbe;

namespace {

// Builds signed practice documents, reads the finished PDF back as words with positions and font
// sizes, and files one among a patient's documents. The layout tests go through document() for the
// data and rendered() for the probe, so they measure what is on the page and not the renderer's
// inner state. The filing test runs the service against a backend world and checks the returned
// path, the table row, the stored bytes and the loaded entry. One fixed signing date is shared,
// which lets titles and printed dates be compared as literal text.
const DateTime kDocumentSignedAt = DateTime::local(2026, 3, 5, 10, 30);

// Only the text and the appendix vary between the layout tests; everything else stays the same, so
// a shift on the page comes from these two. The signature is a real PNG, since the renderer gets
// encoded bytes and not an image.
PracticeDocumentPdfData document(const QString& text, QList<DocumentBlock> appendix = {})
{
    return PracticeDocumentPdfData{.kind = u"einwilligung"_s,
                                   .office = sampleOffice(),
                                   .patientName = u"Erika Mustermann"_s,
                                   .patientStreet = u"Lindenweg 3"_s,
                                   .patientCity = u"10115 Berlin"_s,
                                   .text = text,
                                   .appendixBlocks = std::move(appendix),
                                   .place = u"Berlin"_s,
                                   .signedAt = kDocumentSignedAt,
                                   .signature = encodedImage(filledImage(240, 80, Qt::darkBlue), "PNG")};
}

// Renders and parses in one step, for tests that need only the probe and not the PDF's bytes.
PdfProbe rendered(const PracticeDocumentPdfData& data)
{
    return PdfProbe(PracticeDocumentPdfRenderer().buildPdf(data));
}

} // namespace

TEST(PracticeDocumentPdf, TitlesPatientLinesAndTheAddressPlaceholder)
{
    EXPECT_EQ(practiceDocumentPdfTitle(u"einwilligung"_s, kDocumentSignedAt), u"Einwilligungserklärung vom 05.03.2026"_s);
    EXPECT_EQ(practiceDocumentPdfTitle(u"datenschutz"_s, kDocumentSignedAt), u"Datenschutzerklärung vom 05.03.2026"_s);
    // An unknown kind and an empty one both fall back to the consent's titles.
    for (const QString& kind : {u"honorarvereinbarung"_s, u""_s}) {
        EXPECT_EQ(practiceDocumentTitle(kind), u"Einwilligungserklärung"_s);
        EXPECT_EQ(practiceDocumentAppendixTitle(kind), u"Anhang: Nutzungsbedingungen der lumrik-App"_s);
    }

    struct Case {
        const char* name;
        std::optional<QString> street, houseNumber, zip, city;
        QStringList lines;
    };
    // Parts are trimmed, and a part that is blank after trimming counts as missing, so it leaves
    // no stray space: a house number of two blanks gives "Lindenweg". Without an address the
    // street and city lines stay as empty strings, so there are three lines in every case.
    const QList<Case> cases{
        {"no house number", u" Lindenweg "_s, std::nullopt, u"10115"_s, u"Berlin"_s,
         {u"Erika Mustermann"_s, u"Lindenweg"_s, u"10115 Berlin"_s}},
        {"blank parts", u"Lindenweg"_s, u"  "_s, std::nullopt, u" Berlin"_s,
         {u"Erika Mustermann"_s, u"Lindenweg"_s, u"Berlin"_s}},
        {"no address", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {u"Erika Mustermann"_s, u""_s, u""_s}},
    };
    for (const Case& c : cases) {
        Patient patient;
        patient.firstName = u" Erika"_s;
        patient.lastName = u"Mustermann "_s;
        patient.street = c.street;
        patient.houseNumber = c.houseNumber;
        patient.zip = c.zip;
        patient.city = c.city;
        EXPECT_EQ(BrandedDocumentPdf::patientLines(patient), c.lines) << c.name;
    }

    // Street and city parts that read the same appear once in the address.
    Office office;
    // Street and city are made equal on purpose: joined without the check they would print "Am
    // Markt" twice.
    office.street = u"Am Markt"_s;
    office.city = u"Am Markt"_s;
    EXPECT_EQ(renderPracticeDocumentText(u"{{anschrift}}"_s, office), u"Am Markt"_s);
}

TEST(PracticeDocumentPdf, BlocksAppendixAndDashes)
{
    // A heading that opens the text has no gap above it; a later one has 12 points more.
    const PdfProbe headings(rendered(document(u"# Eins\n# Zwei"_s)));
    // The page is searched for each text, and the gaps are measured from the bottom of one box to
    // the top of the next, in points.
    const auto title = headings.find(0, u"Einwilligungserklärung"_s);
    const auto one = headings.find(0, u"Eins"_s);
    const auto two = headings.find(0, u"Zwei"_s);
    ASSERT_TRUE(title && one && two) << headings.text(0).toStdString();
    EXPECT_NEAR(one->fontSize, 13, 0.1);
    EXPECT_LT(one->box.top() - title->box.bottom(), 24) << "14 points and the line's own leading";
    // The two gaps add up to 18 points; the bound of 16 leaves two points for the difference
    // between the text boxes and the lines.
    EXPECT_GT(two->box.top() - one->box.bottom(), 16) << "6 after the first, 12 before the second";
    const auto dateLabel = headings.find(0, u"Datum:"_s);
    ASSERT_TRUE(dateLabel);
    bool dated = false;
    // The date counts only if its vertical centre lies within 2 points of the label's, so the same
    // date in another line of the page would not satisfy the check.
    for (const lumrik::test::PdfWord& word : headings.words(0))
        dated |= word.text == u"05.03.2026"_s && std::abs(word.box.center().y() - dateLabel->box.center().y()) < 2;
    EXPECT_TRUE(dated) << "the signing date beside its label";
    EXPECT_TRUE(headings.find(0, u"Lindenweg 3"_s));
    EXPECT_FALSE(headings.text(0).contains(u"Anhang"_s)) << "no appendix without its blocks";

    // The text holds an en dash and an em dash, and both have to come out as plain hyphens. The
    // appendix begins with a heading, which shows that the rule for a heading opening the text
    // applies there too.
    const PdfProbe appendix(rendered(document(u"Öffnungszeiten 8–18 Uhr — bitte beachten\n- Punkt"_s,
                                              {{DocumentBlockKind::heading, u"Nutzung"_s},
                                               {DocumentBlockKind::paragraph, u"Text"_s}})));
    const QString text = appendix.text(0);
    EXPECT_TRUE(text.contains(u"Öffnungszeiten 8-18 Uhr - bitte beachten"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x2013)) || text.contains(QChar(0x2014)));
    const auto appendixTitle = appendix.find(0, u"Anhang: Nutzungsbedingungen der lumrik-App"_s);
    ASSERT_TRUE(appendixTitle);
    EXPECT_NEAR(appendixTitle->fontSize, 13, 0.1);
    const auto usage = appendix.find(0, u"Nutzung"_s);
    ASSERT_TRUE(usage);
    EXPECT_LT(usage->box.top() - appendixTitle->box.bottom(), 20) << "no extra gap above the appendix's first heading";
    EXPECT_TRUE(appendix.find(0, u"Punkt"_s));

    // Uses the built-in template and appendix in place of the short samples, to give a picture for
    // looking at; nothing is asserted about it.
    const QByteArray pdf = PracticeDocumentPdfRenderer().buildPdf(document(defaultPracticeDocumentTemplate(u"einwilligung"_s),
                                                                           practiceDocumentAppendixBlocks(u"einwilligung"_s)));
    PdfProbe(pdf).render(0, 110).save(documents_test::screenshotPath(u"practice-document-signed.png"_s));
}

TEST(PracticeDocumentPdf, TheSignatureStaysWithTheLastParagraph)
{
    // Texts of growing length: wherever the page breaks, the last paragraph and the signature share a page.
    for (int paragraphs = 10; paragraphs <= 30; paragraphs += 2) {
        SCOPED_TRACE(paragraphs);
        QStringList text;
        // Stops one short of the count because the closing paragraph is added afterwards: for 10
        // there are nine numbered paragraphs and the closing one.
        for (int i = 1; i < paragraphs; ++i)
            text << u"Absatz %1: Die Praxis verarbeitet die Daten, die für die Behandlung nötig sind, und gibt sie "
                    "nur mit Ihrer Einwilligung weiter."_s.arg(i);
        text << u"Schlussabsatz: Ich habe die Hinweise gelesen."_s;
        const PdfProbe probe = rendered(document(text.join(u"\n\n"_s)));
        // -1 stands for not found. The signature's page is asserted to be 0 or more, so the
        // equality below also fails if the closing paragraph is missing.
        int signature = -1;
        int last = -1;
        for (int page = 0; page < probe.pageCount(); ++page) {
            if (probe.find(page, u"Unterschrift Patient"_s))
                signature = page;
            if (probe.find(page, u"Schlussabsatz:"_s))
                last = page;
        }
        ASSERT_GE(signature, 0);
        EXPECT_EQ(signature, last);
    }
}

// Follows one document through the filing: refused without a patient id, then stored, then refused
// by the table.
TEST(PracticeDocumentPdf, ArchivingFilesOneEncryptedDocument)
{
    documents_test::SignedDocumentsWorld world;
    PracticeDocumentPdfServiceImpl service(world.client, world.images);
    SignedPracticeDocument signedDocument{.kind = u"einwilligung"_s,
                                          .office = world.practice(),
                                          .patient = world.patient,
                                          .place = u"Berlin"_s,
                                          .text = u"# Einwilligung\nIch bin einverstanden."_s,
                                          .signature = encodedImage(filledImage(240, 80, Qt::darkBlue), "PNG"),
                                          .signedAt = kDocumentSignedAt};

    SignedPracticeDocument stranger = signedDocument;
    stranger.patient.id.reset();
    // Drops the requests made while the world was set up, so the empty list below speaks only of
    // the call under test.
    world.controls.clearRequests();
    EXPECT_FALSE(world.run(service.archiveSignedPdf(stranger)));
    EXPECT_TRUE(world.controls.requests().empty()) << "nothing built, nothing stored";

    const std::optional<QString> path = world.run(service.archiveSignedPdf(signedDocument));
    ASSERT_TRUE(path);
    // The folders are the office's and the patient's ids, and the file name is 36 characters of
    // hex digits and dashes, the length of a written UUID. The dot is escaped so that it matches
    // only itself.
    const QString pattern = u"^patients/%1/%2/[0-9a-f-]{36}\\.pdf$"_s.arg(world.officeA).arg(*world.patient.id);
    EXPECT_TRUE(QRegularExpression(pattern).match(*path).hasMatch()) << path->toStdString();
    const std::vector<Row> rows = world.documentRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["media_type"], "document");
    // Downloads the raw object through the client and not through the image service, so the check
    // sees the bytes as they lie in storage.
    const QByteArray stored = world.run(world.client->download(PatientImageService::kBucket, *path));
    EXPECT_TRUE(FileCrypto::isEncrypted(stored));
    // Loads the entry back through the service, where title and note have to be readable text.
    const std::vector<PatientImage> local = world.run(world.images->loadImagesForPatient(*world.patient.id));
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].title, u"Einwilligungserklärung vom 05.03.2026"_s);
    EXPECT_EQ(local[0].note, u"Automatisch abgelegt nach der Unterschrift im Fragebogen."_s);

    // Two matching table requests are set to fail, so a second try at the same request would be
    // refused as well. The failure has to arrive as an empty result and not as an exception.
    world.controls.failNext(2, BackendError(u"kaputt"_s), RequestMatch{RequestKind::Table, u"patient_images"_s});
    EXPECT_FALSE(world.run(service.archiveSignedPdf(signedDocument))) << "a refused filing gives nothing";
}
