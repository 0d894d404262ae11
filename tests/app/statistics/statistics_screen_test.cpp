// The statistics screen offscreen over scripted streams: its tabs by right, the e-mail button's states
// and the assistant's chart card.
#include <memory>

#include <QStackedWidget>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/holiday_service_impl.h"
#include "app/ui/office/screens/statistics/custom_chart_section.h"
#include "app/ui/office/screens/statistics/statistics_screen.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "app/ui/office/screens/statistics/statistics_widgets.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/buttons/button_disabled_hint.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "backend/function_registry.h"
#include "backend/local_backend.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/backend/backend_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/statistics/statistics_rows.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/fake_time.h"

using namespace Qt::Literals::StringLiterals;
using lumrik::test::KitWindow;
using namespace statistics_test;

namespace {

// One subject for each stream the view model listens to, so a test decides what arrives and when.
// Members are built in the order they are declared: the clock comes before the scheduler, both
// before the backend, and the view model last because it takes nearly all the others.
struct ScreenWorld {
    // Noon on Monday, 17 March 2025. The dates in the tests are chosen against this moment, so the
    // results do not depend on the day they run.
    FakeClock clock{DateTime::local(2025, 3, 17, 12).microsecondsSinceEpoch()};
    FakeScheduler scheduler{clock};
    std::shared_ptr<LocalBackend> backend = std::make_shared<LocalBackend>(backend_test::optionsFor(clock, scheduler));
    Subject<std::vector<AppointmentWithDetails>> appointments;
    Subject<std::vector<Patient>> patients;
    Subject<std::vector<TherapistWorkingHour>> workingHours;
    Subject<std::vector<TherapistShift>> shifts;
    Subject<std::vector<TherapistAbsence>> absences;
    Subject<std::vector<Invoice>> invoices;
    Subject<std::vector<BankTransaction>> bankTransactions;
    Subject<std::vector<InvoiceItem>> invoiceItems;
    Subject<std::optional<Office>> office;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::vector<Prescription>> prescriptions;
    Subject<std::vector<WaitlistEntry>> waitlist;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Messaging starts switched on. The screen shares this notifier, so a test can switch it off
    // while the screen is open.
    std::shared_ptr<ValueNotifier<bool>> messaging = std::make_shared<ValueNotifier<bool>>(true);
    // Counts the calls of the screen's callback, which stands in for opening the e-mail page.
    int emailsOpened = 0;
    std::shared_ptr<StatisticsViewModel> vm = std::make_shared<StatisticsViewModel>(StatisticsViewModel::Dependencies{
        .appointments = appointments,
        .workingHours = workingHours,
        .shifts = shifts,
        .absences = absences,
        .invoices = invoices,
        .bankTransactions = bankTransactions,
        .invoiceItems = invoiceItems,
        .patients = patients,
        .office = office,
        .therapists = therapists,
        .prescriptions = prescriptions,
        .waitlistEntries = waitlist,
        .holidays = std::make_shared<HolidayServiceImpl>(),
        .backend = backend,
        .toasts = toasts,
        .clock = &clock,
    });

    // The callback keeps a pointer to this world, so the world has to outlive the screen. The
    // tests declare it before the window for that reason. The screen is rendered at once so that
    // its children can be looked up on return.
    StatisticsScreen* open(KitWindow& window, bool finance)
    {
        auto* screen = window.add(new StatisticsScreen(
            vm, {.canSeeFinance = finance, .messagingEnabled = messaging, .openSelectionEmail = [this] { ++emailsOpened; }}));
        window.show();
        screen->renderNow();
        KitWindow::settle();
        return screen;
    }

    // One completed appointment a week before the clock's now, for a patient with an e-mail
    // address. That is enough to make the selection count 1.
    void patientWithAddress()
    {
        Patient who = patient(1, u"female"_s, DateTime::local(1980, 1, 1));
        who.email = u"eva@example.org"_s;
        const DateTime start = DateTime::local(2025, 3, 10, 9);
        appointments.add({appointment(1, start, start.add(std::chrono::minutes(30)), u"completed"_s, who)});
        KitWindow::settle();
    }

    // Renders before looking, because a render may replace the button. Callers fetch it again
    // after each change and do not keep the earlier pointer.
    ButtonSecondary* emailButton(StatisticsScreen* screen)
    {
        screen->renderNow();
        KitWindow::settle();
        return screen->findChild<ButtonSecondary*>(u"selectionEmailButton"_s);
    }
};

// A button without a hint and one with an empty hint both give an empty string, so isEmpty() means
// that nothing is explained.
QString hintOf(QWidget* button)
{
    auto* hint = button->findChild<ButtonDisabledHint*>();
    return hint ? hint->hint() : QString();
}

} // namespace

TEST(StatisticsScreen, ShowsTheFinanceTabAndThePromptOnlyWithTheRight)
{
    // Each pass builds a fresh world and window, so nothing from the run without the right carries
    // over into the one with it.
    for (bool finance : {false, true}) {
        SCOPED_TRACE(finance);
        ScreenWorld world;
        KitWindow window(1200, 900);
        StatisticsScreen* screen = world.open(window, finance);
        const QStringList want = finance ? QStringList{u"auslastung"_s, u"betrieb"_s, u"finanzen"_s}
                                         : QStringList{u"auslastung"_s, u"betrieb"_s};
        EXPECT_EQ(screen->tabKeys(), want);
        // The stack needs one page for each key. With a page too many or too few, a tab's index
        // would no longer lead to its own content.
        EXPECT_EQ(screen->tabs()->views()->count(), want.size());
        // The prompt for the assistant's chart depends on the same right as the finance tab,
        // although it sits among the operations figures.
        EXPECT_EQ(screen->findChild<QWidget*>(u"customChartPrompt"_s) != nullptr, finance);
    }
}

