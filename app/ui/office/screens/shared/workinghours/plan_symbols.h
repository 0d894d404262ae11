#pragma once

// The symbols the working-time screens of a therapist share (plan, absences, roster), and the text a
// painting delegate draws one with.

#include <QString>

#include "app/ui/shared/views/icons/symbol.h"

namespace plan_symbols {

inline constexpr Symbol clock{0xE8B5};
inline constexpr Symbol remove{0xE872};
inline constexpr Symbol save{0xE161};
inline constexpr Symbol freeText{0xE262};

inline QString text(Symbol symbol)
{
    return QString::fromUcs4(&symbol.codePoint, 1);
}

} // namespace plan_symbols
