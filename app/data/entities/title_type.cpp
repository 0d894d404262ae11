/*
 * Looks titles up in one table that holds the stored name and the printed label of each value.
 */
#include "app/data/entities/title_type.h"

#include "app/data/entities/enum_texts.h"

namespace {

// A new title needs a row here and a higher count.
constexpr std::array<EnumText<TitleType>, 7> kTitles{{
    {TitleType::herr, u"herr", u"Herr"},
    {TitleType::frau, u"frau", u"Frau"},
    {TitleType::dr, u"dr", u"Dr."},
    {TitleType::profDr, u"profDr", u"Prof. Dr."},
    {TitleType::drMed, u"drMed", u"Dr. med."},
    {TitleType::prof, u"prof", u"Prof."},
    {TitleType::empty, u"empty", u"Keine Angaben"},
}};

} // namespace

QString titleTypeName(TitleType title)
{
    return storedText(kTitles, title);
}

std::optional<TitleType> titleTypeFromName(const std::optional<QString>& name)
{
    // Unlike a user role, the text is not lower-cased first, because names such as "profDr"
    // contain capitals.
    return name ? enumFromStored(kTitles, *name) : std::nullopt;
}

QString titleTypeLabel(TitleType title)
{
    return labelText(kTitles, title);
}
