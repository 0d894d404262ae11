#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/data/services/patients/patient_service.h"
#include "platform/time/clock.h"

class AppointmentDao;
class BackendClient;
class OfficeIdSource;
class UniversalDetailsService;
class UniversalEntityService;

// The patients with their therapist and the planned appointment that starts first after `now` (not
// deleted, status exactly "planned"), sorted: those with such an appointment first, by its start; then by
// last name in lower case, compared code unit by code unit (so "ü" after "z").
std::vector<PatientWithDetails> buildPatientsWithDetails(const std::vector<Patient>& patients,
                                                         const std::vector<Therapist>& therapists,
                                                         const std::vector<Appointment>& appointments,
                                                         const DateTime& now);

class PatientServiceImpl final : public PatientService {
public:
    static const QString kAvatarBucket; // "images"
    static constexpr int kAvatarMaxSide = 800;

    struct Dependencies {
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalDetailsService> details;
        // The practice id of the avatar paths.
        std::shared_ptr<OfficeIdSource> office;
        // Reads only the appointments from today on for the next appointments; without it the generic
        // service's whole list is filtered.
        std::shared_ptr<AppointmentDao> appointments;
    };

    explicit PatientServiceImpl(Dependencies dependencies, const Clock& clock = Clock::system());
    ~PatientServiceImpl() override;

    Stream<std::vector<PatientWithDetails>> observePatientsWithDetails() override;
    Stream<std::optional<PatientWithDetails>> observePatientWithDetailsById(qint64 patientId) override;
    QCoro::Task<std::optional<QString>> geocodeZip(QString zip) override;
    QCoro::Task<std::optional<QString>> uploadAvatar(QByteArray bytes, qint64 patientId) override;
    QCoro::Task<bool> removeAvatar(qint64 patientId) override;
    QCoro::Task<bool> mergePatient(qint64 sourceId, qint64 targetId) override;

private:
    // The appointments that can still be a next appointment: those starting today or later (a superset of
    // the upcoming ones for as long as the stream lives; the builders filter by the moment they run).
    Stream<std::vector<Appointment>> observeAppointmentsFromToday() const;

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<UniversalEntityService> entities_;
    std::shared_ptr<UniversalDetailsService> details_;
    std::shared_ptr<OfficeIdSource> office_;
    std::shared_ptr<AppointmentDao> appointments_;
    const Clock& clock_;
    // The shared list and the live patient list it was built from; rebuilt when the generic service hands
    // out another one (after its live lists were disposed).
    std::optional<Stream<std::vector<Patient>>> patientSource_;
    std::optional<Stream<std::vector<PatientWithDetails>>> patientsWithDetails_;
};
