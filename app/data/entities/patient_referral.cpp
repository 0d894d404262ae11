#include "app/data/entities/patient_referral.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("patient_referral");

} // namespace

PatientReferral PatientReferral::fromJson(const Row& encryptedRow)
{
    const Row row = decryptEntityJson(kTable, encryptedRow);
    PatientReferral r;
    r.id = rd::optionalInt(row, "id").get();
    r.createdAt = rd::lenientTimestamp(row, "created_at").get();
    r.officeId = rd::strictInt(row, "office_id");
    r.patientId = rd::strictInt(row, "patient_id");
    r.name = rd::optionalText(row, "name").orDefault(QString());
    r.phone = rd::optionalText(row, "phone").get();
    r.email = rd::optionalText(row, "email").get();
    r.contacted = rd::flagWithDefault(row, "contacted", false);
    r.deleted = rd::flagWithDefault(row, "deleted", false);
    return r;
}

Row PatientReferral::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = wr::asIs(patientId);
    row["name"] = wr::asIs(name);
    row["phone"] = wr::asIs(phone);
    row["email"] = wr::asIs(email);
    row["contacted"] = wr::asIs(contacted);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}
