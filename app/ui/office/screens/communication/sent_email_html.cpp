/*
 * Prepares stored mail bodies for display in Qt's rich text. toRenderableHtml() comes first and
 * makes HTML of any body, parseComposedEmailBody() then separates the practice footer, and
 * withCallToActionButtons() rebuilds button-like links in either part. All of it works by pattern
 * matching on the text, without an HTML parser, so it depends on the markup the patterns describe.
 */
#include "app/ui/office/screens/communication/sent_email_html.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace sent_email_html {

namespace {

constexpr auto kInsensitive = QRegularExpression::CaseInsensitiveOption;

// A letter must directly follow the bracket, so plain text such as "a < b > c" is not taken for
// HTML.
const QRegularExpression& htmlTagPattern()
{
    static const QRegularExpression pattern(u"<[a-zA-Z][\\s\\S]*>"_s);
    return pattern;
}

// Groups 1, 3 and 4 are the opening tag, the content and the closing tag; toRenderableHtml() puts
// them together again. Each quote style has its own branch, so the other kind of quote may occur
// inside the value.
const QRegularExpression& preWrapDivPattern()
{
    static const QRegularExpression pattern(
        u"(<div\\b[^>]*style\\s*=\\s*(\"[^\"]*white-space:\\s*pre-wrap[^\"]*\"|'[^']*white-space:\\s*pre-wrap[^']*')[^>]*>)([\\s\\S]*?)(</div>)"_s,
        kInsensitive);
    return pattern;
}

const QRegularExpression& divOpeningPattern()
{
    static const QRegularExpression pattern(u"<div\\b[^>]*>"_s, kInsensitive);
    return pattern;
}

// A top margin of 16px in the style is the mark by which a division is recognised as the footer.
const QRegularExpression& footerStylePattern()
{
    static const QRegularExpression pattern(u"style\\s*=\\s*(\"[^\"]*margin-top:\\s*16px;?[^\"]*\"|'[^']*margin-top:\\s*16px;?[^']*')"_s,
                                            kInsensitive);
    return pattern;
}

const QRegularExpression& linkPattern()
{
    static const QRegularExpression pattern(u"<a\\b([^>]*)>([\\s\\S]*?)</a>"_s, kInsensitive);
    return pattern;
}

const QRegularExpression& hrefPattern()
{
    static const QRegularExpression pattern(u"href\\s*=\\s*(\"[^\"]*\"|'[^']*')"_s, kInsensitive);
    return pattern;
}

} // namespace

QString toRenderableHtml(const QString& body)
{
    const QString trimmed = body.trimmed();
    if (htmlTagPattern().match(trimmed).hasMatch()) {
        QString result;
        qsizetype last = 0;
        // Inside these divisions line breaks belong to the text, so "a\r\nb" becomes "a<br>b".
        // Line breaks elsewhere in the HTML are copied unchanged.
        auto matches = preWrapDivPattern().globalMatch(body);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            result += body.mid(last, match.capturedStart() - last);
            QString content = match.captured(3);
            content.remove(u'\r');
            content.replace(u'\n', u"<br>"_s);
            result += match.captured(1) + content + match.captured(4);
            last = match.capturedEnd();
        }
        result += body.mid(last);
        return result;
    }
    // Escaping has to come before the breaks are inserted, or the new tags would be escaped as
    // well.
    QString escaped = body.toHtmlEscaped();
    escaped.remove(u'\r');
    escaped.replace(u'\n', u"<br>"_s);
    return u"<div style=\"font-family: Arial, sans-serif;\">"_s + escaped + u"</div>"_s;
}

ParsedEmailBody parseComposedEmailBody(const QString& renderableHtml)
{
    const ParsedEmailBody whole{renderableHtml, std::nullopt};
    const QString html = renderableHtml.trimmed();
    static const QString closing = u"</div>"_s;
    if (!html.endsWith(closing, Qt::CaseInsensitive))
        return whole;
    QList<QRegularExpressionMatch> openings;
    auto matches = divOpeningPattern().globalMatch(html);
    while (matches.hasNext())
        openings << matches.next();
    // Searches from the last opening backwards. With content, then a marked division holding
    // <div>A</div>, the inner one is skipped for lacking the mark; the marked one has one opening
    // and one closing inside, so it is the footer. A marked division nested in an outer one has a
    // closing too many and is passed over.
    for (qsizetype i = openings.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch& opening = openings[i];
        if (!footerStylePattern().match(opening.captured(0)).hasMatch())
            continue;
        const QString inner = html.mid(opening.capturedEnd(), html.size() - closing.size() - opening.capturedEnd());
        // Only an element that runs to the end: its inner divisions are balanced.
        if (inner.count(u"<div"_s, Qt::CaseInsensitive) != inner.count(closing, Qt::CaseInsensitive))
            continue;
        const QString content = html.left(opening.capturedStart()).trimmed();
        const QString footer = inner.trimmed();
        // Splitting off an empty part would leave a blank view or an empty box, so the mail stays
        // whole.
        if (content.isEmpty() || footer.isEmpty())
            return whole;
        return {content, footer};
    }
    return whole;
}

QString withCallToActionButtons(const QString& html)
{
    QString result;
    qsizetype last = 0;
    auto matches = linkPattern().globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString attributes = match.captured(1);
        // Only links styled as inline-block count as buttons. For others last stays put, so they
        // are copied unchanged with the next stretch of text.
        if (!attributes.contains(u"inline-block"_s, Qt::CaseInsensitive))
            continue;
        result += html.mid(last, match.capturedStart() - last);
        const QRegularExpressionMatch href = hrefPattern().match(attributes);
        // The whole match, name and quotes included, goes into the new tag as it is; without one
        // the button has no target.
        const QString target = href.hasMatch() ? href.captured(0) : QString();
        // Qt's rich text supports padding on table cells but not on links, so a one-cell table
        // draws the button's surface.
        result += u"<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top: 10px;\"><tr>"
                  "<td bgcolor=\"#06675F\" style=\"background-color: #06675F; padding: 10px 24px; border-radius: 6px;\">"
                  "<a %1 style=\"color: #FFFFFF; font-weight: bold; text-decoration: none;\">%2</a></td></tr></table>"_s
                      .arg(target, match.captured(2));
        last = match.capturedEnd();
    }
    result += html.mid(last);
    return result;
}

QString initialsOf(const QString& name, const QString& empty)
{
    const QStringList parts = name.trimmed().split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return empty;
    // Uses the first two words, not the last: "ab cd ef" gives "AC". A single word gives its first
    // two letters, and a single letter is doubled, "a" to "AA".
    if (parts.size() >= 2)
        return (parts[0].left(1) + parts[1].left(1)).toUpper();
    const QString& word = parts.front();
    return (word.size() >= 2 ? word.left(2) : word + word).toUpper();
}

} // namespace sent_email_html
