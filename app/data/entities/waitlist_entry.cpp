#include "app/data/entities/waitlist_entry.h"

#include <algorithm>

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"
#include "platform/errors/errors.h"

namespace {


// Rules of this table's own for the slots. A text stays as it is; a decoded list or map becomes its JSON
// text; null gives the empty list. Written back decoded; a text that is no JSON fails the write.
QString readAvailabilitySlots(const Row& row, const char* key)
{
    const auto it = row.find(key);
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

template<>
const TableSpec<WaitlistEntry>& tableOf<WaitlistEntry>()
{
    static const TableSpec<WaitlistEntry> description{QStringLiteral("waitlist_entries"), {
        col(&WaitlistEntry::id, "id", u"id", ReadAs::optionalInt),
        col(&WaitlistEntry::createdAt, "created_at", u"created_at", ReadAs::zonedTimestamp.orEpoch(), WriteAs::zonedTimestamp, InUtc{}),
        col(&WaitlistEntry::officeId, "office_id", u"office_id", ReadAs::strictInt,
            copiedFrom<&WaitlistEntry::Changes::officeId>),
        col(&WaitlistEntry::patientId, "patient_id", u"patient_id", ReadAs::strictInt,
            copiedFrom<&WaitlistEntry::Changes::patientId>),
        col(&WaitlistEntry::preferredTherapistId, "preferred_therapist_id", u"preferred_therapist_id", ReadAs::optionalInt,
            copiedFrom<&WaitlistEntry::Changes::preferredTherapistId>),
        col(&WaitlistEntry::urgency, "urgency", u"urgency", ReadAs::optionalText.orText(u"normal"),
            copiedFrom<&WaitlistEntry::Changes::urgency>),
        col(&WaitlistEntry::durationDays, "duration_days", u"duration_days", ReadAs::optionalInt.orNumber(14),
            copiedFrom<&WaitlistEntry::Changes::durationDays>),
        col(&WaitlistEntry::appointmentMinutes, "appointment_minutes", u"appointment_minutes", ReadAs::optionalInt,
            copiedFrom<&WaitlistEntry::Changes::appointmentMinutes>),
        col(&WaitlistEntry::note, "note", u"note", ReadAs::optionalText.orEmpty(),
            copiedFrom<&WaitlistEntry::Changes::note>),
        col(&WaitlistEntry::availabilityText, "availability_text", u"availability_text", ReadAs::optionalText.orEmpty(),
            copiedFrom<&WaitlistEntry::Changes::availabilityText>),
        col(&WaitlistEntry::availabilitySlots, "availability_slots", u"availability_slots", ReadAs::own(readAvailabilitySlots), WriteAs::own(writeAvailabilitySlots)),
        col(&WaitlistEntry::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

WaitlistEntry WaitlistEntry::fromJson(const Row& row)
{
    return tableOf<WaitlistEntry>().fromJson(row);
}

Row WaitlistEntry::toJson() const
{
    return tableOf<WaitlistEntry>().toJson(*this);
}

WaitlistEntry WaitlistEntry::copyWith(const Changes& c) const
{
    return tableOf<WaitlistEntry>().copyWith(*this, c);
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
