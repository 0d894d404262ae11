// The common operations of all 37 table data-access objects run the statement texts that follow from their
// table, not-deleted condition (P), list order (O) and parent-list order (O2), apart from two exceptions:
// the day-note lookup by id ends with LIMIT 1, and the invitation lists show open invitations only.
#include <functional>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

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
#include "tests/app/database/database_test_support.h"
#include "tests/app/database/test_database.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace lumrik::test;

namespace {

// One DAO's table and clauses; an empty text leaves its clause out.
struct Forms {
    QString table;
    QString p;  // not-deleted condition
    QString o;  // order of all lists
    QString o2; // order of the parent lists
    // Column that holds the parent's id. It does not decide whether the parent lists are checked;
    // the DAO's methods do, so a DAO that has them needs this filled in.
    QString parent;
    // The two id columns of a link table, in the order in which deleteByPair takes its arguments.
    QString first;
    QString second;
    QString observeById;  // when it differs from the form
    QString getAll;       // when it differs from the form (also observeAll)
};

// Builds the text of the plain list from table, condition and order. With table pain_areas,
// condition deleted = 0 and order created_at DESC it gives SELECT * FROM pain_areas WHERE deleted
// = 0 ORDER BY created_at DESC. A text given in getAll replaces the whole result, so p and o have
// no effect on it then.
QString getAllForm(const Forms& f)
{
    if (!f.getAll.isEmpty())
        return f.getAll;
    QString sql = u"SELECT * FROM "_s + f.table;
    if (!f.p.isEmpty())
        sql += u" WHERE "_s + f.p;
    if (!f.o.isEmpty())
        sql += u" ORDER BY "_s + f.o;
    return sql;
}

// Leaves out the not-deleted condition but keeps the order. The getAll override is not consulted
// either, so for the invitations this is the bare SELECT * FROM office_invitation.
QString includingDeletedForm(const Forms& f)
{
    QString sql = u"SELECT * FROM "_s + f.table;
    if (!f.o.isEmpty())
        sql += u" ORDER BY "_s + f.o;
    return sql;
}

// The id is bound as ?1 and the not-deleted condition follows it, as in SELECT * FROM invoice
// WHERE id = ?1 AND deleted = 0. An observeById text replaces the whole statement.
QString byIdForm(const Forms& f)
{
    if (!f.observeById.isEmpty())
        return f.observeById;
    return u"SELECT * FROM "_s + f.table + u" WHERE id = ?1"_s + (f.p.isEmpty() ? QString() : u" AND "_s + f.p);
}

// Uses o2 and not o, because a table can order its parent lists while its full list has no order.
// For the shifts this gives SELECT * FROM therapist_shifts WHERE therapist_id = ?1 ORDER BY date,
// start_time ASC.
QString byParentForm(const Forms& f)
{
    QString sql = u"SELECT * FROM "_s + f.table + u" WHERE "_s + f.parent + u" = ?1"_s;
    if (!f.p.isEmpty())
        sql += u" AND "_s + f.p;
    if (!f.o2.isEmpty())
        sql += u" ORDER BY "_s + f.o2;
    return sql;
}

// "operation: statement" for every common operation the DAO has, as it runs them, and as the forms say.
struct Observed {
    QStringList ran;
    QStringList expected;
};

// Calls the common operations on one DAO in a fixed order and pairs the statement that ran with
// the one built from the forms. The handle has to be the connection the DAO works on, since the
// log records what runs there. Nothing is asserted here; the caller compares the two lists.
template<class Dao>
Observed runCommonOperations(Dao& dao, SqliteConnection& handle, const Forms& f)
{
    Observed out;
    StatementLog log(handle);
    // Clearing the log first makes entry 0 the first statement of this call alone. If the call ran
    // nothing, value(0) yields an empty text, which shows up as a mismatch instead of an
    // out-of-range access.
    const auto step = [&](const char* operation, const std::function<void()>& call, const QString& expected) {
        log.clear();
        call();
        out.ran << QLatin1String(operation) + u": "_s + log.texts.value(0);
        out.expected << QLatin1String(operation) + u": "_s + expected;
    };
    const QString deleteStart = u"DELETE FROM "_s + f.table + u" WHERE "_s;
    step("deleteById", [&] { awaitTask(dao.deleteById(5)); }, deleteStart + u"id = ?1"_s);
    // Three ids show how the placeholders are numbered: one for each id, counted from ?1 and
    // joined by commas without spaces.
    step("deleteByIds", [&] { awaitTask(dao.deleteByIds({7, 9, 12})); }, deleteStart + u"id IN (?1,?2,?3)"_s);
    // The observe methods return streams, so firstValue waits for a first result to make sure that
    // the query has run.
    step("observeAll", [&] { firstValue(dao.observeAll()); }, getAllForm(f));
    step("observeAllIncludingDeleted", [&] { firstValue(dao.observeAllIncludingDeleted()); }, includingDeletedForm(f));
    // The same statement, so the ids come in the order of that list.
    step("idsIncludingDeleted", [&] { awaitTask(dao.idsIncludingDeleted()); }, includingDeletedForm(f));
    // The requires check depends on the template parameter, so a DAO without the method still
    // compiles and simply gets no such step. The same holds for the three checks below.
    if constexpr (requires { dao.getAll(); })
        step("getAll", [&] { awaitTask(dao.getAll()); }, getAllForm(f));
    if constexpr (requires { dao.observeById(1); })
        step("observeById", [&] { firstValue(dao.observeById(5)); }, byIdForm(f));
    // The presence of getAllByParentId stands for the pair: a DAO that has it must offer
    // observeByParentId too, or this does not compile. Both run the same text.
    if constexpr (requires { dao.getAllByParentId(1); }) {
        step("getAllByParentId", [&] { awaitTask(dao.getAllByParentId(4)); }, byParentForm(f));
        step("observeByParentId", [&] { firstValue(dao.observeByParentId(4)); }, byParentForm(f));
    }
    // Link tables are recognised by deleteByPair and must then have deleteByFirstId as well. Their
    // ids are bound in the order first, second.
    if constexpr (requires { dao.deleteByPair(1, 2); }) {
        step("deleteByFirstId", [&] { awaitTask(dao.deleteByFirstId(2)); }, deleteStart + f.first + u" = ?1"_s);
        step("deleteByPair", [&] { awaitTask(dao.deleteByPair(2, 3)); },
             deleteStart + f.first + u" = ?1 AND "_s + f.second + u" = ?2"_s);
    }
    return out;
}

// Hides the DAO's type behind a function, so that DAOs of different classes fit into one array.
struct Case {
    const char* dao;
    std::function<Observed(AppDatabase&, SqliteConnection&)> run;
};

// Dao is deduced from the getter, a pointer to a member function of AppDatabase, so an entry needs
// to name just the getter. The lambda copies the forms because the temporary passed in is gone by
// the time the case runs.
template<class Dao>
Case daoCase(const char* name, Dao& (AppDatabase::*getter)(), Forms forms)
{
    return {name, [getter, forms](AppDatabase& db, SqliteConnection& handle) {
                return runCommonOperations((db.*getter)(), handle, forms);
            }};
}

// The two conditions differ for a NULL flag. In SQL, NULL = 0 is not true, so deleted = 0 hides
// such a row, while deleted IS NOT TRUE lists it. Swapping them would therefore change results and
// not just the text.
const QString kIsZero = u"deleted = 0"_s;
const QString kNotTrue = u"deleted IS NOT TRUE"_s;

} // namespace

