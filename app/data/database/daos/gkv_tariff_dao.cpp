/*
 * Translates between gkv_tariff rows and GkvTariff values and holds the table's common SQL.
 * Reading goes by column name, so the order of SELECT * does not matter there. Writing goes by
 * position, which ties writeRow() to the column list in mapping().
 */
#include "app/data/database/daos/gkv_tariff_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

GkvTariff readRow(const SqlRow& row)
{
    GkvTariff e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.officeId = column::integer(row, u"office_id"_s);
    e.positionNumber = column::text(row, u"position_number"_s);
    // Insurer, region, description and start date may each be absent, so code using a tariff must
    // handle the empty case; the price is always read as a whole number of cents.
    e.insurerIk = column::optionalText(row, u"insurer_ik"_s);
    e.region = column::optionalText(row, u"region"_s);
    e.description = column::optionalText(row, u"description"_s);
    e.priceCents = column::integer(row, u"price_cents"_s);
    e.coPaymentApplicable = column::flag(row, u"co_payment_applicable"_s);
    e.validFrom = column::optionalInstant(row, u"valid_from"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const GkvTariff& e, SqlArgs& values)
{
    // Ten values for ten columns, in the order of mapping(). insurerIk, region and description are
    // neighbours of the same optional text kind, so a swap among them would compile and only show
    // up as wrong data.
    values.reserve(10);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.positionNumber));
    values.push_back(column::of(e.insurerIk));
    values.push_back(column::of(e.region));
    values.push_back(column::of(e.description));
    values.push_back(column::of(e.priceCents));
    values.push_back(column::of(e.coPaymentApplicable));
    values.push_back(column::of(e.validFrom));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    // None of these statements looks at valid_from, so tariffs that are not yet in force are
    // returned as well, and choosing the applicable one is left to the caller. The two DELETE
    // statements remove rows for good instead of setting the deleted flag.
    return {
        .getAll = u"SELECT * FROM gkv_tariff WHERE deleted IS NOT TRUE"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM gkv_tariff"_s,
        .observeById = u"SELECT * FROM gkv_tariff WHERE id = ?1 AND deleted IS NOT TRUE"_s,
        .deleteById = u"DELETE FROM gkv_tariff WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM gkv_tariff WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<GkvTariff>& GkvTariffDao::mapping()
{
    static const TableMapping<GkvTariff> instance{
        u"gkv_tariff"_s,
        {u"id"_s, u"office_id"_s, u"position_number"_s, u"insurer_ik"_s, u"region"_s, u"description"_s,
         u"price_cents"_s, u"co_payment_applicable"_s, u"valid_from"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

GkvTariffDao::GkvTariffDao(const std::shared_ptr<SqliteConnection>& database,
                           const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

GkvTariffDao::~GkvTariffDao() = default;

LUMRIK_DAO_INSTANTIATE(Entity, GkvTariff);
