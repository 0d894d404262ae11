// "Statistik" in the running program over the demo practice: the three tabs, a chart the assistant
// describes (scripted; this backend has no assistant) and the page for an e-mail to the selection.
// Pictured in tests/screenshots/ of the build.

#include <cmath>

#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/statistics/custom_chart_section.h"
#include "app/ui/office/screens/statistics/germany_map_widget.h"
#include "app/ui/office/screens/statistics/selection_email_screen.h"
#include "app/ui/office/screens/statistics/statistics_screen.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "backend/function_registry.h"
#include "tests/app/shell/demo_practice_program.h"

using namespace Qt::StringLiterals;

namespace {

// Adds the two things these tests need on top of the running demo program: switching tabs the way
// a user does, and giving the patients known positions. Each test builds its own instance, so
// positions stored by one do not reach the other.
struct StatisticsProgram : lumrik::test::DemoPracticeProgram {
    // Tall enough for the rail to show "Statistik" itself rather than under "Mehr".
    StatisticsProgram() : DemoPracticeProgram(QSize(1400, 1200)) {}

    // Clicks the tab with a real mouse event and then asks the controller which tab is in front. A
    // click that lands but changes nothing therefore returns false, as does a key the screen does
    // not offer.
    bool openStatisticsTab(StatisticsScreen* screen, const QString& key)
    {
        // The position in tabKeys() doubles as the tab's index in the bar. indexOf gives -1 for an
        // unknown key, which has to be caught before tabRect is asked for it.
        const int index = int(screen->tabKeys().indexOf(key));
        if (index < 0 || !screen->tabs()->tabBar())
            return false;
        // tabRect answers in the coordinates of the inner QTabBar, so the click has to go to that
        // widget and not to the bar that wraps it.
        QTabBar* bar = screen->tabs()->tabBar()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        settle(20);
        return screen->tabs()->controller()->index() == index;
    }

    // The demo patients live around Stuttgart, some of them in the same house.
    void placePatientsAroundStuttgart()
    {
        const std::vector<Row> patients = await(service->from(u"patient"_s).select().list());
        for (std::size_t i = 0; i < patients.size(); ++i) {
            // The step repeats after 17 patients, so patients 0, 17 and 34 get the very same
            // point. That is how several of them come to share a house.
            const double step = double(i % 17);
            // The offsets swing around the centre and widen with the step. Step 0 gives sin 0 = 0
            // and cos 0 = 1, so latitude 48.775845 and longitude 9.262932. At step 16 the factors
            // are about 3.7 and 4.2, which keeps offsets below 0.19 degrees of latitude and 0.34
            // of longitude.
            const double latitude = 48.775845 + 0.05 * std::sin(step * 1.7) * double(1 + step / 6);
            const double longitude = 9.182932 + 0.08 * std::cos(step * 1.3) * double(1 + step / 5);
            // The position is stored as one text, latitude first, for example
            // "48.775845,9.262932". QString::number always writes a decimal point, so the comma
            // can only be the separator.
            await(service->from(u"patient"_s)
                      .update(Row{{"location", (QString::number(latitude, 'f', 6) + u',' + QString::number(longitude, 'f', 6))
                                                   .toStdString()}})
                      .eq(u"id"_s, patients[i]["id"])
                      .list());
        }
        settle();
    }
};

} // namespace

