// The record's widgets the appointment page shows in its tabs: the complaints map's texts and hit test,
// the other appointments without a prescription, the prescription's appointments card and the pictures.

#include <map>

#include <QAbstractButton>
#include <QBuffer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/entities/pain_area_stroke_mapper.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/screens/appointments/detail/other_appointments_tab.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/office/screens/shared/body/complaints_body_map.h"
#include "app/ui/office/screens/shared/patient_images_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointment_rows.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_reports_tab.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/images/image_thumbnails.h"
#include "platform/async/detach.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

namespace {

// Gives a local time in May 2025 on the full hour. The tests that need a fixed "now" set their
// FakeClock to tabsMay(15, 12), so days up to the 14th lie in the past and days from the 16th lie
// ahead.
DateTime tabsMay(int day, int hour)
{
    return DateTime::local(2025, 5, day, hour, 0);
}

// The points are fractions of the body's size, x of its width and y of its height, so they fit a
// map of whatever size. They pass through the stroke mapper because a complaint holds a drawing,
// not bare points. An empty list makes a complaint with nothing to draw.
Complaint complaint(const QString& description, BodyWidget::Points points, bool completed = false)
{
    Complaint c;
    c.description = description;
    c.isCompleted = completed;
    c.data = PainAreaStrokeMapper::drawingFromPoints(points);
    return c;
}

// The end is set to 30 minutes after the start, and several tests depend on when an appointment
// ends. A test that later changes the start has to set the end as well, or the two no longer
// belong together.
Appointment appointment(qint64 id, const DateTime& start, const QString& status = u"planned"_s, bool deleted = false)
{
    Appointment a;
    a.id = id;
    a.start = start;
    a.end = start.add(std::chrono::minutes(30));
    a.status = status;
    a.deleted = deleted;
    return a;
}

} // namespace

// A part with a count of zero is left out together with its separator, so one completed complaint
// alone gives just "1 abgeschlossen". The noun follows the number: "1 aktive Beschwerde", but "3
// aktive Beschwerden".
TEST(ComplaintsBodyMapTexts, SubtitleAndSummary)
{
    const auto open = complaint(u"Rücken"_s, {});
    const auto done = complaint(u"Knie"_s, {}, true);
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor({open}), u"1 aktive Beschwerde"_s);
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor({open, open, open, done, done}), u"3 aktive Beschwerden · 2 abgeschlossen"_s);
    EXPECT_EQ(ComplaintsBodyMap::subtitleFor({done}), u"1 abgeschlossen"_s);
    Complaint described = open;
    // The duration is stored without "seit"; the summary line adds that word.
    described.complaintDuration = u"3 Wochen"_s;
    EXPECT_EQ(complaintSummaryLine(described), u"Rücken · seit 3 Wochen"_s);
    // Without a description the summary falls back to a fixed text, so a complaint never shows as
    // a blank line.
    EXPECT_EQ(complaintSummaryLine(complaint(QString(), {})), u"Ohne Beschreibung"_s);
}

TEST(ComplaintsBodyMapTexts, HitsLieWithin22PixelsOfAStroke)
{
    // Dividing x by this width cancels the map's own scaling: the stroke runs from pixel 50 to 150
    // however wide the body turns out. In y, 0.2 of the 500 pixel height is 100.
    const qreal width = BodyWidget::widthFor(ComplaintsBodyMap::kMapHeight);
    // A horizontal stroke at y = 100 from x = 50 to 150 (pixels of the 500-high map).
    const auto stroke = complaint(u"Schulter"_s, {QPointF(50 / width, 0.2), QPointF(150 / width, 0.2)});
    // The single point and the completed stroke lie at the same place as the open stroke but must
    // not count. That is why a hit expects 1 and not 3: just the open complaint with a real line
    // is found.
    const auto dot = complaint(u"Punkt"_s, {QPointF(100 / width, 0.2)});
    const auto completed = complaint(u"Alt"_s, {QPointF(50 / width, 0.2), QPointF(150 / width, 0.2)}, true);
    const std::vector<Complaint> all{stroke, dot, completed};
    struct Case {
        const char* name;
        QPointF at;
        size_t hits;
    };
    // The distance limit is inclusive: at y = 122 the press is exactly 22 pixels from the stroke
    // at y = 100 and still hits, while 122.1 misses. Positions outside the map find nothing.
    const Case cases[] = {
        {"on the stroke", QPointF(100, 100), 1},
        {"22 below", QPointF(100, 122), 1},
        {"22.1 below", QPointF(100, 122.1), 0},
        {"left of the box", QPointF(-1, 100), 0},
        {"below the box", QPointF(100, 501), 0},
        {"beyond the width", QPointF(width + 0.1, 100), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComplaintsBodyMap::complaintsAt(all, c.at).size(), c.hits);
    }
}

