#pragma once

// Reads free German text about when someone is available ("Mo-Fr vormittags, Di ab 15 Uhr", "immer",
// "12.05. 8-12") into time windows, without any network call. Four rewriting stages turn the text into a
// string of day tokens ("#mo" … "#so") and time tokens ("§09:00-12:00"); the reader then collects the time
// tokens per weekday.
//
// Decided: the patterns run without Unicode mode, so that \b, \d and \w stay ASCII; Unicode spaces become a
// blank before any pattern sees the text. Every rewriting step reads the string as it was when the step
// began and writes a new one, so a step never sees its own replacements. All patterns are compiled once.
// Two cases the rules leave open are decided here: a time with an hour above 23 or a minute above 59 gives
// no range, and a word starting with "#" that is no day token is skipped without ending the current day.

#include <map>

#include <QList>
#include <QString>

#include "app/data/entities/time_range.h"
#include "platform/values/date_time_range.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

// A string of length 1 with a leading "0"; any other string unchanged.
QString pad2(const QString& text);

class AvailabilityService {
public:
    explicit AvailabilityService(const Clock& clock = Clock::system()) : clock_(clock) {}

    // Weekday index (0 = Monday … 6 = Sunday) -> the day's ranges, sorted and merged. Every weekday has an
    // entry (empty where the text says nothing); only text that normalises to nothing gives an empty map.
    std::map<int, QList<TimeRange>> parseAvailability(const QString& text) const;
    // The parsed ranges laid onto the next `numberOfWeeks` × 7 days from today, in date order: a range that
    // ended by now is left out, one running now starts now.
    QList<DateTimeRange> fetchAvailability(const QString& text, int numberOfWeeks) const;
    // Dated segments ("12.05. 8-12; 13.05. nachmittags") -> local midnight of each date -> merged ranges.
    // A date without a year falls in this year, or the next when it has passed.
    std::map<DateTime, QList<TimeRange>> parseShiftSchedule(const QString& text) const;

    // The normalised token string: the four stages below, in order, after "-" became " - ".
    static QString prepareForParsing(const QString& text);
    // Weekday words become day tokens; words before the first weekday are dropped.
    static QString fixDays(const QString& text);
    // Whole-week phrases and day ranges ("#mo - #fr", "#fr -") become lists of day tokens.
    static QString fixDayRanges(const QString& text);
    // Times of day ("vormittags", "ab 15", "8.30-12", a lone "10") become time tokens.
    static QString fixTimes(const QString& text);
    // Every day token gets the time tokens that follow it (the whole day when none follow); time tokens
    // without a day apply to all seven days.
    static QString extendTimesToDayRange(const QString& text);

private:
    const Clock& clock_;
};
