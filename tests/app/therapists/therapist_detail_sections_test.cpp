// The therapist page's sections and the colour picker as a user sees and uses them, with pictures under
// the build's tests/screenshots/.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/office/screens/shared/history/record_history_button.h"
#include "app/ui/office/screens/therapists/detail/admin_section.h"
#include "app/ui/office/screens/therapists/detail/assignment_table.h"
#include "app/ui/office/screens/therapists/detail/calendar_feed_section.h"
#include "app/ui/office/screens/therapists/detail/predefined_color_picker_dialog.h"
#include "app/ui/office/screens/therapists/detail/therapist_color_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_roles_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_service_blocks_section.h"
#include "app/ui/office/screens/therapists/detail/treatment_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "tests/app/therapists/therapist_detail_world.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/answers.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using namespace therapist_detail;
using lumrik::test::KitWindow;

namespace {

// The folder sits beside the test executable and is created on demand, so a test run on its own
// can still save its picture. `mkpath` also succeeds when the folder is already there, which makes
// repeated calls harmless.
QString screenshotPath(const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// A window on the page colour the sections sit on.
struct Page : KitWindow {
    Page(int width = 720, int height = 560) : KitWindow(width, height)
    {
        // The background fill uses the palette's Window role, so the flag and the colour belong
        // together. `palette()` gives a read-only reference, hence the changed copy that is set
        // back.
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ThemeHelpers::primaryColor());
        window.setPalette(palette);
    }
    // Adds a stretch, lets the layout settle and only then grabs the window; a grab before
    // settling could show the sections at their old sizes. The layout cast is unchecked and relies
    // on `KitWindow` using a `QVBoxLayout`. A failed audit is recorded with EXPECT, so the test
    // carries on.
    void save(const char* name)
    {
        // The sections keep their own height; the page's rest stays empty.
        static_cast<QVBoxLayout*>(window.layout())->addStretch(1);
        settle();
        EXPECT_TRUE(lumrik::test::saveAudited(window.grab().toImage(), &window, screenshotPath(QString::fromLatin1(name))));
    }
};

// Settles first so that a dialog just requested has time to appear, then takes the last open host.
// The result is null both when no dialog is open and when the card is of another type, so callers
// assert on it before using it.
template<class Card>
Card* openCard(QWidget& window)
{
    KitWindow::settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : qobject_cast<Card*>(hosts.last()->card());
}

// Hash and salt are set together or left empty together, because the admin section tests depend
// only on whether a PIN exists. The id and the last name are the same for every row.
Therapist therapistRow(const char* first, bool withPin)
{
    Therapist row;
    row.id = 7;
    row.firstName = QString::fromUtf8(first);
    row.lastName = u"Berg"_s;
    if (withPin) {
        row.unlockPinHash = u"hash"_s;
        row.unlockPinSalt = u"salt"_s;
    }
    return row;
}

} // namespace

TEST(TherapistRolesSection, ReadsWithPillsAndEditsWithCheckboxes)
{
    Page page;
    // The callback only records what was asked for; nothing is fed back into the section. What it
    // shows next therefore comes from the values handed to `setValues`.
    std::vector<std::pair<TherapistRole, bool>> toggled;
    auto* section = page.add(new TherapistRolesSection(
        {.roles = {TherapistRole::physiotherapist}, .female = true, .canEdit = true, .editMode = false},
        {.onToggle = [&toggled](TherapistRole role, bool selected) { toggled.emplace_back(role, selected); }}));
    page.show();
    // The `female` flag picks the wording: the label and the tooltip use the feminine form here,
    // and the tooltip turns masculine once the flag is false further down.
    EXPECT_EQ(section->label(TherapistRole::heilpraktiker), u"Heilpraktikerin"_s);
    EXPECT_EQ(section->pillText(TherapistRole::physiotherapist), u"Aktiv"_s);
    EXPECT_EQ(section->pillTooltip(TherapistRole::heilpraktiker), u"Die Therapeutin hat diese Rolle nicht."_s);
    page.save("therapist_roles_read.png");

    // The same widget is switched from reading to editing, so this also covers the change between
    // the two modes and not just a freshly built edit view.
    section->setValues({.roles = {TherapistRole::physiotherapist}, .female = false, .canEdit = true, .editMode = true});
    EXPECT_EQ(section->pillTooltip(TherapistRole::physiotherapist), u"Der Therapeut hat diese Rolle."_s);
    EXPECT_TRUE(section->checkbox(TherapistRole::physiotherapist)->value());
    // Two ways to toggle are covered: a click anywhere on the row and a click on the checkbox
    // itself. The sport role was off and reports true; the physiotherapist role was on and reports
    // false.
    QTest::mouseClick(section->editRow(TherapistRole::sportTherapist), Qt::LeftButton);
    section->checkbox(TherapistRole::physiotherapist)->click();
    EXPECT_EQ(toggled, (std::vector<std::pair<TherapistRole, bool>>{{TherapistRole::sportTherapist, true},
                                                                     {TherapistRole::physiotherapist, false}}));
    page.save("therapist_roles_edit.png");

    // Emptied first, so that the final check speaks only for the click that follows. Edit mode
    // stays on here, which leaves `canEdit` as the one thing blocking the row.
    toggled.clear();
    section->setValues({.roles = {}, .female = false, .canEdit = false, .editMode = true});
    QTest::mouseClick(section->editRow(TherapistRole::heilpraktiker), Qt::LeftButton);
    EXPECT_TRUE(toggled.empty()) << "rows react only when the user may edit";
}

