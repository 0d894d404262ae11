#pragma once

// What the entry editor's preview draws: the windows an availability text stands for on each previewed
// day, clipped to the visible hours ("Verfügbar"; the whole window of every day when the text reads as
// nothing). Days are stepped as calendar days, so a clock change never moves a day onto the date before.

#include <map>

#include <QList>

#include "app/data/entities/time_range.h"
#include "platform/values/date_time.h"

struct WaitlistPreviewEvent {
    DateTime start;
    DateTime end;
    QString title;

    friend bool operator==(const WaitlistPreviewEvent&, const WaitlistPreviewEvent&) = default;
};

// `parsed` as AvailabilityService::parseAvailability answers; `today` any time of the first day. `days` is
// clamped to 1…14, the start hour to 0…22 and the end hour to start + 2…24.
QList<WaitlistPreviewEvent> waitlistPreviewEvents(const std::map<int, QList<TimeRange>>& parsed, const DateTime& today,
                                                  int days, int startHour, int endHour);
// Whether the last previewed day lies after this week's Sunday: then two week grids show.
bool waitlistPreviewNeedsTwoWeeks(const DateTime& today, int days);
