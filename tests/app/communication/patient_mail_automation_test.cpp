// The automatic patient mail settings: nothing usable before the stored values are read, the review rows
// only for practices that bill statutory insurance, the day fields' accepted values, and the optimistic
// switches (the success texts; a failed write puts back only its own switch).
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QObject>

#include "app/ui/office/screens/communication/patient_mail_automation_section.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/async/detach.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Starts the task and gives it time to run, so the checks after it see its result unless a gate
// holds it.
void finish(QCoro::Task<void> task)
{
    detach(std::move(task));
    KitWindow::settle();
}

// The stored settings behind scripted readers and writers. A closed gate holds the calls until it opens;
// failing kinds name the writes that are refused.
struct AutomationWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // A gate opens with a signal of its own: QCoro cannot await a private signal such as objectNameChanged.
    QAction readGate;
    QAction writeGate;
    // Whether a call waits is decided when it begins.
    bool holdRead = false;
    bool holdWrite = false;
    // Keys of writes to refuse: "review", "recall" or "days" for the settings, "open" for open
    // appointments, otherwise the mail kind.
    QSet<QString> failing;
    // No value stands for a practice that has not stated whether it bills statutory insurance.
    std::optional<bool> gkvEnabled;
    // The fields not named keep their defaults, which the tests rely on: recall is off and its
    // days are 14, so the settings read "1 5 0 14".
    PatientMailAutomationSettings stored{.reviewRequestEnabled = true, .reviewRequestAfterDays = 5};
    // The settings last handed to the writer, even if that write is still waiting or was refused.
    std::optional<PatientMailAutomationSettings> lastSent;
    bool openAppointments = false;
    // The kinds in this set go out without approval: recall starts switched on, dunning does not.
    AutoSendMailSettings autoSend{QSet<QString>{u"recall"_s}};
    // This set works the other way round: it names the kinds that are switched off. The birthday
    // greeting therefore starts off and a kind not listed, such as the appointment reminder,
    // starts on.
    AlwaysOnMailSettings alwaysOn{QSet<QString>{u"birthday_greeting"_s}};
    QStringList writes;
    KitWindow window{900, 1400};
    PatientMailAutomationSection* section = nullptr;

    // Common end of all writers. The texts are taken by value because the coroutine may wait at
    // the gate after its caller's temporaries are gone.
    QCoro::Task<void> write(QString what, QString failKey)
    {
        if (holdWrite)
            co_await qCoro(&writeGate, &QAction::changed);
        // Noted before a refusal, so `writes` counts attempts and not successes.
        writes << what;
        if (failing.contains(failKey))
            throw std::runtime_error("write refused");
    }

    // A held first read must be requested here, since the section can begin reading once it is
    // created.
    explicit AutomationWorld(std::optional<bool> gkv = true, bool holdFirstRead = false)
        : holdRead(holdFirstRead), gkvEnabled(gkv)
    {
        section = window.add(new PatientMailAutomationSection({
            .getPatientMailAutomationSettings = [this]() -> QCoro::Task<PatientMailAutomationSettings> {
                if (holdRead)
                    co_await qCoro(&readGate, &QAction::changed);
                co_return stored;
            },
            .setPatientMailAutomationSettings = [this](PatientMailAutomationSettings next) -> QCoro::Task<void> {
                // Which switch this write is for: against the settings the previous write sent.
                const PatientMailAutomationSettings before = lastSent.value_or(stored);
                // Must be set before the write waits at its gate. If review and then recall are
                // tapped while it is closed, "0 5 0 14" and "0 5 1 14" are sent; compared with
                // `stored` both would look like a review change, compared with the previous one
                // the second is seen as recall.
                lastSent = next;
                // The switches are compared first; when neither differs, the write is taken as a
                // change of days.
                const QString key = next.reviewRequestEnabled != before.reviewRequestEnabled ? u"review"_s
                    : next.recallEnabled != before.recallEnabled                             ? u"recall"_s
                                                                                              : u"days"_s;
                // Switches are written as 1 or 0, so turning review off gives "settings 0 5 0 14".
                co_await write(u"settings %1 %2 %3 %4"_s.arg(next.reviewRequestEnabled)
                                   .arg(next.reviewRequestAfterDays)
                                   .arg(next.recallEnabled)
                                   .arg(next.recallAfterDays),
                               key);
                // Reached only when the write was not refused, because a refusal leaves this
                // function by its exception.
                stored = next;
            },
            .getOffice = [this]() -> QCoro::Task<std::optional<Office>> {
                Office office;
                office.gkvEnabled = gkvEnabled;
                co_return office;
            },
            .getOpenAppointmentsReminderEnabled = [this]() -> QCoro::Task<bool> { co_return openAppointments; },
            .setOpenAppointmentsReminderEnabled = [this](bool on) -> QCoro::Task<void> {
                co_await write(u"open %1"_s.arg(on), u"open"_s);
            },
            .getAutoSendMailSettings = [this]() -> QCoro::Task<AutoSendMailSettings> { co_return autoSend; },
            .setAutoSendMail = [this](QString kind, bool on) -> QCoro::Task<void> {
                // The kind is also the key for refusals, so one entry in `failing` refuses both
                // this write and the "always" write of that kind.
                co_await write(u"auto %1 %2"_s.arg(kind).arg(on), kind);
            },
            .getAlwaysOnMailSettings = [this]() -> QCoro::Task<AlwaysOnMailSettings> { co_return alwaysOn; },
            .setAlwaysOnMail = [this](QString kind, bool on) -> QCoro::Task<void> {
                co_await write(u"always %1 %2"_s.arg(kind).arg(on), kind);
            },
            .toasts = toasts,
        }));
        window.show();
    }
    // Deleted first because its callbacks use the members of this object.
    ~AutomationWorld() { delete section; }

    void open(QAction& gate)
    {
        // A longer text each time, since QAction reports a change only when the text differs.
        gate.setText(gate.text() + u"x"_s);
        KitWindow::settle();
    }
    void tap(SwitchDefault* toggle)
    {
        // Ends this helper only; the calling test goes on with a failure recorded.
        ASSERT_NE(toggle, nullptr);
        toggle->click();
        KitWindow::settle();
    }
    QStringList shownToasts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

} // namespace

