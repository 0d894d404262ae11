// A newcomer's first look at the calendar: registered on a fresh data folder with the embedded backend, the
// demo practice opened from the wizard on Wednesday 26 March 2025, 10:00. The "Termine" tab in week view with
// the demo appointments of both therapists, the quick view's introduction, the quick view opened with
// Shift+click and stepped with the arrow keys, a booking dragged out on a free stretch for a patient with an
// active prescription, and a move the backend refuses because another device booked that time. Pictured in
// tests/screenshots/ of the build.

#include <QApplication>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/entities/appointment_type.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_panel.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_slot_rules.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/office/screens/patients/patient_selection_screen.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/calendar/timeline_calendar_view.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/event/appointment_drag_controller.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/booking_moment_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/reactive/first.h"
#include "tests/app/calendar/calendar_program_world.h"
#include "tests/app/shell/newcomer_program.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;

namespace demo_calendar_program_test {

using Column = TimelineDayColumn<AppointmentPayload>;

struct DemoCalendarProgram : lumrik::test::NewcomerProgram {
    DemoCalendarProgram() : NewcomerProgram(QSize(1400, 900))
    {
        clock.setMicros(DateTime::local(2025, 3, 26, 10, 0).microsecondsSinceEpoch());
    }

    // Registers, starts the wizard and opens the demo practice from it.
    void openDemoPractice()
    {
        ASSERT_NO_FATAL_FAILURE(registerNewcomer(u"demo@praxis-probe.de"_s));
        ASSERT_NE(wizard(), nullptr);
        ASSERT_TRUE(press(u"Einrichtung starten"_s));
        ASSERT_TRUE(press(u"Zustimmen"_s));
        wizard()->viewModel().setStartMode(StartMode::demo);
        ASSERT_TRUE(press(u"Demo-Praxis öffnen"_s));
        settle(300);
    }

    // The demo practice's calendar, its introduction closed by the newcomer; null when it is not so.
    CalendarScreen* openDemoCalendar()
    {
        openDemoPractice();
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        auto* screen = shown<CalendarScreen>();
        return screen && calendar_test::closeQuickViewIntro(*this) ? screen : nullptr;
    }

    static Column* columnOf(CalendarScreen* screen, int index)
    {
        auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
        return week ? dynamic_cast<Column*>(week->timeline()->dayColumns().value(index)) : nullptr;
    }

    bool toastShown(const QString& message) const
    {
        for (ToastWidget* toast : root.window()->findChildren<ToastWidget*>()) {
            if (toast->content().message == message)
                return true;
        }
        return false;
    }

    Row appointmentRow(qint64 id)
    {
        for (const Row& row : rows(u"appointment"_s)) {
            if (row["id"].get<qint64>() == id)
                return row;
        }
        return {};
    }
};

// The tile of a column whose next tile of the same therapist that day also belongs to a prescription, so
// that ↓ has somewhere to go; -1 when the column has none.
int steppableTile(const QList<Column::Placed>& placed)
{
    for (int i = 0; i < placed.size(); ++i) {
        const AppointmentWithDetails& tile = *placed[i].event.payload;
        if (!tile.appointment.prescriptionId)
            continue;
        for (const Column::Placed& other : placed) {
            const Appointment& next = other.event.payload->appointment;
            if (next.therapistId == tile.appointment.therapistId && next.prescriptionId &&
                next.start.isAfter(tile.appointment.start))
                return i;
        }
    }
    return -1;
}

TEST(CalendarDemoProgramTz, ANewcomerOpensTheDemoPracticeOnTheCalendar)
{
    DemoCalendarProgram world;
    ASSERT_NO_FATAL_FAILURE(world.openDemoPractice());
    ASSERT_EQ(world.router().activeTab(), u"CalendarRoute"_s);
    auto* screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->viewModel().state().selectedViewMode, CalendarViewMode::week);
    ASSERT_EQ(screen->viewModel().state().therapists.size(), 2);

