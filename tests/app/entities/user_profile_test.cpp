/*
 * Checks how user profiles and office invitations read rows, which values are required and which
 * fall back, and how names, initials and roles are derived. The two entities treat created_at
 * differently: a profile without one takes the current time from the clock, an invitation without
 * one is refused. Copying a profile has its own rule for the PIN time, tested separately.
 */
#include <concepts>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/entities/office_invitation.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/user_role.h"
#include "platform/time/clock.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

// Without an equality operator whole profiles cannot be compared by accident; the tests name the
// fields they mean.
static_assert(!std::equality_comparable<UserProfile>);
static_assert(!std::equality_comparable<OfficeInvitation>);

namespace {

// Sets just the three fields that the display name and initials are derived from; everything else
// keeps its default.
UserProfile userNamed(std::optional<QString> first, std::optional<QString> last, QString email)
{
    UserProfile u;
    u.firstName = std::move(first);
    u.lastName = std::move(last);
    u.email = std::move(email);
    return u;
}

} // namespace

TEST(UserProfileEntity, DisplayNameAndInitialsFallBack)
{
    struct Case {
        const char* name;
        UserProfile user;
        QString formattedName;
        QString initials;
    };
    // The name is the trimmed first and last name, then the address, then "Benutzer". Initials
    // come from that same text: it is split at blanks, dots, hyphens and underscores, and the
    // first letters of the first two words are upper-cased. So "Anna Maria von Berg" gives "AM",
    // and "--", which has no word left after splitting, gives "?".
    const Case cases[] = {
        {"both names", userNamed(u"erika"_s, u"Muster"_s, u"e@x.org"_s), u"erika Muster"_s, u"EM"_s},
        {"first name with blanks", userNamed(u"  erika "_s, std::nullopt, u"e@x.org"_s), u"erika"_s, u"E"_s},
        {"blank names use the address", userNamed(u" "_s, u""_s, u"anna.berg@praxis.de"_s), u"anna.berg@praxis.de"_s,
         u"AB"_s},
        {"no names, no address", userNamed(std::nullopt, std::nullopt, QString()), u"Benutzer"_s, u"B"_s},
        {"separators only", userNamed(u"--"_s, std::nullopt, QString()), u"--"_s, u"?"_s},
        {"third word ignored", userNamed(u"Anna Maria"_s, u"von Berg"_s, QString()), u"Anna Maria von Berg"_s,
         u"AM"_s},
        {"underscore splits", userNamed(u"max_mustermann"_s, std::nullopt, QString()), u"max_mustermann"_s, u"MM"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.user.formattedName(), c.formattedName);
        EXPECT_EQ(c.user.initials(), c.initials);
    }
}

// An unknown or missing role counts as admin; the access rules decide elsewhere what that may do. Changing
// this must be a deliberate decision.
TEST(UserProfileEntity, UnknownOrMissingRoleReadsAsAdmin)
{
    struct Case {
        std::optional<QString> stored;
        UserRole want;
    };
    // Blanks and case are ignored, so " RECEPTIONIST" is recognised. The German label "therapeut"
    // is no stored value and therefore counts as unknown, which means admin.
    const Case cases[] = {
        {u"Therapist "_s, UserRole::therapist},
        {u" RECEPTIONIST"_s, UserRole::receptionist},
        {u"admin"_s, UserRole::admin},
        {std::nullopt, UserRole::admin},
        {u""_s, UserRole::admin},
        {u"therapeut"_s, UserRole::admin},
        {u"guest"_s, UserRole::admin},
    };
    for (const Case& c : cases) {
        // A missing role is shown as "(none)" in the trace, so a failure there can be told from
        // one with blank text.
        SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(userRoleFromValue(c.stored), c.want);
    }
    // The profile keeps its role as text, so the default has to appear there as "admin" and not
    // just in the enum conversion.
    EXPECT_EQ(UserProfile::fromJson(Row{{"id", 1}, {"uuid", "u"}}).role, u"admin"_s);
    EXPECT_EQ(label(UserRole::admin), u"Admin"_s);
    EXPECT_EQ(label(UserRole::therapist), u"Therapeut"_s);
    EXPECT_EQ(label(UserRole::receptionist), u"Empfang"_s);
    EXPECT_EQ(dbValue(UserRole::receptionist), u"receptionist"_s);
}

