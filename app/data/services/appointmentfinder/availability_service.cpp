/*
 * Reads German availability text by rewriting it step by step into day tokens such as "#mo" and
 * time tokens such as "§09:00-12:00", then collecting the time ranges per weekday. The rewriting
 * steps run in a fixed order, because each relies on the tokens or the spacing the earlier ones
 * leave. The weekday ranges are then laid over the coming weeks from the clock's current time.
 * Shift schedules, which name dates instead of weekdays, take a separate path that shares only the
 * time rewriting, token reading and merging.
 */
#include "app/data/services/appointmentfinder/availability_service.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The position is the day index used throughout: 0 is Monday, 6 is Sunday. It is also the key of
// the map that parseAvailability returns.
constexpr std::array<const char16_t*, 7> kDayTokens{u"#mo", u"#di", u"#mi", u"#do", u"#fr", u"#sa", u"#so"};

struct WeekdayWord {
    const char16_t* word;
    int weekday; // 1 = Monday … 7 = Sunday
};

// Lower case, because the text is lowered before it is compared. Misspellings are listed one by
// one, since a word must equal an entry exactly to become a day token.
constexpr std::array<WeekdayWord, 30> kWeekdayWords{{
    {u"mo", 1}, {u"montag", 1}, {u"montags", 1}, {u"montgs", 1},
    {u"di", 2}, {u"dienstag", 2}, {u"dienstags", 2}, {u"dinstag", 2},
    {u"mi", 3}, {u"mittwoch", 3}, {u"mittwochs", 3}, {u"mitwoch", 3}, {u"mitwochs", 3},
    {u"do", 4}, {u"donnerstag", 4}, {u"donnerstags", 4},
    {u"fr", 5}, {u"freitag", 5}, {u"freitags", 5}, {u"fretags", 5}, {u"fretag", 5}, {u"freitgs", 5}, {u"freitg", 5},
    {u"sa", 6}, {u"samstag", 6}, {u"samstags", 6},
    {u"so", 7}, {u"sonntag", 7}, {u"sonntags", 7}, {u"sontag", 7},
}};

// The range is written without the leading "§", which fixTimes adds. Hours and minutes need two
// digits each, or parseTimeToken would not recognise the result.
struct DayTimeWord {
    const char16_t* word;
    const char16_t* range;
};

// In this order; equal lengths keep it when sorted longest first.
constexpr std::array<DayTimeWord, 15> kDayTimeWords{{
    {u"den ganzen tag", u"00:00-23:59"},
    {u"ganzen tag", u"00:00-23:59"},
    {u"früh morgens", u"06:00-08:00"},
    {u"morgens", u"06:00-10:00"},
    {u"vormittags", u"09:00-12:00"},
    {u"vormittag", u"09:00-12:00"},
    {u"nachmittags", u"14:00-18:00"},
    {u"nachmittag", u"14:00-18:00"},
    {u"späten nachmittag", u"16:00-18:00"},
    {u"mittags", u"12:00-14:00"},
    {u"mittag", u"12:00-14:00"},
    {u"spät abends", u"21:00-23:00"},
    {u"abends", u"18:00-22:00"},
    {u"abend", u"18:00-22:00"},
    {u"nachts", u"22:00-23:59"},
}};

// These are pattern fragments, not plain words: the first two carry their own word boundaries, the
// others also match inside longer words.
constexpr std::array<const char16_t*, 8> kWholeWeekPhrases{
    uR"(\bimmer\b)", uR"(\bflexibel\b)", u"die ganze woche", u"jeden tag",
    u"jede woche", u"an jedem wochentag", u"an jedem tag", u"wochentagen",
};

QRegularExpression compiled(const QString& pattern)
{
    return QRegularExpression(pattern);
}

QString alternation(QStringList words)
{
    // A pattern tries its alternatives from left to right, so the longest come first: "montags" is
    // tried before "montag" and "mo".
    std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (QString& word : words)
        word = QRegularExpression::escape(word);
    return words.join(u'|');
}

