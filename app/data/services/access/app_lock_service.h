#pragma once

#include "app/data/services/access/app_lock_state.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subjects.h"

// Who is at the device and whether it is locked, as one state that is replaced as a whole.
class AppLockService {
public:
    virtual ~AppLockService() = default;

    // The current state, readable at any time.
    virtual AppLockState state() const = 0;
    // Every state; a new listener first gets the current one.
    virtual Stream<AppLockState> observeState() const = 0;
};

class AppLockServiceImpl : public AppLockService {
public:
    AppLockServiceImpl() = default;

    AppLockState state() const override { return subject_.value(); }
    Stream<AppLockState> observeState() const override { return subject_; }

    // Publishes a new state; every change of who is at the device goes through here.
    void setState(AppLockState state) { subject_.add(std::move(state)); }

private:
    BehaviorSubject<AppLockState> subject_{AppLockState{}};
};
