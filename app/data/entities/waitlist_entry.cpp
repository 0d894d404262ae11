#include "app/data/entities/waitlist_entry.h"

#include <algorithm>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("waitlist_entries");

// A text stays as it is; a decoded list or map becomes its JSON text; null gives the empty list.
QString readAvailabilitySlots(const Row& row)
{
    const auto it = row.find("availability_slots");
    if (it == row.end() || it->is_null())
        return QStringLiteral("[]");
    if (it->is_string())
        return rowString(*it);
    return compactJson(*it);
}

Row writeAvailabilitySlots(const QString& text)
{
    if (text.isEmpty())
        return Row::array();
    Row decoded = Row::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (decoded.is_discarded())
        throw FormatError(QStringLiteral("waitlist entry: availability_slots is not JSON"));
    return decoded;
}

} // namespace

WaitlistEntry WaitlistEntry::fromJson(const Row& encryptedRow)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    WaitlistEntry w;
    w.id = rd::optionalInt(row, "id").get();
    w.createdAt = rd::zonedTimestamp(row, "created_at").orDefault(DateTime::fromMicrosecondsSinceEpoch(0));
    w.officeId = rd::strictInt(row, "office_id");
    w.patientId = rd::strictInt(row, "patient_id");
    w.preferredTherapistId = rd::optionalInt(row, "preferred_therapist_id").get();
    w.urgency = rd::optionalText(row, "urgency").orDefault(QStringLiteral("normal"));
    w.durationDays = rd::optionalInt(row, "duration_days").orDefault(14);
    w.appointmentMinutes = rd::optionalInt(row, "appointment_minutes").get();
    w.note = rd::optionalText(row, "note").orDefault(QString());
    w.availabilityText = rd::optionalText(row, "availability_text").orDefault(QString());
    w.availabilitySlots = readAvailabilitySlots(row);
    w.deleted = rd::flagWithDefault(row, "deleted", false);
    return w;
}

Row WaitlistEntry::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["created_at"] = wr::zonedTimestamp(createdAt);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["preferred_therapist_id"] = wr::asIs(preferredTherapistId);
    row["urgency"] = wr::asIs(urgency);
    row["duration_days"] = wr::asIs(durationDays);
    row["appointment_minutes"] = wr::asIs(appointmentMinutes);
    row["note"] = wr::asIs(note);
    row["availability_text"] = wr::asIs(availabilityText);
    row["availability_slots"] = writeAvailabilitySlots(availabilitySlots);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

WaitlistEntry WaitlistEntry::copyWith(const Changes& c) const
{
    WaitlistEntry w = *this;
    w.officeId = keepOnNull(officeId, c.officeId);
    w.patientId = keepOnNull(patientId, c.patientId);
    w.preferredTherapistId = c.preferredTherapistId.applyTo(preferredTherapistId);
    w.urgency = keepOnNull(urgency, c.urgency);
    w.durationDays = keepOnNull(durationDays, c.durationDays);
    w.appointmentMinutes = c.appointmentMinutes.applyTo(appointmentMinutes);
    w.note = keepOnNull(note, c.note);
    w.availabilityText = keepOnNull(availabilityText, c.availabilityText);
    return w;
}

DateTime WaitlistEntry::expiresAt() const
{
    // Calendar days in local time; the day number carries over into the next month or year. Absurd
    // durations are bounded to some thousand years, which keeps the date representable.
    const int days = int(std::clamp<qint64>(durationDays, -1'000'000, 1'000'000));
    return DateTime::local(createdAt.year(), createdAt.month(), createdAt.day() + days - 1);
}

bool WaitlistEntry::isExpired(const Clock& clock) const
{
    return expiresAt().isBefore(DateTime::now(clock).dateOnly());
}

bool WaitlistEntry::isHighUrgency() const
{
    return urgency == u"high";
}
