#pragma once

// The base of every view model: exactly one immutable state S (a plain struct with a defaulted ==) that
// screens render from. Subclasses never change the state in place; they write a changed copy:
//   auto s = state(); s.rooms = rooms; setState(std::move(s));   or   update([&](S& s) { s.rooms = rooms; });
// Every write notifies (changed()), also when the new state equals the old one: callers that receive
// frequent identical events compare before writing. The state stream (states()) records only real changes.
// Writes after dispose() are stored but notify nobody.

#include <functional>
#include <memory>
#include <utility>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/main/view_model_base.h"
#include "platform/reactive/subjects.h"

template<class S>
class StateViewModel : public ViewModelBase {
public:
    StateViewModel(S initialState, std::shared_ptr<ToastService> toastService, QObject* parent = nullptr)
        : ViewModelBase(std::move(toastService), parent), state_(initialState), changes_(std::move(initialState))
    {
    }

    const S& state() const { return state_; }
    // The state, then every change of it (equal writes are not repeated here).
    Stream<S> states() const { return changes_; }

protected:
    void setState(S next)
    {
        const bool differs = !(next == state_);
        state_ = std::move(next);
        if (differs)
            changes_.add(state_);
        notifyListeners();
    }
    // Copies the state, lets `change` edit the copy and writes it.
    void update(const std::function<void(S&)>& change)
    {
        S next = state_;
        change(next);
        setState(std::move(next));
    }

private:
    S state_;
    BehaviorSubject<S> changes_;
};
