/*
 * Maps user profiles to and from rows and derives a display name and initials from them. The two
 * texts build on each other: initials splits whatever formattedName chose, so a user without a
 * first and last name gets initials from the e-mail address, or from "Benutzer" when that is empty
 * too.
 */
#include "app/data/entities/user_profile.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<UserProfile>& tableOf<UserProfile>()
{
    // The id is required, unlike the optional id of a treatment or a shift. Missing values of some
    // other columns are filled in: office 0, role "admin", an empty e-mail text.
    static const TableSpec<UserProfile> description{QStringLiteral("user_profile"), {
        col(&UserProfile::id, "id", u"id", ReadAs::strictInt, Sql::integerNotNull),
        col(&UserProfile::uuid, "uuid", u"uuid", ReadAs::strictText),
        col(&UserProfile::officeId, "office_id", u"officeId", ReadAs::optionalInt.orNumber(0)),
        col(&UserProfile::email, "email", u"email", ReadAs::optionalText.orEmpty()),
        col(&UserProfile::firstName, "first_name", u"firstName", ReadAs::optionalText),
        col(&UserProfile::lastName, "last_name", u"lastName", ReadAs::optionalText),
        col(&UserProfile::imageUrl, "image_url", u"imageUrl", ReadAs::optionalText),
        col(&UserProfile::role, "role", u"role", ReadAs::optionalText.orText(u"admin")),
        col(&UserProfile::unlockPinHash, "unlock_pin_hash", u"unlockPinHash", ReadAs::optionalText),
        col(&UserProfile::unlockPinSalt, "unlock_pin_salt", u"unlockPinSalt", ReadAs::optionalText),
        col(&UserProfile::unlockPinUpdatedAt, "unlock_pin_updated_at", u"unlockPinUpdatedAt", ReadAs::lenientTimestamp, WriteAs::utcTimestamp),
        col(&UserProfile::createdAt, "created_at", u"createdAt", ReadAs::strictTimestamp.orNow(), WriteAs::utcTimestamp),
        col(&UserProfile::confirmActivePrescription, "confirm_active_prescription", u"confirm_active_prescription", ReadAs::optionalFlag),
    }, {.idByTableConstraint = true}};
    return description;
}

UserProfile UserProfile::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<UserProfile>().fromJson(row, clock);
}

Row UserProfile::toJson() const
{
    return tableOf<UserProfile>().toJson(*this);
}

UserProfile UserProfile::copyWith(const Changes& c) const
{
    UserProfile u = *this;
    u.unlockPinHash = c.unlockPinHash.applyTo(unlockPinHash);
    u.unlockPinSalt = c.unlockPinSalt.applyTo(unlockPinSalt);
    // Assigned outright, while the two fields above work from their current values. A caller that
    // changes only the hash must pass the present time along, or it is lost.
    u.unlockPinUpdatedAt = c.unlockPinUpdatedAt;
    return u;
}

QString UserProfile::formattedName() const
{
    QStringList parts;
    // A missing name and one made of blanks both trim to nothing and add no part, so no stray
    // space appears in the joined name.
    for (const std::optional<QString>& name : {firstName, lastName}) {
        const QString part = name.value_or(QString()).trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    if (!parts.isEmpty())
        return parts.join(u' ');
    if (!email.isEmpty())
        return email;
    return QStringLiteral("Benutzer");
}

QString UserProfile::initials() const
{
    // Splits at blanks and also at "@", ".", "_" and "-", so an e-mail address yields words too,
    // and a name of the form "a-b c" gives "AB", not "AC". The hyphen must stay last in the
    // brackets, where it stands for itself and not for a range.
    static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
    const QStringList parts = formattedName().split(separators, Qt::SkipEmptyParts);
    // Reached when the chosen name consists of separators alone, such as "@".
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts[0].left(1).toUpper();
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}
