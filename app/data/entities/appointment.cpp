#include "app/data/entities/appointment.h"

#include <chrono>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"

namespace {

const QString kTable = QStringLiteral("appointment");

} // namespace

Appointment Appointment::fromJson(const Row& encryptedRow)
{
    // The encrypted columns come decrypted from a row of their own; the others are read where they stand.
    const Row secret = decryptedColumns(kTable, encryptedRow);
    const Row& row = encryptedRow;
    const DateTime epoch = DateTime::fromMicrosecondsSinceEpoch(0);
    Appointment a;
    const std::optional<DateTime> start = rd::strictTimestamp(row, "start").get();
    const std::optional<DateTime> end = rd::strictTimestamp(row, "end").get();
    const std::optional<qint64> patientId = rd::optionalInt(row, "patient_id").get();
    const std::optional<qint64> therapistId = rd::optionalInt(row, "therapist_id").get();
    const std::optional<qint64> officeId = rd::optionalInt(row, "office_id").get();
    a.blocker = rd::flagWithDefault(row, "blocker", false);
    // Incomplete rows are kept as deleted records, so that every reader of live data drops them without
    // failing the rest of the page.
    const bool invalid = !start || !end || (!patientId && !a.blocker) || !therapistId || !officeId;

    a.id = rd::optionalInt(row, "id").get();
    a.officeId = officeId.value_or(0);
    a.patientId = patientId.value_or(0);
    a.therapistId = therapistId.value_or(0);
    a.prescriptionId = rd::optionalInt(row, "prescription_id").get();
    a.roomId = rd::optionalInt(row, "room_id").get();
    a.start = start.value_or(epoch);
    a.end = end.value_or(epoch);
    a.status = rd::optionalText(row, "status").orDefault(QStringLiteral("planned"));
    a.type = rd::optionalText(row, "type").orDefault(QStringLiteral("physiotherapie"));
    a.statusReason = rd::optionalText(secret, "status_reason").get();
    a.note = rd::optionalText(secret, "note").get();
    a.report = rd::optionalText(secret, "report").get();
    a.reportUpdatedAt = rd::strictTimestamp(row, "report_updated_at").get();
    a.createdAt = rd::strictTimestamp(row, "created_at").get();
    a.nonBillable = rd::flagWithDefault(row, "non_billable", false);
    a.homeVisit = rd::flagWithDefault(row, "home_visit", false);
    a.deleted = rd::flagWithDefault(row, "deleted", false) || invalid;
    return a;
}

Row Appointment::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["patient_id"] = blocker ? Row(nullptr) : wr::asIs(patientId);
    row["therapist_id"] = wr::asIs(therapistId);
    row["prescription_id"] = wr::asIs(prescriptionId);
    row["room_id"] = wr::asIs(roomId);
    row["start"] = wr::utcTimestamp(start);
    row["end"] = wr::utcTimestamp(end);
    row["status"] = wr::asIs(status);
    row["type"] = wr::asIs(type);
    row["status_reason"] = wr::asIs(statusReason);
    row["note"] = wr::asIs(note);
    row["report"] = wr::asIs(report);
    row["report_updated_at"] = wr::utcTimestamp(reportUpdatedAt);
    if (createdAt)
        row["created_at"] = wr::utcTimestamp(createdAt);
    row["non_billable"] = wr::asIs(nonBillable);
    row["home_visit"] = wr::asIs(homeVisit);
    row["blocker"] = wr::asIs(blocker);
    row["deleted"] = wr::asIs(deleted);
    return encryptEntityJson(kTable, std::move(row));
}

Appointment Appointment::copyWith(const Changes& c) const
{
    Appointment a = *this;
    a.therapistId = keepOnNull(therapistId, c.therapistId);
    a.prescriptionId = c.prescriptionId.applyTo(prescriptionId);
    a.roomId = c.roomId.applyTo(roomId);
    a.start = keepOnNull(start, c.start);
    a.end = keepOnNull(end, c.end);
    a.status = keepOnNull(status, c.status);
    a.type = keepOnNull(type, c.type);
    a.statusReason = c.statusReason.applyTo(statusReason);
    a.note = c.note.applyTo(note);
    a.nonBillable = keepOnNull(nonBillable, c.nonBillable);
    a.homeVisit = keepOnNull(homeVisit, c.homeVisit);
    a.deleted = keepOnNull(deleted, c.deleted);
    return a;
}

AppointmentStatus Appointment::appointmentStatus() const
{
    return appointmentStatusFromValue(status);
}

AppointmentType Appointment::appointmentType() const
{
    return appointmentTypeFromValue(type);
}

bool Appointment::wasCanceled() const
{
    const AppointmentStatus s = appointmentStatus();
    return s == AppointmentStatus::canceledByOffice || s == AppointmentStatus::canceledByPatient ||
           s == AppointmentStatus::canceledLate;
}

bool Appointment::incursNoShowFee() const
{
    const AppointmentStatus s = appointmentStatus();
    return s == AppointmentStatus::didNotShowUp || s == AppointmentStatus::canceledLate;
}

bool Appointment::hasRecordedOutcome() const
{
    const AppointmentStatus s = appointmentStatus();
    return s == AppointmentStatus::completed || s == AppointmentStatus::didNotShowUp ||
           s == AppointmentStatus::canceledLate;
}

bool Appointment::isPastPlanned(const Clock& clock) const
{
    return appointmentStatus() == AppointmentStatus::planned && end.isBefore(DateTime::now(clock));
}

bool Appointment::isRunningNow(const Clock& clock) const
{
    const DateTime now = DateTime::now(clock);
    return appointmentStatus() == AppointmentStatus::planned && !start.isAfter(now) && end.isAfter(now);
}

QString Appointment::displayStatusLabel(const Clock& clock) const
{
    if (isPastPlanned(clock))
        return QStringLiteral("Status fehlt");
    if (isRunningNow(clock))
        return QStringLiteral("Findet gerade statt");
    return label(appointmentStatus());
}

bool Appointment::isRecentlyCreated(const Clock& clock) const
{
    if (!createdAt)
        return false;
    const auto age = std::chrono::duration_cast<std::chrono::minutes>(DateTime::now(clock).difference(*createdAt));
    return age.count() < 90;
}

DateTimeRange Appointment::asDateTimeRange() const
{
    return {start, end};
}
