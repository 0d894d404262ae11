// What the sent-mail page makes of a stored body: plain text as HTML, the practice footer split off,
// call-to-action links as buttons, and the initials of its header.
#include <gtest/gtest.h>

#include "app/ui/office/screens/communication/sent_email_html.h"

using namespace Qt::StringLiterals;
using namespace sent_email_html;

TEST(SentEmailHtml, PlainTextIsEscapedAndHtmlKeptButPreWrapLines)
{
    // Angle brackets alone do not make a text HTML: they are escaped and the text is wrapped in a
    // division. The pair \r\n becomes one <br>, not two.
    EXPECT_EQ(toRenderableHtml(u"1 < 2\r\nund 3 > 2"_s),
              u"<div style=\"font-family: Arial, sans-serif;\">1 &lt; 2<br>und 3 &gt; 2</div>"_s);
    // A body with real tags comes back unchanged, its line break included.
    EXPECT_EQ(toRenderableHtml(u"<p>Hallo</p>\n<p>Tschüss</p>"_s), u"<p>Hallo</p>\n<p>Tschüss</p>"_s);
    // Line breaks turn into <br> inside the pre-wrap division, where they are visible, but stay in
    // the division after it. The two blanks after the colon show that the style is matched
    // regardless of spacing.
    EXPECT_EQ(toRenderableHtml(u"<div style=\"white-space:  pre-wrap\">a\r\nb\nc</div><div>x\ny</div>"_s),
              u"<div style=\"white-space:  pre-wrap\">a<br>b<br>c</div><div>x\ny</div>"_s);
}

TEST(SentEmailHtml, TrailingTopMarginDivisionIsTheFooter)
{
    struct Case {
        const char* name;
        QString html;
        ParsedEmailBody want;
    };
    // It holds a division of its own, so the split has to find the end of the outer one and not
    // stop at the first closing tag.
    const QString footer = u"<div style=\"margin-top: 16px;\"><p>Praxis Muster</p><div>Tel. 1</div></div>"_s;
    // A footer is split off when the last division has a top margin of 16px, is not blank and has
    // content before it. If one of these fails, the content is the whole input and the footer
    // stays unset. Tag and style names match in any case, and blanks around the parts are dropped.
    const Case cases[] = {
        {"content and footer", u"<p>Hallo</p>"_s + footer,
         {u"<p>Hallo</p>"_s, u"<p>Praxis Muster</p><div>Tel. 1</div>"_s}},
        {"upper case and no semicolon", u"<p>Hallo</p>\n<DIV STYLE='color: red; MARGIN-TOP:16px'>Gruß</DIV>\n"_s,
         {u"<p>Hallo</p>"_s, u"Gruß"_s}},
        {"an empty footer", u"<p>Hallo</p><div style=\"margin-top: 16px\"> </div>"_s,
         {u"<p>Hallo</p><div style=\"margin-top: 16px\"> </div>"_s, std::nullopt}},
        {"no content before", footer, {footer, std::nullopt}},
        {"another margin", u"<p>Hallo</p><div style=\"margin-top: 8px\">Gruß</div>"_s,
         {u"<p>Hallo</p><div style=\"margin-top: 8px\">Gruß</div>"_s, std::nullopt}},
        {"not at the end", u"<div style=\"margin-top: 16px\">Gruß</div><p>PS</p>"_s,
         {u"<div style=\"margin-top: 16px\">Gruß</div><p>PS</p>"_s, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedEmailBody parsed = parseComposedEmailBody(c.html);
        EXPECT_EQ(parsed.content, c.want.content);
        EXPECT_EQ(parsed.footer, c.want.footer);
    }
}

TEST(SentEmailHtml, InlineBlockLinksBecomeButtons)
{
    // The inline-block style is what marks a link as a button; the second link has none and stays
    // a link.
    const QString html = withCallToActionButtons(
        u"<p><a href=\"https://x.example/r\" style=\"display:inline-block;padding:4px\">Bewerten</a> oder "
        "<a href=\"https://x.example/i\">Info</a></p>"_s);
    EXPECT_TRUE(html.contains(u"<td bgcolor=\"#06675F\""_s));
    EXPECT_TRUE(html.contains(u"<a href=\"https://x.example/r\" style=\"color: #FFFFFF; font-weight: bold; text-decoration: none;\">Bewerten</a>"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"https://x.example/i\">Info</a>"_s)) << "other links stay";
    // One table for two links proves that just the marked one was converted.
    EXPECT_EQ(html.count(u"<table"_s), 1);
}

TEST(SentEmailHtml, Initials)
{
    struct Case {
        QString name;
        QString want;
    };
    // The first letters of the first two words count, so "anna maria berg" gives "AM" and not
    // "AB". One word gives its first two letters, one letter is doubled, and blanks alone give
    // "EM".
    const Case cases[] = {
        {u"Anna Berg"_s, u"AB"_s}, {u"  anna  maria berg "_s, u"AM"_s}, {u"Anna"_s, u"AN"_s},
        {u"A"_s, u"AA"_s},         {u"ä"_s, u"ÄÄ"_s},                    {u"   "_s, u"EM"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(initialsOf(c.name), c.want);
    }
    // The second argument replaces "EM" as the result for a name without letters.
    EXPECT_EQ(initialsOf(QString(), u"??"_s), u"??"_s);
}