const QString& weekdayPattern()
{
    static const QString pattern = [] {
        QStringList words;
        for (const WeekdayWord& entry : kWeekdayWords)
            words << QString::fromUtf16(entry.word);
        return alternation(words);
    }();
    return pattern;
}

const QString& dayTimePattern()
{
    static const QString pattern = [] {
        QStringList words;
        for (const DayTimeWord& entry : kDayTimeWords)
            words << QString::fromUtf16(entry.word);
        return alternation(words);
    }();
    return pattern;
}

// The weekday token of a word of the weekday table, or none.
std::optional<QString> dayTokenOfWord(const QString& word)
{
    for (const WeekdayWord& entry : kWeekdayWords) {
        if (word == QStringView(entry.word))
            return QString::fromUtf16(kDayTokens[std::size_t(entry.weekday - 1)]);
    }
    return std::nullopt;
}

// 0 = "#mo" … 6 = "#so"; -1 for anything else.
int dayTokenIndex(QStringView word)
{
    for (std::size_t i = 0; i < kDayTokens.size(); ++i) {
        if (word == QStringView(kDayTokens[i]))
            return int(i);
    }
    return -1;
}

// Both ends are included: 2 to 4 gives "#mi #do #fr". A start after the end gives an empty text.
QString dayTokensFromTo(int from, int to)
{
    QStringList tokens;
    for (int i = from; i <= to; ++i)
        tokens << QString::fromUtf16(kDayTokens[std::size_t(i)]);
    return tokens.join(u' ');
}

// Unicode spaces the patterns' ASCII \s would miss become a blank.
QString blankUnicodeSpaces(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0x00a0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029
            || u == 0x202f || u == 0x205f || u == 0x3000 || u == 0xfeff)
            c = u' ';
    }
    return text;
}

// Every match replaced by what `replacement` makes of it; the text is read as it was before the step.
template<class Replacement>
QString replaceMapped(const QString& text, const QRegularExpression& pattern, Replacement replacement)
{
    QString result;
    result.reserve(text.size());
    // End of the last match; the text from here to the next match is copied unchanged.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += replacement(match);
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString collapseWhiteSpace(const QString& text)
{
    static const QRegularExpression whiteSpace = compiled(uR"(\s+)"_s);
    return QString(text).replace(whiteSpace, u" "_s).trimmed();
}

QStringList words(const QString& text)
{
    static const QRegularExpression whiteSpace = compiled(uR"(\s+)"_s);
    return text.split(whiteSpace, Qt::SkipEmptyParts);
}

// HH:MM from captured hour and minute texts (minute "00" when absent).
QString clockText(const QString& hour, const QString& minute)
{
    return pad2(hour) + u':' + (minute.isEmpty() ? u"00"_s : pad2(minute));
}

// A time token from a match whose groups 1-2 are the start and 3-4 the end.
QString fullTimeToken(const QRegularExpressionMatch& match)
{
    // Groups that did not take part are empty, so "9" to "12:30" becomes "§09:00-12:30".
    return u'§' + clockText(match.captured(1), match.captured(2)) + u'-' + clockText(match.captured(3), match.captured(4));
}

std::optional<TimeOfDay> validTime(int hour, int minute)
{
    // Only upper limits are checked, because the numbers come from matched digits and cannot be
    // negative.
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return TimeOfDay{hour, minute};
}

// A time token anywhere in the word; none when there is none, when a time is no time of day or when
// start and end are equal. An end before the start is cut to 23:59.
std::optional<TimeRange> parseTimeToken(const QString& word)
{
    static const QRegularExpression token = compiled(uR"(§(\d{2}):(\d{2})-(\d{2}):(\d{2}))"_s);
    const QRegularExpressionMatch match = token.match(word);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<TimeOfDay> start = validTime(match.captured(1).toInt(), match.captured(2).toInt());
    std::optional<TimeOfDay> end = validTime(match.captured(3).toInt(), match.captured(4).toInt());
    if (!start || !end || *start == *end)
        return std::nullopt;
    // "§20:00-02:00" becomes 20:00 to 23:59; nothing is carried into the next day.
    if (*end < *start)
        end = TimeOfDay{23, 59};
    return TimeRange{*start, *end};
}

// Sorted by start and merged: a range starting at or before the end of the last one (touching included)
// extends it. The input stays as it is.
QList<TimeRange> mergeTimeRanges(QList<TimeRange> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange& a, const TimeRange& b) {
        return a.start.minutesSinceMidnight() < b.start.minutesSinceMidnight();
    });
    QList<TimeRange> merged;
    for (const TimeRange& range : ranges) {
        if (!merged.isEmpty() && range.start.minutesSinceMidnight() <= merged.last().end.minutesSinceMidnight()) {
            // A range lying inside the last one must not shorten it: 08:00-18:00 followed by
            // 09:00-10:00 stays 08:00-18:00.
            if (range.end.minutesSinceMidnight() > merged.last().end.minutesSinceMidnight())
                merged.last().end = range.end;
        } else {
            merged.append(range);
        }
    }
    return merged;
}

} // namespace

