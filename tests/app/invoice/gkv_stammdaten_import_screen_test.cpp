/*
 * Drives the import screen through its real view model, with both imports replaced by coroutines
 * that take one second of virtual time. A test pastes text and presses a button, which leaves the
 * import suspended on the fake scheduler. It can then look at the running state for as long as it
 * likes, and advancing the clock by that second lets the import return its counts or throw. The
 * fixture holds the clock, the scheduler and the received texts that the callbacks use, so it has
 * to outlive every import it starts.
 */
#include <chrono>
#include <memory>

#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/invoice/gkv_import/gkv_stammdaten_import_screen.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/errors/errors.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/fake_time.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace {

// Each import takes a second of virtual time, so a test sees the screen while it runs.
QCoro::Task<GkvImportResult> importAfterASecond(FakeScheduler& scheduler, QString* received, QString csv,
                                                GkvImportResult result)
{
    *received = csv;
    // The text is stored before this wait, so it can be read while the import is still running.
    // The task keeps its own copies of the text and the result across the suspension, but the
    // scheduler and the target string are only referred to.
    co_await scheduler.delay(1s);
    co_return result;
}

// Fails only after the delay, so the screen goes through its running state first, as it does with
// a successful import.
QCoro::Task<GkvImportResult> failAfterASecond(FakeScheduler& scheduler)
{
    co_await scheduler.delay(1s);
    // Thrown inside a coroutine, the error is kept in the task and reaches whoever awaits it, not
    // the code that made the call. The failure test expects the message on the screen without the
    // code 42501.
    throw BackendError(u"permission denied for table gkv_tariff"_s, u"42501"_s);
}

// The clock is declared before the scheduler that is built on it. Members are destroyed in reverse
// order, so the window goes before the strings, the scheduler and the clock. The callbacks capture
// this object's address, so it must stay where it was constructed.
struct ScreenWorld {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    QString insurerCsv;
    QString tariffCsv;
    // Read at each tariff import, not when the screen is built, so a test can switch between
    // failure and success on the same screen.
    bool tariffsFail = false;
    KitWindow window{1000, 1100};
    GkvStammdatenImportScreen* screen = nullptr;

    ScreenWorld()
    {
        GkvStammdatenImportViewModel::Dependencies dependencies;
        // The two sections return different counts, 120 and 3 here against 5 and 0 for tariffs, so
        // a result shown in the wrong section would be noticed.
        dependencies.importInsurers = [this](QString csv) {
            return importAfterASecond(scheduler, &insurerCsv, std::move(csv), GkvImportResult{120, 3});
        };
        dependencies.importTariffs = [this](QString csv) {
            if (tariffsFail)
                return failAfterASecond(scheduler);
            return importAfterASecond(scheduler, &tariffCsv, std::move(csv), GkvImportResult{5, 0});
        };
        dependencies.toasts = std::make_shared<FakeToastService>();
        screen = window.add(new GkvStammdatenImportScreen(
            std::make_shared<GkvStammdatenImportViewModel>(std::move(dependencies))));
        window.show();
    }

    // Inserts at the cursor and does not clear the editor, so a second paste into the same section
    // would add to its text. A failed assertion here leaves only this helper, and the calling test
    // goes on.
    void paste(GkvImportSection section, const QString& text)
    {
        auto* editor = qobject_cast<QPlainTextEdit*>(screen->field(section)->editor());
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->insertPlainText(text);
        KitWindow::settle();
    }

    KitButton* button(GkvImportSection section) const { return screen->importButton(section)->button(); }

    // Returns with the import started but not finished, because settling does not move the virtual
    // clock. Call finish() to let it complete.
    void press(GkvImportSection section)
    {
        QTest::mouseClick(button(section), Qt::LeftButton);
        KitWindow::settle();
    }

    // Advances by exactly the delay the fake imports wait for. A longer delay there needs a longer
    // step here, or the import would still be running when the results are checked.
    void finish()
    {
        scheduler.advance(1s);
        KitWindow::settle();
    }
};

} // namespace

TEST(GkvStammdatenImportScreen, TheFrameAndItsSections)
{
    ScreenWorld world;
    auto* detail = world.screen->findChild<DetailScreen*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->id(), u"gkv-stammdaten-import"_s);
    EXPECT_EQ(detail->title(), u"GKV-Stammdaten importieren"_s);
    for (const GkvImportSection section : {GkvImportSection::insurers, GkvImportSection::tariffs}) {
        EXPECT_EQ(world.screen->field(section)->options().hint, u"CSV hier einfügen …"_s);
        EXPECT_EQ(world.button(section)->text(), u"Importieren"_s);
        EXPECT_TRUE(world.button(section)->isEnabled());
        EXPECT_LE(world.screen->field(section)->width(), GkvStammdatenImportScreen::kMaxContentWidth);
    }
    // Either sign of a monospaced font is enough, the fixed-pitch flag or the style hint.
    EXPECT_TRUE(world.screen->field(GkvImportSection::insurers)->editor()->font().fixedPitch()
                || world.screen->field(GkvImportSection::insurers)->editor()->font().styleHint() == QFont::Monospace);
    EXPECT_FALSE(world.screen->errorText()->isVisible());
}

