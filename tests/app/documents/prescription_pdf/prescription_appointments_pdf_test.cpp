// The printed appointment list: its lines from both lists, the header's prescription data and count, the
// struck-through cancelled rows, the pages, and what is printed and filed.

#include <gtest/gtest.h>

#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/utils/date_time_formatting.h"
#include "tests/app/documents/printed_documents_world.h"

using namespace Qt::StringLiterals;
using documents_test::sampleOffice;
using documents_test::valueBeside;
using lumrik::test::PdfProbe;

namespace {

// Turns appointments into printed rows, renders them with a header and checks the page both as
// text and as pixels, then prints and files the list through the service. The helpers supply the
// data: visit() makes appointments, rowsOf() many of them, and listData() wraps finished rows for
// the renderer. Text is read back through a probe, but a strike-through is a drawn line and not
// text, so it is looked for in the rendered picture. The clock is fixed at 20 March 2026, and the
// creation date given to the renderer is the same moment.
const FakeClock kListClock(DateTime::local(2026, 3, 20, 9, 0).microsecondsSinceEpoch());

// A half-hour visit in March 2026. Treatments get ids counted up from 1 within the visit, so they
// are distinct there but repeat from one visit to the next.
AppointmentWithDetails visit(int day, int hour, QStringList treatments = {u"KG"_s},
                             const QString& status = u"completed"_s)
{
    AppointmentWithDetails item;
    item.appointment.start = DateTime::local(2026, 3, day, hour, 0);
    item.appointment.end = DateTime::local(2026, 3, day, hour, 30);
    item.appointment.status = status;
    item.therapist.firstName = u"Tom"_s;
    item.therapist.lastName = u"Kraft"_s;
    qint64 id = 0;
    for (const QString& name : treatments) {
        Treatment treatment;
        treatment.id = ++id;
        treatment.name = name;
        item.treatments.push_back(treatment);
    }
    return item;
}

// Returns an optional because the request takes one, though it is filled in every case here. The
// missing value to test is the date inside it.
std::optional<PrescriptionWithDetails> prescriptionOf(std::optional<DateTime> date, bool orphan = false)
{
    PrescriptionWithDetails p;
    p.prescription.id = 17;
    p.prescription.date = date;
    p.prescription.doctor = u" Dr. Weber "_s;
    p.prescription.diagnosis = u"Lumbalgie"_s;
    if (orphan)
        p.prescription.type = u"orphan"_s;
    return p;
}

// Count and total are passed separately from the rows, so a test can print "7 von 10" without
// having ten appointments. The blanks around the doctor's name are there to be trimmed.
PrescriptionAppointmentsPdfData listData(QList<PrescriptionAppointmentRow> rows, int count, int total, bool orphan = false)
{
    return PrescriptionAppointmentsPdfData{.office = sampleOffice(),
                                           .patientName = u"Anna Berg"_s,
                                           .patientStreet = u"Lindenweg 3"_s,
                                           .patientCity = u"10117 Berlin"_s,
                                           .prescriptionDate = DateTime::local(2026, 3, 5),
                                           .doctor = u" Dr. Weber "_s,
                                           .diagnosis = u"Lumbalgie"_s,
                                           .orphan = orphan,
                                           .appointmentCount = count,
                                           .prescribedTotal = total,
                                           .rows = std::move(rows),
                                           .generatedAt = DateTime::local(2026, 3, 20, 9, 0)};
}

// Gives each visit its own start: the day runs from 1 to 28 and the hour goes up after each full
// run. Index 27 is the 28th at 8:00, index 28 the 1st at 9:00, and the last of 40 is the 12th at
// 9:00.
QList<PrescriptionAppointmentRow> rowsOf(int count)
{
    std::vector<AppointmentWithDetails> visits;
    for (int i = 0; i < count; ++i)
        visits.push_back(visit(1 + i % 28, 8 + i / 28));
    return buildPrescriptionAppointmentRows(visits, {}, kListClock);
}

// Whether a dark line runs through the middle of `box` (points) on a page rendered at `dpi`: one pixel row
// near its middle that is dark nearly all the way, which text alone never is.
bool struckThrough(const QImage& page, const QRectF& box, double dpi)
{
    // The box is in points, 72 to the inch, so at 144 dpi each point covers two pixels.
    const double scale = dpi / 72;
    const int left = int(box.left() * scale) + 1;
    const int right = int(box.right() * scale) - 1;
    const int middle = int(box.center().y() * scale);
    // Looks four pixels above and below the middle, which is two points each way at 144 dpi,
    // because the line need not lie exactly on the centre of the text box.
    for (int y = middle - 4; y <= middle + 4; ++y) {
        int dark = 0;
        for (int x = left; x <= right; ++x)
            dark += qGray(page.pixel(x, y)) < 160 ? 1 : 0;
        // Nine tenths of the row are enough, so softened pixels at the ends do not hide the line:
        // a row 100 pixels wide needs 90 dark ones.
        if (dark >= (right - left + 1) * 9 / 10)
            return true;
    }
    return false;
}

} // namespace

