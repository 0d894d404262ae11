#include "backend/function_registry.h"

#include <optional>
#include <set>
#include <string>

#include <QDateTime>

#include "backend/access_functions.h"
#include "backend/accident_insurer_functions.h"
#include "backend/account_functions.h"
#include "backend/invoice_functions.h"
#include "backend/appointment_functions.h"
#include "backend/patient_functions.h"
#include "backend/prescription_functions.h"
#include "backend/local_storage.h"
#include "backend/role_rights.h"
#include "backend/table_store.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

std::optional<qint64> integerParam(const Row& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 number = rowString(value).trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

FunctionResponse functionRefusal(int status, const QString& error)
{
    return FunctionResponse{status, Row{{"ok", false}, {"error", error.toStdString()}}};
}

bool isAdministratorOf(FunctionContext& context, const Row& officeId)
{
    // The one rule of who administers a practice (no role or an unknown one counts as administrator).
    if (!context.caller().userId || officeId.is_null())
        return false;
    return holdsRight(context, officeId, role_rights::adminOnly);
}

bool holdsRight(FunctionContext& context, const Row& officeId, const QString& right)
{
    const Caller& caller = context.caller();
    if (caller.service)
        return true;
    if (!caller.userId || !officeId.is_number_integer())
        return false;
    TableRequest profiles;
    profiles.table = u"user_profile"_s;
    profiles.columns = u"role,deleted"_s;
    profiles.filters.push_back(Filter{u"uuid"_s, FilterOp::Eq, rowValue(*caller.userId)});
    profiles.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, officeId});
    std::vector<role_rights::Role> roles;
    for (const Row& profile : context.run(profiles).rows) {
        if (profile.value("deleted", Row()) != Row(true))
            roles.push_back(role_rights::roleOf(profile.value("role", Row())));
    }
    if (roles.empty())
        return false;
    TableRequest practice;
    practice.table = u"office"_s;
    practice.columns = u"role_permissions"_s;
    practice.filters.push_back(Filter{u"id"_s, FilterOp::Eq, officeId});
    const std::vector<Row> rows = context.run(practice).rows;
    const Row stored = rows.empty() ? Row() : rows.front().value("role_permissions", Row());
    return role_rights::allowed(roles, stored, {right});
}

void requireRight(FunctionContext& context, const Row& officeId, const QString& right, const QString& function)
{
    if (!holdsRight(context, officeId, right))
        throw BackendError(u"%1: the role in this practice lacks the right \"%2\""_s.arg(function, right), u"42501"_s);
}

QString notAvailableLocallyMessage(const QString& name, const QString& service)
{
    return u"Die Funktion \"%1\" ist im lokalen Betrieb nicht verfügbar: sie braucht einen externen Dienst (%2)."_s.arg(
        name, service);
}

QString practiceInvoiceNumber(qint64 counter, qint64 atMicros)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(atMicros / 1000, Qt::UTC).toLocalTime().date();
    return u"R%1%2-%3"_s.arg(day.year() % 100, 2, 10, QChar(u'0'))
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(counter, 5, 10, QChar(u'0'));
}

