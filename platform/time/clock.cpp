/*
 * Reads the wall clock through std::chrono and shares one SystemClock across the process.
 */
#include "platform/time/clock.h"

#include <chrono>

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}
