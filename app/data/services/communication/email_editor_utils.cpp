#include "app/data/services/communication/email_editor_utils.h"

#include <algorithm>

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

} // namespace

bool EmailEditorUtils::looksLikeHtml(const QString& text)
{
    static const QRegularExpression pattern(u"<[a-zA-Z][\\s\\S]*>"_s);
    return pattern.match(text.trimmed()).hasMatch();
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
    static const QRegularExpression style = caseInsensitive(u"<style[\\s\\S]*?<\\/style>"_s);
    static const QRegularExpression script = caseInsensitive(u"<script[\\s\\S]*?<\\/script>"_s);
    // Line breaks and the ends of paragraphs, divisions and list items in one pass: each match opens with its
    // only "<", so none overlaps another and the line feed put in its place starts no new one.
    static const QRegularExpression lineEnd = caseInsensitive(u"<br\\s*\\/?>|<\\/p>|<\\/div>|<\\/li>"_s);
    static const QRegularExpression itemStart = caseInsensitive(u"<li[^>]*>"_s);
    static const QRegularExpression anyTag(u"<[^>]+>"_s);
    static const QRegularExpression blankLines(u"\\n{3,}"_s);
    QString text = html;
    text.remove(style);
    text.remove(script);
    text.replace(lineEnd, u"\n"_s);
    text.replace(itemStart, u"• "_s);
    text.remove(anyTag);
    text.replace(u"&nbsp;"_s, u" "_s)
        .replace(u"&amp;"_s, u"&"_s)
        .replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&#039;"_s, u"'"_s);
    text.replace(blankLines, u"\n\n"_s);
    return text.trimmed();
}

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
