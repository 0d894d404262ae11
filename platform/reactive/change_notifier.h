#pragma once

// Change notifiers: an object that tells its listeners "I changed" synchronously, for state that screens
// and services read on demand (the sync overlay's progress, "the base load is done", "an import runs").
// Unlike the streams of stream.h, notification is immediate: the listeners run inside the notifying call,
// in the order they were added, and read the new state from the notifier itself.
//
// A listener may remove itself or others, add listeners, or notify again while being notified: listeners
// removed during a notification are not called afterwards, listeners added during it are called from the
// next one. An exception a listener throws goes to the uncaught-error handler; the others still run.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/async/life_guard.h"
#include "platform/errors/error_hook.h"
#include "platform/reactive/subscription.h"

// The listener list behind every notifier; the arguments go to each listener.
template<class... Args>
class ListenerList {
public:
    ListenerList() = default;
    ~ListenerList() { alive_.expire(); }
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // The listener stays until the subscription is cancelled or dropped (or the list is gone).
    [[nodiscard]] Subscription add(std::function<void(Args...)> listener)
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        entries_.push_back(entry);
        return Subscription([alive = alive_.token(), this, entry] {
            entry->active = false;
            if (alive)
                std::erase(entries_, entry);
        });
    }

    bool isEmpty() const { return entries_.empty(); }
    // Drops every listener; their subscriptions stay valid and cancel nothing any more.
    void clear()
    {
        for (const auto& entry : entries_)
            entry->active = false;
        entries_.clear();
    }

    void notify(const Args&... args)
    {
        const LifeGuard::Token alive = alive_.token();
        const auto snapshot = entries_;
        for (const auto& entry : snapshot) {
            if (!alive)
                return;
            if (!entry->active)
                continue;
            try {
                entry->callback(args...);
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        }
    }

private:
    struct Entry {
        std::function<void(Args...)> callback;
        bool active;
    };

    std::vector<std::shared_ptr<Entry>> entries_;
    LifeGuard alive_;
};

class ChangeNotifier {
public:
    ChangeNotifier() = default;
    virtual ~ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier&) = delete;
    ChangeNotifier& operator=(const ChangeNotifier&) = delete;

    [[nodiscard]] Subscription addListener(std::function<void()> listener) { return listeners_.add(std::move(listener)); }
    bool hasListeners() const { return !listeners_.isEmpty(); }

protected:
    void notifyListeners() { listeners_.notify(); }
    // For a notifier that is disposed: nobody hears it any more.
    void dropListeners() { listeners_.clear(); }

private:
    ListenerList<> listeners_;
};

// One value; setting a different value notifies, setting an equal one does not.
template<class T>
class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T initial) : value_(std::move(initial)) {}

    const T& value() const { return value_; }
    void setValue(T value)
    {
        if (value == value_)
            return;
        value_ = std::move(value);
        notifyListeners();
    }

private:
    T value_;
};
