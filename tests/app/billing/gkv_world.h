/*
 * Extends SyncWorld with the office service, the DAOs, the billing service and the importer, wired
 * together by member initialisers that run in declaration order. The constructor loads the
 * practice and then empties the log and the request list, so a test starts counting from zero. The
 * seed methods return the new row's id, which the next one takes: patient and prescription first,
 * then the appointment with its treatments. Seeding writes to the backend alone, so
 * loadBillingTables has to follow before anything reads those rows from the mirror.
 */
#pragma once

// The statutory billing services against the embedded backend with the real generic services: practice A
// signed in, its practice service loaded, and helpers that seed statutory rows as the backend itself and
// load them into the mirror.

#include <memory>
#include <vector>

#include <QString>

#include "app/data/billing/gkv/gkv_billing_service.h"
#include "app/data/billing/gkv/gkv_stammdaten_import_service.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/sync/sync_world.h"

namespace gkv_test {

// The order of the members matters: office, the DAOs and billingClock are used by the initialisers
// of billing and importer and so must stay above them.
struct GkvWorld : sync_test::SyncWorld {
    // The SyncWorld base is complete before this initialiser runs, so *this can be passed on here.
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<AppointmentTreatmentDao> appointmentTreatments
        = sync_test::daoOf(database.db, &AppDatabase::appointmentTreatmentDao);
    std::shared_ptr<HealthInsurerDao> insurerDao = sync_test::daoOf(database.db, &AppDatabase::healthInsurerDao);
    std::shared_ptr<GkvTariffDao> tariffDao = sync_test::daoOf(database.db, &AppDatabase::gkvTariffDao);
    // The billing's "now", apart from the backend's clock, whose sessions would expire on a jump of months.
    FakeClock billingClock{DateTime::local(2025, 6, 2, 12).microsecondsSinceEpoch()};
    // The service gets the address of billingClock and an unowned pointer to entities, so both
    // have to live as long as it does. A copied or moved world would leave the service pointing at
    // the old one.
    GkvBillingService billing{GkvBillingService::Dependencies{.entities = sync_test::unowned(entities),
                                                              .office = office,
                                                              .appointmentTreatments = appointmentTreatments,
                                                              .clock = &billingClock}};
    // Shares office and the DAOs with the tests, so what an import writes to the mirror can be
    // read through insurerDao and tariffDao.
    GkvStammdatenImportService importer{GkvStammdatenImportService::Dependencies{.entities = sync_test::unowned(entities),
                                                                                 .office = office,
                                                                                 .client = client,
                                                                                 .insurerDao = insurerDao,
                                                                                 .tariffDao = tariffDao}};

    GkvWorld()
    {
        run(office->initialLoadFromRemote());
        // The initial load leaves its own log lines and requests behind; they are dropped so that
        // they do not count in a test.
        log.clear();
        controls.clearRequests();
    }

    // Needs at least one row, since front() of an empty vector is undefined. With several rows the
    // first one's id is returned.
    static qint64 idOf(const std::vector<Row>& rows) { return rows.front()["id"].get<qint64>(); }

    // Sets the practice's IK in the backend and the mirror.
    void setPracticeIk(const char* ik)
    {
        // The filter on the id keeps the other practices unchanged. The reload afterwards is
        // needed because the update goes to the backend and the mirror would keep the old IK.
        run(service.from(QStringLiteral("office")).update(Row{{"ik", ik}}).eq(QStringLiteral("id"), officeA).execute());
        run(office->initialLoadFromRemote());
    }

    // The default insurer name is the one seedRun writes, so the two match unless a test passes
    // another.
    qint64 seedPatient(const char* insuranceCompany = "AOK Bayern")
    {
        return idOf(seed(QStringLiteral("patient"), Row{{"office_id", officeA}, {"first_name", "Anna"}, {"last_name", "Berg"},
                                           {"insurance_type", "law"}, {"insurance_company", insuranceCompany},
                                           {"insurance_number", "A123456789"}, {"birth_date", "1980-04-02"}}));
    }

