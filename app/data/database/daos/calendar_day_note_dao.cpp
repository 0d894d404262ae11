#include "app/data/database/daos/calendar_day_note_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

CalendarDayNote readRow(const SqlRow& row)
{
    CalendarDayNote e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.date = column::instant(row, u"date"_s);
    e.note = column::text(row, u"note"_s);
    e.createdAt = column::instant(row, u"created_at"_s);
    e.updatedAt = column::instant(row, u"updated_at"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const CalendarDayNote& e, SqlArgs& values)
{
    values.reserve(7);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.date));
    values.push_back(column::of(e.note));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.updatedAt));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM calendar_day_note WHERE deleted = 0 ORDER BY date ASC"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM calendar_day_note ORDER BY date ASC"_s,
        .observeById = u"SELECT * FROM calendar_day_note WHERE id = ?1 AND deleted = 0 LIMIT 1"_s,
        .deleteById = u"DELETE FROM calendar_day_note WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM calendar_day_note WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<CalendarDayNote>& CalendarDayNoteDao::mapping()
{
    static const TableMapping<CalendarDayNote> instance{
        u"calendar_day_note"_s,
        {u"id"_s, u"office_id"_s, u"date"_s, u"note"_s, u"created_at"_s, u"updated_at"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

CalendarDayNoteDao::CalendarDayNoteDao(const std::shared_ptr<SqliteConnection>& database,
                                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

CalendarDayNoteDao::~CalendarDayNoteDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, CalendarDayNote);
