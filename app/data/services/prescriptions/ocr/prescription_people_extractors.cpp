/*
 * Finds the patient's name, the dates, the addresses, the doctors and the contact numbers on a
 * form, judging by the wording of lines and by where they stand. Words are mostly looked for in
 * normalised text, while the values come from the text as recognised, so capitals and umlauts
 * survive. The patient's name carries its line index, from which extractAddresses() picks the
 * patient's address block; words typical of a stamp point to the practice's. No state is kept
 * between calls apart from the compiled patterns.
 */
#include "app/data/services/prescriptions/ocr/prescription_people_extractors.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/data/billing/treatment_utils.h"
#include "app/data/services/prescriptions/ocr/ocr_patterns.h"
#include "app/utils/german_date_parsing.h"

using namespace Qt::StringLiterals;

namespace prescription_ocr {

namespace {

// Letters (Latin-1 accents included), blanks, commas, dots, dashes and apostrophes only.
const QRegularExpression& nameCharacters()
{
    // Both anchors and the plus matter: one foreign character, a digit or colon for instance,
    // refuses the whole text, and so does empty text.
    static const QRegularExpression pattern = compiledPattern(u"^[A-Za-zÄÖÜäöüßÀ-ÿ ,.\\-']+$"_s);
    return pattern;
}

// Words that never stand in a patient's name line (normalised).
const char16_t* const kNameStopWords[] = {
    u"kasse",  u"kostentraeger", u"versicherten", u"geb",          u"geboren",  u"strasse",
    u"diagnose", u"heilmittel",  u"verordnung",   u"arzt",         u"praxis",   u"unterschrift",
    u"stempel", u"name",         u"vorname",      u"status",       u"gebuehr",
};
// Pins the number of words, so an accidental change to the list fails to compile.
static_assert(std::size(kNameStopWords) == 17);

// Accepts 2 to 40 characters without digits, made of name characters and free of stop words. Stop
// words also count inside longer words, so "kasse" refuses "Krankenkasse" too. labelledName()
// relies on a refusal to notice where the name ends and other form text begins.
bool looksLikeNameLine(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2 || trimmed.size() > 40 || containsDigit(trimmed))
        return false;
    if (!nameCharacters().match(trimmed).hasMatch())
        return false;
    const QString normalized = normalizeForMatch(trimmed);
    return std::none_of(std::begin(kNameStopWords), std::end(kNameStopWords),
                        [&](const char16_t* word) { return normalized.contains(QStringView(word)); });
}

// Reads a name directly followed by a birth marker: "für Max Muster, geb." anywhere in a line, or
// "Max Muster, geb." from the start of a line, where the comma is required. The captured part
// cannot contain a comma, so it is read with the surname last.
std::optional<PatientName> nameWithBirthMarker(const OcrDocument& document)
{
    static const QRegularExpression forPatient = compiledPattern(
        u"\\bf[üu]r\\s+([A-ZÄÖÜ][A-Za-zÄÖÜäöüß.\\- ]{2,50}?)\\s*,?\\s*(?:geb|geboren)"_s, true);
    static const QRegularExpression namePlusBirth =
        compiledPattern(u"^([A-ZÄÖÜ][A-Za-zÄÖÜäöüß.\\- ]{2,50}?)\\s*,\\s*(?:geb|geboren)"_s, true);
    for (int i = 0; i < document.size(); ++i) {
        const QString& text = document.lines()[i].text;
        QRegularExpressionMatch match = forPatient.match(text);
        if (!match.hasMatch())
            match = namePlusBirth.match(text);
        if (!match.hasMatch())
            continue;
        // If the captured text does not split into a name, the search goes on with the next line.
        if (const auto name = splitPersonName(match.captured(1), false))
            return PatientName{name->firstName, name->lastName, i};
    }
    return std::nullopt;
}

// Looks for the name behind a label on the same line first, then in the lines below it. A label
// without a usable name does not end the search, as a later label may have one.
std::optional<PatientName> labelledName(const OcrDocument& document)
{
    static const QRegularExpression label = compiledPattern(
        u"name,?\\s*vorname|name\\s*des\\s*versicherten|vorname\\s*des\\s*versicherten|^patient(?:in)?\\s*[:.]"_s,
        true);
    for (int i = 0; i < document.size(); ++i) {
        const QString& text = document.lines()[i].text;
        const QRegularExpressionMatch match = label.match(text);
        if (!match.hasMatch())
            continue;
        // Labels such as "Name, Vorname" put the surname first, so text without a comma is split
        // that way here and below.
        if (const auto inlineValue = OcrDocument::cleanValue(text.mid(match.capturedEnd()));
            inlineValue && looksLikeNameLine(*inlineValue)) {
            if (const auto name = splitPersonName(*inlineValue, true))
                return PatientName{name->firstName, name->lastName, i};
        }

        QStringList collected;
        int nameLineIndex = i;
        // Collects at most two name lines under the label. The first line that does not look like
        // a name, such as a street with its number, ends the collection, and so does a comma,
        // since "Muster, Max" is already complete.
        for (const int j : document.indicesInColumn(i, OcrDocument::Direction::below, 0.16)) {
            const QString line = document.lines()[j].text.trimmed();
            if (!looksLikeNameLine(line))
                break;
            collected.append(line);
            // Ends up on the lowest line used, because extractAddresses() measures the distance to
            // the address from there.
            nameLineIndex = j;
            if (line.contains(u',') || collected.size() == 2)
                break;
        }
        if (collected.size() == 1) {
            if (const auto name = splitPersonName(collected.first(), true))
                return PatientName{name->firstName, name->lastName, nameLineIndex};
        } else if (collected.size() == 2) {
            // On two lines the upper one is the surname and the lower one the first name: "Muster"
            // above "Max" gives first name "Max". Each is only cleaned, so a surname of several
            // words stays whole.
            return PatientName{cleanPersonName(collected[1]), cleanPersonName(collected[0]), nameLineIndex};
        }
    }
    return std::nullopt;
}

// Cuts a trailing house number off: "Musterstr. 12 a" gives "Musterstr." and "12a". Where the end
// is no plain number with an optional letter, as in "Musterweg 12-14", the whole text is returned
// as the street and the number stays empty.
std::pair<QString, QString> splitStreetAndNumber(const QString& text)
{
    static const QRegularExpression streetNumber =
        compiledPattern(u"^(.*?[A-Za-zÄÖÜäöüß.])\\s+(\\d{1,4}\\s*[a-zA-Z]?)$"_s);
    static const QRegularExpression blanks = compiledPattern(u"\\s"_s);
    const QString collapsed = collapseWhiteSpace(text);
    if (collapsed.isEmpty())
        return {};
    const QRegularExpressionMatch match = streetNumber.match(collapsed);
    if (!match.hasMatch())
        return {collapsed, QString()};
    return {match.captured(1).trimmed(), match.captured(2).remove(blanks)};
}

// Needs a capital at the start, 4 to 60 characters and either a street word or a number at the
// end: "Lindenweg" passes by its word, "Am Markt 7" by its number. Contact words are refused
// first, since "Tel 12345" would otherwise pass by its digits.
bool looksLikeStreet(const QString& text)
{
    static const QRegularExpression capital = compiledPattern(u"^[A-ZÄÖÜ]"_s);
    static const QRegularExpression contactWords = compiledPattern(u"\\b(?:tel|fax|nr)\\b"_s);
    static const QRegularExpression streetWords =
        compiledPattern(u"(?:strasse|str\\.|weg|allee|platz|gasse|ring|damm|ufer)"_s);
    static const QRegularExpression endsInNumber = compiledPattern(u"\\d{1,4}\\s*[a-z]?$"_s);
    if (text.size() < 4 || text.size() > 60 || !capital.match(text).hasMatch())
        return false;
    const QString normalized = normalizeForMatch(text);
    if (contactWords.match(normalized).hasMatch())
        return false;
    return streetWords.match(normalized).hasMatch() || endsInNumber.match(text).hasMatch();
}

// Tells whether another line in the same column, at most 0.12 above or below, has a word typical
// of a practice stamp. The line itself is skipped, so only its surroundings count.
bool hasStampMarkerNear(const OcrDocument& document, int index)
{
    static const QRegularExpression stampMarker = compiledPattern(
        u"(?:tel\\b|telefon|fax|praxis|klinik|mvz|zentrum|facharzt|fachaerztin|aerztin|arzt|dr\\.)"_s);
    const OcrLine& line = document.lines()[index];
    for (int j = 0; j < document.size(); ++j) {
        if (j == index)
            continue;
        const OcrLine& other = document.lines()[j];
        if (std::abs(other.top - line.top) <= 0.12 && OcrDocument::isSameColumn(line, other) &&
            stampMarker.match(document.normalizedLines()[j]).hasMatch())
            return true;
    }
    return false;
}

// Takes the first line above the block that has a practice word and no digits. Lines with a
// doctor's title or specialty are passed over without ending the search, so "Praxis Dr. Muster" is
// not used as the practice name.
std::optional<QString> officeNameFor(const OcrDocument& document, const AddressBlock& block)
{
    static const QRegularExpression title = compiledPattern(u"(?:^|\\s)(?:dr|prof)\\."_s);
    static const QRegularExpression notAPractice =
        compiledPattern(u"facharzt|fachaerztin|aerztin|arzt fuer|unterschrift|stempel"_s);
    static const QRegularExpression practiceWords =
        compiledPattern(u"praxis|zentrum|klinik|mvz|physio|therapie|gemeinschaft"_s);
    for (const int j : document.indicesAbove(block.firstLineIndex)) {
        const QString text = document.lines()[j].text.trimmed();
        if (text.size() < 3 || text.size() > 60 || containsDigit(text))
            continue;
        const QString normalized = normalizeForMatch(text);
        if (title.match(normalized).hasMatch() || notAPractice.match(normalized).hasMatch())
            continue;
        if (practiceWords.match(normalized).hasMatch())
            return text;
    }
    return std::nullopt;
}

// The prefix forms the keys, "patient" giving "patient_street" and so on. The postal code is
// written unchecked because a block only exists where one was matched; the other parts can be
// empty and are then left out.
void writeBlock(QVariantMap& data, const QString& prefix, const AddressBlock& block)
{
    if (!block.street.isEmpty())
        data.insert(prefix + u"_street"_s, block.street);
    if (!block.houseNumber.isEmpty())
        data.insert(prefix + u"_house_number"_s, block.houseNumber);
    data.insert(prefix + u"_zip_code"_s, block.zipCode);
    if (!block.city.isEmpty())
        data.insert(prefix + u"_city"_s, block.city);
}

// Returns the first value behind the label that holds a usable number.
std::optional<QString> contactNumberFor(const OcrDocument& document, const QRegularExpression& label)
{
    static const QRegularExpression number = compiledPattern(u"[+0-9][0-9 /()\\-]{5,25}"_s);
    for (const QString& candidate : document.valuesForLabel(label)) {
        const QRegularExpressionMatch match = number.match(candidate);
        if (!match.hasMatch())
            continue;
        const QString value = collapseWhiteSpace(match.captured(0));
        // The pattern also counts blanks, slashes, brackets and dashes towards its minimum length,
        // so "0 / 12 -" matches with three digits. Counting the digits weeds such scraps out.
        if (countRealDigits(value) >= 6)
            return value;
    }
    return std::nullopt;
}

} // namespace

