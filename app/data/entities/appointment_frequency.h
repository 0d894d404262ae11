#pragma once

// How often the appointments of a series take place.
enum class AppointmentFrequency {
    everyTwoWeeks,
    weeklyOnce,
    weeklyTwice,
    weeklyThrice,
    weeklyFourTimes,
    weeklyFiveTimes,
};

// 2 for every two weeks, else 1.
int weekInterval(AppointmentFrequency frequency);
// Appointments in each week that has any: 1 to 5.
int timesPerWeek(AppointmentFrequency frequency);
