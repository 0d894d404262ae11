#pragma once

// The copy styles of an entity's copyWith, one member of its Changes struct per accepted field:
// - keep-on-null: std::optional<T>; unset keeps the value, so such a field cannot be cleared;
// - clearable: Clearable<T>; unset keeps, `clear` clears, a value replaces;
// - always replace: std::optional<T> assigned to the field whatever it holds.
// Callers use designated initializers in the order of the Changes members:
// `patient.copyWith({.city = u"Berlin"_s, .email = clear})`.

#include <concepts>
#include <optional>
#include <utility>

struct ClearTag {
    explicit constexpr ClearTag(int) {}
};
inline constexpr ClearTag clear{0};

template <class T>
class Clearable {
public:
    Clearable() = default;
    Clearable(ClearTag) : state_(State::Clear) {} // NOLINT(google-explicit-constructor)
    template <class U>
        requires std::constructible_from<T, U&&>
    Clearable(U&& value) : state_(State::Set), value_(T(std::forward<U>(value))) // NOLINT(google-explicit-constructor)
    {
    }

    bool isUnset() const { return state_ == State::Unset; }

    std::optional<T> applyTo(const std::optional<T>& current) const
    {
        switch (state_) {
        case State::Clear:
            return std::nullopt;
        case State::Set:
            return value_;
        case State::Unset:
            break;
        }
        return current;
    }

private:
    enum class State { Unset, Clear, Set };
    State state_ = State::Unset;
    std::optional<T> value_;
};

// Keep-on-null for a field that does not admit null.
template <class T>
T keepOnNull(const T& current, const std::optional<T>& change)
{
    return change ? *change : current;
}

// Keep-on-null for a field that admits null.
template <class T>
std::optional<T> keepOnNull(const std::optional<T>& current, const std::optional<T>& change)
{
    return change ? change : current;
}
