/*
 * Turns a role and the practice's stored deviations into a set of rights, and edits those
 * deviations. resolve walks through the rights, takes a stored boolean where there is one and the
 * default otherwise, and the constructor packs the result into a bit mask that can() tests.
 * withOverride is the writing side and keeps the stored object down to real deviations.
 */
#include "app/data/services/access/office_permissions.h"

namespace {

// The role's entry of the stored deviations, when it is an object.
Row overridesFor(const std::optional<Row>& rolePermissions, UserRole role)
{
    if (!rolePermissions || !rolePermissions->is_object())
        return Row::object();
    const auto entry = rolePermissions->find(dbValue(role).toStdString());
    if (entry == rolePermissions->end() || !entry->is_object())
        return Row::object();
    return *entry;
}

} // namespace

// Each right sets the bit of its enum value: changeAppointmentTimes is 2 and sets bit value 4.
// Order and duplicates in the list make no difference. The mask has 16 bits, so enum values must
// stay below 16.
OfficePermissions::OfficePermissions(UserRole role, const QList<OfficePermission>& granted) : role_(role)
{
    for (OfficePermission permission : granted)
        granted_ |= bit(permission);
}

const OfficePermissions& OfficePermissions::admin()
{
    static const OfficePermissions all(UserRole::admin, QList<OfficePermission>(kOfficePermissions.begin(),
                                                                                kOfficePermissions.end()));
    return all;
}

const OfficePermissions& OfficePermissions::none()
{
    static const OfficePermissions nothing(UserRole::therapist, {});
    return nothing;
}

OfficePermissions OfficePermissions::resolve(UserRole role, const std::optional<Row>& rolePermissions)
{
    if (role == UserRole::admin)
        return admin();
    const Row overrides = overridesFor(rolePermissions, role);
    QList<OfficePermission> granted;
    for (OfficePermission permission : kOfficePermissions) {
        const auto stored = overrides.find(key(permission).toStdString());
        // The type is checked before the value is read, so a text "true" counts as no deviation
        // and the default holds.
        const bool holds = stored != overrides.end() && stored->is_boolean() ? stored->get<bool>()
                                                                                : defaultFor(permission, role);
        if (holds)
            granted.append(permission);
    }
    return OfficePermissions(role, granted);
}

// Example: finance_statistics is off for a receptionist by default. Setting it to true stores
// {"receptionist": {"finance_statistics": true}}; setting it back to false removes the key, then
// the empty role entry.
Row OfficePermissions::withOverride(const std::optional<Row>& current, UserRole role, OfficePermission permission,
                                    bool value)
{
    Row result = current && current->is_object() ? *current : Row::object();
    const std::string roleKey = dbValue(role).toStdString();
    // This is a separate copy with the role's other keys still in it; result changes only when the
    // entry is written back or erased below.
    Row entry = overridesFor(result, role);
    const std::string rightKey = key(permission).toStdString();
    if (value == defaultFor(permission, role))
        entry.erase(rightKey);
    else
        entry[rightKey] = value;
    if (entry.empty())
        result.erase(roleKey);
    else
        result[roleKey] = std::move(entry);
    return result;
}

QList<OfficePermission> OfficePermissions::granted() const
{
    QList<OfficePermission> rights;
    for (OfficePermission permission : kOfficePermissions) {
        if (can(permission))
            rights.append(permission);
    }
    return rights;
}
