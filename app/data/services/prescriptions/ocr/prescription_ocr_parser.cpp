/*
 * Turns the recognised lines of a form into a map of fields and a score. parse() drops blank lines
 * and hands the rest to parseKept(), which builds one OcrDocument, runs the extractors over it and
 * gathers their finds in one map. Two steps depend on earlier ones: the insurance type is derived
 * from the form type, and the patient's address is looked for near the line where the name was
 * found. The score comes last because it rates what the extractors found as well as the text
 * itself.
 */
#include "app/data/services/prescriptions/ocr/prescription_ocr_parser.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include <QVariantList>

#include "app/data/services/prescriptions/ocr/ocr_document.h"
#include "app/data/services/prescriptions/ocr/ocr_patterns.h"
#include "app/data/services/prescriptions/ocr/plausibility_score.h"
#include "app/data/services/prescriptions/ocr/prescription_field_extractors.h"
#include "app/data/services/prescriptions/ocr/prescription_people_extractors.h"
#include "app/utils/german_date_parsing.h"
#include "platform/log/dev_log.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;
using namespace prescription_ocr;

namespace {

// Words of German prescription forms (normalised). The short ones only count as whole words, so "geb" is
// not found in "gebuehr".
const char16_t* const kFormKeywords[] = {
    u"heilmittel",     u"verordnung",       u"rezept",           u"diagnose",        u"krankenkasse",
    u"kostentraeger",  u"versicherten",     u"vorname",          u"geb",             u"geboren",
    u"arzt",           u"praxis",           u"physiotherapie",   u"krankengymnastik", u"manuelle",
    u"therapie",       u"behandlung",       u"einheiten",        u"hausbesuch",      u"privat",
    u"berufsgenossenschaft", u"unfall",     u"icd",              u"diagnosegruppe",  u"leitsymptomatik",
    u"therapiefrequenz", u"betriebsstaetten", u"patient",        u"zuzahlung",       u"unterschrift",
    u"stempel",        u"kasse",
};
// Pins the number of words, so a word added or dropped by accident fails to compile. The number of
// words found feeds the score, so a changed list also shifts which forms count as plausible.
static_assert(std::size(kFormKeywords) == 32);

// The word is what gets reported; the pattern, built from it, is what gets searched for.
struct Keyword {
    QString word;
    QRegularExpression pattern;
};

const std::vector<Keyword>& formKeywords()
{
    // Built on the first call and shared by later ones, so the patterns are compiled once. The
    // initialisation of a local static is thread-safe.
    static const std::vector<Keyword> keywords = [] {
        std::vector<Keyword> list;
        for (const char16_t* word : kFormKeywords) {
            const QString text = QString::fromUtf16(word);
            const QString escaped = QRegularExpression::escape(text);
            // Up to four characters, a letter or digit on either side rules the match out: "arzt"
            // is not found in "hausarzt", nor "icd" in "icd10". Longer words also count inside
            // compounds, so "krankenkasse" reports both itself and "kasse".
            list.push_back({text, compiledPattern(text.size() <= 4 ? u"(?<![a-z0-9])"_s + escaped + u"(?![a-z0-9])"_s
                                                                   : escaped)});
        }
        return list;
    }();
    return keywords;
}

// Tests each keyword once, so a word repeated on the form still counts as one. The text has to be
// normalised, because the keywords are in lower case with umlauts written out.
QStringList matchKeywords(const QString& normalizedText)
{
    QStringList found;
    for (const Keyword& keyword : formKeywords()) {
        if (keyword.pattern.match(normalizedText).hasMatch())
            found.append(keyword.word);
    }
    return found;
}

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char16_t* word) { return text.contains(QStringView(word)); });
}

