/*
 * Filters patient lists by typed text and conditions, and holds the related name, birth date and
 * insurer matching rules. PatientSearchIndex joins each patient's normalised texts into one long
 * string at construction; matching() splits the query into tokens and tests them against each
 * patient's slice of that string. Stored texts and queries both go through normalizeForSearch,
 * which is what makes them comparable, so a change there affects the search, the duplicate keys
 * and the insurer matching together.
 */
#include "app/data/services/patients/patient_search.h"

#include <utility>

#include <QRegularExpression>
#include <QStringList>

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

bool isLeapYear(int year)
{
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Lower case, umlauts and ß spelt out, every run of characters other than a-z and 0-9 one blank, trimmed.
QString normalizeInsurerText(const QString& text)
{
    // Runs on text already lower-cased and with umlauts spelt out, so only other characters become
    // blanks: "Müller & Söhne" turns into "mueller & soehne" and then "mueller soehne".
    static const QRegularExpression others(u"[^a-z0-9]+"_s);
    return normalizeForSearch(text).replace(others, u" "_s).trimmed();
}

QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

QString normalizeForSearch(const QString& text)
{
    // Lower-casing comes first so that the replacements below need only the small umlauts; a
    // capital "Ä" has become "ä" by then.
    QString normalized = text.toLower();
    normalized.replace(u'ä', u"ae"_s);
    normalized.replace(u'ö', u"oe"_s);
    normalized.replace(u'ü', u"ue"_s);
    normalized.replace(u'ß', u"ss"_s);
    return normalized;
}

QString digitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

PatientSearchIndex::PatientSearchIndex(std::vector<PatientWithDetails> patients) : patients_(std::move(patients))
{
    // One more start than there are patients, because the end of the last slice is stored as well.
    starts_.reserve(patients_.size() + 1);
    phoneDigits_.reserve(patients_.size());
    for (const PatientWithDetails& entry : patients_) {
        const Patient& patient = entry.patient;
        const QString phone = patient.phoneNumber.value_or(QString());
        QStringList texts{
            patient.formattedName(),
            patient.formattedAddress(),
            patient.birthDate ? DateTimeFormatting::formattedDate(*patient.birthDate) : QString(),
            patient.email.value_or(QString()),
            phone,
        };
        for (const PreviousName& name : patient.previousNamesList())
            texts << (name.firstName + u' ' + name.lastName).trimmed();
        // The start is taken before this patient's text is appended, so it is also the end of the
        // previous patient's slice.
        starts_.push_back(texts_.size());
        texts_ += normalizeForSearch(texts.join(u'\n'));
        phoneDigits_.push_back(digitsOnly(phone));
        // The bare digits join the searchable text too, so "0151234" finds a number stored as
        // "0151 234". The line break before them closes the last joined text and the one after
        // them closes the slice.
        texts_ += u'\n' + phoneDigits_.back() + u'\n';
    }
    starts_.push_back(texts_.size());
}

std::vector<std::size_t> PatientSearchIndex::matching(const QString& query, bool birthday, bool hasNextAppointment,
                                                      const QSet<qint64>& therapistIds, const Clock& clock) const
{
    // Read once, so all patients in this pass are judged against the same moment.
    const DateTime now = DateTime::now(clock);
    static const QRegularExpression blanks(u"\\s+"_s);
    // A blank query gives no tokens, and holdsEveryToken then accepts every patient.
    const QStringList tokens = query.trimmed().isEmpty() ? QStringList()
                                                         : normalizeForSearch(query).split(blanks, Qt::SkipEmptyParts);
    QStringList tokenDigits;
    for (const QString& token : tokens)
        tokenDigits << digitsOnly(token);
    const auto holdsEveryToken = [&](std::size_t i) {
        // A view into texts_, so no text is copied per patient.
        const QStringView texts = QStringView(texts_).mid(starts_[i], starts_[i + 1] - starts_[i]);
        for (qsizetype k = 0; k < tokens.size(); ++k) {
            if (texts.contains(tokens[k]))
                continue;
            // Catches phone numbers typed with other separators: "0151/23" is not in the text, but
            // its digits "015123" are in "0151234567". At least three digits are required,
            // otherwise a token such as "a1" would match nearly any number holding a 1.
            if (tokenDigits[k].size() >= 3 && phoneDigits_[i].contains(tokenDigits[k]))
                continue;
            return false;
        }
        return true;
    };

    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < patients_.size(); ++i) {
        const PatientWithDetails& entry = patients_[i];
        // The conditions run before the text test, so patients they rule out cost no string
        // search.
        if (birthday && !(entry.patient.birthDate && isBirthdayOnDay(*entry.patient.birthDate, now)))
            continue;
        // While a therapist filter is set, a patient without a therapist, or whose therapist has
        // no id, is left out.
        if (!therapistIds.isEmpty()
            && !(entry.therapist && entry.therapist->id && therapistIds.contains(*entry.therapist->id)))
            continue;
        if (hasNextAppointment && !(entry.nextAppointment && entry.nextAppointment->start.isAfter(now)))
            continue;
        if (holdsEveryToken(i))
            positions.push_back(i);
    }
    return positions;
}

