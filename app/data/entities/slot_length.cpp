/*
 * Maps calendar slot lengths to minutes and back.
 */
#include "app/data/entities/slot_length.h"

int minutes(SlotLength length)
{
    switch (length) {
    case SlotLength::minutes20:
        return 20;
    case SlotLength::minutes30:
        return 30;
    case SlotLength::minutes60:
        break;
    }
    return 60;
}

std::optional<SlotLength> slotLengthFromMinutes(std::optional<qint64> minutes)
{
    // An absent count becomes 0, which matches no case and so ends at nullopt just as 25 or 45
    // would.
    switch (minutes.value_or(0)) {
    case 20:
        return SlotLength::minutes20;
    case 30:
        return SlotLength::minutes30;
    case 60:
        return SlotLength::minutes60;
    default:
        return std::nullopt;
    }
}
