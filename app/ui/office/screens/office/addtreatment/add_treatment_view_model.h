#pragma once

// The editor of one entry of the practice's treatment catalogue: seven text controllers (one without a
// field on the page: the private duration, written back as loaded), the two switches in the state and the
// room setting read once from the practice.
//
// Decided: a new treatment is sent without an id; the backend assigns it (a row 0 never exists).

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/treatment.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"

class OfficeService;
class UniversalEntityService;

struct AddTreatmentState {
    // The edited row; none for a new treatment.
    std::optional<Treatment> treatment;
    bool withoutTherapist = false;
    bool initialConsultation = false;
    bool roomManagementEnabled = false;
    QString therapyType = QStringLiteral("physiotherapie");
    // Never set by this editor.
    bool isValid = false;

    // Treatment has no ==: rows compare by their stored form.
    bool operator==(const AddTreatmentState& other) const;
};

class AddTreatmentViewModel final : public StateViewModel<AddTreatmentState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<ToastService> toasts;
    };

    // The state before anything is loaded: the treatment's flags and type, else the route's type, else
    // "physiotherapie".
    static AddTreatmentState initialState(const std::optional<Treatment>& treatment,
                                          const std::optional<QString>& therapyType);

    // Fills the controllers from the treatment, then reads the room setting.
    AddTreatmentViewModel(Dependencies dependencies, std::optional<QString> therapyType,
                          std::optional<Treatment> treatment, QObject* parent = nullptr);
    ~AddTreatmentViewModel() override;

    const std::shared_ptr<TextController> nameController = std::make_shared<TextController>();
    const std::shared_ptr<TextController> shortNameController = std::make_shared<TextController>();
    const std::shared_ptr<TextController> durationController = std::make_shared<TextController>();
    const std::shared_ptr<TextController> durationPrivateController = std::make_shared<TextController>();
    const std::shared_ptr<TextController> priceController = std::make_shared<TextController>();
    const std::shared_ptr<TextController> bgPriceController = std::make_shared<TextController>();
    const std::shared_ptr<TextController> selfPayPriceController = std::make_shared<TextController>();

    bool isSaving() const { return isBusy(); }
    bool isSportTherapy() const { return state().therapyType == QStringLiteral("sporttherapie"); }

    void updateWithoutTherapist(bool value);
    void updateInitialConsultation(bool value);
    // True once stored; false (with its toast, or only a log line for a missing name or duration) otherwise,
    // and while a save runs.
    QCoro::Task<bool> saveTreatment();

private:
    QCoro::Task<void> loadRoomManagement();
    // The row to write from the controllers and the state.
    Treatment buildRow(qint64 officeId) const;

    Dependencies dependencies_;
};