TEST(StatisticsProgram, TheRailOpensStatisticsWithItsTabs)
{
    StatisticsProgram program;
    // Stands in for the assistant and has to be registered before the create button is clicked
    // further down. The answer is the same whatever the prompt says.
    program.backend->registerServerFunction(u"generate_chart_spec"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{200, Row{{"spec",
                                          {{"title", "Termine nach Wochentag"},
                                           {"chartType", "bar"},
                                           {"source", "appointments"},
                                           {"dimension", "weekday"}}}}};
    });
    // The positions are written before the tab opens, so the screen starts from them.
    program.placePatientsAroundStuttgart();
    ASSERT_TRUE(program.openTab(u"Statistik"_s));
    auto* screen = program.shown<StatisticsScreen>();
    ASSERT_NE(screen, nullptr);
    program.settle();
    EXPECT_FALSE(screen->viewModel().state().isLoading);
    // "finanzen" is offered only with the right to see finance, so this also shows that the demo
    // user has it.
    ASSERT_EQ(screen->tabKeys(), (QStringList{u"auslastung"_s, u"betrieb"_s, u"finanzen"_s}));
    program.save(u"statistics_auslastung.png"_s);

    // Further down: the catchment map around the practice.
    auto* map = screen->findChild<GermanyMapWidget*>();
    ASSERT_NE(map, nullptr);
    // Climbs from the map to the nearest scroll area around it and stops there. The map may be out
    // of view when the tab opens, and the picture below would then miss it.
    for (QWidget* parent = map->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            scroll->ensureWidgetVisible(map, 0, 0);
            break;
        }
    }
    program.settle();
    // The map's object name carries coordinates. They are the same centre the patients were
    // scattered around above.
    EXPECT_EQ(map->objectName(), u"einzugsgebiet-48.775845-9.182932"_s);
    program.save(u"statistics_einzugsgebiet.png"_s);

    ASSERT_TRUE(program.openStatisticsTab(screen, u"betrieb"_s));
    auto* prompt = screen->findChild<QWidget*>(u"customChartPrompt"_s);
    ASSERT_NE(prompt, nullptr);
    // The text goes in through the view model's own controller, which is what the request reads,
    // so no key presses are needed.
    screen->viewModel().chartPrompt()->setText(u"Wann kommen unsere Patienten?"_s);
    auto* create = screen->findChild<ButtonPrimary*>(u"customChartCreate"_s);
    ASSERT_NE(create, nullptr);
    // The click starts a request, and the section exists only after its answer. Hence the settling
    // before the lookup.
    create->button()->click();
    program.settle(30);
    ASSERT_NE(screen->findChild<CustomChartSection*>(u"customChartSection"_s), nullptr);
    // Without a spec the points are empty, so this shows that the answer was accepted and that the
    // demo appointments filled the chart.
    EXPECT_FALSE(screen->viewModel().customChartData().empty());
    program.save(u"statistics_betrieb.png"_s);

    ASSERT_TRUE(program.openStatisticsTab(screen, u"finanzen"_s));
    program.save(u"statistics_finanzen.png"_s);

    ASSERT_TRUE(program.openStatisticsTab(screen, u"auslastung"_s));
    auto* email = screen->findChild<ButtonSecondary*>(u"selectionEmailButton"_s);
    ASSERT_NE(email, nullptr);
    // Read before the click, so that the page can be compared with the selection as it stood when
    // the button was pressed.
    const std::vector<qint64> selected = screen->viewModel().selectedPatientIdsForDirectEmail();
    ASSERT_FALSE(selected.empty()) << "the demo practice has patients with an address";
    email->button()->click();
    program.settle(30);
    auto* page = program.shown<SelectionEmailScreen>();
    ASSERT_NE(page, nullptr);
    // The ids are compared in order as well as in content, and the count passed beside them has to
    // agree with the list.
    EXPECT_EQ(page->viewModel().args().patientIds, selected);
    EXPECT_EQ(page->viewModel().args().selectionCount, int(selected.size()));
    page->viewModel().textController().setText(u"{{anrede_lieb}},\nab Mai bieten wir Rückenkurse an."_s);
    program.settle(5);
    program.save(u"selection_email.png"_s);
}

// The demo practice as it is made, with no stored positions: its patients' postal codes place them on the
// catchment map, without a network.
TEST(StatisticsProgram, TheDemoPracticesPatientsAreOnTheMapByTheirPostalCodes)
{
    StatisticsProgram program;
    ASSERT_TRUE(program.openTab(u"Statistik"_s));
    auto* screen = program.shown<StatisticsScreen>();
    ASSERT_NE(screen, nullptr);
    program.settle();
    const std::vector<StatisticsPatientHeatPoint> points = screen->viewModel().patientHeatPoints();
    // An empty list would let the loop below pass without checking a single point.
    ASSERT_FALSE(points.empty());
    for (const StatisticsPatientHeatPoint& point : points) {
        // Around Stuttgart, where the demo practice's patients live.
        EXPECT_NEAR(point.latitude, 48.8, 0.6);
        EXPECT_NEAR(point.longitude, 9.2, 0.8);
    }
}