TEST(TherapistAssignmentSections, TicksInEditModeAndLeadToTheCatalogues)
{
    Page page(720, 700);
    std::vector<PageRouteInfo> routes;
    std::vector<std::pair<qint64, bool>> blocks;
    // Without service blocks the table shows its empty text and an action button, and that button
    // leads to the page where blocks are created. `onToggle` can stay empty because there is no
    // row to tap.
    auto* empty = page.add(new TherapistServiceBlocksSection(
        {}, {.onToggle = {}, .navigate = [&routes](PageRouteInfo route) { routes.push_back(route); }}));
    HeilpraktikerServiceBlock block;
    block.id = 4;
    block.name = u"Akupunktur"_s;
    auto* filled = page.add(new TherapistServiceBlocksSection(
        {.serviceBlocks = {block}, .assignedIds = {}, .assignmentEditMode = false},
        {.onToggle = [&blocks](qint64 id, bool selected) { blocks.emplace_back(id, selected); }}));
    std::vector<std::pair<QString, bool>> treatments;
    auto* noTreatments = page.add(new TreatmentSection(
        u"Sporttherapie-Behandlungen"_s, u"Noch keine Sporttherapie-Behandlungen"_s, {},
        {.onToggle = {}, .navigate = [&routes](PageRouteInfo route) { routes.push_back(route); }}));
    page.show();

    EXPECT_EQ(empty->table()->table()->emptyText(), u"Es wurden noch keine Leistungsblöcke erstellt"_s);
    // The click order fixes the order in `routes`: the service blocks' target comes first, the
    // treatments' target second.
    empty->table()->table()->emptyAction()->button()->click();
    noTreatments->table()->table()->emptyAction()->button()->click();
    // The size is asserted rather than expected, because the next lines index into the vector and
    // would read past its end if a click had led nowhere.
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].name, OfficeRoute::kName);
    EXPECT_EQ(routes[1].name, LeistungenRoute::kName);

    filled->table()->tapRow(0);
    EXPECT_TRUE(blocks.empty()) << "outside the assignment edit mode";
    // Block 4 is now assigned and edit mode is on, so tapping its row asks for the opposite state
    // and reports {4, false}. The same tap a moment earlier reported nothing.
    filled->setValues({.serviceBlocks = {block}, .assignedIds = {4}, .assignmentEditMode = true});
    filled->table()->tapRow(0);
    EXPECT_EQ(blocks, (std::vector<std::pair<qint64, bool>>{{4, false}}));
    page.save("therapist_assignments.png");
}

TEST(TherapistColorSection, ShowsTheStoredColourAndOnlyAdminsChangeIt)
{
    Page page;
    int taps = 0;
    // An empty callback makes the section read-only: it then has no change button at all, and a
    // click on its swatch must pass without calling anything.
    auto* readOnly = page.add(new TherapistColorSection({.colorIndex = 12, .firstName = u"Anna"_s}, {}));
    auto* admin = page.add(new TherapistColorSection({.colorIndex = 2, .firstName = u"Anna"_s}, [&taps] { ++taps; }));
    page.show();
    // The name counts from one and does not wrap, so index 12 reads "Farbe 13". The colour does
    // wrap within the ten palette entries: 12 becomes 2, the same colour the other section stores
    // directly.
    EXPECT_EQ(readOnly->colorNameText(), u"Farbe 13"_s);
    EXPECT_EQ(readOnly->shownColor(), therapistColors(2));
    EXPECT_EQ(readOnly->detailText(), u"#007AA4 · kennzeichnet Anna in allen Ansichten"_s);
    EXPECT_EQ(readOnly->changeButton(), nullptr);
    QTest::mouseClick(readOnly->swatch(), Qt::LeftButton);
    QTest::mouseClick(admin->swatch(), Qt::LeftButton);
    admin->changeButton()->button()->click();
    // Both taps come from the admin section, one through the swatch and one through the button.
    // They share a single callback.
    EXPECT_EQ(taps, 2);
    page.save("therapist_color_section.png");
}

