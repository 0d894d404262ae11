// The label and geometry searches the prescription parser's extractors share.
#include <optional>

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/ocr/ocr_document.h"
#include "tests/app/prescriptions/prescription_ocr_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;
using prescription_ocr::OcrDocument;

namespace {

// The numbers are left, top, width and height as fractions of the page. The cases below place
// their lines relative to the right edge, 0.1 + 0.2 = 0.3.
const OcrLine kLabel = ocrLine(u"Datum"_s, 0.1, 0.5, 0.2, 0.02); // right edge 0.3

} // namespace

TEST(OcrDocument, ValueRightOfTheLabel)
{
    struct Case {
        const char* name;
        QList<OcrLine> others;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"0.25 beyond the right edge is too far", {ocrLine(u"02.03.2026"_s, 0.55, 0.5)}, std::nullopt},
        {"0.005 inside the right edge still counts", {ocrLine(u"02.03.2026"_s, 0.295, 0.5)}, u"02.03.2026"_s},
        {"0.02 inside the right edge overlaps", {ocrLine(u"02.03.2026"_s, 0.28, 0.5)}, std::nullopt},
        {"another row", {ocrLine(u"02.03.2026"_s, 0.35, 0.513)}, std::nullopt},
        {"the first beside that cleans to nothing ends the search",
         {ocrLine(u":"_s, 0.31, 0.5, 0.01), ocrLine(u"02.03.2026"_s, 0.33, 0.5)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The label is put in front, so it has index 0 in every case.
        EXPECT_EQ(OcrDocument(QList<OcrLine>{kLabel} + c.others).valueRightOf(0), c.want);
    }
}

TEST(OcrDocument, ValueBelowTheLabel)
{
    // Exact binary fractions, so that equal overlaps are equal.
    const OcrLine label = ocrLine(u"Name"_s, 0.125, 0.5, 0.5, 0.03125);
    struct Case {
        const char* name;
        QList<OcrLine> others;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"equal overlaps: the earlier line",
         {ocrLine(u"links"_s, 0.125, 0.5625, 0.25), ocrLine(u"rechts"_s, 0.375, 0.5625, 0.25)}, u"links"_s},
        {"a larger overlap wins", {ocrLine(u"links"_s, 0.125, 0.5625, 0.25), ocrLine(u"breit"_s, 0.125, 0.5625, 0.375)},
         u"breit"_s},
        {"more than two label heights below", {ocrLine(u"tief"_s, 0.125, 0.625, 0.25)}, std::nullopt},
        {"no overlap", {ocrLine(u"daneben"_s, 0.75, 0.5625, 0.125)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OcrDocument(QList<OcrLine>{label} + c.others).valueBelow(0), c.want);
    }
}

TEST(OcrDocument, ValuesForALabelInLineOrder)
{
    // The bare "Tel." ends at 0.1 + 0.1 = 0.2, so it has one number beside it at 0.21 and another
    // below it at 0.525. Finding one does not stop the search for the other.
    const OcrDocument document({ocrLine(u"Tel.: 030 1234567"_s, 0.1, 0.1), ocrLine(u"Tel."_s, 0.1, 0.5, 0.1),
                                ocrLine(u"040 7654321"_s, 0.1, 0.525, 0.2), ocrLine(u"040 7654322"_s, 0.21, 0.5)});
    const QRegularExpression label(u"tel\\."_s, QRegularExpression::CaseInsensitiveOption);
    EXPECT_EQ(document.valuesForLabel(label),
              (QStringList{u"030 1234567"_s, u"040 7654321"_s, u"040 7654322"_s}))
        << "inline, then below, then right";
}

TEST(OcrDocument, LabelContextTakesTheRowToTheLeftAndTheLineAbove)
{
    const OcrDocument document({
        ocrLine(u"geb. am"_s, 0.45, 0.09, 0.08, 0.015),
        ocrLine(u"Name"_s, 0.05, 0.09, 0.2, 0.015),     // above, but not over the value
        ocrLine(u"Müller"_s, 0.05, 0.11, 0.22, 0.02),   // same row, to the left
        ocrLine(u"Datum: 12.03.1958"_s, 0.45, 0.11, 0.3, 0.02),
        ocrLine(u"Kasse"_s, 0.8, 0.11, 0.1, 0.02),      // same row, to the right
        ocrLine(u"Straße"_s, 0.45, 0.15, 0.2, 0.02),    // below
    });
    // The value starts at position 7 of "Datum: 12.03.1958", so "Datum: " is the text before it.
    // The line above and the row to the left are each appended after a space, which makes the
    // double space. The result is in lower case, with ü written as ue.
    EXPECT_EQ(document.labelContextFor(3, 7), u"datum:  geb. am mueller"_s);
    // With the value at position 0 there is no text before it, and only the joining space is left
    // in front.
    EXPECT_EQ(document.labelContextFor(3, 0), u" geb. am mueller"_s);
}

TEST(OcrDocument, LinesOfOneColumn)
{
    const OcrDocument document({
        ocrLine(u"Name"_s, 0.1, 0.10, 0.3),
        ocrLine(u"nah"_s, 0.1, 0.105, 0.3),          // within 0.4 heights: the same line
        ocrLine(u"dritte"_s, 0.17, 0.20, 0.3),       // left edges 0.07 apart
        ocrLine(u"zweite"_s, 0.3, 0.15, 0.15),       // overlaps more than half the narrower width
        ocrLine(u"daneben"_s, 0.35, 0.18, 0.3),      // overlaps too little
        ocrLine(u"fern"_s, 0.1, 0.28, 0.3),          // beyond the distance
    });
    // The result is ordered by distance, not by index: "zweite" lies 0.05 below and "dritte" 0.10.
    // "fern" is 0.18 away and exceeds 0.16.
    EXPECT_EQ(document.indicesInColumn(0, OcrDocument::Direction::below, 0.16), (QList<int>{3, 2}));
    EXPECT_EQ(document.indicesInColumn(2, OcrDocument::Direction::above, 0.12), (QList<int>{3, 1, 0}));
    // Without a given distance, "dritte" at 0.08 above is still taken, but "zweite" at 0.13 is
    // not.
    EXPECT_EQ(document.indicesAbove(5), (QList<int>{2}));

    // Left edges 0.07 apart are enough, although the overlap is only 0.03 of the narrower 0.1. At
    // 0.09 apart, with an overlap of 0.01, neither rule holds.
    EXPECT_TRUE(OcrDocument::isSameColumn(ocrLine(u"a"_s, 0.1, 0, 0.1), ocrLine(u"b"_s, 0.17, 0, 0.5)));
    EXPECT_FALSE(OcrDocument::isSameColumn(ocrLine(u"a"_s, 0.1, 0, 0.1), ocrLine(u"b"_s, 0.19, 0, 0.5)));
    // The left edges are far apart, but the overlap of 0.125 is exactly half of the narrower width
    // 0.25, and half is enough.
    EXPECT_TRUE(OcrDocument::isSameColumn(ocrLine(u"a"_s, 0.0, 0, 0.5), ocrLine(u"b"_s, 0.375, 0, 0.25)));
    EXPECT_EQ(OcrDocument::cleanValue(u" :-| Wert"_s), u"Wert"_s);
    // After the separators are stripped a single character is left, which does not count as a
    // value.
    EXPECT_EQ(OcrDocument::cleanValue(u": x"_s), std::nullopt);
}
