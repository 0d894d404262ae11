/*
 * Finds dates in recognised text in two passes, one for day-first dates and one for ISO dates.
 * Both passes hand their captured texts to buildGermanDate, which turns look-alike letters into
 * digits, completes short years and rejects impossible dates. The accepted matches are then sorted
 * into text order. The patterns only propose candidates; whether a date exists is decided in
 * buildGermanDate alone.
 */
#include "app/utils/german_date_parsing.h"

#include <algorithm>

#include <QDate>
#include <QRegularExpression>

namespace {

// Captures day, month and year in that order. The look-behind and look-ahead stop a match from
// starting inside a word or number or from ending inside a longer number: "5.3.20245" gives
// nothing. The letters admitted here are fewer than those normalizeOcrDigits replaces, so S, B or
// Z in a date prevents a match.
const QRegularExpression& germanDatePattern()
{
    // Unicode \s as the recognised texts may carry any kind of blank.
    static const QRegularExpression pattern(
        QStringLiteral("(?<![0-9A-Za-z])([0-9OoIl|]{1,2})\\s?[.,/]\\s?([0-9OoIl|]{1,2})\\s?[.,/]\\s?"
                       "([0-9OoIl|]{2,4})(?![0-9])"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Captures year, month and day, the reverse of the German pattern, and admits plain digits only.
const QRegularExpression& isoDatePattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?<![0-9])([0-9]{4})-([0-9]{2})-([0-9]{2})(?![0-9])"));
    return pattern;
}

// A decimal integer with an optional sign; anything else gives none.
std::optional<int> readInteger(const QString& text)
{
    // Nine characters at most keep the value below the int limit, so toInt cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    const qsizetype digitsFrom = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    // A sign with no digits after it is not a number.
    if (digitsFrom == text.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    return text.toInt();
}

} // namespace

QString GermanDateMatch::toString() const
{
    return QStringLiteral("GermanDateMatch(") + raw + QStringLiteral(" → ") + formatGermanDate(date)
           + QLatin1Char(')');
}

QString normalizeOcrDigits(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u' ':
            // A blank is dropped without a replacement, so the result can be shorter than the
            // input and its indices do not map back.
            break;
        case u'O':
        case u'o':
        case u'Q':
            result.append(QLatin1Char('0'));
            break;
        case u'I':
        case u'l':
        case u'|':
        case u'!':
        case u'i':
            result.append(QLatin1Char('1'));
            break;
        case u'S':
        case u's':
            result.append(QLatin1Char('5'));
            break;
        case u'B':
            result.append(QLatin1Char('8'));
            break;
        case u'Z':
        case u'z':
            result.append(QLatin1Char('2'));
            break;
        default:
            // Surrogate halves never match a case above, so pairs pass through whole.
            result.append(c);
            break;
        }
    }
    return result;
}

int countRealDigits(const QString& text)
{
    return static_cast<int>(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

std::optional<DateTime> buildGermanDate(const QString& day, const QString& month, const QString& year,
                                        int referenceYear)
{
    // The normalised year is kept as text because its length, and not only its value, decides how
    // it is read.
    const QString yearText = normalizeOcrDigits(year);
    const auto dayValue = readInteger(normalizeOcrDigits(day));
    const auto monthValue = readInteger(normalizeOcrDigits(month));
    const auto yearValue = readInteger(yearText);
    if (!dayValue || !monthValue || !yearValue)
        return std::nullopt;

    int fullYear = *yearValue;
    // A year is taken literally only with three or more characters and a value of at least 100.
    // "024" has the value 24 and is treated like "24", while "202" stays 202 and fails the range
    // check below.
    if (!(yearText.size() > 2 && *yearValue >= 100)) {
        // The pivot is inclusive: with reference year 2026 it is 27, so "27" becomes 2027 and "28"
        // becomes 1928.
        const int pivot = referenceYear % 100 + 1;
        fullYear = *yearValue <= pivot ? 2000 + *yearValue : 1900 + *yearValue;
    }
    if (fullYear < 1900 || fullYear > 2035 || *monthValue < 1 || *monthValue > 12 || *dayValue < 1 || *dayValue > 31)
        return std::nullopt;
    // A date that would roll over (31 April, 29 February of a common year) does not exist.
    if (!QDate::isValid(fullYear, *monthValue, *dayValue))
        return std::nullopt;
    return DateTime::local(fullYear, *monthValue, *dayValue);
}

QList<GermanDateMatch> findGermanDates(const QString& text, int referenceYear)
{
    QList<GermanDateMatch> matches;
    auto german = germanDatePattern().globalMatch(text);
    while (german.hasNext()) {
        // At least three real digits are required across the whole match: "1.I.2O" has two and is
        // skipped, "1.I.20" has three and is read as 1 January 2020.
        const QRegularExpressionMatch m = german.next();
        // Look-alike letters alone (OI.OI.OI) are never a date.
        if (countRealDigits(m.captured(0)) < 3)
            continue;
        if (const auto date = buildGermanDate(m.captured(1), m.captured(2), m.captured(3), referenceYear))
            matches.append({*date, m.capturedStart(0), m.captured(0)});
    }
    auto iso = isoDatePattern().globalMatch(text);
    while (iso.hasNext()) {
        const QRegularExpressionMatch m = iso.next();
        // The groups are passed as 3, 2, 1 because the ISO pattern captures the year first.
        if (const auto date = buildGermanDate(m.captured(3), m.captured(2), m.captured(1), referenceYear))
            matches.append({*date, m.capturedStart(0), m.captured(0)});
    }
    // Each pass appends in text order, but all ISO matches follow all German ones; sorting by
    // start index interleaves them.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const GermanDateMatch& a, const GermanDateMatch& b) { return a.start < b.start; });
    return matches;
}

QString formatGermanDate(const DateTime& date)
{
    // Day and month are padded to two digits; the year is written as it is.
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

bool isPlausibleBirthDate(const DateTime& date, int minimumAgeYears, const DateTime& now)
{
    if (date.year() < 1915)
        return false;
    // The latest birth date allowed, itself included: on 5 March 2026 with a minimum of 18 years,
    // 5 March 2008 passes and 6 March 2008 does not. It is a local midnight, so a date on that day
    // with a later time fails.
    const DateTime latest = DateTime::local(now.year() - minimumAgeYears, now.month(), now.day());
    return !date.isAfter(latest);
}
