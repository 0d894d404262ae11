/*
 * Maps German postal codes to federal states, and states to their two-letter codes. A lookup keeps
 * the ASCII digits of the text, requires exactly five of them and scans a constant table of number
 * ranges for the one holding the value. The last function chains that lookup with the code switch,
 * so whatever yields no state also yields no code.
 */
#include "app/data/services/office/german_federal_state.h"

#include <array>

namespace {

using enum GermanFederalState;

// One block of postal codes as plain numbers. Leading zeros are left out, since a literal such as
// 01000 would be octal in C++: 01000 to 02999 is written 1000 to 2999. The blocks do not overlap,
// so at most one can match; a state may own several.
struct PostalRange {
    int from;
    int to;
    GermanFederalState state;
};

// Tried in this order; the bounds are inclusive.
constexpr std::array<PostalRange, 29> kRanges{{
    {10000, 14199, berlin},
    {14400, 16999, brandenburg},
    {1000, 2999, saxony},
    {3000, 3999, brandenburg},
    {4000, 4999, saxony},
    {6000, 6999, saxonyAnhalt},
    {7000, 7999, thuringia},
    {8000, 9999, saxony},
    {17000, 19999, mecklenburgWesternPomerania},
    {20000, 22999, hamburg},
    {23000, 25999, schleswigHolstein},
    {26000, 27999, lowerSaxony},
    {28000, 28999, bremen},
    {29000, 31999, lowerSaxony},
    {32000, 33999, northRhineWestphalia},
    {34000, 36999, hesse},
    {37000, 38999, lowerSaxony},
    {39000, 39999, saxonyAnhalt},
    {40000, 53999, northRhineWestphalia},
    {54000, 56999, rhinelandPalatinate},
    {57000, 59999, northRhineWestphalia},
    {60000, 65999, hesse},
    {66000, 66999, saarland},
    {67000, 67999, rhinelandPalatinate},
    {68000, 79999, badenWuerttemberg},
    {80000, 87999, bavaria},
    {88000, 89999, badenWuerttemberg},
    {90000, 97999, bavaria},
    {98000, 99999, thuringia},
}};

} // namespace

QString federalStateCode(GermanFederalState state)
{
    switch (state) {
    case badenWuerttemberg:
        return QStringLiteral("BW");
    case bavaria:
        return QStringLiteral("BY");
    case berlin:
        return QStringLiteral("BE");
    case brandenburg:
        return QStringLiteral("BB");
    case bremen:
        return QStringLiteral("HB");
    case hamburg:
        return QStringLiteral("HH");
    case hesse:
        return QStringLiteral("HE");
    case lowerSaxony:
        return QStringLiteral("NI");
    case mecklenburgWesternPomerania:
        return QStringLiteral("MV");
    case northRhineWestphalia:
        return QStringLiteral("NW");
    case rhinelandPalatinate:
        return QStringLiteral("RP");
    case saarland:
        return QStringLiteral("SL");
    case saxony:
        return QStringLiteral("SN");
    case saxonyAnhalt:
        return QStringLiteral("ST");
    case schleswigHolstein:
        return QStringLiteral("SH");
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case thuringia:
        break;
    }
    return QStringLiteral("TH");
}

std::optional<GermanFederalState> germanFederalStateForPostalCode(const std::optional<QString>& postalCode)
{
    if (!postalCode)
        return std::nullopt;
    // Only ASCII digits count; digits of other scripts are no postal code.
    QString digits;
    for (const QChar c : *postalCode) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    // Checked on the text, because the number no longer shows a leading zero: "1067" is refused
    // here, while "01067" passes, becomes 1067 and falls into 1000 to 2999, saxony.
    if (digits.size() != 5)
        return std::nullopt;
    const int number = digits.toInt();
    for (const PostalRange& range : kRanges) {
        if (number >= range.from && number <= range.to)
            return range.state;
    }
    // Reached by five digits in a gap of the table: 05500 becomes 5500, between the blocks ending
    // at 4999 and starting at 6000.
    return std::nullopt;
}

std::optional<QString> federalStateCodeForPostalCode(const std::optional<QString>& postalCode)
{
    const std::optional<GermanFederalState> state = germanFederalStateForPostalCode(postalCode);
    return state ? std::optional<QString>(federalStateCode(*state)) : std::nullopt;
}
