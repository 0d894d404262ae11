/*
 * Fills patient and practice tokens into a text. A table of token and value pairs is built from
 * the patient, escaped if the text is HTML, and handed to a single left-to-right walk that copies
 * the written stretches and puts in the values. The same walk also serves to cut a text into its
 * pieces, so filling and cutting agree on what counts as a token. It relies on tokens without
 * inner braces, which a separate check can confirm for a table.
 */
#include "app/data/services/communication/patient_placeholders.h"

#include <algorithm>
#include <utility>

#include <QList>

#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_editor_utils.h"

using namespace Qt::StringLiterals;

namespace {

enum class PlaceholderGender { male, female, other };

// Trimmed and lower-cased; diverse and unknown values are treated alike.
PlaceholderGender placeholderGender(const std::optional<QString>& gender)
{
    // A missing gender becomes an empty string, matches neither list and ends as `other`, which
    // leads to the neutral greetings.
    const QString value = gender.value_or(QString()).trimmed().toLower();
    if (value == u"male" || value == u"m" || value == u"mann" || value == u"maennlich" || value == u"männlich")
        return PlaceholderGender::male;
    if (value == u"female" || value == u"f" || value == u"frau" || value == u"weiblich")
        return PlaceholderGender::female;
    return PlaceholderGender::other;
}

QString fullName(const QString& firstName, const QString& lastName)
{
    // The outer trim removes the joining blank when one name is empty: "" and "Muster" give
    // "Muster".
    return (firstName.trimmed() + u' ' + lastName.trimmed()).trimmed();
}

} // namespace

QString buildAnredeLieb(const std::optional<QString>& gender)
{
    switch (placeholderGender(gender)) {
    case PlaceholderGender::female:
        return u"Liebe"_s;
    case PlaceholderGender::male:
        return u"Lieber"_s;
    case PlaceholderGender::other:
        break;
    }
    return u"Hallo"_s;
}

QString buildAnredeFormell(const std::optional<QString>& gender, const QString& firstName, const QString& lastName)
{
    switch (placeholderGender(gender)) {
    case PlaceholderGender::female:
        return u"Sehr geehrte Frau "_s + lastName;
    case PlaceholderGender::male:
        return u"Sehr geehrter Herr "_s + lastName;
    case PlaceholderGender::other:
        break;
    }
    return u"Guten Tag "_s + fullName(firstName, lastName);
}

PlaceholderValues patientPlaceholderValues(const Patient& patient, const QString& practiceName, bool escapeHtml)
{
    // Tokens with an empty value are listed on purpose: an entry here blanks the token, while a
    // token left out of the table would stay readable in the text.
    PlaceholderValues values{
        {u"{{anrede_lieb}}"_s, buildAnredeLieb(patient.gender)},
        {u"{{anrede_formell}}"_s, buildAnredeFormell(patient.gender, patient.firstName, patient.lastName)},
        {u"{{patient_vollname}}"_s, fullName(patient.firstName, patient.lastName)},
        {u"{{patient_vorname}}"_s, patient.firstName.trimmed()},
        {u"{{patient_nachname}}"_s, patient.lastName.trimmed()},
        {u"{{praxis_name}}"_s, practiceName},
        {u"{{aufgaben}}"_s, QString()},
        {u"{{termin_datum}}"_s, QString()},
        {u"{{termin_uhrzeit}}"_s, QString()},
        {u"{{terminliste}}"_s, QString()},
        {u"{{therapeut_name}}"_s, QString()},
        {u"{{rechnungsnummer}}"_s, QString()},
        {u"{{offener_betrag}}"_s, QString()},
        {u"{{rechnungsbetrag}}"_s, QString()},
        {u"{{mahngebuehr}}"_s, QString()},
        {u"{{erhaltener_betrag}}"_s, QString()},
    };
    if (escapeHtml) {
        // Escaping touches the values alone. The tokens must stay as written, since the walk
        // compares them with the raw text.
        for (auto& entry : values)
            entry.second = EmailEditorUtils::escapeHtml(entry.second);
    }
    return values;
}

QString renderPatientPlaceholders(const Patient& patient, const QString& practiceName, const QString& text,
                                  PlaceholderTarget target)
{
    // Without an opening brace pair there is nothing to fill, so the table is not built at all.
    if (!text.contains(u"{{"_s))
        return text;
    // Both conditions are needed: in a plain text bound for an HTML target, escaped values would
    // show up as entities such as "&amp;".
    const bool escape = target == PlaceholderTarget::html && EmailEditorUtils::looksLikeHtml(text);
    QString result;
    // A quarter more room is an estimate for values longer than their tokens; the string still
    // grows if it is not enough.
    result.reserve(text.size() + text.size() / 4);
    appendWithTokensFilled(result, text, patientPlaceholderValues(patient, practiceName, escape));
    return result;
}

bool tokensFillableInOnePass(const PlaceholderValues& values)
{
    // The length test keeps `token.size() - 4` from going negative. "{{}}" passes with an empty
    // name, "{{a}b}}" fails on the inner brace, and an empty table passes.
    return std::all_of(values.begin(), values.end(), [](const auto& entry) {
        const QStringView token(entry.first);
        if (token.size() < 4 || !token.startsWith(u"{{") || !token.endsWith(u"}}"))
            return false;
        const QStringView inner = token.sliced(2, token.size() - 4);
        return !inner.contains(u'{') && !inner.contains(u'}');
    });
}

namespace {

// Walks `text` once: `written` gets each stretch between tokens of `values`, `filled` each token's value.
template<class Written, class Filled>
void walkTokens(QStringView text, const PlaceholderValues& values, Written written, Filled filled)
{
    // `copied` marks the end of what has been handed on, `open` the opening under test. In "Hallo
    // {{x}}!" with a known {{x}}, open is 6 and close 9: "Hallo " is written, the value filled,
    // copied becomes 11, and "!" follows as the tail.
    qsizetype copied = 0;
    qsizetype open = text.indexOf(u"{{");
    while (open >= 0) {
        // A token holds no brace, so the first "}}" after its opening closes it.
        const qsizetype close = text.indexOf(u"}}", open + 2);
        // With no closing pair from here on, no later token can close either; the rest goes out as
        // written text.
        if (close < 0)
            break;
        const QStringView candidate = text.sliced(open, close + 2 - open);
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&candidate](const auto& entry) { return entry.first == candidate; });
        if (found == values.end()) {
            // "{{{name}}" or "{{a {{name}}": a token may still open inside.
            open = text.indexOf(u"{{", open + 1);
            // `copied` stays put, so the skipped braces are not lost. In "{{{name}}" the opening
            // at 0 fails, the one at 1 matches, and the first "{" goes out as written text.
            continue;
        }
        written(text.sliced(copied, open - copied));
        filled(found->second);
        copied = close + 2;
        open = text.indexOf(u"{{", copied);
    }
    // The tail is handed over even when empty, so written stretches and values strictly alternate
    // and a written one comes last.
    written(text.sliced(copied));
}

} // namespace

void appendWithTokensFilled(QString& out, QStringView text, const PlaceholderValues& values)
{
    const auto append = [&out](QStringView part) { out += part; };
    walkTokens(text, values, append, append);
}

QStringList cutAtTokens(QStringView text, const PlaceholderValues& values)
{
    // n filled tokens give 2n + 1 parts, with the values at the odd indexes. Neighbouring tokens
    // have an empty string between them, so the position alone tells text from value.
    QStringList parts;
    const auto add = [&parts](QStringView part) { parts << part.toString(); };
    walkTokens(text, values, add, add);
    return parts;
}
