// The bank interface test page over scripted services: what it stores for which text, the stored answer
// or the sample at start, the fetch toasts, and that only administrators get anything done.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_screen.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

// The co_return is never reached, but it makes this function a coroutine. Without it the exception
// would leave the call itself; with it the exception is kept in the task and surfaces where the
// task is awaited, as with a real failed request.
QCoro::Task<BankFetchCounts> refusedFetch()
{
    throw BackendError(u"Die Funktion \"fetch_bank_transactions\" ist im lokalen Betrieb nicht verfügbar."_s, u"501"_s);
    co_return BankFetchCounts{};
}

// Holds the scripted answers and records what the view model does with them. The callbacks made
// below point back into this object, so it must outlive the view model and must not be moved or
// copied in between.
struct DebugWorld {
    FakeClock clock{DateTime::local(2025, 3, 1, 10).microsecondsSinceEpoch()};
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    bool administrator = true;
    std::optional<qint64> officeId = 1;
    std::optional<BankApiDummy> stored;
    std::vector<Row> saved;
    // Holds the raw answer of the backend, so the tests also cover how the counts are taken out of
    // it.
    std::optional<Row> fetchAnswer; // none: the backend refuses

    std::shared_ptr<BankApiDebugViewModel> make()
    {
        BankApiDebugViewModel::Dependencies d;
        d.toasts = toasts;
        // The right is copied here, so a test must set it before calling make. The office, the
        // stored answer and the fetch answer are read when the callbacks run and may change later.
        d.isAdministrator = administrator;
        d.clock = &clock;
        d.getOfficeId = [this] { return invoice_test::ready(officeId); };
        d.loadLatestDummy = [this](qint64) { return invoice_test::ready(stored); };
        d.saveDummy = [this](qint64, Row payload) {
            saved.push_back(payload);
            return invoice_test::done();
        };
        d.triggerFetch = [this](qint64) {
            return fetchAnswer ? invoice_test::ready(BankApiDebugService::countsOf(*fetchAnswer)) : refusedFetch();
        };
        auto vm = std::make_shared<BankApiDebugViewModel>(std::move(d));
        // Lets the loading that starts with the view model finish, so that callers see the stored
        // answer or the sample already in the text field.
        drainEvents();
        return vm;
    }
};