// A map whose one complaint is completed counts as empty. The second half uses an open complaint
// with a stroke and a window tall enough for the 500 pixel body.
TEST(ComplaintsBodyMapView, OnlyCompletedComplaintsShowTheEmptyText)
{
    lumrik::test::KitWindow window;
    auto* map = window.add(new ComplaintsBodyMap({complaint(u"Knie"_s, {}, true)}, {}, 1));
    window.show();
    EXPECT_TRUE(map->isEmpty());
    std::vector<qint64> opened;
    lumrik::test::KitWindow big(800, 1000);
    auto* drawn = big.add(new ComplaintsBodyMap({complaint(u"Knie"_s, {QPointF(0.2, 0.8), QPointF(0.25, 0.85)})}, {}, 7,
                                                   [&](qint64 patient) { opened.push_back(patient); }));
    big.show();
    ASSERT_FALSE(drawn->isEmpty());
    EXPECT_EQ(drawn->body()->height(), 500);
    // Without a position the click lands in the middle of the body, at a height of about 250,
    // while the stroke lies between 400 and 425. So a tap opens the patient even where nothing is
    // drawn, with the id 7 given to the constructor.
    QTest::mouseClick(drawn->body(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<qint64>{7});
}

TEST(ComplaintsBodyMapView, ALongPressListsTheComplaintsAtThePlace)
{
    EXPECT_EQ(ComplaintsBodyMap::dialogTitleFor(1), u"Beschwerde"_s);
    EXPECT_EQ(ComplaintsBodyMap::dialogTitleFor(2), u"Beschwerden an dieser Stelle"_s);
    Complaint knee = complaint(u"Knie"_s, {QPointF(0.2, 0.8), QPointF(0.25, 0.85)});
    knee.complaintDuration = u"3 Wochen"_s;
    knee.painLevel = 7;
    knee.painCharacter = {u"stechend"_s, u"brennend"_s};
    // Each value that is set gives one line, strength before character, and several characters are
    // joined with commas. The duration is missing here because the summary line already carries
    // it. A complaint with neither value gives no lines at all.
    EXPECT_EQ(ComplaintsBodyMap::detailLines(knee),
              (QStringList{u"Schmerzstärke: 7/10"_s, u"Schmerzcharakter: stechend, brennend"_s}));
    EXPECT_TRUE(ComplaintsBodyMap::detailLines(complaint(u"Rücken"_s, {})).isEmpty());

    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    // The map takes its long press timer from this scheduler, so the press ripens when the test
    // advances the time and not by real waiting. Clock and scheduler are declared before the
    // window and therefore outlive it.
    FakeScheduler scheduler(clock);
    std::vector<qint64> opened;
    lumrik::test::KitWindow window(800, 1000);
    auto* map = window.add(new ComplaintsBodyMap({knee, complaint(u"Schulter"_s, {QPointF(0.2, 0.8), QPointF(0.2, 0.9)})},
                                                 {}, 7, [&](qint64 patient) { opened.push_back(patient); }, scheduler));
    window.show();
    // The search runs anew on each call and skips hidden dialogs, so one that has been closed but
    // still exists as a child is not counted.
    const auto alerts = [&] {
        QList<DialogAlert*> shown;
        for (DialogAlert* alert : window.window.findChildren<DialogAlert*>()) {
            if (alert->isVisible())
                shown << alert;
        }
        return shown;
    };
    // At a height of 405 the point lies beside the upper ends of both strokes, which start
    // together at x = 0.2 of the width and y = 400. The other point, at y = 40, is 360 pixels
    // above them and far outside the 22 pixel reach.
    const QPoint onBoth(73, 405);
    const QPoint nowhere(300, 40);

    // Held on both strokes: one dialog with both, and letting go opens nothing.
    QTest::mousePress(map->body(), Qt::LeftButton, {}, onBoth);
    // The time moves on while the button is still down, so the dialog has to appear from holding
    // alone, before the release.
    scheduler.advance(ComplaintsBodyMap::kLongPressDelay);
    lumrik::test::KitWindow::settle();
    ASSERT_EQ(alerts().size(), 1);
    QStringList texts;
    for (const BaseText* text : alerts().first()->findChildren<BaseText*>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(u"Beschwerden an dieser Stelle"_s)) << texts.join(u"|"_s).toStdString();
    EXPECT_TRUE(texts.contains(u"Knie · seit 3 Wochen"_s));
    EXPECT_TRUE(texts.contains(u"Schmerzstärke: 7/10\nSchmerzcharakter: stechend, brennend"_s));
    EXPECT_TRUE(texts.contains(u"Schulter"_s));
    // The release that ends a long press must not count as a tap as well, or the patient would
    // open behind the dialog.
    QTest::mouseRelease(map->body(), Qt::LeftButton, {}, onBoth);
    EXPECT_TRUE(opened.empty());
    ASSERT_NE(alerts().first()->primaryButton(), nullptr);
    EXPECT_EQ(alerts().first()->primaryButton()->button()->text(), u"Alles klar"_s);
    // The dialog is closed here so that the later check for no visible alerts starts from a clean
    // state.
    alerts().first()->primaryButton()->button()->click();
    lumrik::test::KitWindow::settle();

    // Held where nothing is drawn: no dialog. Let go early: a tap.
    QTest::mousePress(map->body(), Qt::LeftButton, {}, nowhere);
    scheduler.advance(ComplaintsBodyMap::kLongPressDelay);
    // A long press that finds nothing is still a long press: it shows no dialog, and its release
    // does not open the patient either.
    QTest::mouseRelease(map->body(), Qt::LeftButton, {}, nowhere);
    lumrik::test::KitWindow::settle();
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(opened.empty());
    QTest::mousePress(map->body(), Qt::LeftButton, {}, onBoth);
    // Half the delay is too short for a long press, so the release that follows is a tap.
    scheduler.advance(ComplaintsBodyMap::kLongPressDelay / 2);
    QTest::mouseRelease(map->body(), Qt::LeftButton, {}, onBoth);
    // The time then runs well past the delay, to show that the early release led to exactly one
    // opening.
    scheduler.advance(ComplaintsBodyMap::kLongPressDelay);
    lumrik::test::KitWindow::settle();
    EXPECT_EQ(opened, std::vector<qint64>{7});
}

// The appointments go in unsorted as 3, 2, 1 and 4. Number 4 is deleted and drops out; the rest
// are ordered by start, the 12th, 20th and 22nd, which gives 1, 2, 3. A cancelled appointment
// stays in the list and is marked.
TEST(OtherAppointments, SortedWithoutDeletedAndTappableOnlyForALivingPatient)
{
    AppointmentWithDetails shown;
    shown.appointment = appointment(2, tabsMay(20, 9));
    shown.therapist.firstName = u"Anna"_s;
    shown.patient.firstName = u"Mia"_s;
    shown.patientHasUnsignedDocuments = true;
    // This flag belongs to the shown appointment alone. It is set here so that the test can see it
    // is not carried over to another one.
    shown.isFirstAppointment = true;
    PrescriptionWithDetails orphan;
    // The prescription holds bare appointments without patient or therapist. Whatever an opened
    // entry knows about them has to come from the shown appointment.
    orphan.appointments = {appointment(3, tabsMay(22, 9)), shown.appointment, appointment(1, tabsMay(12, 9), u"canceledByOffice"_s),
                           appointment(4, tabsMay(10, 9), u"planned"_s, true)};
    int overviews = 0;
    std::vector<AppointmentWithDetails> opened;
    OtherAppointmentsTab tab(shown, orphan,
                             {.showOverview = [&] { ++overviews; },
                              .openAppointment = [&](const AppointmentWithDetails& e) { opened.push_back(e); }});
    ASSERT_NE(tab.rows(), nullptr);
    const auto& rows = tab.rows()->rowsModel()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry.appointment.id, 1);
    EXPECT_TRUE(rows[0].cancelled);
    EXPECT_TRUE(rows[1].current);
    // Row 1 is the appointment already on the page, so a tap leads to its overview instead of
    // opening it again.
    tab.rows()->tapRow(1);
    EXPECT_EQ(overviews, 1);
    // Row 2 is another appointment, number 3. The entry passed on is completed with the therapist
    // and the unsigned documents flag of the shown one, while isFirstAppointment is false.
    tab.rows()->tapRow(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].appointment.id, 3);
    EXPECT_EQ(opened[0].therapist.firstName, u"Anna"_s);
    EXPECT_TRUE(opened[0].patientHasUnsignedDocuments);
    EXPECT_FALSE(opened[0].isFirstAppointment);

    // With a deleted patient the rows are still listed but no longer react: the counter stays at 1
    // after the tap on the current row.
    shown.patient.deleted = true;
    OtherAppointmentsTab deleted(shown, orphan, {.showOverview = [&] { ++overviews; }});
    deleted.rows()->tapRow(1);
    EXPECT_EQ(overviews, 1);
    EXPECT_TRUE(OtherAppointmentsTab(shown, PrescriptionWithDetails{}, {}).isEmpty());
}

