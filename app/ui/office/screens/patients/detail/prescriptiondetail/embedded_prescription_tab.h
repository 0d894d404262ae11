#pragma once

// The prescription's overview inside another page (the appointment page's prescription tab): its own view
// model over the same prescription, without administration, patient differences or form, the page's
// appointment marked. The view model lives and is disposed with the tab.

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_content.h"

using PrescriptionViewModelMaker =
    std::function<std::shared_ptr<PrescriptionDetailViewModel>(PatientWithDetails patient, PrescriptionWithDetails prescription)>;

class EmbeddedPrescriptionTab final : public QWidget {
    Q_OBJECT
public:
    EmbeddedPrescriptionTab(std::shared_ptr<PrescriptionDetailViewModel> viewModel, std::optional<qint64> shownAppointmentId,
                            std::function<void(const AppointmentWithDetails& entry)> openAppointment,
                            PrescriptionDetailContent::Services services, QWidget* parent = nullptr);
    ~EmbeddedPrescriptionTab() override;

    PrescriptionDetailContent* content() const { return content_; }
    PrescriptionDetailViewModel& viewModel() const { return *viewModel_; }

private:
    std::shared_ptr<PrescriptionDetailViewModel> viewModel_;
    PrescriptionDetailContent* content_ = nullptr;
};
