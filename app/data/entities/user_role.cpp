/*
 * Keeps the stored text and the label of each user role in one table, which also serves to turn a
 * text back into a role.
 */
#include "app/data/entities/user_role.h"

#include "app/data/entities/enum_texts.h"

namespace {

constexpr std::array<EnumText<UserRole>, 3> kRoles{{
    {UserRole::admin, u"admin", u"Admin"},
    {UserRole::therapist, u"therapist", u"Therapeut"},
    {UserRole::receptionist, u"receptionist", u"Empfang"},
}};

} // namespace

QString dbValue(UserRole role)
{
    return storedText(kRoles, role);
}

QString label(UserRole role)
{
    return labelText(kRoles, role);
}

UserRole userRoleFromValue(const std::optional<QString>& text)
{
    // Stored texts in the table must be all lower case, since the text is lower-cased before the
    // lookup.
    return enumFromStored(kRoles, text.value_or(QString()).trimmed().toLower()).value_or(UserRole::admin);
}