TEST(PrescriptionAppointmentsPdf, RowsFromBothListsByStart)
{
    // The days are out of order (10, 3, 12) and the 5th comes from the other list, so only sorting
    // across both gives the expected result. The treatments test the cell's text: " KG " is
    // trimmed, the empty name is dropped, and a visit with no treatments shows a dash.
    const std::vector<AppointmentWithDetails> main{visit(10, 9, {u" KG "_s, u""_s, u"Fango"_s}), visit(3, 9, {}),
                                                   visit(12, 9, {u"KG"_s}, u"canceledByPatient"_s)};
    const std::vector<AppointmentWithDetails> additional{visit(5, 14, {u"MT"_s})};
    const QList<PrescriptionAppointmentRow> rows = buildPrescriptionAppointmentRows(main, additional, kListClock);
    QStringList lines;
    // Joins each row into one line so that a failure shows the whole table. The dash in the last
    // place is the test's own mark for a row that is not cancelled.
    for (const PrescriptionAppointmentRow& row : rows)
        lines << QStringList{row.dateTime, row.therapist, row.treatments, row.status,
                             row.cancelled ? u"cancelled"_s : u"-"_s}
                     .join(u" | "_s);
    EXPECT_EQ(lines, (QStringList{u"03.03.2026 09:00 | Tom Kraft | - | Stattgefunden | -"_s,
                                  u"05.03.2026 14:00 | Tom Kraft | MT | Stattgefunden | -"_s,
                                  u"10.03.2026 09:00 | Tom Kraft | KG, Fango | Stattgefunden | -"_s,
                                  u"12.03.2026 09:00 | Tom Kraft | KG | Abgesagt durch Patient | cancelled"_s}));
}

TEST(PrescriptionAppointmentsPdf, HeaderLinesCountAndTitle)
{
    struct Case {
        const char* name;
        int count;
        int total;
        bool orphan;
        QString countText;
        QString title;
        bool prescriptionLines;
    };
    // A total of 0 leaves just the count, and an orphan list ignores its total of 10 and drops the
    // prescription's lines as well.
    const QList<Case> cases{
        {"7 of 10", 7, 10, false, u"7 von 10"_s, u"Terminübersicht"_s, true},
        {"no total", 7, 0, false, u"7"_s, u"Terminübersicht"_s, true},
        {"orphan", 3, 10, true, u"3"_s, u"Termine ohne Rezept"_s, false},
    };
    for (const Case& c : cases) {
        const PdfProbe probe(PrescriptionAppointmentsPdfRenderer().buildPdf(listData(rowsOf(c.count), c.count, c.total, c.orphan)));
        EXPECT_EQ(valueBeside(probe, 0, u"Termine:"_s), c.countText) << c.name;
        EXPECT_EQ(valueBeside(probe, 0, u"Erstellt am:"_s), u"20.03.2026"_s) << c.name;
        EXPECT_TRUE(probe.find(0, c.title)) << c.name;
        EXPECT_EQ(valueBeside(probe, 0, u"Rezeptdatum:"_s),
                  c.prescriptionLines ? std::optional<QString>(u"05.03.2026"_s) : std::nullopt)
            << c.name;
        EXPECT_EQ(valueBeside(probe, 0, u"Arzt:"_s), c.prescriptionLines ? std::optional<QString>(u"Dr. Weber"_s) : std::nullopt)
            << c.name;
        EXPECT_EQ(valueBeside(probe, 0, u"Befund:"_s), c.prescriptionLines ? std::optional<QString>(u"Lumbalgie"_s) : std::nullopt)
            << c.name;
        // Searches the whole page and not just the count, which works because these short lists
        // stay on one page and so carry no "Seite 1 von" line.
        EXPECT_EQ(probe.text(0).contains(u" von "_s), !c.orphan && c.total > 0) << c.name;
    }
}

