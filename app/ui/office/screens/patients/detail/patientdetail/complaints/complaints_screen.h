#pragma once

// A patient's complaints: the patient header, the tabs "Aktuell" and "Abgeschlossen" with one card per
// complaint, and "Erstellen" for a new one.

#include <functional>
#include <memory>

#include <QWidget>

#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaints_view_model.h"
#include "platform/async/life_guard.h"

class ComplaintsList;
class DetailScreen;
class PatientHeader;
class QVBoxLayout;

class ComplaintsScreen final : public QWidget {
    Q_OBJECT
public:
    struct Navigation {
        std::function<void(const PatientWithDetails&)> openPatient;
        std::function<void(qint64 therapistId)> openTherapist;
        std::function<void(qint64 patientId)> createComplaint;
    };

    ComplaintsScreen(std::shared_ptr<ComplaintsViewModel> viewModel, Navigation navigation = {}, QWidget* parent = nullptr);
    ~ComplaintsScreen() override;

    // The possessive name and " Beschwerden", or "Beschwerden" while the patient is not loaded.
    static QString titleFor(const std::optional<PatientWithDetails>& patient);

    void setNavigation(Navigation navigation) { navigation_ = std::move(navigation); }

    ComplaintsViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    ComplaintsList* currentList() const { return current_; }
    ComplaintsList* completedList() const { return completed_; }
    // Null while the patient is not loaded.
    PatientHeader* patientHeader() const { return header_; }

private:
    void render();
    QWidget* tabPage(ComplaintsList* list, QVBoxLayout*& headerHolder);
    PatientHeader* makeHeader();

    std::shared_ptr<ComplaintsViewModel> viewModel_;
    Navigation navigation_;
    DetailScreen* detail_ = nullptr;
    ComplaintsList* current_ = nullptr;
    ComplaintsList* completed_ = nullptr;
    QVBoxLayout* currentHeader_ = nullptr;
    QVBoxLayout* completedHeader_ = nullptr;
    PatientHeader* header_ = nullptr;
    QString headerKey_;
    LifeGuard life_;
};
