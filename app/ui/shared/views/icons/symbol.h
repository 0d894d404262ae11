#pragma once

#include "app/ui/shared/theme/app_fonts.h"

// One icon: a code point of the outlined or the rounded symbol font.
struct Symbol {
    char32_t codePoint = 0;
    SymbolStyle style = SymbolStyle::outlined;

    bool operator==(const Symbol&) const = default;
};

// The symbols the kit itself draws; screens name further code points where they need them.
namespace Symbols {
inline constexpr Symbol add{0xE145};
inline constexpr Symbol arrowBack{0xE5CB};    // the back chevron
inline constexpr Symbol arrowDropDown{0xE5C5};
inline constexpr Symbol arrowForward{0xE5CC}; // the forward chevron
inline constexpr Symbol cake{0xE7E9};
inline constexpr Symbol calendar{0xE935};
inline constexpr Symbol call{0xE0B0};
inline constexpr Symbol chat{0xE0B7};
inline constexpr Symbol check{0xE5CA};
inline constexpr Symbol close{0xE5CD};
inline constexpr Symbol copy{0xE14D};
inline constexpr Symbol edit{0xE3C9};
inline constexpr Symbol error{0xE000};
inline constexpr Symbol feedback{0xE87F};
inline constexpr Symbol filter{0xE152};
inline constexpr Symbol inbox{0xE156};
inline constexpr Symbol info{0xE88E};
inline constexpr Symbol mail{0xE158};
inline constexpr Symbol search{0xE8B6};
inline constexpr Symbol visibility{0xE8F4};
inline constexpr Symbol visibilityOff{0xE8F5};
} // namespace Symbols
