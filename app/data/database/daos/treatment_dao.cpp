/*
 * Describes the treatment table to its base class through a hand-written mapping and a set of SQL
 * texts. The mapping carries readRow and writeRow, which have to mirror each other: what one
 * stores, the other must be able to rebuild. Adding a column means changing the column list, both
 * functions and the reserved count together.
 */
#include "app/data/database/daos/treatment_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Treatment readRow(const SqlRow& row)
{
    Treatment e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.name = column::text(row, u"name"_s);
    e.shortName = column::optionalText(row, u"shortName"_s);
    e.duration = column::integer(row, u"duration"_s);
    e.officeId = column::integer(row, u"officeId"_s);
    e.withoutTherapist = column::flag(row, u"withoutTherapist"_s);
    e.durationPrivate = column::optionalInteger(row, u"durationPrivate"_s);
    e.priceCents = column::integer(row, u"priceCents"_s);
    e.bgPriceCents = column::optionalInteger(row, u"bgPriceCents"_s);
    e.selfPayPriceCents = column::optionalInteger(row, u"selfPayPriceCents"_s);
    e.positionNumber = column::optionalText(row, u"positionNumber"_s);
    e.initialConsultation = column::flag(row, u"initial_consultation"_s);
    // The type is stored as text: the reader wraps the string in TherapyType and writeRow unwraps
    // it with value(), so both have to change together.
    e.therapyType = Treatment::TherapyType(column::text(row, u"therapy_type"_s));
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const Treatment& e, SqlArgs& values)
{
    // There are 14 pushes for the 14 names in mapping(), in the same order: priceCents is eighth
    // in both, followed by bgPriceCents and selfPayPriceCents. The last two are read the same way,
    // so swapping them would go unnoticed.
    values.reserve(14);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.name));
    values.push_back(column::of(e.shortName));
    values.push_back(column::of(e.duration));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.withoutTherapist));
    values.push_back(column::of(e.durationPrivate));
    values.push_back(column::of(e.priceCents));
    values.push_back(column::of(e.bgPriceCents));
    values.push_back(column::of(e.selfPayPriceCents));
    values.push_back(column::of(e.positionNumber));
    values.push_back(column::of(e.initialConsultation));
    values.push_back(column::of(e.therapyType.value()));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // A row whose deleted is NULL counts as present in getAll and observeById; deleteById removes
    // a row without looking at the flag.
    return {
        .getAll = u"SELECT * FROM treatment WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM treatment"_s,
        .observeById = u"SELECT * FROM treatment WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM treatment WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM treatment WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Treatment>& TreatmentDao::mapping()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TableMapping<Treatment> instance{
        u"treatment"_s,
        {u"id"_s, u"name"_s, u"shortName"_s, u"duration"_s, u"officeId"_s, u"withoutTherapist"_s,
         u"durationPrivate"_s, u"priceCents"_s, u"bgPriceCents"_s, u"selfPayPriceCents"_s, u"positionNumber"_s,
         u"initial_consultation"_s, u"therapy_type"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

TreatmentDao::TreatmentDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

TreatmentDao::~TreatmentDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, Treatment);