// Only a single character gets a zero; empty and longer texts come back unchanged.
QString pad2(const QString& text)
{
    return text.size() == 1 ? u'0' + text : text;
}

// Turns weekday words into day tokens and drops what stands before the first of them. Expects
// dashes already set apart by blanks, as prepareForParsing does, so that both days of "mo-fr" are
// separate words.
QString AvailabilityService::fixDays(const QString& input)
{
    const QString& weekdays = weekdayPattern();
    const QString& dayTimes = dayTimePattern();
    static const QRegularExpression weekend = compiled(uR"(\bwochenende(n|s)?\b)"_s);
    static const QRegularExpression abbreviationDot = compiled(uR"(\b()"_s + weekdays + uR"()\.)"_s);
    static const QRegularExpression slashOrPlus = compiled(u"[/+]"_s);
    // "mo - vormittags" loses its dash here; otherwise fixDayRanges would take it for an open
    // range from Monday to Sunday.
    static const QRegularExpression dashBeforeDayTime
        = compiled(u'(' + weekdays + uR"()\s*-\s*()"_s + dayTimes + uR"()\b)"_s);
    // In "montag - und freitag" the dash stands for a left-out word. It has to go before the
    // fillers are removed, since "montag - freitag" would then read as a range of five days.
    static const QRegularExpression elidedDash
        = compiled(u'(' + weekdays + uR"()\s*-\s+(?=(?:und|oder|bzw\.?)\s))"_s);
    // Splits compounds such as "montagvormittag" into "montag vormittag", so that the weekday can
    // match the table and the day time is left for fixTimes.
    static const QRegularExpression gluedDayTime = compiled(u'(' + weekdays + u")("_s + dayTimes + uR"()\b)"_s);
    static const std::array<QRegularExpression, 5> fillers{
        compiled(uR"(\b(von|nur)\b)"_s), compiled(uR"(\bund\b)"_s), compiled(uR"(\boder\b)"_s),
        compiled(uR"(\bwieder\b)"_s), compiled(uR"(\bam\b)"_s),
    };

    QString text = blankUnicodeSpaces(input).toLower();
    text.replace(weekend, u"#sa #so"_s);
    text.replace(abbreviationDot, u"\\1 "_s);
    text.replace(slashOrPlus, u" "_s);
    text.replace(dashBeforeDayTime, u"\\1 \\2"_s);
    text.replace(elidedDash, u"\\1 "_s);
    text.replace(gluedDayTime, u"\\1 \\2"_s);
    for (const QRegularExpression& filler : fillers)
        text.replace(filler, QString());
    text.replace(u',', u' ');

    QStringList out;
    // A word outside the weekday table passes through unchanged, so times and phrases reach the
    // later steps.
    for (const QString& word : words(text))
        out << dayTokenOfWord(word).value_or(word);
    text = collapseWhiteSpace(out.join(u' '));

    // "ich kann montags 9 - 12" is cut to "#mo 9 - 12"; a time standing before the first day is
    // cut as well. Without a "#" the text stays whole, so that "jeden tag" or a bare time can
    // still be read later.
    const qsizetype firstDay = text.indexOf(u'#');
    if (firstDay >= 0)
        text = text.mid(firstDay).trimmed();
    return text;
}

