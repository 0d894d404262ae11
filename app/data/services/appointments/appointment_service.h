#pragma once

// The read side of appointments. Every appointment row (soft-deleted ones included) joined with its
// patient, therapist, room, treatments and six indicators, offered as one shared live list with filtered
// views; the planner's two queries for upcoming appointments; and the office calendar's event store, kept
// filled with the appointments of a window of months around the month the calendar shows. Writes to
// appointments go through the generic services and come back here through the live queries.
//
// Decided: the joined list travels as one shared immutable vector. One builder run serves every screen
// (the twelve live queries are combined once and shared with replay), and the calendar's events point into
// that vector instead of copying the aggregates. What stays open for the whole process is narrow: the
// calendar's window (its own live query, moved with the window) and the current appointments the badges
// weigh. The whole table is joined only while a screen that needs all of it listens: a practice with years
// of history has hundreds of thousands of appointments, and holding them joined costs gigabytes.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/documents/practice_document_text.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/sent_email.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "platform/reactive/stream.h"
#include "platform/values/date_time_range.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class AppointmentDao;
struct AppointmentScope;
class UniversalAssociationService;
class UniversalDetailsService;
class UniversalEntityService;

using SharedAppointments = std::shared_ptr<const std::vector<AppointmentWithDetails>>;

// The twelve live tables the joined list is built from, in the builder's order.
struct AppointmentSources {
    Stream<std::vector<Appointment>> appointments;   // soft-deleted rows included, as the next five
    Stream<std::vector<Therapist>> therapists;
    Stream<std::vector<Patient>> patients;
    Stream<std::vector<AppointmentTreatment>> treatmentLinks;
    Stream<std::vector<Treatment>> treatments;
    Stream<std::vector<Complaint>> complaints;
    Stream<std::vector<OfficeDocument>> documents;
    Stream<std::vector<PatientSignature>> signatures;
    Stream<std::vector<Prescription>> prescriptions;
    Stream<std::vector<Room>> rooms;
    Stream<std::optional<Office>> office; // the first practice row
    Stream<std::vector<SentEmail>> sentEmails;

    // The generic services' live lists; `appointments` in place of the whole table when given.
    static AppointmentSources of(UniversalEntityService& entities, UniversalAssociationService& links,
                                 std::optional<Stream<std::vector<Appointment>>> appointments = std::nullopt);
};

// The joined list: combineAppointmentsWithDetails and the four indicators it leaves to this service
// (anamnesis missing, documents unsigned, prescription incomplete, mail held), all false for blockers.
std::vector<AppointmentWithDetails> joinAppointmentsWithDetails(
    const std::vector<Appointment>& appointments, const std::vector<Therapist>& therapists,
    const std::vector<Patient>& patients, const std::vector<AppointmentTreatment>& treatmentLinks,
    const std::vector<Treatment>& treatments, const std::vector<Complaint>& complaints,
    const std::vector<OfficeDocument>& documents, const std::vector<PatientSignature>& signatures,
    const std::vector<Prescription>& prescriptions, const std::vector<Room>& rooms, const std::optional<Office>& office,
    const std::vector<SentEmail>& sentEmails, const PracticeDocumentVersion& documentVersion);

// The calendar's events of the joined list, in list order: not deleted, not cancelled unless a no-show fee
// is due, starting in [windowStart, windowEnd), and not ending where they start. Each event points into
// `appointments`.
QList<AppointmentEvent> calendarEventsFor(const SharedAppointments& appointments, const DateTime& windowStart,
                                          const DateTime& windowEnd);

class AppointmentService {
public:
    virtual ~AppointmentService() = default;

