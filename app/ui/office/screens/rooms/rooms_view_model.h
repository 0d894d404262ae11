/*
 * Gives the rooms screen its state and the operations on it, with storage reached through injected
 * functions. The input stream is the one source of the list.
 */
#pragma once

// The practice's treatment rooms: the live list sorted by name, creating (refused for a name that exists,
// ignoring case and surrounding blanks), renaming and deleting.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/room.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"

struct RoomsState {
    std::vector<Room> rooms;

    bool operator==(const RoomsState& other) const;
};

class RoomsViewModel final : public StateViewModel<RoomsState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<Room>> rooms;
        // No room and an exception both count as a failed add.
        std::function<QCoro::Task<std::optional<Room>>(Room)> add;
        // False counts as a failure, as it does for remove.
        std::function<QCoro::Task<bool>(Room)> update;
        std::function<QCoro::Task<bool>(qint64)> remove;
        std::function<QCoro::Task<qint64>()> getOfficeId;
        // May be null; info() and error() stay silent then.
        std::shared_ptr<ToastService> toasts;
    };

    explicit RoomsViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~RoomsViewModel() override;

    bool isAdding() const { return isAdding_; }
    QCoro::Task<void> addRoom(QString name);
    QCoro::Task<void> renameRoom(Room room, QString name);
    QCoro::Task<void> deleteRoom(Room room);

private:
    void info(const QString& message);
    void error(const QString& message);

    Dependencies dependencies_;
    // True from the office id lookup until the add has ended; blocks a second add meanwhile.
    bool isAdding_ = false;
};