// The steps build on each other. White space is collapsed first; then everything from a disclaimer
// or birth marker onwards is cut; then "Müller- Schulz" becomes "Müller-Schulz" and "MaxMuster"
// becomes "Max Muster". Edge punctuation goes last, because the cut can leave a comma behind: "Max
// Muster, geb. 1" ends as "Max Muster".
QString cleanPersonName(const QString& text)
{
    static const QRegularExpression disclaimer = compiledPattern(
        u"\\s*(?:\\bIch erlaube\\b|\\bHiermit\\b|\\bBeschreibung\\b|\\bVereinbarung\\b|\\bgeb\\.\\s|\\bgeboren\\b).*$"_s,
        true);
    static const QRegularExpression brokenHyphen = compiledPattern(u"-\\s+(?=[A-ZÄÖÜ])"_s);
    static const QRegularExpression gluedWords = compiledPattern(u"(?<=[a-zäöüß])(?=[A-ZÄÖÜ])"_s);
    static const QRegularExpression edges = compiledPattern(u"^[ ,.\\-]+|[ ,.\\-]+$"_s);
    QString name = collapseWhiteSpace(text);
    name.remove(disclaimer);
    name.replace(brokenHyphen, u"-"_s);
    name.replace(gluedWords, u" "_s);
    name.remove(edges);
    return name;
}