    // This week's demo appointments of both therapists are drawn as tiles.
    QSet<qint64> therapistsWithTiles;
    int tiles = 0;
    for (int day = 0; day < 5; ++day) {
        Column* column = DemoCalendarProgram::columnOf(screen, day);
        ASSERT_NE(column, nullptr);
        for (const Column::Placed& placed : column->placed()) {
            ASSERT_TRUE(placed.event.payload);
            EXPECT_GT(placed.height, 0.0);
            therapistsWithTiles.insert(placed.event.payload->appointment.therapistId);
            ++tiles;
        }
    }
    EXPECT_GT(tiles, 5);
    QSet<qint64> therapists;
    for (const Therapist& therapist : screen->viewModel().state().therapists)
        therapists.insert(therapist.id.value_or(0));
    EXPECT_EQ(therapistsWithTiles, therapists);

    // The newcomer meets the quick view's introduction and closes it.
    ASSERT_TRUE(calendar_test::waitForHint(world));
    ASSERT_EQ(OneTimeHint::current(), screen->quickViewHint());
    world.save(u"calendar_demo_week.png"_s);
    screen->quickViewHint()->bubble()->button()->click();
    world.settle(2);
    // The help button's introduction, when it was still waiting, comes next and is closed as well.
    if (calendar_test::closeHelpIntroIfShown())
        world.settle(2);
    EXPECT_EQ(OneTimeHint::current(), nullptr);

    // The working day scrolled to its first tile, read by the audit (the tiles' texts on their colours).
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    double firstTop = 1e9;
    for (int day = 0; day < 5; ++day) {
        Column* column = DemoCalendarProgram::columnOf(screen, day);
        ASSERT_NE(column, nullptr);
        for (const Column::Placed& placed : column->placed())
            firstTop = std::min(firstTop, column->tileRect(placed).top());
    }
    ASSERT_LT(firstTop, 1e9);
    week->timeline()->setVerticalOffset(std::max(0.0, firstTop - 20));
    world.settle(2);
    int shownTiles = 0;
    for (int day = 0; day < 5; ++day) {
        Column* column = DemoCalendarProgram::columnOf(screen, day);
        const QRect visible = column->visibleRegion().boundingRect();
        for (const Column::Placed& placed : column->placed())
            shownTiles += visible.intersects(column->tileRect(placed).toAlignedRect()) ? 1 : 0;
    }
    EXPECT_GT(shownTiles, 5) << "the morning's tiles are in view";
    world.save(u"calendar_demo_working_day.png"_s);
    // Every tile's text reads on its colour; what is left painted too faintly is the columns' therapist names.
    QStringList names;
    for (const Therapist& therapist : screen->viewModel().state().therapists)
        names << therapist.formattedName();
    for (const lumrik::test::UiFinding& finding : lumrik::test::auditWindow(world.root.window())) {
        if (finding.figure.startsWith(u"painted"_s) && !names.contains(finding.text))
            ADD_FAILURE() << finding.describe().toStdString();
    }
}