// Ten appointments are prescribed and nine are planned, so one is missing. The nine lie on the
// 21st to the 29th, after the clock's 15th, so none of them lacks a status or a report yet.
TEST(AppointmentsSectionCounts, HintCountsWhatIsMissing)
{
    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    Prescription prescription;
    prescription.numberOfAppointments = 10;
    std::vector<AppointmentWithDetails> active;
    for (int day = 1; day <= 9; ++day) {
        AppointmentWithDetails entry;
        entry.appointment = appointment(day, tabsMay(day + 20, 9), u"planned"_s);
        active.push_back(entry);
    }
    const AppointmentsSectionCounts counts = AppointmentsSection::countsFor(prescription, active, clock);
    EXPECT_EQ(counts.total(), 1);
    EXPECT_EQ(counts.hint(), u"1 Termin noch nicht geplant"_s);
    // For a prescription marked as billable by hand, the appointments not yet planned no longer
    // count as missing, and the total falls from 1 to 0.
    prescription.manuallyBillable = true;
    EXPECT_EQ(AppointmentsSection::countsFor(prescription, active, clock).total(), 0);
    // The appointment moves into the past but keeps the status "planned". It now counts twice, as
    // one without a status and as one without a report. With the completed one below, which lacks
    // just its report, the hint says 1 and 2.
    active[0].appointment.start = tabsMay(1, 9);
    active[0].appointment.end = tabsMay(1, 10);
    active[1].appointment = appointment(2, tabsMay(2, 9), u"completed"_s);
    EXPECT_EQ(AppointmentsSection::countsFor(prescription, active, clock).hint(),
              u"1 Termin ohne Status · 2 Termine ohne Bericht"_s);
}

