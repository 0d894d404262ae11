#pragma once

// Database functions (rpc) and server functions (invoke) of the embedded backend: name -> handler with the
// caller's context. A handler runs inside one transaction; the table requests it makes through its context
// commit or roll back together, and their realtime events go out after the commit.

#include <functional>
#include <map>
#include <optional>

#include <QString>

#include "backend/caller.h"
#include "platform/backend/backend_client.h"
#include "platform/values/row.h"

class TableStore;

class FunctionContext {
public:
    FunctionContext(const Caller& caller, TableStore& tables, qint64 nowMicros, RowChanges& changes)
        : caller_(caller), tables_(tables), now_(nowMicros), changes_(changes)
    {
    }

    const Caller& caller() const { return caller_; }
    qint64 nowMicros() const { return now_; }
    // A table request as the caller: its row policy applies.
    TableResult run(const TableRequest& request);
    // A table request as the backend itself (no row policy), audited under the caller's actor headers.
    TableResult runAsService(const TableRequest& request);
    TableStore& tables() { return tables_; }

private:
    const Caller& caller_;
    TableStore& tables_;
    qint64 now_;
    RowChanges& changes_;
};

// A parameter as an integer: a JSON integer or a text of one; none for anything else.
std::optional<qint64> integerParam(const Row& value);
// A server function's refusal: `status` with {"ok": false, "error": error}.
FunctionResponse functionRefusal(int status, const QString& error);
// Whether the signed-in caller has a profile with the administrator role (or none) in practice `officeId`.
bool isAdministratorOf(FunctionContext& context, const Row& officeId);
// What a function answers that needs an outside service this backend does not have.
QString notAvailableLocallyMessage(const QString& name, const QString& service);

using DatabaseFunction = std::function<Row(FunctionContext& context, const Row& params)>;
using ServerFunction = std::function<FunctionResponse(FunctionContext& context, const Row& body)>;

class FunctionRegistry {
public:
    // With the built-in functions: `replace_child_rows`, `assign_public_invoice_number`, `merge_patients`,
    // `geocode_zip` (not available here), `revoke_device_session`, `accept_office_invitation_by_email`,
    // `get_lumrik_public_config`, `unlock_pin`, and the server functions this backend cannot run (they need an
    // outside service or a PDF engine), which answer that they are not available here.
    FunctionRegistry();

    void addDatabaseFunction(const QString& name, DatabaseFunction function);
    void addServerFunction(const QString& name, ServerFunction function);
    const DatabaseFunction* databaseFunction(const QString& name) const;
    const ServerFunction* serverFunction(const QString& name) const;

private:
    std::map<QString, DatabaseFunction> databaseFunctions_;
    std::map<QString, ServerFunction> serverFunctions_;
};