TEST(DaoCommonStatements, EveryTableRunsTheFormsOfItsConditionAndOrder)
{
    TestDatabase t;
    // Fields left out of an entry stay empty and so drop their clause: the office entry, with a
    // table alone, expects lists without a condition. Designated initializers have to follow the
    // order in which Forms declares its fields. The texts are compared character by character, so
    // the runs of spaces in the invitation query count.
    const Case cases[] = {
        daoCase("ComplaintDao", &AppDatabase::complaintDao,
                {.table = u"pain_areas"_s, .p = kIsZero, .o = u"created_at DESC"_s}),
        daoCase("PatientImageDao", &AppDatabase::patientImageDao,
                {.table = u"patient_images"_s, .p = kIsZero, .o = u"created_at DESC"_s}),
        daoCase("SentEmailDao", &AppDatabase::sentEmailDao,
                {.table = u"sent_email"_s, .p = kNotTrue, .o = u"created_at DESC"_s}),
        daoCase("EmailTemplateDao", &AppDatabase::emailTemplateDao, {.table = u"email_templates"_s, .p = kNotTrue}),
        daoCase("HeilpraktikerServiceBlockDao", &AppDatabase::heilpraktikerServiceBlockDao,
                {.table = u"heilpraktiker_service_block"_s, .p = kNotTrue}),
        daoCase("BankTransactionDao", &AppDatabase::bankTransactionDao,
                {.table = u"bank_transaction"_s, .p = kNotTrue, .o = u"booking_date DESC, value_date DESC"_s}),
        daoCase("CalendarDayNoteDao", &AppDatabase::calendarDayNoteDao,
                {.table = u"calendar_day_note"_s,
                 .p = kIsZero,
                 .o = u"date ASC"_s,
                 .observeById = u"SELECT * FROM calendar_day_note WHERE id = ?1 AND deleted = 0 LIMIT 1"_s}),
        daoCase("InvoiceDao", &AppDatabase::invoiceDao, {.table = u"invoice"_s, .p = kIsZero}),
        daoCase("OfficeDao", &AppDatabase::officeDao, {.table = u"office"_s}),
        daoCase("PatientDao", &AppDatabase::patientsDao, {.table = u"patient"_s, .p = kIsZero}),
        daoCase("TherapistDao", &AppDatabase::therapistDao, {.table = u"therapist"_s, .p = kNotTrue}),
        daoCase("AppointmentDao", &AppDatabase::appointmentDao, {.table = u"appointment"_s, .p = kIsZero}),
        daoCase("TreatmentDao", &AppDatabase::treatmentDao, {.table = u"treatment"_s, .p = kNotTrue}),
        daoCase("WaitlistEntryDao", &AppDatabase::waitlistEntryDao, {.table = u"waitlist_entries"_s, .p = kNotTrue}),
        daoCase("LetterDispatchDao", &AppDatabase::letterDispatchDao, {.table = u"letter_dispatch"_s, .p = kNotTrue}),
        daoCase("PatientReferralDao", &AppDatabase::patientReferralDao,
                {.table = u"patient_referral"_s, .p = kNotTrue}),
        daoCase("PrescriptionDao", &AppDatabase::prescriptionDao, {.table = u"prescription"_s, .p = kIsZero}),
        daoCase("OfficeInvitationDao", &AppDatabase::officeInvitationDao,
                {.table = u"office_invitation"_s,
                 .getAll = u"SELECT * FROM office_invitation     WHERE accepted_at IS NULL     ORDER BY created_at DESC"_s}),
        daoCase("UserProfileDao", &AppDatabase::userProfileDao, {.table = u"user_profile"_s}),
        daoCase("OfficeDocumentDao", &AppDatabase::officeDocumentDao, {.table = u"office_document"_s, .p = kNotTrue}),
        daoCase("PatientSignatureDao", &AppDatabase::patientSignatureDao,
                {.table = u"patient_signature"_s, .p = kNotTrue}),
        daoCase("RoomDao", &AppDatabase::roomDao, {.table = u"room"_s, .p = kNotTrue}),
        daoCase("AccidentInsurerDao", &AppDatabase::accidentInsurerDao, {.table = u"accident_insurer"_s, .p = kNotTrue}),
        daoCase("AnamnesisFormDao", &AppDatabase::anamnesisFormDao, {.table = u"anamnesis_form"_s, .p = kNotTrue}),
        daoCase("HealthInsurerDao", &AppDatabase::healthInsurerDao, {.table = u"health_insurer"_s, .p = kNotTrue}),
        daoCase("GkvTariffDao", &AppDatabase::gkvTariffDao, {.table = u"gkv_tariff"_s, .p = kNotTrue}),
        daoCase("GkvBillingRunDao", &AppDatabase::gkvBillingRunDao, {.table = u"gkv_billing_run"_s, .p = kNotTrue}),
        daoCase("InvoiceItemDao", &AppDatabase::invoiceItemDao,
                {.table = u"invoice_item"_s, .p = kIsZero, .parent = u"invoice_id"_s}),
        daoCase("HeilpraktikerServiceBlockItemDao", &AppDatabase::heilpraktikerServiceBlockItemDao,
                {.table = u"heilpraktiker_service_block_item"_s, .p = kIsZero, .parent = u"block_id"_s}),
        daoCase("AppointmentHeilpraktikerItemDao", &AppDatabase::appointmentHeilpraktikerItemDao,
                {.table = u"appointment_heilpraktiker_item"_s, .p = kIsZero, .parent = u"appointment_id"_s}),
        daoCase("TherapistAbsenceDao", &AppDatabase::therapistAbsenceDao,
                {.table = u"therapist_absence"_s, .p = kNotTrue, .parent = u"therapist_id"_s}),
        daoCase("TherapistMeetingDao", &AppDatabase::therapistMeetingDao,
                {.table = u"therapist_meetings"_s, .p = kNotTrue, .parent = u"therapist_id"_s}),
        daoCase("TherapistShiftDao", &AppDatabase::therapistShiftDao,
                {.table = u"therapist_shifts"_s, .o2 = u"date, start_time ASC"_s, .parent = u"therapist_id"_s}),
        daoCase("TherapistWorkingHoursDao", &AppDatabase::therapistWorkingHoursDao,
                {.table = u"therapist_working_hours"_s, .o2 = u"weekday, start_time ASC"_s, .parent = u"therapist_id"_s}),
        daoCase("TherapistTreatmentDao", &AppDatabase::therapistTreatmentDao,
                {.table = u"therapist_treatment"_s, .first = u"therapist_id"_s, .second = u"treatment_id"_s}),
        daoCase("PrescriptionTreatmentDao", &AppDatabase::prescriptionTreatmentDao,
                {.table = u"prescription_treatment"_s, .first = u"prescription_id"_s, .second = u"treatment_id"_s}),
        daoCase("AppointmentTreatmentDao", &AppDatabase::appointmentTreatmentDao,
                {.table = u"appointment_treatment"_s, .first = u"appointment_id"_s, .second = u"treatment_id"_s}),
    };
    // Ties the list to a fixed number, so an entry lost while editing is noticed. A new table
    // needs both its entry and a higher number here.
    EXPECT_EQ(std::size(cases), 37u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dao);
        // Both arguments come from the same test database, so that the log sees the DAO's
        // statements.
        const Observed observed = c.run(*t.db, t.handle());
        // Comparing the whole lists reports the differing operations of a DAO together, and the
        // prefix in front of a statement tells which operation it belongs to.
        EXPECT_EQ(observed.ran, observed.expected);
    }
}
