/*
 * Checks the calendar text that the writer produces, mainly by reading it back with the project's
 * own parser and comparing the events. Since a round trip alone would miss errors that writer and
 * parser share, the raw text is also checked for line endings, line length, UID, status and
 * organizer lines. The second test covers how an organizer's name and address become one line.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/data/services/appointmentfinder/ics_parser.h"
#include "app/data/services/appointmentfinder/ics_writer.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Builds the uid from the start time, so two events in one list need different starts to have
// different uids.
IcsWriterEvent writerEvent(const QString& summary, const DateTime& start, int minutes, bool cancelled = false)
{
    IcsWriterEvent event;
    event.uid = u"termin-1-%1@lumrik"_s.arg(start.microsecondsSinceEpoch());
    event.summary = summary;
    event.start = start;
    event.end = start.add(std::chrono::minutes(minutes));
    event.cancelled = cancelled;
    return event;
}

} // namespace

TEST(IcsWriter, WhatItWritesReadsBackAsWritten)
{
    const DateTime winter = DateTime::utc(2026, 1, 12, 8, 30);
    const DateTime summer = DateTime::local(2026, 7, 3, 14, 0);
    // Umlauts take two octets in UTF-8 and the emoji four, so folding must count octets, not
    // characters, and must not split a character between two lines.
    const QString longSummary = u"Termin: Physiotherapie Müller & Söhne – Krankengymnastik, Manuelle Therapie; "
                                "Lymphdrainage für Jörg Groß 🙂 mit Überlänge"_s;
    struct Case {
        const char* name;
        QList<IcsWriterEvent> events;
    } cases[] = {
        {"a plain event in UTC", {writerEvent(u"Termin: Praxis A"_s, winter, 30)}},
        {"a local summer time", {writerEvent(u"Termin"_s, summer, 45)}},
        {"separators, backslash and a line break",
         {writerEvent(u"Termin; Müller, Groß \\ Co\nZweite Zeile"_s, winter, 20)}},
        {"a long line with umlauts and an emoji", {writerEvent(longSummary, summer, 60)}},
        {"several events in order, a cancelled one among them",
         {writerEvent(u"Erster"_s, summer, 30), writerEvent(u"Abgesagt"_s, winter, 30, true),
          writerEvent(u"Dritter"_s, summer.addCalendarDays(7), 30)}},
        {"no event", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString written = IcsWriter::write(c.events, DateTime::utc(2026, 1, 1, 12),
                                                 IcsOrganizer{u"Praxis A"_s, u"praxis@example.de"_s});
        QList<IcsEvent> expected;
        // The parser returns local times, so the expected start and end are converted, also for
        // events given in UTC. A cancelled event is expected to read back like the others.
        for (const IcsWriterEvent& event : c.events)
            expected << IcsEvent{event.summary.trimmed(), event.start.toLocal(), event.end.toLocal()};
        EXPECT_EQ(IcsParser::parse(written), expected) << qPrintable(written);

        // Every line ends in CR LF and holds at most 75 octets.
        ASSERT_TRUE(written.endsWith(u"END:VCALENDAR\r\n"_s));
        // The text ends in CR LF, so the split leaves an empty last piece, which the loop skips. A
        // CR or LF still found inside a piece is a stray one, for example from an unescaped line
        // break in a summary.
        const QStringList lines = written.split(u"\r\n"_s);
        for (const QString& line : lines.first(lines.size() - 1)) {
            EXPECT_LE(line.toUtf8().size(), 75) << qPrintable(line);
            EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << qPrintable(line);
        }
        EXPECT_EQ(written.count(u"STATUS:CANCELLED"_s),
                  std::count_if(c.events.begin(), c.events.end(), [](const IcsWriterEvent& e) { return e.cancelled; }));
        for (const IcsWriterEvent& event : c.events)
            EXPECT_TRUE(written.contains(u"\r\nUID:"_s + event.uid + u"\r\n"_s));
        // One organizer line per event, and therefore none for the empty calendar.
        EXPECT_EQ(written.count(u"\r\nORGANIZER;CN=\"Praxis A\":mailto:praxis@example.de\r\n"_s), c.events.size());
    }
}

TEST(IcsWriter, OrganizerNameIsAQuotedParameter)
{
    const DateTime start = DateTime::utc(2026, 1, 12, 8, 30);
    // Inside quotes a semicolon, comma or colon may stay as it is, but a double quote would end
    // the value and becomes a single one. A line break in the name becomes a space. Without a name
    // the CN parameter is left out, and without an address the whole line.
    const struct {
        IcsOrganizer organizer;
        QString line; // empty: no organizer line
    } cases[] = {
        {{u"Physio; Müller, \"Groß\": Praxis"_s, u"praxis@example.de"_s},
         u"ORGANIZER;CN=\"Physio; Müller, 'Groß': Praxis\":mailto:praxis@example.de"_s},
        {{u"Praxis\nA"_s, u"praxis@example.de"_s}, u"ORGANIZER;CN=\"Praxis A\":mailto:praxis@example.de"_s},
        {{QString(), u"praxis@example.de"_s}, u"ORGANIZER:mailto:praxis@example.de"_s},
        {{u"Praxis A"_s, QString()}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.organizer.name.toStdString());
        const QString written = IcsWriter::write({writerEvent(u"Termin"_s, start, 30)}, start, c.organizer);
        // Joins folded lines again, so that the expected line is found wherever the writer broke
        // it. Works on a copy because remove changes the string in place.
        const QString unfolded = QString(written).remove(u"\r\n "_s);
        if (c.line.isEmpty())
            EXPECT_FALSE(written.contains(u"ORGANIZER"_s)) << qPrintable(written);
        else
            EXPECT_TRUE(unfolded.contains(u"\r\n"_s + c.line + u"\r\n"_s)) << qPrintable(written);
        // Whatever the organizer holds, the event itself must stay readable.
        EXPECT_EQ(IcsParser::parse(written).size(), 1);
    }
}
