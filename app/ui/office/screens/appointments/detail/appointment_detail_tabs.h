#pragma once

// The tabs of the appointment page that show parts of the patient's record (the prescription's
// appointments, the other appointments without a prescription, the reports, the complaints and the
// pictures), each built anew when what it shows changed; and the camera dialogs of the page.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/embedded_prescription_tab.h"
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"

class QVBoxLayout;

// A tab whose content is made by `build` and made again whenever `key` answers something new.
class RebuildingTab final : public QWidget {
    Q_OBJECT
public:
    RebuildingTab(std::function<QString()> key, std::function<QWidget*()> build, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

public slots:
    void render();

private:
    std::function<QString()> key_;
    std::function<QWidget*()> build_;
    QVBoxLayout* layout_;
    QWidget* child_ = nullptr;
    std::optional<QString> shownKey_;
};

QWidget* appointmentDetailTabView(appointment_detail_page::TabKind kind, AppointmentDetailContent& content);
// As above; the prescription tab embeds the prescription's overview with a view model from `makeViewModel`.
QWidget* appointmentDetailTabView(appointment_detail_page::TabKind kind, AppointmentDetailContent& content,
                                  const PrescriptionViewModelMaker& makeViewModel);

// The page's photo and video capture: the camera dialog with the views `makeView` builds.
std::function<QCoro::Task<std::optional<AppointmentDetailPage::Capture>>(QWidget* context, bool video)>
appointmentCameraCapture(CameraViewFactory makeView = systemCameraViews());
