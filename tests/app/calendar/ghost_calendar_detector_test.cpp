// The slot layer of one day from therapists' plans: available windows per column, absence blocks with
// their reason, corners decided across the day boundary (a holiday there counts as a Sunday), and the
// column labels.
#include <memory>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/ui/office/screens/calendar/ghost_calendar_detector.h"
#include "tests/app/scheduling/scheduling_fixtures.h"

using namespace Qt::StringLiterals;

namespace ghost_calendar_detector_test {

using scheduling_test::absence;
using scheduling_test::appointment;
using scheduling_test::at;
using scheduling_test::meeting;
using scheduling_test::therapist;
using scheduling_test::workingHour;

// Converts a full hour to minutes since midnight, the unit of the windows and absence blocks:
// h(14) is 840.
constexpr int h(int hour)
{
    return hour * 60;
}

// Monday to Friday 08:00–17:00 unless other hours are given for every weekday.
TherapistWithDetails weekdays(qint64 id, TimeOfDay start = at(8), TimeOfDay end = at(17))
{
    TherapistWithDetails t = therapist(id);
    for (int day = 0; day < 5; ++day)
        t.workingHours.push_back(workingHour(day, start, end));
    return t;
}

// Wraps an appointment in the shared payload that the day input expects. The appointment and
// patient ids are fixed at 1, as the label test depends only on therapist, start and length.
AppointmentPayload appointmentOf(qint64 therapistId, const DateTime& start, int minutes)
{
    auto d = std::make_shared<AppointmentWithDetails>();
    d->appointment = appointment(1, 1, therapistId, start, minutes);
    return d;
}

TEST(GhostCalendarDetectorTz, AvailableWindowsAndAbsenceBlocks)
{
    const DateTime wednesday = DateTime::local(2025, 3, 26);
    TherapistWithDetails t = weekdays(1);
    t.absences.push_back(absence(DateTime::local(2025, 3, 26, 14), DateTime::local(2025, 3, 26, 15)));
    // The absence cuts the working day of 480 to 1020 in two, leaving 480 to 840 and 900 to 1020.
    EXPECT_EQ(GhostCalendarDetector::availableWindows(t, wednesday, false, SchedulingMode::fixed),
              (QList<MinuteWindow>{{h(8), h(14)}, {h(15), h(17)}}));
    EXPECT_EQ(GhostCalendarDetector::absenceBlocksOf(t, wednesday, false, SchedulingMode::fixed),
              (QList<SlotAbsenceBlock>{{h(14), h(15), u"Urlaub"_s}}));
    // The third argument marks the day as a holiday. weekdays() sets no Sunday hours, so no window
    // is left although the date is a Wednesday.
    EXPECT_TRUE(GhostCalendarDetector::availableWindows(t, wednesday, true, SchedulingMode::fixed).isEmpty())
        << "a holiday reads the Sunday plan";
}

TEST(GhostCalendarDetectorTz, NeighbouringHolidayDecidesTheCrossDayCorner)
{
    const TherapistWithDetails a = weekdays(1);
    const TherapistWithDetails b = weekdays(2);
    GhostDayInput input;
    input.date = DateTime::local(2025, 3, 26); // Wednesday
    // Both neighbouring days show a therapist with the same 08:00 to 17:00 hours, so the areas
    // meet at the day boundary and their corners there are flat as long as the neighbour works.
    input.columns = {&a};
    input.previousDayLast = &b;
    input.nextDayFirst = &b;
    for (const bool holiday : {false, true}) {
        SCOPED_TRACE(holiday);
        // When the previous day is a holiday, its last column has no hours, so nothing adjoins on
        // the left and the top left corner is no longer flat. The right side stays flat, since the
        // next day is untouched.
        input.previousDayHoliday = holiday;
        const QList<SlotArea> areas = slot_geometry::availableAreas(GhostCalendarDetector::dayColumns(input));
        ASSERT_EQ(areas.size(), 1);
        EXPECT_EQ(areas[0].flatTopLeft, !holiday);
        EXPECT_TRUE(areas[0].flatTopRight);
    }
    input.date = DateTime::local(2025, 3, 24); // Monday: the calendar's left edge
    // The loop ends with the flag set to true, so it is reset before the edge checks.
    input.previousDayHoliday = false;
    const SlotDayColumns monday = GhostCalendarDetector::dayColumns(input);
    EXPECT_TRUE(monday.outerLeft);
    input.date = DateTime::local(2025, 3, 28); // Friday without weekends: the right edge
    EXPECT_TRUE(GhostCalendarDetector::dayColumns(input).outerRight);
    // With weekends shown, Saturday follows Friday, so Friday is no longer the right edge.
    input.showWeekend = true;
    EXPECT_FALSE(GhostCalendarDetector::dayColumns(input).outerRight);
}

TEST(GhostCalendarDetectorTz, HolidaysComeFromThePracticePostalCode)
{
    struct Case {
        const char* name;
        DateTime date;
        std::optional<QString> zip;
        bool previous, day, next;
    };
    // Easter Sunday 2025 is 20 April, which puts Good Friday on the 18th and Easter Monday on the
    // 21st; Corpus Christi is 19 June. The same June date is tried with a Munich and a Berlin
    // postal code, as only Bavaria keeps that holiday. Without a postal code even the nationwide
    // Good Friday is not marked.
    const Case cases[] = {
        {"Good Friday", DateTime::local(2025, 4, 18), u"10115"_s, false, true, false},
        {"the Tuesday after Easter Monday", DateTime::local(2025, 4, 22), u"10115"_s, true, false, false},
        {"the day before Corpus Christi in Bavaria", DateTime::local(2025, 6, 18), u"80331"_s, false, false, true},
        {"Corpus Christi is none in Berlin", DateTime::local(2025, 6, 18), u"10115"_s, false, false, false},
        {"no postal code", DateTime::local(2025, 4, 18), std::nullopt, false, false, false},
    };
    HolidayServiceImpl holidays;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh input per case keeps flags set by an earlier date from carrying over.
        GhostDayInput input;
        input.date = c.date;
        GhostCalendarDetector::markHolidays(input, holidays, c.zip);
        EXPECT_EQ(input.previousDayHoliday, c.previous);
        EXPECT_EQ(input.isHoliday, c.day);
        EXPECT_EQ(input.nextDayHoliday, c.next);
    }
}