TEST(CalendarDemoProgramTz, ShiftClickOpensTheQuickViewAndTheArrowsStepThroughIt)
{
    DemoCalendarProgram world;
    CalendarScreen* screen = world.openDemoCalendar();
    ASSERT_NE(screen, nullptr);

    Column* column = nullptr;
    int index = -1;
    for (int day = 0; day < 5 && index < 0; ++day) {
        column = DemoCalendarProgram::columnOf(screen, day);
        ASSERT_NE(column, nullptr);
        index = steppableTile(column->placed());
    }
    ASSERT_GE(index, 0) << "a demo day with two prescription appointments of one therapist";
    const Column::Placed placed = column->placed()[index];
    const qint64 first = placed.event.payload->appointment.id.value_or(0);
    QTest::mouseClick(column, Qt::LeftButton, Qt::ShiftModifier, column->tileRect(placed).center().toPoint());
    world.settle(5);
    auto* panel = screen->findChild<AppointmentQuickViewPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(screen->viewModel().quickViewAppointment().has_value());
    EXPECT_EQ(screen->viewModel().quickViewAppointment()->appointment.id, std::optional<qint64>(first));
    world.save(u"calendar_quick_view.png"_s);

    // ↓ goes to the therapist's next appointment that day, → on to another column or day.
    QTest::keyClick(panel, Qt::Key_Down);
    world.settle(5);
    ASSERT_TRUE(screen->viewModel().quickViewAppointment().has_value());
    const std::optional<qint64> second = screen->viewModel().quickViewAppointment()->appointment.id;
    EXPECT_NE(second, std::optional<qint64>(first));
    panel = screen->findChild<AppointmentQuickViewPanel*>();
    ASSERT_NE(panel, nullptr);
    QTest::keyClick(panel, Qt::Key_Right);
    world.settle(5);
    ASSERT_TRUE(screen->viewModel().quickViewAppointment().has_value());
    EXPECT_NE(screen->viewModel().quickViewAppointment()->appointment.id, second);

    // Escape closes it; the tab stays.
    panel = screen->findChild<AppointmentQuickViewPanel*>();
    ASSERT_NE(panel, nullptr);
    QTest::keyClick(panel, Qt::Key_Escape);
    world.settle(5);
    EXPECT_FALSE(screen->viewModel().quickViewAppointment().has_value());
    EXPECT_EQ(screen->findChild<AppointmentQuickViewPanel*>(), nullptr);
    EXPECT_EQ(world.router().activeTab(), u"CalendarRoute"_s);
    EXPECT_EQ(world.shown<CalendarScreen>(), screen);
}

// A stretch of `minutes` on `day` that lies wholly in one therapist's working time and is free: its start,
// the therapist and the therapist's column among the day's columns.
struct FreeStretch {
    DateTime start;
    const TherapistWithDetails* therapist = nullptr;
    int column = 0;
    int columns = 0;
};

std::optional<FreeStretch> freeStretch(CalendarScreen* screen, const DateTime& day, int minutes)
{
    const CalendarViewModel& vm = screen->viewModel();
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    if (!week)
        return std::nullopt;
    const int slot = std::max(1, vm.state().slotLength);
    slot_rules::SlotDay rules;
    rules.date = day;
    rules.mode = vm.schedulingMode();
    rules.defaultDurationMinutes = vm.state().appointmentDurationMinutes;
    const QList<qint64> columns = week->columnIdsFor(day);
    for (const qint64 id : columns) {
        for (const TherapistWithDetails& therapist : vm.therapistsWithDetails()) {
            if (therapist.therapist.id == id)
                rules.therapists.push_back(&therapist);
        }
    }
    for (const AppointmentPayload& appointment : getIt().get<CalendarGlobals>().appointmentsOnDay(day))
        rules.appointments.push_back(appointment);
    for (int column = 0; column < int(rules.therapists.size()); ++column) {
        const Therapist& therapist = rules.therapists[std::size_t(column)]->therapist;
        for (int minute = vm.state().openingHour * 60; minute + minutes <= vm.state().closingHour * 60; minute += slot) {
            const DateTime start = day.add(std::chrono::minutes(minute));
            bool free = true;
            for (int step = 0; step < minutes && free; step += slot)
                free = !slot_rules::unavailabilityReason(rules, therapist, start.add(std::chrono::minutes(step)), false, slot);
            if (free)
                return FreeStretch{start, rules.therapists[std::size_t(column)], column, int(columns.size())};
        }
    }
    return std::nullopt;
}

// The title of the topmost open alert; empty when none is open.
QString topAlertTitle(QWidget* window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(window);
    if (hosts.isEmpty() || !hosts.last()->card())
        return {};
    const QList<TextTitleLarge*> titles = hosts.last()->card()->findChildren<TextTitleLarge*>();
    return titles.isEmpty() ? QString() : titles.first()->text();
}

