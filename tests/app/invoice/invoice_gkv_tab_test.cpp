// The statutory billing tab over a scripted billing service: grouping by insurer, the pills and status
// actions, creating a run once and saving its file with the byte order mark, the failure toasts, and what
// the tab shows.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/data/billing/gkv/gkv_billing_service.h"
#include "app/ui/office/screens/invoice/views/invoice_gkv_tab.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/sections/section.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"
#include "tests/app/invoice/invoice_world.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::drainEvents;
using lumrik::test::KitWindow;

namespace {

// The single position has two treatment dates, so a prescription is worth twice the unit price:
// 3085 cents give 6170. Two such prescriptions make the 12340 cents that the tests below expect.
GkvBillablePrescription billable(qint64 id, const QString& insurer, std::optional<QString> ik, qint64 unitCents,
                                 std::vector<GkvValidationIssue> issues = {})
{
    GkvBillablePrescription p;
    p.prescription.id = id;
    p.prescription.date = DateTime::local(2025, 2, 3);
    p.prescription.firstName = u"Eva"_s;
    p.prescription.lastName = u"Muster %1"_s.arg(id);
    p.insurerName = insurer;
    p.insurerIk = std::move(ik);
    GkvBillingPosition position;
    position.positionNumber = u"X0501"_s;
    position.unitPriceCents = unitCents;
    position.dates = {DateTime::local(2025, 2, 4), DateTime::local(2025, 2, 6)};
    p.positions = {position};
    p.issues = std::move(issues);
    return p;
}

GkvValidationIssue issue(GkvIssueSeverity severity, const QString& message)
{
    return GkvValidationIssue{severity, u"field"_s, message};
}

// The id shows up again in the run number, so run 5 is GKV-5 in toasts and status changes. The
// amounts are fixed and aren't worked out from any prescriptions.
GkvBillingRun run(qint64 id, const QString& status)
{
    GkvBillingRun r;
    r.id = id;
    r.officeId = 1;
    r.createdAt = DateTime::local(2025, 3, 1, 9);
    r.insurerName = u"AOK"_s;
    r.insurerIk = u"109519005"_s;
    r.prescriptionIds = {u"1"_s, u"2"_s};
    r.totalCents = 12340;
    r.coPaymentCents = 1000;
    r.status = status;
    return r;
}

// Counts the call before it waits, so a second call would be seen even while the first is pending.
// The one-second delay runs on the fake scheduler and keeps the creation open until a test
// advances time. Success is passed by value and is thus settled when the call is made.
QCoro::Task<std::optional<std::pair<QString, GkvBillingRun>>> createdLater(FakeScheduler* scheduler, int* calls,
                                                                           bool succeeds)
{
    ++*calls;
    co_await scheduler->delay(1s);
    if (!succeeds)
        co_return std::nullopt;
    co_return std::make_pair(u"Kostenträger;Betrag\nAOK;123,40\n"_s, run(5, u"created"_s));
}

QCoro::Task<std::vector<GkvBillablePrescription>> failingBillable()
{
    throw BackendError(u"offline"_s);
    // Never reached, but it makes this function a coroutine. The exception is therefore kept in
    // the task and surfaces where the task is awaited; without this line it would be thrown
    // straight out of the call.
    co_return {};
}

// Holds the scripted billing service and what the view model did with it. The view model's
// closures point into this object, so the world has to outlive it; the tests declare the world
// first for that reason. The switches are read at the time of each call and can be flipped between
// two actions.
struct GkvWorld {
    FakeClock clock{DateTime::local(2025, 3, 1, 10).microsecondsSinceEpoch()};
    // Built from the clock above, which must therefore be declared before it.
    FakeScheduler scheduler{clock};
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::optional<Office> office;
    std::vector<GkvBillablePrescription> rows;
    std::vector<GkvBillingRun> runs;
    bool loadFails = false;
    bool createSucceeds = true;
    bool confirmAnswer = true;
    bool dialogSaves = true;
    int createCalls = 0;
    int changes = 0;
    QStringList questions;
    std::vector<std::pair<QString, QString>> statusChanges;
    std::vector<std::pair<QString, QByteArray>> saved; // file name, bytes

