#include "app/data/services/communication/email_editor_utils.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kSampleFamilyName = u"Mustermann"_s;
const QString kSampleFirstName = u"Max"_s;
const QString kSampleTherapist = u"Lena Hoffmann"_s;

QRegularExpression caseInsensitive(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// The tag steps of htmlToText: styles and scripts dropped, line breaks and list items marked, other tags
// dropped. The expressions take any html; the scan, for the html mails are made of (every "<" closed
// before the next one, no style or script), gives the same text in one pass, or none.
QString tagsToTextByExpressions(const QString& html);
std::optional<QString> tagsToTextInOneScan(const QString& html);

} // namespace

bool EmailEditorUtils::looksLikeHtml(const QString& text)
{
    // The first "<" before an ASCII letter decides: a ">" anywhere after that letter or none at all.
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'<', at + 1)) {
        const char16_t next = text.at(at + 1).unicode();
        if ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z'))
            return text.lastIndexOf(u'>') > at + 1;
    }
    return false;
}

EmailBodyFormat EmailEditorUtils::inferFormat(const QString& text)
{
    return looksLikeHtml(text) ? EmailBodyFormat::html : EmailBodyFormat::plainText;
}

QString EmailEditorUtils::textToHtmlSource(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QString();
    QString escaped = text;
    escaped.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
    escaped.replace(u'\n', u"<br>"_s);
    return u"<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">"_s + escaped + u"</div>"_s;
}

QString EmailEditorUtils::htmlToText(const QString& html)
{
    std::optional<QString> scanned = tagsToTextInOneScan(html);
    QString text = scanned ? std::move(*scanned) : tagsToTextByExpressions(html);
    if (text.contains(u'&')) {
        text.replace(u"&nbsp;"_s, u" "_s)
            .replace(u"&amp;"_s, u"&"_s)
            .replace(u"&lt;"_s, u"<"_s)
            .replace(u"&gt;"_s, u">"_s)
            .replace(u"&quot;"_s, u"\""_s)
            .replace(u"&#039;"_s, u"'"_s);
    }
    if (text.contains(u"\n\n\n"_s)) {
        static const QRegularExpression blankLines(u"\\n{3,}"_s);
        text.replace(blankLines, u"\n\n"_s);
    }
    return text.trimmed();
}

namespace {

QString tagsToTextByExpressions(const QString& html)
{
    static const QRegularExpression style = caseInsensitive(u"<style[\\s\\S]*?<\\/style>"_s);
    static const QRegularExpression script = caseInsensitive(u"<script[\\s\\S]*?<\\/script>"_s);
    // Line breaks and the ends of paragraphs, divisions and list items in one pass: each match opens with its
    // only "<", so none overlaps another and the line feed put in its place starts no new one.
    static const QRegularExpression lineEnd = caseInsensitive(u"<br\\s*\\/?>|<\\/p>|<\\/div>|<\\/li>"_s);
    static const QRegularExpression itemStart = caseInsensitive(u"<li[^>]*>"_s);
    static const QRegularExpression anyTag(u"<[^>]+>"_s);
    QString text = html;
    text.remove(style);
    text.remove(script);
    text.replace(lineEnd, u"\n"_s);
    text.replace(itemStart, u"• "_s);
    text.remove(anyTag);
    return text;
}

bool isAsciiBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// `inner` (a tag without its brackets) begins with `name` (lower case), ASCII letters compared without case
// and nothing else folded: the expressions fold no other letter to the ones tags are named with.
bool opensWith(QStringView inner, std::u16string_view name)
{
    if (inner.size() < qsizetype(name.size()))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char16_t c = inner[qsizetype(i)].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != name[i])
            return false;
    }
    return true;
}

bool isNamed(QStringView inner, std::u16string_view name)
{
    return inner.size() == qsizetype(name.size()) && opensWith(inner, name);
}

std::optional<QString> tagsToTextInOneScan(const QString& html)
{
    // Long s and the Kelvin sign match "s" and "k" without case in the expressions.
    if (html.contains(QChar(0x017F)) || html.contains(QChar(0x212A)))
        return std::nullopt;
    QString text;
    text.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype open = html.indexOf(u'<'); open >= 0; open = html.indexOf(u'<', copied)) {
        const qsizetype close = html.indexOf(u'>', open + 1);
        const qsizetype nextOpen = html.indexOf(u'<', open + 1);
        if (close < 0 || (nextOpen >= 0 && nextOpen < close))
            return std::nullopt; // a "<" inside a tag or never closed: the expressions decide
        const QStringView inner = QStringView(html).sliced(open + 1, close - open - 1);
        if (opensWith(inner, u"style") || opensWith(inner, u"script"))
            return std::nullopt;
        text += QStringView(html).sliced(copied, open - copied);
        copied = close + 1;
        if (inner.isEmpty()) {
            text += u"<>"_s; // no tag to the expressions either
            continue;
        }
        bool lineBreak = isNamed(inner, u"/p") || isNamed(inner, u"/div") || isNamed(inner, u"/li");
        if (!lineBreak && opensWith(inner, u"br")) {
            lineBreak = true;
            for (qsizetype i = 2; i < inner.size() && lineBreak; ++i) {
                const char16_t c = inner[i].unicode();
                if (c >= 0x80)
                    return std::nullopt; // which blanks count beyond ASCII is the expressions' business
                lineBreak = isAsciiBlank(c) || (c == u'/' && i == inner.size() - 1);
            }
        }
        if (lineBreak)
            text += u'\n';
        else if (opensWith(inner, u"li"))
            text += u"• "_s;
    }
    text += QStringView(html).sliced(copied);
    return text;
}

} // namespace

