// The arrow-key listener of the calendar's control bar and the quick view's stepping order.

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/appointments/quick_view_utils.h"
#include "app/ui/shared/views/controls/direction_key_listener.h"
#include "tests/support/event_loop.h"

namespace {

// The prescription id is set so that a tile passes the quick view's filter as it stands; a test
// that wants one left out changes the single field concerned.
AppointmentWithDetails tile(qint64 id, int hour, int minute, qint64 therapistId)
{
    AppointmentWithDetails t;
    t.appointment.id = id;
    t.appointment.start = DateTime::local(2026, 5, 4, hour, minute);
    t.appointment.prescriptionId = 100 + id;
    t.therapist.id = therapistId;
    return t;
}

// Each tile needs its id set, since the optional is read without a check; tile() sees to that.
std::vector<qint64> ids(const std::vector<AppointmentWithDetails>& tiles)
{
    std::vector<qint64> out;
    for (const AppointmentWithDetails& t : tiles)
        out.push_back(*t.appointment.id);
    return out;
}

// Records the keys that reach it past the listener.
class KeySink final : public QWidget {
public:
    QList<int> reached;

protected:
    // Qt offers a key event that a widget ignores to its parent, which is how keys get here from
    // the listener.
    void keyPressEvent(QKeyEvent* event) override { reached << event->key(); }
};

} // namespace

TEST(QuickView, OrdersByStartThenColumnAndLeavesOutWhatTheQuickViewCannotShow)
{
    // The order of this list is the order of the columns. In the second case tile 3 leads with its
    // start at 8:30 although therapist 9 has no column; at 9:00 therapist 2 is listed and comes
    // before therapist 9, hence 3, 2, 1.
    const QList<qint64> columns{1, 2};
    AppointmentWithDetails blocker = tile(5, 8, 0, 1);
    blocker.appointment.blocker = true;
    AppointmentWithDetails deleted = tile(6, 8, 0, 1);
    deleted.appointment.deleted = true;
    AppointmentWithDetails withoutPrescription = tile(7, 8, 0, 1);
    withoutPrescription.appointment.prescriptionId.reset();
    struct Case {
        const char* name;
        std::vector<AppointmentWithDetails> tiles;
        std::vector<qint64> expected;
    } cases[] = {
        {"same start: the first column first", {tile(1, 9, 0, 2), tile(2, 9, 0, 1)}, {2, 1}},
        {"a therapist without column after the listed ones", {tile(1, 9, 0, 9), tile(2, 9, 0, 2), tile(3, 8, 30, 9)}, {3, 2, 1}},
        {"blockers, deleted, without prescription left out", {blocker, deleted, withoutPrescription, tile(4, 10, 0, 1)}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(orderedQuickViewTiles(c.tiles, columns)), c.expected);
    }

    const std::vector<AppointmentWithDetails> day{tile(1, 8, 0, 1), tile(2, 10, 0, 1)};
    // The time is in minutes since midnight and the result is a position in the list, not an id.
    // 9:00 is 540, 60 away from both 480 and 600; at 541 the distances are 61 and 59, so the
    // second tile wins. An empty list gives -1.
    EXPECT_EQ(nearestQuickViewTile(day, 9 * 60), 0) << "a tie goes to the earlier";
    EXPECT_EQ(nearestQuickViewTile(day, 9 * 60 + 1), 1);
    EXPECT_EQ(nearestQuickViewTile({}, 9 * 60), -1);
}

TEST(DirectionKeyListener, APressCallsOnceHeldKeysDoNotRepeatAndUnhandledKeysPassOn)
{
    KeySink parent;
    int rights = 0;
    auto* listener = new DirectionKeyListener(new QWidget, {.right = [&rights] { ++rights; }}, &parent);
    parent.show();
    listener->setFocus();
    QTest::keyPress(listener, Qt::Key_Right);
    // The last argument marks the event as an automatic repeat, which is what a held key sends.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(listener, &repeat);
    QApplication::sendEvent(listener, &repeat);
    EXPECT_EQ(rights, 1) << "held down: one call";
    QTest::keyRelease(listener, Qt::Key_Right);
    EXPECT_EQ(rights, 1);
    // Only the two repeats arrived, so the first press was used up by the listener.
    EXPECT_EQ(parent.reached, (QList<int>{Qt::Key_Right, Qt::Key_Right})) << "repeats are not consumed";
    parent.reached.clear();

    // Only the right arrow has a callback. The up arrow is therefore passed on just like a letter,
    // although it is a direction key.
    QTest::keyPress(listener, Qt::Key_Up);
    QTest::keyPress(listener, Qt::Key_A);
    EXPECT_EQ(parent.reached, (QList<int>{Qt::Key_Up, Qt::Key_A}));
}