namespace {

[[noreturn]] void invalidParameter(const QString& message)
{
    throw BackendError(message, u"22023"_s);
}

QString textParam(const Row& params, const char* key)
{
    const Row value = params.is_object() ? params.value(key, Row()) : Row();
    if (!value.is_string())
        invalidParameter(u"replace_child_rows: parameter \"%1\" must be a text"_s.arg(QString::fromLatin1(key)));
    return rowString(value);
}

// Replaces every row of `p_table` whose parent column is `p_parent_id` by `p_rows`, in one step, and answers
// the inserted rows with their new ids. Only the declared parent column of a child or link table may be
// used, and the caller's row policy applies to what is deleted and inserted.
Row replaceChildRows(FunctionContext& context, const Row& params)
{
    const QString tableName = textParam(params, "p_table");
    const QString parentColumn = textParam(params, "p_parent_column");
    const TableDef& table = context.tables().tableNamed(tableName);
    if (table.parentColumn.isEmpty())
        invalidParameter(u"replace_child_rows: table \"%1\" has no parent column"_s.arg(table.name));
    if (parentColumn != table.parentColumn)
        invalidParameter(u"replace_child_rows: \"%1\" is not the parent column of \"%2\""_s.arg(parentColumn.left(80),
                                                                                                   table.name));
    const std::optional<qint64> parentId = integerParam(params.value("p_parent_id", Row()));
    if (!parentId)
        invalidParameter(u"replace_child_rows: parameter \"p_parent_id\" must be an integer"_s);
    return replaceChildRowsOf(context, table.name, *parentId, params.value("p_rows", Row()));
}

// The practice's next public invoice number for an invoice that has none: `invoice_number_next` (1 when
// unset) in the printed form of practiceInvoiceNumber, written to the invoice while the counter moves on by
// one, both in this one transaction. An invoice that has a number keeps it and uses none. The counter moves by a compare-and-set
// update of the practice row, the first write: a backend that runs transactions side by side locks the row
// with it, and a caller that lost the race changes no row and starts over. Only with that lock held is the
// invoice read again and written, so a number another caller gave it meanwhile is seen, the counter is put
// back and that number is the answer. So no number is given twice or skipped, and no invoice renumbered.
Row assignPublicInvoiceNumber(FunctionContext& context, const Row& params)
{
    constexpr int kAttempts = 20;
    const std::optional<qint64> invoiceId = integerParam(params.is_object() ? params.value("p_invoice_id", Row()) : Row());
    if (!invoiceId)
        invalidParameter(u"assign_public_invoice_number: parameter \"p_invoice_id\" must be an integer"_s);

    // As the caller: an invoice of another practice is as unknown as a missing one.
    const auto readInvoice = [&] {
        TableRequest find;
        find.table = u"invoice"_s;
        find.columns = u"id, office_id, public_invoice_number"_s;
        find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*invoiceId)});
        const TableResult found = context.run(find);
        if (found.rows.empty())
            throw BackendError(u"assign_public_invoice_number: invoice %1 not found"_s.arg(*invoiceId), u"P0002"_s);
        return found.rows.front();
    };
    const auto assignedNumber = [](const Row& invoice) -> std::optional<Row> {
        const Row number = invoice.value("public_invoice_number", Row());
        if (number.is_string() && !rowString(number).trimmed().isEmpty())
            return number;
        return std::nullopt;
    };
    const auto setCounter = [&](const Row& officeId, Row value, const Row& expected) {
        TableRequest update;
        update.method = TableMethod::Update;
        update.table = u"office"_s;
        update.body = Row{{"invoice_number_next", std::move(value)}};
        update.filters.push_back(Filter{u"id"_s, FilterOp::Eq, officeId});
        update.filters.push_back(expected.is_null() ? Filter{u"invoice_number_next"_s, FilterOp::Is, Row()}
                                                    : Filter{u"invoice_number_next"_s, FilterOp::Eq, expected});
        return !context.run(update).rows.empty();
    };

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Row invoice = readInvoice();
        if (const std::optional<Row> existing = assignedNumber(invoice))
            return *existing;
        const Row officeId = invoice.value("office_id", Row());

        TableRequest findOffice;
        findOffice.table = u"office"_s;
        findOffice.columns = u"id, invoice_number_next"_s;
        findOffice.filters.push_back(Filter{u"id"_s, FilterOp::Eq, officeId});
        const TableResult offices = context.run(findOffice);
        if (offices.rows.empty())
            throw BackendError(u"assign_public_invoice_number: the practice of invoice %1 not found"_s.arg(*invoiceId),
                               u"P0002"_s);
        const Row counter = offices.rows.front().value("invoice_number_next", Row());
        qint64 number = counter.is_number_integer() ? counter.get<qint64>() : 1; // unset starts at 1
        // The counter may have been set back below numbers already given: never give one twice.
        TableRequest given;
        given.table = u"invoice"_s;
        given.columns = u"public_invoice_number"_s;
        given.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, officeId});
        std::set<std::string> taken;
        for (const Row& row : context.run(given).rows) {
            const Row text = row.value("public_invoice_number", Row());
            if (text.is_string())
                taken.insert(text.get<std::string>());
        }
        while (taken.count(practiceInvoiceNumber(number, context.nowMicros()).toStdString()))
            ++number;
        if (!setCounter(officeId, Row(number + 1), counter))
            continue; // another caller took this number first

        // The practice row is ours now: what the invoice holds is final.
        if (const std::optional<Row> existing = assignedNumber(readInvoice())) {
            setCounter(officeId, counter, Row(number + 1));
            return *existing;
        }
        const std::string text = practiceInvoiceNumber(number, context.nowMicros()).toStdString();
        TableRequest write;
        write.method = TableMethod::Update;
        write.table = u"invoice"_s;
        write.body = Row{{"public_invoice_number", text}};
        write.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*invoiceId)});
        write.returning = Returning::None;
        context.run(write);
        return Row(text);
    }
    throw BackendError(u"assign_public_invoice_number: the invoice counter stayed busy"_s, u"40001"_s);
}