QString EmailEditorUtils::convertBodyForFormat(const QString& body, EmailBodyFormat current, EmailBodyFormat target)
{
    if (current == target)
        return body;
    return target == EmailBodyFormat::html ? textToHtmlSource(body) : htmlToText(body);
}

QString EmailEditorUtils::toRenderableHtml(const QString& text, EmailBodyFormat format)
{
    if (format == EmailBodyFormat::html)
        return text.trimmed().isEmpty() ? u"<div></div>"_s : text;
    return textToHtmlSource(text);
}

const PlaceholderValues& EmailEditorUtils::previewSampleValues()
{
    static const PlaceholderValues values{
        {u"{{anrede_lieb}}"_s, u"Lieber"_s},
        {u"{{anrede_formell}}"_s, u"Sehr geehrter Herr "_s + kSampleFamilyName},
        {u"{{patient_vollname}}"_s, kSampleFirstName + u' ' + kSampleFamilyName},
        {u"{{patient_vorname}}"_s, kSampleFirstName},
        {u"{{patient_nachname}}"_s, kSampleFamilyName},
        {u"{{termin_datum}}"_s, u"24.03.2026"_s},
        {u"{{termin_uhrzeit}}"_s, u"14:30"_s},
        {u"{{terminliste}}"_s, u"24.03.2026, 14:30 Uhr ("_s + kSampleTherapist + u")\n31.03.2026, 15:00 Uhr ("_s
                                   + kSampleTherapist + u")"_s},
        {u"{{praxis_name}}"_s, kSampleFamilyName + u" Physiotherapie"_s},
        {u"{{aufgaben}}"_s, u"Bitte fülle den Anamnesebogen aus und vervollständige deine Daten.\n"
                            "Jetzt ausfüllen: https://lumrik.de/f/x7Kp2"_s},
        {u"{{therapeut_name}}"_s, kSampleTherapist},
        {u"{{rechnungsnummer}}"_s, u"R-2026-104"_s},
        {u"{{offener_betrag}}"_s, u"86,00 €"_s},
        {u"{{anzahl_auswahl}}"_s, u"42"_s},
        {u"{{statistik_zeitraum}}"_s, u"Letzte 12 Monate"_s},
        {u"{{statistik_altersgruppe}}"_s, u"25-34"_s},
        {u"{{statistik_geschlecht}}"_s, u"Männlich"_s},
    };
    return values;
}

QString EmailEditorUtils::replacePlaceholdersWithPreviewValues(const QString& text, const PlaceholderValues& overrides)
{
    if (text.isEmpty())
        return text;
    PlaceholderValues values = previewSampleValues();
    for (const auto& [token, value] : overrides) {
        auto found = std::find_if(values.begin(), values.end(), [&](const auto& entry) { return entry.first == token; });
        if (found != values.end())
            found->second = value;
        else
            values.append({token, value});
    }
    QString result = text;
    for (const auto& [token, value] : values)
        result.replace(token, value);
    return result;
}

QString EmailEditorUtils::previewBodyHtml(const QString& text, EmailBodyFormat format, const PlaceholderValues& overrides)
{
    PlaceholderValues values = overrides;
    if (format == EmailBodyFormat::html) {
        for (auto& entry : values)
            entry.second = escapeHtml(entry.second);
    }
    return toRenderableHtml(replacePlaceholdersWithPreviewValues(text, values), format);
}

QString EmailEditorUtils::escapeHtml(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += u"&amp;"_s; break;
        case u'<': escaped += u"&lt;"_s; break;
        case u'>': escaped += u"&gt;"_s; break;
        case u'"': escaped += u"&quot;"_s; break;
        case u'\'': escaped += u"&#039;"_s; break;
        default: escaped += c;
        }
    }
    return escaped;
}

QString EmailEditorUtils::defaultFooterHtml(bool formal)
{
    return formal ? u"<p>Mit freundlichen Grüßen<br>Ihr Praxisteam</p>"_s
                  : u"<p>Mit freundlichen Grüßen<br>Dein Praxisteam</p>"_s;
}