// Spells out phrases for the whole week and day ranges as single day tokens. Works on the tokens
// of fixDays, so it has to run after it.
QString AvailabilityService::fixDayRanges(const QString& input)
{
    static const QString anyDay = u"(#mo|#di|#mi|#do|#fr|#sa|#so)"_s;
    static const std::vector<std::pair<QRegularExpression, QRegularExpression>> phrases = [] {
        std::vector<std::pair<QRegularExpression, QRegularExpression>> list;
        for (const char16_t* phrase : kWholeWeekPhrases) {
            const QString pattern = QString::fromUtf16(phrase);
            list.emplace_back(compiled(pattern), compiled(u"^(?:"_s + pattern + u")$"_s));
        }
        return list;
    }();
    static const QRegularExpression dayRange = compiled(anyDay + uR"(\s*(?:-|bis)\s*)"_s + anyDay);
    static const QRegularExpression dashBeforeNumber = compiled(anyDay + uR"(\s*-\s*(?=\d))"_s);
    static const QRegularExpression openRange = compiled(anyDay + uR"(\s*-(?!\s*(?:#|bis\b)))"_s);
    static const QString allDays = dayTokensFromTo(0, 6);

    QString text = blankUnicodeSpaces(input).toLower();
    for (const auto& [phrase, whole] : phrases) {
        // A text that is nothing but the phrase, such as "flexibel", also gets "ganzen tag", which
        // fixTimes turns into 00:00-23:59. Inside a longer text only the phrase is replaced, so
        // "jeden tag 9 - 12" keeps its time.
        if (whole.match(text.trimmed()).hasMatch())
            text = allDays + u" ganzen tag"_s;
        else
            text.replace(phrase, allDays);
    }
    // "#mo - #mi" and "#mo bis #mi" both become "#mo #di #mi". A pair running backwards, such as
    // "#fr - #mo", stays as written, and the open range below skips it because a day follows its
    // dash.
    text = replaceMapped(text, dayRange, [](const QRegularExpressionMatch& match) {
        const int from = dayTokenIndex(match.capturedView(1));
        const int to = dayTokenIndex(match.capturedView(2));
        // Ranges never wrap over Sunday.
        return from <= to ? dayTokensFromTo(from, to) : match.captured(0);
    });
    // In "#mo - 9" the dash only separates day and time. This has to come before the open range,
    // which would otherwise extend Monday to Sunday.
    text.replace(dashBeforeNumber, u"\\1 "_s);
    // A day with a dash and no second day runs to Sunday: "#do -" becomes "#do #fr #sa #so".
    text = replaceMapped(text, openRange, [](const QRegularExpressionMatch& match) {
        return dayTokensFromTo(dayTokenIndex(match.capturedView(1)), 6);
    });
    return text;
}

