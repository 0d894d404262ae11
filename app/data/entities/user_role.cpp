#include "app/data/entities/user_role.h"

QString dbValue(UserRole role)
{
    switch (role) {
    case UserRole::therapist:
        return QStringLiteral("therapist");
    case UserRole::receptionist:
        return QStringLiteral("receptionist");
    case UserRole::admin:
        break;
    }
    return QStringLiteral("admin");
}

QString label(UserRole role)
{
    switch (role) {
    case UserRole::therapist:
        return QStringLiteral("Therapeut");
    case UserRole::receptionist:
        return QStringLiteral("Empfang");
    case UserRole::admin:
        break;
    }
    return QStringLiteral("Admin");
}

UserRole userRoleFromValue(const std::optional<QString>& text)
{
    const QString value = text.value_or(QString()).trimmed().toLower();
    if (value == u"therapist")
        return UserRole::therapist;
    if (value == u"receptionist")
        return UserRole::receptionist;
    return UserRole::admin;
}
