#pragma once

// Database functions (rpc) and server functions (invoke): name -> handler with the caller's context. A
// handler runs inside one transaction; the table requests it makes through its context commit or roll back
// together, and their realtime events go out after the commit. The same handlers run on the embedded
// backend and on the practice server (there on a worker thread with a connection of its own, so a handler
// touches nothing but its context and parameters).

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "backend/backend_catalogue.h"
#include "backend/caller.h"
#include "backend/mail_function.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/server_function_host.h"
#include "platform/values/row.h"

class LocalStorage;
class TableStore;

// What the table requests of a function run against: the embedded backend's tables inside its
// transaction, or the practice server inside the caller's transaction. Handlers see only this, so one
// handler runs on both.
class FunctionTables {
public:
    virtual ~FunctionTables() = default;
    virtual const BackendCatalogue& catalogue() const = 0;
    // The table definition; BackendError "42P01" when the catalogue does not know it.
    const TableDef& tableNamed(const QString& name) const;
    // One table request as `caller` (its row policy applies unless it is the service).
    virtual TableResult run(const Caller& caller, const TableRequest& request) = 0;
    // Storage objects as `caller` (its storage rights apply); the bytes as they are stored.
    virtual void upload(const Caller& caller, const QString& bucket, const QString& path, const QByteArray& bytes) = 0;
    virtual QByteArray download(const Caller& caller, const QString& bucket, const QString& path) = 0;
    // An audit row "reveal" for `row` of `table` under the caller's actor: something secret of it was shown.
    virtual void recordReveal(const Caller& caller, const QString& table, const Row& row) = 0;
};

class FunctionContext {
public:
    // A handler of the embedded backend, writing into `changes` for the realtime feed.
    FunctionContext(const Caller& caller, TableStore& tables, qint64 nowMicros, RowChanges& changes,
                    LocalStorage* storage = nullptr);
    FunctionContext(const Caller& caller, FunctionTables& tables, qint64 nowMicros);
    ~FunctionContext();
    FunctionContext(const FunctionContext&) = delete;
    FunctionContext& operator=(const FunctionContext&) = delete;

    const Caller& caller() const { return caller_; }
    qint64 nowMicros() const { return now_; }
    // A table request as the caller: its row policy applies.
    TableResult run(const TableRequest& request);
    // A table request as the backend itself (no row policy), audited under the caller's actor headers.
    // The practice server refuses it ("42501"): what needs more than the caller's rights lives in the
    // database there.
    TableResult runAsService(const TableRequest& request);
    // A storage object written or read as the caller (an existing object is replaced). Unlike the table
    // requests these do not roll back with the transaction.
    void upload(const QString& bucket, const QString& path, const QByteArray& bytes);
    QByteArray download(const QString& bucket, const QString& path);
    FunctionTables& tables() { return *tables_; }

private:
    const Caller& caller_;
    std::unique_ptr<FunctionTables> ownTables_;
    FunctionTables* tables_;
    qint64 now_;
};

// A parameter as an integer: a JSON integer or a text of one; none for anything else.
std::optional<qint64> integerParam(const Row& value);
// A server function's refusal: `status` with {"ok": false, "error": error}.
FunctionResponse functionRefusal(int status, const QString& error);
// Whether the signed-in caller has a profile with the administrator role (or none) in practice `officeId`.
bool isAdministratorOf(FunctionContext& context, const Row& officeId);
// Whether the signed-in caller's role in practice `officeId` holds `right` (a key of role_rights.h, or
// role_rights::adminOnly), with the practice's stored deviations; the service holds every right.
bool holdsRight(FunctionContext& context, const Row& officeId, const QString& right);
// BackendError "42501" naming `function` unless holdsRight.
void requireRight(FunctionContext& context, const Row& officeId, const QString& right, const QString& function);
// Makes the rows of child table `table` under `parentId` exactly `rows` (a list of objects, or null for
// none) as the caller, and answers the inserted rows. BackendError "22023" for a table without a parent
// column, a row that is no object or one that names another parent.
Row replaceChildRowsOf(FunctionContext& context, const QString& table, qint64 parentId, const Row& rows);
// What a function answers that needs an outside service this backend does not have.
QString notAvailableLocallyMessage(const QString& name, const QString& service);

// A practice's invoice number as it is printed: "R", year and month of `atMicros` in local time, and the
// practice's running counter of five digits ("R2612-00108"). The counter runs on across months.
QString practiceInvoiceNumber(qint64 counter, qint64 atMicros);
// The "not available" message of a server function this backend cannot run; none for any other name.
std::optional<QString> unavailableFunctionMessage(const QString& name);

using DatabaseFunction = std::function<Row(FunctionContext& context, const Row& params)>;

class FunctionRegistry {
public:
    // With the built-in functions: `replace_child_rows`, `assign_public_invoice_number`, `merge_patients`,
    // `delete_prescription`, `create_appointment_series`,
    // `geocode_zip` (not available here), `revoke_device_session`, `accept_office_invitation_by_email`,
    // `get_lumrik_public_config`, `unlock_pin`, `mark_invoices_paid`, `create_local_office_user`,
    // `seed_accident_insurers`, `save_invoice_with_items`, `delete_own_account` (refused
    // unless the backend replaces it with one that reaches its logins), and the server functions this backend cannot run (they need an
    // outside service or a PDF engine), which answer that they are not available here.
    FunctionRegistry();

    void addDatabaseFunction(const QString& name, DatabaseFunction function);
    void addServerFunction(const QString& name, ServerFunction function);
    const DatabaseFunction* databaseFunction(const QString& name) const;
    const ServerFunction* serverFunction(const QString& name) const;
    // A mail function takes the place of a server function of the same name.
    void addMailFunction(const QString& name, MailFunction function);
    const MailFunction* mailFunction(const QString& name) const;

private:
    std::map<QString, DatabaseFunction> databaseFunctions_;
    std::map<QString, ServerFunction> serverFunctions_;
    std::map<QString, MailFunction> mailFunctions_;
};
