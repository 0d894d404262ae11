// The appointment page in the running program: from a calendar tile through the quick view's "Termin
// öffnen", the report written and saved from its hint, and "Nächster" sliding to the prescription's next
// appointment. Pictured in tests/screenshots/ of the build.

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/crypto/field_crypto.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_screen.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_switcher.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/office/screens/appointments/detail/appointment_navigators.h"
#include "app/ui/office/screens/appointments/detail/overview_tab.h"
#include "app/ui/office/screens/appointments/report/report_screen.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_panel.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_info_section.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/office/screens/shared/history/history_section.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "tests/app/calendar/calendar_program_world.h"

using namespace Qt::StringLiterals;

namespace {

// Starts the program on a seeded practice: one patient with one prescription and two planned
// appointments on the same day, at 09:00 and 11:00. The two ids stay 0 until open() has run, so a
// test compares against them only after that call has succeeded.
struct DetailProgram : calendar_test::CalendarProgramWorld {
    qint64 nine = 0;
    qint64 eleven = 0;

    // The order counts: the practice is set up first because book() fills in the therapist, the
    // patient comes before the prescription that points to it, and the prescription before its
    // appointments. Signing in comes last, so the program starts with all these rows already
    // stored. The result is that of signInAndStart(), and the tests stop when it is false.
    bool open()
    {
        setUpPractice();
        const qint64 patient = insert(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Berg"},
                                                       {"phone_number", "0171 2345678"}, {"insurance_type", "law"},
                                                       {"birth_date", "1961-04-12"}, {"street", "Lindenweg"},
                                                       {"house_number", "4"}, {"zip", "70173"}, {"city", "Stuttgart"}});
        // The row holds the patient's id and no name or address. Six appointments are allowed and
        // two are booked below, so the prescription still has room.
        const qint64 prescription = insert(
            u"prescription"_s, Row{{"patient_id", patient}, {"date", march(3).toUtc().toIso8601String().toStdString()},
                                   {"number_of_appointments", 6}, {"therapy_type", "physiotherapie"},
                                   {"diagnosis", "Lumbalgie, M54.5"}});
        nine = book(patient, prescription, march(26, 9));
        eleven = book(patient, prescription, march(26, 11));
        return signInAndStart();
    }

    // Stores a planned appointment of 45 minutes and returns its id, so a start at 09:00 ends at
    // 09:45. Both times go in as UTC ISO strings, which keeps the stored instant independent of
    // the machine's time zone.
    qint64 book(qint64 patient, qint64 prescription, const DateTime& start)
    {
        return insert(u"appointment"_s, Row{{"therapist_id", therapist}, {"patient_id", patient},
                                            {"prescription_id", prescription},
                                            {"start", start.toUtc().toIso8601String().toStdString()},
                                            {"end", start.add(std::chrono::minutes(45)).toUtc().toIso8601String().toStdString()},
                                            {"status", "planned"}});
    }

    // Reads the row through the service instead of the page's view model, so a test sees what was
    // really saved and not just what the screen shows. The id has to match exactly one row because
    // of single().
    Row backendRow(qint64 id)
    {
        return await(service->from(u"appointment"_s).select().eq(u"id"_s, id).single());
    }

    // The enabled kit button with that label inside `page`; null when there is none.
    static KitButton* buttonLabelled(QWidget* page, const QString& label)
    {
        // The search goes through all descendants of the page. isVisibleTo(page) asks whether a
        // button would show if the page itself did, so buttons on a hidden tab are passed over
        // even when their label fits. The first match wins.
        for (KitButton* button : page->findChildren<KitButton*>()) {
            if (button->text() == label && button->isEnabled() && button->isVisibleTo(page))
                return button;
        }
        return nullptr;
    }

    // A layout reacts to a new size through events, so they are given time to run before a test
    // reads labels or takes a picture.
    void resizeWindow(int width, int height)
    {
        root.window()->resize(width, height);
        settle(3);
    }
};

} // namespace

