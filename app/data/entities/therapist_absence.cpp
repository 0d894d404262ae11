#include "app/data/entities/therapist_absence.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("therapist_absence");

} // namespace

TherapistAbsence TherapistAbsence::fromJson(const Row& encryptedRow, const Clock& clock)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    const DateTime epoch = DateTime::fromMicrosecondsSinceEpoch(0);
    TherapistAbsence a;
    a.id = rd::optionalInt(row, "id").get();
    a.therapistId = rd::optionalInt(row, "therapist_id").orDefault(0);
    a.officeId = rd::optionalInt(row, "office_id").orDefault(0);
    a.createdAt = rd::strictTimestamp(row, "created_at").orDefault(DateTime::now(clock));
    a.startDate = rd::strictTimestamp(row, "start_date").orDefault(epoch);
    a.endDate = rd::strictTimestamp(row, "end_date").orDefault(epoch);
    a.reason = rd::optionalText(row, "reason").orDefault(QString());
    a.status = rd::optionalText(row, "status").get();
    a.deleted = rd::flagWithDefault(row, "deleted", false);
    return a;
}

Row TherapistAbsence::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["therapist_id"] = wr::asIs(therapistId);
    row["office_id"] = wr::asIs(officeId);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["start_date"] = wr::utcTimestamp(startDate);
    row["end_date"] = wr::utcTimestamp(endDate);
    row["reason"] = wr::asIs(reason);
    row["status"] = wr::asIs(status);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

TherapistAbsence TherapistAbsence::copyWith(const Changes& c) const
{
    TherapistAbsence a = *this;
    a.startDate = keepOnNull(startDate, c.startDate);
    a.endDate = keepOnNull(endDate, c.endDate);
    a.reason = keepOnNull(reason, c.reason);
    a.status = c.status.applyTo(status);
    return a;
}
