/*
 * Pairs a table model that owns a copy of the room list with the widget that refills it on view
 * model changes. The screen shares ownership of the view model and disposes it in its destructor,
 * while the widgets behind the raw pointers belong to Qt's parent tree.
 */
#pragma once

// The practice's rooms: one section with the names ("Name"), a delete action per row, a tap to rename,
// and "Raum erstellen".

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/rooms/rooms_view_model.h"
#include "platform/time/scheduler.h"

class QLabel;
class QTableView;
class ButtonPrimary;

class RoomsTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Resets the whole model, so views lose their selection and current cell.
    void refresh(std::vector<Room> rooms);
    const Room* roomAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Room> rooms_;
};

class RoomsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit RoomsScreen(std::shared_ptr<RoomsViewModel> viewModel, Scheduler& scheduler = Scheduler::system(),
                         QWidget* parent = nullptr);
    ~RoomsScreen() override;

    QCoro::Task<void> showAddOrRenameDialog(std::optional<Room> room = std::nullopt);
    QCoro::Task<void> showDeleteDialog(Room room);

    RoomsViewModel& viewModel() const { return *viewModel_; }
    QTableView* table() const { return table_; }
    RoomsTableModel* model() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }
    ButtonPrimary* addButton() const { return add_; }

private:
    // Takes the list from the view model's state afresh, so it can run at any time after the
    // constructor has created the model, label and table.
    void render();

    std::shared_ptr<RoomsViewModel> viewModel_;
    QTableView* table_ = nullptr;
    RoomsTableModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
    ButtonPrimary* add_ = nullptr;
};
