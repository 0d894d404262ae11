/*
 * Supplies the table mapping and SQL texts with which OneToManyDao reads, watches and deletes the
 * child rows of an appointment; the operations themselves live in the template.
 */
#include "app/data/database/daos/appointment_heilpraktiker_item_dao.h"

#include "app/data/database/daos/table_rows.h"

using namespace Qt::StringLiterals;

namespace {

// getAll is set although this kind of DAO has no getAll method, because observeAll runs it.
// observeById stays unset, since no one-to-many operation uses it. byParentId serves both the
// one-time read and the live one.
DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM appointment_heilpraktiker_item WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM appointment_heilpraktiker_item"_s,
        .deleteById = u"DELETE FROM appointment_heilpraktiker_item WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM appointment_heilpraktiker_item WHERE id IN ("_s,
        .byParentId = u"SELECT * FROM appointment_heilpraktiker_item WHERE appointment_id = ?1 AND deleted = 0"_s,
    };
}

} // namespace

const TableMapping<AppointmentHeilpraktikerItem>& AppointmentHeilpraktikerItemDao::mapping()
{
    static const TableMapping<AppointmentHeilpraktikerItem> instance = tableMapping(tableOf<AppointmentHeilpraktikerItem>());
    return instance;
}

AppointmentHeilpraktikerItemDao::AppointmentHeilpraktikerItemDao(const std::shared_ptr<SqliteConnection>& database,
                                                                 const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

AppointmentHeilpraktikerItemDao::~AppointmentHeilpraktikerItemDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, AppointmentHeilpraktikerItem);