FunctionResponse answer(int status, Row data)
{
    return FunctionResponse{status, std::move(data)};
}

// Asks a device of the caller's practice to sign out: sets `sign_out_requested_at` on its row, which the
// device acts on at its next heartbeat or through the realtime update of its row. Sessions are not tied to
// devices here, so none is revoked on the spot and the answer says so.
FunctionResponse revokeDeviceSession(FunctionContext& context, const Row& body)
{
    const Caller& caller = context.caller();
    if (!caller.service && !caller.isSignedIn())
        return functionRefusal(401, u"Nicht angemeldet."_s);
    const std::optional<qint64> deviceId = body.is_object() ? integerParam(body.value("device_id", Row())) : std::nullopt;
    if (!deviceId)
        return functionRefusal(400, u"device_id fehlt oder ist ungültig."_s);

    TableRequest find;
    find.table = u"office_device"_s;
    find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*deviceId)});
    const TableResult found = context.run(find);
    if (found.rows.empty())
        return functionRefusal(404, u"Gerät nicht gefunden."_s);
    const Row& device = found.rows.front();

    if (!caller.service && !isAdministratorOf(context, device.value("office_id", Row())))
        return functionRefusal(403, u"Nur Administratoren dürfen Geräte abmelden."_s);

    TableRequest request;
    request.method = TableMethod::Update;
    request.table = u"office_device"_s;
    request.body = Row{{"sign_out_requested_at", instantText(context.nowMicros()).toStdString()}};
    request.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(*deviceId)});
    request.returning = Returning::None;
    context.run(request);
    return answer(200, Row{{"ok", true}, {"sessions_revoked", false}});
}

struct UnavailableFunction {
    const char* name;
    const char* service;
};

// Server functions that need a service outside this machine or a tool this backend does not have.
const UnavailableFunction unavailableFunctions[] = {
    {"gemini_scan", "KI-Dienst"},
    {"gemini_detect_mirror", "KI-Dienst"},
    {"gemini_text", "KI-Dienst"},
    {"gemini_avatar", "KI-Dienst"},
    {"help_assistant", "KI-Dienst"},
    {"generate_chart_spec", "KI-Dienst"},
    {"analyze_anamnesis_form", "KI-Dienst"},
    {"verify_signature", "KI-Dienst"},
    {"map_patient_import_columns", "KI-Dienst"},
    {"lookup_address", "Adresssuche"},
    {"send_invoice_email", "E-Mail-Versand"},
    {"send_partial_payment_notice", "E-Mail-Versand"},
    {"send_new_appointments_email", "E-Mail-Versand"},
    {"send_prescription_scan_email", "E-Mail-Versand"},
    {"send_pending_email", "E-Mail-Versand"},
    {"retry_failed_email", "E-Mail-Versand"},
    {"send_selection_email", "E-Mail-Versand"},
    {"send_appointment_change_emails", "E-Mail-Versand"},
    {"run_mail_jobs", "E-Mail-Versand"},
    // The patient's own link leads to a questionnaire page on the public web.
    {"create_form_token", "öffentliche Fragebogen-Seite"},
    {"fetch_bank_transactions", "Bankanbindung"},
    {"disconnect_bank_account", "Bankanbindung"},
    {"connect_email_domain", "DNS-Einrichtung"},
    {"setup_email_domain_cloudflare", "DNS-Einrichtung"},
    {"verify_email_domain", "DNS-Einrichtung"},
    {"disconnect_email_domain", "DNS-Einrichtung"},
    // Flattening needs a PDF engine this backend does not have; the caller then files the original.
    {"flatten_pdf", "PDF-Verarbeitung"},
    // The therapists' calendar feeds are served by a web function outside this application.
    {"calendar_feed", "Kalender-Feed"},
};

} // namespace