// The three appointments have different statuses and starts that do not follow their ids, so
// sorting by date and by status can be told apart from the order in which they were passed in.
TEST(AppointmentsSectionSort, HeaderTapsSortByDateOrStatus)
{
    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    Prescription prescription;
    prescription.numberOfAppointments = 3;
    std::vector<AppointmentWithDetails> active(3);
    active[0].appointment = appointment(1, tabsMay(20, 9), u"planned"_s);   // "Geplant"
    active[1].appointment = appointment(2, tabsMay(5, 9), u"completed"_s);  // "Stattgefunden"
    active[2].appointment = appointment(3, tabsMay(10, 9), u"didNotShowUp"_s);
    std::vector<AppointmentWithDetails> opened;
    std::vector<AppointmentWithDetails> reports;
    lumrik::test::KitWindow window(1000, 600);
    auto* section = window.add(new AppointmentsSection(
        prescription, active, {}, std::nullopt,
        {.openAppointment = [&](const AppointmentWithDetails& e) { opened.push_back(e); },
         .openReport = [&](const AppointmentWithDetails& e) { reports.push_back(e); }},
        clock));
    window.show();
    lumrik::test::KitWindow::settle();
    // Reads the ids in the order of the rows model, which is what the view shows. The id is
    // optional, so an unsaved appointment would appear as 0.
    const auto order = [&] {
        std::vector<qint64> ids;
        for (const AppointmentRow& row : section->rows()->rowsModel()->rows())
            ids.push_back(row.entry.appointment.id.value_or(0));
        return ids;
    };
    std::vector<QString> statusLabels;
    for (const AppointmentWithDetails& entry : active)
        statusLabels.push_back(entry.appointment.displayStatusLabel(clock));
    std::vector<qint64> byStatus{1, 2, 3};
    // The expected order is worked out from the labels as displayed, which depend on the clock,
    // and not written down by hand. The ids 1 to 3 sit at index id - 1 in the label list. The
    // stable sort would keep equal labels in their given order.
    std::stable_sort(byStatus.begin(), byStatus.end(),
                     [&](qint64 a, qint64 b) { return statusLabels[size_t(a - 1)] < statusLabels[size_t(b - 1)]; });
    const std::vector<qint64> byStatusReversed(byStatus.rbegin(), byStatus.rend());

    struct Step {
        const char* name;
        AppointmentsSort::Column tap;
        std::vector<qint64> want;
        int sortedColumn;
        bool ascending;
    };
    using Column = AppointmentsSort::Column;
    EXPECT_EQ(order(), (std::vector<qint64>{2, 3, 1})) << "by start at first";
    // The steps build on each other, since each tap acts on the sorting the one before left
    // behind. A tap on the column already sorted by reverses the direction, and a tap on another
    // column starts ascending. The first step therefore begins with newest first: the 20th, 10th
    // and 5th.
    const Step steps[] = {
        {"date again: newest first", Column::date, {1, 3, 2}, 0, false},
        {"status: ascending", Column::status, byStatus, 1, true},
        {"status twice: reversed", Column::status, byStatusReversed, 1, false},
        {"back to date: ascending", Column::date, {2, 3, 1}, 0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        section->tapColumn(step.tap);
        EXPECT_EQ(order(), step.want);
        EXPECT_EQ(section->header()->sortedColumn(), step.sortedColumn);
        EXPECT_EQ(section->header()->ascending(), step.ascending);
    }

    // The header's titles sort too; the badge carries what is missing.
    section->header()->tapColumn(1);
    // The last step left the date sorted, so tapping the header's title 1 is a change of column
    // and starts ascending, just as a direct tap on the section does.
    EXPECT_EQ(section->sort().column, Column::status);
    EXPECT_TRUE(section->sort().ascending);
    // Going back to the date puts the completed appointment, number 2, in row 0 again; the row
    // numbers below rely on this order.
    section->header()->tapColumn(0);

    // Only the completed appointment lacks its report: its pill opens the report, the rest of the row the
    // appointment.
    AppointmentRowsView* rows = section->rows();
    ASSERT_EQ(order(), (std::vector<qint64>{2, 3, 1}));
    // An empty rectangle means the row has no pill. Row 1 is the appointment the patient missed
    // and row 2 is still ahead, so neither is waiting for a report.
    EXPECT_TRUE(rows->reportPillRect(1).isEmpty());
    EXPECT_TRUE(rows->reportPillRect(2).isEmpty());
    const QRect pill = rows->reportPillRect(0);
    ASSERT_FALSE(pill.isEmpty());
    // The click goes to the viewport because a scrolling view receives its mouse input there, and
    // the pill's rectangle is measured in the same coordinates.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, pill.center());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].appointment.id, 2);
    EXPECT_TRUE(opened.empty());
    // The same height at x = 20 is the same row but outside the pill. This opens the appointment,
    // and the number of opened reports stays at 1.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(20, pill.center().y()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].appointment.id, 2);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(AppointmentRowsView::reportPillTooltip(),
              u"Für den stattgefundenen Termin wurde noch kein Bericht erfasst — tippen, um ihn jetzt zu erfassen."_s);
}

