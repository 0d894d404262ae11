#include "app/data/entities/gkv_billing_run.h"

#include "app/data/entities/row_rules.h"

namespace {

QStringList textListOrEmpty(const Row& row, const char* key)
{
    QStringList texts;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_array())
        return texts;
    for (const Row& element : *it)
        texts.append(textForm(element));
    return texts;
}

} // namespace

GkvBillingRun GkvBillingRun::fromJson(const Row& row, const Clock& clock)
{
    GkvBillingRun r;
    r.id = rd::optionalInt(row, "id").get();
    r.officeId = rd::optionalInt(row, "office_id").orDefault(0);
    r.createdAt = rd::strictTimestamp(row, "created_at").orDefault(DateTime::now(clock));
    r.insurerName = rd::optionalText(row, "insurer_name").orDefault(QString());
    r.insurerIk = rd::optionalText(row, "insurer_ik").get();
    r.prescriptionIds = textListOrEmpty(row, "prescription_ids");
    r.totalCents = rd::optionalInt(row, "total_cents").orDefault(0);
    r.coPaymentCents = rd::optionalInt(row, "co_payment_cents").orDefault(0);
    r.status = rd::optionalText(row, "status").orDefault(QStringLiteral("created"));
    r.deleted = rd::flagWithDefault(row, "deleted", false);
    return r;
}

Row GkvBillingRun::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["insurer_name"] = wr::asIs(insurerName);
    row["insurer_ik"] = wr::asIs(insurerIk);
    row["prescription_ids"] = wr::asIs(prescriptionIds);
    row["total_cents"] = wr::asIs(totalCents);
    row["co_payment_cents"] = wr::asIs(coPaymentCents);
    row["status"] = wr::asIs(status);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

QString GkvBillingRun::runNumber() const
{
    return QStringLiteral("GKV-") + (id ? QString::number(*id) : QStringLiteral("?"));
}
