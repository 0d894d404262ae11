#pragma once

// The patients tab in a window taller than wide: a compact list ("Name" and, without a sole therapist,
// "Therapeut") in the table card, and at the bottom, floating over the list, the filter row (while open)
// and the search toolbar. The list keeps room below its last row for whatever the bottom bar measures.

#include <functional>

#include <QListView>
#include <QWidget>

#include "app/ui/office/screens/patients/patients_view_model.h"
#include "platform/time/scheduler.h"

class PatientPortraitListItem;
class PatientsFilterRow;
class PatientsTableModel;
class QVBoxLayout;
class ShrinkableTableSection;
class TableHeader;
class TextEmptyList;
class ToolbarFloatingSearchAdd;

// The floating search toolbar of the portrait list: search, "Patient erstellen", the filter and the help
// button.
class PatientsFloatingToolbar final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<TextController> searchInput;
        std::function<void()> onFilter;
        std::function<void()> onCreate;
        // Enter in the search box.
        std::function<void()> onSubmit;
    };

    explicit PatientsFloatingToolbar(Options options, QWidget* parent = nullptr);

    ToolbarFloatingSearchAdd* bar() const { return bar_; }

private:
    ToolbarFloatingSearchAdd* bar_;
};

// The painted rows of the portrait list, with room above the first and below the last row.
class PortraitListView final : public QListView {
    Q_OBJECT
public:
    explicit PortraitListView(QAbstractItemModel* model, QWidget* parent = nullptr);

    void setBottomPadding(int padding);
    int bottomPadding() const { return bottomPadding_; }
    PatientPortraitListItem* item() const { return item_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    PatientPortraitListItem* item_;
    int bottomPadding_ = 16;
};

class PortraitList final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onCreate;
        std::function<void()> onSubmit;
        std::function<void(int row)> onOpen;
    };

    PortraitList(PatientsViewModel* viewModel, PatientsTableModel* model, Callbacks callbacks,
                 Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    void render(const PatientsState& state, bool therapistColumn);

    PortraitListView* list() const { return list_; }
    TableHeader* header() const { return header_; }
    PatientsFilterRow* filterRow() const { return filterRow_; }
    PatientsFloatingToolbar* toolbar() const { return toolbar_; }
    ShrinkableTableSection* section() const { return section_; }
    // The bottom bar's height as last measured (0 before the first measure).
    int bottomBarHeight() const { return bottomBarHeight_; }
    // The placeholder text shown instead of the rows; empty while rows show.
    QString emptyText() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBottomBar();
    void relayoutSection();

    PatientsViewModel* viewModel_;
    Callbacks callbacks_;
    QVBoxLayout* tableColumn_ = nullptr;
    TableHeader* header_ = nullptr;
    std::optional<bool> headerHasTherapist_;
    PortraitListView* list_ = nullptr;
    TextEmptyList* empty_ = nullptr;
    ShrinkableTableSection* section_ = nullptr;
    QWidget* bottom_ = nullptr;
    PatientsFilterRow* filterRow_ = nullptr;
    PatientsFloatingToolbar* toolbar_ = nullptr;
    int bottomBarHeight_ = 0;
};
