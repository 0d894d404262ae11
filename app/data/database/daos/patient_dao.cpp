#include "app/data/database/daos/patient_dao.h"

#include "app/data/database/daos/column_values.h"

using namespace Qt::StringLiterals;

namespace {

Patient readRow(const SqlRow& row)
{
    Patient e;
    e.id = column::optionalInteger(row, u"id"_s);
    e.title = column::optionalText(row, u"title"_s);
    e.gender = column::optionalText(row, u"gender"_s);
    e.location = column::optionalText(row, u"location"_s);
    e.firstName = column::text(row, u"firstName"_s);
    e.lastName = column::text(row, u"lastName"_s);
    e.street = column::optionalText(row, u"street"_s);
    e.houseNumber = column::optionalText(row, u"houseNumber"_s);
    e.zip = column::optionalText(row, u"zip"_s);
    e.city = column::optionalText(row, u"city"_s);
    e.phoneNumber = column::optionalText(row, u"phoneNumber"_s);
    e.email = column::optionalText(row, u"email"_s);
    e.notes = column::optionalText(row, u"notes"_s);
    e.insuranceType = column::optionalText(row, u"insuranceType"_s);
    e.availability = column::optionalText(row, u"availability"_s);
    e.therapistId = column::optionalInteger(row, u"therapistId"_s);
    e.birthDate = column::optionalInstant(row, u"birthDate"_s);
    e.officeId = column::integer(row, u"officeId"_s);
    e.doctor = column::optionalText(row, u"doctor"_s);
    e.insuranceCompany = column::optionalText(row, u"insuranceCompany"_s);
    e.insuranceNumber = column::optionalText(row, u"insuranceNumber"_s);
    e.insurerId = column::optionalInteger(row, u"insurer_id"_s);
    e.insuredStatus = column::optionalText(row, u"insured_status"_s);
    e.coPaymentExempt = column::flag(row, u"co_payment_exempt"_s);
    e.coPaymentExemptUntil = column::optionalInstant(row, u"co_payment_exempt_until"_s);
    e.beihilfe = column::flag(row, u"beihilfe"_s);
    e.insuredPerson = column::optionalText(row, u"insured_person"_s);
    e.imageUrl = column::optionalText(row, u"image_url"_s);
    e.previousNames = column::optionalText(row, u"previous_names"_s);
    e.createdAt = column::optionalInstant(row, u"created_at"_s);
    e.preferredTherapistGender = column::optionalText(row, u"preferred_therapist_gender"_s);
    e.birthdayGreetingsEnabled = column::flag(row, u"birthday_greetings_enabled"_s);
    e.appointmentRemindersEnabled = column::flag(row, u"appointment_reminders_enabled"_s);
    e.reviewRequestsEnabled = column::flag(row, u"review_requests_enabled"_s);
    e.recallEmailsEnabled = column::flag(row, u"recall_emails_enabled"_s);
    e.newsletterEnabled = column::flag(row, u"newsletter_enabled"_s);
    e.postalDispatch = column::flag(row, u"postal_dispatch"_s);
    e.anamnesisFormId = column::optionalInteger(row, u"anamnesis_form_id"_s);
    e.salutation = column::optionalText(row, u"salutation"_s);
    e.deleted = column::flag(row, u"deleted"_s);
    return e;
}

void writeRow(const Patient& e, SqlArgs& values)
{
    values.reserve(40);
    values.push_back(column::of(e.id));
    values.push_back(column::of(e.title));
    values.push_back(column::of(e.gender));
    values.push_back(column::of(e.location));
    values.push_back(column::of(e.firstName));
    values.push_back(column::of(e.lastName));
    values.push_back(column::of(e.street));
    values.push_back(column::of(e.houseNumber));
    values.push_back(column::of(e.zip));
    values.push_back(column::of(e.city));
    values.push_back(column::of(e.phoneNumber));
    values.push_back(column::of(e.email));
    values.push_back(column::of(e.notes));
    values.push_back(column::of(e.insuranceType));
    values.push_back(column::of(e.availability));
    values.push_back(column::of(e.therapistId));
    values.push_back(column::of(e.birthDate));
    values.push_back(column::of(e.officeId));
    values.push_back(column::of(e.doctor));
    values.push_back(column::of(e.insuranceCompany));
    values.push_back(column::of(e.insuranceNumber));
    values.push_back(column::of(e.insurerId));
    values.push_back(column::of(e.insuredStatus));
    values.push_back(column::of(e.coPaymentExempt));
    values.push_back(column::of(e.coPaymentExemptUntil));
    values.push_back(column::of(e.beihilfe));
    values.push_back(column::of(e.insuredPerson));
    values.push_back(column::of(e.imageUrl));
    values.push_back(column::of(e.previousNames));
    values.push_back(column::of(e.createdAt));
    values.push_back(column::of(e.preferredTherapistGender));
    values.push_back(column::of(e.birthdayGreetingsEnabled));
    values.push_back(column::of(e.appointmentRemindersEnabled));
    values.push_back(column::of(e.reviewRequestsEnabled));
    values.push_back(column::of(e.recallEmailsEnabled));
    values.push_back(column::of(e.newsletterEnabled));
    values.push_back(column::of(e.postalDispatch));
    values.push_back(column::of(e.anamnesisFormId));
    values.push_back(column::of(e.salutation));
    values.push_back(column::of(e.deleted));
}

DaoStatements statements()
{
    return {
        .getAll = u"SELECT * FROM patient WHERE deleted = 0"_s,
        .observeAllIncludingDeleted = u"SELECT * FROM patient"_s,
        .observeById = u"SELECT * FROM patient WHERE id = ?1 AND deleted = 0"_s,
        .deleteById = u"DELETE FROM patient WHERE id = ?1"_s,
        .deleteByIdsStart = u"DELETE FROM patient WHERE id IN ("_s,
    };
}

} // namespace