Row replaceChildRowsOf(FunctionContext& context, const QString& tableName, qint64 parentId, const Row& rowsParam)
{
    const TableDef& table = context.tables().tableNamed(tableName);
    if (table.parentColumn.isEmpty())
        invalidParameter(u"replace_child_rows: table \"%1\" has no parent column"_s.arg(table.name));
    if (!rowsParam.is_null() && !rowsParam.is_array())
        invalidParameter(u"replace_child_rows: parameter \"p_rows\" must be a list"_s);

    const std::string parentKey = table.parentColumn.toStdString();
    Row rows = Row::array();
    if (rowsParam.is_array()) {
        for (Row row : rowsParam) {
            if (!row.is_object())
                invalidParameter(u"replace_child_rows: every row must be an object"_s);
            row.erase("id"); // new rows get new ids
            if (row.contains(parentKey) && !row.at(parentKey).is_null() && integerParam(row.at(parentKey)) != parentId)
                invalidParameter(u"replace_child_rows: a row belongs to another parent"_s);
            row[parentKey] = parentId;
            rows.push_back(std::move(row));
        }
    }

    TableRequest remove;
    remove.method = TableMethod::Delete;
    remove.table = table.name;
    remove.filters.push_back(Filter{table.parentColumn, FilterOp::Eq, Row(parentId)});
    remove.returning = Returning::None;
    context.run(remove);

    Row inserted = Row::array();
    if (!rows.empty()) {
        TableRequest insert;
        insert.method = TableMethod::Insert;
        insert.table = table.name;
        insert.body = std::move(rows);
        insert.returning = Returning::List;
        for (Row& row : context.run(insert).rows)
            inserted.push_back(std::move(row));
    }
    return inserted;
}


namespace {

// The embedded backend's tables inside the handler's transaction.
class LocalFunctionTables final : public FunctionTables {
public:
    LocalFunctionTables(TableStore& store, qint64 now, RowChanges& changes, LocalStorage* storage)
        : store_(store), storage_(storage), now_(now), changes_(changes)
    {
    }
    const BackendCatalogue& catalogue() const override { return store_.catalogue(); }
    TableResult run(const Caller& caller, const TableRequest& request) override
    {
        return store_.execute(caller, request, now_, changes_);
    }
    void upload(const Caller& caller, const QString& bucket, const QString& path, const QByteArray& bytes) override
    {
        UploadOptions options;
        options.upsert = true;
        storageOrRefusal().upload(caller, bucket, path, bytes, options);
    }
    QByteArray download(const Caller& caller, const QString& bucket, const QString& path) override
    {
        return storageOrRefusal().download(caller, bucket, path);
    }
    void recordReveal(const Caller& caller, const QString& table, const Row& row) override
    {
        store_.recordReveal(caller, store_.tableNamed(table), row, now_);
    }

private:
    LocalStorage& storageOrRefusal() const
    {
        if (!storage_)
            throw BackendError(u"storage is not available to this function"_s, u"500"_s);
        return *storage_;
    }

    TableStore& store_;
    LocalStorage* storage_;
    qint64 now_;
    RowChanges& changes_;
};

} // namespace

const TableDef& FunctionTables::tableNamed(const QString& name) const
{
    const TableDef* table = catalogue().table(name);
    if (!table)
        throw BackendError(u"relation \"public.%1\" does not exist"_s.arg(name), u"42P01"_s);
    return *table;
}

FunctionContext::FunctionContext(const Caller& caller, TableStore& tables, qint64 nowMicros, RowChanges& changes,
                                 LocalStorage* storage)
    : caller_(caller), ownTables_(std::make_unique<LocalFunctionTables>(tables, nowMicros, changes, storage)),
      tables_(ownTables_.get()), now_(nowMicros)
{
}

FunctionContext::FunctionContext(const Caller& caller, FunctionTables& tables, qint64 nowMicros)
    : caller_(caller), tables_(&tables), now_(nowMicros)
{
}