// A comma overrides surnameFirst: "Muster, Max" has the surname in front either way. Gives nothing
// for text that is empty after cleaning or has characters foreign to names.
std::optional<PersonName> splitPersonName(const QString& text, bool surnameFirst)
{
    const QString cleaned = cleanPersonName(text);
    if (cleaned.isEmpty() || !nameCharacters().match(cleaned).hasMatch())
        return std::nullopt;
    if (cleaned.contains(u',')) {
        const QStringList parts = cleaned.split(u',');
        const QString lastName = parts.first().trimmed();
        if (lastName.isEmpty())
            return std::nullopt;
        return PersonName{parts.mid(1).join(u' ').trimmed(), lastName};
    }
    const QStringList words = cleaned.split(u' ', Qt::SkipEmptyParts);
    // A single word counts as the surname, with an empty first name. The list cannot be empty
    // here, as the cleaned text is not empty and has no blanks at its edges.
    if (words.size() == 1)
        return PersonName{QString(), words.first()};
    // The surname is one word at the chosen end and the rest is first names: "Muster Anna Maria"
    // with surnameFirst, or "Anna Maria Muster" without, both give "Anna Maria" and "Muster".
    if (surnameFirst)
        return PersonName{words.mid(1).join(u' '), words.first()};
    return PersonName{words.first(words.size() - 1).join(u' '), words.last()};
}

