#pragma once

// The patient record with its media and capture collaborators: the real media service over the embedded
// backend, a file picker and an image picker the test answers, a card reader that returns or throws what
// the test sets, the AI scan through the backend's "gemini_scan" (which the test may register), and the
// usage events it records.

#include <exception>
#include <memory>
#include <optional>

#include "app/data/documents/pdf_flatten_service.h"
#include "app/data/services/devices/card_reader_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/prescriptions/scan/patient_scanner_helper.h"
#include "tests/app/patients/record/patient_record_world.h"
#include "app/ui/office/screens/patients/detail/media/images_tab.h"
#include "tests/app/sync/media_world.h"

namespace patient_record_test {

using media_test::FakeFilePicker;

class FakeCardReader final : public CardReaderService {
public:
    std::optional<InsuredPersonData> card;
    std::exception_ptr failure;
    int reads = 0;

    QCoro::Task<QStringList> listReaders() override { co_return QStringList{QStringLiteral("Virtuelles Lesegerät")}; }
    QCoro::Task<InsuredPersonData> readInsuranceCard() override
    {
        ++reads;
        if (failure)
            std::rethrow_exception(failure);
        co_return card.value_or(InsuredPersonData{});
    }
};

struct MediaRecordWorld : RecordWorld {
    std::shared_ptr<PatientImageDao> imageDao = sync_test::daoOf(database.db, &AppDatabase::patientImageDao);
    std::shared_ptr<PatientImageServiceImpl> images = std::make_shared<PatientImageServiceImpl>(
        client, imageDao, office, std::make_shared<PdfFlattenService>(client), clock);
    std::shared_ptr<FakeFilePicker> files = std::make_shared<FakeFilePicker>();
    std::shared_ptr<media_test::FakeImagePicker> pictures = std::make_shared<media_test::FakeImagePicker>();
    std::shared_ptr<FakeCardReader> cards = std::make_shared<FakeCardReader>();
    std::shared_ptr<PatientScannerHelper> idScanner = std::make_shared<PatientScannerHelper>(client);
    std::vector<std::pair<QString, Row>> tracked;

    static QCoro::Task<AiScanMap> scanWith(std::shared_ptr<PatientScannerHelper> helper, QByteArray bytes)
    {
        co_return co_await helper->scanPatientId(std::move(bytes));
    }

    PatientDetailViewModel& open(PatientDetailViewModel::Arguments arguments)
    {
        if (model)
            model->dispose();
        PatientDetailViewModel::Dependencies dependencies = recordDependencies();
        // The view model's own prefill, not the recording stand-in.
        dependencies.prefillFromIdScanData = {};
        dependencies.images = images;
        dependencies.filePicker = files;
        dependencies.imagePicker = pictures;
        dependencies.cardReader = cards;
        dependencies.scanPatientId = [helper = idScanner](QByteArray bytes) { return scanWith(helper, std::move(bytes)); };
        dependencies.track = [this](QString event, Row properties) { tracked.emplace_back(event, std::move(properties)); };
        model = std::make_unique<PatientDetailViewModel>(std::move(dependencies), std::move(arguments));
        model->attachContext(&screen);
        settleAll();
        return *model;
    }
    PatientDetailViewModel& openMiaWithMedia() { return open({.patient = miaWithDetails()}); }

    // The AI scan answers with these fields.
    void answerIdScan(Row data)
    {
        backend.registerServerFunction(u"gemini_scan"_s, [data](FunctionContext&, const Row&) {
            return FunctionResponse{200, Row{{"ok", true}, {"data", data}}};
        });
    }

    std::vector<PatientImage> storedMedia() { return run(imageDao->getByPatientId(*mia.id)); }
};

} // namespace patient_record_test
