/*
 * Turns therapist roles, names and palette colours into the texts and indices the interface shows.
 * Nothing here holds changing state: the tables are constants built on first use, so returned
 * references stay valid. The feminine role label is derived from the toast label, so a new role
 * needs its text there.
 */
#include "app/ui/office/screens/shared/therapist_detail_texts.h"

#include <array>

#include "app/data/entities/therapist_colors.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

const std::vector<TherapistRole>& allTherapistRoles()
{
    static const std::vector<TherapistRole> roles{TherapistRole::physiotherapist, TherapistRole::heilpraktiker,
                                                  TherapistRole::sportTherapist};
    return roles;
}

QString roleLabel(TherapistRole role, bool female)
{
    const QString label = roleToastLabel(role);
    return female ? label + u"in"_s : label;
}

QString roleDescription(TherapistRole role)
{
    switch (role) {
    case TherapistRole::physiotherapist:
        return u"Physiotherapie & Krankengymnastik"_s;
    case TherapistRole::heilpraktiker:
        return u"Heilpraktiker-Leistungen (GebüH/GOÄ)"_s;
    case TherapistRole::sportTherapist:
        return u"Reha-Training & Prävention"_s;
    }
    // Reached only by a value that is none of the listed roles; the text is then empty.
    return {};
}

QString roleToastLabel(TherapistRole role)
{
    switch (role) {
    case TherapistRole::physiotherapist:
        return u"Physiotherapeut"_s;
    case TherapistRole::heilpraktiker:
        return u"Heilpraktiker"_s;
    case TherapistRole::sportTherapist:
        return u"Sporttherapeut"_s;
    }
    return {};
}

QString therapistInitials(const Therapist& therapist)
{
    // A blank name adds nothing: " anna" and "Berg" give "AB", "Berg" alone gives "B".
    QString text;
    if (!therapist.firstName.trimmed().isEmpty())
        text += therapist.firstName.trimmed().left(1);
    if (!therapist.lastName.trimmed().isEmpty())
        text += therapist.lastName.trimmed().left(1);
    return text.toUpper();
}

const std::vector<int>& offeredColorIndices()
{
    static const std::vector<int> indices{0, 3, 4, 5, 6, 7, 8, 9};
    return indices;
}

QString colorName(qint64 index)
{
    static const std::array<const char16_t*, 10> names{u"Grün", u"Petrol", u"Teal",    u"Blau",   u"Lila",
                                                       u"Rosé", u"Amber",  u"Koralle", u"Indigo", u"Pflaume"};
    // The range check must precede the cast to an unsigned index; 10 falls through to "Farbe 11".
    if (index >= 0 && index < qint64(names.size()))
        return QString::fromUtf16(names[std::size_t(index)]);
    return u"Farbe "_s + QString::number(index + 1);
}

QString colorHexText(const QColor& color)
{
    // rgba() puts alpha in the top two of eight digits. Padding restores leading zeros, so mid(2)
    // cuts exactly the alpha.
    return u"#"_s + QString::number(color.rgba(), 16).rightJustified(8, u'0').mid(2).toUpper();
}

std::optional<int> paletteIndexOf(const QColor& color)
{
    for (std::size_t i = 0; i < kTherapistColors.size(); ++i) {
        // Alpha is compared too, and palette colours are opaque, so a translucent colour finds no
        // index.
        if (QColor::fromRgb(kTherapistColors[i]).rgba() == color.rgba())
            return int(i);
    }
    return std::nullopt;
}

} // namespace therapist_detail