std::optional<PatientName> extractPatientName(const OcrDocument& document)
{
    // The birth marker is tried on the whole document before any label, so a name found by it wins
    // even if a label stands further up.
    if (auto name = nameWithBirthMarker(document))
        return name;
    return labelledName(document);
}

// Sorts each date by the label text around it into birth, accident, issue or unlabelled. The first
// usable date of a labelled kind wins, and the unlabelled ones then fill gaps.
PrescriptionDates extractDates(const OcrDocument& document, const DateTime& now)
{
    static const QRegularExpression birthLabel = compiledPattern(u"geb(?:\\.|urt|oren|\\b)"_s);
    static const QRegularExpression issueLabel =
        compiledPattern(u"datum|ausgestellt|ausstellung|verordnet am|vom\\b"_s);
    const DateTime today = now.toLocal().dateOnly();
    // A labelled birth date must lie at least a year before today.
    const DateTime latestBirth = DateTime::local(today.year() - 1, today.month(), today.day());

    PrescriptionDates dates;
    std::optional<DateTime> labelledIssue;
    QList<DateTime> candidates;
    for (int i = 0; i < document.size(); ++i) {
        for (const GermanDateMatch& found : findGermanDates(document.lines()[i].text, today.year())) {
            const QString context = document.labelContextFor(i, found.start);
            // The order of these checks matters: "geburtsdatum" and "unfalldatum" both contain
            // "datum" and would count as issue dates if that label were tested first. A date
            // labelled as birth but out of range is dropped and does not become an unlabelled
            // candidate.
            if (birthLabel.match(context).hasMatch()) {
                if (!dates.birthDate && found.date.year() >= 1915 && !found.date.isAfter(latestBirth))
                    dates.birthDate = found.date;
            } else if (context.contains(u"unfall")) {
                if (!dates.accidentDate)
                    dates.accidentDate = found.date;
            } else if (issueLabel.match(context).hasMatch()) {
                if (!labelledIssue)
                    labelledIssue = found.date;
            } else {
                candidates.append(found.date);
            }
        }
    }

    const DateTime tomorrow = today.addCalendarDays(1);
    // Applies to unlabelled dates only; tomorrow itself is still accepted. It must run before the
    // iterators below are taken, since removing items invalidates them.
    candidates.removeIf([&](const DateTime& date) { return date.isAfter(tomorrow); });
    // For an empty list both iterators equal end(), so each use below is guarded by a check for
    // end() or for the size.
    const auto [earliest, latest] = std::minmax_element(candidates.begin(), candidates.end());

    dates.issueDate = labelledIssue;
    if (!dates.issueDate && latest != candidates.end())
        dates.issueDate = *latest;
    // Guesses the birth date from unlabelled dates: with two or more, the latest is the issue date
    // and the earliest may be the birth date. The latest must be fairly recent, after 1 January
    // five years back, so that two old dates are not read as such a pair. A lone date is taken as
    // the issue date only.
    if (!labelledIssue && !dates.birthDate && candidates.size() >= 2 &&
        latest->isAfter(DateTime::local(today.year() - 5, 1, 1)) && isPlausibleBirthDate(*earliest, 15, today))
        dates.birthDate = *earliest;
    return dates;
}

