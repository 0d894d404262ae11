#pragma once

// The document services' world: the embedded backend with practice A signed in, the practice service over
// the local practice row, the patient-document store and a recording PdfOutput, all on the fake clock.

#include <memory>

#include "app/data/documents/pdf_flatten_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/office_service_impl.h"
#include "tests/app/documents/document_test_support.h"
#include "tests/app/documents/letterhead_sample.h"
#include "tests/app/sync/sync_world.h"

namespace documents_test {

struct SignedDocumentsWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeDao> officeDao = sync_test::daoOf(database.db, &AppDatabase::officeDao);
    std::shared_ptr<OfficeServiceImpl> office = std::make_shared<OfficeServiceImpl>(
        OfficeServiceImpl::Dependencies{.client = client,
                                        .officeDao = officeDao,
                                        .userProfileDao = sync_test::daoOf(database.db, &AppDatabase::userProfileDao),
                                        .entities = sync_test::unowned(entities)},
        clock, scheduler);
    std::shared_ptr<PatientImageServiceImpl> images = std::make_shared<PatientImageServiceImpl>(
        client, sync_test::daoOf(database.db, &AppDatabase::patientImageDao), office,
        std::make_shared<PdfFlattenService>(client), clock);
    std::shared_ptr<RecordingPdfOutput> output = std::make_shared<RecordingPdfOutput>();
    Patient patient;

    SignedDocumentsWorld()
    {
        Office practice = sampleOffice();
        practice.id = officeA;
        // Through the row, which fills in the settings' defaults.
        run(officeDao->replaceOffice(Office::fromJson(practice.toJson())));
        patient.firstName = QStringLiteral("Erika");
        patient.lastName = QStringLiteral("Mustermann");
        patient.street = QStringLiteral("Lindenweg");
        patient.zip = QStringLiteral("10115");
        patient.city = QStringLiteral("Berlin");
        patient.id = seed(QStringLiteral("patient"),
                          Row{{"first_name", "Erika"}, {"last_name", "Mustermann"}, {"office_id", officeA}})
                         .front()["id"]
                         .get<qint64>();
        controls.clearRequests();
    }

    Office practice() { return *run(office->getOffice()); }

    // The patient-document rows the backend holds.
    std::vector<Row> documentRows()
    {
        return run(service.from(QStringLiteral("patient_images")).select().list());
    }
};

} // namespace documents_test
