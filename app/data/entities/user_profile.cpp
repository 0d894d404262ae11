#include "app/data/entities/user_profile.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/data/entities/row_rules.h"

UserProfile UserProfile::fromJson(const Row& row, const Clock& clock)
{
    UserProfile u;
    u.id = rd::strictInt(row, "id");
    u.uuid = rd::strictText(row, "uuid");
    u.officeId = rd::optionalInt(row, "office_id").orDefault(0);
    u.email = rd::optionalText(row, "email").orDefault(QString());
    u.firstName = rd::optionalText(row, "first_name").get();
    u.lastName = rd::optionalText(row, "last_name").get();
    u.imageUrl = rd::optionalText(row, "image_url").get();
    u.role = rd::optionalText(row, "role").orDefault(QStringLiteral("admin"));
    u.unlockPinHash = rd::optionalText(row, "unlock_pin_hash").get();
    u.unlockPinSalt = rd::optionalText(row, "unlock_pin_salt").get();
    u.unlockPinUpdatedAt = rd::lenientTimestamp(row, "unlock_pin_updated_at").get();
    u.createdAt = rd::strictTimestamp(row, "created_at").orDefault(DateTime::now(clock));
    u.confirmActivePrescription = rd::optionalFlag(row, "confirm_active_prescription").get();
    return u;
}

Row UserProfile::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["uuid"] = wr::asIs(uuid);
    row["office_id"] = wr::asIs(officeId);
    row["email"] = wr::asIs(email);
    row["first_name"] = wr::asIs(firstName);
    row["last_name"] = wr::asIs(lastName);
    row["image_url"] = wr::asIs(imageUrl);
    row["role"] = wr::asIs(role);
    row["unlock_pin_hash"] = wr::asIs(unlockPinHash);
    row["unlock_pin_salt"] = wr::asIs(unlockPinSalt);
    row["unlock_pin_updated_at"] = wr::utcTimestamp(unlockPinUpdatedAt);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["confirm_active_prescription"] = wr::asIs(confirmActivePrescription);
    return row;
}

UserProfile UserProfile::copyWith(const Changes& c) const
{
    UserProfile u = *this;
    u.unlockPinHash = c.unlockPinHash.applyTo(unlockPinHash);
    u.unlockPinSalt = c.unlockPinSalt.applyTo(unlockPinSalt);
    u.unlockPinUpdatedAt = c.unlockPinUpdatedAt;
    return u;
}

QString UserProfile::formattedName() const
{
    QStringList parts;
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
    static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
    const QStringList parts = formattedName().split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return parts[0].left(1).toUpper();
    return (parts[0].left(1) + parts[1].left(1)).toUpper();
}
