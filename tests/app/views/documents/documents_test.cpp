/*
 * Checks how a practice's legal documents get from stored rows to paper. A template is picked from
 * the rows or the built-in text, placeholders are filled from the office record, and a version is
 * computed from the result together with the appendix version. Further cases split text into
 * blocks, compare the appendix with the legal pages, and build the footer and the paper widget.
 * The text functions take plain values and need no window; the paper sits in a KitWindow and is
 * read back through its BaseText children. Expected sentences, block counts and version strings
 * are literals, so an edit to the built-in texts has to be matched here.
 */
#include <optional>

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "app/data/documents/practice_document_text.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/legal_texts.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// An absent id or content stays std::nullopt rather than becoming 0 or blank text, because the
// cases below treat a missing value as a case of its own.
OfficeDocument row(std::optional<qint64> id, const QString& type, std::optional<QString> content, bool deleted = false)
{
    OfficeDocument document;
    document.id = id;
    document.type = type;
    document.content = std::move(content);
    document.deleted = deleted;
    return document;
}

QStringList textsOf(const QList<DocumentBlock>& blocks)
{
    QStringList texts;
    for (const DocumentBlock& block : blocks)
        texts << block.text;
    return texts;
}

} // namespace

TEST(KitDocuments, ThePracticesOwnTextOfTheLowestLiveIdIsInForce)
{
    const QString privacy = u"datenschutz"_s;
    const QString defaultText = defaultPracticeDocumentTemplate(privacy);
    struct Case {
        const char* name;
        QList<OfficeDocument> rows;
        QString want;
    };
    // The row is chosen first and its content looked at afterwards. With a blank row 1 and a
    // filled row 2, row 1 still wins by its id and the result is the built-in text, not "zwei".
    // Deleted rows and rows of another type drop out before the ids are compared, and a missing id
    // sorts as 0, ahead of 3.
    const Case cases[] = {
        {"lower id wins", {row(5, privacy, u"fünf"_s), row(3, privacy, u"drei"_s)}, u"drei"_s},
        {"deleted lowest skipped", {row(1, privacy, u"gelöscht"_s, true), row(3, privacy, u"drei"_s)}, u"drei"_s},
        {"missing id counts as 0", {row(3, privacy, u"drei"_s), row(std::nullopt, privacy, u"ohne"_s)}, u"ohne"_s},
        {"blank content falls back", {row(1, privacy, u"  \n "_s), row(2, privacy, u"zwei"_s)}, defaultText},
        {"no content falls back", {row(1, privacy, std::nullopt)}, defaultText},
        {"blanks around are kept", {row(1, privacy, u"  Text  "_s)}, u"  Text  "_s},
        {"other kinds ignored", {row(1, u"einwilligung"_s, u"andere"_s)}, defaultText},
        {"no rows", {}, defaultText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(practiceDocumentTemplateFor(privacy, c.rows), c.want);
    }
    EXPECT_TRUE(defaultText.startsWith(u"# Informationen zur Erhebung personenbezogener Daten"_s));
    EXPECT_TRUE(defaultPracticeDocumentTemplate(u"honorarvereinbarung"_s)
                    .startsWith(u"# Einwilligungserklärung zur Erhebung und Übermittlung von Patientendaten"_s));
}

TEST(KitDocuments, TheResolvedTextCarriesThePracticesDataAndItsVersionFollowsBothTexts)
{
    Office office;
    office.name = u" Praxis Nord "_s;
    office.street = u"Hafenweg"_s;
    office.zip = u"20095"_s;
    office.city = u"Hamburg"_s;
    // The office has no phone, so {{telefon}} must vanish together with the comma before it. It
    // has no invoice owner either, so {{inhaber}} takes the practice name, which also loses its
    // outer blanks on the way in.
    const QList<OfficeDocument> rows{row(1, u"datenschutz"_s, u"{{praxis}}, {{anschrift}}, {{telefon}}, {{inhaber}}"_s)};
    EXPECT_EQ(resolvedPracticeDocumentText(u"datenschutz"_s, rows, office),
              u"Praxis Nord, Hafenweg, 20095 Hamburg, Praxis Nord"_s);
    // Without an office {{praxis}} turns into "unsere Praxis", while the empty {{strasse}} and
    // {{website}} leave a single blank behind instead of three. A placeholder the renderer does
    // not know is left standing as typed.
    EXPECT_EQ(renderPracticeDocumentText(u"{{praxis}} {{strasse}} {{website}} {{unbekannt}}"_s, std::nullopt),
              u"unsere Praxis {{unbekannt}}"_s);
    // An owner that is set but blank differs from one that was never set: the unset one above fell
    // back to the practice name, this one renders as nothing.
    office.invoiceOwnerName = u"   "_s;
    EXPECT_EQ(renderPracticeDocumentText(u"{{inhaber}}"_s, office), u""_s)
        << "a blank owner is no owner, not the practice";

    EXPECT_EQ(practiceDocumentAppendixVersion(u"datenschutz"_s), u"2026-09-03"_s);
    EXPECT_EQ(practiceDocumentAppendixVersion(u"einwilligung"_s), u"2026-06-23"_s);
    // The expected ids are written out, so a change to the prefix, to the order of the hashed
    // parts or to the hash itself fails here even when both sides of the later comparisons would
    // still agree.
    EXPECT_EQ(practiceDocumentVersion(u"2026-09-03"_s, u"datenschutz"_s, u"Hallo"_s), u"ds-40d2b605"_s);
    EXPECT_EQ(practiceDocumentVersion(u"2026-06-23"_s, u"einwilligung"_s, u"a|b"_s), u"ew-93f49b33"_s)
        << "the separator inside the text is escaped";
    // Consent and fee agreement share a version for the same text and appendix, so the type does
    // not tell these two apart.
    EXPECT_EQ(practiceDocumentVersion(u"x"_s, u"einwilligung"_s, u"T"_s),
              practiceDocumentVersion(u"x"_s, u"honorarvereinbarung"_s, u"T"_s));
    // The text is the same on both sides; a new appendix version alone has to give a new document
    // version.
    EXPECT_NE(practiceDocumentVersion(u"x"_s, u"einwilligung"_s, u"T"_s),
              practiceDocumentVersion(u"y"_s, u"einwilligung"_s, u"T"_s));

    // The version must come from the rendered text, not from the template with its placeholders,
    // so a change in the practice's data changes it too. The office still carries the blank owner
    // set above, and both sides see it.
    const QString rendered = resolvedPracticeDocumentText(u"datenschutz"_s, rows, office);
    EXPECT_EQ(practiceDocumentVersionFor(u"datenschutz"_s, rows, office),
              practiceDocumentVersion(u"2026-09-03"_s, u"datenschutz"_s, rendered));
}

TEST(KitDocuments, TheLegalTextLeavesOutWhatThePracticeHasNotFilledIn)
{
    const QString privacy = defaultPracticeDocumentTemplate(u"datenschutz"_s);
    // Gives an empty string when the sentence is not there, so the comparison fails with a
    // readable difference. The sentence has to end its line in the template, as the search runs to
    // a full stop followed by a line break.
    const auto sentenceWith = [](const QString& text, const QString& start) {
        const qsizetype at = text.indexOf(start);
        // Up to the full stop that ends the line: addresses have dots of their own.
        return at < 0 ? QString() : text.mid(at, text.indexOf(u".\n"_s, at) - at + 1);
    };
    struct Case {
        const char* name;
        std::optional<QString> email;
        std::optional<QString> phone;
        std::optional<QString> street;
        QString controller;
        QString withdrawal;
    };
    // Contact parts are joined with commas and the last one with "und", so the wording depends on
    // how many are left: address, e-mail and phone give "A, B und C", two give "A und B". A phone
    // of two blanks counts as not filled in, and without a street the address shrinks to "20095
    // Hamburg".
    const Case cases[] = {
        {"everything filled", u"info@nord.de"_s, u"040 123"_s, u"Hafenweg"_s,
         u"Verantwortlich für die Erhebung und Speicherung der Daten ist Praxis Nord, erreichbar unter der "
         u"Praxisanschrift Hafenweg, 20095 Hamburg, E-Mail info@nord.de und Telefonnummer 040 123."_s,
         u"Eine erteilte Einwilligung können Sie jederzeit mit Wirkung für die Zukunft widerrufen, per E-Mail an "
         u"info@nord.de oder schriftlich an die Praxis."_s},
        {"no e-mail", std::nullopt, u"040 123"_s, u"Hafenweg"_s,
         u"Verantwortlich für die Erhebung und Speicherung der Daten ist Praxis Nord, erreichbar unter der "
         u"Praxisanschrift Hafenweg, 20095 Hamburg und Telefonnummer 040 123."_s,
         u"Eine erteilte Einwilligung können Sie jederzeit mit Wirkung für die Zukunft widerrufen, schriftlich an "
         u"die Praxis."_s},
        {"only an e-mail", u"info@nord.de"_s, u"  "_s, std::nullopt,
         u"Verantwortlich für die Erhebung und Speicherung der Daten ist Praxis Nord, erreichbar unter der "
         u"Praxisanschrift 20095 Hamburg und E-Mail info@nord.de."_s,
         u"Eine erteilte Einwilligung können Sie jederzeit mit Wirkung für die Zukunft widerrufen, per E-Mail an "
         u"info@nord.de oder schriftlich an die Praxis."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office office;
        office.name = u"Praxis Nord"_s;
        office.street = c.street;
        office.zip = u"20095"_s;
        office.city = u"Hamburg"_s;
        office.email = c.email;
        office.phoneNumber = c.phone;
        const QString text = renderPracticeDocumentText(privacy, office);
        EXPECT_FALSE(text.contains(u"nicht hinterlegt"_s));
        // Unknown placeholders are left standing by the renderer, so a leftover "{{" would mean
        // that the built-in text uses a name the renderer does not know.
        EXPECT_FALSE(text.contains(u"{{"_s));
        EXPECT_EQ(sentenceWith(text, u"Verantwortlich"_s), c.controller);
        EXPECT_EQ(sentenceWith(text, u"Eine erteilte"_s), c.withdrawal);
    }

    // No practice row: the contact details go with the words that lead into them.
    const QString bare = renderPracticeDocumentText(privacy, std::nullopt);
    EXPECT_EQ(sentenceWith(bare, u"Verantwortlich"_s),
              u"Verantwortlich für die Erhebung und Speicherung der Daten ist unsere Praxis."_s);
    EXPECT_FALSE(bare.contains(u"nicht hinterlegt"_s));
    // The fallback wording goes in as it is, without adapting it to the German case, which is why
    // the expected text reads "von unsere Praxis".
    const QString consent = renderPracticeDocumentText(defaultPracticeDocumentTemplate(u"einwilligung"_s), std::nullopt);
    EXPECT_TRUE(consent.contains(u"- die Mitarbeiter von unsere Praxis in den drei"_s)) << consent.toStdString();
}

TEST(KitDocuments, BlocksAreOneALineAndOnlyHashBlankAndHyphenBlankAreMarkup)
{
    // Lines are trimmed before the marker is looked for, so " - b" is a bullet. The marker needs
    // its blank: "-c" and "#d" stay paragraphs with their sign, and so does "## e", whose first
    // hash is followed by another hash. Blank lines give no block.
    const QList<DocumentBlock> blocks = parseDocumentBlocks(u"# A\n\n - b\n-c\n#d\n## e\n  \n"_s);
    const QList<DocumentBlock> want{{DocumentBlockKind::heading, u"A"_s},
                                    {DocumentBlockKind::bullet, u"b"_s},
                                    {DocumentBlockKind::paragraph, u"-c"_s},
                                    {DocumentBlockKind::paragraph, u"#d"_s},
                                    {DocumentBlockKind::paragraph, u"## e"_s}};
    EXPECT_EQ(blocks, want);
    EXPECT_TRUE(parseDocumentBlocks(u"\n  \n"_s).isEmpty());
    EXPECT_EQ(practiceDocumentTitle(u""_s), u"Einwilligungserklärung"_s);
    EXPECT_EQ(practiceDocumentAppendixTitle(u"datenschutz"_s), u"Anhang: Datenschutzerklärung der lumrik-App"_s);
}

TEST(KitDocuments, EveryDocumentCarriesTheFittingAppendix)
{
    const QList<DocumentBlock> privacy = practiceDocumentAppendixBlocks(u"datenschutz"_s);
    const QList<DocumentBlock> terms = practiceDocumentAppendixBlocks(u"honorarvereinbarung"_s);
    // Both counts change with any block added to or taken from the appendix texts; the widget
    // count further down uses the 22 again.
    EXPECT_EQ(privacy.size(), 30);
    EXPECT_EQ(terms.size(), 22);
    EXPECT_EQ(privacy[1].text, u"Stand: September 2026"_s);
    EXPECT_EQ(terms[0].text, u"Nutzungsbedingungen"_s);
    EXPECT_EQ(terms[1].text, u"Stand: Juni 2026"_s);
    EXPECT_TRUE(textsOf(privacy).contains(u"10. Änderungen dieser Datenschutzerklärung"_s));
    EXPECT_TRUE(textsOf(terms).contains(u"4. Abrechnung – Haftungsausschluss"_s));
    EXPECT_EQ(practiceDocumentAppendixBlocks(u""_s), terms) << "never an empty appendix";

    // The legal pages are the same blocks as widgets: each block and the gap after it, and a gap before
    // every heading but the first (ten headings).
    const QList<QWidget*> widgets = termsSections();
    EXPECT_EQ(widgets.size(), 2 * 22 + 9);
    // The cast is unchecked and relies on the title being the first widget, as a BaseText. A
    // leading gap or wrapper would make it invalid.
    EXPECT_EQ(static_cast<BaseText*>(widgets[0])->text(), u"Nutzungsbedingungen"_s);
    // The sections are built without a parent, so the test has to delete them itself. The privacy
    // page is built and dropped at once, which at least runs its construction.
    qDeleteAll(widgets);
    qDeleteAll(privacyPolicySections());
}

TEST(KitDocuments, AFooterWithoutPlaceAsksForItInThePatientsSalutationAndStillShowsTheDate)
{
    const DateTime date = DateTime::fromMicrosecondsSinceEpoch(1'772'701'200'000'000); // 05.03.2026 10:00 Berlin
    // A place made of blanks counts as missing, and with no salutation passed the texts use the
    // informal "du" form.
    const SignedDocumentFooter informal(u"  "_s, date);
    EXPECT_EQ(informal.placeTexts(), (QStringList{u"Trage unten deinen Ort ein"_s, u"05.03.2026"_s}));
    EXPECT_EQ(informal.signatureHint(), u"Hier landet deine Unterschrift"_s);

    // The pick receives the informal and the formal wording of a text and returns the one to show;
    // returning the second switches the whole footer to "Sie".
    const SalutationPick formal = [](const QString&, const QString& sie) { return sie; };
    const SignedDocumentFooter formalFooter(QString(), date, std::nullopt, formal);
    EXPECT_EQ(formalFooter.placeTexts().first(), u"Tragen Sie unten Ihren Ort ein"_s);
    EXPECT_EQ(formalFooter.signatureHint(), u"Hier landet Ihre Unterschrift"_s);

    // A new QImage has undefined pixels, hence the fill, here with transparent. The buffer writes
    // straight into png, so png has to outlive it.
    QImage signature(60, 20, QImage::Format_ARGB32);
    signature.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    signature.save(&buffer, "PNG");
    const SignedDocumentFooter signedFooter(u"Berlin"_s, date, png);
    // With a place the footer joins place and date into one text, where the missing place above
    // gave a prompt and the date as two.
    EXPECT_EQ(signedFooter.placeTexts(), QStringList{u"Berlin, 05.03.2026"_s});
    EXPECT_EQ(signedFooter.signatureHint(), QString());
}

TEST(KitDocuments, PaperShowsTheAppendixOnlyWhenThereIsOne)
{
    KitWindow window(700, 900);
    auto* plain = window.add(new PracticeDocumentPaper(u"datenschutz"_s, u"# Titel\nText"_s));
    auto* withAppendix = window.add(new PracticeDocumentPaper(
        u"datenschutz"_s, u"Text"_s, {.appendixBlocks = practiceDocumentAppendixBlocks(u"datenschutz"_s)}));
    window.show();
    const auto texts = [](QWidget* paper) {
        QStringList all;
        for (BaseText* text : paper->findChildren<BaseText*>())
            all << text->text();
        return all;
    };
    // The paper's own title comes from the document type and is shown in addition to the "Titel"
    // heading that the text brings along.
    EXPECT_TRUE(texts(plain).contains(u"Datenschutzerklärung"_s));
    EXPECT_TRUE(texts(plain).contains(u"Titel"_s));
    EXPECT_FALSE(texts(plain).contains(u"Anhang: Datenschutzerklärung der lumrik-App"_s));
    EXPECT_TRUE(texts(withAppendix).contains(u"Anhang: Datenschutzerklärung der lumrik-App"_s));
    EXPECT_NE(plain->footer(), nullptr);

    // Every text on the white sheet is dark, headings included (the plain title style is white).
    for (BaseText* text : plain->findChildren<BaseText*>()) {
        SCOPED_TRACE(text->text().toStdString());
        EXPECT_NE(text->style().color, ThemeHelpers::white());
    }
}