TEST(StatisticsScreen, TheEmailButtonExplainsWhyItCannotSend)
{
    ScreenWorld world;
    KitWindow window(1200, 900);
    StatisticsScreen* screen = world.open(window, false);

    // Nothing has been sent on the streams yet, so the selection is empty and the button has to
    // name that as the reason.
    ButtonSecondary* button = world.emailButton(screen);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->button()->text(), u"E-Mail an Auswahl (0)"_s) << "a quarter of the wide bar";
    EXPECT_EQ(hintOf(button), u"Erst Patienten über die Filter auswählen — dann geht die E-Mail an genau diese Auswahl."_s);

    world.patientWithAddress();
    button = world.emailButton(screen);
    EXPECT_EQ(button->button()->text(), u"E-Mail an Auswahl (1)"_s);
    // With one reachable patient the hint goes away, and the click below reaches the callback
    // exactly once.
    EXPECT_TRUE(hintOf(button).isEmpty());
    button->button()->click();
    EXPECT_EQ(world.emailsOpened, 1);

    // The selection still holds one patient here. The hint about messaging therefore wins over the
    // state of the selection.
    world.messaging->setValue(false);
    button = world.emailButton(screen);
    EXPECT_TRUE(hintOf(button).startsWith(u"Der Nachrichtenversand ist deaktiviert"_s)) << "even with a selection";
}

TEST(StatisticsScreen, ShowsTheAssistantsChartAndRemovesIt)
{
    ScreenWorld world;
    world.backend->registerServerFunction(u"generate_chart_spec"_s, [](FunctionContext&, const Row&) {
        // This spec leaves out the chart type, and the card has to appear all the same.
        return FunctionResponse{200, Row{{"spec", {{"source", "patients"}, {"dimension", "gender"}, {"title", "Geschlecht"}}}}};
    });
    Patient who = patient(1, u"female"_s);
    // Two women and one man give values above zero, so the card must show a chart and not the "no
    // data" note.
    world.patients.add({who, patient(2, u"male"_s), patient(3, u"female"_s)});
    KitWindow window(1200, 900);
    StatisticsScreen* screen = world.open(window, true);
    world.vm->chartPrompt()->setText(u"Geschlecht"_s);
    // The request is started on the view model and not by a click, so the test holds the task and
    // can drive fake time until it is done.
    lumrik::test::runOnFakeTime(world.scheduler, world.vm->generateCustomChart());
    screen->renderNow();
    KitWindow::settle();

    auto* section = screen->findChild<CustomChartSection*>(u"customChartSection"_s);
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->findChild<StatisticsNoData*>() == nullptr);
    auto* remove = section->findChild<QWidget*>(u"customChartRemove"_s);
    ASSERT_TRUE(remove);
    // The named widget is only the wrapper. The click has to go to the button inside it.
    remove->findChild<KitButton*>()->click();
    screen->renderNow();
    KitWindow::settle();
    // Removing has to clear both sides. If the spec stayed in the view model, the next render
    // would bring the card back.
    EXPECT_FALSE(screen->findChild<CustomChartSection*>(u"customChartSection"_s));
    EXPECT_FALSE(world.vm->currentChartSpec());
}

TEST(CustomChartSection, ShowsNoDataForZerosAndThinsManyBarLabels)
{
    KitWindow window(900, 700);
    // fromJson gives an optional, and dereferencing it relies on source, dimension and chart type
    // all being known values.
    CustomChartSpec bar = *CustomChartSpec::fromJson(Row{{"source", "appointments"}, {"dimension", "hour"}, {"chartType", "bar"}});
    // Two points that are both zero count as no data, even though the list itself is not empty.
    std::vector<CustomChartPoint> zeros{{u"a"_s, 0, 0x4FA571}, {u"b"_s, 0, 0x4FA571}};
    auto* empty = window.add(new CustomChartSection({bar, zeros, 800}, [] {}));
    EXPECT_TRUE(empty->findChild<StatisticsNoData*>());

    std::vector<CustomChartPoint> many;
    // The values run from 1 to 25 and none is zero, so the "no data" case above cannot apply here.
    for (int i = 0; i < 25; ++i)
        many.push_back({QString::number(i), double(i + 1), 0x4FA571});
    auto* thinned = window.add(new CustomChartSection({bar, many, 800}, [] {}));
    std::vector<int> shown;
    for (std::size_t i = 0; i < thinned->shownLabels().size(); ++i) {
        if (thinned->shownLabels()[i])
            shown.push_back(int(i));
    }
    // With 25 bars every third label stays: nine of them, from 0 to 24. The last bar keeps its
    // label because 24 is a multiple of 3.
    EXPECT_EQ(shown, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24}));

    // Without a spec the card takes up no room at all, although it was given 25 points.
    auto* none = window.add(new CustomChartSection({std::nullopt, many, 800}, [] {}));
    EXPECT_EQ(none->size(), QSize(0, 0));
}
