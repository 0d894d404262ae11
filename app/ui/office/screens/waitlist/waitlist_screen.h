#pragma once

// "Warteliste": every open entry in one table (patient, availability, status pill, edit, delete); a tap on a
// row hands the entry over to booking, "Warteeintrag erstellen" starts with the patient selection.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/waitlist/waitlist_view_model.h"
#include "platform/time/scheduler.h"

class DetailScreen;
class QLabel;
class QTableView;
class WaitlistTableModel;

class WaitlistScreen final : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;

    explicit WaitlistScreen(std::shared_ptr<WaitlistViewModel> viewModel, Scheduler& scheduler = Scheduler::system(),
                            QWidget* parent = nullptr);
    ~WaitlistScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    // Without an entry: the patient selection for a new entry; with one: its editor.
    void openEditor(std::optional<WaitlistEntry> entry = std::nullopt);
    QCoro::Task<void> confirmDelete(WaitlistEntry entry);

    WaitlistViewModel& viewModel() const { return *viewModel_; }
    QTableView* table() const { return table_; }
    WaitlistTableModel* model() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }
    DetailScreen* frame() const { return frame_; }
    // What a tap on the row's column does (as a click on it).
    void tapRow(int row, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void go(PageRouteInfo route);
    void fitColumns();

    std::shared_ptr<WaitlistViewModel> viewModel_;
    Navigate navigate_;
    DetailScreen* frame_ = nullptr;
    QTableView* table_ = nullptr;
    WaitlistTableModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
};
