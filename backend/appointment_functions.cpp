/*
 * Stores a series of appointments together with the links to their treatments. The input is
 * validated in full first, collecting the patient and treatment ids, which are then checked for
 * visibility with one query per table. Only then are the appointments inserted, and the ids they
 * receive are used to build the link rows. Appointments and treatment lists belong together by
 * position alone, so the order must be kept from the parameters through to the stored rows.
 */
#include "backend/appointment_functions.h"

#include <optional>
#include <set>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void invalidSeries(const QString& message)
{
    throw BackendError(u"create_appointment_series: "_s + message, u"22023"_s);
}

// `what` names the offending value in the refusal, for example "patient_id must be an integer".
qint64 integerOrRefuse(const Row& value, const QString& what)
{
    const std::optional<qint64> id = integerParam(value);
    if (!id)
        invalidSeries(what + u" must be an integer"_s);
    return *id;
}

// Every id is a row of `table` the caller may see; a foreign one is as unknown as a missing one.
void requireVisible(FunctionContext& context, const QString& table, const std::set<qint64>& ids)
{
    if (ids.empty())
        return;
    TableRequest select;
    select.table = table;
    select.columns = u"id"_s;
    Row list = Row::array();
    for (qint64 id : ids)
        list.push_back(id);
    select.filters.push_back(Filter{u"id"_s, FilterOp::In, std::move(list)});
    // Comparing counts works because a set holds each id once: for ids 4 and 7 with 7 hidden, one
    // row comes back against two ids, and the series is refused. A plain list naming one patient
    // twice would fail wrongly.
    if (context.run(select).rows.size() != ids.size())
        throw BackendError(u"create_appointment_series: unknown %1"_s.arg(table), u"23503"_s);
}

} // namespace

Row createAppointmentSeries(FunctionContext& context, const Row& params)
{
    const Row appointments = params.is_object() ? params.value("p_appointments", Row()) : Row();
    const Row treatmentIds = params.is_object() ? params.value("p_treatment_ids", Row()) : Row();
    if (!appointments.is_array() || !treatmentIds.is_array())
        invalidSeries(u"parameters \"p_appointments\" and \"p_treatment_ids\" must be lists"_s);
    if (appointments.size() != treatmentIds.size())
        invalidSeries(u"\"p_treatment_ids\" needs one list per appointment"_s);

    Row rows = Row::array();
    std::set<qint64> patients;
    std::set<qint64> treatments;
    for (std::size_t i = 0; i < appointments.size(); ++i) {
        Row row = appointments[i];
        if (!row.is_object())
            invalidSeries(u"every appointment must be an object"_s);
        row.erase("id"); // new rows get new ids
        patients.insert(integerOrRefuse(row.value("patient_id", Row()), u"patient_id"_s));
        if (!treatmentIds[i].is_array())
            invalidSeries(u"every entry of \"p_treatment_ids\" must be a list"_s);
        // An empty list is allowed and gives an appointment without treatments.
        for (const Row& id : treatmentIds[i])
            treatments.insert(integerOrRefuse(id, u"a treatment id"_s));
        rows.push_back(std::move(row));
    }
    // An empty series is answered with an empty list, without any query.
    if (rows.empty())
        return Row::array();
    requireVisible(context, u"patient"_s, patients);
    requireVisible(context, u"treatment"_s, treatments);

    TableRequest insert;
    insert.method = TableMethod::Insert;
    insert.table = u"appointment"_s;
    insert.body = std::move(rows);
    insert.returning = Returning::List;
    Row stored = Row::array();
    for (Row& row : context.run(insert).rows)
        stored.push_back(std::move(row));
    // The loop below pairs both lists by index, so a differing count would attach treatments to
    // the wrong appointment or read past the end.
    if (stored.size() != treatmentIds.size())
        invalidSeries(u"not every appointment was stored"_s);

    Row links = Row::array();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // Treatment lists [[3, 5], []] give two links for the first appointment and none for the
        // second. The ids were already accepted as integers above, which allows the dereference.
        for (const Row& treatment : treatmentIds[i]) {
            links.push_back(Row{{"appointment_id", stored[i].at("id")},
                                {"treatment_id", *integerParam(treatment)},
                                {"office_id", stored[i].value("office_id", Row())}});
        }
    }
    if (!links.empty()) {
        TableRequest link;
        link.method = TableMethod::Insert;
        link.table = u"appointment_treatment"_s;
        link.body = std::move(links);
        link.returning = Returning::None;
        context.run(link);
    }
    return stored;
}