TEST(AppointmentsSectionRows, TheTwoPillsWrapInANarrowCardAndTheRowGrowsWithThem)
{
    AppointmentRowsModel model;
    AppointmentRow row;
    // This flag brings the second pill into the row, next to the one for the status.
    row.reportMissing = true;
    row.when = u"26.03.2025 09:00"_s;
    row.statusLabel = u"Status fehlt"_s;
    model.setRows({row});
    const QModelIndex index = model.index(0, 0);
    struct Case {
        const char* name;
        int width;
        bool wrapped;
    };
    const Case cases[] = {{"a card of a three-column grid", 400, true}, {"a wide card", 900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The height is asked for first and then given to the layout as the row's rectangle. Both
        // must decide alike whether the pills wrap, or the second pill would stick out of the
        // bottom of its row.
        const int height = AppointmentRowsDelegate::heightOf(c.width, index, true);
        const auto layout = AppointmentRowsDelegate::layoutOf(QRect(0, 0, c.width, height), index, true);
        ASSERT_FALSE(layout.reportPill.isEmpty());
        EXPECT_LE(layout.reportPill.right(), c.width) << "the pill stays inside its row";
        EXPECT_LE(layout.reportPill.bottom(), height);
        EXPECT_GE(layout.statusAt.y(), 0);
        if (c.wrapped) {
            EXPECT_GT(height, AppointmentRowsDelegate::kRowHeight);
            EXPECT_EQ(layout.reportPill.left(), layout.statusAt.x()) << "under the status pill";
            // The status pill's position is its top left corner, so a wrapped report pill shares
            // its left edge and starts at least 8 pixels further down.
            EXPECT_GE(layout.reportPill.top(), layout.statusAt.y() + 8);
        } else {
            // As long as both pills fit side by side, the row keeps its normal height and does not
            // grow just because a report is missing.
            EXPECT_EQ(height, AppointmentRowsDelegate::kRowHeight);
            EXPECT_GT(layout.reportPill.left(), layout.statusAt.x()) << "beside the status pill";
        }
    }
}

// The label joins the start, a mark for the current appointment, the therapy and the
// prescription's date. Appointment 2 is the current one and has "dieser Termin" right after its
// time. Appointment 3 has no prescription id and ends in "Ohne Rezept".
TEST(PrescriptionReports, LabelsEachAppointmentAsThePatientRecordDoes)
{
    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    PrescriptionWithDetails dated;
    dated.prescription.id = 7;
    dated.prescription.therapyType = u"physiotherapie"_s;
    dated.prescription.date = DateTime::local(2025, 3, 1);
    AppointmentWithDetails written;
    written.appointment = appointment(1, tabsMay(5, 9), u"completed"_s);
    written.appointment.prescriptionId = 7;
    written.appointment.report = u"Mobilisation"_s;
    AppointmentWithDetails missing;
    missing.appointment = appointment(2, tabsMay(6, 9), u"completed"_s);
    missing.appointment.prescriptionId = 7;
    AppointmentWithDetails elsewhere;
    elsewhere.appointment = appointment(3, tabsMay(7, 9), u"completed"_s);
    elsewhere.appointment.report = u"Dehnung"_s;
    const std::vector<PrescriptionWithDetails> prescriptions{dated};
    PrescriptionReportsTab tab({written, missing, elsewhere}, 2,
                               {.contextLabel =
                                    [&](const AppointmentWithDetails& entry) {
                                        // The entry's prescription id is looked up in this list.
                                        // The callback refers to the list without copying it, so
                                        // the list is declared before the tab and outlives it.
                                        return reportContextLabelFor(entry, prescriptions);
                                    }},
                               clock);
    // Texts are gathered from labels and buttons alike, because a written report and a missing one
    // need not be shown by the same kind of widget.
    QStringList texts;
    for (const BaseText* text : tab.findChildren<BaseText*>())
        texts << text->text();
    for (const QAbstractButton* button : tab.findChildren<QAbstractButton*>())
        texts << button->text();
    EXPECT_TRUE(texts.contains(u"05.05.2025 09:00 · Physiotherapie · Rezept vom 01.03.2025"_s)) << texts.join(u"\n"_s).toStdString();
    EXPECT_TRUE(texts.contains(u"06.05.2025 09:00 · dieser Termin · Physiotherapie · Rezept vom 01.03.2025"_s))
        << texts.join(u"\n"_s).toStdString();
    EXPECT_TRUE(texts.contains(u"07.05.2025 09:00 · Ohne Rezept"_s)) << texts.join(u"\n"_s).toStdString();
}

// Three situations are covered: which appointment counts as due, the empty tab away from an
// appointment page, and the empty tab inside one.
TEST(PrescriptionReports, TheEmptyTabOpensTheDueAppointmentOrWritesThisOne)
{
    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    const auto entry = [](const Appointment& a) {
        AppointmentWithDetails e;
        e.appointment = a;
        return e;
    };
    // It runs from 11:45 to 12:15 while the clock stands at 12:00, so it has started but not
    // ended.
    Appointment runningNow = appointment(6, DateTime::local(2025, 5, 15, 11, 45));
    struct Case {
        const char* name;
        std::vector<Appointment> appointments;
        std::optional<qint64> want;
    };
    // The last appointment that has ended wins; if none has, the earliest one ahead; otherwise
    // there is nothing to open. Cancelled and deleted ones are skipped. With the 10th, 12th and
    // 20th the answer is the 12th. With the 22nd listed before the 20th it is the 20th, so the
    // start decides and not the position.
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"only upcoming: the first", {appointment(2, tabsMay(22, 9)), appointment(1, tabsMay(20, 9))}, 1},
        {"the last that ended", {appointment(1, tabsMay(10, 9)), appointment(2, tabsMay(12, 9)), appointment(3, tabsMay(20, 9))}, 2},
        {"a cancelled one is skipped",
         {appointment(1, tabsMay(10, 9)), appointment(2, tabsMay(12, 9), u"canceledByPatient"_s), appointment(3, tabsMay(20, 9))}, 1},
        {"a deleted one is skipped", {appointment(1, tabsMay(12, 9), u"completed"_s, true), appointment(3, tabsMay(20, 9))}, 3},
        {"one still running has not ended", {appointment(1, tabsMay(10, 9)), runningNow}, 1},
        {"only cancelled", {appointment(1, tabsMay(10, 9), u"canceledByOffice"_s)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AppointmentWithDetails> entries;
        for (const Appointment& a : c.appointments)
            entries.push_back(entry(a));
        const std::optional<AppointmentWithDetails> target = PrescriptionReportsTab::appointmentToOpen(entries, clock);
        EXPECT_EQ(target ? target->appointment.id : std::nullopt, c.want);
    }

    const auto shown = [](const QWidget& tab) {
        QStringList texts;
        for (const BaseText* text : tab.findChildren<BaseText*>())
            texts << text->text();
        for (const QAbstractButton* button : tab.findChildren<QAbstractButton*>())
            texts << button->text();
        return texts;
    };
    const QString explanation = u"Berichte werden am Termin erfasst — dort auf „Bericht erstellen\"."_s;
    // The first one is over but cancelled, so the due appointment is number 2 on the 20th, the
    // earlier of the two ahead.
    const std::vector<AppointmentWithDetails> upcoming{entry(appointment(1, tabsMay(10, 9), u"canceledByOffice"_s)),
                                                       entry(appointment(2, tabsMay(20, 9))),
                                                       entry(appointment(3, tabsMay(27, 9)))};

    // Elsewhere (the patient record): the explanation and "Termin öffnen" for the due appointment.
    std::vector<AppointmentWithDetails> opened;
    PrescriptionReportsTab elsewhere(upcoming, std::nullopt,
                                     {.openAppointment = [&](const AppointmentWithDetails& e) { opened.push_back(e); }}, clock);
    QStringList texts = shown(elsewhere);
    EXPECT_TRUE(texts.contains(u"Noch keine Berichte"_s));
    EXPECT_TRUE(texts.contains(explanation)) << texts.join(u"|"_s).toStdString();
    EXPECT_FALSE(texts.contains(u"Bericht für diesen Termin erstellen"_s));
    // findChild compares object names, so the button has to carry its label as its object name
    // too.
    auto* open = elsewhere.findChild<ButtonPrimary*>(u"Termin öffnen"_s);
    ASSERT_NE(open, nullptr);
    open->button()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].appointment.id, 2);

    // In an appointment page: this appointment's report is written from here, nothing is opened.
    int writes = 0;
    // Appointment 2 is the page's own and is also the one due. The button for writing its report
    // takes the place of both the explanation and the button that would open it.
    PrescriptionReportsTab embedded(upcoming, 2, {.openAppointment = [&](const AppointmentWithDetails& e) { opened.push_back(e); },
                                                  .writeReport = [&] { ++writes; }},
                                    clock);
    texts = shown(embedded);
    EXPECT_FALSE(texts.contains(explanation));
    EXPECT_EQ(embedded.findChild<ButtonPrimary*>(u"Termin öffnen"_s), nullptr);
    auto* write = embedded.findChild<ButtonPrimary*>(u"Bericht für diesen Termin erstellen"_s);
    ASSERT_NE(write, nullptr);
    write->button()->click();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(opened.size(), 1u);

    // Nothing to open: the title and the explanation alone, also in an appointment page.
    for (const std::optional<qint64> current : {std::optional<qint64>(), std::optional<qint64>(1)}) {
        // The only appointment is cancelled. Even when it is the page's own and a write callback
        // is given, no button is offered, because there is no treatment to report on.
        PrescriptionReportsTab empty({upcoming[0]}, current, {.openAppointment = [&](const AppointmentWithDetails&) {},
                                                              .writeReport = [&] { ++writes; }},
                                     clock);
        texts = shown(empty);
        EXPECT_TRUE(texts.contains(u"Noch keine Berichte"_s));
        EXPECT_TRUE(texts.contains(explanation));
        EXPECT_TRUE(empty.findChildren<QAbstractButton*>().isEmpty()) << texts.join(u"|"_s).toStdString();
    }
}

