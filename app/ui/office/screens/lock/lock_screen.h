#pragma once

// What a locked device shows: "Praxisgerät gesperrt" over a blurred picture of the page, one tile per
// person who may take the device over (the signed-in user, the local users, the active therapists), and
// "Stattdessen ausloggen". The tiles are spread over rows by the window's width.

#include <functional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include "app/data/services/access/app_lock_state.h"
#include "app/ui/office/screens/lock/lock_attempt_info.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class ButtonOutlined;
class LockTile;
class LockTileGrid;

struct LockScreenCallbacks {
    std::function<void()> unlockAuthenticatedUser;
    std::function<void(const Therapist&)> unlockTherapist;
    std::function<void(const UserProfile&)> unlockLocalUser;
    std::function<void()> logout;
};

class LockScreen final : public QWidget {
    Q_OBJECT
public:
    using Callbacks = LockScreenCallbacks;

    LockScreen(AppLockState state, QHash<QString, LockAttemptInfo> attempts, Callbacks callbacks,
               const Clock& clock = Clock::system(), Scheduler& scheduler = Scheduler::system(),
               QWidget* parent = nullptr);

    void setState(AppLockState state, QHash<QString, LockAttemptInfo> attempts);
    // The blurred page it lies over.
    void setBackdrop(QImage backdrop);

    const QList<LockTile*>& tiles() const { return tiles_; }
    // The tile of an attempt-map key, or null.
    LockTile* tileFor(const QString& entityKey) const;
    ButtonOutlined* logoutButton() const { return logout_; }
    int columns() const;
    // The tiles of each row as laid out now.
    QList<int> rowCounts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildTiles();

    AppLockState state_;
    QHash<QString, LockAttemptInfo> attempts_;
    Callbacks callbacks_;
    const Clock* clock_;
    Scheduler* scheduler_;
    QImage backdrop_;
    LockTileGrid* grid_ = nullptr;
    ButtonOutlined* logout_ = nullptr;
    QList<LockTile*> tiles_;
    QList<QString> tileKeys_;
};
