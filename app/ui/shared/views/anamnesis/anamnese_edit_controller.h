#pragma once

// The bridge between an anamnesis card that is being edited and the page that saves it with the rest of
// its record: the card attaches the function that collects its answers and the answers it started from;
// the page asks whether anything changed and collects the answers when it saves. Owned by the page.

#include <functional>
#include <optional>
#include <string>

#include "platform/values/row.h"

class AnamneseEditController {
public:
    using Collect = std::function<Row()>;

    // Editing starts: the baseline is what `collect` answers right now, so a fresh edit has no changes.
    void attach(Collect collect)
    {
        collect_ = std::move(collect);
        baseline_ = collect_ ? std::optional<std::string>(collect_().dump()) : std::nullopt;
    }
    // Editing ends or the card goes.
    void detach()
    {
        collect_ = nullptr;
        baseline_.reset();
    }

    bool isAttached() const { return static_cast<bool>(collect_); }
    const std::optional<std::string>& baseline() const { return baseline_; }
    // A card is attached and its answers differ from those it started from.
    bool hasChanges() const { return collect_ && baseline_ && collect_().dump() != *baseline_; }
    // The answers a save would store; none without an attached card.
    std::optional<Row> collect() const
    {
        if (!collect_)
            return std::nullopt;
        return collect_();
    }

private:
    Collect collect_;
    std::optional<std::string> baseline_;
};