// The first group that matches decides, so the order of the checks is the ranking: a text with
// both "arbeitsunfall" and "diagnosegruppe" is a "professional_association" form, not a
// "statutory" one. Moving a group changes the result for forms that carry words of several.
std::optional<QString> formTypeOf(const QString& text)
{
    static const QRegularExpression accidentForm = compiledPattern(u"\\bf\\s?2400\\b"_s);
    static const QRegularExpression insuredNumber = compiledPattern(u"versicherten[\\s.\\-]*(?:nr|nummer)"_s);
    // The look-behind keeps a word that merely ends in "rp." from counting.
    static const QRegularExpression privatePrescription = compiledPattern(u"(?<![a-z])rp\\."_s);
    if (containsAny(text, {u"blankoverordnung", u"blanko-vo"}))
        return u"statutory_blanko"_s;
    if (containsAny(text, {u"entlassmanagement", u"entlassverordnung"}))
        return u"discharge_management"_s;
    if (containsAny(text, {u"zahnaerztlich", u"zahnarzt", u"kieferorthopaed"}))
        return u"dentist"_s;
    if (containsAny(text, {u"berufsgenossenschaft", u"unfallversicherungstraeger", u"durchgangsarzt", u"arbeitsunfall",
                           u"unfalltag"}) ||
        accidentForm.match(text).hasMatch())
        return u"professional_association"_s;
    if (containsAny(text, {u"truppenaerztlich", u"bundeswehr", u"freie heilfuersorge"}))
        return u"other"_s;
    // Checked before the private hints, so a form with "diagnosegruppe" that also mentions
    // "privat" somewhere stays "statutory".
    const bool statutoryHint =
        containsAny(text, {u"heilmittelverordnung", u"heilmittel-verordnung", u"muster 13", u"krankenkasse bzw"}) ||
        insuredNumber.match(text).hasMatch() || text.contains(u"diagnosegruppe");
    if (statutoryHint)
        return u"statutory"_s;
    const bool privateHint = containsAny(text, {u"privatrezept", u"privatverordnung", u"privat", u"beihilfe"}) ||
                             privatePrescription.match(text).hasMatch();
    if (privateHint)
        return u"private"_s;
    return std::nullopt;
}

// The form type decides where it can; the words of the text are only consulted for "other" or when
// no type was found.
std::optional<QString> insuranceTypeOf(const std::optional<QString>& formType, const QString& text)
{
    // An empty optional compares unequal to the literal, so a missing form type falls through to
    // the text checks.
    if (formType == u"private")
        return u"Privat"_s;
    // "private" has already returned, so this covers the remaining types, "dentist" and
    // "professional_association" among them.
    if (formType && formType != u"other")
        return u"Gesetzlich"_s;
    // Matters for "other" only: without a form type the text cannot contain "privat", since
    // formTypeOf() would have returned "private" for it.
    if (text.contains(u"privat"))
        return u"Privat"_s;
    if (text.contains(u"gesetzlich"))
        return u"Gesetzlich"_s;
    return std::nullopt;
}