    qint64 seedTreatment(const char* name, const char* positionNumber, qint64 priceCents)
    {
        return idOf(seed(QStringLiteral("treatment"), Row{{"office_id", officeA}, {"name", name}, {"duration", 30},
                                             {"without_therapist", false}, {"price_cents", priceCents},
                                             {"position_number", positionNumber}}));
    }

    // A complete statutory prescription of the patient for `count` treatments.
    qint64 seedPrescription(qint64 patient, qint64 count = 1, Row extra = Row::object())
    {
        // Holds the defaults that `extra` can override.
        Row row{{"office_id", officeA},      {"patient_id", patient},        {"date", "2025-03-03T00:00:00"},
                {"number_of_appointments", count}, {"insured_type", "law"}, {"doctor_bsnr", "123456700"},
                {"doctor_lanr", "987654321"}, {"icd10_code", "M54.5"},      {"co_payment_status", "liable"},
                {"prescription_category", "initial"}};
        // Keys in `extra` replace those above and new ones are added: Row{{"insured_type", "x"}}
        // changes that field alone. update expects an object, hence the default Row::object() and
        // not a null Row.
        row.update(extra);
        return idOf(seed(QStringLiteral("prescription"), std::move(row)));
    }

    qint64 seedTherapist()
    {
        return idOf(seed(QStringLiteral("therapist"), Row{{"office_id", officeA}, {"first_name", "Tina"}, {"last_name", "T"},
                                             {"color", 1}}));
    }

    // A completed appointment of the prescription with its treatments.
    qint64 seedAppointment(qint64 therapist, qint64 patient, qint64 prescription, const char* start,
                           const std::vector<qint64>& treatments)
    {
        // The appointment is stored first because the link rows below need its id. Start and end
        // are the same moment, so its length is zero.
        const qint64 id = idOf(seed(QStringLiteral("appointment"), Row{{"office_id", officeA},
                                                          {"patient_id", patient},
                                                          {"therapist_id", therapist},
                                                          {"prescription_id", prescription},
                                                          {"start", start},
                                                          {"end", start},
                                                          {"status", "completed"}}));
        // One link row per entry: an id listed twice gives two links, and an empty list an
        // appointment without treatments.
        for (const qint64 treatment : treatments)
            seed(QStringLiteral("appointment_treatment"),
                 Row{{"office_id", officeA}, {"appointment_id", id}, {"treatment_id", treatment}});
        return id;
    }

    // The ids are passed as a JSON array, for example Row::array({prescription}).
    qint64 seedRun(const char* status, Row prescriptionIds)
    {
        return idOf(seed(QStringLiteral("gkv_billing_run"), Row{{"office_id", officeA}, {"insurer_name", "AOK Bayern"},
                                                   {"prescription_ids", std::move(prescriptionIds)},
                                                   {"status", status}}));
    }

    // Every table the billing reads, from the backend into the mirror.
    void loadBillingTables()
    {
        // A failed ASSERT returns from this method only. The tables after it stay unloaded and the
        // calling test runs on unless it checks for a fatal failure.
        ASSERT_TRUE(run(entities.initialLoadFromRemote<Patient>()));
        ASSERT_TRUE(run(entities.initialLoadFromRemote<Treatment>()));
        ASSERT_TRUE(run(entities.initialLoadFromRemote<Prescription>()));
        ASSERT_TRUE(run(entities.initialLoadFromRemote<Appointment>()));
        ASSERT_TRUE(run(entities.initialLoadFromRemote<HealthInsurer>()));
        ASSERT_TRUE(run(entities.initialLoadFromRemote<GkvTariff>()));
        ASSERT_TRUE(run(entities.initialLoadFromRemote<GkvBillingRun>()));
        // The link table is loaded through `links`, not through `entities` like the tables above.
        ASSERT_TRUE(run(links.initialLoadFromRemote<AppointmentTreatment>()));
    }
};

} // namespace gkv_test
