#include "app/data/entities/therapist.h"

#include <algorithm>
#include <array>

#include <QStringList>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"
#include "app/data/entities/therapist_colors.h"

namespace {

const QString kTable = QStringLiteral("therapist");

// The value's own calendar date with a four-digit year: "2025-03-05", "0987-03-05".
Row paddedDateText(const std::optional<DateTime>& date)
{
    if (!date)
        return Row(nullptr);
    return rowValue(QString::asprintf("%04d-%02d-%02d", date->year(), date->month(), date->day()));
}

} // namespace

Therapist Therapist::fromJson(const Row& encryptedRow)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    Therapist t;
    t.id = rd::optionalInt(row, "id").get();
    t.firstName = rd::optionalText(row, "first_name").orDefault(QString());
    t.lastName = rd::optionalText(row, "last_name").orDefault(QString());
    t.color = rd::optionalInt(row, "color").orDefault(0);
    t.imageUrl = rd::optionalText(row, "image_url").get();
    t.phoneNumber = rd::optionalText(row, "phone_number").get();
    t.email = rd::optionalText(row, "email").get();
    t.vacationDays = rd::numericInt(row, "vacation_days").get();
    t.unlockPinHash = rd::optionalText(row, "unlock_pin_hash").get();
    t.unlockPinSalt = rd::optionalText(row, "unlock_pin_salt").get();
    t.unlockPinUpdatedAt = rd::lenientTimestamp(row, "unlock_pin_updated_at").get();
    t.officeId = rd::optionalInt(row, "office_id").orDefault(0);
    t.createdAt = rd::lenientTimestamp(row, "created_at").get();
    t.roles = rd::optionalText(row, "roles").get();
    t.serviceBlockIds = rd::optionalText(row, "service_block_ids").get();
    t.schedulingMode = rd::optionalText(row, "scheduling_mode").get();
    t.gender = rd::optionalText(row, "gender").get();
    t.calendarFeedToken = rd::optionalText(row, "calendar_feed_token").get();
    t.rotationWeeks = rd::numericInt(row, "rotation_weeks").get();
    t.rotationAnchorDate = rd::lenientZonedTimestamp(row, "rotation_anchor_date").get();
    t.active = rd::flagWithDefault(row, "active", true);
    t.deleted = rd::flagWithDefault(row, "deleted", false);
    return t;
}

Row Therapist::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["first_name"] = wr::asIs(firstName);
    row["last_name"] = wr::asIs(lastName);
    row["color"] = wr::asIs(color);
    row["office_id"] = wr::asIs(officeId);
    row["image_url"] = wr::asIs(imageUrl);
    row["phone_number"] = wr::asIs(phoneNumber);
    row["email"] = wr::asIs(email);
    row["vacation_days"] = wr::asIs(vacationDays);
    row["roles"] = wr::asIs(roles);
    row["service_block_ids"] = wr::asIs(serviceBlockIds);
    row["scheduling_mode"] = wr::asIs(schedulingMode);
    row["gender"] = wr::asIs(gender);
    row["calendar_feed_token"] = wr::asIs(calendarFeedToken);
    row["rotation_weeks"] = wr::asIs(rotationWeeks.value_or(1));
    row["rotation_anchor_date"] = paddedDateText(rotationAnchorDate);
    row["active"] = wr::asIs(active);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

Therapist Therapist::copyWith(const Changes& c) const
{
    Therapist t = *this;
    t.firstName = keepOnNull(firstName, c.firstName);
    t.lastName = keepOnNull(lastName, c.lastName);
    t.phoneNumber = c.phoneNumber.applyTo(phoneNumber);
    t.email = c.email.applyTo(email);
    t.vacationDays = c.vacationDays.applyTo(vacationDays);
    t.unlockPinHash = c.unlockPinHash.applyTo(unlockPinHash);
    t.unlockPinSalt = c.unlockPinSalt.applyTo(unlockPinSalt);
    t.unlockPinUpdatedAt = c.unlockPinUpdatedAt.applyTo(unlockPinUpdatedAt);
    t.roles = c.roles.applyTo(roles);
    t.serviceBlockIds = c.serviceBlockIds.applyTo(serviceBlockIds);
    t.gender = c.gender.applyTo(gender);
    return t;
}

QColor Therapist::getColor() const
{
    return therapistColors(color);
}

QString Therapist::formattedName() const
{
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

bool Therapist::hasPhysioTreatments() const
{
    return isPhysiotherapist() || isSportTherapist();
}

QSet<qint64> Therapist::serviceBlockIdSet() const
{
    QSet<qint64> ids;
    if (!serviceBlockIds || serviceBlockIds->trimmed().isEmpty())
        return ids;
    for (const QString& part : serviceBlockIds->split(u',')) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

std::optional<QString> Therapist::encodeServiceBlockIds(const QList<qint64>& ids)
{
    QList<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const qint64 id : sorted)
        texts.append(QString::number(id));
    return texts.join(u',');
}
