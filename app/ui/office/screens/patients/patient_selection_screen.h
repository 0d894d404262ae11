#pragma once

// "Patientenauswahl": the searchable patient table that answers for whom a slot, a manual invoice or a
// waitlist entry is. Escape closes it.

#include <memory>

#include "app/ui/office/screens/patients/patient_selection_view_model.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"

class ButtonPrimary;
class FieldOutlinedSearch;
class PatientsFilterRow;
class PatientsTableModel;
class QStackedLayout;
class ShrinkableTableSection;
class TableBody;
class TableHeader;
class TextEmptyList;
class QVBoxLayout;

class PatientSelectionScreen final : public StackedDetailScreen<PatientSelectionViewModel> {
public:
    static constexpr int kNarrowWidth = 600;

    // Navigation goes through the screen's router unless `navigation` says otherwise.
    PatientSelectionScreen(std::shared_ptr<PatientSelectionViewModel> viewModel,
                           PatientSelectionViewModel::Navigation navigation = {}, const Clock& clock = Clock::system(),
                           QWidget* parent = nullptr);
    ~PatientSelectionScreen() override;

    FieldOutlinedSearch* searchField() const { return search_; }
    // The create button beside the search box (wide windows) and the one below the table (narrow ones).
    ButtonPrimary* topCreateButton() const { return topCreate_; }
    ButtonPrimary* bottomCreateButton() const { return bottomCreate_; }
    TableHeader* header() const { return header_; }
    TableBody* table() const { return body_; }
    PatientsTableModel* model() const { return model_; }
    QString emptyText() const;

protected:
    QWidget* detailBuilder(PatientSelectionViewModel& viewModel) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildHeader(bool therapistColumn);
    void placeCreateButton();

    const Clock& clock_;
    PatientSelectionViewModel::Navigation navigation_;
    FieldOutlinedSearch* search_ = nullptr;
    ButtonPrimary* topCreate_ = nullptr;
    ButtonPrimary* bottomCreate_ = nullptr;
    PatientsFilterRow* filterRow_ = nullptr;
    QVBoxLayout* tableColumn_ = nullptr;
    TableHeader* header_ = nullptr;
    std::optional<bool> headerHasTherapist_;
    PatientsTableModel* model_ = nullptr;
    TableBody* body_ = nullptr;
    TextEmptyList* empty_ = nullptr;
    ShrinkableTableSection* section_ = nullptr;
};
