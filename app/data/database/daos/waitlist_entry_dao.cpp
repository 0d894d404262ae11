#include "app/data/database/daos/waitlist_entry_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

// Backend timestamps that the entity writes back in their own zone are read back as UTC: a local value
// would go out without a zone designator and the backend would take its wall time for UTC.
WaitlistEntry readRow(const SqlRow& row)
{
    WaitlistEntry e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.createdAt = column::instant(row, u"created_at"_s).toUtc();
    e.officeId = column::integer(row, u"office_id"_s);
    e.patientId = column::integer(row, u"patient_id"_s);
    e.preferredTherapistId = column::optionalInteger(row, u"preferred_therapist_id"_s);
    e.urgency = column::text(row, u"urgency"_s);
    e.durationDays = column::integer(row, u"duration_days"_s);
    e.appointmentMinutes = column::optionalInteger(row, u"appointment_minutes"_s);
    e.note = column::text(row, u"note"_s);
    e.availabilityText = column::text(row, u"availability_text"_s);
    e.availabilitySlots = column::text(row, u"availability_slots"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const WaitlistEntry& e, SqlArgs& values)
{
    values.reserve(12);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.patientId));
    values.push_back(column::of(e.preferredTherapistId));
    values.push_back(column::of(e.urgency));
    values.push_back(column::of(e.durationDays));
    values.push_back(column::of(e.appointmentMinutes));
    values.push_back(column::of(e.note));
    values.push_back(column::of(e.availabilityText));
    values.push_back(column::of(e.availabilitySlots));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM waitlist_entries WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM waitlist_entries"_s,
        .observeById = u"SELECT * FROM waitlist_entries WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM waitlist_entries WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM waitlist_entries WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<WaitlistEntry>& WaitlistEntryDao::mapping()
{
    static const TableMapping<WaitlistEntry> instance{
        u"waitlist_entries"_s,
        {u"id"_s, u"created_at"_s, u"office_id"_s, u"patient_id"_s, u"preferred_therapist_id"_s, u"urgency"_s,
         u"duration_days"_s, u"appointment_minutes"_s, u"note"_s, u"availability_text"_s, u"availability_slots"_s,
         u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

WaitlistEntryDao::WaitlistEntryDao(const std::shared_ptr<SqliteConnection>& database,
                                   const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

WaitlistEntryDao::~WaitlistEntryDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, WaitlistEntry);