    std::shared_ptr<InvoiceGkvViewModel> make()
    {
        InvoiceGkvViewModel::Dependencies d;
        d.toasts = toasts;
        d.getOffice = [this] { return invoice_test::ready(office); };
        d.computeBillable = [this] { return loadFails ? failingBillable() : invoice_test::ready(rows); };
        d.loadRuns = [this] { return invoice_test::ready(runs); };
        // Ignores the prescriptions it is given and returns the same scripted run 5, so tests
        // judge the call count and the saved file, not the contents of the request.
        d.createRun = [this](std::vector<GkvBillablePrescription>) {
            return createdLater(&scheduler, &createCalls, createSucceeds);
        };
        // Only records the change. The runs of the world keep their old status, so a reload after
        // a status change still delivers the old one.
        d.updateRunStatus = [this](GkvBillingRun r, QString status) {
            statusChanges.emplace_back(r.runNumber(), status);
            return invoice_test::done();
        };
        d.rebuildCsv = [](GkvBillingRun) { return invoice_test::ready(u"neu"_s); };
        // The title and the file type are checked on each save, whichever test triggers it. The
        // bytes are kept only if the dialog is scripted to save, so an empty list means that
        // nothing was written.
        d.saveFile = [this](QString title, QString name, QStringList extensions, QByteArray bytes) {
            EXPECT_EQ(title, u"GKV-Abrechnung speichern"_s);
            EXPECT_EQ(extensions, QStringList{u"csv"_s});
            if (dialogSaves)
                saved.emplace_back(name, bytes);
            return invoice_test::ready(dialogSaves);
        };
        // Keeps just the title of the question; the texts and the flag aren't checked by these
        // tests.
        d.confirm = [this](QString title, QString, QString, bool) {
            questions << title;
            return invoice_test::ready(confirmAnswer);
        };
        d.onChanged = [this] { ++changes; };
        return std::make_shared<InvoiceGkvViewModel>(std::move(d));
    }
    // The order matters: the first drain lets queued work reach its delay, the two seconds then
    // outlast the one second of createdLater, and the last drain runs what follows. Advancing
    // first could pass by before the delay had been set up.
    void settle()
    {
        drainEvents();
        scheduler.advance(2s);
        drainEvents();
    }
};

TEST(GkvBillingRules, GroupsByIkOrLowerCasedName)
{
    // Rows 1 and 3 have no usable insurer number and meet through their names, which differ only
    // in case. Rows 2 and 4 have different names but the same number, and the number wins.
    const std::vector<GkvBillablePrescription> rows = {
        billable(1, u"Barmer"_s, std::nullopt, 1000), billable(2, u"AOK"_s, u"109519005"_s, 1000),
        billable(3, u"BARMER"_s, u""_s, 1000), billable(4, u"AOK Plus"_s, u"109519005"_s, 1000)};
    const std::vector<GkvGroup> groups = gkvGroups(rows);
    // Stops the test here on a wrong count, since the lines below index both groups.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].prescriptions.front().insurerName, u"Barmer"_s);
    EXPECT_EQ(groups[0].prescriptions.size(), 2u);
    EXPECT_EQ(gkvGroupSubtitle(groups[0]), u"2 Rezepte · Kostenträger-IK unbekannt"_s);
    EXPECT_EQ(gkvGroupSubtitle(groups[1]), u"IK 109519005 · 2 Rezepte"_s);
    // The singular belongs to exactly one; zero takes the plural.
    EXPECT_EQ(gkvPrescriptionCount(1), u"1 Rezept"_s);
    EXPECT_EQ(gkvPrescriptionCount(0), u"0 Rezepte"_s);
}

TEST(GkvBillingRules, PillsAndStatusActions)
{
    // Warnings alone leave a prescription billable and change just the colour and the tooltip. One
    // error is enough to block it, and the tooltip then still lists the warnings as well, in their
    // original order.
    struct PillCase { const char* name; std::vector<GkvValidationIssue> issues; QString label; QColor color; QString tooltip; };
    const PillCase pills[] = {
        {"no issue", {}, u"Bereit"_s, ThemeHelpers::statusGreen(), {}},
        {"warnings only", {issue(GkvIssueSeverity::warning, u"A"_s), issue(GkvIssueSeverity::warning, u"B"_s)},
         u"Bereit"_s, ThemeHelpers::statusTeal(), u"A\nB"_s},
        {"blocking", {issue(GkvIssueSeverity::warning, u"A"_s), issue(GkvIssueSeverity::error, u"C"_s)},
         u"Angaben fehlen"_s, QColor(0xC3, 0x4A, 0x36), u"A\nC"_s},
    };
    for (const auto& c : pills) {
        SCOPED_TRACE(c.name);
        const GkvPill pill = gkvPrescriptionPill(billable(1, u"AOK"_s, std::nullopt, 100, c.issues));
        EXPECT_EQ(pill.label, c.label);
        EXPECT_EQ(pill.color, c.color);
        EXPECT_EQ(pill.tooltip, c.tooltip);
    }
    // The last row covers a status the tab doesn't know: it is labelled like a new run but offers
    // no action, unlike a real "created" one. The actions are compared as a list, so their order
    // counts.
    struct RunCase { const char* status; QString label; QStringList actions; };
    const RunCase runs[] = {
        {"created", u"Erstellt"_s, {u"Als eingereicht markieren"_s}},
        {"submitted", u"Eingereicht"_s, {u"Als bezahlt markieren"_s, u"Absetzung durch die Kasse"_s}},
        {"paid", u"Bezahlt"_s, {}},
        {"rejected", u"Abgesetzt"_s, {}},
        {"archived", u"Erstellt"_s, {}},
    };
    for (const auto& c : runs) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(gkvRunPill(QString::fromUtf8(c.status)).label, c.label);
        QStringList actions;
        for (const GkvStatusAction& a : gkvStatusActions(QString::fromUtf8(c.status)))
            actions << a.label;
        EXPECT_EQ(actions, c.actions);
    }
}