// Rewrites day times and clock times as "§HH:MM-HH:MM". The patterns run from the most specific to
// the loosest, and each leaves finished tokens alone, so moving a step changes what the later ones
// see.
QString AvailabilityService::fixTimes(const QString& input)
{
    static const QRegularExpression zwAbbreviation = compiled(uR"(\bzw\.)"_s);
    static const std::vector<std::pair<QRegularExpression, QString>> dayTimeWords = [] {
        std::vector<DayTimeWord> entries(kDayTimeWords.begin(), kDayTimeWords.end());
        // Longest first, so that "früh morgens" becomes 06:00-08:00 before "morgens" can claim its
        // second word for 06:00-10:00.
        std::stable_sort(entries.begin(), entries.end(), [](const DayTimeWord& a, const DayTimeWord& b) {
            return QStringView(a.word).size() > QStringView(b.word).size();
        });
        std::vector<std::pair<QRegularExpression, QString>> list;
        for (const DayTimeWord& entry : entries) {
            list.emplace_back(compiled(uR"(\b)"_s + QRegularExpression::escape(QString::fromUtf16(entry.word)) + uR"(\b)"_s),
                              u'§' + QString::fromUtf16(entry.range));
        }
        return list;
    }();
    // Two groups per time, hour and optional minute, so a pattern built from two times has the
    // groups 1 to 4 that fullTimeToken reads.
    static const QString time = uR"((\d{1,2})(?:[:.](\d{2}))?)"_s;
    // The bare blank is allowed as a separator because fixDays has already removed "und":
    // "zwischen 9 und 12" arrives as "zwischen 9  12".
    static const QRegularExpression between
        = compiled(uR"(zwischen\s+)"_s + time + uR"((?:\s*(?:und|bis|-)\s*|\s+))"_s + time);
    static const QRegularExpression fromToWords = compiled(time + uR"(\s+bis\s+)"_s + time);
    static const QRegularExpression fromOn = compiled(uR"((?:ab|nach)\s+)"_s + time);
    static const QRegularExpression until = compiled(uR"((?:bis|vor)\s+)"_s + time);
    static const QRegularExpression dashRange = compiled(time + uR"(\s*-\s*)"_s + time);
    // Skips digits inside a token or a larger time, numbers after "dem", "den" or "der", and
    // counts such as "2 mal" or "3 wochen".
    static const QRegularExpression loneNumber = compiled(
        uR"((?<![§\d:.\-])(?<!\b(?:dem|den|der)\s)\b(\d{1,2})(?:[:.](\d{2}))?\b(?![:.\-]))"
        uR"((?!\s*(?:tage?n?|termine?n?|mal|x|wochen?|monate?n?|jahre?n?|minuten?|min)\b))"_s);
    static const QRegularExpression leftovers = compiled(uR"(\bund\b|\bzwischen\b)"_s);

    QString text = blankUnicodeSpaces(input).toLower();
    // Removed first, so that "9 uhr bis 12 uhr" leaves only blanks between the numbers and "bis",
    // as the patterns below expect.
    text.remove(u"uhr"_s);
    text.replace(zwAbbreviation, u"zwischen"_s);
    for (const auto& [word, token] : dayTimeWords)
        text.replace(word, token);
    text = replaceMapped(text, between, fullTimeToken);
    // Has to run before the "bis" step below, which would read the end of "9 bis 12" as
    // 00:00-12:00.
    text = replaceMapped(text, fromToWords, fullTimeToken);
    text = replaceMapped(text, fromOn, [](const QRegularExpressionMatch& match) {
        return u'§' + clockText(match.captured(1), match.captured(2)) + u"-23:59"_s;
    });
    text = replaceMapped(text, until, [](const QRegularExpressionMatch& match) {
        return u"§00:00-"_s + clockText(match.captured(1), match.captured(2));
    });
    {
        const QString before = text;
        // The pattern also matches the inside of a finished token: in "§09:00-12:00" it finds
        // "09:00-12:00", and wrapping that again would double the "§".
        text = replaceMapped(before, dashRange, [&before](const QRegularExpressionMatch& match) {
            // Numbers right after "§" already belong to a time token.
            if (QStringView(before).left(match.capturedStart()).trimmed().endsWith(u'§'))
                return match.captured(0);
            return fullTimeToken(match);
        });
    }
    text = replaceMapped(text, loneNumber, [](const QRegularExpressionMatch& match) {
        const int hour = match.captured(1).toInt();
        const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
        // A lone number counts as a start time only from 6 to 22: "18" becomes "§18:00-23:59",
        // while "5" stays plain text.
        if (hour < 6 || hour > 22 || minute > 59)
            return match.captured(0);
        return u'§' + clockText(match.captured(1), match.captured(2)) + u"-23:59"_s;
    });
    // A word left between a day and its time would close the day's group in extendTimesToDayRange
    // before the time is reached.
    text.replace(leftovers, QString());
    return collapseWhiteSpace(text);
}

