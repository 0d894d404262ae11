/*
 * Declares the calendar day note DAO, whose operations on rows all come from EntityDao.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/database/daos/dao_impl.h"
#include "app/data/entities/calendar_day_note.h"

LUMRIK_DAO_EXTERN(Entity, CalendarDayNote);

// Table "calendar_day_note".
class CalendarDayNoteDao : public EntityDao<CalendarDayNote> {
public:
    CalendarDayNoteDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener);
    // Defined in the source file, so files including this header do not generate it themselves.
    ~CalendarDayNoteDao() override;

    // The table's columns, row writer and row reader.
    static const TableMapping<CalendarDayNote>& mapping();
};
