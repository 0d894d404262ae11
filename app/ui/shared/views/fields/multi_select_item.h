#pragma once

#include <concepts>
#include <functional>

#include <QString>

// Two items of a multi-select list are the same by ==, or, for types without it, by their labels.
template<class T>
bool sameMultiSelectItem(const T& a, const T& b, const std::function<QString(const T&)>& itemLabel)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return itemLabel && itemLabel(a) == itemLabel(b);
}
