/*
 * Feeds EntityDao the mapping and SQL texts for calendar day notes, with lists running from the
 * earliest date to the latest.
 */
#include "app/data/database/daos/calendar_day_note_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

DaoStatements statements()
{
    // deleteByIdsStart stops after the open parenthesis because deleteByIds appends the
    // placeholders and the closing one.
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
    // Built on the first call and kept for later ones; the constructor hands the base class a
    // copy.
    static const TableMapping<CalendarDayNote> instance = tableMapping(tableOf<CalendarDayNote>());
    return instance;
}

CalendarDayNoteDao::CalendarDayNoteDao(const std::shared_ptr<SqliteConnection>& database,
                                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

CalendarDayNoteDao::~CalendarDayNoteDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, CalendarDayNote);