TEST(InvoiceGkvViewModel, CreatesOneRunAndSavesItsFileWithTheByteOrderMark)
{
    GkvWorld world;
    world.rows = {billable(1, u"AOK"_s, u"109519005"_s, 3085), billable(2, u"AOK"_s, u"109519005"_s, 3085)};
    auto vm = world.make();
    detach(vm->load());
    world.settle();
    ASSERT_EQ(vm->groups().size(), 1u);
    // A copy, so both taps below pass the same group even if the view model's list changes in
    // between.
    const GkvGroup group = vm->groups().front();
    // Two prescriptions with two dates each at 3085 cents: 4 × 3085 = 12340.
    EXPECT_EQ(group.readyTotalCents(), 12340);
    detach(vm->createRun(group));
    // Drains without moving the clock, so the creation is still inside its one-second delay and
    // the busy flag can be observed.
    drainEvents();
    EXPECT_TRUE(vm->state().creating);
    detach(vm->createRun(group)); // the second tap while the first runs
    world.settle();
    EXPECT_EQ(world.createCalls, 1);
    EXPECT_FALSE(vm->state().creating);
    ASSERT_EQ(world.saved.size(), 1u);
    EXPECT_EQ(world.saved[0].first, GkvBillingService::fileName(run(5, u"created"_s)));
    // The scripted text has no byte order mark, so these three bytes must have been added on the
    // way to the file. The next check skips them and compares the rest.
    EXPECT_TRUE(world.saved[0].second.startsWith(QByteArray("\xEF\xBB\xBF")));
    EXPECT_EQ(world.saved[0].second.mid(3), QByteArray("Kostenträger;Betrag\nAOK;123,40\n"));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Abrechnungslauf GKV-5 erstellt."_s});
    // One notification for two taps: the ignored tap doesn't report a change either.
    EXPECT_EQ(world.changes, 1);
    vm->dispose();
}

TEST(InvoiceGkvViewModel, FailuresToastAndKeepTheLists)
{
    GkvWorld world;
    world.rows = {billable(1, u"AOK"_s, std::nullopt, 1000)};
    world.runs = {run(3, u"submitted"_s)};
    auto vm = world.make();
    // This first load succeeds and fills both lists, so that the failing one afterwards has
    // something to lose.
    detach(vm->load());
    world.settle();

    world.loadFails = true;
    detach(vm->load());
    world.settle();
    EXPECT_EQ(world.toasts->shown.back(), u"error: GKV-Abrechnung konnte nicht geladen werden."_s);
    EXPECT_EQ(vm->state().billable.size(), 1u);
    EXPECT_EQ(vm->state().runs.size(), 1u);
    // The loading flag has to be cleared on the failure path too, or the tab would stay busy.
    EXPECT_FALSE(vm->state().loading);

    world.loadFails = false;
    world.createSucceeds = false;
    detach(vm->createRun(vm->groups().front()));
    world.settle();
    EXPECT_EQ(world.toasts->shown.back(), u"error: Abrechnungslauf konnte nicht erstellt werden."_s);
    EXPECT_TRUE(world.saved.empty());
    EXPECT_EQ(world.changes, 0);

    // A cancelled question changes nothing; a cancelled file dialog writes and toasts nothing.
    const std::size_t toasts = world.toasts->shown.size();
    world.confirmAnswer = false;
    detach(vm->setRunStatus(vm->state().runs.front(), u"paid"_s, u"Zahlung eingegangen?"_s));
    world.settle();
    EXPECT_TRUE(world.statusChanges.empty());
    world.dialogSaves = false;
    detach(vm->downloadRun(vm->state().runs.front()));
    world.settle();
    EXPECT_TRUE(world.saved.empty());
    EXPECT_EQ(world.toasts->shown.size(), toasts);

    // The same action with a confirmed question now goes through. The change count becomes 1 here,
    // which also shows that the earlier failures and cancellations reported nothing.
    world.confirmAnswer = true;
    detach(vm->setRunStatus(vm->state().runs.front(), u"rejected"_s, u"Abrechnung wurde abgesetzt/zurückgewiesen?"_s));
    world.settle();
    ASSERT_EQ(world.statusChanges.size(), 1u);
    EXPECT_EQ(world.statusChanges[0], std::make_pair(u"GKV-3"_s, u"rejected"_s));
    EXPECT_EQ(world.changes, 1);
    vm->dispose();
}

