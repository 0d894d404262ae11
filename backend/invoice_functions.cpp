/*
 * Settles issued invoices by hand and saves an invoice together with its item rows. Both entry
 * points turn a JSON body into TableRequests and run them through the FunctionContext they are
 * given. The payment path reads each invoice, decides in code whether it may change and then
 * writes with a filter on what it read. The saving path writes the invoice first, because the
 * items need the id of the stored row.
 */
#include "backend/invoice_functions.h"

#include "backend/table_store.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A missing, null or non-string value gives the same empty text as a blank one, so callers need a
// single check: a numeric payment_reason is refused like an empty one.
QString trimmedText(const Row& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// The notes to store, or none when they must stay untouched.
std::optional<Row> notesWithReason(const Row& stored, const QString& reason, const QString& markedAt)
{
    // Null or blank notes start from this empty object, so the result then holds just the two
    // payment keys.
    Row object = Row::object();
    if (stored.is_string()) {
        const std::string text = stored.get<std::string>();
        if (!QString::fromStdString(text).trimmed().isEmpty()) {
            // With exceptions off, broken JSON yields a value that is no object, so the check
            // below turns away both "abc" and "[1]".
            object = Row::parse(text, nullptr, false);
            if (!object.is_object())
                return std::nullopt;
        }
    } else if (!stored.is_null()) {
        return std::nullopt;
    }
    object["manual_payment_reason"] = reason.toStdString();
    object["manual_payment_marked_at"] = markedAt.toStdString();
    // The column holds JSON as text, hence a string value and not a nested object.
    return Row(object.dump());
}

} // namespace

FunctionResponse markInvoicesPaid(FunctionContext& context, const Row& body)
{
    const Caller& caller = context.caller();
    if (!caller.service && !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    // A body that is no object ends up with an empty reason and is refused, so body.value below is
    // reached with an object.
    const QString reason = body.is_object() ? trimmedText(body.value("payment_reason", Row())) : QString();
    if (reason.isEmpty())
        return functionRefusal(400, u"payment_reason_required"_s);

    const Row ids = body.value("invoice_ids", Row::array());
    // Taken once, so all invoices of a call carry the same instant.
    const QString markedAt = instantText(context.nowMicros());
    qint64 updated = 0;
    if (ids.is_array()) {
        for (const Row& value : ids) {
            const std::optional<qint64> id = integerParam(value);
            if (!id)
                continue;
            TableRequest find;
            find.table = u"invoice"_s;
            find.columns = u"id,status,type,notes,deleted"_s;
            find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*id)});
            const TableResult found = context.run(find);
            if (found.rows.empty())
                continue;
            const Row& invoice = found.rows.front();
            if (invoice.value("deleted", Row(false)) == Row(true))
                continue;
            if (trimmedText(invoice.value("status", Row())).toLower() != u"issued"_s)
                continue;
            if (trimmedText(invoice.value("type", Row())).toLower() == u"storno"_s)
                continue;

            // The notes key is added only when there is a text to store; without it the update
            // leaves the column alone.
            Row changes{{"status", "paid"}};
            if (const std::optional<Row> notes = notesWithReason(invoice.value("notes", Row()), reason, markedAt))
                changes["notes"] = *notes;
            TableRequest write;
            write.method = TableMethod::Update;
            write.table = u"invoice"_s;
            write.body = std::move(changes);
            write.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*id)});
            // Compares with the status exactly as read, not with "issued": if it has changed
            // since, no row matches and nothing is counted.
            write.filters.push_back(Filter{u"status"_s, FilterOp::Eq, invoice["status"]});
            write.returning = Returning::List;
            updated += static_cast<qint64>(context.run(write).rows.size());
        }
    }
    return FunctionResponse{200, Row{{"ok", true}, {"updated", updated}}};
}

Row saveInvoiceWithItems(FunctionContext& context, const Row& params)
{
    const Row invoiceParam = params.is_object() ? params.value("p_invoice", Row()) : Row();
    if (!invoiceParam.is_object())
        throw BackendError(u"save_invoice_with_items: parameter \"p_invoice\" must be an object"_s, u"22023"_s);
    Row body = invoiceParam;
    // The id picks the row through the filter and must not be written as a column. A missing id,
    // or one without an integer value, leads to an insert.
    const std::optional<qint64> id = body.contains("id") ? integerParam(body.at("id")) : std::nullopt;
    body.erase("id");

    TableRequest write;
    write.table = u"invoice"_s;
    write.returning = Returning::List;
    if (id) {
        write.method = TableMethod::Update;
        write.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*id)});
        // The editor's precondition: the invoice as it read it; the items are replaced only after it held.
        if (const Row expected = params.value("p_expected_updated_at", Row()); !expected.is_null())
            write.expectedUpdatedAt = expected;
    } else {
        write.method = TableMethod::Insert;
    }
    write.body = std::move(body);
    TableResult written = context.run(write);
    // Thrown before the items are touched, so an update that matched nothing leaves them as they
    // were.
    if (written.rows.empty())
        throw BackendError(u"save_invoice_with_items: invoice %1 not found"_s.arg(id.value_or(0)), u"P0002"_s);
    Row invoice = std::move(written.rows.front());
    // Read from the stored row, since an insert learns its id only there.
    const std::optional<qint64> savedId = integerParam(invoice.value("id", Row()));
    if (!savedId)
        throw BackendError(u"save_invoice_with_items: the stored invoice has no id"_s, u"P0002"_s);
    Row items = replaceChildRowsOf(context, u"invoice_item"_s, *savedId, params.value("p_items", Row()));
    return Row{{"invoice", std::move(invoice)}, {"items", std::move(items)}};
}