PrescriptionOcrParseResult parseKept(const QList<OcrLine>& lines, const DateTime& now)
{
    const OcrDocument document(lines);
    PrescriptionOcrParseResult result;
    result.keywords = matchKeywords(document.normalizedText());
    // An alias, so whatever the extractors insert lands directly in the returned result.
    QVariantMap& data = result.data;

    const std::optional<QString> formType = formTypeOf(document.normalizedText());
    if (formType)
        data.insert(u"prescription_form_type"_s, *formType);
    if (const auto insuranceType = insuranceTypeOf(formType, document.normalizedText()))
        data.insert(u"insurance_type"_s, *insuranceType);
    if (const auto insurer = extractInsuranceCompany(document))
        data.insert(u"insurance_company"_s, *insurer);

    const PrescriptionDates dates = extractDates(document, now);
    if (dates.issueDate)
        data.insert(u"date"_s, formatGermanDate(*dates.issueDate));
    if (dates.birthDate)
        data.insert(u"birth_date"_s, formatGermanDate(*dates.birthDate));
    if (dates.accidentDate)
        data.insert(u"accident_date"_s, formatGermanDate(*dates.accidentDate));

    // Either part can be empty: a single-word name is taken as a surname without a first name,
    // hence the separate checks.
    const std::optional<PatientName> name = extractPatientName(document);
    if (name && !name->firstName.isEmpty())
        data.insert(u"first_name"_s, name->firstName);
    if (name && !name->lastName.isEmpty())
        data.insert(u"last_name"_s, name->lastName);

    // Without a name line no block is taken as the patient's, and all of them remain candidates
    // for the practice.
    extractAddresses(document, data, name ? std::optional<int>(name->lineIndex) : std::nullopt);

    const QList<ScannedTreatment> treatments = extractTreatments(document);
    if (!treatments.isEmpty()) {
        QVariantList list;
        // The number of appointments is the largest single count, not the sum: treatments with 6
        // and 10 units give 10. The general search for a count is only a fallback for forms on
        // which no treatment was recognised.
        int largest = 0;
        for (const ScannedTreatment& treatment : treatments) {
            list.append(QVariantMap{{u"short_name"_s, treatment.name}, {u"count"_s, treatment.count}});
            largest = std::max(largest, treatment.count);
        }
        data.insert(u"treatments"_s, list);
        data.insert(u"number_of_appointments"_s, largest);
    } else if (const auto count = extractAppointmentCount(document)) {
        data.insert(u"number_of_appointments"_s, *count);
    }

    if (const auto diagnosis = extractDiagnosis(document))
        data.insert(u"diagnosis"_s, *diagnosis);

    const QStringList doctors = extractDoctors(document);
    if (!doctors.isEmpty())
        data.insert(u"doctor"_s, doctors[0]);
    if (doctors.size() > 1)
        data.insert(u"additional_doctor"_s, doctors[1]);

    extractStampContact(document, data);
    extractStatutoryFields(document, data);
    if (const auto caseNumber = extractCaseNumber(document))
        data.insert(u"case_number"_s, *caseNumber);
    // Has to follow all extractors: the marker is added only when something else was found, so a
    // form without any finds keeps an empty map.
    if (!data.isEmpty())
        data.insert(u"doctor_signature_present"_s, u"unknown"_s);

    // A surname or a birth date is enough; a first name alone is not.
    const bool hasPatient = data.contains(u"last_name"_s) || dates.birthDate.has_value();
    // Designated initialisers must stay in the order in which the struct declares its fields.
    result.score = plausibilityScore({.keywordCount = result.keywords.size(),
                                      .letterRatio = letterRatio(document.text()),
                                      .singleCharacterRatio = singleCharacterRatio(document.text()),
                                      .hasFormType = formType.has_value(),
                                      .hasTreatments = !treatments.isEmpty(),
                                      .hasPatient = hasPatient});
    result.plausible = result.score >= PrescriptionOcrParser::kPlausibleScore;
    return result;
}

} // namespace

PrescriptionOcrParseResult PrescriptionOcrParser::parse(const QList<OcrLine>& lines) const
{
    QList<OcrLine> kept;
    kept.reserve(lines.size());
    // Taken by value on purpose: the caller's list stays untouched, and the edited copy can be
    // moved into the kept lines.
    for (OcrLine line : lines) {
        // A no-break space is a blank to every pattern.
        line.text.replace(QChar(0x00A0), u' ');
        // Trimming serves the test only; a kept line retains its outer blanks, so extractors trim
        // for themselves where it matters.
        if (!line.text.trimmed().isEmpty())
            kept.append(std::move(line));
    }
    if (kept.isEmpty())
        return {};
    // The result is local to parseKept(), so an exception discards all fields found up to then and
    // the caller gets the empty result, never a half-filled map. The clock is read once, which
    // gives all date checks of a parse the same "today".
    try {
        return parseKept(kept, DateTime::now(clock_));
    } catch (const std::exception& error) {
        devLog(u"❌ Rezepttext konnte nicht ausgewertet werden: "_s + QString::fromUtf8(error.what()));
        return {};
    }
}
