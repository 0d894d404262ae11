#include "app/data/services/appointmentfinder/scheduling_data_source.h"

#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/room.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/reactive/first.h"

namespace {

// The current local rows of a table the service serves (soft-deleted ones left out).
template<class T>
QCoro::Task<std::vector<T>> rowsOf(std::shared_ptr<BaseUniversalService> service)
{
    QCoro::Task<std::vector<T>> reading = first(service->observe<T>());
    co_return co_await reading;
}

} // namespace

UniversalSchedulingDataSource::UniversalSchedulingDataSource(std::shared_ptr<UniversalEntityService> entities,
                                                             std::shared_ptr<UniversalOneToManyService> children,
                                                             std::shared_ptr<UniversalAssociationService> links)
    : entities_(std::move(entities)), children_(std::move(children)), links_(std::move(links))
{
}

QCoro::Task<std::vector<TherapistWithDetails>> UniversalSchedulingDataSource::therapistsWithDetails()
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    const std::shared_ptr<UniversalOneToManyService> children = children_;
    const std::shared_ptr<UniversalAssociationService> links = links_;
    QCoro::Task<std::vector<Therapist>> therapists = entities->getAll<Therapist>();
    const std::vector<Therapist> therapistRows = co_await therapists;
    QCoro::Task<std::vector<TherapistTreatment>> treatmentLinks = rowsOf<TherapistTreatment>(links);
    const std::vector<TherapistTreatment> linkRows = co_await treatmentLinks;
    QCoro::Task<std::vector<Treatment>> treatments = entities->getAll<Treatment>();
    const std::vector<Treatment> treatmentRows = co_await treatments;
    QCoro::Task<std::vector<TherapistAbsence>> absences = rowsOf<TherapistAbsence>(children);
    const std::vector<TherapistAbsence> absenceRows = co_await absences;
    QCoro::Task<std::vector<TherapistWorkingHour>> hours = rowsOf<TherapistWorkingHour>(children);
    const std::vector<TherapistWorkingHour> hourRows = co_await hours;
    QCoro::Task<std::vector<TherapistShift>> shifts = rowsOf<TherapistShift>(children);
    const std::vector<TherapistShift> shiftRows = co_await shifts;
    QCoro::Task<std::vector<TherapistMeeting>> meetings = rowsOf<TherapistMeeting>(children);
    const std::vector<TherapistMeeting> meetingRows = co_await meetings;
    co_return combineTherapistsWithDetails(therapistRows, linkRows, treatmentRows, absenceRows, hourRows, shiftRows,
                                           meetingRows);
}

QCoro::Task<std::vector<AppointmentWithDetails>> UniversalSchedulingDataSource::appointmentsWithDetails()
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    const std::shared_ptr<UniversalAssociationService> links = links_;
    QCoro::Task<std::vector<Appointment>> appointments = entities->getAll<Appointment>();
    const std::vector<Appointment> appointmentRows = co_await appointments;
    QCoro::Task<std::vector<Therapist>> therapists = entities->getAll<Therapist>();
    const std::vector<Therapist> therapistRows = co_await therapists;
    QCoro::Task<std::vector<Patient>> patients = entities->getAll<Patient>();
    const std::vector<Patient> patientRows = co_await patients;
    QCoro::Task<std::vector<AppointmentTreatment>> treatmentLinks = rowsOf<AppointmentTreatment>(links);
    const std::vector<AppointmentTreatment> linkRows = co_await treatmentLinks;
    QCoro::Task<std::vector<Treatment>> treatments = entities->getAll<Treatment>();
    const std::vector<Treatment> treatmentRows = co_await treatments;
    QCoro::Task<std::vector<Complaint>> complaints = entities->getAll<Complaint>();
    const std::vector<Complaint> complaintRows = co_await complaints;
    QCoro::Task<std::vector<Room>> rooms = entities->getAll<Room>();
    const std::vector<Room> roomRows = co_await rooms;
    QCoro::Task<std::optional<Office>> reading = office();
    const std::optional<Office> practice = co_await reading;
    co_return combineAppointmentsWithDetails(appointmentRows, therapistRows, patientRows, linkRows, treatmentRows,
                                             complaintRows, roomRows, practice);
}

QCoro::Task<std::optional<Office>> UniversalSchedulingDataSource::office()
{
    const std::shared_ptr<UniversalEntityService> entities = entities_;
    QCoro::Task<std::vector<Office>> reading = entities->getAll<Office>();
    const std::vector<Office> offices = co_await reading;
    co_return offices.empty() ? std::nullopt : std::optional<Office>(offices.front());
}