const TableMapping<Patient>& PatientDao::mapping()
{
    static const TableMapping<Patient> instance{
        u"patient"_s,
        {u"id"_s, u"title"_s, u"gender"_s, u"location"_s, u"firstName"_s, u"lastName"_s, u"street"_s,
         u"houseNumber"_s, u"zip"_s, u"city"_s, u"phoneNumber"_s, u"email"_s, u"notes"_s, u"insuranceType"_s,
         u"availability"_s, u"therapistId"_s, u"birthDate"_s, u"officeId"_s, u"doctor"_s, u"insuranceCompany"_s,
         u"insuranceNumber"_s, u"insurer_id"_s, u"insured_status"_s, u"co_payment_exempt"_s,
         u"co_payment_exempt_until"_s, u"beihilfe"_s, u"insured_person"_s, u"image_url"_s, u"previous_names"_s,
         u"created_at"_s, u"preferred_therapist_gender"_s, u"birthday_greetings_enabled"_s,
         u"appointment_reminders_enabled"_s, u"review_requests_enabled"_s, u"recall_emails_enabled"_s,
         u"newsletter_enabled"_s, u"postal_dispatch"_s, u"anamnesis_form_id"_s, u"salutation"_s, u"deleted"_s},
        writeRow,
        readRow,
    };
    return instance;
}

PatientDao::PatientDao(const std::shared_ptr<SqliteConnection>& database,
                       const std::shared_ptr<ChangeListener>& changeListener)
    : EntityDao(database, changeListener, mapping(), statements())
{
}

PatientDao::~PatientDao() = default;

QCoro::Task<std::vector<Patient>> PatientDao::getByIds(std::vector<qint64> ids)
{
    co_return queryAdapter_.queryListSync(u"SELECT * FROM patient WHERE id IN ("_s + numberedPlaceholders(ids.size()) +
                                              u") AND deleted = 0"_s,
                                          mapping_.read, idArgs(ids));
}

LUMRIK_DAO_INSTANTIATE(Entity, Patient);
