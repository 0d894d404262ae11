/*
 * Reads events from calendar text in one pass over its unfolded lines. A begin marker opens an
 * event and clears the collected fields, property lines fill them, and the end marker appends the
 * event if it has a start. Summaries are unescaped, and date values are tried against fixed
 * patterns and become local times. Lines outside an event and values that cannot be read are
 * skipped, so a bad line costs only its own content.
 */
#include "app/data/services/appointmentfinder/ics_parser.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Unfolds continuation lines (a line starting with a blank or a tab continues the one before) and drops
// empty lines.
QStringList unfold(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    QStringList lines;
    for (const QStringView part : QStringView(text).split(u'\n')) {
        if (part.isEmpty())
            continue;
        // Only the first blank or tab is removed, as it belongs to the fold: "SUMMARY:Phy"
        // followed by " sio" gives "SUMMARY:Physio". Blanks after it are part of the text.
        if (part.front() == u' ' || part.front() == u'\t') {
            // A continuation with no line before it starts a line of its own, since there is no
            // last line to extend.
            if (lines.isEmpty())
                lines << part.mid(1).toString();
            else
                lines.last() += part.mid(1);
        } else {
            lines << part.toString();
        }
    }
    return lines;
}

QString unescapeText(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        // Moves past the escaped character, so an escaped backslash followed by "n" stays a
        // backslash and an "n" and does not turn into a line break.
        const QChar next = value[++i];
        result += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return result;
}

int number(const QRegularExpressionMatch& match, int group)
{
    // The groups hold two to four digits, so the conversion cannot overflow.
    return match.capturedView(group).toInt();
}

std::optional<DateTime> parseDateTime(const QString& key, const QString& rawValue)
{
    static const QRegularExpression wholeDate(uR"(^(\d{4})(\d{2})(\d{2})$)"_s);
    static const QRegularExpression anyDate(uR"((\d{4})(\d{2})(\d{2}))"_s);
    static const QRegularExpression dateTime(uR"(^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$)"_s);
    const QString value = rawValue.trimmed();

    // Eight digits alone are a full day and become its local midnight, whatever parameters the key
    // has.
    QRegularExpressionMatch match = wholeDate.match(value);
    if (match.hasMatch())
        return DateTime::local(number(match, 1), number(match, 2), number(match, 3));
    if (key.toUpper().contains(u"VALUE=DATE"_s)) {
        match = anyDate.match(value);
        if (match.hasMatch())
            return DateTime::local(number(match, 1), number(match, 2), number(match, 3));
    }
    match = dateTime.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    const int fields[6] = {number(match, 1), number(match, 2), number(match, 3),
                           number(match, 4), number(match, 5), number(match, 6)};
    // Group 7 is empty without the "Z". "20240501T080000Z" becomes 10:00 on a device two hours
    // ahead of UTC, while the same value without "Z" stays 8:00.
    if (match.capturedLength(7) > 0)
        return DateTime::utc(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]).toLocal();
    return DateTime::local(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

// Out-of-range fields carry over as the date-time type does; a value it cannot hold at all is no date.
std::optional<DateTime> readDateTime(const QString& key, const QString& value)
{
    try {
        return parseDateTime(key, value);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QList<IcsEvent> IcsParser::parse(const QString& text)
{
    QList<IcsEvent> events;
    bool inEvent = false;
    std::optional<QString> summary;
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    for (const QString& line : unfold(text)) {
        if (line == u"BEGIN:VEVENT") {
            // A second begin before the end drops the unfinished event.
            inEvent = true;
            summary.reset();
            start.reset();
            end.reset();
            continue;
        }
        if (line == u"END:VEVENT") {
            // The start is the one required field; a missing summary becomes "" and a missing end
            // stays empty.
            if (inEvent && start)
                events.append(IcsEvent{summary.value_or(QString()).trimmed(), *start, end});
            inEvent = false;
            continue;
        }
        if (!inEvent)
            continue;
        // Splits at the first colon, so later ones stay in the value: "SUMMARY:Kurs: Knie" gives
        // "Kurs: Knie".
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 1);
        // Parameters are cut off for the comparison only, so "DTSTART;TZID=Europe/Berlin" is found
        // as DTSTART; the full key still goes to the date reader.
        const QString name = key.section(u';', 0, 0).toUpper();
        if (name == u"SUMMARY") {
            summary = unescapeText(value);
        } else if (name == u"DTSTART") {
            // An unreadable value leaves an earlier start of the same event in place.
            if (std::optional<DateTime> parsed = readDateTime(key, value))
                start = parsed;
        } else if (name == u"DTEND") {
            if (std::optional<DateTime> parsed = readDateTime(key, value))
                end = parsed;
        }
    }
    // An event still open at the end of the text was not appended and is left out.
    return events;
}
