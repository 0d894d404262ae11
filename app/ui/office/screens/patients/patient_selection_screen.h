#pragma once

// "Patientenauswahl": the searchable patient table that answers for whom a slot, a manual invoice or a
// waitlist entry is. Escape closes it.

#include <memory>

#include "app/ui/office/screens/patients/patient_table.h"
#include "app/ui/office/screens/patients/patient_selection_view_model.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"

class ButtonPrimary;
class FieldOutlinedSearch;
class PatientsFilterRow;
class TableBody;
class TableHeader;

class PatientSelectionScreen final : public StackedDetailScreen<PatientSelectionViewModel> {
    Q_OBJECT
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
    TableHeader* header() const;
    TableBody* table() const;
    // The shown rows (the shared patient table).
    PatientTable* model() const { return table_; }
    QString emptyText() const;

protected:
    QWidget* detailBuilder(PatientSelectionViewModel& viewModel) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void placeCreateButton();

    const Clock& clock_;
    PatientSelectionViewModel::Navigation navigation_;
    FieldOutlinedSearch* search_ = nullptr;
    ButtonPrimary* topCreate_ = nullptr;
    ButtonPrimary* bottomCreate_ = nullptr;
    PatientsFilterRow* filterRow_ = nullptr;
    PatientTable* table_ = nullptr;
};
