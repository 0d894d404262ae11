/*
 * Converts a therapist's absence to and from its row, and copies it with changes, through one
 * column description that the three methods share. The clock given to fromJson matters only for a
 * row without a creation time.
 */
#include "app/data/entities/therapist_absence.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<TherapistAbsence>& tableOf<TherapistAbsence>()
{
    // No column is marked notSent, so toJson also writes "created_at", including a time that
    // fromJson filled in from the clock. Only the dates, reason and status are linked to Changes;
    // the ids, creation time and deleted flag pass through copyWith as they are.
    static const TableSpec<TherapistAbsence> description{QStringLiteral("therapist_absence"), {
        col(&TherapistAbsence::id, "id", u"id", ReadAs::optionalInt),
        col(&TherapistAbsence::therapistId, "therapist_id", u"therapist_id", ReadAs::optionalInt.orNumber(0)),
        col(&TherapistAbsence::officeId, "office_id", u"office_id", ReadAs::optionalInt.orNumber(0)),
        col(&TherapistAbsence::createdAt, "created_at", u"created_at", ReadAs::strictTimestamp.orNow(), WriteAs::utcTimestamp),
        col(&TherapistAbsence::startDate, "start_date", u"start_date", ReadAs::strictTimestamp.orEpoch(), WriteAs::utcTimestamp,
            copiedFrom<&TherapistAbsence::Changes::startDate>),
        col(&TherapistAbsence::endDate, "end_date", u"end_date", ReadAs::strictTimestamp.orEpoch(), WriteAs::utcTimestamp,
            copiedFrom<&TherapistAbsence::Changes::endDate>),
        col(&TherapistAbsence::reason, "reason", u"reason", ReadAs::optionalText.orEmpty(),
            copiedFrom<&TherapistAbsence::Changes::reason>),
        col(&TherapistAbsence::status, "status", u"status", ReadAs::optionalText,
            copiedFrom<&TherapistAbsence::Changes::status>),
        col(&TherapistAbsence::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

// With a fixed clock, reading a row that lacks "created_at" gives the same result each time; with
// the system clock, two reads of that row can differ.
TherapistAbsence TherapistAbsence::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<TherapistAbsence>().fromJson(row, clock);
}

Row TherapistAbsence::toJson() const
{
    return tableOf<TherapistAbsence>().toJson(*this);
}

TherapistAbsence TherapistAbsence::copyWith(const Changes& c) const
{
    return tableOf<TherapistAbsence>().copyWith(*this, c);
}
