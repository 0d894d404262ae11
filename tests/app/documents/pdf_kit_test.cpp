// The document kit read back through poppler and Qt PDF: only the bundled faces, embedded with their
// Unicode maps; pages of a flow with header and footer; tables split only between rows, their first row
// not repeated; text lines, alignment and line limits.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf/pdf_fonts.h"
#include "app/data/documents/pdf/pdf_kit.h"
#include "platform/errors/errors.h"
#include "tests/app/documents/documents_world.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using lumrik::test::PdfProbe;

namespace {

// Serves both as printed text and as the search string, so it has to stay on one line of the page:
// a wrap inside it would break the match.
const QString kUmlauts = u"Straße Müller ä ö ü ß – € ·"_s;

pdf::TextStyle styleOf(PdfFace face, double size = 10.5)
{
    return pdf::TextStyle{.font = pdfFont(face), .size = size, .color = QColor(0x0E, 0x3D, 0x4F)};
}

// "ABCDEF+Roboto-Regular" without the subset tag.
QString withoutSubsetTag(const QString& name)
{
    // Anchored at the start and exactly six capitals long, so a name without a tag comes back
    // unchanged. Static, so the pattern is compiled once.
    static const QRegularExpression tag(u"^[A-Z]{6}\\+"_s);
    return QString(name).remove(tag);
}

// Lays the nodes out in a flow with 40 points of margin on each side and returns the saved bytes.
// The positions expected below rest on this: content starts at (40, 40) and is about 595 - 80 =
// 515 points wide. An empty builder leaves that header or footer out.
QByteArray flow(QList<pdf::NodePtr> body, pdf::PageBuilder header = {}, pdf::PageBuilder footer = {})
{
    pdf::Document document;
    document.addMultiPage(pdf::MultiPage{.format = {.margins = pdf::EdgeInsets::all(40)},
                                         .header = std::move(header),
                                         .footer = std::move(footer),
                                         .body = std::move(body)});
    return document.save();
}

} // namespace

TEST(PdfKit, EmbedsOnlyTheBundledFacesWithUnicodeMapsAndTheTextReadsBack)
{
    const QList<PdfFace> faces{PdfFace::robotoRegular, PdfFace::robotoBold, PdfFace::robotoItalic,
                               PdfFace::notoSansRegular, PdfFace::notoSansBold, PdfFace::montserratRegular,
                               PdfFace::newsreaderMedium};
    QList<pdf::NodePtr> lines;
    // Collects the names the PDF must contain, taken from the same font lookup that styles the
    // lines.
    QSet<QString> expected;
    for (const PdfFace face : faces) {
        lines << pdf::text(kUmlauts, styleOf(face));
        expected << pdfFont(face).postscriptName;
    }
    // A set drops duplicates. If two faces shared a PostScript name, it would shrink and the
    // comparison with the embedded names could no longer tell them apart.
    EXPECT_EQ(expected.size(), faces.size()) << "seven faces, seven names";
    const PdfProbe probe(flow(lines));
    ASSERT_TRUE(probe.isValid());

    QSet<QString> embedded;
    for (const lumrik::test::PdfFontEntry& font : probe.fonts()) {
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
        embedded << withoutSubsetTag(font.name);
    }
    // Set equality works both ways: a missing face fails, and so does an additional one such as a
    // system fallback.
    EXPECT_EQ(embedded, expected) << "no system font, no second file of a family";
    // The set of names cannot show one face embedded twice, so the font programs are counted as
    // well.
    EXPECT_EQ(probe.embeddedFontPrograms(), faces.size());
    EXPECT_GE(probe.unicodeMaps(), faces.size()) << "every face maps its glyphs back to text";

    const QString poppler = probe.text(0);
    // Each face printed the string once, so seven whole matches are needed; one lost or wrongly
    // mapped character in one face lowers the count.
    EXPECT_EQ(poppler.count(kUmlauts), faces.size()) << poppler.toStdString();
    EXPECT_EQ(probe.qtText(0).count(kUmlauts), faces.size()) << "the second reader agrees";
    // Being embedded does not prove that a face drew anything. Here at least one word on the page
    // has to report each of these three faces as its font.
    for (const PdfFace face : {PdfFace::robotoBold, PdfFace::montserratRegular, PdfFace::newsreaderMedium}) {
        bool found = false;
        for (const lumrik::test::PdfWord& word : probe.words(0))
            found = found || withoutSubsetTag(word.fontName) == pdfFont(face).postscriptName;
        EXPECT_TRUE(found) << pdfFont(face).postscriptName.toStdString();
    }
}

