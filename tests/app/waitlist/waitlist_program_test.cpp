// The waitlist, the online appointment requests and the rooms in the running program: an administrator of
// the demo practice (with its waitlist and one appointment a patient requested online) opens the calendar's
// "Warteliste", starts a new entry from the patient selection, types the patient's availability, saves it and
// finds it listed, confirms the request from the calendar's
// request row and creates a room on the "Praxis" tab. Each screen is saved as a picture.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/appointmentrequests/appointment_request_row.h"
#include "app/ui/office/screens/appointmentrequests/appointment_requests_screen.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/office/screens/patients/patient_selection_screen.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/rooms/rooms_screen.h"
#include "app/ui/office/screens/waitlist/waitlist_availability_preview.h"
#include "app/ui/office/screens/waitlist/waitlist_entry_screen.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/office/screens/waitlist/waitlist_screen.h"
#include "app/ui/office/screens/waitlist/waitlist_table_model.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "platform/async/detach.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;
using lumrik::test::DemoPracticeProgram;

namespace {

bool pressLabel(DemoPracticeProgram& world, QWidget* root, const QString& label)
{
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (button->text().trimmed() == label && button->isVisible() && button->isEnabled()) {
            button->click();
            world.settle();
            return true;
        }
    }
    return false;
}

// One appointment tomorrow at 10:00 that a patient requested online.
void seedRequest(DemoPracticeProgram& world)
{
    UniversalEntityService& entities = getIt().get<UniversalEntityService>();
    const std::vector<Patient> patients = world.await(entities.getAll<Patient>());
    const std::vector<Therapist> therapists = world.await(entities.getAll<Therapist>());
    ASSERT_FALSE(patients.empty());
    ASSERT_FALSE(therapists.empty());
    const DateTime tomorrow = DateTime::now(world.clock).dateOnly().addCalendarDays(1);
    Appointment request;
    request.officeId = patients.front().officeId;
    request.patientId = *patients.front().id;
    request.therapistId = *therapists.front().id;
    request.start = tomorrow.add(std::chrono::hours(10));
    request.end = request.start.add(std::chrono::minutes(30));
    request.status = u"requested"_s;
    request.type = u"physiotherapie"_s;
    ASSERT_TRUE(world.await(entities.add(request)).has_value());
    world.settle();
}

} // namespace

