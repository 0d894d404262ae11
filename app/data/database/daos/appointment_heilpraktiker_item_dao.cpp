#include "app/data/database/daos/appointment_heilpraktiker_item_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

AppointmentHeilpraktikerItem readRow(const SqlRow& row)
{
    AppointmentHeilpraktikerItem e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.appointmentId = column::integer(row, u"appointment_id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.type = column::text(row, u"type"_s);
    e.code = column::text(row, u"code"_s);
    e.name = column::text(row, u"name"_s);
    e.priceCents = column::integer(row, u"price_cents"_s);
    e.isAnalog = column::flag(row, u"is_analog"_s);
    e.sortOrder = column::integer(row, u"sort_order"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const AppointmentHeilpraktikerItem& e, SqlArgs& values)
{
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.appointmentId));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.type));
    values.push_back(column::of(e.code));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.priceCents));
    values.push_back(column::of(e.isAnalog));
    values.push_back(column::of(e.sortOrder));
    values.push_back(column::of(e.deleted));
}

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
    static const TableMapping<AppointmentHeilpraktikerItem> instance{
        u"appointment_heilpraktiker_item"_s,
        {u"id"_s, u"appointment_id"_s, u"office_id"_s, u"type"_s, u"code"_s, u"name"_s, u"price_cents"_s,
         u"is_analog"_s, u"sort_order"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

AppointmentHeilpraktikerItemDao::AppointmentHeilpraktikerItemDao(const std::shared_ptr<SqliteConnection>& database,
                                                                 const std::shared_ptr<ChangeListener>& changeListener)
    : OneToManyDao(database, changeListener, mapping(), statements())
{
}

AppointmentHeilpraktikerItemDao::~AppointmentHeilpraktikerItemDao() = default;

LUMRIK_DAO_INSTANTIATE(OneToMany, AppointmentHeilpraktikerItem);