// Collects the texts of all nested buttons, hidden ones included, and skips those without text,
// such as pure icon buttons.
QStringList buttonLabels(QWidget* root)
{
    QStringList labels;
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (!button->text().isEmpty())
            labels << button->text();
    }
    return labels;
}

TEST(InvoiceGkvTab, ShowsTheHintTheInsurersAndTheRuns)
{
    GkvWorld world;
    world.office = Office{};
    world.office->id = 1;
    // Only blanks: the tab must treat this like a missing number and show the hint, which the
    // first section title below confirms.
    world.office->ik = u"  "_s;
    // Two ready prescriptions for AOK and one for Barmer that an error blocks, so both the billing
    // button and its absence are covered in one view.
    world.rows = {billable(1, u"AOK"_s, u"109519005"_s, 3085), billable(2, u"AOK"_s, u"109519005"_s, 3085),
                  billable(3, u"Barmer"_s, std::nullopt, 1000, {issue(GkvIssueSeverity::error, u"IK fehlt"_s)})};
    world.runs = {run(7, u"paid"_s)};
    KitWindow window(1400, 900);
    auto* tab = window.add(new InvoiceGkvTab(world.make()));
    window.show();
    world.settle();
    EXPECT_EQ(tab->sectionTitles(),
              (QStringList{u"Institutionskennzeichen fehlt"_s, u"AOK"_s, u"Barmer"_s, u"Abrechnungsläufe"_s}));
    // The amount on the button is again 4 × 3085 cents, shown as 123,40 €.
    const QStringList labels = buttonLabels(tab);
    EXPECT_TRUE(labels.contains(u"2 abrechnen (123,40 €)"_s)) << labels.join(u" | "_s).toStdString();
    EXPECT_EQ(labels.filter(u"abrechnen"_s).size(), 1); // Barmer is blocked: no button
    // A paid run offers only its file.
    QStringList runTips;
    // The status buttons and the file button of a run sit in a widget found by its object name.
    // For a paid run there are no status actions, which leaves the file button alone.
    for (QWidget* actions : tab->findChildren<QWidget*>(u"gkvRunActions"_s)) {
        for (ButtonIcon* button : actions->findChildren<ButtonIcon*>())
            runTips << button->toolTip();
    }
    EXPECT_EQ(runTips, QStringList{u"Exportdatei speichern"_s});
    auto* runs = tab->findChild<Section*>(u"gkvSection_Abrechnungsläufe"_s);
    // Ends the test if the section is missing, because the next line dereferences the pointer.
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->options().subtitle, std::optional<QString>(u"1 Läufe"_s));

    // While the run is being made the button waits.
    for (KitButton* button : tab->findChildren<KitButton*>()) {
        if (button->text() == u"2 abrechnen (123,40 €)"_s)
            button->click();
    }
    // Time stands still here, so the run is still being made and the waiting label shows. The
    // settle further down passes the delay and brings the normal label back.
    drainEvents();
    EXPECT_TRUE(buttonLabels(tab).contains(u"Bitte warten…"_s)) << buttonLabels(tab).join(u" | "_s).toStdString();
    world.settle();
    EXPECT_EQ(world.createCalls, 1);
    EXPECT_FALSE(buttonLabels(tab).contains(u"Bitte warten…"_s));
}

} // namespace
