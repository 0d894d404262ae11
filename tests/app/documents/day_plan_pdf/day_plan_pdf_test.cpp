// The printed day plan: how columns go onto pages, the header's counts, names and tile texts by the room they
// have, the grid's labels, its colours read back as pixels, and the print service's file name and clock.

#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QRegularExpression>

#include "app/data/documents/day_plan_pdf/day_plan_pdf_renderer.h"
#include "app/data/documents/day_plan_pdf/day_plan_pdf_service.h"
#include "app/data/entities/calendar_day_note.h"
#include "tests/app/documents/day_plan_pdf/day_plan_sample.h"
#include "tests/app/documents/signed_documents_world.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using day_plan_test::appointment;
using day_plan_test::at;
using day_plan_test::planDay;
using day_plan_test::therapist;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::isNearColour;
using documents_test::sampleOffice;
using lumrik::test::PdfProbe;
using lumrik::test::PdfWord;

namespace {

// The initials differ, so up to seven therapists stay distinguishable even in the short form "A.
// Sommerfeld".
const QStringList kFirstNames{u"Anna"_s, u"Ben"_s, u"Clara"_s, u"David"_s, u"Eva"_s, u"Felix"_s, u"Greta"_s};

// Ids start at 1, so appointment(1, ...) belongs to Anna, and the colour index is the position.
// Names repeat after seven therapists.
std::vector<TherapistWithDetails> team(int count)
{
    std::vector<TherapistWithDetails> therapists;
    for (int i = 0; i < count; ++i)
        therapists.push_back(therapist(i + 1, kFirstNames[i % kFirstNames.size()], u"Sommerfeld"_s, i));
    return therapists;
}

// Created at 12:00, which the header prints and which divides past tiles from coming ones. Without
// a logo argument the plan has no picture.
DayPlanPdfData plan(const std::vector<TherapistWithDetails>& therapists,
                    const std::vector<AppointmentWithDetails>& appointments = {}, Office office = sampleOffice(),
                    std::optional<QByteArray> logo = std::nullopt)
{
    return buildDayPlanPdfData({.appointments = appointments,
                                .createdAt = at(12, 0),
                                .date = planDay(),
                                .logoBytes = std::move(logo),
                                .office = std::move(office),
                                .schedulingMode = SchedulingMode::roster,
                                .therapists = therapists});
}

QByteArray render(const DayPlanPdfData& data)
{
    return DayPlanPdfRenderer().buildPdf(data);
}

// Writes the first page at 110 dpi as a picture for a person to look at; nothing is asserted about
// it.
void saveReview(const QByteArray& pdf, const QString& name)
{
    const PdfProbe probe(pdf);
    probe.render(0, 110).save(documents_test::screenshotPath(name));
}

} // namespace

TEST(DayPlanPdf, ColumnsAreSpreadEvenlyOverPages)
{
    struct Case {
        int columns;
        QList<int> pages;
    };
    // 531.28 points is the A4 width of 595.28 less a margin of 32 on both sides, and six columns
    // fit into it. Seven need two pages, and 7 / 2 rounded up gives 4 and 3. Thirteen need three,
    // and 13 / 3 rounded up gives 5, 5 and the remaining 3. No columns still give one empty page.
    const QList<Case> cases{{0, {0}}, {6, {6}}, {7, {4, 3}}, {13, {5, 5, 3}}};
    for (const Case& c : cases) {
        QList<DayPlanColumn> columns(c.columns);
        QList<int> sizes;
        for (const QList<DayPlanColumn>& page : splitDayPlanColumns(columns, 531.28))
            sizes << int(page.size());
        EXPECT_EQ(sizes, c.pages) << c.columns << " columns";
    }
}

