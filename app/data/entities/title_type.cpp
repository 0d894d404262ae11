#include "app/data/entities/title_type.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TitleType, const char16_t*>, 7> kLabels = {{
    {TitleType::herr, u"Herr"},
    {TitleType::frau, u"Frau"},
    {TitleType::dr, u"Dr."},
    {TitleType::profDr, u"Prof. Dr."},
    {TitleType::drMed, u"Dr. med."},
    {TitleType::prof, u"Prof."},
    {TitleType::empty, u"Keine Angaben"},
}};

constexpr std::array<std::pair<TitleType, const char16_t*>, 7> kNames = {{
    {TitleType::herr, u"herr"},
    {TitleType::frau, u"frau"},
    {TitleType::dr, u"dr"},
    {TitleType::profDr, u"profDr"},
    {TitleType::drMed, u"drMed"},
    {TitleType::prof, u"prof"},
    {TitleType::empty, u"empty"},
}};

} // namespace

QString titleTypeName(TitleType title)
{
    for (const auto& [value, name] : kNames) {
        if (value == title)
            return QString::fromUtf16(name);
    }
    return {};
}

std::optional<TitleType> titleTypeFromName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    for (const auto& [value, text] : kNames) {
        if (*name == QStringView(text))
            return value;
    }
    return std::nullopt;
}

QString titleTypeLabel(TitleType title)
{
    for (const auto& [value, label] : kLabels) {
        if (value == title)
            return QString::fromUtf16(label);
    }
    return {};
}
