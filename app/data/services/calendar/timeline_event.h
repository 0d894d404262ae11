#pragma once

// One event of a timeline view (the calendar's day, week and nine-week views, the planner's preview): the
// day it is filed under, its start and end, two texts and the domain object behind it. A value: two events
// are equal when all six fields are, and hash alike then.

#include <memory>
#include <optional>

#include <QHashFunctions>
#include <QString>

#include "platform/values/date_time.h"

// year × 10000 + month × 100 + day of the value's own calendar fields (20250307); time and zone ignored.
inline int dayKey(const DateTime& value)
{
    return value.year() * 10000 + value.month() * 100 + value.day();
}

// P may be empty itself (a shared pointer, an optional): events need not carry a domain object. A shared
// pointer compares and hashes by identity, which is what the calendar's payloads (rows of the one joined
// list) need.
template<class P>
struct TimelineEvent {
    DateTime date; // only its calendar day counts
    DateTime start;
    DateTime end;
    QString title;
    QString description;
    P payload{};

    bool operator==(const TimelineEvent&) const = default;
};

namespace timeline_detail {

inline size_t hashOf(const DateTime& value, size_t seed)
{
    return qHashMulti(seed, value.microsecondsSinceEpoch(), value.isUtc());
}

template<class T>
size_t payloadHash(const std::shared_ptr<T>& payload, size_t seed)
{
    return qHash(static_cast<const void*>(payload.get()), seed);
}

template<class T>
size_t payloadHash(const std::optional<T>& payload, size_t seed)
{
    return payload ? qHash(*payload, seed) : qHash(0, seed);
}

template<class T>
size_t payloadHash(const T& payload, size_t seed)
{
    return qHash(payload, seed);
}

} // namespace timeline_detail

template<class P>
size_t qHash(const TimelineEvent<P>& event, size_t seed = 0)
{
    seed = timeline_detail::hashOf(event.date, seed);
    seed = timeline_detail::hashOf(event.start, seed);
    seed = timeline_detail::hashOf(event.end, seed);
    seed = qHashMulti(seed, event.title, event.description);
    return timeline_detail::payloadHash(event.payload, seed);
}
