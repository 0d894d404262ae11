#pragma once

// The page that creates one complaint: one entry card in a rounded, bordered box and "Speichern".

#include <functional>
#include <memory>

#include <QWidget>

#include "app/ui/office/screens/patients/detail/patientdetail/complaints/create_complaint_view_model.h"
#include "platform/async/life_guard.h"

class ComplaintEntryWidget;
class DetailScreen;

class CreateComplaintScreen final : public QWidget {
    Q_OBJECT
public:
    // Closes the page after a save; the router's pop when none.
    CreateComplaintScreen(std::shared_ptr<CreateComplaintViewModel> viewModel, std::function<void()> close = {},
                          QWidget* parent = nullptr);
    ~CreateComplaintScreen() override;

    CreateComplaintViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    ComplaintEntryWidget* entryWidget() const { return entry_; }
    // What "Speichern" runs.
    QCoro::Task<void> save();

private:
    void render();

    std::shared_ptr<CreateComplaintViewModel> viewModel_;
    std::function<void()> close_;
    DetailScreen* detail_ = nullptr;
    ComplaintEntryWidget* entry_ = nullptr;
    LifeGuard life_;
};