    // Shared and replaying: a late listener gets the latest list at once.
    virtual Stream<std::vector<AppointmentWithDetails>> observeAppointmentsWithDetails() = 0;
    virtual Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPatient(qint64 patientId) = 0;
    // The appointments whose prescription is `prescriptionId`, whoever the patient.
    virtual Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPrescriptionForPatient(qint64 prescriptionId) = 0;
    virtual Stream<std::optional<Appointment>> observeAppointment(qint64 appointmentId) = 0;
    // Shared and replaying, as observeAppointmentsWithDetails, but only what the badges weigh: the appointments
    // ending on or after the day three weeks before today (the badges look back to Monday two weeks before
    // this week's) and every open request. Its readers filter by time themselves, so the whole list (the
    // default) serves them as well.
    virtual Stream<std::vector<AppointmentWithDetails>> observeCurrentAppointmentsWithDetails();
    // The number of appointment rows, again after every change of them: for screens that only need to know
    // that appointments changed. By default the size of the whole list.
    virtual Stream<qint64> observeAppointmentChanges();
    // Planned or requested, not deleted, starting in [now, now + weeks × 7 × 24 h), by start.
    virtual QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForTherapist(qint64 therapistId, int weeks) = 0;
    // What each therapist's upcoming appointments (as above) occupy, start to end in start order, for
    // several therapists in one go; every therapist asked for has an entry. By default one read each.
    virtual QCoro::Task<std::map<qint64, QList<DateTimeRange>>> getUpcomingBusyRangesForTherapists(
        std::vector<qint64> therapistIds, int weeks);
    // The same for a patient, from 00:00 on Monday of the current week.
    virtual QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(qint64 patientId,
                                                                                                          int weeks) = 0;
    // The calendar's window: the 1st of the month before the anchor's to the 1st of the fourth month after
    // it (exclusive). A change rebuilds the events; the same window does nothing.
    virtual void setCalendarEventWindowForAnchor(const DateTime& anchor) = 0;
    // The window of now.
    virtual void resetCalendarEventWindowToDefault() = 0;
};

class AppointmentServiceImpl final : public AppointmentService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<UniversalDetailsService> details;
        std::shared_ptr<AppointmentDao> appointments;
        std::shared_ptr<CalendarGlobals> calendar;
        PracticeDocumentVersion documentVersion;
        const Clock* clock = &Clock::system();
        // The tables to join; empty: AppointmentSources::of the generic services.
        std::function<AppointmentSources()> sources;
    };

    explicit AppointmentServiceImpl(Dependencies dependencies);
    ~AppointmentServiceImpl() override;
    AppointmentServiceImpl(const AppointmentServiceImpl&) = delete;
    AppointmentServiceImpl& operator=(const AppointmentServiceImpl&) = delete;

    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsWithDetails() override;
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPatient(qint64 patientId) override;
    Stream<std::vector<AppointmentWithDetails>> observeAppointmentsForPrescriptionForPatient(qint64 prescriptionId) override;
    Stream<std::optional<Appointment>> observeAppointment(qint64 appointmentId) override;
    Stream<std::vector<AppointmentWithDetails>> observeCurrentAppointmentsWithDetails() override;
    Stream<qint64> observeAppointmentChanges() override;
    QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForTherapist(qint64 therapistId, int weeks) override;
    QCoro::Task<std::map<qint64, QList<DateTimeRange>>> getUpcomingBusyRangesForTherapists(std::vector<qint64> therapistIds,
                                                                                         int weeks) override;
    QCoro::Task<std::vector<Appointment>> getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(qint64 patientId,
                                                                                                  int weeks) override;
    void setCalendarEventWindowForAnchor(const DateTime& anchor) override;
    void resetCalendarEventWindowToDefault() override;

    // The joined list as it is shared: one immutable vector per change.
    Stream<SharedAppointments> observeSharedAppointments();
    // The joined list of the appointments in `scope` only (not shared: each call runs its own queries).
    Stream<SharedAppointments> observeSharedAppointmentsWithin(const AppointmentScope& scope);
    // The window's start and its exclusive end (local midnights).
    std::pair<DateTime, DateTime> calendarEventWindow() const { return {windowStart_, windowEnd_}; }
    // The joined list of the window's appointments the calendar's events point into.
    SharedAppointments calendarAppointments() const { return latest_; }

private:
    AppointmentSources sources() const;
    Stream<SharedAppointments> joined(const AppointmentSources& tables) const;
    // Follows the joined list of the calendar's window; the events stay until the new window's list arrives.
    void listenToWindow();
    void updateCalendarEvents();
    Stream<std::vector<AppointmentWithDetails>> filtered(std::function<bool(const Appointment&)> keep);

    Dependencies dependencies_;
    Subscription subscription_;
    SharedAppointments latest_;
    DateTime windowStart_;
    DateTime windowEnd_;
    std::optional<Stream<std::vector<Appointment>>> sharedFrom_;
    std::optional<Stream<SharedAppointments>> shared_;
    std::shared_ptr<AppointmentScope> currentScope_;
    std::optional<Stream<std::vector<AppointmentWithDetails>>> current_;
};
