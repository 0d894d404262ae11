#pragma once

#include <optional>

#include <QString>

// The sixteen federal states, in the order of their codes below.
enum class GermanFederalState {
    badenWuerttemberg,
    bavaria,
    berlin,
    brandenburg,
    bremen,
    hamburg,
    hesse,
    lowerSaxony,
    mecklenburgWesternPomerania,
    northRhineWestphalia,
    rhinelandPalatinate,
    saarland,
    saxony,
    saxonyAnhalt,
    schleswigHolstein,
    thuringia,
};

// The two-letter code: "BW", "BY", "BE", "BB", "HB", "HH", "HE", "NI", "MV", "NW", "RP", "SL", "SN", "ST",
// "SH", "TH".
QString federalStateCode(GermanFederalState state);

// The state a German postal code lies in, by the ranges of its five digits. Non-digits are dropped first
// ("D-01067" is 01067); none for no text, for anything but five digits and for numbers in no range
// (00000-00999, 05000-05999, 14200-14399).
std::optional<GermanFederalState> germanFederalStateForPostalCode(const std::optional<QString>& postalCode);
std::optional<QString> federalStateCodeForPostalCode(const std::optional<QString>& postalCode);