// Dragging out 90 minutes on a free stretch of a therapist opens "Patientenauswahl"; a patient with an active
// prescription, the question whether to add it to that prescription confirmed: one 90-minute planned
// appointment is stored and its tile is drawn on the calendar the user is back on.
TEST(CalendarDemoProgramTz, ADraggedOutStretchIsBookedOnThePatientsActivePrescription)
{
    DemoCalendarProgram world;
    CalendarScreen* screen = world.openDemoCalendar();
    ASSERT_NE(screen, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    const CalendarState& state = screen->viewModel().state();
    const int slot = state.slotLength;
    ASSERT_GT(slot, 0);
    ASSERT_EQ(90 % slot, 0);
    ASSERT_LE(state.appointmentDurationMinutes, 90);

    // Thursday, a free stretch inside a therapist's hours.
    Column* thursday = DemoCalendarProgram::columnOf(screen, 3);
    ASSERT_NE(thursday, nullptr);
    const std::optional<FreeStretch> stretch = freeStretch(screen, thursday->date(), 90);
    ASSERT_TRUE(stretch.has_value()) << "a free 90 minutes of a demo therapist on Thursday";
    const DateTime end = stretch->start.add(std::chrono::minutes(90));

    // A demo patient with an active prescription of the therapist's kind and nothing else at that time.
    const std::vector<PrescriptionWithDetails> prescriptions =
        world.await(first(getIt().get<PrescriptionService>().observePrescriptionsWithDetails()));
    const std::vector<Invoice> invoices = world.await(first(getIt().get<UniversalEntityService>().observe<Invoice>()));
    const AppointmentType kind = appointmentTypeFromTherapistRoles(stretch->therapist->therapist.roleList());
    const auto activePrescriptionOf = [&](qint64 patient) {
        std::vector<PrescriptionWithDetails> own;
        for (const PrescriptionWithDetails& p : prescriptions) {
            if (p.prescription.patientId == patient)
                own.push_back(p);
        }
        return findActivePrescription(invoices, own, world.clock, kind);
    };
    const auto busyThen = [&](qint64 patient) {
        for (const Row& row : world.rows(u"appointment"_s)) {
            if (row["patient_id"].get<qint64>() != patient || row["deleted"] == true)
                continue;
            const DateTime from = DateTime::parse(QString::fromStdString(row["start"].get<std::string>()));
            const DateTime to = DateTime::parse(QString::fromStdString(row["end"].get<std::string>()));
            if (from.isBefore(end) && stretch->start.isBefore(to))
                return true;
        }
        return false;
    };

    // Held at the stretch's first slot, let go in its last one.
    const double minute = week->heightPerMinute();
    const auto yAt = [&](const DateTime& at) {
        const double minutes = (at.microsecondsSinceEpoch() - thursday->date().microsecondsSinceEpoch()) / 60e6;
        return int((minutes - state.openingHour * 60 + 2) * minute);
    };
    const int x = int((stretch->column + 0.5) * thursday->width() / stretch->columns);
    QTest::mousePress(thursday, Qt::LeftButton, {}, QPoint(x, yAt(stretch->start)));
    const QPoint to(x, yAt(end.subtract(std::chrono::minutes(slot))));
    QMouseEvent move(QEvent::MouseMove, QPointF(to), thursday->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(thursday, &move);
    world.settle(1);
    QTest::mouseRelease(thursday, Qt::LeftButton, {}, to);
    world.settle(10);

    auto* selection = dynamic_cast<PatientSelectionScreen*>(world.router().topPage());
    ASSERT_NE(selection, nullptr) << "Patientenauswahl";
    const auto* args = world.router().top()->argsAs<PatientSelectionRouteArgs>();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->preSelectedDurationMinutes, std::optional<int>(90));
    EXPECT_EQ(args->preSelectedDateTime, std::optional<DateTime>(stretch->start));

    int row = -1;
    qint64 patient = 0;
    for (int i = 0; i < selection->model()->rowCount() && row < 0; ++i) {
        const PatientWithDetails* shown = selection->model()->patientAt(i);
        if (shown && shown->patient.id && activePrescriptionOf(*shown->patient.id) && !busyThen(*shown->patient.id)) {
            row = i;
            patient = *shown->patient.id;
        }
    }
    ASSERT_GE(row, 0) << "a demo patient with an active prescription";
    const std::size_t rowsBefore = world.rows(u"appointment"_s).size();
    TableBody* body = selection->table();
    const QModelIndex index = body->model()->index(row, 0);
    body->scrollTo(index);
    world.settle(1);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(index).center());
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(1);
        return topAlertTitle(world.root.window()) == u"Dem aktiven Rezept hinzufügen?"_s;
    }));
    world.save(u"calendar_drag_booking_question.png"_s);
    const QList<DialogHost*> hosts = DialogHost::openHosts(world.root.window());
    auto* question = qobject_cast<DialogAlert*>(hosts.last()->card());
    ASSERT_NE(question, nullptr);
    // The booked moment as it is, minutes included when there are any.
    bool namesTheMoment = false;
    for (BaseText* text : question->findChildren<BaseText*>())
        namesTheMoment |= text->text().startsWith(bookingMomentText(stretch->start.toLocal()) + u".\n"_s);
    EXPECT_TRUE(namesTheMoment);
    ASSERT_NE(question->primaryButton(), nullptr);
    question->primaryButton()->button()->click();
    world.settle(20);

    // Exactly one new row: the patient's, 90 minutes, planned, with the therapist of the column.
    std::vector<Row> added;
    for (const Row& r : world.rows(u"appointment"_s)) {
        if (r["patient_id"].get<qint64>() == patient &&
            DateTime::parse(QString::fromStdString(r["start"].get<std::string>())).isAtSameMomentAs(stretch->start))
            added.push_back(r);
    }
    EXPECT_EQ(world.rows(u"appointment"_s).size(), rowsBefore + 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front()["status"], "planned");
    EXPECT_EQ(added.front()["therapist_id"].get<qint64>(), stretch->therapist->therapist.id.value_or(0));
    EXPECT_TRUE(DateTime::parse(QString::fromStdString(added.front()["end"].get<std::string>())).isAtSameMomentAs(end));
    const qint64 id = added.front()["id"].get<qint64>();

    // Back on the calendar, the new tile drawn in its place.
    ASSERT_EQ(world.router().activeTab(), u"CalendarRoute"_s);
    ASSERT_EQ(dynamic_cast<PatientSelectionScreen*>(world.router().topPage()), nullptr);
    screen = world.shown<CalendarScreen>();
    ASSERT_NE(screen, nullptr);
    std::optional<Column::Placed> tile;
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(1);
        Column* column = DemoCalendarProgram::columnOf(screen, 3);
        for (const Column::Placed& placed : column ? column->placed() : QList<Column::Placed>{}) {
            if (placed.event.payload->appointment.id == std::optional<qint64>(id))
                tile = placed;
        }
        return tile.has_value();
    }));
    week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    EXPECT_NEAR(tile->height, 90 * week->heightPerMinute(), 1.0);
    world.save(u"calendar_drag_booked.png"_s);
}

