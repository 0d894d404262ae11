/*
 * Builds calendar text from a list of events. Values are escaped or formatted first, then each
 * finished line goes through the folding step, which measures it in UTF-8 octets and adds the line
 * end. Escaping has to come before folding, because it lengthens the text and turns line breaks
 * into plain characters. The organizer line is made once and repeated in each event.
 */
#include "app/data/services/appointmentfinder/ics_writer.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString icsUtc(const DateTime& value)
{
    // Converted before the fields are read, as the "Z" marks UTC: 1 May 2024 10:05, two hours
    // ahead of UTC, becomes "20240501T080500Z".
    const DateTime utc = value.toUtc();
    return u"%1%2%3T%4%5%6Z"_s.arg(utc.year(), 4, 10, QChar(u'0'))
        .arg(utc.month(), 2, 10, QChar(u'0'))
        .arg(utc.day(), 2, 10, QChar(u'0'))
        .arg(utc.hour(), 2, 10, QChar(u'0'))
        .arg(utc.minute(), 2, 10, QChar(u'0'))
        .arg(utc.second(), 2, 10, QChar(u'0'));
}

// Lines longer than 75 octets continue on lines starting with a blank; a UTF-8 sequence (and a surrogate
// pair) is never split.
void appendFolded(QString& out, const QString& line)
{
    // Octets on the current output line. 200 ASCII characters come out as 75, 74 and 51, the last
    // two lines each behind a blank.
    int octets = 0;
    int limit = 75;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        const bool pair = c.isHighSurrogate() && i + 1 < line.size();
        // UTF-8 size of the character: 1 for "a", 2 for "ä", 3 for "€", 4 for a surrogate pair.
        // Counting QChars would let lines with umlauts grow too long.
        const int width = pair ? 4 : c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        // Checked before the character is added, so one that does not fit moves to the next line
        // whole.
        if (octets + width > limit) {
            out += u"\r\n "_s;
            octets = 0;
            limit = 74; // the leading blank counts
        }
        out += c;
        // Takes the second half along and steps over it, so no fold can come between the two.
        if (pair)
            out += line[++i];
        octets += width;
    }
    out += u"\r\n"_s;
}

// "\\", ";", "," and line breaks escaped for a text value; other control characters become blanks.
QString escapeText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u';' || c == u',') {
            result += u'\\';
            result += c;
        } else if (c == u'\r') {
            // CR LF counts as one break; without the skip the LF would add a second one.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result += u"\\n"_s;
        } else if (c == u'\n') {
            result += u"\\n"_s;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            result += u' ';
        } else {
            result += c;
        }
    }
    return result;
}

// A parameter value in quotes: it may hold ";", ":" and ",", but no quote and no control character.
QString quotedParameter(const QString& value)
{
    QString result;
    // Quotes become apostrophes because a quote would end the parameter: Praxis "Mitte" is written
    // as "Praxis 'Mitte'".
    for (const QChar c : value.trimmed())
        result += c == u'"' ? u'\'' : (c.unicode() < 0x20 || c.unicode() == 0x7f) ? u' ' : c;
    return u'"' + result + u'"';
}

QString organizerLine(const IcsOrganizer& organizer)
{
    const QString address = organizer.address.trimmed();
    // An empty result tells the writer to leave the line out; a name alone is not enough.
    if (address.isEmpty())
        return {};
    const QString name = organizer.name.trimmed();
    return u"ORGANIZER"_s + (name.isEmpty() ? QString() : u";CN="_s + quotedParameter(name)) + u":mailto:"_s
           + address;
}

} // namespace

QString IcsWriter::write(const QList<IcsWriterEvent>& events, const DateTime& stamp, const IcsOrganizer& organizer)
{
    const QString organizerText = organizerLine(organizer);
    QString out;
    // All output goes through here, so every line is folded and ends in CR LF.
    const auto line = [&out](const QString& text) { appendFolded(out, text); };
    line(u"BEGIN:VCALENDAR"_s);
    line(u"VERSION:2.0"_s);
    line(u"PRODID:-//Lumrik//Praxis//DE"_s);
    line(u"CALSCALE:GREGORIAN"_s);
    line(u"METHOD:PUBLISH"_s);
    for (const IcsWriterEvent& event : events) {
        line(u"BEGIN:VEVENT"_s);
        line(u"UID:"_s + escapeText(event.uid));
        line(u"DTSTAMP:"_s + icsUtc(stamp));
        line(u"DTSTART:"_s + icsUtc(event.start));
        line(u"DTEND:"_s + icsUtc(event.end));
        line(u"SEQUENCE:"_s + QString::number(event.sequence));
        if (!organizerText.isEmpty())
            line(organizerText);
        line(u"SUMMARY:"_s + escapeText(event.summary));
        // A cancelled event is still written in full, as its UID is what ties it to the entry the
        // patient already has.
        line(event.cancelled ? u"STATUS:CANCELLED"_s : u"STATUS:CONFIRMED"_s);
        line(u"END:VEVENT"_s);
    }
    line(u"END:VCALENDAR"_s);
    return out;
}
