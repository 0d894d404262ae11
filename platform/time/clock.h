#pragma once

#include <QtGlobal>

// The one source of "now". Production code takes a Clock& (or the system clock); tests pass a FakeClock.
class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since 1970-01-01T00:00:00Z.
    virtual qint64 nowMicros() const = 0;

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override;
};

// A clock that only moves when told; FakeScheduler advances it while firing timers.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMicros = 1'700'000'000'000'000) : now_(startMicros) {}
    qint64 nowMicros() const override { return now_; }
    void setMicros(qint64 micros) { now_ = micros; }
    void advanceMicros(qint64 micros) { now_ += micros; }

private:
    qint64 now_;
};
