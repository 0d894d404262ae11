/*
 * Turns user, therapist and device records into the German texts, row order and permissions that
 * the practice page shows, and keeps no state between calls. userRows wraps profiles and
 * therapists in one row type whose accessors ask the user first and the therapist second, so
 * sorting and permission checks need not know which kind a row is. Backend error details are first
 * reduced to a code string and then matched to a sentence. The device functions pick a status by a
 * fixed order of tests and build their questions around the quoted device label.
 */
#include "app/ui/office/screens/office/users/office_users_rules.h"
#include "app/ui/shared/theme/theme_helpers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace office_users {

std::optional<UserRole> parseRole(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == u"admin")
        return UserRole::admin;
    if (value == u"therapist")
        return UserRole::therapist;
    if (value == u"receptionist")
        return UserRole::receptionist;
    return std::nullopt;
}

QString accountLabelFor(const std::vector<UserProfile>& users, const std::optional<QString>& uuid)
{
    // The uuid is tested inside the predicate, so a missing one matches no user and is never
    // dereferenced; it ends at the same label as an unknown uuid.
    const auto found = std::find_if(users.begin(), users.end(),
                                     [&](const UserProfile& user) { return uuid && user.uuid == *uuid; });
    if (found == users.end())
        return u"Unbekanntes Konto"_s;
    const QString email = found->email.trimmed();
    return email.isEmpty() ? found->formattedName() : email;
}

int activeDeviceCountFor(const std::vector<OfficeDevice>& devices, const std::optional<QString>& uuid)
{
    // Therapist rows have no uuid and so count 0 devices; the return also guards the dereference
    // in the lambda below.
    if (!uuid)
        return 0;
    return int(std::count_if(devices.begin(), devices.end(), [&](const OfficeDevice& device) {
        return device.userUuid == *uuid && !device.signOutAt;
    }));
}

// The text carries its own leading separator so that it can be appended to a subtitle. A caller
// that puts it first has to cut those three characters off again.
QString deviceCountSuffix(int count)
{
    if (count <= 0)
        return {};
    return u" · %1 %2"_s.arg(count).arg(count == 1 ? u"Gerät"_s : u"Geräte"_s);
}

QString UserRow::name() const
{
    if (user)
        return user->formattedName();
    // Only the therapist's name is tested for emptiness before the generic word is used; a user's
    // formatted name is returned as it comes.
    if (therapist && !therapist->formattedName().isEmpty())
        return therapist->formattedName();
    return u"Benutzer"_s;
}

QString UserRow::initials() const
{
    if (user)
        return user->initials();
    if (therapist && !therapist->formattedName().isEmpty())
        return therapist->formattedName().left(1);
    return u"?"_s;
}

QString UserRow::subtitle() const
{
    if (!user)
        return u"Anmeldung am Sperrbildschirm"_s;
    const QString email = user->email.trimmed();
    if (email.isEmpty())
        return u"Kein Zugang — Anmeldung nur per PIN"_s;
    // A user without a name is named by the address already: said once.
    return email == name() ? QString() : email;
}

std::optional<UserRole> UserRow::role() const
{
    // A row without a user is a therapist record, so it is labelled and sorted as a therapist
    // although no role text is stored for it.
    if (!user)
        return UserRole::therapist;
    return parseRole(user->role);
}

QString UserRow::roleLabel() const
{
    const std::optional<UserRole> shown = role();
    return shown ? label(*shown) : QString();
}

bool UserRow::hasPin() const
{
    // The nullopt branch makes the whole conditional a temporary, and binding it to a const
    // reference keeps it alive until the function returns.
    const std::optional<QString>& hash = user ? user->unlockPinHash : therapist ? therapist->unlockPinHash : std::nullopt;
    // The practice server tells a device the PIN hash of the profiles it may unlock only; when a PIN was set
    // shows for all of them.
    return (hash && !hash->isEmpty()) || (user && user->unlockPinUpdatedAt);
}

std::optional<QString> UserRow::uuid() const
{
    if (user)
        return user->uuid;
    return std::nullopt;
}

std::optional<QString> UserRow::imageUrl() const
{
    if (user)
        return user->imageUrl;
    if (therapist)
        return therapist->imageUrl;
    return std::nullopt;
}

std::vector<UserRow> userRows(const std::vector<UserProfile>& users, const std::vector<Therapist>& therapists,
                              UserSort sort, bool descending)
{
    std::vector<UserRow> rows;
    for (const UserProfile& user : users)
        rows.push_back(UserRow::ofUser(user));
    for (const Therapist& therapist : therapists) {
        if (!therapist.deleted)
            rows.push_back(UserRow::ofTherapist(therapist));
    }
    // Without a sort the insertion order stands: users first, then therapists.
    if (sort == UserSort::none)
        return rows;
    // Rows that compare equal keep their insertion order in both directions: a user and a
    // therapist both labelled "Therapeut" give order 0, the lambda answers false either way, and
    // the user stays first. The comparisons must stay strict, because <= or >= would break the
    // ordering that std::stable_sort requires.
    std::stable_sort(rows.begin(), rows.end(), [&](const UserRow& a, const UserRow& b) {
        const int order = sort == UserSort::name ? QString::compare(a.sortKey(), b.sortKey())
                                                 : QString::compare(a.roleLabel(), b.roleLabel());
        return descending ? order > 0 : order < 0;
    });
    return rows;
}

