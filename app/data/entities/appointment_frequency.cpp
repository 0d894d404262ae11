/*
 * Splits a frequency into two numbers that belong together, the interval in weeks and the
 * appointments in each such week: everyTwoWeeks is 2 and 1, one appointment in 14 days, while
 * weeklyThrice is 1 and 3.
 */
#include "app/data/entities/appointment_frequency.h"

int weekInterval(AppointmentFrequency frequency)
{
    return frequency == AppointmentFrequency::everyTwoWeeks ? 2 : 1;
}

int timesPerWeek(AppointmentFrequency frequency)
{
    switch (frequency) {
    case AppointmentFrequency::everyTwoWeeks:
    case AppointmentFrequency::weeklyOnce:
        return 1;
    case AppointmentFrequency::weeklyTwice:
        return 2;
    case AppointmentFrequency::weeklyThrice:
        return 3;
    case AppointmentFrequency::weeklyFourTimes:
        return 4;
    case AppointmentFrequency::weeklyFiveTimes:
        break;
    }
    return 5;
}
