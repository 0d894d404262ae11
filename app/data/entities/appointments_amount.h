#pragma once

#include <optional>

#include <QString>
#include <QtGlobal>

// The number of appointments of a series, 1 to 20.
enum class AppointmentsAmount {
    oneTime,
    twoTimes,
    threeTimes,
    fourTimes,
    fiveTimes,
    sixTimes,
    sevenTimes,
    eightTimes,
    nineTimes,
    tenTimes,
    elevenTimes,
    twelveTimes,
    thirteenTimes,
    fourteenTimes,
    fifteenTimes,
    sixteenTimes,
    seventeenTimes,
    eighteenTimes,
    nineteenTimes,
    twentyTimes,
};

// 1 to 20.
int count(AppointmentsAmount amount);
// The amount of that count; `twentyTimes` above 20, none for 0 and below.
std::optional<AppointmentsAmount> appointmentsAmountFromCount(qint64 count);
// "1 Termin", otherwise the count and " Termine" ("12 Termine").
QString label(AppointmentsAmount amount);
