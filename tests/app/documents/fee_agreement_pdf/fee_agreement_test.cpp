// The fee agreement: its rows from prescription and catalogue, the version that ties a signature to them,
// the PDF, the filing service and the paper the patient signs.

#include <gtest/gtest.h>

#include <QDir>
#include <QLayout>
#include <QRegularExpression>

#include "app/data/billing/price_list.h"
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_service.h"
#include "app/ui/shared/views/pricelist/fee_agreement_paper.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/documents/signed_documents_world.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::sampleOffice;
using lumrik::test::PdfProbe;

namespace {

// Takes fee agreements through each stage with small hand-made data: prescription and catalogue
// become priced rows, rows become a version string and a PDF, and the same rows fill the on-screen
// paper. Prices stay in whole cents until they are formatted. PDFs are built in memory and read
// back through PdfProbe, so the checks see text and positions as rendered. One fixed signing time
// serves the document title, the date line and the place line, which keeps the expected strings
// independent of the day the tests run.
const DateTime kFeeSignedAt = DateTime::local(2026, 3, 5, 10, 30);

// The association and self-pay prices are left unset here. A test that wants one assigns it
// afterwards, so a row that shows the regular price for those payers proves the fallback.
Treatment treatment(qint64 id, const QString& name, qint64 price, bool initial = false)
{
    Treatment t;
    t.id = id;
    t.name = name;
    t.priceCents = price;
    t.initialConsultation = initial;
    return t;
}

// `counts` maps a treatment's id to its number of sessions. A treatment without an entry has no
// recorded count, which is a case of its own in the rows test. The id 42 is the prescription's own
// and has no link to the treatment ids.
PrescriptionWithDetails prescription(const std::optional<QString>& insured, std::vector<Treatment> treatments,
                                     std::map<qint64, qint64> counts = {})
{
    PrescriptionWithDetails p;
    p.prescription.id = 42;
    p.prescription.insuredType = insured;
    p.treatments = std::move(treatments);
    p.treatmentCounts = std::move(counts);
    return p;
}

// Every optional part is filled in, so a test about a missing part clears just that one. The
// label, diagnosis and rows go straight to the renderer: nothing here passes through the row
// builder or the service.
FeeAgreementPdfData agreement(QList<FeeAgreementRow> rows)
{
    return FeeAgreementPdfData{.office = sampleOffice(),
                               .patientName = u"Erika Mustermann"_s,
                               .patientStreet = u"Lindenweg 3"_s,
                               .patientCity = u"10115 Berlin"_s,
                               .prescriptionDate = DateTime::local(2026, 2, 20),
                               .diagnosis = u"Lumbalgie"_s,
                               .insuranceLabel = u"Privat"_s,
                               .rows = std::move(rows),
                               .signature = encodedImage(filledImage(240, 80, Qt::darkBlue), "PNG"),
                               .signedAt = kFeeSignedAt,
                               .place = u"Berlin"_s};
}

} // namespace