TEST(PdfKit, AFaceThatCannotBeRegisteredFailsInsteadOfFallingBack)
{
    // Unusable and empty data both have to end in a StateError. Without it, Qt's font matching
    // could quietly pick another family and the document would be set in the wrong face.
    EXPECT_THROW(registerPdfFontData("not a font at all", u"Lumrik PDF Broken"_s), StateError);
    EXPECT_THROW(registerPdfFontData(QByteArray(), u"Lumrik PDF Empty"_s), StateError);
    const PdfFont montserrat = pdfFont(PdfFace::montserratRegular);
    EXPECT_EQ(montserrat.family, u"Lumrik PDF Montserrat"_s) << "not the screens' Montserrat";
    EXPECT_EQ(montserrat.weight, 400);
    EXPECT_TRUE(pdfFont(PdfFace::robotoItalic).italic);
    EXPECT_EQ(pdfFont(PdfFace::newsreaderMedium).weight, 500);
}

TEST(PdfKit, TablesSplitOnlyBetweenRowsAndTheHeaderRowIsNotRepeated)
{
    const pdf::TextStyle style = styleOf(PdfFace::robotoRegular);
    // The first row is an ordinary table row with a grey fill, which is why it is expected on the
    // first page only.
    QList<pdf::TableRow> rows{{{pdf::text(u"Kopfzeile"_s, style), pdf::text(u"Betrag"_s, style)}, Qt::lightGray}};
    // Each row carries its number in both cells, for example Zeile7 and Betrag7, so a word found
    // on a page can be traced back to its row.
    for (int i = 1; i <= 70; ++i) {
        // Every fifth row runs over three lines, so rows differ in height.
        const QString wording = i % 5 == 0 ? u"Zeile%1 mit einer Beschreibung, die über mehrere Zeilen läuft, weil sie "
                                             u"länger ist als die Spalte breit ist, ganz gewiss"_s.arg(i)
                                           : u"Zeile%1"_s.arg(i);
        rows << pdf::TableRow{{pdf::text(wording, style), pdf::text(u"Betrag%1"_s.arg(i), style, {.align = pdf::TextAlign::right})}};
    }
    // The columns share the width 3 to 1: of about 515 points the first gets some 386 and the
    // second 129, cell padding included. The long wording therefore has to wrap.
    const pdf::NodePtr table = pdf::table(rows, {.columns = {{.flex = 3}, {.flex = 1}},
                                                 .cellPadding = pdf::EdgeInsets::all(4),
                                                 .insideHorizontal = pdf::Border{Qt::gray, 0.5},
                                                 .bottom = pdf::Border{Qt::black, 1}});
    const QByteArray bytes = flow({pdf::text(u"Aufstellung"_s, styleOf(PdfFace::montserratRegular, 16)), table},
                                  {}, [style](const pdf::PageContext& page) {
                                      // The total is part of the text, so the footer has to be
                                      // built with the final page count.
                                      return pdf::text(u"Seite %1 von %2"_s.arg(page.pageNumber).arg(page.pagesCount), style);
                                  });
    const PdfProbe probe(bytes);
    // With three pages there is at least one between the first and the last, so the table is seen
    // both to continue from a page and to run on to the next.
    ASSERT_GE(probe.pageCount(), 3);
    // Word boxes are measured from the top of the page downwards, so the lower edge of the body is
    // the page height less the margin, about 842 - 40 = 802.
    const double bodyBottom = probe.pageSize(0).height() - 40;

    QMap<int, int> rowPage;
    for (int page = 0; page < probe.pageCount(); ++page) {
        EXPECT_EQ(probe.text(page).contains(u"Kopfzeile"_s), page == 0) << "header row on page 1 only";
        EXPECT_TRUE(probe.find(page, u"Seite %1 von %2"_s.arg(page + 1).arg(probe.pageCount())));
        for (const lumrik::test::PdfWord& word : probe.words(page)) {
            // The anchors and the required digits pick out just the numbered words. The heading
            // Betrag and the word Zeilen inside the long wording do not match.
            const QRegularExpressionMatch row = QRegularExpression(u"^(Zeile|Betrag)(\\d+)$"_s).match(word.text);
            if (!row.hasMatch())
                continue;
            const int index = row.captured(2).toInt();
            // The lookup falls back to the current page, so the first word of a row passes and
            // sets its page. If Zeile30 were on page index 0 and Betrag30 on 1, the second would
            // find 0 and fail.
            EXPECT_EQ(rowPage.value(index, page), page) << "row " << index << " cut between pages";
            rowPage[index] = page;
            EXPECT_LT(word.box.bottom(), bodyBottom) << "row " << index << " runs into the margin";
        }
    }
    // The map has one entry per row number, so 70 entries mean that no row was lost at a page
    // break.
    EXPECT_EQ(rowPage.size(), 70) << "every row once";
    // Neighbours may share a page, hence less or equal; only a step back to an earlier page is
    // wrong.
    for (int i = 2; i <= 70; ++i)
        EXPECT_LE(rowPage[i - 1], rowPage[i]) << "rows in order";
}

