#pragma once

// How a booking's moment reads in a confirmation: "05.03.2026 um 10 Uhr", with the minutes when there are
// any ("05.03.2026 um 10:30 Uhr"), so a half hour is never read as the full hour.

#include <QString>

#include "platform/values/date_time.h"

QString bookingMomentText(const DateTime& value);