// Makes one block for each line that ends in a postal code and city. The street comes from the
// same line, before the code, or else from the line above.
QList<AddressBlock> findAddressBlocks(const OcrDocument& document)
{
    static const QRegularExpression zipCity =
        compiledPattern(u"(?<![0-9])([0-9]{5})\\s+([A-ZÄÖÜ][A-Za-zÄÖÜäöüß.\\- ]{1,40})$"_s);
    static const QRegularExpression companySuffix = compiledPattern(u"\\s+(?:GmbH|AG|KG)$"_s);
    static const QRegularExpression trailingPunctuation = compiledPattern(u"[ ,.\\-]+$"_s);
    static const QRegularExpression trailingSeparator = compiledPattern(u"[,;]\\s*$"_s);

    QList<AddressBlock> blocks;
    for (int i = 0; i < document.size(); ++i) {
        // Repairing misread digits has to come before the match, which accepts a postal code only
        // as five real digits.
        const QString text = repairDigitTokens(document.lines()[i].text.trimmed());
        const QRegularExpressionMatch match = zipCity.match(text);
        if (!match.hasMatch())
            continue;
        AddressBlock block;
        block.zipCode = match.captured(1);
        block.city = match.captured(2).remove(companySuffix).remove(trailingPunctuation).trimmed();
        block.lineIndex = i;
        block.firstLineIndex = i;
        // In "Musterstr. 5, 12345 Musterstadt" the text before the code is the street; the
        // separator is dropped so that the house number stands at the end, where
        // splitStreetAndNumber() expects it.
        QString street = text.left(match.capturedStart(0)).trimmed().remove(trailingSeparator).trimmed();
        if (street.isEmpty() && i > 0) {
            const OcrLine& previous = document.lines()[i - 1];
            const OcrLine& line = document.lines()[i];
            const QString previousText = previous.text.trimmed();
            // The line above is used only if it overlaps horizontally, follows closely and reads
            // like a street. With a height of 0.02 the gap must be below 0.03.
            if (horizontalOverlap(previous, line) > 0 && line.top - bottomOf(previous) < 1.5 * previous.height &&
                looksLikeStreet(previousText)) {
                street = previousText;
                // The block now starts at the street line, so the search for the practice name
                // begins above it and not at the street.
                block.firstLineIndex = i - 1;
            }
        }
        std::tie(block.street, block.houseNumber) = splitStreetAndNumber(street);
        blocks.append(block);
    }
    return blocks;
}

