/*
 * Covers the way from the bytes of a calendar file to appointments matched with patients. The
 * parsing tests build small files as text, decode the bytes, parse them and compare the events as
 * strings in local wall time; the time zone test skips the byte decoding. The matching tests start
 * from ready-made events and a fake clock, and check which patient an event belongs to and which
 * times it ends up with. Damaged input is expected to lose single events or fields, not to make
 * the whole import fail.
 */
#include <random>

#include <gtest/gtest.h>

#include <QStringList>

#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/appointmentfinder/ics_parser.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using scheduling_test::localMicros;
using scheduling_test::wall;

namespace {

// A calendar file around the given event lines, with CR LF line ends.
QByteArray calendar(const QStringList& eventLines, bool closed = true)
{
    // With closed set to false the END:VCALENDAR line is left out, which imitates a file cut off
    // between events.
    QStringList lines{u"BEGIN:VCALENDAR"_s, u"VERSION:2.0"_s};
    lines << eventLines;
    if (closed)
        lines << u"END:VCALENDAR"_s;
    return (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
}

// The start and end are passed as whole property lines, so a case can vary parameters such as
// VALUE=DATE or TZID, or supply an unreadable value.
QStringList event(const QString& summary, const QString& start, const QString& end = {})
{
    QStringList lines{u"BEGIN:VEVENT"_s, u"SUMMARY:"_s + summary, start};
    if (!end.isEmpty())
        lines << end;
    lines << u"END:VEVENT"_s;
    return lines;
}

// "summary | start | end" in local wall time; "-" without an end.
QString text(const IcsEvent& event)
{
    return event.summary + u" | "_s + wall(event.start) + u" | "_s + (event.end ? wall(*event.end) : u"-"_s);
}

// Goes through decodeBytes first, as the byte order mark and Latin-1 cases depend on the decoding
// and not on the parser.
QStringList read(const QByteArray& bytes)
{
    QStringList events;
    for (const IcsEvent& event : IcsParser::parse(CalendarImportService::decodeBytes(bytes)))
        events << text(event);
    return events;
}

const QString kStart = u"DTSTART:20250310T083000"_s;
const QString kAt0830 = u"2025-03-10 08:30:00.000"_s;

} // namespace

TEST(CalendarFile, ReadsEventsAsWritten)
{
    struct Case {
        const char* name;
        QByteArray file;
        QStringList want;
    };
    const Case cases[] = {
        {"all-day date", calendar(event(u"KG"_s, u"DTSTART;VALUE=DATE:20250310"_s, u"DTEND;VALUE=DATE:20250311"_s)),
         {u"KG | 2025-03-10 00:00:00.000 | 2025-03-11 00:00:00.000"_s}},
        {"date with trailing characters", calendar(event(u"KG"_s, u"DTSTART;VALUE=DATE:20250310x"_s)),
         {u"KG | 2025-03-10 00:00:00.000 | -"_s}},
        {"time zone parameter read as local", calendar(event(u"KG"_s, u"DTSTART;TZID=America/New_York:20250310T083000"_s)),
         {u"KG | "_s + kAt0830 + u" | -"_s}},
        {"folded line", calendar({u"BEGIN:VEVENT"_s, u"SUMMARY:Krankengymnastik Jä"_s, u" ger"_s, kStart, u"END:VEVENT"_s}),
         {u"Krankengymnastik Jäger | "_s + kAt0830 + u" | -"_s}},
        {"escapes", calendar(event(uR"(Brandt\, Vera\; KG \x \\ Ende\)"_s, kStart)),
         {uR"(Brandt, Vera; KG x \ Ende\ | )"_s + kAt0830 + u" | -"_s}},
        {"escaped line break", calendar(event(uR"(Zeile 1\nZeile 2)"_s, kStart)),
         {u"Zeile 1\nZeile 2 | "_s + kAt0830 + u" | -"_s}},
        {"byte order mark", QByteArray("\xEF\xBB\xBF") + calendar(event(u"KG"_s, kStart)), {u"KG | "_s + kAt0830 + u" | -"_s}},
        {"Latin-1 bytes", calendar(event(u"J"_s, kStart)).replace("SUMMARY:J", "SUMMARY:J\xE4ger"),
         {u"Jäger | "_s + kAt0830 + u" | -"_s}},
        {"second begin drops the unfinished event",
         calendar(QStringList{u"BEGIN:VEVENT"_s, u"SUMMARY:Offen"_s, kStart} + event(u"KG"_s, kStart)),
         {u"KG | "_s + kAt0830 + u" | -"_s}},
        {"markers are case-sensitive", calendar({u"begin:vevent"_s, u"SUMMARY:Klein"_s, kStart, u"end:vevent"_s}), {}},
        {"properties are not", calendar({u"BEGIN:VEVENT"_s, u"summary;LANGUAGE=de:KG"_s, u"dtstart:20250310T083000"_s,
                                         u"END:VEVENT"_s}),
         {u"KG | "_s + kAt0830 + u" | -"_s}},
        {"no start", calendar(event(u"KG"_s, u"DTSTART:morgen"_s)), {}},
        {"unreadable end", calendar(event(u"KG"_s, kStart, u"DTEND:später"_s)), {u"KG | "_s + kAt0830 + u" | -"_s}},
        {"no summary", calendar({u"BEGIN:VEVENT"_s, kStart, u"END:VEVENT"_s}), {u" | "_s + kAt0830 + u" | -"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.file), c.want);
    }
}

TEST(CalendarFileTz, UtcTimesBecomeLocal)
{
    const QList<IcsEvent> events = IcsParser::parse(QString::fromUtf8(calendar(event(u"KG"_s, u"DTSTART:20250310T083000Z"_s))));
    ASSERT_EQ(events.size(), 1);
    // Compares moments, not wall times, so the check holds in whatever zone the test runs.
    EXPECT_TRUE(events[0].start.isAtSameMomentAs(DateTime::utc(2025, 3, 10, 8, 30)));
    // The parser must hand out local values, because later steps work with wall times.
    EXPECT_FALSE(events[0].start.isUtc());
    // Wall times of the file stay wall times across the clock changes.
    const QList<IcsEvent> spring = IcsParser::parse(
        QString::fromUtf8(calendar(event(u"KG"_s, u"DTSTART:20250330T093000"_s, u"DTEND:20251026T093000"_s))));
    ASSERT_EQ(spring.size(), 1);
    // In a zone with the European clock changes, 30 March lacks an hour and 26 October has one
    // more. Counting nine and a half hours from midnight would give 10:30 and 08:30 instead of
    // 09:30.
    EXPECT_EQ(wall(spring[0].start), u"2025-03-30 09:30:00.000"_s);
    EXPECT_EQ(wall(*spring[0].end), u"2025-10-26 09:30:00.000"_s);
}

// The parser has to come back with the readable events, however damaged the input is.
TEST(CalendarFile, BrokenFilesGiveWhatCanBeRead)
{
    const QByteArray one = calendar(event(u"KG"_s, kStart));
    // A fixed seed gives the same noise on every run, so a failure can be reproduced.
    std::mt19937 random(20250310);
    QByteArray noise(64 * 1024, '\0');
    for (char& byte : noise)
        byte = char(random() & 0xff);
    // Each begin discards the open event before it, and as no end follows, the expected count is
    // 0.
    QByteArray manyBegins;
    for (int i = 0; i < 100'000; ++i)
        manyBegins += "BEGIN:VEVENT\r\n";

    struct Case {
        const char* name;
        QByteArray file;
        int events; // -1: any number
    };
    // The replacements work on copies because QByteArray::replace changes the array in place. The
    // NUL row passes the length 12, since the constructor would otherwise stop at the first NUL
    // byte. In the row cut inside an event, the complete event survives and the one without
    // END:VEVENT is lost.
    const Case cases[] = {
        {"no END:VCALENDAR", calendar(event(u"KG"_s, kStart), false), 1},
        {"lone CR line ends", QByteArray(one).replace("\r\n", "\r"), 1},
        {"10 MB summary", calendar(event(QString(10 * 1024 * 1024, u'x'), kStart)), 1},
        {"invalid UTF-8", QByteArray(one).replace("SUMMARY:KG", "SUMMARY:K\xC3\x28G"), 1},
        {"NUL bytes", QByteArray(one).replace("SUMMARY:KG", QByteArray("SUMMARY:K\0G\0", 12)), 1},
        {"cut inside an event", one + QByteArray("BEGIN:VEVENT\r\nSUMMARY:Halb\r\nDTSTART:2025"), 1},
        {"100 000 begins", manyBegins, 0},
        {"random bytes", noise, -1},
        {"empty", QByteArray(), 0},
        {"byte order mark alone", QByteArray("\xEF\xBB\xBF"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<IcsEvent> events = IcsParser::parse(CalendarImportService::decodeBytes(c.file));
        // For the random bytes it is enough that decoding and parsing return; how many events turn
        // up by chance is not checked.
        if (c.events >= 0) {
            EXPECT_EQ(events.size(), c.events);
        }
    }
}

TEST(CalendarMatching, FindsThePatientByWholeNames)
{
    // Monday 10 March 2025, noon.
    const FakeClock clock(localMicros(2025, 3, 10, 12));
    // Matching works from the events and patients passed in, so these tests need no entity service
    // and pass null.
    const CalendarImportService service(nullptr, clock);
    const auto patient = [](qint64 id, const char* first, const char* last) {
        Patient p;
        p.id = id;
        p.firstName = QString::fromUtf8(first);
        p.lastName = QString::fromUtf8(last);
        return p;
    };
    struct Case {
        const char* summary;
        std::vector<Patient> patients;
        const char* want; // the matched name, "" when unmatched
    };
    const std::vector<Patient> brandts{patient(1, "Ida", "Brandt"), patient(2, "Vera", "Brandt")};
    // A surname alone is enough if it fits one patient; "KG Brandt" fits both Ida and Vera and
    // stays unmatched. "Motte" contains "Ott", but not as a whole word. Umlauts and their
    // two-letter spelling match in both directions. The last row lists the same patient id twice,
    // which counts as one person and not as an ambiguity.
    const Case cases[] = {
        {"KG Vera Brandt", brandts, "Vera Brandt"},
        {"KG Brandt", brandts, ""},
        {"KG BRANDT, Ida", brandts, "Ida Brandt"},
        {"Jäger", {patient(3, "Lena", "Jaeger")}, "Lena Jaeger"},
        {"Jaeger MT", {patient(3, "Lena", "Jäger")}, "Lena Jäger"},
        {"Motte", {patient(4, "Otto", "Ott")}, ""},
        {"KG Ott", {patient(4, "Otto", "Ott")}, "Otto Ott"},
        {"KG von der Heide", {patient(5, "", "von der Heide")}, "von der Heide"},
        {"", brandts, ""},
        {"KG Brandt", {patient(1, "Ida", "Brandt"), patient(1, "Ida", "Brandt")}, "Ida Brandt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        const CalendarMatchResult result
            = service.matchEvents({IcsEvent{QString::fromUtf8(c.summary), DateTime::local(2025, 3, 11, 9), std::nullopt}}, c.patients);
        const QString want = QString::fromUtf8(c.want);
        // Stops the test on a wrong size, because the name check below reads the first element.
        ASSERT_EQ(result.matched.size(), want.isEmpty() ? 0 : 1);
        EXPECT_EQ(result.unmatchedCount, want.isEmpty() ? 1 : 0);
        if (!want.isEmpty()) {
            EXPECT_EQ(result.matched[0].patientName, want);
        }
    }
}

TEST(CalendarMatching, TakesFutureEventsWithAUsableEnd)
{
    const FakeClock clock(localMicros(2025, 3, 10, 12));
    const CalendarImportService service(nullptr, clock);
    Patient vera;
    vera.id = 2;
    vera.firstName = u"Vera"_s;
    vera.lastName = u"Brandt"_s;
    const DateTime nine = DateTime::local(2025, 3, 11, 9);
    // The first three events have no end, an end equal to the start, and an end before the start.
    // All three get the fallback length of 15 minutes, so 09:00 becomes 09:00-09:15.
    const QList<IcsEvent> events{
        {u"Brandt"_s, nine, std::nullopt},
        {u"Brandt"_s, nine, nine},
        {u"Brandt"_s, nine, DateTime::local(2025, 3, 11, 8)},
        {u"Brandt"_s, nine, DateTime::local(2025, 3, 11, 9, 45)},
        {u"Brandt"_s, DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 11)}, // all day today
        {u"Brandt"_s, DateTime::local(2025, 3, 10, 8), std::nullopt},            // earlier today: still taken
        {u"Brandt"_s, DateTime::local(2025, 3, 9, 23, 59), std::nullopt},        // yesterday: not counted
        {QString(), nine, std::nullopt},                                          // no summary: unmatched
    };
    const CalendarMatchResult result = service.matchEvents(events, {vera});
    QStringList got;
    for (const MatchedAppointment& match : result.matched)
        got << wall(match.start) + u" / "_s + wall(match.end);
    // The cut-off is the start of today, not the current time: at noon on 10 March the event from
    // 08:00 is still taken. The order of the input is kept.
    EXPECT_EQ(got, (QStringList{u"2025-03-11 09:00:00.000 / 2025-03-11 09:15:00.000"_s,
                                u"2025-03-11 09:00:00.000 / 2025-03-11 09:15:00.000"_s,
                                u"2025-03-11 09:00:00.000 / 2025-03-11 09:15:00.000"_s,
                                u"2025-03-11 09:00:00.000 / 2025-03-11 09:45:00.000"_s,
                                u"2025-03-10 00:00:00.000 / 2025-03-11 00:00:00.000"_s,
                                u"2025-03-10 08:00:00.000 / 2025-03-10 08:15:00.000"_s}));
    // Of the eight events six match, and the one without a summary is counted here. Yesterday's
    // event appears in neither number.
    EXPECT_EQ(result.unmatchedCount, 1);
    EXPECT_EQ(result.matched[0].patientId, 2);
}