TEST(GkvStammdatenImportScreen, BothButtonsWaitWhileAnImportRunsAndEachSectionKeepsItsResult)
{
    ScreenWorld world;
    // The tariff import is completed first, so that there is an older result which the insurer
    // import could wrongly clear.
    world.paste(GkvImportSection::tariffs, u"position_number;price_cents\nX0501;2150"_s);
    world.press(GkvImportSection::tariffs);
    world.finish();
    EXPECT_EQ(world.screen->resultText(GkvImportSection::tariffs)->text(), u"5 importiert, 0 übersprungen"_s);

    const QString csv = u"ik;name\n108310400;AOK Bayern"_s;
    world.paste(GkvImportSection::insurers, csv);
    world.press(GkvImportSection::insurers);
    for (const GkvImportSection section : {GkvImportSection::insurers, GkvImportSection::tariffs}) {
        EXPECT_EQ(world.button(section)->text(), u"Bitte warten…"_s);
        EXPECT_FALSE(world.button(section)->isEnabled());
    }
    EXPECT_EQ(world.screen->resultText(GkvImportSection::insurers)->text(), QString()) << "cleared while it runs";
    world.press(GkvImportSection::tariffs); // disabled: nothing happens

    world.finish();
    // The callback must get the pasted text unchanged, header line and line break included.
    EXPECT_EQ(world.insurerCsv, csv);
    EXPECT_EQ(world.screen->resultText(GkvImportSection::insurers)->text(), u"120 importiert, 3 übersprungen"_s);
    EXPECT_EQ(world.screen->resultText(GkvImportSection::tariffs)->text(), u"5 importiert, 0 übersprungen"_s);
    EXPECT_EQ(world.screen->field(GkvImportSection::insurers)->controller().text(), csv) << "the pasted text stays";
    for (const GkvImportSection section : {GkvImportSection::insurers, GkvImportSection::tariffs}) {
        EXPECT_EQ(world.button(section)->text(), u"Importieren"_s);
        EXPECT_TRUE(world.button(section)->isEnabled());
    }
    EXPECT_FALSE(world.screen->errorText()->isVisible());
}

// Insurers succeed first and tariffs fail afterwards, so the test can tell a shared error text
// from the separate results: the failure empties the tariff result and leaves 120 and 3 standing
// for insurers.
TEST(GkvStammdatenImportScreen, AFailureShowsItsErrorBelowBothSections)
{
    ScreenWorld world;
    world.tariffsFail = true;
    // The content does not matter here, since the fake import returns its fixed counts for
    // whatever text it is given.
    world.paste(GkvImportSection::insurers, u"ik;name\n1;A"_s);
    world.press(GkvImportSection::insurers);
    world.finish();
    world.paste(GkvImportSection::tariffs, u"position_number;price_cents\nX0501;2150"_s);
    world.press(GkvImportSection::tariffs);
    world.finish();

    EXPECT_TRUE(world.screen->errorText()->isVisible());
    EXPECT_EQ(world.screen->errorText()->text(), u"Import fehlgeschlagen:\npermission denied for table gkv_tariff"_s);
    EXPECT_EQ(world.screen->resultText(GkvImportSection::tariffs)->text(), QString());
    EXPECT_EQ(world.screen->resultText(GkvImportSection::insurers)->text(), u"120 importiert, 3 übersprungen"_s);
    EXPECT_TRUE(world.button(GkvImportSection::tariffs)->isEnabled());
    // Both positions are mapped to the screen, because a widget's own y is relative to its parent
    // and the two could not be compared directly.
    EXPECT_GT(world.screen->errorText()->mapTo(world.screen, QPoint()).y(),
              world.screen->field(GkvImportSection::tariffs)->mapTo(world.screen, QPoint()).y());

    // The next import clears the error.
    world.tariffsFail = false;
    // The error is checked before finish(), so it has to go when the import starts, not when it
    // succeeds.
    world.press(GkvImportSection::tariffs);
    EXPECT_FALSE(world.screen->errorText()->isVisible());
    world.finish();
    EXPECT_EQ(world.screen->resultText(GkvImportSection::tariffs)->text(), u"5 importiert, 0 übersprungen"_s);
}
