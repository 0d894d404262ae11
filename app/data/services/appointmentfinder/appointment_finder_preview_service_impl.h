#pragma once

// The finder's pipeline over lists the caller has loaded: blocked time from seven sources (the past, booked
// time, absences, the gaps between working hours or shifts, holidays, weekends, meetings), merged; the
// patient's free windows what remains of the availability; at most one suggestion per free day, limited per
// week and spread evenly.
//
// Decided, so that the preview agrees with the calendar and the conflict checks: an absence ending at 00:00
// blocks that whole day (its effective end), and the gaps between working hours (or shifts) are measured
// from the latest end so far, so that nested or overlapping hours never block time inside them.

#include <memory>

#include "app/data/services/appointmentfinder/appointment_finder_preview_service.h"
#include "app/data/services/appointmentfinder/holiday_service.h"
#include "platform/time/clock.h"

class AppointmentFinderPreviewServiceImpl final : public AppointmentFinderPreviewService {
public:
    explicit AppointmentFinderPreviewServiceImpl(std::shared_ptr<HolidayService> holidays,
                                                 const Clock& clock = Clock::system());

    QList<CalendarEntry> getCalenderEntries(const CalendarEntriesQuery& query) override;

    // --- Range algebra ---

    // Sorted by start; ranges that overlap or touch become one.
    static QList<DateTimeRange> mergeOverlappingRanges(QList<DateTimeRange> ranges);
    // `base` with every cut taken out, in cut order: an overlapped range leaves its part before and its part
    // after the cut.
    static QList<DateTimeRange> cutOutRanges(const QList<DateTimeRange>& base, const QList<DateTimeRange>& cuts);
    // Each starts before the other ends (touching ranges do not overlap).
    static bool rangesOverlap(const DateTimeRange& a, const DateTimeRange& b);

    // --- Blocked time ---

    // The busy ranges that overlap the window, unclipped.
    static QList<DateTimeRange> getOldTherapistAppointmentDateTimeRanges(const DateTimeRange& window,
                                                                         const QList<DateTimeRange>& busy);
    // Approved absences clamped to the window, one range per day (a day ends at 23:59:59.999).
    static QList<DateTimeRange> getTherapistAbsencesDateTimeRanges(const DateTimeRange& window,
                                                                   const std::vector<TherapistAbsence>& absences);
    // Per day of the window: the time outside the day's working hours of its rotation week.
    static QList<DateTimeRange> getTherapistBlockedTimesFromWorkingHours(const DateTimeRange& window,
                                                                         const std::vector<TherapistWorkingHour>& hours,
                                                                         const std::optional<DateTime>& rotationAnchor,
                                                                         int rotationWeeks);
    // Per day of the window: the time outside the day's shifts.
    static QList<DateTimeRange> getTherapistBlockedTimesFromShifts(const DateTimeRange& window,
                                                                   const std::vector<TherapistShift>& shifts);
    // The meetings (not deleted) on each day of the window, unclipped.
    static QList<DateTimeRange> getTherapistBlockedTimesFromMeetings(const DateTimeRange& window,
                                                                     const std::vector<TherapistMeeting>& meetings);
    // Saturdays and Sundays within the window.
    static QList<DateTimeRange> getWeekendRanges(const DateTimeRange& window);
    // The instant raised to the next boundary of `stepMinutes` (boundaries restart every full hour); an
    // instant on a boundary stays; a step of 0 or less changes nothing.
    static DateTime roundUpToSlot(const DateTime& instant, int stepMinutes);

    // --- The patient ---

    // The availability without the patient's appointments and the blocked time: what overlaps the window
    // and lasts at least a minute.
    static QList<DateTimeRange> getPatientAvailableRanges(const DateTimeRange& window,
                                                          const QList<DateTimeRange>& availability,
                                                          const QList<DateTimeRange>& patientRanges,
                                                          const QList<DateTimeRange>& blocked);
    static QList<CalendarEntry> getOldPatientAppointmentEntries(const DateTimeRange& window,
                                                               const std::vector<Appointment>& appointments);
    // Every entry cut at midnight into one entry per day; an empty entry gives none.
    static QList<CalendarEntry> splitEntriesAcrossDays(const QList<CalendarEntry>& entries);

    // --- Suggestions ---

    // Per day of the window without a patient appointment and without a confirmed slot: the start of the
    // first free window of that day long enough for the duration. None without a duration.
    static QList<DateTime> findFirstDateTimeRangesOnValidDays(std::optional<int> durationMinutes,
                                                             const QList<DateTimeRange>& confirmed,
                                                             const std::vector<Appointment>& patientAppointments,
                                                             const QList<DateTimeRange>& freeWindows,
                                                             const DateTimeRange& window);
    // The candidates to suggest: per week what `timesPerWeek` leaves after the week's taken appointments (only
    // every `weekInterval`-th week from the rhythm's first week), spread by spacing, cut to `needed`.
    static QList<DateTimeRange> filterSuggestionsByFrequency(int needed, const QList<DateTimeRange>& confirmed,
                                                             const QList<DateTimeRange>& patientRanges,
                                                             const QList<DateTimeRange>& candidates,
                                                             std::optional<int> timesPerWeek, int weekInterval);
    // The `need` candidates of a week whose addition to its fixed ranges spreads them best, in order of choice.
    static QList<DateTimeRange> selectOptimallySpacedSuggestions(const QList<DateTimeRange>& combined,
                                                                 const QList<DateTimeRange>& weekCandidates, int need);
    // 0.7 × smallest gap / 1440 + 0.3 / (1 + variance of the gaps / 10000), gaps between starts in minutes;
    // 1.0 for one range or none.
    static double calculateSpacingScore(QList<DateTimeRange> ranges);

private:
    std::shared_ptr<HolidayService> holidays_;
    const Clock& clock_;
};
