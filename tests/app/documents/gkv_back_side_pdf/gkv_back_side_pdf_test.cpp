// The prescription's back side: the information line, the table and its pages, the abort line, and what is
// printed and filed (its failure paths with the other printed documents).

#include <gtest/gtest.h>

#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"
#include "app/utils/date_time_formatting.h"
#include "tests/app/documents/printed_documents_world.h"

using namespace Qt::StringLiterals;
using documents_test::sampleOffice;
using lumrik::test::PdfProbe;

namespace {

// Renders the back side in two ways. The layout tests call the static render function with plain
// structs and need no backend, while the last test goes through the service in a world that
// records prints and keeps filed documents. Either way the PDF is read back as text, and each
// phrase spans neighbouring parts, so something extra between them would break the match. The
// patient made here is for the layout tests; the service test uses the world's own.
Patient insured()
{
    Patient p;
    p.id = 5;
    p.firstName = u"Anna"_s;
    p.lastName = u"Berg"_s;
    return p;
}

// Rows fall on consecutive days from 3 March 2025, and every second one, starting with the second,
// is a home visit. With 40 rows the last has index 39: 3 March plus 39 days is 11 April, and the
// odd index gives "Ja". Stepping by calendar days keeps the dates right across the spring clock
// change.
QList<GkvBackSideRow> treatments(int count)
{
    QList<GkvBackSideRow> rows;
    for (int i = 0; i < count; ++i)
        rows << GkvBackSideRow{DateTime::local(2025, 3, 3).addCalendarDays(i), u"KG, Wärmetherapie"_s, 45, i % 2 == 1};
    return rows;
}

// A long table may break at any row, so checks on the whole document need the text of all pages.
// The line break keeps the end of one page from running into the start of the next.
QString allText(const PdfProbe& probe)
{
    QStringList pages;
    for (int page = 0; page < probe.pageCount(); ++page)
        pages << probe.text(page);
    return pages.join(u'\n');
}

} // namespace

TEST(GkvBackSidePdf, InformationLineTableAndAbortLine)
{
    // `rows` is how many treatments to generate. `present` and `absent` hold phrases of the page
    // text; the other fields go unchanged into the practice and the prescription.
    struct Case {
        const char* name;
        std::optional<QString> ik;
        std::optional<DateTime> issueDate;
        std::optional<DateTime> date;
        std::optional<DateTime> abortedAt;
        std::optional<QString> reason;
        int rows;
        QStringList present;
        QStringList absent;
    };
    // The first case expects one phrase from the patient's name through the column heads to the
    // notes, which proves that no separator, row or abort line slips in. In the second the IK
    // loses its blanks, and a blank reason counts as none, so the full stop follows the date
    // directly. In the third the issue date of the 20th wins over the date of the 18th, and the
    // reason is trimmed and set after a dash.
    const QList<Case> cases{
        {"no rows, no ik, no date", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0,
         {u"Versicherter: Anna Berg Behandlungstag Erbrachte Leistung Dauer Hausbesuch Unterschrift Versicherter Hinweise:"_s},
         {u"·"_s, u"Verordnung vom"_s, u"IK:"_s, u"Behandlungsabbruch"_s, u" min"_s}},
        {"all parts, abort without reason", u" 260512345 "_s, std::nullopt, DateTime::local(2025, 2, 18),
         DateTime::local(2025, 3, 5), u"  "_s, 2,
         {u"Versicherter: Anna Berg · Verordnung vom 18.02.2025 · IK: 260512345"_s,
          u"03.03.2025 KG, Wärmetherapie 45 min —"_s, u"04.03.2025 KG, Wärmetherapie 45 min Ja"_s,
          u"Behandlungsabbruch am 05.03.2025. Nicht erbrachte Einheiten verfallen."_s},
         {}},
        {"issue date, abort with reason", std::nullopt, DateTime::local(2025, 2, 20), DateTime::local(2025, 2, 18),
         DateTime::local(2025, 3, 5), u" Umzug "_s, 1,
         {u"Versicherter: Anna Berg · Verordnung vom 20.02.2025 Behandlungstag"_s,
          u"Behandlungsabbruch am 05.03.2025 — Umzug. Nicht erbrachte Einheiten verfallen."_s},
         {u"IK:"_s}},
    };
    for (const Case& c : cases) {
        // The sample practice's own IK is overwritten in every case, also with nothing, so a case
        // without an IK really has none.
        Office office = sampleOffice();
        office.ik = c.ik;
        Prescription prescription;
        prescription.issueDate = c.issueDate;
        prescription.date = c.date;
        prescription.treatmentAbortedAt = c.abortedAt;
        prescription.abortReason = c.reason;
        const PdfProbe probe(GkvBackSidePdfServiceImpl::render(office, std::nullopt, insured(), prescription, treatments(c.rows)));
        // Only the first page is read below, so a second page would hide text from the checks for
        // absent phrases.
        ASSERT_EQ(probe.pageCount(), 1) << c.name;
        const QString text = probe.text(0);
        EXPECT_TRUE(text.startsWith(u"Rückseiten-Dokumentation der Verordnung"_s)) << c.name;
        for (const QString& phrase : c.present)
            EXPECT_TRUE(text.contains(phrase)) << c.name << ": " << phrase.toStdString() << " in " << text.toStdString();
        for (const QString& phrase : c.absent)
            EXPECT_FALSE(text.contains(phrase)) << c.name << ": " << phrase.toStdString();
    }
}

