/*
 * Sends a batch of appointments with their treatment ids to the backend in one remote call, then
 * passes the returned rows to the entity service for the local copy. The result comes from that
 * mirroring or, when it throws, straight from the backend's answer, so a local failure does not
 * look like a failed booking.
 */
#include "app/data/services/appointments/appointment_series.h"

#include "app/data/services/universal/universal_entity_service.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::vector<Appointment>> createAppointmentSeries(BackendClient& client, UniversalEntityService& entities,
                                                              std::vector<Appointment> appointments,
                                                              std::vector<std::vector<qint64>> treatmentIds)
{
    Row rows = Row::array();
    for (const Appointment& appointment : appointments) {
        Row json = appointment.toJson();
        json.erase("id"); // the backend assigns the ids
        rows.push_back(std::move(json));
    }
    // Links belong to appointments by position, so an appointment without treatments needs an
    // empty inner list to keep the later ones aligned.
    Row links = Row::array();
    for (const std::vector<qint64>& ids : treatmentIds) {
        Row own = Row::array();
        for (qint64 id : ids)
            own.push_back(id);
        links.push_back(std::move(own));
    }
    Row params{{"p_appointments", std::move(rows)}, {"p_treatment_ids", std::move(links)}};
    const Row answer = co_await client.rpc(u"create_appointment_series"_s, std::move(params));
    // Checked before mirroring: the answer must be an array with one row per appointment sent.
    if (!answer.is_array() || answer.size() != appointments.size())
        throw StateError(u"create_appointment_series answered an unexpected payload"_s);
    std::vector<Row> stored(answer.begin(), answer.end());
    std::vector<Appointment> created;
    try {
        created = co_await entities.mirrorStoredRows<Appointment>(stored);
    } catch (...) {
        // Stored on the backend: the mirror catches up with the next load; the caller still gets the rows.
        devLog(u"⚠️ create_appointment_series: failed to mirror to local DAO"_s);
        created.clear();
        for (const Row& row : stored)
            created.push_back(Appointment::fromJson(row));
    }
    co_return created;
}