TEST(GhostCalendarDetectorTz, LabelsColumnsWhereNoAppointmentCoversTheBand)
{
    const DateTime day = DateTime::local(2025, 3, 26);
    // The pointers in input.columns are taken only after the loop has filled this vector, because
    // growing it could move the elements.
    std::vector<TherapistWithDetails> therapists;
    for (qint64 id = 1; id <= 4; ++id) {
        therapists.push_back(weekdays(id));
        // The lower-case first name tells the two label forms apart: the full name keeps it as
        // written, while the initials come out as "AB".
        therapists.back().therapist.firstName = u"anna"_s;
        therapists.back().therapist.lastName = u"Berg"_s + QString::number(id);
    }
    GhostDayInput input;
    input.date = day;
    input.startHour = 8;
    input.minuteHeight = 1.5; // an 11-minute band
    // These two starts lie on either side of the band's end. The band covers 08:00 to 08:11, so
    // the 08:10 start hides the label of therapist 2, while the 08:11 start only touches the edge
    // and therapist 3 keeps its label.
    input.appointments = {appointmentOf(2, DateTime::local(2025, 3, 26, 8, 10), 30), appointmentOf(3, DateTime::local(2025, 3, 26, 8, 11), 30)};

    input.columns = {&therapists[0]};
    EXPECT_EQ(GhostCalendarDetector::therapistLabels(input), (QList<std::optional<QString>>{std::nullopt})) << "one column";

    input.columns = {&therapists[0], &therapists[1], &therapists[2]};
    EXPECT_EQ(GhostCalendarDetector::therapistLabels(input),
              (QList<std::optional<QString>>{u"anna Berg1"_s, std::nullopt, u"anna Berg3"_s}));

    // With a fourth column the labels shrink from full names to initials; the covered column still
    // has none.
    input.columns = {&therapists[0], &therapists[1], &therapists[2], &therapists[3]};
    EXPECT_EQ(GhostCalendarDetector::therapistLabels(input),
              (QList<std::optional<QString>>{u"AB"_s, std::nullopt, u"AB"_s, u"AB"_s}));

    // The whole layer paints inside its area.
    input.meetings = {meeting(2, at(12), at(13))};
    input.meetings.first().id = 5;
    input.meetings.first().createdAt = DateTime::local(2025, 1, 1);
    // The image is 100 px taller than the painted area, which leaves a strip at the bottom where
    // stray painting would show.
    QImage image(400, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // One ghost of each kind, in columns 0 to 2, including one with a reason and one with the last
    // flag set, so that these paths run during painting.
    GhostCalendarDetector::paint(painter, QRectF(0, 0, 400, 900), input,
                                 {{SlotGhost::Kind::hover, 0, DateTime::local(2025, 3, 26, 9), 30, std::nullopt, false, false},
                                  {SlotGhost::Kind::create, 1, DateTime::local(2025, 3, 26, 10), 45, u"Keine Arbeitszeit"_s, false, false},
                                  {SlotGhost::Kind::move, 2, DateTime::local(2025, 3, 26, 11), 30, std::nullopt, false, true}});
    painter.end();
    EXPECT_EQ(image.pixel(200, 950), QColor(Qt::white).rgb());
    // At 1.5 px per minute from 08:00, y = 400 is about 12:26, inside the meeting's 360 to 450 px.
    // The latest ghost ends at 11:30, or y = 315, so it cannot be what colours this pixel.
    EXPECT_NE(image.pixel(200, 400), QColor(Qt::white).rgb()) << "the meeting band at 12:00";
}

} // namespace ghost_calendar_detector_test
