#pragma once

#include <optional>
#include <set>

#include <QList>
#include <QString>

#include "platform/values/date_time_range.h"
#include "app/data/services/office/german_federal_state.h"
#include "platform/values/date_time.h"

// The public holidays of a German federal state. The queries taking a postal code look its state up first
// (no state: no holidays at all); the ones taking a state serve callers that know the state already.
// Dates are local calendar days at midnight; a date-time given is read as its calendar day.
class HolidayService {
public:
    virtual ~HolidayService() = default;

    virtual bool isHoliday(const DateTime& date, const std::optional<QString>& postalCode) = 0;
    virtual bool isHoliday(const DateTime& date, GermanFederalState state) = 0;

    // The holidays from the calendar day of `start` to that of `end`, both inclusive; empty when `end` is
    // before `start`.
    virtual std::set<DateTime> holidaysInRange(const DateTime& start, const DateTime& end,
                                               const std::optional<QString>& postalCode) = 0;
    virtual std::set<DateTime> holidaysInRange(const DateTime& start, const DateTime& end, GermanFederalState state) = 0;

    // One range per holiday in `range`, in date order: from its midnight to 23:59:59.999, clipped to the
    // range; a holiday that keeps nothing after clipping is left out.
    virtual QList<DateTimeRange> getHolidayRanges(const std::optional<QString>& postalCode, const DateTimeRange& range) = 0;
    virtual QList<DateTimeRange> getHolidayRanges(GermanFederalState state, const DateTimeRange& range) = 0;

    // The German name of the holiday on that day, or none.
    virtual std::optional<QString> holidayLabel(const DateTime& date, const std::optional<QString>& postalCode) = 0;
    virtual std::optional<QString> holidayLabel(const DateTime& date, GermanFederalState state) = 0;
};
