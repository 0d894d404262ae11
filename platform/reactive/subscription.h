#pragma once

#include <functional>
#include <utility>

// An owned registration (a stream listener, a timer): cancelling it, or destroying it, ends it.
// cancel() is idempotent; a moved-from Subscription is empty.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : onCancel_(std::exchange(other.onCancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            onCancel_ = std::exchange(other.onCancel_, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel()
    {
        // Cleared before the call so that a re-entrant cancel() from inside the hook does nothing.
        if (auto hook = std::exchange(onCancel_, {}))
            hook();
    }
    bool isActive() const { return static_cast<bool>(onCancel_); }

private:
    std::function<void()> onCancel_;
};