TEST(PredefinedColorPicker, StartsWithTheOfferedColourAndTakesTheTappedOne)
{
    Page page(900, 700);
    page.show();
    std::vector<QColor> chosen;
    // The task is kept while the dialog is open, because the test has to press buttons in between.
    // It is awaited only after the closing click, and the chosen colour is checked after that.
    QCoro::Task<void> teal = showColorPicker(&page.window, 2, u"Anna Berg"_s, [&chosen](QColor color) { chosen.push_back(color); });
    auto* picker = openCard<PredefinedColorPickerDialog>(page.window);
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->selectedIndex()) << "teal is not offered";
    EXPECT_EQ(picker->tiles().size(), 8u);
    EXPECT_EQ(picker->selectionText(), u"Keine Farbe ausgewählt"_s);
    EXPECT_EQ(picker->introText(), u"Diese Farbe kennzeichnet Anna Berg in Kalender, Terminen und Patientenliste."_s);
    EXPECT_FALSE(picker->frame()->primaryButton()->button()->isEnabled());
    // Tile positions are not palette indices. The tiles offer the indices 0, 3, 4, 5 and so on up
    // to 9, so the tile at position 3 stands for palette index 5, which is the colour expected in
    // `chosen`.
    QTest::mouseClick(picker->tiles()[3].second, Qt::LeftButton); // Rosé
    EXPECT_EQ(picker->selectionText(), u"Ausgewählt: Rosé #C97A83"_s);
    EXPECT_TRUE(picker->frame()->primaryButton()->button()->isEnabled());
    page.save("therapist_color_picker.png");
    picker->frame()->primaryButton()->button()->click();
    QCoro::waitFor(std::move(teal));
    EXPECT_EQ(chosen, std::vector<QColor>{therapistColors(5)});

    // Without a name the intro falls back to a general wording. Index 10 wraps to 0, an offered
    // colour, so this time the dialog opens with a selection.
    QCoro::Task<void> green = showColorPicker(&page.window, 10, std::nullopt, [&chosen](QColor color) { chosen.push_back(color); });
    picker = openCard<PredefinedColorPickerDialog>(page.window);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedIndex(), std::optional<int>(0)) << "index 10 is green within the palette";
    EXPECT_EQ(picker->introText(), u"Diese Farbe kennzeichnet den Therapeuten in Kalender, Terminen und Patientenliste."_s);
    // Cancelling must end the task as well, otherwise the wait below would not return. `chosen`
    // keeps its one entry from the first dialog.
    picker->frame()->outlinedButtons().first()->button()->click();
    QCoro::waitFor(std::move(green));
    EXPECT_EQ(chosen.size(), 1u) << "cancelled";
}