TEST(GkvBackSidePdf, ManyRowsFlowOverPagesWithoutPageNumbers)
{
    Office office = sampleOffice();
    office.ik = u"260512345"_s;
    Prescription prescription;
    prescription.date = DateTime::local(2025, 2, 18);
    const QByteArray pdf = GkvBackSidePdfServiceImpl::render(office, std::nullopt, insured(), prescription, treatments(40));
    const PdfProbe probe(pdf);
    EXPECT_GE(probe.pageCount(), 2);
    const QString text = allText(probe);
    // The search respects case, so the "seite" inside the title "Rückseiten-Dokumentation" does
    // not count as a page number.
    EXPECT_FALSE(text.contains(u"Seite"_s));
    // The unit with its leading blank stands once in each row, so 40 hits mean that no row was
    // lost or printed twice at a page break.
    EXPECT_EQ(text.count(u" min"_s), 40);
    EXPECT_TRUE(text.contains(u"11.04.2025 KG, Wärmetherapie 45 min Ja"_s)) << "the last row";
    probe.render(0, 110).save(documents_test::screenshotPath(u"prescription-back-side.png"_s));
}

TEST(GkvBackSidePdf, PrintsAndFiles)
{
    // The prescription is empty, so printing must work without any of its dates. The filed title
    // takes its day from the world's clock, while the print name has no date in it.
    documents_test::PrintedDocumentsWorld world;
    GkvBackSidePdfServiceImpl service(world.office, world.client, world.archive(), world.clock);
    EXPECT_TRUE(world.run(service.printBackSide(world.patient, Prescription(), treatments(3))));
    ASSERT_EQ(world.output->calls.size(), 1u);
    EXPECT_EQ(world.lastPrint().name, u"Rueckseite_Verordnung.pdf"_s);
    EXPECT_EQ(PdfProbe(world.lastPrint().bytes).text(0).count(u" min"_s), 3);
    // One print call both sends the document to the output and files it under the patient's id, so
    // a single entry is expected.
    const std::vector<PatientImage> filed = world.filed(*world.patient.id);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].title, u"Rückseiten-Dokumentation vom "_s + DateTimeFormatting::formattedDate(DateTime::now(world.clock)));
    EXPECT_EQ(filed[0].note, u"Automatisch abgelegt beim Drucken der Rückseite."_s);
}
