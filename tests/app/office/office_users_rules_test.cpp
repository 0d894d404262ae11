// The rules of the users and devices lists: row texts, sorting, who may change a row, the account label,
// device counts and status, and the texts of the refusal codes.
#include <gtest/gtest.h>

#include "app/ui/office/screens/office/users/office_users_rules.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "platform/time/clock.h"

using namespace Qt::StringLiterals;
using namespace office_users;

namespace {

// Builds a profile whose last name stays unset, so a row's name is exactly the first name given
// here. Leaving out the email makes a local user, one who has no address to sign in with.
UserProfile user(const QString& uuid, const QString& first, const QString& role, const QString& email = {})
{
    UserProfile profile;
    profile.uuid = uuid;
    profile.firstName = first;
    profile.role = role;
    profile.email = email;
    return profile;
}

// Each therapist gets the same id 1, so the tests tell these rows apart by name alone.
Therapist therapist(const QString& first, bool deleted = false)
{
    Therapist row;
    row.id = 1;
    row.firstName = first;
    row.deleted = deleted;
    return row;
}

// The key and the name stay unset, because the counting below looks only at whose device it is and
// whether it is signed out.
OfficeDevice device(const QString& uuid, bool signedOut = false)
{
    OfficeDevice row;
    row.userUuid = uuid;
    // One microsecond after the epoch is enough: for the count it matters that a sign-out time is
    // set, not which one.
    if (signedOut)
        row.signOutAt = DateTime::fromMicrosecondsSinceEpoch(1, true);
    return row;
}

// Reduces rows to their names, so one comparison checks the order, the length and the rows left
// out, and a failure prints the whole list.
QStringList names(const std::vector<UserRow>& rows)
{
    QStringList shown;
    for (const UserRow& row : rows)
        shown << row.name();
    return shown;
}

} // namespace

TEST(OfficeUsersRules, RowsListUsersThenLiveTherapistsAndSortByNameOrRoleLabel)
{
    // The order and the case of the names are chosen to expose a wrong sort: "Zora" comes first
    // and "anna" is lower case. A plain code-point comparison would give Bert, Carl, Zora, anna
    // instead of anna, Bert, Carl, Zora.
    const std::vector<UserProfile> users{user(u"1"_s, u"Zora"_s, u"therapist"_s), user(u"2"_s, u"anna"_s, u"receptionist"_s),
                                         user(u"3"_s, u"Bert"_s, u"admin"_s)};
    const std::vector<Therapist> therapists{therapist(u"Carl"_s), therapist(u"Gone"_s, true)};
    // Without a sort the given order stays: the three users, then Carl. "Gone" is marked as
    // deleted and drops out in each order.
    EXPECT_EQ(names(userRows(users, therapists)), (QStringList{u"Zora"_s, u"anna"_s, u"Bert"_s, u"Carl"_s}));
    // The last argument is the direction: false sorts ascending, true descending.
    EXPECT_EQ(names(userRows(users, therapists, UserSort::name, false)),
              (QStringList{u"anna"_s, u"Bert"_s, u"Carl"_s, u"Zora"_s}));
    EXPECT_EQ(names(userRows(users, therapists, UserSort::name, true)),
              (QStringList{u"Zora"_s, u"Carl"_s, u"Bert"_s, u"anna"_s}));
    // "Admin" < "Empfang" < "Therapeut": the labels, not the enum order.
    const std::vector<UserRow> byRole = userRows(users, therapists, UserSort::role, false);
    // Only the labels are compared, because Zora the user and Carl the therapist share "Therapeut"
    // and their order between themselves is left open.
    QStringList roles;
    for (const UserRow& row : byRole)
        roles << row.roleLabel();
    EXPECT_EQ(roles, (QStringList{u"Admin"_s, u"Empfang"_s, u"Therapeut"_s, u"Therapeut"_s}));
}

