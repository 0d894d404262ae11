#pragma once

// The patients tab: the search bar with "Patient erstellen", the filter chips and the painted patient
// table, whose columns follow the window's width; in a window taller than wide, the portrait list with its
// floating search toolbar instead.

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/patient_table.h"
#include "app/ui/office/screens/patients/patients_view_model.h"
#include "platform/time/scheduler.h"

class ButtonPrimary;
class FieldOutlinedSearch;
class PatientsFilterRow;
class PortraitList;
class QStackedLayout;
class ShrinkableTableSection;
class TableBody;
class TableHeader;

class PatientsScreen final : public QWidget {
    Q_OBJECT
public:
    // Where the screen's taps lead; the router of the screen's page when not set.
    using Navigate = std::function<void(PageRouteInfo)>;

    PatientsScreen(std::shared_ptr<PatientsViewModel> viewModel, const Clock& clock = Clock::system(),
                   Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~PatientsScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    PatientsViewModel& viewModel() const { return *viewModel_; }
    FieldOutlinedSearch* searchField() const { return search_; }
    ButtonPrimary* addButton() const { return add_; }
    PatientsFilterRow* filterRow() const { return filterRow_; }
    TableHeader* header() const;
    TableBody* table() const;
    // The shown rows (the shared patient table).
    PatientTable* model() const { return table_; }
    ShrinkableTableSection* section() const;
    PortraitList* portrait() const { return portrait_; }
    // Whether the portrait list shows (else the table).
    bool showsPortrait() const;
    // The placeholder text shown instead of the rows; empty while rows show.
    QString emptyText() const;

    // Opens the new-patient wizard with the search text as typed, then clears the search.
    void createPatient();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void pickLayout();
    void openPatient(int row);
    void go(PageRouteInfo route);

    std::shared_ptr<PatientsViewModel> viewModel_;
    Navigate navigate_;
    FieldOutlinedSearch* search_ = nullptr;
    ButtonPrimary* add_ = nullptr;
    PatientsFilterRow* filterRow_ = nullptr;
    PatientTable* table_ = nullptr;
    QStackedLayout* layouts_ = nullptr;
    QWidget* landscape_ = nullptr;
    PortraitList* portrait_ = nullptr;
};
