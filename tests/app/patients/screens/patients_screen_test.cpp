// The patients tab on screen (offscreen): the columns by window width and therapist count, the placeholder
// texts, typing and Enter in the search box, painted rows for a long list, and a picture of the tab.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/patients_filter_row.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/office/screens/patients/portrait_list.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/table/column_title.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

const QStringList kFirstNames{u"Mia"_s,  u"Paul"_s, u"Ina"_s,   u"Jonas"_s, u"Lea"_s,
                              u"Emil"_s, u"Nora"_s, u"Felix"_s, u"Greta"_s, u"Theo"_s};
const QStringList kLastNames{u"Zorn"_s,   u"Adam"_s,  u"Wolf"_s,  u"Becker"_s, u"Schulz"_s,
                             u"Hoffmann"_s, u"Koch"_s, u"Richter"_s, u"Klein"_s, u"Neumann"_s};

Therapist therapist(qint64 id, const QString& first, const QString& last, int color)
{
    Therapist t;
    t.id = id;
    t.firstName = first;
    t.lastName = last;
    t.color = color;
    return t;
}

struct ScreenWorld {
    FakeClock clock{DateTime::local(2025, 3, 3, 9).microsecondsSinceEpoch()};
    // The filter row's opening and closing run on it: a busy machine cannot cut them short.
    FakeScheduler scheduler{clock};
    Subject<std::vector<PatientWithDetails>> patients;
    Subject<std::vector<Therapist>> therapists;
    Subject<std::vector<PatientSignature>> signatures;
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    KitWindow window;
    PatientsScreen* screen;
    QList<PageRouteInfo> navigated;

    explicit ScreenWorld(int width = 1400, int height = 900) : window(width, height)
    {
        auto vm = std::make_shared<PatientsViewModel>(PatientsViewModel::Dependencies{
            .patients = patients, .therapists = therapists, .signatures = signatures, .toasts = toasts, .clock = &clock});
        screen = window.add(new PatientsScreen(vm, clock, scheduler));
        screen->setNavigate([this](PageRouteInfo route) { navigated << route; });
        window.show();
    }

    std::vector<Therapist> team() const
    {
        return {therapist(1, u"Tina"_s, u"Kraft"_s, 0), therapist(2, u"Jan"_s, u"Sommer"_s, 3),
                therapist(3, u"Eva"_s, u"Lind"_s, 6)};
    }

    // `count` patients, every third with a next appointment, the first with a birthday today.
    std::vector<PatientWithDetails> seeded(int count) const
    {
        const std::vector<Therapist> therapistRows = team();
        std::vector<PatientWithDetails> list;
        for (int i = 0; i < count; ++i) {
            PatientWithDetails e;
            e.patient.id = i + 1;
            e.patient.firstName = kFirstNames[i % kFirstNames.size()];
            e.patient.lastName = kLastNames[(i / kFirstNames.size() + i) % kLastNames.size()];
            e.patient.birthDate = i == 0 ? DateTime::local(1984, 3, 3) : DateTime::local(1950 + i % 60, 1 + i % 12, 1 + i % 28);
            e.patient.phoneNumber = u"0228 %1"_s.arg(100000 + i * 37);
            e.patient.street = u"Hauptstraße"_s;
            e.patient.houseNumber = QString::number(1 + i);
            e.patient.zip = u"53111"_s;
            e.patient.city = u"Bonn"_s;
            e.therapist = therapistRows[std::size_t(i % 3)];
            e.patient.therapistId = e.therapist->id;
            if (i % 3 == 0) {
                Appointment next;
                next.start = DateTime::local(2025, 3, 3 + i % 5, 10 + i % 6, 30);
                e.nextAppointment = next;
            }
            list.push_back(e);
        }
        return list;
    }

    void deliver(std::vector<PatientWithDetails> list, std::vector<Therapist> therapistRows)
    {
        therapists.add(std::move(therapistRows));
        patients.add(std::move(list));
        KitWindow::settle();
    }

    QStringList shownColumns() const
    {
        QStringList titles;
        for (ColumnTitle* title : screen->header()->shownTitles())
            titles << title->title()->label()->text();
        return titles;
    }

    void resizeTo(int width, int height = 900)
    {
        window.window.resize(width, height);
        KitWindow::settle();
    }

