#pragma once

// The calendar's data services against the embedded backend, a real local database and the generic
// services, all on the fake clock: practice A, local rows written straight into the mirror (as a load or a
// realtime change would), the appointment service (listening from the start) with its own clock for "now",
// and the therapist service with the picture uploader and a picker the test controls.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/appointments/calendar_registration.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/data/services/office/office_image_uploader.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "tests/app/scheduling/scheduling_fixtures.h"
#include "tests/app/scheduling/scheduling_test_support.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

namespace calendar_test {

using namespace std::chrono_literals;

struct CalendarWorld : sync_test::SyncWorld {
    UniversalDetailsService details{scheduler};
    // "Now" of the calendar and the appointment service; the scheduler's clock only drives the streams.
    FakeClock now{scheduling_test::localMicros(2025, 5, 15, 12)};
    std::shared_ptr<CalendarGlobals> calendar = std::make_shared<CalendarGlobals>(now);
    std::shared_ptr<AppointmentServiceImpl> appointments = makeAppointmentService({});
    std::shared_ptr<media_test::FakeImagePicker> picker = std::make_shared<media_test::FakeImagePicker>();
    std::shared_ptr<TherapistServiceImpl> therapists = std::make_shared<TherapistServiceImpl>(TherapistServiceImpl::Dependencies{
        .entities = sync_test::unowned(entities),
        .children = sync_test::unowned(children),
        .links = sync_test::unowned(links),
        .details = sync_test::unowned(details),
        .images = std::make_shared<OfficeImageUploader>(client, std::make_shared<media_test::FakeOfficeIds>(officeA), picker),
    });

    ~CalendarWorld() { appointments.reset(); }

    // The appointment service listens from its construction on; start() lets the rows put so far arrive,
    // with other tables to join when `sources` is given (a new service then takes the old one's place).
    void start(std::function<AppointmentSources()> sources = {})
    {
        if (sources) {
            appointments.reset();
            appointments = makeAppointmentService(std::move(sources));
        }
        settle();
    }

    std::shared_ptr<AppointmentServiceImpl> makeAppointmentService(std::function<AppointmentSources()> sources)
    {
        return std::make_shared<AppointmentServiceImpl>(AppointmentServiceImpl::Dependencies{
            .entities = sync_test::unowned(entities),
            .links = sync_test::unowned(links),
            .details = sync_test::unowned(details),
            .appointments = sync_test::daoOf(database.db, &AppDatabase::appointmentDao),
            .calendar = calendar,
            .documentVersion = practiceDocumentVersionFor,
            .clock = &now,
            .sources = std::move(sources),
        });
    }

    // Lets the live lists and the combined lists catch up: queued deliveries and the combine window.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            lumrik::test::drainEvents();
            scheduler.advance(UniversalDetailsService::kDefaultCombineDebounce + 50ms);
        }
        lumrik::test::drainEvents();
    }

    // Local rows of a table `service` serves (the entity service by default), as a load would store them.
    template<class T>
    void put(std::vector<T> rows)
    {
        putIn(entities, std::move(rows));
    }
    template<class T>
    void putIn(BaseUniversalService& service, std::vector<T> rows)
    {
        run(service.getConfig<T>().dao->insertAll(std::move(rows)));
    }
    void putLinks(std::vector<AppointmentTreatment> rows) { putIn(links, std::move(rows)); }

    // The latest value a stream delivered to `into`, kept while the returned subscription lives.
    template<class T>
    Subscription collect(const Stream<T>& stream, std::vector<T>& into)
    {
        return stream.listen([&into](const T& value) { into.push_back(value); });
    }

    SharedAppointments joined()
    {
        std::vector<SharedAppointments> lists;
        // The whole list is joined only while someone listens: its queries and the combine window run now.
        const Subscription listening = collect(appointments->observeSharedAppointments(), lists);
        settle();
        settle();
        if (lists.empty())
            throw StateError(QStringLiteral("the joined list never arrived"));
        return lists.back();
    }

    // "title | description" of every event of the main store, in insertion order.
    QStringList events() const
    {
        QStringList texts;
        for (const AppointmentEvent& event : calendar->mainEventStore.events())
            texts << event.title + QStringLiteral(" | ") + event.description;
        return texts;
    }

    static Patient patient(qint64 id, const char* first = "Anna", const char* last = "Berg")
    {
        Patient row;
        row.id = id;
        row.officeId = 1;
        row.firstName = QString::fromUtf8(first);
        row.lastName = QString::fromUtf8(last);
        return row;
    }
    static Therapist therapist(qint64 id, const char* first = "Tina", const char* last = "Kraft")
    {
        Therapist row;
        row.id = id;
        row.officeId = 1;
        row.firstName = QString::fromUtf8(first);
        row.lastName = QString::fromUtf8(last);
        return row;
    }
    static Appointment appointment(qint64 id, qint64 patientId, qint64 therapistId, const DateTime& start,
                                   int minutes = 30, const char* status = "planned")
    {
        return scheduling_test::appointment(id, patientId, therapistId, start, minutes, status);
    }
    static Appointment blocker(qint64 id, qint64 therapistId, const DateTime& start, int minutes = 30)
    {
        Appointment row = appointment(id, 0, therapistId, start, minutes);
        row.blocker = true;
        return row;
    }
};

// What the start-up registers ahead of the services that plan over the calendar's data, in `world`'s
// locator, which already holds the three generic services: the details service, CalendarGlobals, the
// therapist and the appointment data services.
inline void registerCalendarDataServices(sync_test::SyncWorld& world, const Clock& clock)
{
    world.locator.registerSingleton<UniversalDetailsService>(std::make_shared<UniversalDetailsService>(world.scheduler));
    registerCalendarGlobals(world.locator, clock);
    registerTherapistService(world.locator, std::make_shared<OfficeImageUploader>(
                                                world.client, std::make_shared<media_test::FakeOfficeIds>(world.officeA),
                                                std::make_shared<media_test::FakeImagePicker>()));
    registerAppointmentService(world.locator, clock, practiceDocumentVersionFor);
}

inline std::vector<qint64> idsOf(const std::vector<AppointmentWithDetails>& list)
{
    std::vector<qint64> ids;
    for (const AppointmentWithDetails& details : list)
        ids.push_back(details.appointment.id.value_or(0));
    return ids;
}

} // namespace calendar_test
