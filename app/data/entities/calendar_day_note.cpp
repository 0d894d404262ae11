#include "app/data/entities/calendar_day_note.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("calendar_day_note");

} // namespace

CalendarDayNote CalendarDayNote::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    const DateTime now = DateTime::now(clock);
    CalendarDayNote n;
    n.id = rd::optionalInt(row, "id").get();
    n.officeId = rd::strictInt(row, "office_id");
    n.date = rd::calendarDate(row, "date").orDefaultAlsoWhenUnparsable(now);
    n.note = rd::anyText(row, "note").orDefault(QString());
    n.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(now);
    n.updatedAt = rd::lenientTimestamp(row, "updated_at").orDefaultAlsoWhenUnparsable(now);
    n.deleted = rd::flagWithDefault(row, "deleted", false);
    return n;
}

Row CalendarDayNote::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["date"] = wr::dateText(date);
    row["note"] = wr::asIs(note);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["updated_at"] = wr::utcTimestamp(updatedAt);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}
