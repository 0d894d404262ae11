// The frame of signed documents: dashes replaced in every practice text, a footer of one height whatever
// the page count, the signature row, the logo even on own stationery, and the money format.

#include <gtest/gtest.h>

#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "tests/app/documents/documents_world.h"
#include "tests/app/documents/letterhead_sample.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::letterheadSamplePdf;
using documents_test::sampleOffice;
using lumrik::test::PdfProbe;

namespace {

// Plain colour, since the tests only need an image that can be embedded and counted.
QByteArray signature()
{
    return encodedImage(filledImage(240, 80, Qt::darkBlue), "PNG");
}

// Body paragraphs and the frame's footer, nothing else.
QByteArray footerOnly(const BrandedDocumentPdf& frame, int paragraphs)
{
    // Each paragraph sits in a box 60 points high, so the number of paragraphs decides the page
    // count: 2 take 120 points and stay on one page, while 16 take 960 and run onto a second.
    QList<pdf::NodePtr> body;
    for (int i = 0; i < paragraphs; ++i)
        body << pdf::sizedBox(std::nullopt, 60, pdf::text(u"Absatz %1"_s.arg(i + 1), frame.bodyStyle()));
    // The footer is a callback because the page count is known only once the body is laid out. It
    // captures the frame by value, so it does not depend on the caller's object.
    pdf::Document document;
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = documents_test::kLetterheadMargins},
        .footer = [frame](const pdf::PageContext& page) { return frame.buildFooter(page.pageNumber, page.pagesCount); },
        .body = body,
        .cross = pdf::CrossAxisAlignment::stretch,
    });
    return document.save();
}

} // namespace

TEST(BrandedDocumentFrame, SanitizesDashesInTheSenderLineAndTheFooter)
{
    // An en dash and an em dash both become a plain hyphen, and the blanks around them stay.
    EXPECT_EQ(BrandedDocumentPdf::sanitize(u"A – B — C"_s), u"A - B - C"_s);
    Office office = sampleOffice();
    // One dash of each kind inside a word, to show that the office's fields are sanitized too and
    // not just a text passed in directly.
    office.street = u"Rosa–Luxemburg—Straße"_s;
    const BrandedDocumentPdf frame = BrandedDocumentPdf::load(office, std::nullopt);
    EXPECT_EQ(frame.senderLine(), u"Physiotherapie am Markt - Team Müller | Rosa-Luxemburg-Straße 12 | 10115 Berlin"_s);
    const PdfProbe probe(footerOnly(frame, 1));
    const QString text = probe.text(0);
    EXPECT_TRUE(text.contains(u"Physiotherapie am Markt - Team Müller"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Rosa-Luxemburg-Straße 12"_s));
    // Looks at the whole page, so a dash from any other field of the office would fail as well.
    EXPECT_FALSE(text.contains(QChar(0x2013)) || text.contains(QChar(0x2014)));
}

// The phone number serves as a fixed mark in the footer. If its distance from the top of the page
// is the same on a single page and on both pages of two, the footer's height does not depend on
// the page line.
TEST(BrandedDocumentFrame, TheFooterHasOneHeightOnOneAndOnSeveralPages)
{
    const BrandedDocumentPdf frame = BrandedDocumentPdf::load(sampleOffice(), std::nullopt);
    const PdfProbe one(footerOnly(frame, 2));
    const PdfProbe two(footerOnly(frame, 16));
    ASSERT_EQ(one.pageCount(), 1);
    ASSERT_EQ(two.pageCount(), 2);
    // A single page carries no page line, although its space is kept.
    EXPECT_FALSE(one.text(0).contains(u"Seite"_s));
    EXPECT_TRUE(two.find(0, u"Seite 1 von 2"_s));
    EXPECT_TRUE(two.find(1, u"Seite 2 von 2"_s));
    const auto alone = one.find(0, u"030 1234567"_s);
    const auto first = two.find(0, u"030 1234567"_s);
    const auto second = two.find(1, u"030 1234567"_s);
    // All three have to be found before their boxes are compared.
    ASSERT_TRUE(alone && first && second);
    EXPECT_NEAR(alone->box.top(), first->box.top(), 0.01) << "the page line is kept free on one page";
    EXPECT_NEAR(first->box.top(), second->box.top(), 0.01);
    const auto pageLine = two.find(0, u"Seite 1 von 2"_s);
    EXPECT_NEAR(pageLine->box.center().x(), two.pageSize(0).width() / 2, 1.5) << "centred";
    EXPECT_NEAR(pageLine->fontSize, 8.5, 0.1);
}

TEST(BrandedDocumentFrame, SignatureRowLogoAndMoney)
{
    Office office = sampleOffice();
    // The harder setting for the logo: this frame draws it even for an office with its own
    // stationery.
    office.usesOwnLetterStationery = true;
    const QByteArray logo = encodedImage(filledImage(340, 120, Qt::darkRed), "PNG");
    const BrandedDocumentPdf frame = BrandedDocumentPdf::load(office, logo);
    const QByteArray bytes = letterheadSamplePdf(frame, 3, signature());
    const PdfProbe probe(bytes);
    ASSERT_EQ(probe.pageCount(), 1);
    EXPECT_TRUE(probe.find(0, u"Berlin, 05.03.2026"_s));
    EXPECT_TRUE(probe.find(0, u"Ort, Datum"_s));
    EXPECT_TRUE(probe.find(0, u"Unterschrift Patient"_s));
    // Counts the image entries in the raw file, where each embedded picture has one.
    EXPECT_EQ(bytes.count("/Subtype /Image"), 2) << "the logo (own stationery notwithstanding) and the signature";
    const auto place = probe.find(0, u"Berlin, 05.03.2026"_s);
    const auto label = probe.find(0, u"Ort, Datum"_s);
    EXPECT_NEAR(label->fontSize, 9, 0.1);
    EXPECT_GT(label->box.top(), place->box.bottom()) << "the label under the rule";
    // With the check above, this puts the label less than 14 points below the place and date,
    // close enough to belong to the same signature line.
    EXPECT_LT(label->box.top() - place->box.bottom(), 14);

    // A blank place leaves the date alone, without the comma.
    pdf::Document document;
    // The place is two blanks, not an empty text, so this also shows that it is trimmed before the
    // comma is decided on.
    document.addMultiPage(pdf::MultiPage{.format = {.margins = documents_test::kLetterheadMargins},
                                         .body = {frame.buildSignatureRow(QDate(2026, 3, 5), u"  "_s, signature())},
                                         .cross = pdf::CrossAxisAlignment::stretch});
    const PdfProbe blank(document.save());
    ASSERT_FALSE(blank.words(0).isEmpty());
    // The first word on the page is the date itself, so neither a comma nor a stray blank part
    // comes before it.
    EXPECT_EQ(blank.words(0).first().text, u"05.03.2026"_s) << blank.text(0).toStdString();

    struct Money {
        qint64 cents;
        QString want;
    };
    // Whole euros are not grouped, so 123456 cents give 1234,56. The case of -5 matters because
    // its euro part is 0: integer division alone would lose the minus sign.
    for (const Money& m : {Money{0, u"0,00 EUR"_s}, Money{199, u"1,99 EUR"_s}, Money{123456, u"1234,56 EUR"_s},
                           Money{-5, u"-0,05 EUR"_s}}) {
        EXPECT_EQ(BrandedDocumentPdf::formatCents(m.cents), m.want);
    }
}