std::vector<PatientWithDetails> applyPatientFilter(const std::vector<PatientWithDetails>& patients,
                                                   const QString& query, bool birthday, bool hasNextAppointment,
                                                   const QSet<qint64>& therapistIds, const Clock& clock)
{
    // The index takes its own copy of the list, and the positions below refer to that copy.
    const PatientSearchIndex index(patients);
    std::vector<PatientWithDetails> matching;
    for (std::size_t position : index.matching(query, birthday, hasNextAppointment, therapistIds, clock))
        matching.push_back(index.patients()[position]);
    return matching;
}

bool isBirthdayOnDay(const DateTime& birthDate, const DateTime& day)
{
    if (birthDate.month() == day.month() && birthDate.day() == day.day())
        return true;
    // For a birth date of 29 February this is true on 28 February 2023, but false on 28 February
    // 2024, which has its own 29th.
    return birthDate.month() == 2 && birthDate.day() == 29 && day.month() == 2 && day.day() == 28
           && !isLeapYear(day.year());
}

QSet<QString> duplicateNameKeys(const Patient& patient)
{
    const auto key = [](const QString& first, const QString& last) {
        // The bar keeps the parts apart: without it "Jo" "Hansen" and "Joh" "Ansen" would share a
        // key. Normalising makes "Müller" and "Mueller" the same key.
        return normalizeForSearch(first.trimmed()) + u'|' + normalizeForSearch(last.trimmed());
    };
    QSet<QString> keys{key(patient.firstName, patient.lastName)};
    for (const PreviousName& name : patient.previousNamesList())
        keys.insert(key(name.firstName, name.lastName));
    return keys;
}

DateTime normalizeBirthCentury(const DateTime& date, const Clock& clock)
{
    const int currentYear = DateTime::now(clock).year();
    const int year = date.year();
    if (year >= 1900 && year <= currentYear)
        return date;
    // The remainder of a negative year is negative in C++; adding 100 and taking the remainder
    // again brings it into 0 to 99, so -1 gives 99.
    const int twoDigits = ((year % 100) + 100) % 100;
    // With 2025 as the current year, 25 becomes 2025 and 58 becomes 1958, since 2058 is still
    // ahead. A year such as 2058 or 1890 takes the same path and becomes 1958 or 1990.
    const int newYear = 2000 + twoDigits <= currentYear ? 2000 + twoDigits : 1900 + twoDigits;
    return DateTime::local(newYear, date.month(), date.day());
}

int ageInYears(const DateTime& birthDate, const Clock& clock)
{
    const DateTime now = DateTime::now(clock);
    int age = now.year() - birthDate.year();
    // The difference of the years counts this year's birthday as reached; it is taken back while
    // that day is ahead. Born 10 May 1990, on 9 May 2025: 35 becomes 34.
    if (now.month() < birthDate.month() || (now.month() == birthDate.month() && now.day() < birthDate.day()))
        --age;
    return age;
}

QString ageSuffix(const DateTime& birthDate, const Clock& clock)
{
    const int age = ageInYears(birthDate, clock);
    if (age < 0)
        return {};
    if (age == 1)
        return u" (1 Jahr)"_s;
    return u" ("_s + QString::number(age) + u" Jahre)"_s;
}

std::optional<AccidentInsurer> matchAccidentInsurer(const std::optional<QString>& scannedText,
                                                    const std::vector<AccidentInsurer>& insurers)
{
    const QString text = normalizeInsurerText(scannedText.value_or(QString()));
    if (text.size() < 3)
        return std::nullopt;

    // Pointers into the caller's vector, valid for the length of this call; the result is returned
    // as a copy.
    std::vector<const AccidentInsurer*> candidates;
    for (const AccidentInsurer& insurer : insurers) {
        if (!insurer.deleted)
            candidates.push_back(&insurer);
    }
    // Codes are tried before names, and the first insurer in list order whose code occurs wins,
    // with no check for a second one.
    for (const AccidentInsurer* insurer : candidates) {
        const QString ik = trimmedOrEmpty(insurer->ik);
        if (ik.size() >= 9 && text.contains(ik))
            return *insurer;
    }

    std::vector<const AccidentInsurer*> equal;
    std::vector<const AccidentInsurer*> partial;
    for (const AccidentInsurer* insurer : candidates) {
        const QString name = normalizeInsurerText(insurer->name);
        if (name == text)
            equal.push_back(insurer);
        // The minimum length keeps short names from matching inside unrelated words, and keeps out
        // an empty name, which every text contains.
        if (name.size() >= 6 && (text.contains(name) || name.contains(text)))
            partial.push_back(insurer);
    }
    // A single equal name wins even when several partial ones exist. Two equal names of six or
    // more characters are both in partial as well, so they end in no match instead of a guess.
    if (equal.size() == 1)
        return *equal.front();
    if (partial.size() == 1)
        return *partial.front();
    return std::nullopt;
}
