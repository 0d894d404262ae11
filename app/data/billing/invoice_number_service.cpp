/*
 * Asks the backend for an invoice's public number in one remote call and turns the answer into an
 * optional text. An error, a null and a blank answer all end as no value, so a caller cannot tell
 * them apart from the result.
 */
#include "app/data/billing/invoice_number_service.h"

#include <exception>

#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/values/row.h"

using namespace Qt::StringLiterals;

InvoiceNumberServiceImpl::InvoiceNumberServiceImpl(std::shared_ptr<BackendClient> client) : client_(std::move(client))
{
}

QCoro::Task<std::optional<QString>> InvoiceNumberServiceImpl::assign(qint64 invoiceId)
{
    Row answer;
    try {
        // The client is shared, so it outlives the call even if this service goes first.
        const std::shared_ptr<BackendClient> client = client_;
        QCoro::Task<Row> call = client->rpc(u"assign_public_invoice_number"_s, Row{{"p_invoice_id", invoiceId}});
        answer = co_await call;
    } catch (...) {
        devLog(u"❌ assign_public_invoice_number: "_s + describeError(std::current_exception()));
        co_return std::nullopt;
    }
    if (answer.is_null())
        co_return std::nullopt;
    // An answer that is not a JSON string, such as a plain number, is accepted by its text form.
    const QString number = (answer.is_string() ? rowString(answer) : textForm(answer)).trimmed();
    if (number.isEmpty())
        co_return std::nullopt;
    co_return number;
}