// Gives every day its own times: "#mo #di §09:00-12:00" becomes "#mo §09:00-12:00 #di
// §09:00-12:00". Days without a time get the whole day, and times without a day go to all seven
// days.
QString AvailabilityService::extendTimesToDayRange(const QString& input)
{
    QStringList output;
    QStringList days;
    QStringList times;
    const auto closeGroup = [&] {
        if (!days.isEmpty()) {
            const QString dayTimes = times.isEmpty() ? u"§00:00-23:59"_s : times.join(u' ');
            for (const QString& day : days)
                output << day + u' ' + dayTimes;
        } else if (!times.isEmpty()) {
            const QString dayTimes = times.join(u' ');
            for (const char16_t* day : kDayTokens)
                output << QString::fromUtf16(day) + u' ' + dayTimes;
        }
        days.clear();
        times.clear();
    };
    for (const QString& word : words(blankUnicodeSpaces(input))) {
        if (dayTokenIndex(word) >= 0) {
            // A day after a time starts a new group, while days in a row share the times that
            // follow: in "#mo #di §09:00-12:00 #fr" Friday does not get the morning.
            if (!times.isEmpty())
                closeGroup();
            days << word;
        } else if (word.startsWith(u'§')) {
            times << word;
        } else {
            // Other words end the group and stay in the text; parseAvailability passes over them.
            closeGroup();
            output << word;
        }
    }
    closeGroup();
    return output.join(u' ').trimmed();
}

QString AvailabilityService::prepareForParsing(const QString& text)
{
    QString spaced = blankUnicodeSpaces(text);
    // Done before any time token exists, so the dashes inside tokens stay tight and each token
    // remains one word.
    spaced.replace(u"-"_s, u" - "_s);
    return extendTimesToDayRange(fixTimes(fixDayRanges(fixDays(spaced))));
}

// The map is empty only when nothing is left of the text. Otherwise it holds all seven days, with
// an empty list where no usable time was found.
std::map<int, QList<TimeRange>> AvailabilityService::parseAvailability(const QString& text) const
{
    std::map<int, QList<TimeRange>> byDay;
    const QString prepared = prepareForParsing(text);
    if (prepared.isEmpty())
        return byDay;
    std::optional<int> currentDay;
    for (const QString& word : prepared.split(u' ')) {
        if (word.startsWith(u'#')) {
            // A "#" the user typed is no day token: skipped, the current day stays.
            const int day = dayTokenIndex(word);
            if (day >= 0) {
                currentDay = day;
                byDay[day];
            }
        } else if (word.startsWith(u'§') && currentDay) {
            // A token that names no valid range adds nothing, but its day stays current for the
            // tokens after it.
            if (const std::optional<TimeRange> range = parseTimeToken(word))
                byDay[*currentDay].append(*range);
        }
    }
    for (int day = 0; day < 7; ++day)
        byDay[day] = mergeTimeRanges(byDay[day]);
    return byDay;
}