TEST(OfficeUsersRules, RowTextsAndWhoMayChangeARow)
{
    // The three rows cover the three kinds of subtitle: a user without an address, a user with
    // one, and a therapist who has no user profile. The address has blanks around it, which the
    // subtitle must trim.
    const UserRow local = UserRow::ofUser(user(u"l"_s, u"Eva"_s, u"receptionist"_s));
    const UserRow mailed = UserRow::ofUser(user(u"m"_s, u"Max"_s, u"Admin"_s, u" max@praxis.de "_s));
    const UserRow staff = UserRow::ofTherapist(therapist(u"Carl"_s));
    EXPECT_EQ(local.subtitle(), u"Kein Zugang — Anmeldung nur per PIN"_s);
    EXPECT_EQ(mailed.subtitle(), u"max@praxis.de"_s);
    EXPECT_EQ(staff.subtitle(), u"Anmeldung am Sperrbildschirm"_s);
    // Named by the address alone: the address shows once.
    const UserRow unnamed = UserRow::ofUser(user(u"n"_s, QString(), u"admin"_s, u"chefin@praxis.de"_s));
    EXPECT_EQ(unnamed.name(), u"chefin@praxis.de"_s);
    EXPECT_EQ(unnamed.subtitle(), QString());
    // The profile says "Admin" with a capital letter, so reading a role must ignore case.
    EXPECT_EQ(mailed.role(), UserRole::admin);
    // An unknown role text gives no role at all instead of falling back to one of the known ones.
    EXPECT_EQ(UserRow::ofUser(user(u"x"_s, u"X"_s, u"chef"_s)).role(), std::nullopt);
    // A therapist without any name still needs something to show: the general word as the name and
    // a question mark as the initials.
    EXPECT_EQ(UserRow::ofTherapist(Therapist{}).name(), u"Benutzer"_s);
    EXPECT_EQ(UserRow::ofTherapist(Therapist{}).initials(), u"?"_s);

    // The cases point to the rows declared above, so those rows must outlive the array.
    struct Case {
        const UserRow* row;
        bool canManage;
        bool may;
    };
    // The viewer's uuid is "m" in each case. The right to manage opens the local user's row, but
    // neither the viewer's own row nor a therapist's row, and without the right even the first one
    // stays closed.
    const Case cases[] = {
        {&local, true, true}, {&local, false, false}, {&mailed, true, false} /* own row */, {&staff, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(mayChangeRow(*c.row, c.canManage, u"m"_s), c.may) << c.row->name().toStdString();
}

TEST(OfficeUsersRules, AccountLabelsAndActiveDeviceCounts)
{
    // Anna has both a name and an address, and the trimmed address wins. Bea has no address, so
    // her name steps in. An unknown uuid and a missing one end in the same text.
    const std::vector<UserProfile> users{user(u"a"_s, u"Anna"_s, u"admin"_s, u" anna@praxis.de "_s),
                                         user(u"b"_s, u"Bea"_s, u"receptionist"_s)};
    EXPECT_EQ(accountLabelFor(users, u"a"_s), u"anna@praxis.de"_s);
    EXPECT_EQ(accountLabelFor(users, u"b"_s), u"Bea"_s);
    EXPECT_EQ(accountLabelFor(users, u"z"_s), u"Unbekanntes Konto"_s);
    EXPECT_EQ(accountLabelFor(users, std::nullopt), u"Unbekanntes Konto"_s);

    // Signed-out devices don't count: "a" owns two devices but has one active, "b" has two active
    // ones. A missing uuid counts as zero.
    const std::vector<OfficeDevice> devices{device(u"a"_s), device(u"a"_s, true), device(u"b"_s), device(u"b"_s)};
    EXPECT_EQ(activeDeviceCountFor(devices, u"a"_s), 1);
    EXPECT_EQ(activeDeviceCountFor(devices, u"b"_s), 2);
    EXPECT_EQ(activeDeviceCountFor(devices, std::nullopt), 0);
    // The suffix brings its own separator, so it can be appended to a text directly. Zero gives an
    // empty text, which adds nothing, and one takes the singular.
    EXPECT_EQ(deviceCountSuffix(0), QString());
    EXPECT_EQ(deviceCountSuffix(1), u" · 1 Gerät"_s);
    EXPECT_EQ(deviceCountSuffix(2), u" · 2 Geräte"_s);
}

TEST(OfficeUsersRules, RefusalCodesGiveTheirTexts)
{
    EXPECT_EQ(inviteErrorMessage(Row{{"error", "already_member"}}),
              u"Diese E-Mail gehört bereits zu einem Benutzer dieser Praxis."_s);
    EXPECT_EQ(inviteErrorMessage(Row{{"error", "email_in_use"}}),
              u"Diese E-Mail wird bereits in einer anderen Praxis verwendet."_s);
    // An unknown code gives no text, which leaves the choice of a general message to the caller.
    EXPECT_EQ(inviteErrorMessage(Row{{"error", "other"}}), std::nullopt);
    // Here the body is a bare string and not an object with an "error" entry. It must count as no
    // known code, even though the string itself spells one.
    EXPECT_EQ(inviteErrorMessage(Row("already_member")), std::nullopt);
    EXPECT_EQ(deleteUserErrorMessage(Row{{"error", "self_delete_forbidden"}}), u"Du kannst deinen eigenen Benutzer nicht löschen."_s);
    EXPECT_EQ(deleteUserErrorMessage(Row{{"error", "admin_required"}}), u"Nur Admins können Benutzer löschen."_s);
    // Unlike the invitation, a deletion has its general text built in, so an object without any
    // code still gives a message.
    EXPECT_EQ(deleteUserErrorMessage(Row::object()), u"Benutzer konnte nicht gelöscht werden."_s);
}

TEST(OfficeDevicesRules, StatusInItsOrderAndTheDetailsLine)
{
    FakeClock clock;
    // A day in microseconds is 86,400,000,000, too large for 32 bits. The LL on the first factor
    // makes the whole product 64 bits wide.
    const qint64 day = 24LL * 3600 * 1'000'000;
    // Counts back from the fake clock, which isn't moved in this test, so the ages are exact when
    // statusFor reads the same clock.
    const auto seenDaysAgo = [&](int days) {
        OfficeDevice row;
        row.lastSeenAt = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - days * day, true);
        return row;
    };
    // This device meets three conditions at once: unseen for 400 days, sign-out requested, and
    // signed out. Only the completed sign-out may show.
    OfficeDevice signedOut = seenDaysAgo(400);
    signedOut.signOutAt = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros(), true);
    signedOut.signOutRequestedAt = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros(), true);
    // At 40 days this device would count as inactive, but an open sign-out request takes
    // precedence.
    OfficeDevice pending = seenDaysAgo(40);
    pending.signOutRequestedAt = DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros(), true);
    struct Case {
        OfficeDevice device;
        QString label;
        QColor color;
    };
    // The rows follow the order of precedence. The last two enclose the limit for inactivity, 31
    // days on one side and 29 on the other, and leave day 30 itself open.
    const Case cases[] = {
        {signedOut, u"Abgemeldet"_s, ThemeHelpers::statusTeal()},
        {pending, u"Abmeldung läuft"_s, ThemeHelpers::statusRed()},
        {seenDaysAgo(31), u"Inaktiv"_s, ThemeHelpers::statusTeal()},
        {seenDaysAgo(29), u"Aktiv"_s, ThemeHelpers::statusGreen()},
    };
    for (const Case& c : cases) {
        const office_devices::DeviceStatus status = office_devices::statusFor(c.device, clock);
        EXPECT_EQ(status.label, c.label);
        EXPECT_EQ(status.color, c.color) << c.label.toStdString();
    }

    OfficeDevice own;
    own.deviceName = u"Tresen"_s;
    own.platform = u"Linux"_s;
    own.appVersion = u"2.1"_s;
    own.deviceKey = u"k1"_s;
    // The label names the platform already: the details leave it out.
    EXPECT_EQ(office_devices::detailsFor(own, u"k1"_s), u"Version 2.1 · dieses Gerät"_s);
    // The second argument is the key of the device in use. With another key the note about this
    // device drops out and only the version remains.
    EXPECT_EQ(office_devices::detailsFor(own, u"k2"_s), u"Version 2.1"_s);
    // This name already contains the platform in lower case, so the label adds nothing to it, and
    // the details line has to say "Linux" instead.
    OfficeDevice named = own;
    named.deviceName = u"linux-tresen"_s;
    EXPECT_EQ(named.label(), u"linux-tresen"_s);
    EXPECT_EQ(office_devices::detailsFor(named, u"k2"_s), u"Linux · Version 2.1"_s);
}