    void savePicture(const QString& name)
    {
        const QImage shot = window.window.grab().toImage();
        const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        QDir().mkpath(dir);
        EXPECT_TRUE(lumrik::test::saveAudited(shot, &window.window, dir + u"/"_s + name));
    }

    QLineEdit* searchBox() const { return screen->searchField()->lineEdit(); }
};

} // namespace

TEST(PatientsScreen, ColumnsFollowTheWindowWidthAndTheTherapistCount)
{
    // Landscape windows (wider than tall): the table with its columns.
    ScreenWorld world(700, 650);
    world.deliver(world.seeded(5), world.team());
    struct Case {
        int width;
        QStringList want;
    };
    const Case cases[] = {
        {700, {u"Name"_s, u"Geburtsdatum"_s, u"Therapeut"_s}},
        {1000, {u"Name"_s, u"Geburtsdatum"_s, u"Telefon"_s, u"Nächster Termin"_s, u"Therapeut"_s}},
        {1500, {u"Name"_s, u"Geburtsdatum"_s, u"Telefon"_s, u"Nächster Termin"_s, u"Adresse"_s, u"Therapeut"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        world.resizeTo(c.width, 650);
        EXPECT_EQ(world.shownColumns(), c.want);
    }
    // One therapist that is not deleted (another deleted): no therapist column, and no therapist chips.
    std::vector<Therapist> single = world.team();
    single[1].deleted = true;
    single.pop_back();
    world.therapists.add(single);
    KitWindow::settle();
    EXPECT_FALSE(world.shownColumns().contains(u"Therapeut"_s));
    EXPECT_EQ(world.screen->model()->cellsOf(0).size(), 5);
    world.screen->viewModel().toggleFilter();
    EXPECT_EQ(world.screen->filterRow()->chipLabels(),
              (QStringList{u"Heute Geburtstag"_s, u"Nächster Termin"_s, u"Tina Kraft"_s, u"Jan Sommer"_s}))
        << "two rows, one of them deleted, still make chips";
    std::vector<Therapist> withoutId = world.team();
    withoutId[2].id.reset();
    world.therapists.add(withoutId);
    KitWindow::settle();
    EXPECT_EQ(world.screen->filterRow()->chipLabels().size(), 4) << "a row without id gets no chip";
}

TEST(PatientsScreen, PlaceholderTextsTypingAndEnter)
{
    ScreenWorld world;
    EXPECT_EQ(world.screen->emptyText(), u"Noch keine Patienten vorhanden."_s) << "before the first list";
    world.deliver({}, world.team());
    EXPECT_EQ(world.screen->emptyText(), u"Noch keine Patienten vorhanden."_s);
    world.deliver(world.seeded(12), world.team());
    EXPECT_EQ(world.screen->emptyText(), u""_s);

    QTest::keyClicks(world.searchBox(), u"Mia"_s);
    KitWindow::settle();
    EXPECT_EQ(world.screen->model()->rowCount(), 2);
    QTest::keyClick(world.searchBox(), Qt::Key_Return);
    KitWindow::settle();
    EXPECT_TRUE(world.navigated.isEmpty()) << "a match: Enter does nothing";

    world.searchBox()->clear();
    QTest::keyClicks(world.searchBox(), u"Zanderberg "_s);
    KitWindow::settle();
    EXPECT_EQ(world.screen->emptyText(), u"Keine passenden Patienten gefunden."_s);
    QTest::keyClick(world.searchBox(), Qt::Key_Return);
    KitWindow::settle();
    ASSERT_EQ(world.navigated.size(), 1);
    EXPECT_EQ(world.navigated[0].name, PatientWizardRoute::kName);
    EXPECT_EQ(world.navigated[0].argsAs<PatientWizardRouteArgs>()->initialName, u"Zanderberg "_s);
    EXPECT_EQ(world.searchBox()->text(), u""_s) << "the search is cleared";

    world.screen->createPatient();
    ASSERT_EQ(world.navigated.size(), 2);
    EXPECT_EQ(world.navigated[1].argsAs<PatientWizardRouteArgs>()->initialName, u""_s) << "the add button passes ''";
}

TEST(PatientsScreen, ATenThousandRowListIsPaintedNotBuilt)
{
    ScreenWorld world;
    world.deliver(world.seeded(10000), world.team());
    TableBody* body = world.screen->table();
    EXPECT_EQ(body->model()->rowCount(), 10000);
    EXPECT_LT(body->findChildren<QWidget*>().size(), 30) << "no widget per row";
    body->scrollToBottom();
    KitWindow::settle();
    const QModelIndex last = body->model()->index(9999, 0);
    EXPECT_TRUE(body->viewport()->rect().intersects(body->visualRect(last)));
    // A re-filter keeps the scroll position.
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum() / 2);
    const int scrolled = body->verticalScrollBar()->value();
    world.screen->viewModel().birthdayFilterChange(false);
    KitWindow::settle();
    EXPECT_EQ(body->verticalScrollBar()->value(), scrolled);
}

TEST(PatientsScreen, PictureOfTheTabWithFortyPatients)
{
    ScreenWorld world;
    world.deliver(world.seeded(40), world.team());
    PatientSignature proposal;
    proposal.patientId = 5;
    proposal.documentType = u"questionnaire"_s;
    proposal.reviewStatus = u"pending"_s;
    proposal.proposedData = Row{{"city", "Köln"}};
    world.signatures.add({proposal});
    KitWindow::settle();
    EXPECT_EQ(world.screen->viewModel().state().filteredPatients.front().patient.id, 5) << "the badge row first";
    ASSERT_FALSE(world.screen->emptyText().size());
    EXPECT_EQ(world.screen->model()->rowCount(), 40);

    const QImage shot = world.window.window.grab().toImage();
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(dir);
    EXPECT_TRUE(lumrik::test::saveAudited(shot, &world.window.window, dir + u"/patients.png"_s));
    // Header and rows are drawn: the header's titles are placed, and the first rows lie in the viewport.
    EXPECT_EQ(world.shownColumns().size(), 5);
    TableBody* body = world.screen->table();
    EXPECT_TRUE(body->isVisible());
    EXPECT_TRUE(body->viewport()->rect().intersects(body->visualRect(body->model()->index(0, 0))));
}

TEST(PatientsScreen, TheTableCardHugsAShortListAndFillsATallWindowWithALongOne)
{
    ScreenWorld world(1500, 1400);
    ASSERT_FALSE(world.screen->showsPortrait());
    ShrinkableTableSection* section = world.screen->section();
    struct Case {
        int patients;
        bool wantFilled;
    };
    for (const Case c : {Case{3, false}, Case{40, true}, Case{3, false}}) {
        SCOPED_TRACE(c.patients);
        world.deliver(world.seeded(c.patients), world.team());
        KitWindow::settle();
        const QRect card = section->card()->geometry().translated(section->card()->parentWidget()->pos());
        EXPECT_EQ(section->isShrunk(), c.wantFilled);
        if (c.wantFilled) {
            EXPECT_GE(card.bottom() + 1, section->height()) << "the card runs to the bottom edge";
            EXPECT_GT(section->height(), 1000) << "the section takes the window's height";
        } else {
            EXPECT_LT(card.height(), 400) << "the card hugs three rows";
        }
    }
    world.deliver(world.seeded(40), world.team());
    world.savePicture(u"patients_tall.png"_s);
}

TEST(PatientsScreen, SortDirectionSurvivesARebuiltHeader)
{
    ScreenWorld world;
    world.deliver(world.seeded(6), world.team());
    world.screen->header()->tapColumn(1);
    EXPECT_EQ(world.screen->viewModel().sortColumn(), u"birthDate"_s);
    EXPECT_FALSE(world.screen->viewModel().sortAscending()) << "the first tap: descending";
    // One therapist left: the header is built again without the therapist column.
    std::vector<Therapist> single = world.team();
    single.resize(1);
    world.therapists.add(single);
    KitWindow::settle();
    ASSERT_FALSE(world.shownColumns().contains(u"Therapeut"_s));
    ASSERT_EQ(world.screen->header()->sortedColumn(), 1);
    EXPECT_EQ(world.screen->header()->titleAt(1)->indicator()->symbol(), SortIndicator::kArrowDown);
    world.screen->header()->tapColumn(1);
    EXPECT_TRUE(world.screen->viewModel().sortAscending()) << "the second tap on the same column turns it";
    EXPECT_EQ(world.screen->viewModel().state().filteredPatients.front().patient.birthDate->toLocal().year(), 1951)
        << "oldest first (the seeded births run from 1951)";
}

TEST(PatientsScreen, TherapistChipsTakeTheTherapistsColourAndTheCloseButtonNeedsACallback)
{
    ScreenWorld world;
    world.deliver(world.seeded(6), world.team());
    world.screen->viewModel().toggleFilter();
    world.screen->viewModel().toggleTherapistFilter(2, true);
    world.screen->viewModel().birthdayFilterChange(true);
    KitWindow::settle();
    const QList<QAbstractButton*> chips = world.screen->filterRow()->bar()->chips();
    ASSERT_EQ(chips.size(), 5);
    struct Case {
        int chip;
        QColor want;
    };
    const Therapist jan = world.team()[1];
    for (const Case& c : {Case{0, ThemeHelpers::primaryColor()}, Case{3, jan.getColor()}}) {
        SCOPED_TRACE(c.chip);
        const QImage chip = chips[c.chip]->grab().toImage();
        EXPECT_GT(lumrik::test::countPixels(chip, c.want, 8, QRect(2, 8, 8, 16)), 40) << "the selected chip's fill";
    }
    EXPECT_NE(world.screen->filterRow()->bar()->closeButton(), nullptr);

    PatientsFilterRow selectionRow({});
    selectionRow.setValues({.shown = true, .therapists = world.team()});
    EXPECT_EQ(selectionRow.bar()->closeButton(), nullptr) << "no close callback, no close button";
}

TEST(PatientsScreen, APortraitWindowShowsTheCompactListWithTheFloatingToolbar)
{
    ScreenWorld world(700, 1100);
    ASSERT_TRUE(world.screen->showsPortrait());
    EXPECT_EQ(world.screen->emptyText(), u"Noch keine Patienten vorhanden."_s);
    world.deliver(world.seeded(12), world.team());
    PortraitList* portrait = world.screen->portrait();
    PortraitListView* list = portrait->list();
    EXPECT_EQ(list->model()->rowCount(), 12);
    EXPECT_LT(list->findChildren<QWidget*>().size(), 20) << "no widget per row";
    QStringList titles;
    for (ColumnTitle* title : portrait->header()->shownTitles())
        titles << title->title()->label()->text();
    EXPECT_EQ(titles, (QStringList{u"Name"_s, u"Therapeut"_s}));
    EXPECT_GT(portrait->bottomBarHeight(), 0);
    EXPECT_EQ(list->bottomPadding(), portrait->bottomBarHeight() + 16) << "room for the bar below the last row";

    // The filter row opens above the toolbar; the list makes room for it.
    const int closedBar = portrait->bottomBarHeight();
    world.screen->viewModel().toggleFilter();
    world.scheduler.advance(FilterChipsBar::kTransition);
    KitWindow::settle();
    EXPECT_GT(portrait->bottomBarHeight(), closedBar);
    EXPECT_EQ(list->bottomPadding(), portrait->bottomBarHeight() + 16);
    world.screen->viewModel().toggleFilter();
    world.scheduler.advance(FilterChipsBar::kTransition);
    KitWindow::settle();

    // A row tap opens the patient; the floating search filters and Enter without a match creates.
    const QModelIndex second = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    KitWindow::settle();
    ASSERT_EQ(world.navigated.size(), 1);
    EXPECT_EQ(world.navigated[0].name, PatientDetailRoute::kName);
    QLineEdit* search = portrait->toolbar()->bar()->search()->lineEdit();
    QTest::keyClicks(search, u"Zanderberg"_s);
    KitWindow::settle();
    EXPECT_EQ(world.screen->emptyText(), u"Keine passenden Patienten gefunden."_s);
    QTest::keyClick(search, Qt::Key_Return);
    KitWindow::settle();
    ASSERT_EQ(world.navigated.size(), 2);
    EXPECT_EQ(world.navigated[1].argsAs<PatientWizardRouteArgs>()->initialName, u"Zanderberg"_s);
    EXPECT_EQ(search->text(), u""_s);

    // One therapist: no therapist column in portrait either.
    std::vector<Therapist> single = world.team();
    single.resize(1);
    world.therapists.add(single);
    KitWindow::settle();
    EXPECT_EQ(portrait->header()->shownTitles().size(), 1);
    world.therapists.add(world.team());
    KitWindow::settle();
    world.savePicture(u"patients_portrait.png"_s);

    world.resizeTo(1400, 900);
    EXPECT_FALSE(world.screen->showsPortrait()) << "wider than tall: the table";
}
