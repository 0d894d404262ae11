#pragma once

#include <compare>
#include <optional>

#include <QString>
#include <QStringView>

// A wall-clock time of day with minute precision (opening hours, appointment slots).
struct TimeOfDay {
    int hour = 0;
    int minute = 0;

    // "HH:mm" or "HH:mm:ss": split at ":", hour and minute read as integers, seconds ignored. Anything
    // else (other part counts, non-numeric parts) gives nullopt.
    static std::optional<TimeOfDay> tryParse(QStringView text);

    QString toHHmm() const;   // "08:30"
    QString toHHmmss() const; // "08:30:00"
    int minutesSinceMidnight() const { return hour * 60 + minute; }

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
    friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};
