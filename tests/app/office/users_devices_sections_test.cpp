// The users and devices tables: which action cells each row offers, the identity subtitle with the device
// count, and the empty texts.
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/devices/devices_section.h"
#include "app/ui/office/screens/office/users/users_section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "platform/time/clock.h"

using namespace Qt::StringLiterals;

namespace {

// With `pin` false the hash stays unset. The section goes by its presence to offer "PIN vergeben"
// or "PIN ändern"; the text of the hash plays no part here.
UserProfile user(qint64 id, const QString& uuid, const QString& first, const QString& role, bool pin = true)
{
    UserProfile profile;
    profile.id = id;
    profile.uuid = uuid;
    profile.firstName = first;
    profile.role = role;
    if (pin)
        profile.unlockPinHash = u"hash"_s;
    return profile;
}

// The action tooltips a row offers, and its role text.
struct RowActions {
    QString role;
    QStringList actions;
};

// Reads the cells as the table would draw them, with the role taken from the second cell. An icon
// without a tooltip is listed as "?", so a nameless action shows up as a difference instead of
// being lost.
RowActions actionsOf(TableBody* body, int row)
{
    RowActions found;
    const QList<TableBodyColumn> cells = body->cellsAt(body->model()->index(row, 0));
    found.role = cells.size() > 1 ? cells[1].text : QString();
    for (const TableBodyColumn& cell : cells) {
        if (cell.isIconButton())
            found.actions << cell.actionTooltip.value_or(u"?"_s);
    }
    return found;
}

} // namespace

TEST(UsersSection, OnlyOtherUsersMayBeChangedAndTestPracticesShowNoPinActions)
{
    UsersSection section({});
    Therapist therapist;
    therapist.id = 5;
    therapist.firstName = u"Tina"_s;
    OfficeDevice one;
    one.userUuid = u"eva"_s;
    UsersSection::Values values{.users = {user(1, u"own"_s, u"Anna"_s, u"admin"_s), user(2, u"eva"_s, u"Eva"_s, u"receptionist"_s, false)},
                                .therapists = {therapist},
                                .devices = {one},
                                .canManageUserRoles = true,
                                .currentUserUuid = u"own"_s};
    section.setValues(values);
    // Two users and one therapist give three rows, the users first in the order they were passed.
    ASSERT_EQ(section.body()->model()->rowCount(), 3);
    const RowActions own = actionsOf(section.body(), 0);
    EXPECT_EQ(own.role, u"Admin"_s);
    // Anna's uuid equals `currentUserUuid`: she may change and show her PIN, but gets neither
    // "Löschen" nor the arrow that marks a role as changeable.
    EXPECT_EQ(own.actions, (QStringList{u"PIN ändern"_s, u"PIN anzeigen"_s}));
    const RowActions other = actionsOf(section.body(), 1);
    EXPECT_EQ(other.role, u"Empfang ▾"_s);
    EXPECT_EQ(other.actions, (QStringList{u"PIN vergeben"_s, u"Löschen"_s}));
    // The therapist's row has a fixed role and no deletion, just the PIN still to be given.
    const RowActions staff = actionsOf(section.body(), 2);
    EXPECT_EQ(staff.role, u"Therapeut"_s);
    EXPECT_EQ(staff.actions, (QStringList{u"PIN vergeben"_s}));
    const QList<TableBodyColumn> evaCells = section.body()->cellsAt(section.body()->model()->index(1, 0));
    // The device carries the user uuid "eva", so it is counted in Eva's subtitle and nowhere else.
    EXPECT_EQ(evaCells[0].text, u"Eva\nKein Zugang — Anmeldung nur per PIN · 1 Gerät"_s);
    EXPECT_TRUE(section.createRow()->isVisibleTo(&section));

    values.isTestPractice = true;
    section.setValues(values);
    // A test practice loses the PIN actions alone; deleting Eva stays possible.
    EXPECT_EQ(actionsOf(section.body(), 0).actions, QStringList{});
    EXPECT_EQ(actionsOf(section.body(), 1).actions, QStringList{u"Löschen"_s});

    values.canManageUserRoles = false;
    // Switched back, so that the empty action lists below come from the missing right and not from
    // the test practice.
    values.isTestPractice = false;
    section.setValues(values);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(actionsOf(section.body(), row).actions, QStringList{}) << row;
    // Without the right the role is plain text, with no arrow.
    EXPECT_EQ(actionsOf(section.body(), 1).role, u"Empfang"_s);
    EXPECT_FALSE(section.createRow()->isVisibleTo(&section));
}

TEST(DevicesSection, ThisDeviceHasNoActionsAndAPendingSignOutOnlyLeavesRemoval)
{
    FakeClock clock;
    DevicesSection section({}, clock);
    // Builds a device seen just now; key and name both follow from `key`, and no sign-out is
    // requested.
    const auto device = [&](const QString& key) {
        OfficeDevice row;
        row.deviceKey = key;
        row.deviceName = u"PC "_s + key;
        row.lastSeenAt = DateTime::now(clock);
        return row;
    };
    OfficeDevice pending = device(u"p"_s);
    pending.signOutRequestedAt = DateTime::now(clock);
    DevicesSection::Values values{.devices = {device(u"own"_s), device(u"other"_s), pending},
                                  .ownDeviceKey = u"own"_s,
                                  .accountLabelFor = [](const std::optional<QString>&) { return u"Unbekanntes Konto"_s; },
                                  .canManageUserRoles = true};
    section.setValues(values);
    EXPECT_EQ(actionsOf(section.body(), 0).actions, QStringList{});
    // The first row's key equals `ownDeviceKey`, which earns it the suffix and takes away its
    // actions.
    EXPECT_TRUE(section.body()->cellsAt(section.body()->model()->index(0, 0))[0].text.endsWith(u"dieses Gerät"_s));
    EXPECT_EQ(actionsOf(section.body(), 1).actions,
              (QStringList{u"Abmelden und Daten löschen"_s, u"Aus der Liste entfernen"_s}));
    // A sign-out already asked for is not offered a second time, but the entry can still be
    // removed from the list.
    EXPECT_EQ(actionsOf(section.body(), 2).actions, QStringList{u"Aus der Liste entfernen"_s});

    values.canManageUserRoles = false;
    section.setValues(values);
    // The second device had both actions a moment ago, so the empty list is due to the right
    // alone.
    EXPECT_EQ(actionsOf(section.body(), 1).actions, QStringList{});
}