TEST(PrescriptionReports, TheOpenAppointmentsMissingReportRowIsBold)
{
    FakeClock clock(tabsMay(15, 12).microsecondsSinceEpoch());
    AppointmentWithDetails current;
    current.appointment = appointment(2, tabsMay(6, 9), u"completed"_s);
    AppointmentWithDetails other;
    other.appointment = appointment(3, tabsMay(8, 9), u"completed"_s);
    PrescriptionReportsTab tab({other, current}, 2, {}, clock);
    std::map<QString, int> weights;
    for (const KitButton* button : tab.findChildren<KitButton*>())
        weights[button->text()] = button->buttonStyle().textStyle.font.weight();
    // Looking up a text that is not in the map would add it with a weight of 0, so the number of
    // rows is checked before the lookups.
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(weights[u"06.05.2025 09:00 · dieser Termin"_s], QFont::ExtraBold);
    EXPECT_LT(weights[u"08.05.2025 09:00"_s], int(QFont::ExtraBold));
}

// Without a patient id the section asks for the patient to be saved first; with one it says there
// are no pictures yet. The fourth column begins at exactly 900 pixels, 899 still gives three and
// 599 gives two. A tap reports the tile's index, not the picture's id.
TEST(PatientImages, TilesOpenTheirIndexAndTheEmptyTextsTellWhy)
{
    EXPECT_EQ(PatientImagesSection(std::nullopt, {}, false, false, {}).emptyText(), u"Bitte zuerst den Patienten speichern."_s);
    EXPECT_EQ(PatientImagesSection(1, {}, false, false, {}).emptyText(),
              u"Noch keine Bilder, Videos oder Dokumente vorhanden."_s);
    EXPECT_EQ(PatientImagesSection::columnsFor(899), 3);
    EXPECT_EQ(PatientImagesSection::columnsFor(900), 4);
    EXPECT_EQ(PatientImagesSection::columnsFor(599), 2);
    std::vector<int> opened;
    PatientImagesSection section(1, {PatientImage{}, PatientImage{}}, false, false, [&](int index) { opened.push_back(index); });
    ASSERT_NE(section.grid(), nullptr);
    EXPECT_EQ(section.grid()->count(), 2);
    section.grid()->tapTile(1);
    EXPECT_EQ(opened, std::vector<int>{1});
}

