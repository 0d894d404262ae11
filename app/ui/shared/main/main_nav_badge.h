#pragma once

#include <optional>

#include <QString>

#include "app/ui/shared/main/main_nav_badge_tone.h"

// The badge of a tab or navigation entry: its tone, a count (a dot without one) and a hint shown as its
// tooltip.
struct MainNavBadge {
    MainNavBadgeTone tone = MainNavBadgeTone::error;
    std::optional<int> count;
    std::optional<QString> hint;

    bool operator==(const MainNavBadge&) const = default;
};
