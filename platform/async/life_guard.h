#pragma once

#include <memory>

// Answers "does my owner still exist?" after a co_await or inside a deferred callback. The owner holds a
// LifeGuard member and calls expire() first thing in its destructor; work it started takes a token and
// tests it before touching the owner again. Tokens never keep the owner alive.
class LifeGuard {
public:
    class Token {
    public:
        bool isAlive() const { return !flag_.expired(); }
        explicit operator bool() const { return isAlive(); }

    private:
        friend class LifeGuard;
        explicit Token(std::weak_ptr<const int> flag) : flag_(std::move(flag)) {}
        std::weak_ptr<const int> flag_;
    };

    LifeGuard() = default;
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;

    Token token() const { return Token(flag_); }
    // True once expire() ran: the owner is being destroyed.
    bool expired() const { return !flag_; }
    // Every token reads "gone" from now on; also happens when the guard itself is destroyed.
    void expire() { flag_.reset(); }

private:
    std::shared_ptr<const int> flag_ = std::make_shared<const int>(0);
};
