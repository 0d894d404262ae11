/*
 * Describes the columns of a billing run once and lets both reading and writing run through that
 * description. fromJson and toJson only fetch it with tableOf and delegate, so a new column takes
 * a struct field and one entry in the list.
 */
#include "app/data/entities/gkv_billing_run.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<GkvBillingRun>& tableOf<GkvBillingRun>()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static thread-safe. The fallbacks repeat the struct's initial values, such as "created" for
    // status, so change both together.
    static const TableSpec<GkvBillingRun> description{QStringLiteral("gkv_billing_run"), {
        col(&GkvBillingRun::id, "id", u"id", ReadAs::optionalInt),
        col(&GkvBillingRun::officeId, "office_id", u"office_id", ReadAs::optionalInt.orNumber(0)),
        col(&GkvBillingRun::createdAt, "created_at", u"created_at", ReadAs::strictTimestamp.orNow(), WriteAs::utcTimestamp),
        col(&GkvBillingRun::insurerName, "insurer_name", u"insurer_name", ReadAs::optionalText.orEmpty()),
        col(&GkvBillingRun::insurerIk, "insurer_ik", u"insurer_ik", ReadAs::optionalText),
        col(&GkvBillingRun::prescriptionIds, "prescription_ids", u"prescription_ids", ReadAs::own(textListOrEmpty)),
        col(&GkvBillingRun::totalCents, "total_cents", u"total_cents", ReadAs::optionalInt.orNumber(0)),
        col(&GkvBillingRun::coPaymentCents, "co_payment_cents", u"co_payment_cents", ReadAs::optionalInt.orNumber(0)),
        col(&GkvBillingRun::status, "status", u"status", ReadAs::optionalText.orText(u"created")),
        col(&GkvBillingRun::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

// The clock is passed on for created_at, the one column that falls back to the current time.
GkvBillingRun GkvBillingRun::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<GkvBillingRun>().fromJson(row, clock);
}

Row GkvBillingRun::toJson() const
{
    return tableOf<GkvBillingRun>().toJson(*this);
}

QString GkvBillingRun::runNumber() const
{
    return QStringLiteral("GKV-") + (id ? QString::number(*id) : QStringLiteral("?"));
}
