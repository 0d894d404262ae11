// The placeholder catalogue of the template editor, the text/HTML conversions of a template body and the
// preview with sample values; and that filled-in data never becomes markup in an HTML text.
#include <cstdint>
#include <iterator>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/email_placeholder.h"
#include "app/data/services/communication/patient_placeholders.h"

using namespace Qt::StringLiterals;

namespace {

// Reduces the placeholders to their tokens in the given order, so that a comparison checks order
// as well as content.
QStringList tokens(const QList<EmailPlaceholder>& placeholders)
{
    QStringList result;
    for (const EmailPlaceholder& placeholder : placeholders)
        result << placeholder.token;
    return result;
}

// Short names for the tokens that recur in the table below, to keep its rows readable. Some later
// tests declare a local F for the body format, which hides the one here.
const QString L = u"{{anrede_lieb}}"_s;
const QString F = u"{{anrede_formell}}"_s;
const QString V = u"{{patient_vorname}}"_s;
const QString N = u"{{patient_nachname}}"_s;
const QString G = u"{{patient_vollname}}"_s;
const QString P = u"{{praxis_name}}"_s;

} // namespace

TEST(EmailPlaceholderCatalogue, EachTemplateOffersItsTokensInOrder)
{
    struct Case {
        QString identifier;
        QStringList want;
    };
    // The last case stands for an unknown identifier, which gets a general list. In it the full
    // name comes before first and last name, unlike in the lists for known templates.
    const Case cases[] = {
        {u"birthday"_s, {L, F, V, N, G, P}},
        {u"review_request"_s, {L, F, V, N, G, P}},
        {u"appointment_changes"_s, {L, F, V, N, G, u"{{terminliste}}"_s, u"{{therapeut_name}}"_s, u"{{aufgaben}}"_s, P}},
        {u"invoice_dunning"_s,
         {L, F, V, N, G, u"{{rechnungsnummer}}"_s, u"{{rechnungsbetrag}}"_s, u"{{mahngebuehr}}"_s,
          u"{{offener_betrag}}"_s, u"{{mahnfrist_tage}}"_s, P}},
        {u"recall"_s, {L, F, V, N, G, u"{{praxis_telefon}}"_s, P}},
        {u"invoice_overpaid"_s,
         {L, F, V, N, G, u"{{rechnungsnummer}}"_s, u"{{rechnungsbetrag}}"_s, u"{{erhaltener_betrag}}"_s, P}},
        {u"something_else"_s,
         {L, F, G, V, N, u"{{termin_datum}}"_s, u"{{termin_uhrzeit}}"_s, u"{{terminliste}}"_s, P,
          u"{{therapeut_name}}"_s, u"{{rechnungsnummer}}"_s, u"{{offener_betrag}}"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(tokens(EmailPlaceholder::forIdentifier(c.identifier)), c.want);
    }
    // Looked up by title, the list is shorter than the one for "appointment_changes": it has the
    // appointment list but neither therapist nor tasks.
    const QStringList openAppointments{L, F, V, N, G, u"{{terminliste}}"_s, P};
    EXPECT_EQ(tokens(EmailPlaceholder::forTitle(u"Erinnerung offene Termine"_s)), openAppointments);
    EXPECT_EQ(tokens(EmailPlaceholder::forTitle(u"Errinnerung offene Termine"_s)), openAppointments) << "older title";
    EXPECT_EQ(EmailPlaceholder::forIdentifier(u"birthday"_s).first().description,
              u"Liebe/Lieber automatisch nach Geschlecht, bei Divers wird Hallo verwendet"_s);
}

TEST(EmailEditorUtils, RecognisesHtml)
{
    // What decides is a "<" with a ">" somewhere after it, not a known tag name: "Hallo <Anna>"
    // counts as HTML. In "3 > 2 < 4" and "> <a" the ">" comes too early, and the other false cases
    // have none.
    const struct {
        QString text;
        bool html;
    } cases[] = {
        {u"<b>x</b>"_s, true},
        {u"Hallo <Anna>"_s, true},
        {u"  <p\n>  "_s, true},
        {u"a < b"_s, false},
        {u"a <b"_s, false},
        {u"3 > 2 < 4"_s, false},
        {u""_s, false},
        {u"<1 <a"_s, false},
        {u"> <a"_s, false},
        {u"< <a x> b"_s, true},
        {u"<"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EmailEditorUtils::looksLikeHtml(c.text), c.html);
        // The inferred format must agree with the check above for the same text.
        EXPECT_EQ(EmailEditorUtils::inferFormat(c.text), c.html ? EmailBodyFormat::html : EmailBodyFormat::plainText);
    }
}

TEST(EmailEditorUtils, ConvertsBetweenTextAndHtml)
{
    // Escaping has to come before the line breaks are turned into tags: "a<b\nc" becomes
    // "a&lt;b\nc" and then "a&lt;b<br>c". The other way round the new <br> would be escaped as
    // well.
    EXPECT_EQ(EmailEditorUtils::textToHtmlSource(u"a<b\nc"_s),
              u"<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">a&lt;b<br>c</div>"_s);
    // Quotes stay as they are, since they have no special meaning in the text between tags.
    EXPECT_EQ(EmailEditorUtils::textToHtmlSource(u"\"A\" & 'B' > C"_s),
              u"<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">\"A\" &amp; 'B' &gt; C</div>"_s);
    // Blank text gives an empty string, not an empty wrapper.
    EXPECT_EQ(EmailEditorUtils::textToHtmlSource(u"  \n "_s), QString());

    // In the entity case "&amp;lt;" ends as "<", because "&amp;" is decoded first and leaves
    // "&lt;" for the next step. "&lt;b&gt;" survives as "<b>" because tags are removed before
    // entities are decoded.
    const struct {
        const char* name;
        QString html;
        QString text;
    } cases[] = {
        {"paragraphs and a list", u"<p>A</p><p>B</p><ul><li>x</li></ul>"_s, u"A\nB\n• x"_s},
        {"style and script dropped", u"<STYLE>p{}</STYLE>Hi<script>x()</Script><BR/>du"_s, u"Hi\ndu"_s},
        {"entities in order", u"&amp;lt; &lt;b&gt; &quot;q&quot; &#039;s&#039;&nbsp;!"_s, u"< <b> \"q\" 's' !"_s},
        {"many line breaks", u"A<br><br><br><br>B\n\n\n\nC"_s, u"A\n\nB\n\nC"_s},
        {"attributes of items", u"<li class=\"a\">eins</li><li>zwei</li>"_s, u"• eins\n• zwei"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmailEditorUtils::htmlToText(c.html), c.text);
    }

    using F = EmailBodyFormat;
    // The way there and back is not lossless: four line feeds become four <br>, come back as four
    // line feeds and are then cut to two.
    const QString text = u"Hallo\n\n\n\nTschüss"_s;
    const QString html = EmailEditorUtils::convertBodyForFormat(text, F::plainText, F::html);
    EXPECT_EQ(EmailEditorUtils::convertBodyForFormat(html, F::html, F::plainText), u"Hallo\n\nTschüss"_s);
    // With the same format on both sides the body is returned untouched.
    EXPECT_EQ(EmailEditorUtils::convertBodyForFormat(u"<b>x</b>"_s, F::html, F::html), u"<b>x</b>"_s);
}

// The tag steps as regular expressions, one after the other: what htmlToText has always given.
QString htmlToTextByExpressions(const QString& html)
{
    const auto caseless = QRegularExpression::CaseInsensitiveOption;
    QString text = html;
    // Style and script go first and with their content; the general tag step further down would
    // remove only the tags and leave the CSS or code as text. The lazy match ends at the first
    // closing tag, so two blocks do not swallow the text between them.
    text.remove(QRegularExpression(u"<style[\\s\\S]*?<\\/style>"_s, caseless));
    text.remove(QRegularExpression(u"<script[\\s\\S]*?<\\/script>"_s, caseless));
    // Line ends and bullets must be set before the general step, which would otherwise delete
    // these tags without a trace.
    text.replace(QRegularExpression(u"<br\\s*\\/?>|<\\/p>|<\\/div>|<\\/li>"_s, caseless), u"\n"_s);
    // The pattern asks for no word boundary, so "<link rel=a>drei" also gives "• drei". The
    // function under test has to match that too.
    text.replace(QRegularExpression(u"<li[^>]*>"_s, caseless), u"• "_s);
    // Needs at least one character between the brackets, so "<>" stays. A "<" inside a tag is no
    // obstacle: in "<a <br> b>" the inner <br> is already a line feed, and the whole piece is
    // removed.
    text.remove(QRegularExpression(u"<[^>]+>"_s));
    // The order decides the result. "&amp;lt;b&amp;gt;" first becomes "&lt;b&gt;" and then "<b>",
    // whereas "&amp;nbsp;" ends as "&nbsp;", because the step for that entity has already run.
    text.replace(u"&nbsp;"_s, u" "_s)
        .replace(u"&amp;"_s, u"&"_s)
        .replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&#039;"_s, u"'"_s);
    // Runs after all steps that create line feeds, so it also shortens runs made of tags and typed
    // breaks together.
    text.replace(QRegularExpression(u"\\n{3,}"_s), u"\n\n"_s);
    return text.trimmed();
}

// Mails of every shape give the plain part the expressions give, the usual ones and the odd ones alike
// (a "<" inside a tag, tags in capitals, blanks in a line break, letters that fold to ASCII without case).
TEST(EmailEditorUtils, HtmlToTextReadsEveryShapeAsTheExpressionsDo)
{
    // One shape ends in a <STYLE> that is never closed: the block step finds no partner for it, so
    // only the tag itself is dropped and "ac" remains.
    const QString shapes[] = {
        u"<div style=\"white-space: pre-wrap;\">Hallo &amp; Tschüss<br>x</div><div style=\"margin-top: 16px;\"><p>Gruß</p></div>"_s,
        u"<BR\t/>a<Br\n>b<br / >c<br//>d<brx>e<br\u00A0>f"_s,
        u"<a <br> b> <p>x</p> <> a<b"_s,
        u"<LI>eins</Li><li\n class=x>zwei</LI><link rel=a>drei"_s,
        u"<ſtyle>x</ſtyle>y<\u212A>z"_s,
        u"<style>p{}</style>a<script>b</script>c<STYLE>"_s,
        u"a > b <p>c</P></DIV></diV>\n\n\n\nd"_s,
        u"&amp;lt;b&amp;gt; &amp;amp; &amp;nbsp; &lt;br&gt;"_s,
        u"  <p></p>  "_s,
    };
    for (const QString& html : shapes) {
        SCOPED_TRACE(html.toStdString());
        EXPECT_EQ(EmailEditorUtils::htmlToText(html), htmlToTextByExpressions(html));
    }
    // Many more, put together from the pieces that matter to the steps.
    const QString pieces[] = {u"<"_s, u">"_s, u"br"_s, u"BR"_s, u"/"_s, u" "_s, u"\n"_s, u"li"_s, u"p"_s,
                              u"div"_s, u"&amp;"_s, u"lt;"_s, u"x"_s, u"ü"_s, u"<br>"_s, u"</p>"_s, u"<li a>"_s,
                              u"<>"_s, u"\u00A0"_s, u"style"_s, u"&"_s, u"\t"_s, u"Li"_s, u"</div>"_s};
    // The fixed start value produces the same strings on each run, so a mismatch can be repeated.
    // The unsigned arithmetic wraps at 32 bits, which is well defined.
    std::uint32_t state = 12345;
    for (int round = 0; round < 3000; ++round) {
        QString html;
        // Between 1 and 12 pieces. The first round has 12345 % 12 = 9, so it joins 10.
        const int length = int(state % 12) + 1;
        for (int i = 0; i < length; ++i) {
            state = state * 1664525u + 1013904223u;
            // Picks by the upper bits, because the low bits of such a generator repeat after short
            // periods. Neighbouring pieces can form new tags and entities, such as "&amp;"
            // followed by "lt;".
            html += pieces[(state >> 16) % std::size(pieces)];
        }
        // Stops at the first mismatch and prints its input, instead of reporting up to 3000
        // failures.
        ASSERT_EQ(EmailEditorUtils::htmlToText(html), htmlToTextByExpressions(html)) << html.toStdString();
    }
}

TEST(EmailEditorUtils, PreviewFillsSampleValuesAndRendersEachFormat)
{
    using F = EmailBodyFormat;
    // Blank input differs by format: HTML still gives an empty element to render, plain text gives
    // nothing.
    EXPECT_EQ(EmailEditorUtils::toRenderableHtml(u"  "_s, F::html), u"<div></div>"_s);
    EXPECT_EQ(EmailEditorUtils::toRenderableHtml(u"  "_s, F::plainText), QString());
    // A token that occurs twice is filled both times, and one without a sample value, here
    // {{mahnfrist_tage}}, stays as written.
    EXPECT_EQ(EmailEditorUtils::replacePlaceholdersWithPreviewValues(
                  u"{{anrede_formell}}, {{termin_datum}} {{termin_datum}} {{mahnfrist_tage}} {{praxis_name}}"_s, {}),
              u"Sehr geehrter Herr Mustermann, 24.03.2026 24.03.2026 {{mahnfrist_tage}} Mustermann Physiotherapie"_s);
    // An override replaces the sample in place; a new token is applied after the samples.
    EXPECT_EQ(EmailEditorUtils::replacePlaceholdersWithPreviewValues(
                  u"{{praxis_name}}|{{neu}}|{{offener_betrag}}"_s,
                  {{u"{{neu}}"_s, u"N"_s}, {u"{{praxis_name}}"_s, u"Praxis am See"_s}}),
              u"Praxis am See|N|86,00 €"_s);
    // The sample name is filled in and the line feed becomes a <br> inside the usual wrapper.
    EXPECT_EQ(EmailEditorUtils::previewBodyHtml(u"Gruß\n{{patient_vorname}}"_s, F::plainText, {}),
              u"<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">Gruß<br>Max</div>"_s);
}

TEST(EmailEditorUtils, FilledDataNeverBecomesMarkupInHtml)
{
    using F = EmailBodyFormat;
    // The same value is tried in both formats and must be escaped exactly once in each. The "&"
    // has to end as "&amp;", not as "&amp;amp;", although the plain text passes through the
    // conversion to HTML as well.
    const PlaceholderValues practice{{u"{{praxis_name}}"_s, u"<b>Ö & Co</b>"_s}};
    EXPECT_EQ(EmailEditorUtils::previewBodyHtml(u"<p>{{praxis_name}}</p>"_s, F::html, practice),
              u"<p>&lt;b&gt;Ö &amp; Co&lt;/b&gt;</p>"_s);
    EXPECT_EQ(EmailEditorUtils::previewBodyHtml(u"{{praxis_name}}"_s, F::plainText, practice),
              u"<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">&lt;b&gt;Ö &amp; Co&lt;/b&gt;</div>"_s);

    Patient patient;
    // The quote here and the apostrophe in the practice name show that filled values have quotes
    // escaped too, whereas textToHtmlSource leaves them alone.
    patient.firstName = u"Ann\"a"_s;
    patient.lastName = u"<b>Ö & Co</b>"_s;
    // Blanks and the capital letter must not matter: the value still leads to "Sehr geehrter
    // Herr".
    patient.gender = u" Männlich "_s;
    const QString html = u"<p>{{anrede_formell}}, {{patient_vorname}} / {{praxis_name}}</p>"_s;
    EXPECT_EQ(renderPatientPlaceholders(patient, u"Rück's"_s, html, PlaceholderTarget::html),
              u"<p>Sehr geehrter Herr &lt;b&gt;Ö &amp; Co&lt;/b&gt;, Ann&quot;a / Rück&#039;s</p>"_s);
    // Plain text (also a plain-text target of an HTML-looking text) keeps the values as typed.
    const QString plain = u"{{anrede_formell}}, {{patient_vorname}}"_s;
    // An HTML target alone is not enough for escaping: this text contains no tag, so it is treated
    // as plain text.
    EXPECT_EQ(renderPatientPlaceholders(patient, u"X"_s, plain, PlaceholderTarget::html),
              u"Sehr geehrter Herr <b>Ö & Co</b>, Ann\"a"_s);
    // Leaves out the target, which then defaults to plain text, so even between tags the values go
    // in unescaped.
    EXPECT_EQ(renderPatientPlaceholders(patient, u"X"_s, html),
              u"<p>Sehr geehrter Herr <b>Ö & Co</b>, Ann\"a / X</p>"_s);
}
