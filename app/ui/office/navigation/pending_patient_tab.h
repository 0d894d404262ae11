#pragma once

// The tab the next patient record opens on: a page that opens a patient record for a given tab sets it just
// before; the record takes it (and clears it) on every build. One slot for the whole process.

#include <optional>

void setPendingPatientTab(std::optional<int> tab);
// The slot's value; the slot is empty afterwards.
std::optional<int> takePendingPatientTab();
