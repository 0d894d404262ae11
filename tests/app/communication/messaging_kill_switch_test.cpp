// The messaging switch of the communication settings: read before it can be used, moved at once, put
// back (with the error toast) when the write fails, and the success texts.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QObject>

#include "app/ui/office/screens/communication/messaging_kill_switch_section.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "platform/async/detach.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

namespace {

// The stored value behind scripted readers and writers; a closed gate holds each call until it opens.
struct SwitchWorld {
    // Shared with the section; each shown toast is a text with its kind in front, such as "info:
    // …".
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // A gate opens with a signal of its own: QCoro cannot await a private signal such as objectNameChanged.
    QAction readGate;
    QAction writeGate;
    // The hold flags are looked at when a call begins, so setting one later does not stop a call
    // already past its gate.
    bool holdRead = false;
    bool holdWrite = false;
    bool stored = true;
    bool failWrite = false;
    // Every value that reached the writer, refused ones included.
    std::vector<bool> written;
    lumrik::test::KitWindow window{700, 300};
    MessagingKillSwitchSection* section = nullptr;

    // The first read can begin as soon as the section exists, so whether to hold it is decided
    // here and not by the test afterwards.
    explicit SwitchWorld(bool initial, bool holdFirstRead = false) : holdRead(holdFirstRead), stored(initial)
    {
        section = window.add(new MessagingKillSwitchSection({
            .getMessagingEnabled = [this]() -> QCoro::Task<bool> {
                if (holdRead)
                    co_await qCoro(&readGate, &QAction::changed);
                // Read after the gate, so the section gets the value as it is when the gate opens.
                co_return stored;
            },
            .setMessagingEnabled = [this](bool enabled) -> QCoro::Task<void> {
                if (holdWrite)
                    co_await qCoro(&writeGate, &QAction::changed);
                // Noted before the refusal, so a test can see that a failed write was attempted.
                written.push_back(enabled);
                if (failWrite)
                    throw std::runtime_error("write refused");
                stored = enabled;
            },
            .toasts = toasts,
        }));
        window.show();
    }
    // The section's callbacks use this object's members, so it is deleted while they still exist.
    ~SwitchWorld() { delete section; }

    // Each call makes the text longer because QAction emits changed() only for a different text;
    // setting the same one again would leave the waiting call asleep.
    void open(QAction& gate) { gate.setText(gate.text() + u"x"_s); lumrik::test::KitWindow::settle(); }
    void tap() { section->toggle()->click(); lumrik::test::KitWindow::settle(); }
    QStringList shownToasts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
};

} // namespace

TEST(MessagingKillSwitch, ShowsOnAndLockedUntilTheStoredValueIsRead)
{
    SwitchWorld world(false, true);
    EXPECT_EQ(world.section->value(), std::nullopt);
    // The toggle shows on although the stored value is off: before the read it is a placeholder,
    // and value() says so by being empty.
    EXPECT_TRUE(world.section->toggle()->value());
    EXPECT_FALSE(world.section->toggle()->isEnabled());
    world.tap();
    EXPECT_TRUE(world.written.empty()) << "no write before the value is known";

    world.open(world.readGate);
    EXPECT_EQ(world.section->value(), false);
    EXPECT_FALSE(world.section->toggle()->value());
    EXPECT_TRUE(world.section->toggle()->isEnabled());
    EXPECT_EQ(world.section->title(), u"Nachrichtenversand inaktiv"_s);
}

TEST(MessagingKillSwitch, MovesAtOnceAndGoesBackOnlyWhenTheWriteFails)
{
    struct Case {
        const char* name;
        bool initial;
        bool fail;
        // The value that stands once the write has answered: the new one after a success, the
        // initial one after a failure.
        bool after;
        QString title;
        QString toast;
    };
    const Case cases[] = {
        {"switched off", true, false, false, u"Nachrichtenversand inaktiv"_s,
         u"info: Nachrichtenversand deaktiviert — es werden keine E-Mails an Patienten gesendet."_s},
        {"switched on", false, false, true, u"Nachrichtenversand aktiv"_s, u"info: Nachrichtenversand aktiviert."_s},
        {"write fails", true, true, true, u"Nachrichtenversand aktiv"_s,
         u"error: Einstellung konnte nicht gespeichert werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchWorld world(c.initial);
        // Lets the first read, which is not held here, finish; until then the toggle is locked and
        // the tap would do nothing.
        lumrik::test::KitWindow::settle();
        ASSERT_EQ(world.section->value(), c.initial);
        // Holding the write opens a window in which the moved switch can be seen before any
        // answer.
        world.holdWrite = true;
        world.failWrite = c.fail;
        world.tap();
        EXPECT_EQ(world.section->value(), !c.initial) << "moved before the write answered";
        EXPECT_EQ(world.section->toggle()->value(), !c.initial);
        EXPECT_TRUE(world.shownToasts().isEmpty());

        world.open(world.writeGate);
        // One write with the wanted value, in the failing case too: from on, the tap sends false,
        // the writer refuses, and the switch returns to on.
        EXPECT_EQ(world.written, std::vector<bool>{!c.initial});
        EXPECT_EQ(world.section->value(), c.after);
        EXPECT_EQ(world.section->toggle()->value(), c.after);
        EXPECT_EQ(world.section->title(), c.title);
        EXPECT_EQ(world.shownToasts(), QStringList{c.toast});
    }
}