namespace {

// Encodes a picture of one plain colour in memory. PNG loses nothing, and scaling or cropping a
// plain area leaves its colour alone, so a test can compare pixels exactly. The buffer writes into
// the byte array, which has to exist for as long as the buffer does.
QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

PatientImage picture(qint64 id, const QString& url, const QString& title = {})
{
    PatientImage image;
    image.id = id;
    image.imageUrl = url;
    if (!title.isEmpty())
        image.title = title;
    return image;
}

} // namespace

TEST(PatientImages, TilesDrawSmallCachedThumbnailsWithoutAWidgetEach)
{
    // A stand-in storage: large pictures, each download counted, failures for "broken".
    QHash<QString, int> downloads;
    // Both callbacks are coroutines that take the address by value, so each running call has its
    // own copy even after its caller has moved on. The counter is held by reference and therefore
    // declared before the store.
    SupabaseImageBytes store({.resolve = [](QString url) -> QCoro::Task<QString> { co_return url; },
                              .download = [&downloads](QString url) -> QCoro::Task<QByteArray> {
                                  ++downloads[url];
                                  if (url.contains(u"broken"_s))
                                      throw std::runtime_error("not found");
                                  co_return pngOf(QSize(1600, 1200), QColor(200, 40, 40));
                              }});
    ImageThumbnails thumbnails(store);
    std::vector<PatientImage> images;
    // The 60 pictures share 20 addresses because of the remainder: tiles 0, 20 and 40 all show p0.
    for (int i = 0; i < 60; ++i)
        images.push_back(picture(i, u"https://storage.example/images/p"_s + QString::number(i % 20) + u".jpg"_s,
                                 i == 0 ? u"Knie seitlich"_s : QString()));
    PatientImage video = picture(60, u"https://storage.example/images/v.mp4"_s);
    video.mediaType = u"video"_s;
    images.push_back(video);
    images.push_back(picture(61, u"https://storage.example/images/broken.jpg"_s));
    std::vector<int> opened;
    lumrik::test::KitWindow window(1000, 800);
    auto* section = window.add(new PatientImagesSection(1, images, false, false,
                                                        [&](int index) { opened.push_back(index); }, &thumbnails));
    window.show();
    PatientImageGrid* grid = section->grid();
    ASSERT_NE(grid, nullptr);
    // There are 62 tiles, so a limit of 30 child widgets can hold only if the tiles have no
    // widgets of their own.
    EXPECT_LT(section->findChildren<QWidget*>().size(), 30) << "the grid paints its tiles";
    // Painting is what asks for the thumbnails. The first repaint starts the loading, the event
    // loop then lets the downloads finish, and the second repaint draws what has arrived.
    grid->repaint();
    lumrik::test::KitWindow::settle();
    lumrik::test::drainEvents();
    EXPECT_FALSE(thumbnails.isLoading(u"https://storage.example/images/p0.jpg"_s));
    grid->repaint();
    lumrik::test::KitWindow::settle();

    const QImage first = grid->thumbnailOf(0);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(ImageThumbnails::kEdge, ImageThumbnails::kEdge)) << "scaled down, cropped square";
    EXPECT_EQ(first.pixelColor(10, 10), QColor(200, 40, 40));
    EXPECT_EQ(downloads.value(u"https://storage.example/images/p0.jpg"_s), 1) << "three tiles share one download";
    // Only the tiles in view asked; each address was fetched once however many tiles show it.
    EXPECT_GT(thumbnails.cachedCount(), 0);
    // There are just 20 different picture addresses, so the cache cannot hold more than 20
    // thumbnails; the video and the failed picture add none.
    EXPECT_LE(thumbnails.cachedCount(), 20);
    // Addresses that were never asked for are not in the table, so a tile out of view does not
    // fail this check.
    for (auto it = downloads.cbegin(); it != downloads.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_TRUE(grid->thumbnailOf(60).isNull()) << "a video shows its symbol";
    EXPECT_TRUE(grid->thumbnailOf(61).isNull()) << "a failed picture shows the placeholder";

    // 4 columns at this width, tiles square and 12 apart; a click opens the tile under it.
    EXPECT_EQ(grid->columns(), 4);
    const QRect second = grid->tileRect(1);
    EXPECT_EQ(second.width(), second.height());
    // QRect::right() is the last pixel inside the rectangle, one less than its outer edge. The 1
    // is added before the spacing for that reason, and likewise for bottom() in the next check.
    EXPECT_EQ(second.left(), grid->tileRect(0).right() + 1 + PatientImageGrid::kSpacing);
    EXPECT_EQ(grid->tileRect(4).top(), grid->tileRect(0).bottom() + 1 + PatientImageGrid::kSpacing);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(5).center());
    // The second click lands 6 pixels left of tile 1, in the middle of the 12 pixel gap. It opens
    // nothing, so the list holds just tile 5 from the click before.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(second.left() - PatientImageGrid::kSpacing / 2, second.center().y()));
    EXPECT_EQ(opened, std::vector<int>{5});
}

namespace {

// Builds a signed record whose answers lie in proposedData. The document type is fixed, so the
// records of a test differ only in answers, date and deletion.
PatientSignature anamnese(Row data, const DateTime& signedAt, bool deleted = false)
{
    PatientSignature signature;
    signature.documentType = u"anamnese"_s;
    signature.proposedData = std::move(data);
    signature.signedAt = signedAt;
    signature.deleted = deleted;
    return signature;
}

// Stands for a save that finishes at once with a chosen outcome. The flag is passed by value, so
// later changes to the caller's variable do not reach a save that has already begun.
QCoro::Task<bool> answerWith(bool result)
{
    co_return result;
}

} // namespace

