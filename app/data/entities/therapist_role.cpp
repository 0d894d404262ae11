/*
 * Translates therapist roles to and from their stored texts, singly and as a comma-separated list.
 * The list functions lean on the single ones: reading passes each part through
 * therapistRoleFromValue, writing takes each text from dbValue. A new role therefore needs its
 * text in both of those and nowhere else.
 */
#include "app/data/entities/therapist_role.h"

#include <QStringList>

QString dbValue(TherapistRole role)
{
    switch (role) {
    case TherapistRole::heilpraktiker:
        return QStringLiteral("heilpraktiker");
    case TherapistRole::sportTherapist:
        return QStringLiteral("sport_therapist");
    case TherapistRole::physiotherapist:
        // Leaves for the return below the switch, which also answers for a value outside the enum.
        break;
    }
    return QStringLiteral("physiotherapist");
}

std::optional<TherapistRole> therapistRoleFromValue(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == u"physiotherapist")
        return TherapistRole::physiotherapist;
    if (value == u"heilpraktiker")
        return TherapistRole::heilpraktiker;
    if (value == u"sport_therapist")
        return TherapistRole::sportTherapist;
    return std::nullopt;
}

QList<TherapistRole> parseTherapistRoleList(const std::optional<QString>& text)
{
    QList<TherapistRole> roles;
    if (!text || text->trimmed().isEmpty())
        return roles;
    // Parts need no trimming here, as therapistRoleFromValue does it: "heilpraktiker,
    // foo,,Physiotherapist" gives heilpraktiker and physiotherapist.
    for (const QString& part : text->split(u',')) {
        if (const std::optional<TherapistRole> role = therapistRoleFromValue(part))
            roles.append(*role);
    }
    return roles;
}

std::optional<QString> encodeTherapistRoleList(const QList<TherapistRole>& roles)
{
    QStringList values;
    for (const TherapistRole role : roles) {
        const QString value = dbValue(role);
        // The reader keeps duplicates, so a list read and written again can come out shorter.
        if (!values.contains(value))
            values.append(value);
    }
    if (values.isEmpty())
        return std::nullopt;
    return values.join(u',');
}