TEST(UserProfileEntity, MissingValuesReadTheirDefaults)
{
    // A fixed clock makes the created_at default predictable: the profile read below must carry
    // exactly 12:00 UTC on 1 June 2025.
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    const UserProfile u = UserProfile::fromJson(Row{{"id", 3}, {"uuid", "abc"}}, clock);
    EXPECT_EQ(u.officeId, 0);
    EXPECT_EQ(u.email, QString());
    EXPECT_EQ(u.role, u"admin"_s);
    EXPECT_TRUE(u.createdAt == DateTime::now(clock));
    EXPECT_EQ(u.confirmActivePrescription, std::nullopt);

    // Id and uuid have no default; a row lacking either one is refused.
    EXPECT_THROW(UserProfile::fromJson(Row{{"uuid", "abc"}}), RowReadError);
    EXPECT_THROW(UserProfile::fromJson(Row{{"id", 3}}), RowReadError);
    EXPECT_THROW(UserProfile::fromJson(Row{{"id", 3}, {"uuid", "abc"}, {"created_at", "gestern"}}), RowReadError)
        << "created_at is strict";
    EXPECT_EQ(UserProfile::fromJson(Row{{"id", 3}, {"uuid", "abc"}, {"unlock_pin_updated_at", "x"}}).unlockPinUpdatedAt,
              std::nullopt)
        << "the PIN time is lenient";
}

TEST(UserProfileEntity, CopyWithReplacesThePinTimeAlways)
{
    UserProfile u;
    u.unlockPinHash = u"hash"_s;
    u.unlockPinSalt = u"salt"_s;
    u.unlockPinUpdatedAt = DateTime::utc(2024, 4, 2);

    // Whoever sets a new hash must pass its time along, because a time left out becomes empty
    // instead of keeping 2 April 2024.
    const UserProfile hashOnly = u.copyWith({.unlockPinHash = u"new"_s});
    EXPECT_EQ(hashOnly.unlockPinHash, u"new"_s);
    EXPECT_EQ(hashOnly.unlockPinSalt, u"salt"_s) << "left out keeps";
    EXPECT_EQ(hashOnly.unlockPinUpdatedAt, std::nullopt) << "the time is always replaced";

    // The clear marker empties a field, which leaving it out cannot do because that keeps the old
    // value.
    const UserProfile cleared = u.copyWith({.unlockPinHash = clear, .unlockPinSalt = clear});
    EXPECT_EQ(cleared.unlockPinHash, std::nullopt);
    EXPECT_EQ(cleared.unlockPinSalt, std::nullopt);
    // The copies must not have touched the profile they were made from.
    EXPECT_EQ(u.unlockPinHash, u"hash"_s);
}

TEST(OfficeInvitationEntity, CreatedAtIsRequiredAndAcceptedAtOptional)
{
    // An absent created_at and a null one are refused alike; there is no fallback to the clock
    // here.
    EXPECT_THROW(OfficeInvitation::fromJson(Row{{"office_id", 12}, {"email", "neu@example.org"}}), RowReadError);
    EXPECT_THROW(OfficeInvitation::fromJson(Row{{"office_id", 12}, {"email", "a"}, {"created_at", nullptr}}),
                 RowReadError);

    const OfficeInvitation open = OfficeInvitation::fromJson(
        Row{{"office_id", 12},
            {"email", "neu@example.org"},
            {"created_at", "2024-03-01T08:15:00Z"},
            {"accepted_at", nullptr}});
    EXPECT_EQ(open.acceptedAt, std::nullopt);
    const Row row = open.toJson();
    // An open invitation writes accepted_at as an explicit null instead of dropping the key.
    ASSERT_TRUE(row.contains("accepted_at"));
    EXPECT_EQ(row["accepted_at"], nullptr);
    EXPECT_EQ(row["id"], nullptr);
    // Times are written with milliseconds even when the row had none: 08:15:00Z comes back as
    // 08:15:00.000Z.
    EXPECT_EQ(row["created_at"], "2024-03-01T08:15:00.000Z");
}
