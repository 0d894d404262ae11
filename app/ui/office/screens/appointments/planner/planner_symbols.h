/*
 * Supplies compile-time Symbol constants for planner controls; being inline, they can sit in a
 * header included by several source files without duplicate definitions.
 */
#pragma once

// The symbols of the planner's controls beyond the kit's own.

#include "app/ui/shared/views/icons/symbol.h"

namespace planner_symbols {
inline constexpr Symbol arrowUpward{0xE5D8};
inline constexpr Symbol arrowDownward{0xE5DB};
inline constexpr Symbol swapHorizontal{0xE8D4};
inline constexpr Symbol person{0xE7FD};
inline constexpr Symbol fitness{0xEB43};
inline constexpr Symbol healing{0xE3F3};
inline constexpr Symbol repeat{0xE040};
inline constexpr Symbol medical{0xF109};
inline constexpr Symbol timer{0xE425};
inline constexpr Symbol numbers{0xEAC7};
inline constexpr Symbol expandMore{0xE5CF};
// The bare word delete is a C++ keyword, so it could not name this constant.
inline constexpr Symbol deleteSymbol{0xE872};
} // namespace planner_symbols