TEST(DayPlanPdf, TileTextByTheRoomItHas)
{
    // Full and short title differ, as do the time label and its start, so each expected line shows
    // which form was picked.
    DayPlanEntry entry{.timeLabel = u"09:00 – 10:00"_s,
                       .title = u"Erika Mustermann"_s,
                       .shortTitle = u"E. Mustermann"_s,
                       .treatments = u"KG"_s,
                       .room = u"Raum 2"_s,
                       .statusLabel = u"Geplant"_s,
                       .isHomeVisit = true};
    struct Case {
        double height;
        double laneWidth;
        // Text, font size, bold, and the number of lines the text may take.
        QList<DayPlanTileLine> lines;
    };
    // Sizes are in points. At height 10 there is no text, at 12 only the short title, and at 30
    // the full title with the start time alone. Height 55 allows a two-line title, the whole time
    // range and the treatments, and 70 adds room, home visit and status joined in one line. The
    // last case has the height of the third but a lane of 61.9, where the short title replaces the
    // full one.
    const QList<Case> cases{
        {10, 80, {}},
        {12, 80, {{u"E. Mustermann"_s, 6.5, true, 1}}},
        {30, 80, {{u"Erika Mustermann"_s, 7, true, 1}, {u"09:00"_s, 6, false, 1}}},
        {55, 80, {{u"Erika Mustermann"_s, 7.5, true, 2}, {u"09:00 – 10:00"_s, 6, false, 1}, {u"KG"_s, 6, false, 1}}},
        {70, 80,
         {{u"Erika Mustermann"_s, 7.5, true, 2}, {u"09:00 – 10:00"_s, 6, false, 1}, {u"KG"_s, 6, false, 1},
          {u"Raum 2 · Hausbesuch · Geplant"_s, 6, false, 1}}},
        {30, 61.9, {{u"E. Mustermann"_s, 7, true, 1}, {u"09:00"_s, 6, false, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayPlanTileLines(entry, c.height, c.laneWidth), c.lines) << c.height << " / " << c.laneWidth;

    entry.kind = DayPlanEntryKind::blocker;
    // The same size as the second case above, whose title is bold for an ordinary appointment.
    EXPECT_FALSE(dayPlanTileLines(entry, 12, 80).first().bold) << "blockers are not bold";
}

TEST(DayPlanPdf, PagesHeadersAndColumnNames)
{
    const PdfProbe seven(render(plan(team(7), {appointment(1, at(9, 0), at(10, 0))})));
    // Page 1 is read below, so a missing second page must end the test here.
    ASSERT_EQ(seven.pageCount(), 2);
    // The sheet label gives the columns on this page out of all of them, matching the 4 and 3
    // split.
    EXPECT_TRUE(seven.find(0, u"1. Blatt (4 von 7)"_s)) << seven.text(0).toStdString();
    EXPECT_TRUE(seven.find(1, u"2. Blatt (3 von 7)"_s));
    EXPECT_TRUE(seven.find(0, u"Tagesplan"_s));
    EXPECT_TRUE(seven.find(0, u"Donnerstag, 05.03.2026"_s));
    EXPECT_TRUE(seven.find(0, u"05.03.2026 12:00"_s)) << "Stand: the creation time";
    const auto count = seven.find(0, u"Termine:"_s);
    ASSERT_TRUE(count);
    EXPECT_NEAR(seven.pageSize(0).width(), 595.28, 1);
    // A separate plan with appointments in two columns, made only for the picture.
    saveReview(render(plan(team(7), {appointment(1, at(9, 0), at(10, 0)), appointment(2, at(9, 30), at(11, 0))})),
               u"day-plan-7-therapists.png"_s);

    const PdfProbe six(render(plan(team(6))));
    ASSERT_EQ(six.pageCount(), 1);
    const auto therapists = six.find(0, u"Therapeuten:"_s);
    ASSERT_TRUE(therapists);
    // The sheet label belongs to plans of several pages; a single page goes without it.
    EXPECT_FALSE(six.text(0).contains(u"Blatt"_s));
    const auto shortName = six.find(0, u"A. Sommerfeld"_s);
    // The margins and a strip of 30 points for the hour labels leave 501.28 points, and a sixth of
    // that is about 83.5.
    ASSERT_TRUE(shortName) << "six columns of about 83.5 points are narrow";
    EXPECT_NEAR(shortName->fontSize, 7.5, 0.1);
    EXPECT_TRUE(shortName->fontName.contains(u"Bold"_s)) << shortName->fontName.toStdString();

    // Five columns are about 100 points wide each, enough for the full name in the larger size.
    const PdfProbe five(render(plan(team(5))));
    const auto fullName = five.find(0, u"Anna Sommerfeld"_s);
    ASSERT_TRUE(fullName);
    EXPECT_NEAR(fullName->fontSize, 8.5, 0.1);
}

TEST(DayPlanPdf, OwnStationeryDropsLogoAndSenderLine)
{
    const QByteArray logo = encodedImage(filledImage(340, 120, Qt::darkRed), "PNG");
    const QByteArray branded = render(plan(team(2), {}, sampleOffice(), logo));
    // Counts image objects in the raw PDF bytes. The sample picture has no alpha channel, so no
    // separate mask image adds to the count.
    EXPECT_EQ(branded.count("/Subtype /Image"), 1);
    EXPECT_TRUE(PdfProbe(branded).text(0).contains(u"Hauptstraße 12"_s));

    Office own = sampleOffice();
    // The same logo is passed again, so this flag alone must account for the missing picture and
    // sender line.
    own.usesOwnLetterStationery = true;
    const QByteArray stationery = render(plan(team(2), {}, own, logo));
    EXPECT_EQ(stationery.count("/Subtype /Image"), 0);
    const PdfProbe probe(stationery);
    EXPECT_FALSE(probe.text(0).contains(u"Hauptstraße 12"_s)) << "no sender line (and no branded footer)";
    const auto title = probe.find(0, u"Tagesplan"_s);
    ASSERT_TRUE(title);
    // With logo and sender line gone, the title has to move up instead of leaving their space
    // blank.
    EXPECT_LT(title->box.top(), 50) << "the title starts at the top";
}

TEST(DayPlanPdf, GridLabels)
{
    // A window ending at midnight labels its last line "00:00".
    const PdfProbe late(render(plan(team(1), {appointment(1, at(22, 30), at(23, 40))})));
    const QString lateText = late.text(0);
    // Midnight is minute 1440 and must not read "24:00". The label cannot be mistaken for other
    // text: the header shows 12:00 and the tile 22:30 and 23:40.
    EXPECT_TRUE(lateText.contains(u"20:00"_s) && lateText.contains(u"00:00"_s)) << lateText.toStdString();

    // No therapists: the message in an empty grid from 08:00 to 18:00.
    const PdfProbe empty(render(plan({})));
    EXPECT_TRUE(empty.find(0, u"Keine Therapeuten ausgewählt."_s));
    EXPECT_TRUE(empty.find(0, u"08:00"_s));
    EXPECT_TRUE(empty.find(0, u"18:00"_s));
    EXPECT_FALSE(empty.find(0, u"19:00"_s));

    // Short absences and meetings are hatched without a label; longer ones carry it.
    TherapistWithDetails anna = therapist(1, u"Anna"_s, u"Sommerfeld"_s);
    // Times are minutes since midnight, split again below: 545 becomes 9 and 5. One absence lasts
    // five minutes, the other an hour, and both lie inside the shift so that both are drawn.
    for (const auto& [from, to, reason] : {std::tuple{9 * 60, 9 * 60 + 5, u"Kurzpause"_s},
                                           std::tuple{11 * 60, 12 * 60, u"Fortbildung"_s}}) {
        TherapistAbsence absence;
        absence.therapistId = 1;
        absence.startDate = at(from / 60, from % 60);
        absence.endDate = at(to / 60, to % 60);
        absence.reason = reason;
        anna.absences.push_back(absence);
    }
    // The same pair of lengths for meetings. Their ids differ so that neither is dropped as a
    // duplicate, and being created a week earlier on weekday 3 they apply to the plan's day.
    for (const auto& [id, from, to, title] : {std::tuple{1, 13 * 60, 13 * 60 + 5, u"Kurzabsprache"_s},
                                              std::tuple{2, 14 * 60, 15 * 60, u"Teamrunde"_s}}) {
        TherapistMeeting meeting;
        meeting.id = id;
        meeting.title = title;
        meeting.weekday = 3;
        meeting.createdAt = at(9, 0, -7);
        meeting.startTime = TimeOfDay{from / 60, from % 60};
        meeting.endTime = TimeOfDay{to / 60, to % 60};
        anna.meetings.push_back(meeting);
    }
    const PdfProbe labels(render(plan({anna})));
    const QString text = labels.text(0);
    EXPECT_TRUE(text.contains(u"Fortbildung"_s));
    EXPECT_TRUE(text.contains(u"Teamrunde"_s));
    EXPECT_FALSE(text.contains(u"Kurzpause"_s));
    EXPECT_FALSE(text.contains(u"Kurzabsprache"_s));
}

TEST(DayPlanPdf, PixelsOfWorkingTimeAbsencesAndTiles)
{
    // One column (x 62 to 563), working 08:00–16:00 without 14:30–16:00, a past and a future tile.
    TherapistWithDetails anna = therapist(1, u"Anna"_s, u"Sommerfeld"_s, 0);
    TherapistAbsence absence;
    absence.therapistId = 1;
    absence.startDate = at(14, 30);
    absence.endDate = at(16, 0);
    absence.reason = u"Fortbildung"_s;
    anna.absences.push_back(absence);
    const QByteArray pdf = render(plan({anna}, {appointment(1, at(9, 0), at(10, 0), u"Past"_s, u"Vergangen"_s),
                                                appointment(1, at(13, 0), at(14, 0), u"Next"_s, u"Kommend"_s)}));
    const PdfProbe probe(pdf);
    const auto past = probe.find(0, u"Past Vergangen"_s);
    const auto next = probe.find(0, u"Next Kommend"_s);
    const auto away = probe.find(0, u"Fortbildung"_s);
    ASSERT_TRUE(past && next && away) << probe.text(0).toStdString();
    // The tiles start at 09:00 and 13:00, 240 minutes apart. Both titles sit equally far below
    // their tile's top, so that offset cancels out and the difference gives the scale of the grid.
    const double pointsPerMinute = (next->box.top() - past->box.top()) / 240;
    ASSERT_GT(pointsPerMinute, 0.5);
    const double dpi = 144;
    const double scale = dpi / 72;
    const QImage page = probe.render(0, dpi);
    // Takes points from the top left corner of the page; at 144 dpi each point is two pixels.
    auto pixel = [&](double x, double y) { return page.pixel(int(x * scale), int(y * scale)); };

    // The column's colour (79, 165, 113) mixed with nine parts in ten of white, about (237, 246,
    // 241).
    const QColor tint = QColor::fromRgbF(79 / 255.0f + (1 - 79 / 255.0f) * 0.9f, 165 / 255.0f + (1 - 165 / 255.0f) * 0.9f,
                                         113 / 255.0f + (1 - 113 / 255.0f) * 0.9f);
    // Counted from the 09:00 title, 135 minutes lead to 11:15, in the free working time between
    // the two tiles.
    const double between = past->box.top() + pointsPerMinute * 135; // 11:15
    EXPECT_TRUE(isNearColour(pixel(300, between), tint, 8)) << QColor(pixel(300, between)).name().toStdString();

    // Inside each tile, clear of its text: the future one is darker.
    auto lightness = [&](const PdfWord& title) { return QColor(pixel(520, title.box.top() + 40)).lightness(); };
    // At the creation time of 12:00 the 09:00 tile is over and drawn paler, while the 13:00 one is
    // still to come.
    EXPECT_LT(lightness(*next), lightness(*past));

    // Across the absence, below its label: hatch lines alternate with the white between them.
    const double row = away->box.bottom() + 12;
    int changes = 0;
    bool onLine = false;
    // Steps of a quarter point are half a pixel, so no pixel of the row is skipped. Every hatch
    // line crossed adds two changes, one onto it and one off it. At a spacing of 5 points the 130
    // points hold about 26 lines, so the bound of 8 leaves ample room for blurred edges.
    for (double x = 70; x < 200; x += 0.25) {
        const bool line = QColor(pixel(x, row)).lightness() < 235;
        changes += line != onLine;
        onLine = line;
    }
    EXPECT_GE(changes, 8) << "about one line every 5 points";
}

TEST(DayPlanPdf, PrintsUnderTheDaysFileNameWithTheClocksTime)
{
    documents_test::SignedDocumentsWorld world;
    // The request carries no time, so the 07:45 expected on the page can only come from this
    // clock.
    world.clock.setMicros(at(7, 45).microsecondsSinceEpoch());
    DayPlanPdfServiceImpl service(world.office, world.client, world.output, world.clock);
    // Neither office nor logo is part of the request; the service looks up the office itself,
    // which the last step of this test depends on.
    const DayPlanRequest request{.appointments = {appointment(1, at(9, 0), at(10, 0))},
                                 .date = planDay(),
                                 .therapists = {therapist(1, u"Anna"_s, u"Sommerfeld"_s)}};
    EXPECT_TRUE(world.run(service.printDayPlan(request)));
    // Ends the test before calls[0] is read from an empty list.
    ASSERT_EQ(world.output->calls.size(), 1u);
    EXPECT_EQ(world.output->calls[0].kind, u"print"_s);
    EXPECT_EQ(world.output->calls[0].name, u"Tagesplan_05-03-2026.pdf"_s);
    const PdfProbe probe(world.output->calls[0].bytes);
    EXPECT_TRUE(probe.find(0, u"05.03.2026 07:45"_s)) << probe.text(0).toStdString();

    // With the office row gone the same request must return false, and the count of one below is
    // the earlier print.
    world.run(world.officeDao->clearOffice());
    EXPECT_FALSE(world.run(service.printDayPlan(request)));
    EXPECT_EQ(world.output->calls.size(), 1u) << "nothing printed without a practice row";
}

TEST(DayPlanPdf, PrintsTheCalendarsNoteOfTheDay)
{
    documents_test::SignedDocumentsWorld world;
    // Stores a note row for the world's office on the day at the given offset from the plan's day.
    const auto note = [&](int dayOffset, const QString& text) {
        CalendarDayNote row;
        row.officeId = world.officeA;
        row.date = planDay(dayOffset);
        row.note = text;
        world.seed(u"calendar_day_note"_s, row.toJson());
    };
    // A row for the day before, which must be filtered out by date.
    note(-1, u"Gestern: Wartung der Liege"_s);
    // The blanks at both ends must be trimmed: the text expected below follows "Notiz: " directly.
    note(0, u"  Frau Berg vertritt heute am Empfang; Post bis 12 Uhr  "_s);
    DayPlanPdfServiceImpl service(world.office, world.client, world.output, world.clock);
    const DayPlanRequest request{.appointments = {appointment(1, at(9, 0), at(10, 0))},
                                 .date = planDay(),
                                 .therapists = {therapist(1, u"Anna"_s, u"Sommerfeld"_s)}};
    ASSERT_TRUE(world.run(service.printDayPlan(request)));
    ASSERT_EQ(world.output->calls.size(), 1u);
    const QByteArray pdf = world.output->calls[0].bytes;
    const PdfProbe probe(pdf);
    const auto printed = probe.find(0, u"Notiz: Frau Berg vertritt heute am Empfang; Post bis 12 Uhr"_s);
    ASSERT_TRUE(printed) << probe.text(0).toStdString();
    EXPECT_FALSE(probe.text(0).contains(u"Wartung"_s)) << "only the plan's day";
    const auto nameRow = probe.find(0, u"Anna Sommerfeld"_s);
    ASSERT_TRUE(nameRow);
    // Positions grow downwards, so the note ends above the row of column names.
    EXPECT_LT(printed->box.bottom(), nameRow->box.top()) << "above the grid";
    saveReview(pdf, u"day-plan-with-note.png"_s);

    // A day without a note prints no note line.
    const DayPlanRequest nextDay{.date = planDay(1), .therapists = {therapist(1, u"Anna"_s, u"Sommerfeld"_s)}};
    // The rows seeded for the other two days are still stored. The result is the second recorded
    // print, hence back() below.
    ASSERT_TRUE(world.run(service.printDayPlan(nextDay)));
    EXPECT_FALSE(PdfProbe(world.output->calls.back().bytes).text(0).contains(u"Notiz"_s));
}

TEST(DayPlanPdf, PageTextStaysInsideTheMarginAndHourLabelsAreNotStruckThrough)
{
    // Seven therapists force a second page, so the page text is checked on both.
    const PdfProbe probe(render(plan(team(7), {appointment(1, at(9, 0), at(10, 0))})));
    ASSERT_EQ(probe.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const auto pageText = probe.find(page, u"Seite %1 von 2"_s.arg(page + 1));
        ASSERT_TRUE(pageText) << probe.text(page).toStdString();
        // Measured from the top of the page; 32 points is the margin at the bottom.
        EXPECT_LE(pageText->box.bottom(), probe.pageSize(page).height() - 32) << "inside the bottom margin";
    }

    // No row of an hour label's box is dark from its left to its right edge, as a rule through it would be.
    const double dpi = 288;
    // At 288 dpi a point is four pixels, fine enough for a thin rule to fill a whole pixel row.
    const QImage image = probe.render(0, dpi).convertToFormat(QImage::Format_Grayscale8);
    const double scale = dpi / 72;
    int labels = 0;
    for (const PdfWord& word : probe.words(0)) {
        // Keeps only full hours in the label strip, which ends 30 points right of the 32 point
        // margin. Times in the header or in tiles lie further right and are skipped.
        if (!QRegularExpression(u"^\\d\\d:00$"_s).match(word.text).hasMatch() || word.box.right() > 32 + 30)
            continue;
        ++labels;
        // The range is two pixels wider than the word on each side. Digits leave those outer
        // pixels light, so only a line running on past the label can darken the whole row.
        const int left = int(std::floor(word.box.left() * scale)) - 2;
        const int right = int(std::ceil(word.box.right() * scale)) + 2;
        for (int y = int(word.box.top() * scale); y <= int(word.box.bottom() * scale); ++y) {
            int dark = 0;
            for (int x = left; x <= right; ++x)
                dark += qGray(image.pixel(x, y)) < 235;
            // right - left + 1 is the number of pixels in the row, so a single light one is enough
            // to pass.
            EXPECT_LT(dark, right - left + 1) << word.text.toStdString() << " struck through at row " << y;
        }
    }
    // Without this the test would pass when no label was recognised at all.
    EXPECT_GE(labels, 4);
}