// Another device books a time this device has not heard of (its realtime event lost): the calendar lets a
// tile be dropped there, the backend refuses, the user reads why and the row stays as it was.
TEST(CalendarDemoProgramTz, AMoveOntoATimeAnotherDeviceBookedIsRefused)
{
    DemoCalendarProgram world;
    CalendarScreen* screen = world.openDemoCalendar();
    ASSERT_NE(screen, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(screen->currentView());
    ASSERT_NE(week, nullptr);
    const int opening = screen->viewModel().state().openingHour;

    // A planned future tile on Thursday or Friday and a free stretch of its therapist that day.
    Column* column = nullptr;
    std::optional<AppointmentWithDetails> moved;
    DateTime target;
    for (int day = 3; day < 5 && !moved; ++day) {
        column = DemoCalendarProgram::columnOf(screen, day);
        ASSERT_NE(column, nullptr);
        for (const Column::Placed& placed : column->placed()) {
            const Appointment& a = placed.event.payload->appointment;
            if (a.blocker || a.status != u"planned"_s)
                continue;
            const auto length = std::chrono::microseconds(a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch());
            for (int slot = 9 * 2; slot < 15 * 2 && !moved; ++slot) {
                const DateTime start = column->date().add(std::chrono::minutes(30 * slot));
                const DateTime end = start.add(length);
                bool free = true;
                for (const Column::Placed& other : column->placed()) {
                    const Appointment& o = other.event.payload->appointment;
                    if ((o.therapistId == a.therapistId || o.patientId == a.patientId) && o.start.isBefore(end) &&
                        start.isBefore(o.end))
                        free = false;
                }
                if (free) {
                    moved = *placed.event.payload;
                    target = start;
                }
            }
            if (moved)
                break;
        }
    }
    ASSERT_TRUE(moved.has_value()) << "a demo tile and a free stretch of its therapist";
    const qint64 id = moved->appointment.id.value_or(0);
    const Row before = world.appointmentRow(id);

    // The other device's appointment, its event lost on the way here.
    const qint64 office = world.practice()["id"].get<qint64>();
    const qint64 patient = world.await(world.service->from(u"patient"_s)
                                           .insert(Row{{"office_id", office}, {"first_name", "Otto"}, {"last_name", "Anders"}})
                                           .single())["id"]
                               .get<qint64>();
    world.backend->controls().dropNextEvents(1, u"appointment"_s);
    const DateTime otherEnd = target.add(std::chrono::minutes(30));
    world.await(world.service->from(u"appointment"_s)
                    .insert(Row{{"office_id", office}, {"therapist_id", moved->appointment.therapistId},
                                {"patient_id", patient}, {"status", "planned"},
                                {"start", target.toUtc().toIso8601String().toStdString()},
                                {"end", otherEnd.toUtc().toIso8601String().toStdString()}})
                    .single());
    world.settle(5);

    // Held at its top, carried to the target's start in the same column.
    const double minute = week->heightPerMinute();
    const auto yAt = [&](const DateTime& at) {
        const double minutes = (at.microsecondsSinceEpoch() - column->date().microsecondsSinceEpoch()) / 60e6;
        return int((minutes - opening * 60 + 5) * minute);
    };
    int grabX = 0;
    for (const Column::Placed& placed : column->placed()) {
        if (placed.event.payload->appointment.id == moved->appointment.id)
            grabX = int(column->tileRect(placed).center().x());
    }
    const QPoint grab(grabX, yAt(moved->appointment.start.toLocal()));
    QTest::mousePress(column, Qt::LeftButton, {}, grab);
    world.settle(6);
    ASSERT_TRUE(screen->dragController()->dragging());
    const QPointF global = column->mapToGlobal(QPointF(grabX, yAt(target)));
    QMouseEvent move(QEvent::MouseMove, column->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(column, &move);
    world.settle(1);
    QMouseEvent release(QEvent::MouseButtonRelease, column->mapFromGlobal(global), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(column, &release);
    const QString refused = u"Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten."_s;
    ASSERT_TRUE(lumrik::test::runUntil([&] {
        world.settle(1);
        return world.toastShown(refused);
    }));
    world.save(u"calendar_refused_move.png"_s);
    world.settle(10);
    const Row after = world.appointmentRow(id);
    EXPECT_EQ(after["start"], before["start"]);
    EXPECT_EQ(after["end"], before["end"]);
}

} // namespace demo_calendar_program_test