TEST(TherapistAdminSection, PinStateButtonsAndTheDeleteQuestion)
{
    struct Case {
        const char* name;
        bool withPin;
        bool testPractice;
        const char* pinText;
        bool pinButton;
        const char* pinLabel;
    };
    const Case cases[] = {
        {"with a PIN", true, false, "• • • •", true, "PIN ändern"},
        {"without a PIN", false, false, "Noch kein PIN", true, "PIN vergeben"},
        {"test practice", false, true, "0862", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        // The spaces around the number check that the section trims the controller's text before
        // showing it.
        auto vacation = std::make_shared<TextController>(u" 28 "_s);
        auto* section = page.add(new AdminSection(
            {.therapist = therapistRow("Anna", c.withPin), .isTestPractice = c.testPractice, .canViewHistory = true}, vacation,
            {.onOpenHistory = [](const QString&, qint64) {}}));
        // Qt reports a widget as visible only once its window is shown, so this has to come before
        // the `isVisible` checks.
        page.show();
        EXPECT_EQ(section->pinText(), QString::fromUtf8(c.pinText));
        EXPECT_EQ(section->pinButton()->isVisible(), c.pinButton);
        if (c.pinButton) {
            EXPECT_EQ(section->pinButton()->button()->text(), QString::fromUtf8(c.pinLabel));
        }
        EXPECT_EQ(section->vacationDaysText(), u"28"_s);
        EXPECT_TRUE(section->historyButton()->isVisible());
    }

    Page page(900, 640);
    auto vacation = std::make_shared<TextController>();
    int deletes = 0;
    int closes = 0;
    int toggles = 0;
    auto* section = page.add(new AdminSection({.therapist = therapistRow("Anna", true)}, vacation,
                                              {.onToggleActive = [&toggles] { ++toggles; },
                                               .onDelete = [&deletes]() -> QCoro::Task<bool> {
                                                   ++deletes;
                                                   return lumrik::test::answer(true);
                                               },
                                               .onClose = [&closes] { ++closes; }}));
    page.show();
    // The controller is empty in this half, and an empty number of days is shown as a dash rather
    // than as blank space.
    EXPECT_EQ(section->vacationDaysText(), u"–"_s);
    EXPECT_FALSE(section->historyButton()->isVisible()) << "without the right to see the history";
    EXPECT_EQ(section->activeButton()->button()->text(), u"Therapeut deaktivieren"_s);
    section->activeButton()->button()->click();
    EXPECT_EQ(toggles, 1);
    page.save("therapist_admin_section.png");

    section->deleteButton()->button()->click();
    auto* alert = openCard<DialogAlert>(page.window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->primaryButton()->button()->text(), u"Löschen"_s);
    alert->cancelButton()->button()->click();
    // Lets the declined dialog finish closing. Otherwise the next `openCard` could pick up the old
    // card instead of the newly opened question.
    KitWindow::settle();
    EXPECT_EQ(deletes, 0) << "declined: nothing deleted";
    EXPECT_EQ(closes, 0);
    section->deleteButton()->button()->click();
    alert = openCard<DialogAlert>(page.window);
    ASSERT_NE(alert, nullptr);
    alert->primaryButton()->button()->click();
    KitWindow::settle();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(closes, 1);

    Therapist inactive = therapistRow("Anna", false);
    inactive.active = false;
    // `setValues` replaces the whole set of values, so `editMode` falls back to its default in the
    // later call that omits it, and the activate button can be checked again.
    section->setValues({.therapist = inactive, .editMode = true});
    EXPECT_TRUE(section->vacationField()->isVisible());
    EXPECT_FALSE(section->deleteButton()->isVisible()) << "edit mode shows only the vacation days";
    section->setValues({.therapist = inactive});
    EXPECT_EQ(section->activeButton()->button()->text(), u"Therapeut aktivieren"_s);
}

TEST(CalendarFeedSection, OffersALinkOnlyWithATokenAndShowsTheBackendsAnswer)
{
    Page page;
    int creates = 0;
    int disables = 0;
    int copies = 0;
    // Starts without a link, so only the create button is on offer. All three callbacks merely
    // count, and the link appears when `setValues` brings a URL.
    auto* section = page.add(new CalendarFeedSection(
        {}, {.onCreate = [&creates] { ++creates; }, .onDisable = [&disables] { ++disables; }, .onCopied = [&copies] { ++copies; }}));
    page.show();
    EXPECT_TRUE(section->createButton()->isVisible());
    EXPECT_FALSE(section->copyButton()->isVisible());
    section->createButton()->button()->click();

    const QString url = u"lumrik-local://backend/functions/v1/calendar_feed/Lumrik-Termine.ics?token=abc"_s;
    // Link and error arrive together: an error from the backend does not hide the link, and both
    // must be visible at once.
    section->setValues({.url = url, .error = u"Die Funktion \"calendar_feed\" ist im lokalen Betrieb nicht verfügbar."_s});
    EXPECT_FALSE(section->createButton()->isVisible());
    EXPECT_EQ(section->link()->text(), url);
    EXPECT_TRUE(section->errorText()->isVisible());
    section->copyButton()->button()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    section->regenerateButton()->button()->click();
    section->disableButton()->button()->click();
    // Creating and regenerating share `onCreate`, so the count is two: one press before there was
    // a link and one on the regenerate button.
    EXPECT_EQ(creates, 2);
    EXPECT_EQ(disables, 1);
    EXPECT_EQ(copies, 1);
    page.save("therapist_calendar_feed.png");
}