// One long run in which each part builds on the one before: the report is saved before the history
// is opened, so that there is a change to list, and the dialog is closed before the navigator is
// used. The ASSERT checks end the test at the first missing widget, since the following lines
// dereference it.
TEST(AppointmentDetailProgramTz, FromTheCalendarTileToTheReportAndTheNextAppointment)
{
    DetailProgram world;
    ASSERT_TRUE(world.open());
    world.settle(5);
    auto* calendar = world.shown<CalendarScreen>();
    ASSERT_NE(calendar, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(calendar->currentView());
    ASSERT_NE(week, nullptr);
    // The columns count from Monday, so index 2 is Wednesday, the day of 26 March 2025 on which
    // both appointments lie. value() gives null for an index that is out of range, which the next
    // check catches.
    TimelineDayColumnBase* wednesday = week->timeline()->dayColumns().value(2);
    ASSERT_NE(wednesday, nullptr);
    const int opening = calendar->viewModel().state().openingHour;
    // The click lands 20 minutes into the appointment, well inside its 45 minutes, at half the
    // column's width. The height is counted from the opening hour: with an opening at 8 it is (9 -
    // 8) * 60 + 20 = 80 minutes times the height of a minute.
    const QPoint tile(wednesday->width() / 2, int(((9 - opening) * 60 + 20) * week->heightPerMinute()));

    // The tile's quick view, then "Termin öffnen".
    QTest::mouseClick(wednesday, Qt::LeftButton, Qt::ShiftModifier, tile);
    world.settle(5);
    auto* panel = calendar->findChild<AppointmentQuickViewPanel*>();
    ASSERT_NE(panel, nullptr);
    panel->openButton()->button()->click();
    world.settle(10);
    auto* screen = world.top<AppointmentDetailScreen>();
    ASSERT_NE(screen, nullptr);
    AppointmentDetailContent* content = screen->content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->viewModel().currentAppointment().id, world.nine);
    EXPECT_EQ(content->headerTitle(), u"Erika Bergs Termin"_s);
    // The order matters as well as the names, because selectTab() below takes an index into this
    // list: 0 is the overview, 1 the prescription and 2 the reports.
    EXPECT_EQ(content->tabLabels(), (QStringList{u"Übersicht"_s, u"Rezept"_s, u"Berichte"_s, u"Beschwerden"_s,
                                                 u"Bilder / Videos"_s}));
    EXPECT_EQ(content->actionLabels().value(0), u"Als stattgefunden"_s);
    world.save(u"appointment_detail_overview.png"_s);

    // At this width the second action reads "Status". The window goes back to 1400 afterwards, so
    // that the remaining steps and pictures use the wide layout.
    world.resizeWindow(440, 900);
    EXPECT_EQ(content->actionLabels().value(1), u"Status"_s);
    world.save(u"appointment_detail_overview_narrow.png"_s);
    world.resizeWindow(1400, 900);

    content->selectTab(1);
    world.settle(5);
    // The prescription was stored without its own copy of the patient: the card shows the patient's row.
    auto* patientCard = content->findChild<PatientInfoSection*>();
    ASSERT_NE(patientCard, nullptr);
    // Each field is looked up by its label, which serves as its object name. The birth date was
    // stored as 1961-04-12 and has to appear in the German form.
    for (const auto& [label, shown] : {std::pair{u"Name"_s, u"Erika Berg"_s}, std::pair{u"Geburtsdatum"_s, u"12.04.1961"_s}}) {
        auto* row = patientCard->findChild<SectionReadField*>(label);
        ASSERT_NE(row, nullptr) << label.toStdString();
        EXPECT_EQ(row->shownText(), shown);
    }
    auto* address = patientCard->findChild<FieldText*>(u"Adresse"_s);
    ASSERT_NE(address, nullptr) << "an address, not the empty row";
    EXPECT_TRUE(address->options().initialValue.contains(u"Lindenweg"_s));
    world.save(u"appointment_detail_prescription_tab.png"_s);
    content->selectTab(0);
    world.settle(5);

    // The overview's hint "Bericht erstellen" opens the report page.
    KitButton* write = DetailProgram::buttonLabelled(content->overviewTab(), u"Bericht erstellen"_s);
    ASSERT_NE(write, nullptr);
    write->click();
    world.settle(5);
    auto* report = world.top<ReportScreen>();
    ASSERT_NE(report, nullptr);
    // The title joins the appointment's start with the prescription's date, 26 March at 09:00 and
    // 3 March, both taken from the rows that open() stored.
    EXPECT_EQ(report->frame()->title(), u"Bericht zum Termin 26.03.2025 09:00 · Rezept 03.03.2025"_s);
    DetailProgram::type(report->field(), u"Mobilisation LWS, Dehnung gezeigt."_s);
    world.settle(5);
    world.save(u"appointment_report.png"_s);
    KitButton* save = DetailProgram::buttonLabelled(report->frame(), u"Speichern"_s);
    ASSERT_NE(save, nullptr);
    save->click();
    world.settle(10);
    // Comparing the pointers shows more than the type would: the same page is on top again, not a
    // new one, so `content` can still be used below.
    ASSERT_EQ(world.top<AppointmentDetailScreen>(), screen) << "the report page closed";
    const Row row = world.backendRow(world.nine);
    // The report is stored encrypted, so it is decrypted before the comparison. The status beside
    // it is plain text.
    EXPECT_EQ(FieldCrypto::instance()->decrypt(QString::fromStdString(row["report"].get<std::string>())),
              u"Mobilisation LWS, Dehnung gezeigt."_s);
    // The appointment began at 09:00 and the program's clock stands at 10:07, so saving a report
    // also moves it from planned to completed. The second test covers the appointment that still
    // lies ahead.
    EXPECT_EQ(row["status"], "completed");
    // The page that stayed open underneath has to show the new report too, without being opened
    // again.
    EXPECT_EQ(content->viewModel().reportText(), u"Mobilisation LWS, Dehnung gezeigt."_s);

    // "Historie" under "Verwaltung": the appointment's changes in a dialog, the saved report among them.
    KitButton* historyButton = DetailProgram::buttonLabelled(content->overviewTab(), u"Historie"_s);
    ASSERT_NE(historyButton, nullptr);
    historyButton->click();
    world.settle(10);
    auto* history = world.root.window()->findChild<HistorySection*>();
    ASSERT_NE(history, nullptr);
    DialogAlertContent* dialog = nullptr;
    // The section does not know its dialog, so the loop climbs the parents until one is a
    // DialogAlertContent. If none is, it ends at the top with null and the check below fails.
    for (QWidget* up = history; up && !dialog; up = up->parentWidget())
        dialog = qobject_cast<DialogAlertContent*>(up);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), u"Historie"_s);
    EXPECT_FALSE(history->isLoading());
    EXPECT_FALSE(history->error().has_value());
    // The list must hold something before the loop, because a loop over an empty list would pass
    // without checking a single line.
    ASSERT_FALSE(history->headlines().isEmpty());
    for (const QString& line : history->headlines())
        EXPECT_TRUE(line.contains(u" hat Termin "_s)) << line.toStdString();
    world.save(u"appointment_history_dialog.png"_s);
    ASSERT_FALSE(dialog->outlinedButtons().isEmpty());
    dialog->outlinedButtons().first()->button()->click();
    world.settle(5);

    // "Nächster" slides to the prescription's next appointment.
    auto* navigator = content->overviewTab()->findChild<PrescriptionAppointmentNavigator*>();
    ASSERT_NE(navigator, nullptr);
    navigator->nextButton()->button()->click();
    world.settle(5);
    AppointmentDetailContent* next = screen->content();
    ASSERT_NE(next, nullptr);
    // The slide puts a new content widget into the same screen. The old pointer is compared as an
    // address and not dereferenced from here on.
    EXPECT_NE(next, content);
    EXPECT_EQ(next->viewModel().currentAppointment().id, world.eleven);
    world.save(u"appointment_detail_next.png"_s);
}

