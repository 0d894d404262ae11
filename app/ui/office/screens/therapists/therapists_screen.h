#pragma once

// The therapists tab: search, the filter toggle with "Inaktive anzeigen" and "Therapeut erstellen" above
// the painted card grid in landscape; compact cards under a floating search toolbar in portrait. A card
// opens the therapist's page.

#include <functional>
#include <memory>

#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/therapists/therapist_cards.h"
#include "app/ui/office/screens/therapists/therapists_view_model.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ButtonPrimary;
class FieldOutlinedSearch;
class QStackedLayout;
class QVBoxLayout;
class SectionFilterRow;
class TextEmptyList;
class ToolbarFloatingSearchAdd;

class TherapistsScreen final : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;

    TherapistsScreen(std::shared_ptr<TherapistsViewModel> viewModel, const Clock& clock = Clock::system(),
                     Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~TherapistsScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    TherapistsViewModel& viewModel() const { return *viewModel_; }
    FieldOutlinedSearch* searchField() const { return search_; }
    // Null without the right to create therapists.
    QWidget* addButton() const;
    SectionFilterRow* filterRow() const { return filterRow_; }
    ResponsiveTherapistList* list() const { return list_; }
    ToolbarFloatingSearchAdd* floatingToolbar() const { return floating_; }
    bool showsProgress() const;
    // The empty-list text shown instead of the cards; empty while cards show.
    QString emptyText() const;
    bool showsPortrait() const { return portrait_; }

    void createTherapist();
    void openTherapist(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildFilterRow();
    void rebuildAddButton();
    void placeFloating();
    void go(PageRouteInfo route);

    std::shared_ptr<TherapistsViewModel> viewModel_;
    const Clock& clock_;
    Scheduler& scheduler_;
    Navigate navigate_;
    QWidget* bar_ = nullptr;
    FieldOutlinedSearch* search_ = nullptr;
    ButtonPrimary* add_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    SectionFilterRow* filterRow_ = nullptr;
    std::optional<bool> filterRowChecked_;
    QStackedLayout* body_ = nullptr;
    QWidget* progress_ = nullptr;
    TextEmptyList* empty_ = nullptr;
    QString emptyText_;
    ResponsiveTherapistList* list_ = nullptr;
    ToolbarFloatingSearchAdd* floating_ = nullptr;
    std::optional<bool> canCreate_;
    bool portrait_ = false;
};