TEST(BankApiDebugViewModel, StoresOnlyJsonLists)
{
    struct Case { const char* text; QString toast; bool stored; };
    // "{}" and "42" are valid JSON but no list, while the trailing comma makes the third text
    // invalid; the two mistakes have different messages. An empty list is accepted.
    const Case cases[] = {
        {"{}", u"error: JSON muss eine Liste von Transaktionen sein."_s, false},
        {"42", u"error: JSON muss eine Liste von Transaktionen sein."_s, false},
        {"[{\"betrag\": 1.0},]", u"error: Ungültiges JSON."_s, false},
        {"[]", u"info: Dummy-Response gespeichert."_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DebugWorld world;
        auto vm = world.make();
        vm->textController()->setText(QString::fromUtf8(c.text));
        // The save is a coroutine: detach starts it without waiting, and the event loop has to run
        // before its toast and its result can be checked.
        detach(vm->saveDummy());
        drainEvents();
        EXPECT_EQ(world.toasts->shown.back(), c.toast);
        EXPECT_EQ(world.saved.size(), c.stored ? 1u : 0u);
        // The save time may appear only after a successful save, otherwise the page would claim
        // something was stored.
        EXPECT_EQ(vm->state().lastSavedAt.has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(world.saved[0], Row::array());
        }
        vm->dispose();
    }
}

TEST(BankApiDebugViewModel, StartsWithTheStoredAnswerOrTheSample)
{
    DebugWorld world;
    auto sample = world.make();
    EXPECT_EQ(sample->textController()->text(), bankApiSamplePayload());
    // Comparing the start of the text pins the key order and the two-blank indentation, which the
    // user sees in the editor.
    EXPECT_TRUE(bankApiSamplePayload().startsWith(
        u"[\n  {\n    \"id\": \"00000000-0000-0000-0000-000000000001\",\n    \"betrag\": 50.0,\n    \"waehrung\": \"EUR\","_s));
    EXPECT_FALSE(sample->state().lastSavedAt.has_value());
    sample->dispose();

    // The same world now has a stored answer, so a second view model must show that instead of the
    // sample. Its keys are not in alphabetical order, which shows that formatting keeps the stored
    // order.
    world.stored = BankApiDummy{Row::parse(R"([{"zweck":"B","betrag":2.5,"a":[1]}])"), DateTime::local(2025, 2, 1, 8)};
    auto stored = world.make();
    EXPECT_EQ(stored->textController()->text(),
              u"[\n  {\n    \"zweck\": \"B\",\n    \"betrag\": 2.5,\n    \"a\": [\n      1\n    ]\n  }\n]"_s);
    // The time is the one stored with the answer in February, not the current time of the world's
    // clock.
    EXPECT_EQ(stored->state().lastSavedAt, std::optional<DateTime>(DateTime::local(2025, 2, 1, 8)));
    stored->dispose();
}

TEST(BankApiDebugViewModel, FetchAndPracticeToasts)
{
    struct Case { const char* name; std::optional<qint64> office; std::optional<Row> answer; QString toast; };
    // An answer without results counts as zero for all three numbers and is no error. In the last
    // case the backend would answer, but without a practice the fetch ends with an error toast.
    const Case cases[] = {
        {"refused", 1, std::nullopt, u"error: Abruf fehlgeschlagen: Die Funktion \"fetch_bank_transactions\" ist im lokalen Betrieb nicht verfügbar."_s},
        {"no results", 1, Row{{"ok", true}}, u"info: Import: 0 neu, 0 übersprungen (gesamt 0)."_s},
        {"counts", 1, Row{{"results", Row::array({Row{{"inserted", 3}, {"skipped", 1}, {"total", 4}}})}},
         u"info: Import: 3 neu, 1 übersprungen (gesamt 4)."_s},
        {"no practice", std::nullopt, Row{{"ok", true}}, u"error: Praxis noch nicht geladen."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugWorld world;
        world.officeId = c.office;
        world.fetchAnswer = c.answer;
        auto vm = world.make();
        detach(vm->triggerFetch());
        drainEvents();
        EXPECT_EQ(world.toasts->shown.back(), c.toast);
        // The running flag must be cleared after a refusal as well, or the page would stay busy.
        EXPECT_FALSE(vm->state().isTriggering);
        vm->dispose();
    }
}

TEST(BankApiDebugScreen, OnlyAdministratorsUseThePage)
{
    DebugWorld world;
    world.administrator = false;
    KitWindow window(1400, 900);
    auto* screen = window.add(new BankApiDebugScreen(world.make()));
    window.show();
    drainEvents();
    EXPECT_EQ(screen->actionLabels(), QStringList{u"Schließen"_s});
    EXPECT_EQ(screen->editor(), nullptr);
    // The page offers no editor or save button here, so the test calls the view model directly:
    // the right must be checked there too, not just by hiding controls.
    screen->viewModel().textController()->setText(u"[]"_s);
    detach(screen->viewModel().saveDummy());
    detach(screen->viewModel().triggerFetch());
    drainEvents();
    EXPECT_TRUE(world.saved.empty());
    EXPECT_EQ(world.toasts->shown.back(), u"blocked: Nur Administratoren können die Bank-API testen."_s);

    // A second world with the default administrator right gives the counterpart: all actions and
    // the editor are there.
    DebugWorld admin;
    KitWindow adminWindow(1400, 900);
    auto* page = adminWindow.add(new BankApiDebugScreen(admin.make()));
    adminWindow.show();
    drainEvents();
    EXPECT_EQ(page->actionLabels(), (QStringList{u"Speichern"_s, u"Jetzt abrufen"_s, u"Schließen"_s}));
    ASSERT_NE(page->editor(), nullptr);
    EXPECT_EQ(page->editor()->toPlainText(), bankApiSamplePayload());
    page->editor()->setPlainText(u"[]"_s);
    detach(page->viewModel().saveDummy());
    drainEvents();
    EXPECT_EQ(admin.saved.size(), 1u);
    // The label shows the time of the world's fixed clock, 1 March 2025 at 10:00, in German
    // notation.
    EXPECT_EQ(page->lastSaved()->text(), u"Zuletzt gespeichert: 01.03.2025 10:00"_s);
}

} // namespace
