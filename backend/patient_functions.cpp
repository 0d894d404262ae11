#include "backend/patient_functions.h"

#include <optional>

#include "backend/function_registry.h"
#include "backend/table_store.h"
#include "platform/errors/errors.h"
#include "platform/geo/postal_code_locations.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPatient = u"patient"_s;

// Columns a merge never copies: the row's identity and bookkeeping, and the hash that follows "email".
const char* const kKeptColumns[] = {"id", "office_id", "created_at", "updated_at", "deleted", "email_hash"};

[[noreturn]] void refuse(const QString& message, const QString& code)
{
    throw BackendError(u"merge_patients: "_s + message, code);
}

qint64 patientIdParam(const Row& params, const char* key)
{
    const std::optional<qint64> id = integerParam(params.is_object() ? params.value(key, Row()) : Row());
    if (!id)
        refuse(u"parameter \"%1\" must be an integer"_s.arg(QString::fromLatin1(key)), u"22023"_s);
    return *id;
}

// The patient row as the caller may see it; refused when there is none or it is deleted.
Row visiblePatient(FunctionContext& context, qint64 id)
{
    TableRequest find;
    find.table = kPatient;
    find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(id)});
    const TableResult found = context.run(find);
    if (found.rows.empty())
        refuse(u"patient %1 not found"_s.arg(id), u"P0002"_s);
    const Row& patient = found.rows.front();
    if (patient.value("deleted", Row()) == Row(true))
        refuse(u"patient %1 is deleted"_s.arg(id), u"P0002"_s);
    return patient;
}

// Nothing stored: null, blank text, or an empty list or object. A flag or number is a value.
bool isEmptyValue(const Row& value)
{
    if (value.is_null())
        return true;
    if (value.is_string())
        return rowString(value).trimmed().isEmpty();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

bool isKeptColumn(const std::string& key)
{
    for (const char* kept : kKeptColumns) {
        if (key == kept)
            return true;
    }
    return false;
}

void updatePatient(FunctionContext& context, qint64 id, Row values)
{
    TableRequest update;
    update.method = TableMethod::Update;
    update.table = kPatient;
    update.body = std::move(values);
    update.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(id)});
    update.returning = Returning::None;
    context.run(update);
}

} // namespace

Row mergePatients(FunctionContext& context, const Row& params)
{
    const qint64 sourceId = patientIdParam(params, "p_source");
    const qint64 targetId = patientIdParam(params, "p_target");
    if (sourceId == targetId)
        refuse(u"source and target are the same patient"_s, u"22023"_s);
    const Row source = visiblePatient(context, sourceId);
    const Row target = visiblePatient(context, targetId);
    if (source.value("office_id", Row()) != target.value("office_id", Row()))
        refuse(u"the patients belong to different practices"_s, u"22023"_s);
    requireRight(context, source.value("office_id", Row()), u"delete_records"_s, u"merge_patients"_s);

    // Every row that refers to the source, whatever its table and whether deleted or not, goes to the target.
    for (const auto& [table, key] : context.tables().catalogue().referencesTo(kPatient)) {
        TableRequest move;
        move.method = TableMethod::Update;
        move.table = table->name;
        move.body = Row{{key->column.toStdString(), targetId}};
        move.filters.push_back(Filter{key->column, FilterOp::Eq, Row(sourceId)});
        move.returning = Returning::None;
        context.run(move);
    }

    // What the target lacks comes from the source as stored; what the target has stays.
    Row fill = Row::object();
    for (const auto& [key, value] : source.items()) {
        if (isKeptColumn(key) || isEmptyValue(value) || !isEmptyValue(target.value(key, Row())))
            continue;
        fill[key] = value;
        if (key == "email")
            fill["email_hash"] = source.value("email_hash", Row());
    }
    if (!fill.empty())
        updatePatient(context, targetId, std::move(fill));
    updatePatient(context, sourceId, Row{{"deleted", true}});

    TableRequest merged;
    merged.table = kPatient;
    merged.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(targetId)});
    return context.run(merged).rows.front();
}

// From the table built into the program, so it works without a network; an unknown code has no position.
Row geocodeZip(FunctionContext& /*context*/, const Row& params)
{
    const Row zip = params.is_object() ? params.value("p_zip", Row()) : Row();
    if (!zip.is_string())
        return Row();
    const std::optional<QString> location = postal_codes::locationText(QString::fromStdString(zip.get<std::string>()));
    return location ? Row(location->toStdString()) : Row();
}
