#pragma once

// The rules behind the users, invitations and devices lists of the practice page: row texts, sorting, who
// may change a row, the account label of a device and the texts of the backend's refusal codes. Pure.

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "app/data/entities/office_device.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/user_role.h"
#include "platform/time/clock.h"
#include "platform/values/row.h"

namespace office_users {

// The role a stored text names ("admin", "therapist", "receptionist", trimmed, any case); none otherwise.
std::optional<UserRole> parseRole(const QString& text);

// The user a device or row belongs to: the first user with this uuid; "Unbekanntes Konto" when none,
// else the trimmed e-mail, else the formatted name.
QString accountLabelFor(const std::vector<UserProfile>& users, const std::optional<QString>& uuid);
// Devices of this user that have not signed out (pending and stale ones count).
int activeDeviceCountFor(const std::vector<OfficeDevice>& devices, const std::optional<QString>& uuid);
// " · 1 Gerät", " · 2 Geräte"; empty for none.
QString deviceCountSuffix(int count);

// Whose PIN a reveal shows: the therapist when there is one, else the user.
struct UserRowTarget {
    std::optional<UserProfile> user;
    std::optional<Therapist> therapist;
};

// One row of the users table: a user profile or a therapist.
struct UserRow {
    std::optional<UserProfile> user;
    std::optional<Therapist> therapist;

    static UserRow ofUser(UserProfile user) { return UserRow{std::move(user), std::nullopt}; }
    static UserRow ofTherapist(Therapist therapist) { return UserRow{std::nullopt, std::move(therapist)}; }

    QString name() const;
    QString initials() const;
    QString subtitle() const;
    std::optional<UserRole> role() const;
    // The role as shown; empty for an unknown role.
    QString roleLabel() const;
    bool hasPin() const;
    QString sortKey() const { return name().toLower(); }
    std::optional<QString> uuid() const;
    std::optional<QString> imageUrl() const;
    UserRowTarget target() const { return {user, therapist}; }
};

enum class UserSort { none, name, role };

// The users in their order, then the therapists that are not deleted; sorted by name or by the role
// labels as text ("Admin" < "Empfang" < "Therapeut"), a descending direction negating the comparison.
std::vector<UserRow> userRows(const std::vector<UserProfile>& users, const std::vector<Therapist>& therapists,
                              UserSort sort = UserSort::none, bool descending = true);

// A user row other than the viewer's own, and only for someone who manages users.
bool mayChangeRow(const UserRow& row, bool canManageUserRoles, const std::optional<QString>& currentUserUuid);

// The texts of the refusal codes under "error" of a function's details.
std::optional<QString> inviteErrorMessage(const Row& details);
QString deleteUserErrorMessage(const Row& details);

// The hint of the new-PIN prompt for a PIN of `length` digits.
QString pinHint(int length);

} // namespace office_users

namespace office_devices {

struct DeviceStatus {
    QString label;
    QString description;
    QColor color;
};
// Signed out, sign-out pending, not seen for 30 days, else active; tested in that order.
DeviceStatus statusFor(const OfficeDevice& device, const Clock& clock);
// The small line under the label: the platform (when the label does not contain it), the version and
// "dieses Gerät", joined by " · ".
QString detailsFor(const OfficeDevice& device, const QString& ownDeviceKey);
// The two confirmations and the sign-out answers, around the label in „…".
QString signOutQuestion(const OfficeDevice& device);
QString removeQuestion(const OfficeDevice& device);
QString signOutAnswer(const OfficeDevice& device, bool sessionsRevoked);

} // namespace office_devices