QList<DateTimeRange> AvailabilityService::fetchAvailability(const QString& text, int numberOfWeeks) const
{
    QList<DateTimeRange> result;
    const std::map<int, QList<TimeRange>> byDay = parseAvailability(text);
    if (byDay.empty())
        return result;
    // Read once, so that all windows are measured against the same instant.
    const DateTime now = DateTime::now(clock_).toLocal();
    for (int offset = 0; offset < numberOfWeeks * 7; ++offset) {
        // The day number may run past the end of the month and carries over into the next.
        // Counting starts with today, so 20 weeks cover 140 days; zero or fewer weeks give no
        // windows.
        const DateTime date = DateTime::local(now.year(), now.month(), now.day() + offset);
        const auto found = byDay.find(date.weekday() - 1);
        if (found == byDay.end())
            continue;
        for (const TimeRange& range : found->second) {
            DateTime start = DateTime::local(date.year(), date.month(), date.day(), range.start.hour, range.start.minute);
            const DateTime end = DateTime::local(date.year(), date.month(), date.day(), range.end.hour, range.end.minute);
            // Drops today's windows that are already over, including one ending exactly now.
            if (!end.isAfter(now))
                continue;
            // A window in progress starts now: at 10:30, 09:00-12:00 becomes 10:30-12:00.
            if (start.isBefore(now))
                start = now;
            result.append(DateTimeRange{start, end});
        }
    }
    return result;
}

// Each part between commas, semicolons or line breaks needs its own date; a part without one is
// skipped. Weekday words are not interpreted here.
std::map<DateTime, QList<TimeRange>> AvailabilityService::parseShiftSchedule(const QString& text) const
{
    static const QRegularExpression separators = compiled(u"[,;\\n]"_s);
    static const QRegularExpression date = compiled(uR"((\d{1,2})\.(\d{1,2})(?:\.(\d{2,4}))?)"_s);
    static const QRegularExpression token = compiled(uR"(§\d{2}:\d{2}-\d{2}:\d{2})"_s);

    std::map<DateTime, QList<TimeRange>> byDate;
    const DateTime today = DateTime::now(clock_).toLocal().dateOnly();
    for (const QString& part : blankUnicodeSpaces(text).split(separators)) {
        const QString segment = part.trimmed();
        if (segment.isEmpty())
            continue;
        std::optional<QRegularExpressionMatch> dateMatch;
        QRegularExpressionMatchIterator it = date.globalMatch(segment);
        while (it.hasNext()) {
            QRegularExpressionMatch match = it.next();
            const int day = match.captured(1).toInt();
            const int month = match.captured(2).toInt();
            // Rules out times written with a dot: in "9.30-12 05.03." the match "9.30" has no
            // month 30, so the search goes on to "05.03".
            if (day >= 1 && day <= 31 && month >= 1 && month <= 12) {
                dateMatch = std::move(match);
                break;
            }
        }
        if (!dateMatch)
            continue;
        const int day = dateMatch->captured(1).toInt();
        const int month = dateMatch->captured(2).toInt();
        int year = today.year();
        if (!dateMatch->captured(3).isEmpty()) {
            year = dateMatch->captured(3).toInt();
            // A two-digit year belongs to this century: "27" becomes 2027.
            if (year < 100)
                year += 2000;
        } else if (DateTime::local(year, month, day).isBefore(today)) {
            // Compared as the date carries over (29.02. of a common year is 1 March), checked below.
            ++year;
        }
        // 31.02. names no day.
        if (!QDate(year, month, day).isValid())
            continue;
        const DateTime key = DateTime::local(year, month, day);

        QString rest = segment;
        // The date is taken out so that fixTimes cannot read its digits as times; the blank keeps
        // the text on either side apart.
        rest.replace(dateMatch->capturedStart(), dateMatch->capturedLength(), u" "_s);
        const QString times = fixTimes(rest);
        // Creates the entry before any time is found, so a date without a readable time is kept
        // with an empty list. A date named in several parts collects all its ranges here.
        QList<TimeRange>& ranges = byDate[key];
        QRegularExpressionMatchIterator tokens = token.globalMatch(times);
        while (tokens.hasNext()) {
            if (const std::optional<TimeRange> range = parseTimeToken(tokens.next().captured(0)))
                ranges.append(*range);
        }
        // Merged after each part, so ranges added to a date seen before are sorted in with the
        // earlier ones.
        ranges = mergeTimeRanges(ranges);
    }
    return byDate;
}