TEST(FeeAgreement, RowsFromPrescriptionAndCatalogue)
{
    // KG has only an association price and MT only a self-pay price. Each special tariff therefore
    // meets one treatment that has its own price and one that must fall back to the regular one.
    Treatment kg = treatment(10, u"KG"_s, 4190);
    kg.bgPriceCents = 3500;
    Treatment mt = treatment(11, u"MT"_s, 5000);
    mt.selfPayPriceCents = 4500;
    const Treatment free = treatment(12, u"Beratung"_s, 0);
    const Treatment ownInitial = treatment(20, u"Befund (Rezept)"_s, 3000, true);
    // The deleted entry has the smallest id of the three, 1 against 30 and 31. Choosing the
    // smallest id before dropping deleted entries would pick it and fail every case that takes its
    // initial consultation from the catalogue.
    Treatment deletedInitial = treatment(1, u"Befund alt"_s, 1000, true);
    deletedInitial.deleted = true;
    // The live entries stand in descending order of id, so taking the first live one would give 31
    // instead of the expected 30.
    const QList<Treatment> catalogue{treatment(31, u"Befund 31"_s, 2500, true), deletedInitial,
                                     treatment(30, u"Befund 30"_s, 2400, true)};

    struct Case {
        const char* name;
        PrescriptionWithDetails prescription;
        QList<FeeAgreementRow> rows;
    };
    // In the first case the initial consultation has a recorded count of 4 but is charged once,
    // while KG keeps its 6. It also moves ahead of KG although the prescription lists it second,
    // and nothing is added from the catalogue. In the second case the free treatment stays as a
    // row with price 0. For the self-payer KG costs 4190 and MT 4500; for the association KG costs
    // 3500 and MT 5000.
    const QList<Case> cases{
        {"own initial consultation first, count 1 whatever is recorded",
         prescription(u"private"_s, {kg, ownInitial}, {{10, 6}, {20, 4}}),
         {{u"Befund (Rezept)"_s, 1, 3000}, {u"KG"_s, 6, 4190}}},
        {"the catalogue's live one with the smallest id; a missing count is 1",
         prescription(u"private"_s, {kg, free}), {{u"Befund 30"_s, 1, 2400}, {u"KG"_s, 1, 4190}, {u"Beratung"_s, 1, 0}}},
        {"self-payer: own price or the regular one", prescription(u"selfPayer"_s, {kg, mt}, {{11, 2}}),
         {{u"Befund 30"_s, 1, 2400}, {u"KG"_s, 1, 4190}, {u"MT"_s, 2, 4500}}},
        {"professional association", prescription(u"professionalAssociation"_s, {kg, mt}),
         {{u"Befund 30"_s, 1, 2400}, {u"KG"_s, 1, 3500}, {u"MT"_s, 1, 5000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildFeeAgreementRows(c.prescription, catalogue), c.rows) << c.name;
    // With no treatments and only a deleted catalogue entry there is nothing to charge, and the
    // result is an empty list. The PDF service and the version both treat such a list as no
    // agreement.
    EXPECT_TRUE(buildFeeAgreementRows(prescription(u"law"_s, {}), {deletedInitial}).isEmpty())
        << "a deleted initial consultation is never used";

    struct Label {
        std::optional<QString> stored;
        QString label;
    };
    // A missing type and an unknown one both read as private, so the label is never empty.
    // "Sonstige" is kept for the stored value "other" and is not the fallback.
    for (const Label& l : {Label{u"private"_s, u"Privat"_s}, Label{u"law"_s, u"Gesetzlich"_s},
                           Label{u"professionalAssociation"_s, u"Berufsgenossenschaft"_s},
                           Label{u"selfPayer"_s, u"Selbstzahler"_s}, Label{u"other"_s, u"Sonstige"_s},
                           Label{std::nullopt, u"Privat"_s}, Label{u"quatsch"_s, u"Privat"_s}}) {
        EXPECT_EQ(feeAgreementInsuranceLabel(l.stored), l.label);
    }
}

TEST(FeeAgreement, VersionFollowsTheRowsNotTheirOrder)
{
    // Two rows share name and price and differ only in count. Sorting by name alone would leave
    // their order to the input, and the shuffled list below could then get another version.
    const QList<FeeAgreementRow> rows{{u"KG"_s, 6, 4190}, {u"Befund"_s, 1, 3000}, {u"KG"_s, 2, 4190}};
    const std::optional<QString> version = feeAgreementVersion(42, rows);
    ASSERT_TRUE(version);
    // The prescription id stands in clear between the prefix and eight lower-case hex digits, so
    // equal rows on two prescriptions still give different versions.
    EXPECT_TRUE(QRegularExpression(u"^hv-42-[0-9a-f]{8}$"_s).match(*version).hasMatch()) << version->toStdString();
    EXPECT_EQ(feeAgreementVersion(42, {rows[2], rows[0], rows[1]}), version);
    // Each list changes one field of the first row: the name, the count, then the price by a
    // single cent. A version that ignored one of these would let an old signature stand for
    // changed terms.
    const QList<QList<FeeAgreementRow>> changed{
        {{u"KG–Gerät"_s, 6, 4190}, rows[1], rows[2]},
        {{u"KG"_s, 5, 4190}, rows[1], rows[2]},
        {{u"KG"_s, 6, 4191}, rows[1], rows[2]},
    };
    for (const QList<FeeAgreementRow>& other : changed)
        EXPECT_NE(feeAgreementVersion(42, other), version) << other[0].name.toStdString() << other[0].count;
    // No rows give no version at all, rather than a version of an empty list.
    EXPECT_FALSE(feeAgreementVersion(42, {}));
    EXPECT_EQ(feeAgreementDocumentTitle(kFeeSignedAt), u"Honorarvereinbarung vom 05.03.2026"_s);
}

TEST(FeeAgreement, PdfTableMetaLinesAndDashes)
{
    const QList<FeeAgreementRow> rows{{u"Befund"_s, 1, 3000}, {u"KG – Gerät"_s, 2, 4190}};
    const QByteArray pdf = FeeAgreementPdfRenderer().buildPdf(agreement(rows));
    const PdfProbe probe(pdf);
    const QString text = probe.text(0);
    // The renderer works out the sums itself: 2 × 4190 is 8380, and with the 3000 of the first row
    // the total is 11380, printed as 113,80 EUR. The row's name goes in with an en dash and is
    // expected with a plain hyphen.
    for (const QString& want : {u"Honorarvereinbarung"_s, u"Rezeptdatum: 20.02.2026"_s, u"Versichert: Privat"_s,
                                u"Befund: Lumbalgie"_s, u"Datum: 05.03.2026"_s, u"Behandlung Anzahl Einzelpreis Gesamt"_s,
                                u"KG - Gerät 2 41,90 EUR 83,80 EUR"_s, u"Gesamtbetrag 113,80 EUR"_s,
                                u"Kostenvoranschlag."_s, u"unverschuldet."_s}) {
        // The last clause goes with the signature, on the second page when the first one is full.
        EXPECT_TRUE(probe.find(0, want) || probe.find(probe.pageCount() - 1, want))
            << want.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QChar(0x2013)));
    probe.render(0, 110).save(documents_test::screenshotPath(u"fee-agreement-signed.png"_s));

    // A date that is absent and a diagnosis of blanks must each drop the whole line, label
    // included. The colon in "Befund:" matters, because the table still has a row named "Befund".
    FeeAgreementPdfData bare = agreement(rows);
    bare.prescriptionDate.reset();
    bare.diagnosis = u"  "_s;
    const QString bareText = PdfProbe(FeeAgreementPdfRenderer().buildPdf(bare)).text(0);
    EXPECT_FALSE(bareText.contains(u"Rezeptdatum:"_s));
    EXPECT_FALSE(bareText.contains(u"Befund:"_s));
    EXPECT_TRUE(bareText.contains(u"Versichert:"_s) && bareText.contains(u"Datum:"_s));
}

TEST(FeeAgreement, TheSignatureStaysWithTheClauseItSigns)
{
    // The page where a phrase stands, -1 where none does.
    const auto pageOf = [](const PdfProbe& probe, const QString& phrase) {
        for (int page = 0; page < probe.pageCount(); ++page) {
            if (probe.find(page, phrase))
                return page;
        }
        return -1;
    };
    // Each added row pushes the closing block further down, so the loop moves the page break
    // through different places. Whatever the length, the last clause, the place line and the
    // signature must move together.
    for (int count = 1; count <= 8; ++count) {
        SCOPED_TRACE(count);
        QList<FeeAgreementRow> rows;
        for (int i = 0; i < count; ++i)
            rows << FeeAgreementRow{u"Behandlung %1"_s.arg(i + 1), 1 + i % 3, 2500 + 100 * i};
        const PdfProbe probe(FeeAgreementPdfRenderer().buildPdf(agreement(rows)));
        const int signature = pageOf(probe, u"Unterschrift Patient"_s);
        // This must stop the test: if neither phrase were found, both lookups would give -1 and
        // the comparisons below would pass.
        ASSERT_GE(signature, 0);
        EXPECT_EQ(signature, pageOf(probe, u"unverschuldet."_s)) << "the last clause on the signature's page";
        EXPECT_EQ(signature, pageOf(probe, u"Ort, Datum"_s));
        EXPECT_TRUE(probe.find(signature, u"Berlin, 05.03.2026"_s));
        // A second page must say "Seite 2 von 2", so an agreement of up to eight rows may take two
        // pages but not three. Where one page is enough, no page number is asked for.
        if (probe.pageCount() > 1) {
            const auto footer = probe.find(probe.pageCount() - 1, u"Seite 2 von 2"_s);
            ASSERT_TRUE(footer);
            EXPECT_LE(footer->box.bottom(), probe.pageSize(0).height() - 110) << "inside the bottom margin";
        }
    }
    const QList<FeeAgreementRow> three{{u"Befund"_s, 1, 3000}, {u"KG"_s, 6, 4190}, {u"MT"_s, 6, 4800}};
    const QByteArray pdf = FeeAgreementPdfRenderer().buildPdf(agreement(three));
    const PdfProbe probe(pdf);
    EXPECT_EQ(pageOf(probe, u"Unterschrift Patient"_s), pageOf(probe, u"unverschuldet."_s));
    for (int page = 0; page < probe.pageCount(); ++page)
        probe.render(page, 110).save(documents_test::screenshotPath(u"fee-agreement-three-rows-%1.png"_s.arg(page + 1)));
}

TEST(FeeAgreement, ServiceBuildsOnlyWithRowsAndPracticeAndFilesTheSignedCopy)
{
    documents_test::SignedDocumentsWorld world;
    FeeAgreementPdfServiceImpl service(world.office, world.client, world.images);
    // The prescription carries no treatments, since the rows come ready-made in the agreement. The
    // diagnosis gets blanks around it to show that the service trims it before printing.
    SignedFeeAgreement signedAgreement{.patient = world.patient,
                                       .place = u"Berlin"_s,
                                       .prescription = prescription(u"private"_s, {}),
                                       .rows = {{u"KG"_s, 2, 4190}},
                                       .signature = encodedImage(filledImage(240, 80, Qt::darkBlue), "PNG"),
                                       .signedAt = kFeeSignedAt};
    signedAgreement.prescription.prescription.diagnosis = u" Lumbalgie "_s;

    // Without rows the service returns no PDF. The practice and all the other data are still
    // present, so the empty list is the only possible reason.
    SignedFeeAgreement empty = signedAgreement;
    empty.rows.clear();
    EXPECT_FALSE(world.run(service.buildSignedPdf(empty)));

    const std::optional<QByteArray> pdf = world.run(service.buildSignedPdf(signedAgreement));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(PdfProbe(*pdf).find(0, u"Befund: Lumbalgie"_s));

    const std::optional<QString> path = world.run(service.archiveSignedPdf(signedAgreement));
    ASSERT_TRUE(path);
    const std::vector<PatientImage> local = world.run(world.images->loadImagesForPatient(*world.patient.id));
    // A build that succeeded came before the archiving call. One entry therefore also shows that
    // building alone files nothing.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].title, u"Honorarvereinbarung vom 05.03.2026"_s);
    EXPECT_EQ(local[0].mediaType, u"document"_s);

    // This comes last because it removes the practice row that the earlier calls need. The same
    // agreement built a PDF above, so the missing practice alone explains the refusal.
    world.run(world.officeDao->clearOffice());
    EXPECT_FALSE(world.run(service.buildSignedPdf(signedAgreement))) << "no practice row";
}

TEST(FeeAgreement, PaperShowsRowsTotalAndFooter)
{
    FeeAgreementPaper paper({{u"Befund"_s, 1, 3000}, {u"KG"_s, 2, 4190}}, u"Berlin"_s, kFeeSignedAt);
    // The paper is never shown, so no event lays it out. The layout is activated by hand, and the
    // height follows from the fixed width of 560 because wrapped text grows taller as the width
    // shrinks. The size hint is the lower limit.
    paper.layout()->activate();
    paper.resize(560, std::max(paper.layout()->totalHeightForWidth(560), paper.sizeHint().height()));
    QStringList texts;
    for (const BaseText* text : paper.findChildren<BaseText*>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(u"2 × 41,90 €"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"83,80 €"_s));
    EXPECT_TRUE(texts.contains(u"Gesamt"_s));
    // 3000 + 2 × 4190 = 11380 cents, the same total as in the PDF. Here amounts carry the euro
    // sign, where the PDF prints EUR.
    EXPECT_TRUE(texts.contains(formatPriceListCents(11380)));
    EXPECT_TRUE(texts.contains(kFeeAgreementAppointmentClause));
    ASSERT_NE(paper.footer(), nullptr);
    paper.grab().save(documents_test::screenshotPath(u"fee-agreement-paper.png"_s));
}
