#pragma once

// The stored text and the shown label of each value of a small enum in one table, so that a value, its text
// and its label are written once, with the lookups in both directions.

#include <array>
#include <cstddef>
#include <optional>

#include <QString>
#include <QStringView>

template<class E>
struct EnumText {
    E value;
    const char16_t* stored;
    const char16_t* label = nullptr;
};

// The entry of `value`; the first one for a value the table lacks (the tables list every value).
template<class E, std::size_t N>
const EnumText<E>& enumEntry(const std::array<EnumText<E>, N>& table, E value)
{
    for (const EnumText<E>& entry : table) {
        if (entry.value == value)
            return entry;
    }
    return table.front();
}

template<class E, std::size_t N>
QString storedText(const std::array<EnumText<E>, N>& table, E value)
{
    return QString::fromUtf16(enumEntry(table, value).stored);
}

template<class E, std::size_t N>
QString labelText(const std::array<EnumText<E>, N>& table, E value)
{
    return QString::fromUtf16(enumEntry(table, value).label);
}

// The first value, in table order, whose stored text equals `text`.
template<class E, std::size_t N>
std::optional<E> enumFromStored(const std::array<EnumText<E>, N>& table, QStringView text)
{
    for (const EnumText<E>& entry : table) {
        if (text == QStringView(entry.stored))
            return entry.value;
    }
    return std::nullopt;
}