TEST(PatientMailAutomation, NothingUsableBeforeTheStoredValuesAreRead)
{
    // The practice bills statutory insurance, and the first read is held.
    AutomationWorld world(true, true);
    EXPECT_FALSE(world.section->isLoaded());
    for (SwitchDefault* toggle : {world.section->reviewToggle(), world.section->recallToggle(),
                                  world.section->autoSendToggle(u"dunning"_s)}) {
        // Review is stored as on, yet it shows off here: before the read the section does not
        // pretend to know the value.
        EXPECT_FALSE(toggle->value());
        EXPECT_FALSE(toggle->isEnabled());
    }
    // 9 would be an accepted number, so nothing but the missing read keeps it from being written.
    world.section->reviewDays().setText(u"9"_s);
    finish(world.section->submitReviewDays());
    EXPECT_TRUE(world.writes.isEmpty());

    world.open(world.readGate);
    ASSERT_TRUE(world.section->isLoaded());
    EXPECT_TRUE(world.section->reviewToggle()->value());
    EXPECT_TRUE(world.section->reviewToggle()->isEnabled());
    EXPECT_FALSE(world.section->reviewDaysField()->parentWidget()->isHidden()) << "the day field shows while its switch is on";
    EXPECT_TRUE(world.section->recallDaysField()->parentWidget()->isHidden());
    // The 9 typed too early is replaced by the stored value.
    EXPECT_EQ(world.section->reviewDays().text(), u"5"_s);
    EXPECT_EQ(world.section->recallDays().text(), u"14"_s);
    EXPECT_TRUE(world.section->autoSendToggle(u"recall"_s)->value());
    EXPECT_FALSE(world.section->autoSendToggle(u"dunning"_s)->value());
    // The two always-on checks cover both directions: a kind listed in the stored set is off, one
    // not listed is on.
    EXPECT_FALSE(world.section->alwaysOnToggle(u"birthday_greeting"_s)->value());
    EXPECT_TRUE(world.section->alwaysOnToggle(u"appointment_reminder"_s)->value());
}

