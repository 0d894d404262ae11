#pragma once

// The treatment editor page: name, short name, duration, the three prices, "Nur Raum" (only where the
// practice manages rooms) and "Erstgespräch" with its note, in one section; "Speichern" checks the form,
// saves and closes the page.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/data/entities/treatment.h"
#include "app/ui/office/screens/office/addtreatment/add_treatment_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class FieldText;
class Section;
class SwitchDefault;

class AddOrUpdateTreatmentScreen final : public QWidget {
    Q_OBJECT
public:
    // Closes the page; the router pops it when none.
    using Close = std::function<void()>;

    // The tag the page shares with its list row: "treatment_<id>" for a treatment with an id, else
    // "sport_treatment_null" for sport therapy and "treatment_null" for any other type.
    static QString heroTagFor(const std::optional<Treatment>& treatment, const std::optional<QString>& therapyType);
    // "Sporttherapie" or "Behandlung", then " bearbeiten" for a given treatment and " erstellen" otherwise.
    static QString titleFor(const AddTreatmentState& state);

    AddOrUpdateTreatmentScreen(std::shared_ptr<AddTreatmentViewModel> viewModel, QString heroTag,
                               QWidget* parent = nullptr);
    ~AddOrUpdateTreatmentScreen() override;

    void setClose(Close close) { close_ = std::move(close); }

    // "Speichern": only a valid form is saved; the page closes once stored.
    QCoro::Task<void> handleSave();

    AddTreatmentViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    Section* section() const { return section_; }
    FieldText* nameField() const { return name_; }
    FieldText* shortNameField() const { return shortName_; }
    FieldText* durationField() const { return duration_; }
    FieldText* priceField() const { return price_; }
    FieldText* bgPriceField() const { return bgPrice_; }
    FieldText* selfPayPriceField() const { return selfPayPrice_; }
    QWidget* withoutTherapistRow() const { return withoutTherapistRow_; }
    SwitchDefault* withoutTherapistSwitch() const { return withoutTherapist_; }
    SwitchDefault* initialConsultationSwitch() const { return initialConsultation_; }

private:
    QWidget* buildForm();
    void render();
    void close();

    std::shared_ptr<AddTreatmentViewModel> viewModel_;
    Close close_;
    DetailScreen* frame_ = nullptr;
    Section* section_ = nullptr;
    QWidget* form_ = nullptr;
    FieldText* name_ = nullptr;
    FieldText* shortName_ = nullptr;
    FieldText* duration_ = nullptr;
    FieldText* price_ = nullptr;
    FieldText* bgPrice_ = nullptr;
    FieldText* selfPayPrice_ = nullptr;
    QWidget* withoutTherapistRow_ = nullptr;
    SwitchDefault* withoutTherapist_ = nullptr;
    SwitchDefault* initialConsultation_ = nullptr;
    LifeGuard life_;
};