TEST(WaitlistProgram, FromTheCalendarToTheWaitlistTheRequestsAndTheRooms)
{
    // Tall enough for the rail to show "Praxis" itself rather than under "Mehr".
    DemoPracticeProgram world(QSize(1400, 1100));
    ASSERT_NO_FATAL_FAILURE(seedRequest(world));
    ASSERT_TRUE(world.openTab(u"Termine"_s));
    auto* calendar = world.shown<CalendarScreen>();
    ASSERT_NE(calendar, nullptr);
    CalendarSideBar* side = calendar->sideBar();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->requestsText(), u"1 offene Terminanfrage"_s);
    if (side->waitlistFilled()) {
        EXPECT_FALSE(side->waitlistBadge()->text().isEmpty());
    }

    // The waitlist with the demo entries.
    ASSERT_TRUE(pressLabel(world, side, u"Warteliste"_s));
    auto* waitlist = world.top<WaitlistScreen>();
    ASSERT_NE(waitlist, nullptr);
    EXPECT_GT(waitlist->model()->rowCount(), 0);
    world.save(u"waitlist.png"_s);

    // A new entry starts with the patient selection; choosing a patient opens the entry's editor.
    const int listed = waitlist->model()->rowCount();
    ASSERT_TRUE(pressLabel(world, waitlist, u"Warteeintrag erstellen"_s));
    // The selection has no meta object of its own: found as the router's page.
    auto* selection = dynamic_cast<PatientSelectionScreen*>(world.router().topPage());
    ASSERT_NE(selection, nullptr);
    TableBody* patients = selection->table();
    ASSERT_GT(patients->model()->rowCount(), 0);
    QTest::mouseClick(patients->viewport(), Qt::LeftButton, {}, patients->visualRect(patients->model()->index(0, 0)).center());
    world.settle();
    EXPECT_EQ(world.router().stackNames().last(), u"WaitlistEntryRoute"_s);

    // The availability, typed: the preview shows this week's Monday and Wednesday from 15 Uhr.
    auto* editor = world.top<WaitlistEntryScreen>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->availabilityField(), nullptr);
    auto* availability = qobject_cast<QPlainTextEdit*>(editor->availabilityField()->editor());
    ASSERT_NE(availability, nullptr);
    availability->selectAll();
    DemoPracticeProgram::type(availability, u"Mo und Mi ab 15 Uhr"_s);
    world.settle();
    const QList<TimelineEvent<int>> windows = editor->preview()->store().events();
    ASSERT_EQ(windows.size(), 2) << "one Monday and one Wednesday in seven days";
    for (const TimelineEvent<int>& window : windows) {
        EXPECT_TRUE(window.start.weekday() == 1 || window.start.weekday() == 3);
        EXPECT_EQ(window.start.hour(), std::max(15, editor->preview()->startHour()));
    }
    world.save(u"waitlist_entry.png"_s);
    world.root.resize(1000, 1100);
    world.settle();
    world.save(u"waitlist_entry_narrow.png"_s);
    world.root.resize(1400, 1100);
    world.settle();

    // Saved, the editor closes and the entry is listed.
    ASSERT_TRUE(pressLabel(world, editor->frame(), u"Speichern"_s));
    EXPECT_EQ(world.top<WaitlistScreen>(), waitlist);
    ASSERT_EQ(waitlist->model()->rowCount(), listed + 1);
    bool found = false;
    for (int row = 0; row < waitlist->model()->rowCount(); ++row)
        found = found || waitlist->model()->entryAt(row)->availabilityText == u"Mo und Mi ab 15 Uhr"_s;
    EXPECT_TRUE(found);

    // The request from the calendar's row, confirmed.
    world.router().popUntilRoot();
    world.settle();
    ASSERT_TRUE(pressLabel(world, side, u"1 offene Terminanfrage  →"_s));
    auto* requests = world.top<AppointmentRequestsScreen>();
    ASSERT_NE(requests, nullptr);
    ASSERT_EQ(requests->model()->rowCount(), 1);
    world.save(u"requests.png"_s);
    QTableView* table = requests->table();
    const QRect row = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, AppointmentRequestRow::confirmRect(row).center());
    world.settle();
    EXPECT_EQ(requests->model()->rowCount(), 0);
    EXPECT_TRUE(requests->emptyLabel()->isVisible());

    // The rooms on the "Praxis" tab: a new room.
    world.router().popUntilRoot();
    world.settle();
    ASSERT_TRUE(world.openTab(u"Praxis"_s));
    // The rooms have their tab while room management is on.
    auto* office = world.shown<OfficeScreen>();
    ASSERT_NE(office, nullptr);
    if (!office->tabKeys().contains(u"raeume"_s)) {
        detach(office->viewModel().updateRoomManagementEnabled(true));
        world.settle();
    }
    ASSERT_TRUE(office->tabKeys().contains(u"raeume"_s));
    office->tabs()->controller()->animateTo(int(office->tabKeys().indexOf(u"raeume"_s)));
    world.settle();
    auto* rooms = world.shown<RoomsScreen>();
    ASSERT_NE(rooms, nullptr);
    const int before = rooms->model()->rowCount();
    ASSERT_TRUE(pressLabel(world, rooms, u"Raum erstellen"_s));
    auto* dialog = world.shown<DialogAlert>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->input(), nullptr);
    DemoPracticeProgram::type(dialog->input(), u"Behandlungsraum 3"_s);
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    world.settle();
    EXPECT_EQ(rooms->model()->rowCount(), before + 1);
    world.save(u"rooms.png"_s);
}