// The record of the 5th is newer but deleted, so the one of the 3rd is read and not the one of the
// 1st. All five fixed questions are listed, answered or not. Texts are trimmed and blank
// conditions dropped, which turns three entries into "Asthma, Rücken".
TEST(AnamneseCard, ReadsTheNewestLiveRecord)
{
    const std::vector<PatientSignature> records{
        anamnese(Row{{"occupation", "Alt"}}, tabsMay(1, 9)),
        anamnese(Row{{"occupation", " Lehrerin "}, {"conditions", Row::array({" Asthma ", "", "Rücken"})}}, tabsMay(3, 9)),
        anamnese(Row{{"occupation", "Gelöscht"}}, tabsMay(5, 9), true),
    };
    AnamneseSection card({.signatures = records});
    const auto answers = card.shownAnswers();
    ASSERT_EQ(answers.size(), 5);
    EXPECT_EQ(answers[0], (std::pair<QString, QString>{u"Beruf"_s, u"Lehrerin"_s}));
    EXPECT_EQ(answers[3], (std::pair<QString, QString>{u"Vorerkrankungen"_s, u"Asthma, Rücken"_s}));
    EXPECT_FALSE(AnamneseSection::latestAnamneseData({}));

    struct Case {
        Row value;
        QString type;
        QString want;
    };
    // A yes/no question accepts real booleans only, so the text "ja" gives an empty answer, as
    // null does for a text. A multiple choice trims its entries but keeps blank ones, hence "a, ,
    // b", unlike the conditions on the card. A date stays as it is stored.
    const Case cases[] = {
        {true, u"yesno"_s, u"Ja"_s},      {false, u"yesno"_s, u"Nein"_s},          {"ja", u"yesno"_s, QString()},
        {Row(), u"text"_s, QString()},    {Row::array({" a ", "", "b"}), u"multiselect"_s, u"a, , b"_s},
        {" frei ", u"text"_s, u"frei"_s}, {"2025-03-01", u"date"_s, u"2025-03-01"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnamneseSection::formatValue(c.value, c.type), c.want) << c.value.dump();
}

TEST(AnamneseCard, ACorrectionKeepsOtherKeysAndOnlyAStoredOneLeavesTheEditView)
{
    // The three questions cover the cases an edit has to handle: one with an id, one without, and
    // a date that nobody touches.
    const Row stored{{"form_name", "Praxisbogen"},
                     {"custom_fields", Row::array({Row{{"id", "q1"}, {"label", "Schmerzen seit"}, {"type", "textarea"}, {"value", "März"}},
                                                   Row{{"label", "Operiert"}, {"type", "yesno"}, {"value", false}},
                                                   Row{{"id", "d"}, {"label", "Unfalltag"}, {"type", "date"}, {"value", "2025-01-02"}}})}};
    std::vector<Row> saved;
    bool answer = false;
    AnamneseSection card({.signatures = {anamnese(stored, tabsMay(2, 9))},
                          .save = [&](Row answers) {
                              saved.push_back(answers);
                              // The flag is read each time the card saves, so the same card first
                              // meets a failed save and later a successful one.
                              return answerWith(answer);
                          }});
    card.enterEdit();
    ASSERT_TRUE(card.isEditing());
    auto* text = qobject_cast<QPlainTextEdit*>(card.editorFor(u"q1"_s));
    ASSERT_NE(text, nullptr);
    text->setPlainText(u" Februar "_s);
    // A question without an id is addressed by its place in the list, counted from 0, so the
    // second one is "field_1".
    auto* toggle = qobject_cast<QAbstractButton*>(card.editorFor(u"field_1"_s));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    lumrik::test::drainEvents();
    // The collected data is the stored record with the edited values put in. The text is trimmed,
    // the toggle turns false into true, and the form's name and the untouched date remain as they
    // were.
    const Row collected = card.collectEditedData();
    EXPECT_EQ(collected["form_name"], "Praxisbogen");
    EXPECT_EQ(collected["custom_fields"][0]["value"], "Februar");
    EXPECT_EQ(collected["custom_fields"][1]["value"], true);
    EXPECT_EQ(collected["custom_fields"][2]["value"], "2025-01-02") << "kept as stored";

    // The save is started without being awaited. The callback's task has nothing to wait for, so
    // the outcome can be checked on the next line.
    detach(card.save());
    EXPECT_TRUE(card.isEditing()) << "a failed save keeps what was typed";
    // The spaces around the text are still there: trimming applies to the collected data, and the
    // editor keeps exactly what was typed.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(card.editorFor(u"q1"_s))->toPlainText(), u" Februar "_s);
    answer = true;
    detach(card.save());
    EXPECT_FALSE(card.isEditing());
    // Both attempts reached the callback, so a failed save does not block the next one.
    EXPECT_EQ(saved.size(), 2u);
}

// With no record there are no custom questions, and the card offers its fixed ones. The conditions
// are typed as one line and split at the commas; trimming and dropping the blank middle part
// leaves two entries.
TEST(AnamneseCard, FixedQuestionsCollectConditionsAsAList)
{
    AnamneseSection card({.signatures = {}, .save = [](Row) { return answerWith(true); }});
    card.enterEdit();
    QTest::keyClicks(card.editorFor(u"conditions"_s), u" Asthma, , Knie "_s);
    QTest::keyClicks(card.editorFor(u"occupation"_s), u" Tischler "_s);
    const Row collected = card.collectEditedData();
    EXPECT_EQ(collected["conditions"], Row::array({"Asthma", "Knie"}));
    EXPECT_EQ(collected["occupation"], "Tischler");
    // A question left unanswered is still collected, as an empty text.
    EXPECT_EQ(collected["activity_level"], "");
}
