/*
 * Soft-deletes a prescription by sending table requests through the FunctionContext. It reads the
 * row first, refuses when the row is missing or already deleted, then frees the appointments and
 * sets the flag, and reads the row again for the answer. Refusals leave as a BackendError carrying
 * an SQLSTATE code.
 */
#include "backend/prescription_functions.h"

#include <optional>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void refuseDeletion(const QString& message, const QString& code)
{
    throw BackendError(u"delete_prescription: "_s + message, code);
}

TableRequest updateWhereEquals(const QString& table, const QString& column, qint64 value, Row body)
{
    TableRequest update;
    update.method = TableMethod::Update;
    update.table = table;
    update.body = std::move(body);
    update.filters.push_back(Filter{column, FilterOp::Eq, Row(value)});
    update.returning = Returning::None;
    return update;
}

} // namespace

Row deletePrescription(FunctionContext& context, const Row& params)
{
    // Parameters that are not an object are treated like a missing id, so both end in the 22023
    // refusal below.
    const std::optional<qint64> id =
        integerParam(params.is_object() ? params.value("p_prescription_id", Row()) : Row());
    if (!id)
        refuseDeletion(u"parameter \"p_prescription_id\" must be an integer"_s, u"22023"_s);

    // Under the caller's row policy: another practice's prescription is as unknown as a missing one.
    TableRequest find;
    find.table = u"prescription"_s;
    find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*id)});
    const TableResult found = context.run(find);
    if (found.rows.empty())
        refuseDeletion(u"prescription %1 not found"_s.arg(*id), u"P0002"_s);
    // A row without the column or with null in it counts as live; just a stored true refuses.
    if (found.rows.front().value("deleted", Row()) == Row(true))
        refuseDeletion(u"prescription %1 is deleted"_s.arg(*id), u"P0002"_s);

    context.run(updateWhereEquals(u"appointment"_s, u"prescription_id"_s, *id, Row{{"prescription_id", nullptr}}));
    context.run(updateWhereEquals(u"prescription"_s, u"id"_s, *id, Row{{"deleted", true}}));
    // The same request again, so the answer shows the row after the update.
    return context.run(find).rows.front();
}
