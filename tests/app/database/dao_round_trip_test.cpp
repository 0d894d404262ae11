// Every entity survives the local table: insertOrUpdate, then reading all rows back, gives the same entity
// field by field (its backend row and every column value).
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/data/crypto/field_crypto.h"
#include "app/data/database/app_database.h"
#include "app/data/database/daos/accident_insurer_dao.h"
#include "app/data/database/daos/anamnesis_form_dao.h"
#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/appointment_heilpraktiker_item_dao.h"
#include "app/data/database/daos/appointment_treatment_dao.h"
#include "app/data/database/daos/bank_transaction_dao.h"
#include "app/data/database/daos/calendar_day_note_dao.h"
#include "app/data/database/daos/complaint_dao.h"
#include "app/data/database/daos/email_template_dao.h"
#include "app/data/database/daos/gkv_billing_run_dao.h"
#include "app/data/database/daos/gkv_tariff_dao.h"
#include "app/data/database/daos/health_insurer_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_dao.h"
#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/invoice_dao.h"
#include "app/data/database/daos/invoice_item_dao.h"
#include "app/data/database/daos/letter_dispatch_dao.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/office_document_dao.h"
#include "app/data/database/daos/office_invitation_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/patient_image_dao.h"
#include "app/data/database/daos/patient_referral_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/database/daos/prescription_dao.h"
#include "app/data/database/daos/prescription_treatment_dao.h"
#include "app/data/database/daos/room_dao.h"
#include "app/data/database/daos/sent_email_dao.h"
#include "app/data/database/daos/therapist_absence_dao.h"
#include "app/data/database/daos/therapist_dao.h"
#include "app/data/database/daos/therapist_meeting_dao.h"
#include "app/data/database/daos/therapist_shift_dao.h"
#include "app/data/database/daos/therapist_treatment_dao.h"
#include "app/data/database/daos/therapist_working_hours_dao.h"
#include "app/data/database/daos/treatment_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/database/daos/waitlist_entry_dao.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/app/database/database_test_support.h"
#include "tests/app/database/test_database.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

using lumrik::test::readAll;

// Sends entities through the local tables and, for dates, through the backend row as well, and
// checks that nothing is lost. The first test takes a fixture for each entity type through a
// type-erased case: parse, store twice, read back, compare, then repeat with a nearly empty entity
// under the same id. The readAll overload here adds the DAOs based on BaseOneToManyDao to those
// the shared helper reads, by taking the first value of their full list. The second test follows
// birth and accident dates of unusual years. Both set up the test key before they parse a fixture,
// because entities carry encrypted fields.
template<class T>
std::vector<T> readAll(BaseOneToManyDao<T>& dao)
{
    return firstValue(dao.observeAll());
}


// A default entity with the id of `row`; the practice also needs its four settings the table requires.
template<class Entity>
Entity sparseLike(const Entity& row)
{
    Entity sparse{};
    // Keeping the id makes the later insert replace the full row, so the table still holds one row
    // when it is read back.
    sparse.id = row.id;
    // The branch has to be resolved at compile time, since the other entity types need not have
    // these fields.
    if constexpr (std::is_same_v<Entity, Office>) {
        sparse.usesOwnLetterStationery = false;
        sparse.letterServiceEnabled = false;
        sparse.letterServiceMode = u"manual"_s;
        sparse.letterServiceDunningRegistered = u"none"_s;
    }
    return sparse;
}

// Pairs a fixture's file name with a check whose entity and DAO types are hidden, so that one
// array can hold the cases for different tables.
struct RoundTripCase {
    const char* fixture;
    std::function<void(AppDatabase&, const Row&)> check;
};

// Entity is named by the caller and Dao is deduced from the getter. The returned check expects the
// DAO's table to be empty at the start, because it counts the rows it reads back.
template<class Entity, class Dao>
RoundTripCase roundTrip(const char* fixture, Dao& (AppDatabase::*getter)())
{
    return {fixture, [getter](AppDatabase& db, const Row& row) {
                const Entity before = Entity::fromJson(row);
                Dao& dao = (db.*getter)();
                awaitTask(dao.insertOrUpdate(before));
                // Stores the same entity again on purpose: the row must be replaced by its id,
                // neither doubled nor refused as a duplicate key.
                awaitTask(dao.insertOrUpdate(before));
                const std::vector<Entity> all = readAll(dao);
                // A failed ASSERT leaves just this lambda, so the loop over the cases goes on with
                // the next entity. It also guards the access to all[0].
                ASSERT_EQ(all.size(), 1u) << "the second insert replaced the first";
                // Compares the backend form. The indented dump puts the fields on separate lines,
                // which keeps a difference readable.
                EXPECT_EQ(all[0].toJson().dump(2), before.toJson().dump(2));
                // Compares the column values as well, so a field that is stored locally but absent
                // from the backend row would still be covered.
                const QStringList columns = columnValues(Dao::mapping(), before);
                EXPECT_EQ(columnValues(Dao::mapping(), all[0]), columns);
                // Requires one value for each mapped column. Without this, two lists that lack the
                // same column would still be equal.
                EXPECT_EQ(columns.size(), Dao::mapping().columns.size());

                // The same row with every optional field empty: NULLs go in and come back as empty fields.
                const Entity sparse = sparseLike(before);
                awaitTask(dao.insertOrUpdate(sparse));
                const std::vector<Entity> sparseAll = readAll(dao);
                ASSERT_EQ(sparseAll.size(), 1u);
                // The sparse entity is compared by column values alone, as the mapping would store
                // them.
                EXPECT_EQ(columnValues(Dao::mapping(), sparseAll[0]), columnValues(Dao::mapping(), sparse));
            }};
}

} // namespace

