#include "app/data/entities/title_type.h"

#include <array>

namespace {

struct Title {
    TitleType value;
    const char16_t* name;
    const char16_t* label;
};

constexpr std::array<Title, 7> kTitles = {{
    {TitleType::herr, u"herr", u"Herr"},
    {TitleType::frau, u"frau", u"Frau"},
    {TitleType::dr, u"dr", u"Dr."},
    {TitleType::profDr, u"profDr", u"Prof. Dr."},
    {TitleType::drMed, u"drMed", u"Dr. med."},
    {TitleType::prof, u"prof", u"Prof."},
    {TitleType::empty, u"empty", u"Keine Angaben"},
}};

const Title* find(TitleType title)
{
    for (const Title& entry : kTitles) {
        if (entry.value == title)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString titleTypeName(TitleType title)
{
    const Title* entry = find(title);
    return entry ? QString::fromUtf16(entry->name) : QString();
}

std::optional<TitleType> titleTypeFromName(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    for (const Title& entry : kTitles) {
        if (*name == QStringView(entry.name))
            return entry.value;
    }
    return std::nullopt;
}

QString titleTypeLabel(TitleType title)
{
    const Title* entry = find(title);
    return entry ? QString::fromUtf16(entry->label) : QString();
}
