#pragma once

// The patients tab: the search bar with "Patient erstellen", the filter chips and the painted patient
// table, whose columns follow the window's width; in a window taller than wide, the portrait list with its
// floating search toolbar instead.

#include <functional>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/patients_view_model.h"
#include "platform/time/scheduler.h"

class ButtonPrimary;
class FieldOutlinedSearch;
class PatientsFilterRow;
class PatientsTableModel;
class PortraitList;
class QStackedLayout;
class ShrinkableTableSection;
class QVBoxLayout;
class TableBody;
class TableHeader;
class TextEmptyList;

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
    TableHeader* header() const { return header_; }
    TableBody* table() const { return body_; }
    PatientsTableModel* model() const { return model_; }
    ShrinkableTableSection* section() const { return section_; }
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
    void rebuildHeader(bool therapistColumn);
    void openPatient(int row);
    void go(PageRouteInfo route);

    std::shared_ptr<PatientsViewModel> viewModel_;
    Navigate navigate_;
    FieldOutlinedSearch* search_ = nullptr;
    ButtonPrimary* add_ = nullptr;
    PatientsFilterRow* filterRow_ = nullptr;
    QVBoxLayout* tableColumn_ = nullptr;
    TableHeader* header_ = nullptr;
    std::optional<bool> headerHasTherapist_;
    PatientsTableModel* model_ = nullptr;
    TableBody* body_ = nullptr;
    TextEmptyList* empty_ = nullptr;
    ShrinkableTableSection* section_ = nullptr;
    QStackedLayout* layouts_ = nullptr;
    QWidget* landscape_ = nullptr;
    PortraitList* portrait_ = nullptr;
};