FunctionContext::~FunctionContext() = default;

TableResult FunctionContext::run(const TableRequest& request)
{
    return tables_->run(caller_, request);
}

TableResult FunctionContext::runAsService(const TableRequest& request)
{
    Caller service = Caller::serviceRole();
    service.headers = caller_.headers;
    return tables_->run(service, request);
}

void FunctionContext::upload(const QString& bucket, const QString& path, const QByteArray& bytes)
{
    tables_->upload(caller_, bucket, path, bytes);
}

QByteArray FunctionContext::download(const QString& bucket, const QString& path)
{
    return tables_->download(caller_, bucket, path);
}

FunctionRegistry::FunctionRegistry()
{
    addDatabaseFunction(u"replace_child_rows"_s, replaceChildRows);
    addDatabaseFunction(u"assign_public_invoice_number"_s, assignPublicInvoiceNumber);
    addDatabaseFunction(u"merge_patients"_s, mergePatients);
    addDatabaseFunction(u"delete_prescription"_s, deletePrescription);
    addDatabaseFunction(u"create_appointment_series"_s, createAppointmentSeries);
    addDatabaseFunction(u"geocode_zip"_s, geocodeZip);
    addServerFunction(u"revoke_device_session"_s, revokeDeviceSession);
    addDatabaseFunction(u"accept_office_invitation_by_email"_s, acceptOfficeInvitationByEmail);
    addDatabaseFunction(u"get_lumrik_public_config"_s, getPublicConfig);
    addServerFunction(u"unlock_pin"_s, unlockPin);
    addServerFunction(u"mark_invoices_paid"_s, markInvoicesPaid);
    addDatabaseFunction(u"save_invoice_with_items"_s, saveInvoiceWithItems);
    addDatabaseFunction(u"create_local_office_user"_s, createLocalOfficeUser);
    addDatabaseFunction(u"seed_accident_insurers"_s, seedAccidentInsurers);
    // Needs the backend's logins: the embedded backend replaces it.
    addServerFunction(u"delete_own_account"_s, [](FunctionContext&, const Row&) {
        return functionRefusal(501, u"Das Löschen des eigenen Kontos ist mit diesem Server nicht möglich. Bitte wende "
                                    "dich an den Betreiber."_s);
    });
    // No bank interface is configured on this backend: the caller shows exactly that.
    addServerFunction(u"connect_bank_account"_s, [](FunctionContext&, const Row&) {
        return functionRefusal(503, u"bank_api_not_configured"_s);
    });
    for (const UnavailableFunction& function : unavailableFunctions) {
        const QString name = QString::fromLatin1(function.name);
        const QString message = notAvailableLocallyMessage(name, QString::fromUtf8(function.service));
        addServerFunction(name, [message](FunctionContext&, const Row&) { return functionRefusal(503, message); });
    }
}

void FunctionRegistry::addDatabaseFunction(const QString& name, DatabaseFunction function)
{
    databaseFunctions_[name] = std::move(function);
}

void FunctionRegistry::addServerFunction(const QString& name, ServerFunction function)
{
    serverFunctions_[name] = std::move(function);
}

const DatabaseFunction* FunctionRegistry::databaseFunction(const QString& name) const
{
    const auto found = databaseFunctions_.find(name);
    return found == databaseFunctions_.end() ? nullptr : &found->second;
}

const ServerFunction* FunctionRegistry::serverFunction(const QString& name) const
{
    const auto found = serverFunctions_.find(name);
    return found == serverFunctions_.end() ? nullptr : &found->second;
}

void FunctionRegistry::addMailFunction(const QString& name, MailFunction function)
{
    mailFunctions_[name] = std::move(function);
}

const MailFunction* FunctionRegistry::mailFunction(const QString& name) const
{
    const auto found = mailFunctions_.find(name);
    return found == mailFunctions_.end() ? nullptr : &found->second;
}

std::optional<QString> unavailableFunctionMessage(const QString& name)
{
    for (const UnavailableFunction& function : unavailableFunctions) {
        if (name == QLatin1String(function.name))
            return notAvailableLocallyMessage(name, QString::fromUtf8(function.service));
    }
    return std::nullopt;
}