// A report written ahead for the appointment at 11:00 (it is 10:07): the page says the status stays planned,
// and after saving the appointment is still planned, so it can still be moved.
TEST(AppointmentDetailProgramTz, AReportOnAnAppointmentThatHasNotBegunKeepsItPlanned)
{
    DetailProgram world;
    ASSERT_TRUE(world.open());
    world.settle(5);
    auto* calendar = world.shown<CalendarScreen>();
    ASSERT_NE(calendar, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(calendar->currentView());
    ASSERT_NE(week, nullptr);
    TimelineDayColumnBase* wednesday = week->timeline()->dayColumns().value(2);
    ASSERT_NE(wednesday, nullptr);
    const int opening = calendar->viewModel().state().openingHour;
    // The same reckoning as for the 09:00 tile, now for 11:00: with an opening at 8 it is (11 - 8)
    // * 60 + 20 = 200 minutes below the top.
    const QPoint tile(wednesday->width() / 2, int(((11 - opening) * 60 + 20) * week->heightPerMinute()));
    QTest::mouseClick(wednesday, Qt::LeftButton, Qt::ShiftModifier, tile);
    world.settle(5);
    auto* panel = calendar->findChild<AppointmentQuickViewPanel*>();
    ASSERT_NE(panel, nullptr);
    panel->openButton()->button()->click();
    world.settle(10);
    auto* screen = world.top<AppointmentDetailScreen>();
    ASSERT_NE(screen, nullptr);
    AppointmentDetailContent* content = screen->content();
    ASSERT_NE(content, nullptr);
    // An ASSERT, because everything after it writes to this appointment: with the wrong tile
    // opened, the status check at the end would say nothing.
    ASSERT_EQ(content->viewModel().currentAppointment().id, world.eleven);

    // "Berichte" → "Bericht erstellen".
    content->selectTab(2);
    world.settle(5);
    // The search starts at the whole screen, so the tab has to be selected first: a button on a
    // tab that is not shown does not count as visible.
    KitButton* write = DetailProgram::buttonLabelled(screen, u"Bericht erstellen"_s);
    ASSERT_NE(write, nullptr);
    write->click();
    world.settle(5);
    auto* report = world.top<ReportScreen>();
    ASSERT_NE(report, nullptr);
    QWidget* notice = report->findChild<QWidget*>(u"FutureNotice"_s);
    ASSERT_NE(notice, nullptr);
    // Finding the notice is not enough, since a widget can exist and be hidden. It has to be
    // visible within the report page.
    EXPECT_TRUE(notice->isVisibleTo(report));
    DetailProgram::type(report->field(), u"Geplant: Mobilisation BWS."_s);
    world.settle(5);
    world.save(u"appointment_report_future.png"_s);
    KitButton* save = DetailProgram::buttonLabelled(report->frame(), u"Speichern"_s);
    ASSERT_NE(save, nullptr);
    save->click();
    world.settle(10);
    ASSERT_EQ(world.top<AppointmentDetailScreen>(), screen) << "the report page closed";
    const Row row = world.backendRow(world.eleven);
    EXPECT_EQ(FieldCrypto::instance()->decrypt(QString::fromStdString(row["report"].get<std::string>())),
              u"Geplant: Mobilisation BWS."_s);
    // The report is stored just as for a past appointment, yet the status keeps its old value.
    // Only the start relative to the clock differs from the first test.
    EXPECT_EQ(row["status"], "planned");
}