bool mayChangeRow(const UserRow& row, bool canManageUserRoles, const std::optional<QString>& currentUserUuid)
{
    // A true result implies that row.user is set, and callers dereference it on that promise.
    // Without a current uuid no row is recognised as the viewer's own.
    return canManageUserRoles && row.user && (!currentUserUuid || row.user->uuid != *currentUserUuid);
}

namespace {

QString codeOf(const Row& details)
{
    // The object test comes first so that value() is asked only of an object. Details of another
    // shape, a missing "error" and one that is not a string all end as an empty code, which
    // matches none of the known ones.
    if (!details.is_object())
        return {};
    const Row code = details.value("error", Row());
    return code.is_string() ? rowString(code) : QString();
}

} // namespace

std::optional<QString> inviteErrorMessage(const Row& details)
{
    const QString code = codeOf(details);
    if (code == u"already_member")
        return u"Diese E-Mail gehört bereits zu einem Benutzer dieser Praxis."_s;
    if (code == u"email_in_use")
        return u"Diese E-Mail wird bereits in einer anderen Praxis verwendet."_s;
    // An unknown code gives no text, which leaves the wording to the caller;
    // deleteUserErrorMessage answers with a general sentence instead.
    return std::nullopt;
}

QString deleteUserErrorMessage(const Row& details)
{
    const QString code = codeOf(details);
    if (code == u"self_delete_forbidden")
        return u"Du kannst deinen eigenen Benutzer nicht löschen."_s;
    if (code == u"admin_required")
        return u"Nur Admins können Benutzer löschen."_s;
    return u"Benutzer konnte nicht gelöscht werden."_s;
}

QString pinHint(int length)
{
    return u"Wähle einen %1-stelligen PIN — keine drei gleichen Ziffern, keine Folge, keine Jahreszahl."_s.arg(length);
}

} // namespace office_users

namespace office_devices {

DeviceStatus statusFor(const OfficeDevice& device, const Clock& clock)
{
    // A device with both times set is shown as signed out, because the completed sign-out is
    // tested before the request.
    if (device.signOutAt)
        return {u"Abgemeldet"_s, u"Das Gerät ist abgemeldet — beim nächsten Login meldet es sich wieder an."_s,
                ThemeHelpers::statusTeal()};
    if (device.signOutRequestedAt)
        return {u"Abmeldung läuft"_s,
                u"Die Fernabmeldung ist angefordert. Das Gerät führt sie aus, sobald es online ist."_s,
                ThemeHelpers::statusRed()};
    if (device.isStale(clock))
        return {u"Inaktiv"_s, u"Seit über 30 Tagen nicht mehr gesehen."_s, ThemeHelpers::statusTeal()};
    return {u"Aktiv"_s, u"Das Gerät ist eingeloggt und meldet sich regelmäßig."_s, ThemeHelpers::statusGreen()};
}

QString detailsFor(const OfficeDevice& device, const QString& ownDeviceKey)
{
    QStringList parts;
    // The comparison is case-sensitive: a label "Praxis iPad" with platform "iPad" drops the
    // platform, while platform "ipad" would still be listed.
    if (!device.platform.isEmpty() && !device.label().contains(device.platform))
        parts << device.platform;
    if (!device.appVersion.isEmpty())
        parts << u"Version "_s + device.appVersion;
    // The own key must not be empty, otherwise a device stored without a key would be marked as
    // this one.
    if (!ownDeviceKey.isEmpty() && device.deviceKey == ownDeviceKey)
        parts << u"dieses Gerät"_s;
    return parts.join(u" · "_s);
}

namespace {

QString quoted(const OfficeDevice& device)
{
    return u"„"_s + device.label() + u"\""_s;
}

} // namespace

QString signOutQuestion(const OfficeDevice& device)
{
    return quoted(device)
           + u" wird abgemeldet, sobald es online ist — auch ein verlorenes oder gestohlenes Gerät. Alle dort "
             "gespeicherten Praxisdaten (Patienten, Termine, Rezepte) werden vom Gerät gelöscht, es landet auf dem "
             "Login. Mit dem Praxis-Login lässt es sich wieder anmelden."_s;
}

QString removeQuestion(const OfficeDevice& device)
{
    return quoted(device)
           + u" verschwindet aus der Liste. Läuft die App dort noch, meldet sie sich beim nächsten Start wieder an — "
             "zuerst abmelden, wenn das Gerät nicht mehr genutzt werden soll."_s;
}

QString signOutAnswer(const OfficeDevice& device, bool sessionsRevoked)
{
    // With sessionsRevoked the sign-out is reported as done and only the deletion of the data
    // waits for the device; without it the sign-out itself is still waiting.
    return quoted(device)
           + (sessionsRevoked ? u" ist abgemeldet. Die Praxisdaten werden dort gelöscht, sobald das Gerät online ist."_s
                              : u" wird abgemeldet, sobald es online ist."_s);
}

} // namespace office_devices
