/*
 * Maps a therapist between the struct, the backend row and the local table through one shared
 * column description, and derives display and role values from the stored fields. Reading, writing
 * and copying all delegate to that description, so a column's key, its fallback and its link to a
 * change are set in one place. Roles and service block ids stay in the struct as comma-separated
 * text and are parsed anew on each query, so the queries follow the current text without a cache
 * to refresh.
 */
#include "app/data/entities/therapist.h"

#include <algorithm>
#include <array>

#include <QStringList>

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"
#include "app/data/entities/therapist_colors.h"

// The app lock writes the PIN columns itself, so they are read but never sent. The local table was made
// with "officeId" in twelfth place.
template<>
const TableSpec<Therapist>& tableOf<Therapist>()
{
    // Built once, on the first call, and then shared by reference. Of the 22 columns four are
    // marked notSent, which leaves the 18 keys of toJson. LocalAt{11} counts from zero, hence
    // twelfth place. A column without copiedFrom, such as color or active, has no member in
    // Changes, so copyWith carries its value over unchanged.
    static const TableSpec<Therapist> description{QStringLiteral("therapist"), {
        col(&Therapist::id, "id", u"id", ReadAs::optionalInt),
        col(&Therapist::firstName, "first_name", u"firstName", ReadAs::optionalText.orEmpty(),
            copiedFrom<&Therapist::Changes::firstName>),
        col(&Therapist::lastName, "last_name", u"lastName", ReadAs::optionalText.orEmpty(),
            copiedFrom<&Therapist::Changes::lastName>),
        col(&Therapist::color, "color", u"color", ReadAs::optionalInt.orEmpty()),
        col(&Therapist::officeId, "office_id", u"officeId", ReadAs::optionalInt.orEmpty(), LocalAt{11}),
        col(&Therapist::imageUrl, "image_url", u"imageUrl", ReadAs::optionalText),
        col(&Therapist::phoneNumber, "phone_number", u"phoneNumber", ReadAs::optionalText,
            copiedFrom<&Therapist::Changes::phoneNumber>),
        col(&Therapist::email, "email", u"email", ReadAs::optionalText, copiedFrom<&Therapist::Changes::email>),
        col(&Therapist::vacationDays, "vacation_days", u"vacationDays", ReadAs::numericInt,
            copiedFrom<&Therapist::Changes::vacationDays>),
        col(&Therapist::unlockPinHash, "unlock_pin_hash", u"unlockPinHash", ReadAs::optionalText, WriteAs::notSent,
            copiedFrom<&Therapist::Changes::unlockPinHash>),
        col(&Therapist::unlockPinSalt, "unlock_pin_salt", u"unlockPinSalt", ReadAs::optionalText, WriteAs::notSent,
            copiedFrom<&Therapist::Changes::unlockPinSalt>),
        col(&Therapist::unlockPinUpdatedAt, "unlock_pin_updated_at", u"unlockPinUpdatedAt", ReadAs::lenientTimestamp,
            WriteAs::notSent, copiedFrom<&Therapist::Changes::unlockPinUpdatedAt>),
        col(&Therapist::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp, WriteAs::notSent),
        col(&Therapist::roles, "roles", u"roles", ReadAs::optionalText, copiedFrom<&Therapist::Changes::roles>),
        col(&Therapist::serviceBlockIds, "service_block_ids", u"service_block_ids", ReadAs::optionalText,
            copiedFrom<&Therapist::Changes::serviceBlockIds>),
        col(&Therapist::schedulingMode, "scheduling_mode", u"scheduling_mode", ReadAs::optionalText),
        col(&Therapist::gender, "gender", u"gender", ReadAs::optionalText, copiedFrom<&Therapist::Changes::gender>),
        col(&Therapist::calendarFeedToken, "calendar_feed_token", u"calendar_feed_token", ReadAs::optionalText),
        col(&Therapist::rotationWeeks, "rotation_weeks", u"rotation_weeks", ReadAs::numericInt, WriteAs::nullAs(1)),
        col(&Therapist::rotationAnchorDate, "rotation_anchor_date", u"rotation_anchor_date",
            ReadAs::lenientZonedTimestamp, WriteAs::dateText),
        col(&Therapist::active, "active", u"active", ReadAs::flagOr(true)),
        col(&Therapist::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted, .idByTableConstraint = true}};
    return description;
}

Therapist Therapist::fromJson(const Row& row)
{
    return tableOf<Therapist>().fromJson(row);
}

Row Therapist::toJson() const
{
    return tableOf<Therapist>().toJson(*this);
}

Therapist Therapist::copyWith(const Changes& c) const
{
    return tableOf<Therapist>().copyWith(*this, c);
}

QColor Therapist::getColor() const
{
    // The index need not be in range: 12 gives entry 2 and -1 gives entry 9.
    return therapistColors(color);
}

QString Therapist::formattedName() const
{
    // Trimming drops the joining space when one name is empty; with both empty the result is
    // empty.
    return (firstName + u' ' + lastName).trimmed();
}

QList<TherapistRole> Therapist::roleList() const
{
    return parseTherapistRoleList(roles);
}

bool Therapist::isPhysiotherapist() const
{
    return roleList().contains(TherapistRole::physiotherapist);
}

bool Therapist::isHeilpraktiker() const
{
    return roleList().contains(TherapistRole::heilpraktiker);
}

bool Therapist::isSportTherapist() const
{
    return roleList().contains(TherapistRole::sportTherapist);
}

// Being a Heilpraktiker alone does not count here.
bool Therapist::hasPhysioTreatments() const
{
    return isPhysiotherapist() || isSportTherapist();
}

QSet<qint64> Therapist::serviceBlockIdSet() const
{
    QSet<qint64> ids;
    // The null test must come first, since the text is dereferenced right after it. Null and blank
    // text both mean no blocks.
    if (!serviceBlockIds || serviceBlockIds->trimmed().isEmpty())
        return ids;
    // Parts are trimmed and bad ones skipped, so "3, 7,x,3" yields the set {3, 7}.
    for (const QString& part : serviceBlockIds->split(u',')) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        // toLongLong returns 0 on failure, so without this test an unreadable part would add the
        // id 0.
        if (ok)
            ids.insert(id);
    }
    return ids;
}

// The counterpart of serviceBlockIdSet. The same set of ids gives the same text whatever the input
// order: 7, 3, 7 is sorted to 3, 7, 7, reduced to 3, 7 and returned as "3,7".
std::optional<QString> Therapist::encodeServiceBlockIds(const QList<qint64>& ids)
{
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // std::unique removes only neighbouring duplicates, so the list has to be sorted before this
    // step.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // No ids become null rather than an empty text; serviceBlockIdSet reads either as an empty
    // set.
    if (sorted.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const qint64 id : sorted)
        texts.append(QString::number(id));
    return texts.join(u',');
}
