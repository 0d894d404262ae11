#pragma once

// Which waitlist entries some therapist could take now: a free gap within the next 14 days, long enough
// for the appointment, that the patient's stated availability covers.
//
// Decided: the live set is recomputed at most once per event-loop turn (the five sources often change
// together, and a sync burst writes many appointments at once), and subscribers share one stream that
// replays only the latest set. Appointments are indexed by therapist and calendar day and parsed
// availability texts are cached, so one recomputation does not scan every appointment per entry, day and
// therapist; `matchUnindexed` keeps the plain scan that the indexed form must agree with.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/time_range.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/waitlist/waitlist_match.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class HolidayService;

class WaitlistMatchingService {
public:
    // Whole minutes after local midnight: start inclusive, end exclusive.
    using MinuteRange = std::pair<int, int>;

    struct Dependencies {
        Stream<std::vector<WaitlistEntry>> entries;
        Stream<std::vector<TherapistWithDetails>> therapists;
        Stream<std::vector<AppointmentWithDetails>> appointments;
        Stream<std::optional<Office>> office;
        Stream<std::vector<PatientWithDetails>> patients;
        std::function<QCoro::Task<std::optional<Office>>()> getOffice;
        std::shared_ptr<HolidayService> holidays;
    };

    WaitlistMatchingService(Dependencies dependencies, const Clock& clock, Scheduler& scheduler);
    ~WaitlistMatchingService();

    // The ids of the entries that have a free slot. Built on the first call and the same stream afterwards;
    // nothing comes until all five sources have emitted; a source's error reaches the subscribers.
    Stream<std::set<qint64>> observeMatchedEntryIds();
    // The earliest slot for `entry` over the current therapists, appointments, practice and patients.
    QCoro::Task<std::optional<WaitlistMatch>> findFirstMatch(WaitlistEntry entry);

    std::set<qint64> match(const std::vector<WaitlistEntry>& entries,
                           const std::vector<TherapistWithDetails>& therapists,
                           const std::vector<AppointmentWithDetails>& appointments, const std::optional<Office>& office,
                           const std::vector<PatientWithDetails>& patients);
    // The same answer as `match`, by scanning every appointment for each entry, day and therapist.
    std::set<qint64> matchUnindexed(const std::vector<WaitlistEntry>& entries,
                                    const std::vector<TherapistWithDetails>& therapists,
                                    const std::vector<AppointmentWithDetails>& appointments,
                                    const std::optional<Office>& office,
                                    const std::vector<PatientWithDetails>& patients);

    // The earliest start of a free range of at least `minutes` on `day`, or none. `blockedAppointments`
    // are the therapist's own blocking appointments on that day, in list order.
    static std::optional<int> firstFreeStartMinute(const TherapistWithDetails& therapist, const DateTime& day,
                                                   int weekdayIndex, const QList<MinuteRange>& patientWindows,
                                                   const QList<MinuteRange>& blockedAppointments,
                                                   int earliestMinute, SchedulingMode mode, int minutes);
    // Pairwise overlaps, not merged.
    static QList<MinuteRange> intersect(const QList<MinuteRange>& a, const QList<MinuteRange>& b);
    static QList<MinuteRange> subtract(const QList<MinuteRange>& windows, const QList<MinuteRange>& blocked);
    // The appointment's (start, end) minutes when it takes the therapist's time on `day`.
    static std::optional<MinuteRange> blockingMinutes(const Appointment& appointment, qint64 therapistId,
                                                      const QDate& day);

    // Searches the entry's days; one candidate wins a day, the earliest start (the first listed on ties).
    struct Search;

private:
    struct Inputs;
    const std::map<int, QList<TimeRange>>& parsed(const QString& text);
    std::optional<WaitlistMatch> search(const WaitlistEntry& entry, const Search& search, bool firstOnly);

    Dependencies dependencies_;
    const Clock& clock_;
    Scheduler& scheduler_;
    AvailabilityService availability_;
    QHash<QString, std::map<int, QList<TimeRange>>> parsedCache_;
    std::optional<Stream<std::set<qint64>>> matched_;
    // The shared stream can outlive the service (a screen still listens while the program shuts down):
    // its callbacks test this before touching the service.
    LifeGuard alive_;
};