TEST(PatientMailAutomation, ReviewRowsOnlyForStatutoryInsurance)
{
    struct Case {
        const char* name;
        // Not set counts as billing statutory insurance, so the review rows are hidden only by an
        // explicit false.
        std::optional<bool> gkv;
        bool shown;
    };
    const Case cases[] = {{"bills statutory insurance", true, true},
                          {"does not", false, false},
                          {"not set", std::nullopt, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutomationWorld world(c.gkv);
        EXPECT_EQ(world.section->billsStatutoryInsurance(), c.shown);
        EXPECT_EQ(world.section->isReviewRowShown(), c.shown);
        // The review mail has a row in two places, its own switch and the one for sending without
        // approval; both must follow the practice's setting, while the recall row stays.
        EXPECT_EQ(world.section->isAutoSendRowShown(u"review_request"_s), c.shown);
        EXPECT_TRUE(world.section->isAutoSendRowShown(u"recall"_s));
    }
}

TEST(PatientMailAutomation, DayFieldsTakeOneToNinetyAndSnapBackOtherwise)
{
    struct Case {
        const char* name;
        QString typed;
        // What the field holds after submitting: the accepted number without blanks, or the stored
        // 5 again.
        QString shown;
        QStringList writes;
        QStringList toasts;
    };
    // 0 and 91 lie just outside the accepted range and 90 on its upper edge. Rejected input and an
    // unchanged number leave no write and no toast.
    const Case cases[] = {
        {"zero", u"0"_s, u"5"_s, {}, {}},
        {"above 90", u"91"_s, u"5"_s, {}, {}},
        {"letters", u"abc"_s, u"5"_s, {}, {}},
        {"unchanged", u"5"_s, u"5"_s, {}, {}},
        {"90", u"90"_s, u"90"_s, {u"settings 1 90 0 14"_s}, {u"info: Bewertungsanfrage: 90 Tage nach Behandlungsende."_s}},
        {"blanks around", u" 7 "_s, u"7"_s, {u"settings 1 7 0 14"_s}, {u"info: Bewertungsanfrage: 7 Tage nach Behandlungsende."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutomationWorld world;
        world.section->reviewDays().setText(c.typed);
        finish(world.section->submitReviewDays());
        KitWindow::settle();
        EXPECT_EQ(world.section->reviewDays().text(), c.shown);
        EXPECT_EQ(world.writes, c.writes);
        EXPECT_EQ(world.shownToasts(), c.toasts);
    }

    // The recall field is tried on a world of its own, so its write starts from the stored
    // settings again.
    AutomationWorld world;
    world.section->recallDays().setText(u"21"_s);
    finish(world.section->submitRecallDays());
    // The days are saved although the recall switch is off, and the review values are sent along
    // unchanged.
    EXPECT_EQ(world.writes, QStringList{u"settings 1 5 0 21"_s});
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Folgerezept-Erinnerung: 21 Tage nach Rezeptende."_s});

    // Both switches stay as they were, so the writer files the next write under "days" and refuses
    // it.
    world.failing << u"days"_s;
    world.section->recallDays().setText(u"30"_s);
    finish(world.section->submitRecallDays());
    EXPECT_EQ(world.section->recallDays().text(), u"21"_s) << "a refused write puts the days back";
    // The section goes back to 21, the last value that was accepted, and not to the 14 it started
    // with.
    EXPECT_EQ(world.section->settings()->recallAfterDays, 21);
}

TEST(PatientMailAutomation, SwitchesWriteAndSayWhatChanged)
{
    struct Case {
        const char* name;
        // Picks the toggle from a section given later, because each case builds its own world.
        std::function<SwitchDefault*(PatientMailAutomationSection&)> toggle;
        QString write;
        QString toast;
    };
    // Each case starts from the same stored settings and names the one write and the one toast its
    // tap must cause. Switching recall on, for example, turns "1 5 0 14" into "1 5 1 14".
    const Case cases[] = {
        {"review off", [](auto& s) { return s.reviewToggle(); }, u"settings 0 5 0 14"_s,
         u"info: Bewertungsanfrage deaktiviert."_s},
        {"recall on", [](auto& s) { return s.recallToggle(); }, u"settings 1 5 1 14"_s,
         u"info: Folgerezept-Erinnerung aktiviert."_s},
        {"open appointments on", [](auto& s) { return s.openAppointmentsToggle(); }, u"open 1"_s,
         u"info: Erinnerung an offene Termine aktiviert."_s},
        {"birthday greeting on", [](auto& s) { return s.alwaysOnToggle(u"birthday_greeting"_s); },
         u"always birthday_greeting 1"_s, u"info: Geburtstagsgruß aktiviert."_s},
        {"payment notice off", [](auto& s) { return s.alwaysOnToggle(u"wrong_amount_notice"_s); },
         u"always wrong_amount_notice 0"_s, u"info: Hinweis bei abweichendem Zahlungseingang deaktiviert."_s},
        {"dunning sent at once", [](auto& s) { return s.autoSendToggle(u"dunning"_s); }, u"auto dunning 1"_s,
         u"info: Mahnung: geht künftig automatisch raus."_s},
        {"recall waits again", [](auto& s) { return s.autoSendToggle(u"recall"_s); }, u"auto recall 0"_s,
         u"info: Folgerezept-Erinnerung: wartet künftig auf Freigabe."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutomationWorld world;
        SwitchDefault* toggle = c.toggle(*world.section);
        // Taken from the toggle itself, since some cases start on and others off.
        const bool before = toggle->value();
        world.tap(toggle);
        EXPECT_EQ(toggle->value(), !before);
        // The whole list is compared, so a tap that also wrote another setting would fail.
        EXPECT_EQ(world.writes, QStringList{c.write});
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
    }
}

TEST(PatientMailAutomation, AFailedWritePutsBackOnlyItsOwnSwitch)
{
    AutomationWorld world;
    // With the gate closed all four taps are on their way at once, which is the situation in which
    // one failure could undo another switch.
    world.holdWrite = true;
    // Of the four, one settings switch and one approval switch are refused; each has a neighbour
    // of the same sort that succeeds.
    world.failing = {u"review"_s, u"dunning"_s};
    world.tap(world.section->reviewToggle());
    world.tap(world.section->recallToggle());
    world.tap(world.section->autoSendToggle(u"dunning"_s));
    world.tap(world.section->autoSendToggle(u"birthday"_s));
    // The switches already show their new positions, including the two that will be refused.
    EXPECT_FALSE(world.section->reviewToggle()->value()) << "moved before the writes answered";
    EXPECT_TRUE(world.section->recallToggle()->value());
    EXPECT_TRUE(world.section->autoSendToggle(u"dunning"_s)->value());
    EXPECT_TRUE(world.shownToasts().isEmpty());

    // One signal wakes all the waiting writes.
    world.open(world.writeGate);
    EXPECT_EQ(world.writes.size(), 4);
    // Review and recall travel in the same settings object. Putting the whole object back after
    // the refusal would also lose recall, so only the review value may return.
    EXPECT_TRUE(world.section->reviewToggle()->value()) << "its write was refused";
    EXPECT_TRUE(world.section->recallToggle()->value()) << "the other switch keeps its new value";
    EXPECT_FALSE(world.section->autoSendToggle(u"dunning"_s)->value());
    EXPECT_TRUE(world.section->autoSendToggle(u"birthday"_s)->value());
    // One error for each refused write, review and dunning.
    EXPECT_EQ(world.shownToasts().count(u"error: Einstellung konnte nicht gespeichert werden."_s), 2);
    EXPECT_TRUE(world.shownToasts().contains(u"info: Folgerezept-Erinnerung aktiviert."_s));
}