TEST(PdfKit, TextWrapsAlignsAndStopsAtItsLineLimit)
{
    const pdf::TextStyle style = styleOf(PdfFace::robotoRegular, 12);
    const QString words = u"eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn vierzehn"_s;
    // The 200 point boxes give wrapping and alignment a known width. The last row has no such box,
    // so its spacer works with the full content width.
    const QByteArray bytes = flow({
        pdf::sizedBox(200, std::nullopt, pdf::text(words, style)),
        pdf::sizedBox(200, std::nullopt, pdf::text(u"Rechts"_s, style, {.align = pdf::TextAlign::right})),
        pdf::sizedBox(200, std::nullopt, pdf::text(u"Mitte"_s, style, {.align = pdf::TextAlign::center})),
        pdf::sizedBox(200, std::nullopt, pdf::text(words, style, {.maxLines = 2})),
        pdf::row({pdf::text(u"Links"_s, style), pdf::spacer(), pdf::text(u"Ende"_s, style)}),
    });
    const PdfProbe probe(bytes);
    const double left = 40;
    const auto eins = probe.find(0, u"eins"_s);
    const auto vierzehn = probe.find(0, u"vierzehn"_s);
    // Stops the test here, because the lines below dereference both results.
    ASSERT_TRUE(eins && vierzehn);
    // The top of the last word lies below the bottom of the first, so they stand on different
    // lines.
    EXPECT_GT(vierzehn->box.top(), eins->box.bottom()) << "wrapped within 200 points";
    EXPECT_LT(vierzehn->box.right(), left + 200.5);
    const auto rechts = probe.find(0, u"Rechts"_s);
    ASSERT_TRUE(rechts);
    // The box spans x 40 to 240, so right-aligned text ends near 240 and centred text has its
    // middle near 140.
    EXPECT_NEAR(rechts->box.right(), left + 200, 1.5);
    const auto mitte = probe.find(0, u"Mitte"_s);
    ASSERT_TRUE(mitte);
    EXPECT_NEAR(mitte->box.center().x(), left + 100, 1.5);
    // The word list is set twice. Both copies start with eins, but the one limited to two lines
    // ends before vierzehn, which gives counts of 2 and 1.
    EXPECT_EQ(probe.text(0).count(u"vierzehn"_s), 1) << "the two-line copy stops early";
    EXPECT_EQ(probe.text(0).count(u"eins"_s), 2);
    const auto ende = probe.find(0, u"Ende"_s);
    ASSERT_TRUE(ende);
    EXPECT_NEAR(ende->box.right(), probe.pageSize(0).width() - 40, 1.5) << "the spacer takes the free room";
    EXPECT_NEAR(ende->fontSize, 12, 0.1);
}

TEST(PdfKit, PagesAreA4AndSinglePagesFillTheRoomInsideTheirMargins)
{
    pdf::Document document;
    // The fill covers the whole room inside the margins, and the label sits in its lower right
    // corner. Both page numbers are known while the page is built, so the label can read 1/2.
    document.addPage(pdf::SinglePage{.format = {.margins = pdf::EdgeInsets::all(50)}, .build = [](const pdf::PageContext& page) {
        return pdf::box({.fill = QColor(Qt::blue)},
                        pdf::align(pdf::Alignment::bottomRight(),
                                   pdf::text(u"Blatt %1/%2"_s.arg(page.pageNumber).arg(page.pagesCount),
                                             pdf::TextStyle{.font = pdfFont(PdfFace::robotoBold), .size = 10, .color = Qt::white})));
    }});
    // A page with an empty node still counts; otherwise the total in the label above would be 1.
    document.addPage(pdf::SinglePage{.build = [](const pdf::PageContext&) { return pdf::sizedBox(0, 0); }});
    const PdfProbe probe(document.save());
    ASSERT_EQ(probe.pageCount(), 2);
    EXPECT_NEAR(probe.pageSize(0).width(), 595.28, 1);
    EXPECT_NEAR(probe.pageSize(0).height(), 841.89, 1);
    const auto label = probe.find(0, u"Blatt 1/2"_s);
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->box.right(), 595.28 - 50, 1.5);
    // At 72 dpi one pixel is one point, so pixel positions can be read as page coordinates.
    const QImage page = probe.render(0, 72);
    // The margin is 50, so (60, 60) lies 10 points inside the fill and (20, 20) lies outside it.
    EXPECT_EQ(QColor(page.pixel(60, 60)), QColor(Qt::blue));
    EXPECT_EQ(QColor(page.pixel(20, 20)), QColor(Qt::white)) << "the margin stays free";
}

