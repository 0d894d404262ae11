/*
 * Reads the single fields of a prescription from an OcrDocument. Most extractors ask the document
 * for the values around a label and return the first one that passes their own check, so a strict
 * check is what lets a wrong neighbour be skipped in favour of a later value. Some also search
 * whole lines or the whole text, before or after the labels. The small helpers clean a value or
 * join its digits, and a field that can't be read stays empty. The patterns are function statics,
 * built on first call and then only read.
 */
#include "app/data/services/prescriptions/ocr/prescription_field_extractors.h"

#include <algorithm>
#include <vector>

#include "app/data/billing/treatment_short_name_rules.h"
#include "app/data/billing/treatment_utils.h"
#include "app/data/services/prescriptions/ocr/ocr_patterns.h"
#include "app/utils/german_date_parsing.h"

using namespace Qt::StringLiterals;

namespace prescription_ocr {

namespace {

// The order decides: the first listed name found in the text wins, wherever it stands.
const char16_t* const kKnownInsurers[] = {
    u"Debeka",       u"DKV",           u"SDK",
    u"Hallesche",    u"Barmenia",      u"ARAG",
    u"Gothaer",      u"Signal Iduna",  u"Allianz",
    u"Continentale", u"AXA",           u"Concordia",
    u"Universa",     u"Nürnberger",    u"Münchener Verein",
    u"Mecklenburgische", u"Alte Oldenburger", u"Landeskrankenhilfe",
    u"Württembergische", u"Generali",  u"Ergo",
    u"Envivas",      u"Provinzial",    u"Süddeutsche",
    u"Central",      u"R+V",           u"HUK",
    u"PBeaKK",       u"Postbeamtenkrankenkasse", u"Bayerische Beamtenkrankenkasse",
    u"Inter",        u"Deutsche Beamtenversicherung", u"Barmer",
    u"Techniker Krankenkasse", u"Techniker", u"AOK",
    u"DAK",          u"IKK",           u"BKK",
    u"KKH",          u"Knappschaft",
};
// Adding or dropping a name stops the build until the count is changed too.
static_assert(std::size(kKnownInsurers) == 41);

// Values that name the kind of insurance, not an insurer (normalised).
const char16_t* const kInsurerPlaceholders[] = {
    u"privat", u"privatpatient", u"privat versichert", u"selbstzahler", u"beihilfe", u"unbekannt", u"gesetzlich",
};

const char16_t* const kIndicationKeys[] = {
    u"WS1", u"WS2", u"WS3", u"EX1", u"EX2", u"EX3", u"EX4", u"ZN1", u"ZN2", u"ZN3",
    u"AT1", u"AT2", u"AT3", u"LY1", u"LY2", u"LY3", u"SO1", u"SO2", u"SO3", u"SO4",
    u"SB1", u"SB2", u"SB3", u"CS",  u"PN",  u"CD",  u"GE",  u"SP1", u"SP2",
};
static_assert(std::size(kIndicationKeys) == 29);

// Compares exactly, so the caller has to pass capitals.
bool isIndicationKey(const QString& text)
{
    return std::any_of(std::begin(kIndicationKeys), std::end(kIndicationKeys),
                       [&](const char16_t* key) { return text == QStringView(key); });
}

struct KnownInsurer {
    QString name;
    QRegularExpression pattern;
};

// Built once, in the order of the name list, which is also the order of preference. The result
// carries the name as the list spells it, however the page writes it.
const std::vector<KnownInsurer>& knownInsurers()
{
    static const std::vector<KnownInsurer> insurers = [] {
        std::vector<KnownInsurer> list;
        for (const char16_t* name : kKnownInsurers) {
            const QString text = QString::fromUtf16(name);
            // The look-arounds spell out the umlauts because \b would see a word end next to one.
            // They keep "Inter" from matching inside "International", and escaping makes the plus
            // in "R+V" a plain character.
            list.push_back({text, compiledPattern(u"(?<![A-Za-zÄÖÜäöüß])"_s + QRegularExpression::escape(text)
                                                      + u"(?![A-Za-zÄÖÜäöüß])"_s,
                                                  true)});
        }
        return list;
    }();
    return insurers;
}

// Gives the text only if it could be an insurer's name. Edge punctuation goes first, so that ":
// Muster Kasse." is judged as "Muster Kasse". Digits, placeholders and odd characters turn the
// value down, and the caller goes on to its next one.
std::optional<QString> cleanInsurer(const QString& value)
{
    static const QRegularExpression edges = compiledPattern(u"^[ .,:;|_\\-]+|[ .,:;|_\\-]+$"_s);
    // One letter and 2 to 39 further characters, so a name has 3 to 40.
    static const QRegularExpression shape = compiledPattern(u"^[A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß .\\-+&]{2,39}$"_s);
    const QString cleaned = removeMatches(collapseWhiteSpace(value), edges);
    if (cleaned.isEmpty() || containsDigit(cleaned) || cleaned.size() > 40)
        return std::nullopt;
    const QString normalized = normalizeForMatch(cleaned);
    if (std::any_of(std::begin(kInsurerPlaceholders), std::end(kInsurerPlaceholders),
                    [&](const char16_t* word) { return normalized == QStringView(word); }))
        return std::nullopt;
    if (!shape.match(cleaned).hasMatch())
        return std::nullopt;
    return cleaned;
}

// Returns the distinct codes of the first value that holds one, in reading order; later values
// aren't added. "m54.5 G, M54.5" gives just "M54.5".
std::optional<QString> extractIcd10(const OcrDocument& document)
{
    static const QRegularExpression label = compiledPattern(u"icd[\\s.\\-]*10[\\s.\\-]*(?:code)?\\s*:?"_s, true);
    // The letter after the code is matched but not captured. Without it "M54.5G" would have no
    // word end after the 5, and the pattern would fall back to "M54".
    static const QRegularExpression code = compiledPattern(u"\\b([A-TV-Z][0-9]{2}(?:\\.[0-9]{1,2})?)\\s?([GVZA])?\\b"_s);
    for (const QString& candidate : document.valuesForLabel(label)) {
        QStringList codes;
        auto matches = code.globalMatch(candidate.toUpper());
        while (matches.hasNext()) {
            const QString found = matches.next().captured(1);
            if (!codes.contains(found))
                codes.append(found);
        }
        if (!codes.isEmpty())
            return codes.join(u", "_s);
    }
    return std::nullopt;
}

// Values near a label are searched first and in either case; the whole text is the fallback and
// has stricter rules, as any word on the page could be hit there.
std::optional<QString> extractIndicationKey(const OcrDocument& document)
{
    static const QRegularExpression label =
        compiledPattern(u"diagnosegruppe|indikationsschl[üu]ssel|indikation\\s*:"_s, true);
    // Cuts the value into pieces of two letters and an optional digit: "Gruppe ws1" gives "Gr",
    // "up", "pe" and "ws1", and only the last is a listed key.
    static const QRegularExpression labelledKey = compiledPattern(u"[A-Za-z]{2}[0-9]?"_s);
    // Takes capitals only, with no letter or digit on either side, so parts of longer words don't
    // count.
    static const QRegularExpression standingKey =
        compiledPattern(u"(?<![A-Za-z0-9])([A-Z]{2}[0-9]?)(?![A-Za-z0-9])"_s);
    for (const QString& candidate : document.valuesForLabel(label)) {
        auto matches = labelledKey.globalMatch(candidate);
        while (matches.hasNext()) {
            const QString key = matches.next().captured(0).toUpper();
            if (isIndicationKey(key))
                return key;
        }
    }
    auto matches = standingKey.globalMatch(document.text());
    while (matches.hasNext()) {
        const QString key = matches.next().captured(1);
        if (isIndicationKey(key))
            return key;
    }
    return std::nullopt;
}

// Values without a group of exactly nine digits are passed over, such as text that merely stands
// below the label.
std::optional<QString> nineDigitNumber(const OcrDocument& document, const QRegularExpression& label)
{
    for (const QString& candidate : document.valuesForLabel(label)) {
        if (auto group = findDigitGroup(candidate, 9))
            return group;
    }
    return std::nullopt;
}

QString digitsOnly(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

// Each value is tried in two forms before the next one is looked at: a letter with nine digits,
// then ten digits without a letter.
std::optional<QString> extractInsuranceNumber(const OcrDocument& document)
{
    static const QRegularExpression label =
        compiledPattern(u"versicherten[\\s.\\-]*(?:nr\\.?|nummer)|versichertennummer"_s, true);
    // Nine to 13 characters leave room for blanks within the number: "a 123 456 789" captures 11
    // characters after the letter and gives "A123456789".
    static const QRegularExpression letterAndDigits =
        compiledPattern(u"(?<![A-Za-z0-9])([A-Za-z])\\s?([0-9OoIlSB ]{9,13})"_s);
    for (const QString& candidate : document.valuesForLabel(label)) {
        const QString value = collapseWhiteSpace(candidate);
        const QRegularExpressionMatch match = letterAndDigits.match(value);
        if (match.hasMatch()) {
            const QString digits = digitsOnly(normalizeOcrDigits(match.captured(2)));
            // The captured run may hold more or fewer digits once the blanks are gone, so the
            // count is checked again.
            if (digits.size() == 9)
                return match.captured(1).toUpper() + digits;
        }
        if (auto group = findDigitGroup(value, 10))
            return group;
    }
    return std::nullopt;
}

// Needs the word and a tick that belongs to it, as the word may be printed on the form without
// being chosen. A line without a tick doesn't end the search.
bool isUrgent(const OcrDocument& document)
{
    // A bare x counts only with no letter beside it, so the one in "Praxis" isn't a tick. The
    // recognised text is searched, not the normalised one.
    static const QRegularExpression tickOnLine =
        compiledPattern(u"☒|✗|✓|\\[\\s*[xX]\\s*\\]|\\(\\s*[xX]\\s*\\)|(?<![A-Za-z])[xX](?![A-Za-z])"_s);
    for (int i = 0; i < document.size(); ++i) {
        if (!document.normalizedLines()[i].contains(u"dringlich"))
            continue;
        if (tickOnLine.match(document.lines()[i].text).hasMatch() || document.markerLeftOf(i))
            return true;
    }
    return false;
}

std::optional<QString> cleanDiagnosis(const QString& value)
{
    static const QRegularExpression leadingD = compiledPattern(u"^d\\s*:\\s*"_s, true);
    static const QRegularExpression edges = compiledPattern(u"^[ .,:;\\-]+|[ .,:;\\-]+$"_s);
    static const QRegularExpression noLetter = compiledPattern(u"^[^A-Za-zÄÖÜäöüß]*$"_s);
    // The order matters: collapsing also trims, so the "d:" prefix stands at the very start when
    // it is looked for, and the edges are stripped last. " D: LWS-Syndrom." becomes "LWS-Syndrom".
    const QString cleaned = removeMatches(removeMatches(collapseWhiteSpace(value), leadingD), edges);
    if (cleaned.size() < 3 || cleaned.size() > 200 || noLetter.match(cleaned).hasMatch())
        return std::nullopt;
    return cleaned;
}

// Adds a treatment or merges it with one of the same short name. Counts outside 1 to 100 and
// descriptions without a known name are dropped without a sign to the caller.
void addTreatment(QList<ScannedTreatment>& treatments, const QString& description, const QString& countText)
{
    bool isNumber = false;
    const int count = countText.toInt(&isNumber);
    if (!isNumber || count < 1 || count > 100)
        return;
    const std::optional<QString> name = matchTreatmentName(description);
    if (!name)
        return;
    const auto known = std::find_if(treatments.begin(), treatments.end(),
                                    [&](const ScannedTreatment& treatment) { return treatment.name == *name; });
    if (known == treatments.end())
        treatments.append({*name, count});
    else if (count > known->count)
        known->count = count;
}

} // namespace

// Goes from the surest source to the weakest: a known name anywhere on the page, then the text
// after a label on the same line, then the values below or beside a label. The first hit ends the
// search, so a listed name wins over a labelled one that isn't listed.
std::optional<QString> extractInsuranceCompany(const OcrDocument& document)
{
    // Skips the second half of a double label, so "Krankenkasse bzw. Kostenträger: Muster Kasse"
    // captures "Muster Kasse". At most 40 characters are taken.
    static const QRegularExpression inlineLabel = compiledPattern(
        u"(?:krankenkasse|kostentr[äa]ger|versicherung)\\s*(?:bzw\\.?\\s*kostentr[äa]ger)?\\s*[:\\-]?\\s*(.{2,40})"_s,
        true);
    static const QRegularExpression label = compiledPattern(u"krankenkasse|kostentr[äa]ger"_s, true);
    for (const KnownInsurer& insurer : knownInsurers()) {
        if (insurer.pattern.match(document.text()).hasMatch())
            return insurer.name;
    }

    for (const OcrLine& line : document.lines()) {
        const QRegularExpressionMatch match = inlineLabel.match(line.text);
        if (!match.hasMatch())
            continue;
        if (auto insurer = cleanInsurer(match.captured(1)))
            return insurer;
    }

    for (const QString& candidate : document.valuesForLabel(label)) {
        if (auto insurer = cleanInsurer(candidate))
            return insurer;
    }
    return std::nullopt;
}

// Finds a number of exactly `length` digits that may be split over up to four neighbouring tokens.
// For 9, "12 345 6789" grows from "12" to "12345" to "123456789" and is returned. If a start leads
// nowhere, the next token becomes the start.
std::optional<QString> findDigitGroup(const QString& value, int length)
{
    const QStringList tokens = whiteSpaceTokens(value);
    for (qsizetype start = 0; start < tokens.size(); ++start) {
        QString joined;
        for (qsizetype k = start; k < tokens.size() && k < start + 4; ++k) {
            joined += normalizeOcrDigits(tokens[k]);
            const QString digits = digitsOnly(joined);
            // Further tokens can't make the number shorter, so this start is given up.
            if (digits.size() > length)
                break;
            // The second comparison demands that the joined tokens hold nothing but digits; a dash
            // or letter left after the digit repair rules them out.
            if (digits.size() == length && digits.size() == joined.size())
                return digits;
        }
    }
    return std::nullopt;
}

std::optional<WeeklyFrequency> extractFrequency(const OcrDocument& document)
{
    static const QRegularExpression range = compiledPattern(
        u"(\\d)\\s*(?:-|–|bis)\\s*(\\d)\\s*(?:x|mal)?\\s*(?:pro\\s*woche|/\\s*woche|je\\s*woche|woechentlich|wo\\b)"_s);
    static const QRegularExpression single =
        compiledPattern(u"(\\d)\\s*(?:x|mal)\\s*(?:pro\\s*woche|/\\s*woche|je\\s*woche|woechentlich)"_s);
    // The range has to come first: "2-3x pro woche" also contains "3x pro woche", which alone
    // would give 3 to 3 instead of 2 to 3.
    if (const QRegularExpressionMatch match = range.match(document.normalizedText()); match.hasMatch()) {
        const int from = match.captured(1).toInt();
        const int to = match.captured(2).toInt();
        // A range in the wrong order isn't turned round. "3-2x pro woche" fails here, and the
        // single pattern below then reads 2 to 2.
        if (from > 0 && from <= to && to <= 7)
            return WeeklyFrequency{from, to};
    }
    if (const QRegularExpressionMatch match = single.match(document.normalizedText()); match.hasMatch()) {
        const int times = match.captured(1).toInt();
        if (times >= 1 && times <= 7)
            return WeeklyFrequency{times, times};
    }
    return std::nullopt;
}

// Writes a key only when its field was found, so a missing key means not read and entries already
// in the map stay. A found value replaces one under the same key.
void extractStatutoryFields(const OcrDocument& document, QVariantMap& data)
{
    static const QRegularExpression bsnrLabel =
        compiledPattern(u"betriebsst[äa]tten[\\s.\\-]*(?:nr\\.?|nummer)|\\bbsnr\\b"_s, true);
    static const QRegularExpression lanrLabel = compiledPattern(u"arzt[\\s.\\-]*(?:nr\\.?|nummer)|\\blanr\\b"_s, true);
    if (const auto icd10 = extractIcd10(document))
        data.insert(u"icd10_code"_s, *icd10);
    if (const auto key = extractIndicationKey(document))
        data.insert(u"indication_key"_s, *key);
    if (const auto bsnr = nineDigitNumber(document, bsnrLabel))
        data.insert(u"doctor_bsnr"_s, *bsnr);
    if (const auto lanr = nineDigitNumber(document, lanrLabel))
        data.insert(u"doctor_lanr"_s, *lanr);
    if (const auto number = extractInsuranceNumber(document))
        data.insert(u"insurance_number"_s, *number);
    if (const auto frequency = extractFrequency(document)) {
        data.insert(u"frequency_per_week_min"_s, frequency->min);
        data.insert(u"frequency_per_week_max"_s, frequency->max);
    }
    // Never written as false; without a tick the key is just not set here.
    if (isUrgent(document))
        data.insert(u"urgent"_s, true);
}

// All lines are first searched for a label with its text behind a colon; only then do the values
// around a label count, which covers a diagnosis written below its heading.
std::optional<QString> extractDiagnosis(const OcrDocument& document)
{
    // The label must open the line and have a colon, which keeps the short form "D" from matching
    // ordinary words.
    static const QRegularExpression inlineDiagnosis =
        compiledPattern(u"^\\s*(?:DG|Diag(?:nose)?n?|D)\\s*\\.?\\s*:\\s*(\\S.*)$"_s, true);
    static const QRegularExpression label = compiledPattern(u"^\\s*diagnose[n]?\\b"_s, true);
    for (const OcrLine& line : document.lines()) {
        const QRegularExpressionMatch match = inlineDiagnosis.match(line.text);
        if (!match.hasMatch())
            continue;
        if (auto diagnosis = cleanDiagnosis(match.captured(1)))
            return diagnosis;
    }
    for (const QString& candidate : document.valuesForLabel(label)) {
        if (auto diagnosis = cleanDiagnosis(candidate))
            return diagnosis;
    }
    return std::nullopt;
}

// The digits are repaired before the search, so "1O0" can be read as 100. Only the first number of
// a value is tested; if it is outside 1 to 100, the next value gets its turn.
std::optional<int> extractAppointmentCount(const OcrDocument& document)
{
    static const QRegularExpression label = compiledPattern(
        u"behandlungseinheiten|anzahl\\s*(?:der)?\\s*(?:behandlungen|einheiten)|verordnungsmenge"_s, true);
    static const QRegularExpression number = compiledPattern(u"\\d{1,3}"_s);
    for (const QString& candidate : document.valuesForLabel(label)) {
        const QRegularExpressionMatch match = number.match(repairDigitTokens(candidate));
        if (!match.hasMatch())
            continue;
        const int count = match.captured(0).toInt();
        if (count >= 1 && count <= 100)
            return count;
    }
    return std::nullopt;
}

// Each line is read in both notations, count before name ("6 x KG") and name before count ("KG
// 6x"). A line may fit both, and addTreatment merges what comes out twice.
QList<ScannedTreatment> extractTreatments(const OcrDocument& document)
{
    // The name can't contain digits, so it ends before the next count: "6x KG 3x MT" gives two
    // matches.
    static const QRegularExpression countFirst = compiledPattern(
        u"(\\d{1,2})\\s*(?:x|×|mal)\\s*([A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß\\-/ .]{1,40})"_s, true);
    // Has to fit the whole part, with a colon or blank between name and count. "KG: 12 Einheiten"
    // gives "KG" and 12.
    static const QRegularExpression countLast = compiledPattern(
        u"^\\s*([A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß\\-/ .]{0,40}?)\\s*[: ]\\s*(\\d{1,3})\\s*"
        u"(?:x|mal|einheiten|eh|behandlungen)?\\.?\\s*$"_s,
        true);
    static const QRegularExpression separators = compiledPattern(u"[;,]"_s);
    static const QRegularExpression leadingLabel =
        compiledPattern(u"^\\s*(?:heilmittel|verordnete leistung|leistung)\\s*:\\s*"_s, true);

    QList<ScannedTreatment> treatments;
    for (const OcrLine& line : document.lines()) {
        auto matches = countFirst.globalMatch(line.text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            addTreatment(treatments, match.captured(2), match.captured(1));
        }
        for (const QString& part : line.text.split(separators)) {
            // The label has to go first, since the name may not contain a colon: "Heilmittel: KG
            // 6" would not match with it. Splitting at commas lets "KG 6x, MT 6x" yield both
            // entries.
            const QRegularExpressionMatch match = countLast.match(removeMatches(part, leadingLabel));
            if (match.hasMatch())
                addTreatment(treatments, match.captured(1), match.captured(2));
        }
    }
    return treatments;
}

// Reduces a description to the words that can name a treatment and looks up its standard short
// name. Text that was read along with it is cut from the end first, then ever shorter beginnings
// are tried.
std::optional<QString> matchTreatmentName(const QString& description)
{
    // Cuts from a number of six or more digits to the end: "MT 1234567 Muster" becomes "MT".
    static const QRegularExpression longNumberTail = compiledPattern(u"\\s+\\d{6,}\\b.*$"_s);
    // Case counts here, so "Fango" isn't taken for the capital "FA". A blank must come before the
    // word, so the first word of a description is never cut.
    static const QRegularExpression wordTail = compiledPattern(
        u"\\s+(?:Dg\\b|Diagnose\\b|F[AÄ](?![a-z])|Facharzt\\w*|Hausarzt\\w*|Intern\\w*).*$"_s);
    static const QRegularExpression edges = compiledPattern(u"^[ .,;:\\-]+|[ .,;:\\-]+$"_s);
    static const QRegularExpression addressLike = compiledPattern(u"(?:str(?:asse|\\.)\\s*\\d|\\b\\d{5}\\b)"_s);

    QString sanitized = collapseWhiteSpace(description);
    sanitized.remove(longNumberTail);
    sanitized.remove(wordTail);
    // Comes after the tails because cutting them can bare punctuation: "KG, Dg LWS" becomes "KG,"
    // and then "KG".
    sanitized.remove(edges);
    if (sanitized.isEmpty())
        return std::nullopt;

    const QString normalized = normalizeForMatch(sanitized);
    const auto letters = std::count_if(normalized.begin(), normalized.end(),
                                       [](QChar c) { return c >= u'a' && c <= u'z'; });
    // Fewer than two letters can't name a treatment, and a street with a number or a five-digit
    // code marks an address line.
    if (letters < 2 || addressLike.match(normalized).hasMatch())
        return std::nullopt;

    const QStringList words = sanitized.split(u' ', Qt::SkipEmptyParts);
    // Starts with all the words so that the longest known name wins. For three words it tries all
    // three, then the first two, then the first alone; trailing additions drop off this way.
    for (qsizetype n = words.size(); n >= 1; --n) {
        if (auto shortName = standardTreatmentShortNameFor(words.first(n).join(u' ')))
            return shortName;
    }
    return std::nullopt;
}

// Wants 3 to 40 characters with at least one digit, so a plain word from a neighbouring line is
// passed over and the next value is tried.
std::optional<QString> extractCaseNumber(const OcrDocument& document)
{
    static const QRegularExpression label = compiledPattern(u"aktenzeichen|\\baz\\.?\\s*:"_s, true);
    static const QRegularExpression edges = compiledPattern(u"^[ .:,\\-]+|[ .:,\\-]+$"_s);
    for (const QString& candidate : document.valuesForLabel(label)) {
        const QString value = removeMatches(collapseWhiteSpace(candidate), edges);
        if (value.size() >= 3 && value.size() <= 40 && containsDigit(value))
            return value;
    }
    return std::nullopt;
}

} // namespace prescription_ocr
