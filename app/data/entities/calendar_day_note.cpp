/*
 * Maps the notes of calendar days between rows and the struct through one column description that
 * is marked as encrypted. fromJson and toJson both go through it, so neither handles encryption
 * itself.
 */
#include "app/data/entities/calendar_day_note.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<CalendarDayNote>& tableOf<CalendarDayNote>()
{
    // The date is read and written as a calendar day, the two timestamps as moments written in
    // UTC. All three fall back to the clock that fromJson passes on.
    static const TableSpec<CalendarDayNote> description{QStringLiteral("calendar_day_note"), {
        col(&CalendarDayNote::id, "id", u"id", ReadAs::optionalInt),
        col(&CalendarDayNote::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&CalendarDayNote::date, "date", u"date", ReadAs::calendarDate.orNow().alsoWhenUnparsable(), WriteAs::dateText),
        col(&CalendarDayNote::note, "note", u"note", ReadAs::anyText.orEmpty()),
        col(&CalendarDayNote::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&CalendarDayNote::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&CalendarDayNote::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

CalendarDayNote CalendarDayNote::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<CalendarDayNote>().fromJson(row, clock);
}

Row CalendarDayNote::toJson() const
{
    return tableOf<CalendarDayNote>().toJson(*this);
}