TEST(DaoRoundTripTz, EveryEntityReadsBackAsItWasStored)
{
    // Has to be in place before a fixture is parsed, and it stays in force until the test ends.
    const KeyConfigGuard config(kTestMasterKey);
    TestDatabase t;
    // An entry names the entity type, its fixture and the getter of its DAO. The cases share one
    // database but use different tables, so the single row that one check leaves behind does not
    // disturb the count of another.
    const RoundTripCase cases[] = {
        roundTrip<Complaint>("complaint.json", &AppDatabase::complaintDao),
        roundTrip<PatientImage>("patient_image.json", &AppDatabase::patientImageDao),
        roundTrip<SentEmail>("sent_email.json", &AppDatabase::sentEmailDao),
        roundTrip<EmailTemplate>("email_template.json", &AppDatabase::emailTemplateDao),
        roundTrip<HeilpraktikerServiceBlock>("heilpraktiker_service_block.json",
                                             &AppDatabase::heilpraktikerServiceBlockDao),
        roundTrip<HeilpraktikerServiceBlockItem>("heilpraktiker_service_block_item.json",
                                                 &AppDatabase::heilpraktikerServiceBlockItemDao),
        roundTrip<AppointmentHeilpraktikerItem>("appointment_heilpraktiker_item.json",
                                                &AppDatabase::appointmentHeilpraktikerItemDao),
        roundTrip<BankTransaction>("bank_transaction.json", &AppDatabase::bankTransactionDao),
        roundTrip<CalendarDayNote>("calendar_day_note.json", &AppDatabase::calendarDayNoteDao),
        roundTrip<Invoice>("invoice.json", &AppDatabase::invoiceDao),
        roundTrip<InvoiceItem>("invoice_item.json", &AppDatabase::invoiceItemDao),
        roundTrip<Office>("office.json", &AppDatabase::officeDao),
        roundTrip<Patient>("patient.json", &AppDatabase::patientsDao),
        roundTrip<Therapist>("therapist.json", &AppDatabase::therapistDao),
        roundTrip<Appointment>("appointment.json", &AppDatabase::appointmentDao),
        roundTrip<Treatment>("treatment.json", &AppDatabase::treatmentDao),
        roundTrip<TherapistTreatment>("therapist_treatment.json", &AppDatabase::therapistTreatmentDao),
        roundTrip<TherapistAbsence>("therapist_absence.json", &AppDatabase::therapistAbsenceDao),
        roundTrip<TherapistWorkingHour>("therapist_working_hour.json", &AppDatabase::therapistWorkingHoursDao),
        roundTrip<TherapistMeeting>("therapist_meeting.json", &AppDatabase::therapistMeetingDao),
        roundTrip<WaitlistEntry>("waitlist_entry.json", &AppDatabase::waitlistEntryDao),
        roundTrip<LetterDispatch>("letter_dispatch.json", &AppDatabase::letterDispatchDao),
        roundTrip<PatientReferral>("patient_referral.json", &AppDatabase::patientReferralDao),
        roundTrip<TherapistShift>("therapist_shift.json", &AppDatabase::therapistShiftDao),
        roundTrip<Prescription>("prescription.json", &AppDatabase::prescriptionDao),
        roundTrip<PrescriptionTreatment>("prescription_treatment.json", &AppDatabase::prescriptionTreatmentDao),
        roundTrip<AppointmentTreatment>("appointment_treatment.json", &AppDatabase::appointmentTreatmentDao),
        roundTrip<OfficeInvitation>("office_invitation.json", &AppDatabase::officeInvitationDao),
        roundTrip<UserProfile>("user_profile.json", &AppDatabase::userProfileDao),
        roundTrip<OfficeDocument>("office_document.json", &AppDatabase::officeDocumentDao),
        roundTrip<PatientSignature>("patient_signature.json", &AppDatabase::patientSignatureDao),
        roundTrip<Room>("room.json", &AppDatabase::roomDao),
        roundTrip<AccidentInsurer>("accident_insurer.json", &AppDatabase::accidentInsurerDao),
        roundTrip<AnamnesisForm>("anamnesis_form.json", &AppDatabase::anamnesisFormDao),
        roundTrip<HealthInsurer>("health_insurer.json", &AppDatabase::healthInsurerDao),
        roundTrip<GkvTariff>("gkv_tariff.json", &AppDatabase::gkvTariffDao),
        roundTrip<GkvBillingRun>("gkv_billing_run.json", &AppDatabase::gkvBillingRunDao),
    };
    // Keeps the list complete: a new entity needs an entry with its fixture, and the number raised
    // to match.
    EXPECT_EQ(std::size(cases), 37u);
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The fixture is read just before its check, for example entities/room.json for the rooms.
        c.check(*t.db, readFixtureRow(u"entities/"_s + QLatin1String(c.fixture)));
    }
}

