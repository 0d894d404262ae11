/*
 * Extends SyncWorld with one patient service and the collaborators it is built from. The add
 * helpers fill an entity for practice A and hand it to added(), which runs the store call to its
 * end and returns the stored row, so the id from one helper can feed the next. Advancing the
 * scheduler through settle() comes between writing rows and reading live aggregates. lastNames()
 * turns a result list into plain names for comparison.
 */
#pragma once

// The patient service against the embedded backend and the encrypted mirror of the sync tests, on the
// fake clock: practice A signed in, rows written through the generic entity service (backend first, then
// mirrored), the practice id from a source the test controls.

#include <memory>

#include "app/data/services/patients/patient_service_impl.h"
#include "app/data/services/universal/universal_details_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/sync_world.h"

namespace patient_test {

using namespace Qt::StringLiterals;

struct PatientWorld : sync_test::SyncWorld {
    // office and details must stay declared above patients: members are initialised in declaration
    // order, and the initialiser of patients reads both.
    std::shared_ptr<media_test::FakeOfficeIds> office = std::make_shared<media_test::FakeOfficeIds>(officeA);
    std::shared_ptr<UniversalDetailsService> details = std::make_shared<UniversalDetailsService>(scheduler);
    PatientServiceImpl patients{{.client = client,
                                 .entities = sync_test::unowned(entities),
                                 .details = details,
                                 .office = office,
                                 .appointments = sync_test::daoOf(database.db, &AppDatabase::appointmentDao)},
                                clock};

    // Without a therapistId the patient is stored with no therapist assigned.
    Patient addPatient(const QString& firstName, const QString& lastName, std::optional<qint64> therapistId = std::nullopt)
    {
        Patient patient;
        patient.firstName = firstName;
        patient.lastName = lastName;
        patient.officeId = officeA;
        patient.therapistId = therapistId;
        return added(std::move(patient));
    }

    Therapist addTherapist(const QString& lastName)
    {
        Therapist therapist;
        therapist.firstName = u"Tina"_s;
        therapist.lastName = lastName;
        therapist.officeId = officeA;
        return added(std::move(therapist));
    }

    Appointment addAppointment(qint64 patientId, qint64 therapistId, const DateTime& start,
                               const QString& status = u"planned"_s)
    {
        Appointment appointment;
        appointment.officeId = officeA;
        appointment.patientId = patientId;
        appointment.therapistId = therapistId;
        appointment.start = start;
        // Each appointment lasts half an hour, so a start of 09:00 gives an end of 09:30.
        appointment.end = start.add(std::chrono::minutes(30));
        appointment.status = status;
        return added(std::move(appointment));
    }

    template<class T>
    T added(T entity)
    {
        std::optional<T> stored = run(entities.add<T>(std::move(entity)));
        // An empty result throws here, so a failed write ends the test at its cause and the
        // optional is not dereferenced while empty.
        if (!stored)
            throw StateError(u"the test row was not stored"_s);
        return *stored;
    }

    // Past the combining window of the live aggregates.
    void settle() { scheduler.advance(std::chrono::milliseconds(200)); }

    DateTime now() const { return DateTime::now(clock); }
};

// Keeps order and duplicates, so comparing the result also checks how the list was sorted. An
// empty list gives an empty result.
inline QStringList lastNames(const std::vector<PatientWithDetails>& list)
{
    QStringList names;
    for (const PatientWithDetails& entry : list)
        names << entry.patient.lastName;
    return names;
}

} // namespace patient_test
