#include "app/data/services/appointmentfinder/rotation_week.h"

#include <chrono>

DateTime rotationEpochMonday()
{
    return DateTime::utc(2024, 1, 1);
}

DateTime mondayOfWeek(const DateTime& date)
{
    return DateTime::utc(date.year(), date.month(), date.day() - (date.weekday() - 1));
}

int rotationWeekIndex(const DateTime& date, const std::optional<DateTime>& anchor, int rotationLength)
{
    if (rotationLength <= 1)
        return 0;
    const DateTime from = mondayOfWeek(anchor.value_or(rotationEpochMonday()));
    const DateTime to = mondayOfWeek(date);
    const auto days = std::chrono::duration_cast<std::chrono::days>(to.difference(from)).count();
    const auto weeks = days / 7;
    // C++ % keeps the sign of the dividend; the double modulo maps earlier weeks into range too.
    return int(((weeks % rotationLength) + rotationLength) % rotationLength);
}