// Assigns at most one block to the patient and a different one to the practice. The name line
// index must belong to this same document.
void extractAddresses(const OcrDocument& document, QVariantMap& data, std::optional<int> nameLineIndex)
{
    const QList<AddressBlock> blocks = findAddressBlocks(document);
    if (blocks.isEmpty())
        return;

    // -1 stands for no block, and the loops below stop as soon as the value is set.
    qsizetype patient = -1;
    if (nameLineIndex) {
        const OcrLine& nameLine = document.lines()[*nameLineIndex];
        for (qsizetype b = 0; b < blocks.size() && patient < 0; ++b) {
            const OcrLine& zipLine = document.lines()[blocks[b].lineIndex];
            const double distance = zipLine.top - nameLine.top;
            if (distance > 0.4 * nameLine.height && distance <= 0.16 && OcrDocument::isSameColumn(nameLine, zipLine) &&
                !hasStampMarkerNear(document, blocks[b].lineIndex))
                patient = b;
        }
    }

    // The first block near a stamp word wins. Failing that, the last block that is not the
    // patient's is taken, so a single block already given to the patient leaves the practice
    // empty.
    qsizetype practice = -1;
    for (qsizetype b = 0; b < blocks.size() && practice < 0; ++b) {
        if (b != patient && hasStampMarkerNear(document, blocks[b].lineIndex))
            practice = b;
    }
    for (qsizetype b = blocks.size() - 1; b >= 0 && practice < 0; --b) {
        if (b != patient)
            practice = b;
    }

    if (patient >= 0)
        writeBlock(data, u"patient"_s, blocks[patient]);
    if (practice >= 0) {
        writeBlock(data, u"office"_s, blocks[practice]);
        if (const auto name = officeNameFor(document, blocks[practice]))
            data.insert(u"office_name"_s, *name);
    }
}

// Collects up to two different doctors from top to bottom. A title or a specialty on the next line
// marks a line as a candidate; the name itself is then cut from the text as recognised, because
// the patterns need its capitals.
QStringList extractDoctors(const OcrDocument& document)
{
    static const QRegularExpression title = compiledPattern(u"(?:^|\\s)(?:dr|prof)\\."_s);
    static const QRegularExpression specialty = compiledPattern(
        u"facharzt|fachaerztin|arzt fuer|aerztin fuer|orthopaed|allgemeinmedizin|chirurg|durchgangsarzt|hausarzt|"
        u"praktischer arzt|zahnarzt|zahnaerztin"_s);
    static const QRegularExpression doctorWithTitle = compiledPattern(
        u"((?:Prof\\.\\s*)?Dr\\.\\s*(?:med\\.\\s*(?:dent\\.\\s*)?)?[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\\-]+"
        u"(?:\\s+[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\\-]+)*)"_s);
    // Without a title, at least two capitalised words are required, so a single word above a
    // specialty is not taken for a doctor.
    static const QRegularExpression doctorName =
        compiledPattern(u"([A-ZÄÖÜ][A-Za-zÄÖÜäöüß\\-]+(?:\\s+[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\\-]+)+)"_s);

    QStringList doctors;
    const QStringList& normalized = document.normalizedLines();
    for (int i = 0; i < document.size() && doctors.size() < 2; ++i) {
        const bool hasTitle = title.match(normalized[i]).hasMatch();
        const bool ownSpecialty = specialty.match(normalized[i]).hasMatch();
        const bool nextSpecialty = i + 1 < document.size() && specialty.match(normalized[i + 1]).hasMatch();
        if (!hasTitle && !(ownSpecialty || nextSpecialty))
            continue;
        // Without a title, a specialty line is no name; the name stands on the line above it.
        if (!hasTitle && ownSpecialty)
            continue;
        const QRegularExpressionMatch match =
            (hasTitle ? doctorWithTitle : doctorName).match(document.lines()[i].text.trimmed());
        if (!match.hasMatch())
            continue;
        const QString name = cleanPersonName(match.captured(1));
        // A doctor named twice in the same spelling, in a stamp and elsewhere, takes up only one
        // of the two places.
        if (name.size() >= 5 && name.size() <= 60 && !doctors.contains(name))
            doctors.append(name);
    }
    return doctors;
}

// The word boundary in the phone label keeps "Telefax" from being read as a phone label, while the
// fax label does match its ending.
void extractStampContact(const OcrDocument& document, QVariantMap& data)
{
    static const QRegularExpression phoneLabel = compiledPattern(u"(?:tel(?:efon)?|fon)\\b\\.?\\s*:?"_s, true);
    static const QRegularExpression faxLabel = compiledPattern(u"fax\\b\\.?\\s*:?"_s, true);
    if (const auto phone = contactNumberFor(document, phoneLabel))
        data.insert(u"office_phone"_s, *phone);
    if (const auto fax = contactNumberFor(document, faxLabel))
        data.insert(u"office_fax"_s, *fax);
}

} // namespace prescription_ocr
