/*
 * Ties the therapist table to its entity by handing the base class two things: a mapping (table
 * name, column list, row writer, row reader) and a set of SQL texts. Rows are read by column name
 * but written by position, so the column list and writeRow must stay in step. Reads leave out rows
 * marked deleted, apart from observeAllIncludingDeleted, while the delete statements remove rows
 * for good. The mapping is one shared constant built on first use.
 */
#include "app/data/database/daos/therapist_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

// Looks up each value by column name, so the order in which SELECT * returns the columns does not
// matter. The strings are the database's own spelling, which mixes two styles: createdAt comes
// from created_at, but officeId from officeId.
Therapist readRow(const SqlRow& row)
{
    Therapist e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.firstName = column::text(row, u"firstName"_s);
    e.lastName = column::text(row, u"lastName"_s);
    e.color = column::integer(row, u"color"_s);
    e.imageUrl = column::optionalText(row, u"imageUrl"_s);
    e.phoneNumber = column::optionalText(row, u"phoneNumber"_s);
    e.email = column::optionalText(row, u"email"_s);
    e.vacationDays = column::optionalInteger(row, u"vacationDays"_s);
    e.unlockPinHash = column::optionalText(row, u"unlockPinHash"_s);
    e.unlockPinSalt = column::optionalText(row, u"unlockPinSalt"_s);
    e.unlockPinUpdatedAt = column::optionalInstant(row, u"unlockPinUpdatedAt"_s);
    e.officeId = column::integer(row, u"officeId"_s);
    e.createdAt = column::optionalInstant(row, u"created_at"_s);
    e.roles = column::optionalText(row, u"roles"_s);
    e.serviceBlockIds = column::optionalText(row, u"service_block_ids"_s);
    e.schedulingMode = column::optionalText(row, u"scheduling_mode"_s);
    e.gender = column::optionalText(row, u"gender"_s);
    e.calendarFeedToken = column::optionalText(row, u"calendar_feed_token"_s);
    e.rotationWeeks = column::optionalInteger(row, u"rotation_weeks"_s);
    e.rotationAnchorDate = column::optionalInstant(row, u"rotation_anchor_date"_s);
    e.active = column::flag(row, u"active"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

// The values carry no names, so the n-th push belongs to the n-th column in mapping(). Swapping
// two of the same type, say unlockPinHash and unlockPinSalt, would still compile but pair each
// with the other's column.
void writeRow(const Therapist& e, SqlArgs& values)
{
    // One slot for each of the 22 columns in mapping(); change it along with them.
    values.reserve(22);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.firstName));
    values.push_back(column::of(e.lastName));
    values.push_back(column::of(e.color));
    values.push_back(column::of(e.imageUrl));
    values.push_back(column::of(e.phoneNumber));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.vacationDays));
    values.push_back(column::of(e.unlockPinHash));
    values.push_back(column::of(e.unlockPinSalt));
    values.push_back(column::of(e.unlockPinUpdatedAt));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.roles));
    values.push_back(column::of(e.serviceBlockIds));
    values.push_back(column::of(e.schedulingMode));
    values.push_back(column::of(e.gender));
    values.push_back(column::of(e.calendarFeedToken));
    values.push_back(column::of(e.rotationWeeks));
    values.push_back(column::of(e.rotationAnchorDate));
    values.push_back(column::of(e.active));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // IS NOT TRUE keeps rows whose deleted is 0 or NULL; a test for deleted = 0 would lose the
    // NULL ones. deleteByIdsStart stops at the open bracket, so the ids and the closing bracket
    // have to be appended.
    return {
        .getAll = u"SELECT * FROM therapist WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM therapist"_s,
        .observeById = u"SELECT * FROM therapist WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM therapist WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM therapist WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Therapist>& TherapistDao::mapping()
{
    static const TableMapping<Therapist> instance{
        u"therapist"_s,
        {u"id"_s, u"firstName"_s, u"lastName"_s, u"color"_s, u"imageUrl"_s, u"phoneNumber"_s, u"email"_s,
         u"vacationDays"_s, u"unlockPinHash"_s, u"unlockPinSalt"_s, u"unlockPinUpdatedAt"_s, u"officeId"_s,
         u"created_at"_s, u"roles"_s, u"service_block_ids"_s, u"scheduling_mode"_s, u"gender"_s,
         u"calendar_feed_token"_s, u"rotation_weeks"_s, u"rotation_anchor_date"_s, u"active"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TherapistDao::TherapistDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

TherapistDao::~TherapistDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Therapist);
