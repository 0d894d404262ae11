#pragma once

#include <optional>

#include <QtGlobal>

// The calendar slot lengths the settings offer (the practice's `appointment_slot_length` in minutes).
enum class SlotLength { minutes20, minutes30, minutes60 };

// 20, 30 or 60.
int minutes(SlotLength length);
// The length of 20, 30 or 60 minutes; none for any other number and for none.
std::optional<SlotLength> slotLengthFromMinutes(std::optional<qint64> minutes);