// Birth and accident dates are date-only texts on the backend and epoch milliseconds locally; every year
// must survive both, and rows written with a three-digit year (as older releases did) still read.
TEST(DaoRoundTripTz, DateOnlyValuesKeepTheirYearThroughTheEntityAndTheLocalTable)
{
    const KeyConfigGuard config(kTestMasterKey);
    // Built from the same key as the guard, so it can open the fields that the entities encrypt
    // and produce fields that they can read.
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    TestDatabase t;
    struct Case {
        int year;
        // The text expected in the backend row, with the year padded to four digits.
        QString written;
        std::optional<QString> olderText; // how older releases wrote it
    };
    // The years lie around the change in digit count: 999 is padded to 0999, while 1000 needs no
    // padding. Year 1 covers the longest padding, and 2024 is an ordinary date. The unpadded form
    // is given just for the two three-digit years.
    const Case cases[] = {
        {1, u"0001-03-05"_s, std::nullopt},
        {987, u"0987-03-05"_s, u"987-03-05"_s},
        {999, u"0999-03-05"_s, u"999-03-05"_s},
        {1000, u"1000-03-05"_s, std::nullopt},
        {2024, u"2024-03-05"_s, std::nullopt},
    };
    const Row patientRow = readFixtureRow(u"entities/patient.json"_s);
    const Row prescriptionRow = readFixtureRow(u"entities/prescription.json"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        // A date-only value stands for local midnight, so the expected value is built as local
        // time and not as UTC.
        const DateTime date = DateTime::local(c.year, 3, 5);

        Patient patient = Patient::fromJson(patientRow);
        patient.birthDate = date;
        const Row patientJson = patient.toJson();
        // The date is encrypted in the backend row, so it is decrypted before its text is
        // compared.
        EXPECT_EQ(crypto.decrypt(rowString(patientJson["birth_date"])), c.written);
        EXPECT_EQ(Patient::fromJson(patientJson).birthDate, date);
        // Stores the entity that has already been through the backend row, so the value read from
        // the table has made both trips.
        awaitTask(t.db->patientsDao().insertOrUpdate(Patient::fromJson(patientJson)));
        const std::vector<Patient> patients = awaitTask(t.db->patientsDao().getAll());
        // The fixture's id is the same in each pass, so the row of the previous year is replaced
        // and one row remains.
        ASSERT_EQ(patients.size(), 1u);
        EXPECT_EQ(patients[0].birthDate, date);

        Prescription prescription = Prescription::fromJson(prescriptionRow);
        // Both date fields get the same value, as they are separate fields that have to survive
        // separately.
        prescription.birthDate = date;
        prescription.accidentDate = date;
        const Row prescriptionJson = prescription.toJson();
        EXPECT_EQ(crypto.decrypt(rowString(prescriptionJson["accident_date"])), c.written);
        const Prescription read = Prescription::fromJson(prescriptionJson);
        EXPECT_EQ(read.birthDate, date);
        EXPECT_EQ(read.accidentDate, date);
        // Takes the entity parsed from the backend row, as for the patient, so the table check
        // builds on the JSON check.
        awaitTask(t.db->prescriptionDao().insertOrUpdate(read));
        const std::vector<Prescription> prescriptions = awaitTask(t.db->prescriptionDao().getAll());
        ASSERT_EQ(prescriptions.size(), 1u);
        EXPECT_EQ(prescriptions[0].birthDate, date);
        EXPECT_EQ(prescriptions[0].accidentDate, date);

        if (c.olderText) {
            // Works on a copy, because the fixture row is used again in the next pass.
            Row older = patientRow;
            // The old text is encrypted like a current one, since fromJson expects the field in
            // that form. For 987 the text is 987-03-05, which must give the same date as
            // 0987-03-05.
            older["birth_date"] = crypto.encrypt(*c.olderText).toStdString();
            EXPECT_EQ(Patient::fromJson(older).birthDate, DateTime::local(c.year, 3, 5)) << "as older releases wrote it";
        }
    }
}