TEST(PdfKit, BoxesRulesWrapsAndCanvasesPaintWhereTheyAreLaidOut)
{
    // Page content starts at (40, 40); every part is 100 points wide or placed by its own rule.
    const auto square = [](QColor colour) { return pdf::box({.width = 60, .height = 40, .fill = colour}); };
    // The nodes stack without gaps, so each height moves everything after it. Changing one part
    // means shifting the ranges noted here and the probe points below.
    const QByteArray bytes = flow({
        // 40..80: a bordered box with a rounded, clipped fill.
        pdf::box({.width = 200, .height = 40, .fill = QColor(Qt::yellow), .border = pdf::Border{Qt::blue, 4}, .radius = 8, .clip = true}),
        // 80..90: a rule of 2 points across the width, centred in 10.
        pdf::divider(2, Qt::red, 10),
        // 90..170: three squares in 150 points: two in the first run, one in the second, 10 apart.
        pdf::sizedBox(150, std::nullopt, pdf::wrap({square(Qt::green), square(Qt::darkGreen), square(Qt::cyan)}, 10, 0)),
        // 170..220: a canvas drawing its own frame.
        pdf::canvas(100, 50, [](QPainter& painter, const QRectF& box) { painter.fillRect(box.adjusted(10, 10, -10, -10), Qt::magenta); }),
        // 220..300: a picture covering a box of another shape, centred.
        pdf::image(documents_test::filledImage(40, 10, Qt::darkRed), {.width = 80, .height = 80, .fit = pdf::ImageFit::cover}),
    });
    const QImage page = PdfProbe(bytes).render(0, 72);
    struct Probe {
        const char* name;
        QPoint at;
        QColor want;
    };
    // The points follow from the layout. The rule of 2 centred in 80 to 90 covers 84 to 86, so 85
    // is red and 81 white. Two squares need 60 + 10 + 60 = 130 of 150 points and a third would
    // need 200, so it starts a new run at y 130. The canvas fill is inset by 10 and covers x 50 to
    // 130, y 180 to 210. The picture ends at x 120, so 125 is white.
    const Probe probes[] = {
        {"border", {140, 41}, Qt::blue},
        {"fill inside the border", {140, 60}, Qt::yellow},
        {"rounded corner left out", {41, 41}, Qt::white},
        {"rule", {300, 85}, Qt::red},
        {"above the rule", {300, 81}, Qt::white},
        {"first square", {70, 110}, Qt::green},
        {"second square", {140, 110}, Qt::darkGreen},
        {"third square in the second run", {70, 150}, Qt::cyan},
        {"nothing right of the third", {140, 150}, Qt::white},
        {"canvas fill", {90, 195}, Qt::magenta},
        {"canvas margin", {45, 175}, Qt::white},
        {"cover fills the box", {45, 260}, Qt::darkRed},
        {"and stays inside it", {125, 260}, Qt::white},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // Colours are compared with a tolerance of 30, so small shifts from rendering do not fail
        // a probe.
        EXPECT_TRUE(documents_test::isNearColour(page.pixel(p.at), p.want, 30)) << page.pixelColor(p.at).name().toStdString();
    }
}

// Spacing is given in points like every other measure; the writer draws at a far higher resolution than
// the screen, so a spacing scaled twice spreads a word across the line.
TEST(PdfKit, LetterSpacingAddsItsPointsPerCharacter)
{
    // Declared before the writer that points to it, so it is destroyed after it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // 720 dots per inch make 10 device units per point, so mixing up the two units gives an error
    // of factor 10 that the check below cannot miss.
    writer.setResolution(720);
    const QString word = u"LEISTUNGEN"_s;
    // Only the layout is run and nothing is painted; the node reports the width it would take.
    const auto widthWith = [&](double spacing) {
        pdf::TextStyle style = styleOf(PdfFace::robotoRegular, 10);
        style.letterSpacing = spacing;
        const pdf::NodePtr node = pdf::text(word, style);
        return node->layout(pdf::LayoutContext{&writer}, pdf::Constraints{}).width();
    };
    const double plain = widthWith(0);
    // Makes sure a real width was measured before differences are taken.
    ASSERT_GT(plain, 30);
    // Ten letters at 1.5 points add 15. The tolerance of 1.6 also accepts 13.5, where the last
    // letter gets no spacing, while spacing scaled twice would add about 150.
    EXPECT_NEAR(widthWith(1.5) - plain, 1.5 * word.size(), 1.6);
}