TEST(PrescriptionAppointmentsPdf, EmptyListCancelledRowsAndPages)
{
    // With no rows the sentence directly follows the title, and the table's heading row is left
    // out too.
    const PdfProbe empty(PrescriptionAppointmentsPdfRenderer().buildPdf(listData({}, 0, 10)));
    EXPECT_TRUE(empty.text(0).contains(u"Terminübersicht Noch keine Termine vorhanden."_s));
    EXPECT_FALSE(empty.find(0, u"Datum / Uhrzeit"_s));

    const std::vector<AppointmentWithDetails> visits{visit(3, 9), visit(5, 9, {u"KG"_s}, u"canceledByOffice"_s)};
    const PdfProbe listed(
        PrescriptionAppointmentsPdfRenderer().buildPdf(listData(buildPrescriptionAppointmentRows(visits, {}, kListClock), 2, 10)));
    ASSERT_EQ(listed.pageCount(), 1);
    // The same resolution has to be passed to struckThrough(), which uses it to turn the boxes
    // from points into pixels.
    const QImage page = listed.render(0, 144);
    const auto kept = listed.find(0, u"03.03.2026 09:00"_s);
    const auto cancelled = listed.find(0, u"05.03.2026 09:00"_s);
    const auto cancelledStatus = listed.find(0, u"Abgesagt durch Praxis"_s);
    ASSERT_TRUE(kept && cancelled && cancelledStatus);
    EXPECT_FALSE(struckThrough(page, kept->box, 144));
    EXPECT_TRUE(struckThrough(page, cancelled->box, 144));
    // A cell at the other end of the row is checked too, so a line through the date alone would
    // not pass.
    EXPECT_TRUE(struckThrough(page, cancelledStatus->box, 144));
    EXPECT_FALSE(listed.text(0).contains(u"Seite"_s)) << "one page has no page number";
    page.save(documents_test::screenshotPath(u"prescription-appointment-list.png"_s));

    const PdfProbe longList(PrescriptionAppointmentsPdfRenderer().buildPdf(listData(rowsOf(40), 40, 40)));
    // The exact number of pages is left open; the expected page texts are built from it.
    const int pages = longList.pageCount();
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(longList.text(0).contains(u"Seite 1 von %1"_s.arg(pages)));
    // The one argument fills both places, so with two pages the last one has to read "Seite 2 von
    // 2".
    EXPECT_TRUE(longList.text(pages - 1).contains(u"Seite %1 von %1"_s.arg(pages)));
}

TEST(PrescriptionAppointmentsPdf, PrintsAndFiles)
{
    struct Case {
        const char* name;
        std::optional<PrescriptionWithDetails> prescription;
        QString fileName;
        QString count;
    };
    // The file name takes the prescription's date with dashes and goes without it when either the
    // date or the prescription is missing. An orphan list keeps the dated name but loses the
    // total.
    const QList<Case> cases{
        {"dated prescription", prescriptionOf(DateTime::local(2026, 3, 5)), u"Termine_05-03-2026.pdf"_s, u"2 von 10"_s},
        {"undated prescription", prescriptionOf(std::nullopt), u"Termine.pdf"_s, u"2 von 10"_s},
        {"no prescription", std::nullopt, u"Termine.pdf"_s, u"2 von 10"_s},
        {"orphan list", prescriptionOf(DateTime::local(2026, 3, 5), true), u"Termine_05-03-2026.pdf"_s, u"2"_s},
    };
    for (const Case& c : cases) {
        // A fresh world for each case, so that exactly one print and one filed document can be
        // expected.
        documents_test::PrintedDocumentsWorld world;
        PrescriptionAppointmentsPdfServiceImpl service(world.office, world.client, world.archive(), world.clock);
        // Two regular appointments and one additional: the additional one is listed in the table
        // but not counted, hence "2 von 10" and not 3.
        PrescriptionAppointmentsRequest request{.appointments = {visit(3, 9), visit(10, 9)},
                                                .additional = {visit(5, 9, {u"MT"_s})},
                                                .prescribedTotal = 10,
                                                .prescription = c.prescription};
        request.patient.patient = world.patient;
        ASSERT_TRUE(world.run(service.printAppointments(request))) << c.name;
        ASSERT_EQ(world.output->calls.size(), 1u) << c.name;
        EXPECT_EQ(world.lastPrint().name, c.fileName) << c.name;
        const PdfProbe probe(world.lastPrint().bytes);
        EXPECT_EQ(valueBeside(probe, 0, u"Termine:"_s), c.count) << c.name;
        EXPECT_TRUE(probe.text(0).contains(u"05.03.2026 09:00 Tom Kraft MT"_s)) << c.name;
        const std::vector<PatientImage> filed = world.filed(*world.patient.id);
        ASSERT_EQ(filed.size(), 1u) << c.name;
        // Takes the date from the clock that was given to the service, so the title does not
        // depend on the day the test runs.
        EXPECT_EQ(filed[0].title, u"Terminübersicht vom "_s + DateTimeFormatting::formattedDate(DateTime::now(world.clock)));
        EXPECT_EQ(filed[0].note, u"Automatisch abgelegt beim Drucken der Termine."_s);
    }

    documents_test::PrintedDocumentsWorld world;
    PrescriptionAppointmentsPdfServiceImpl service(world.office, world.client, world.archive(), world.clock);
    // Removed after the service was built, so the practice has to be looked up when the PDF is
    // requested; without it the result is empty.
    world.removePractice();
    EXPECT_FALSE(world.run(service.buildPdf({.appointments = {visit(3, 9)}}))) << "no practice row";
}
