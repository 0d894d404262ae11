/*
 * Converts appointments between rows and objects and answers questions about their state. Most of
 * the conversion follows the column table; fromJson and toJson add the rules that involve several
 * columns, namely incomplete rows and blockers. The status tests do not compare the stored text
 * themselves but go through appointmentStatus, so a text that names no status acts as planned in
 * them. Those that depend on the time take a clock, and displayStatusLabel builds on two of them.
 */
#include "app/data/entities/appointment.h"

#include <chrono>

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

// The local table was made with "officeId" after the prescription; "created_at" is left out of the row
// while unset.
template<>
const TableSpec<Appointment>& tableOf<Appointment>()
{
    // Row keys and local column names differ for several columns ("patient_id" against
    // "patientId"), so both are given. Columns without copiedFrom, such as the patient, the report
    // and the blocker flag, cannot be changed through copyWith.
    static const TableSpec<Appointment> description{QStringLiteral("appointment"), {
        col(&Appointment::id, "id", u"id", ReadAs::optionalInt),
        col(&Appointment::officeId, "office_id", u"officeId", ReadAs::optionalInt, LocalAt{4}),
        col(&Appointment::patientId, "patient_id", u"patientId", ReadAs::optionalInt),
        col(&Appointment::therapistId, "therapist_id", u"therapistId", ReadAs::optionalInt,
            copiedFrom<&Appointment::Changes::therapistId>),
        col(&Appointment::prescriptionId, "prescription_id", u"prescriptionId", ReadAs::optionalInt,
            copiedFrom<&Appointment::Changes::prescriptionId>),
        col(&Appointment::roomId, "room_id", u"roomId", ReadAs::optionalInt, copiedFrom<&Appointment::Changes::roomId>),
        col(&Appointment::start, "start", u"start", ReadAs::strictTimestamp, WriteAs::utcTimestamp,
            copiedFrom<&Appointment::Changes::start>),
        col(&Appointment::end, "end", u"end", ReadAs::strictTimestamp, WriteAs::utcTimestamp,
            copiedFrom<&Appointment::Changes::end>),
        col(&Appointment::status, "status", u"status", ReadAs::optionalText.orText(u"planned"),
            copiedFrom<&Appointment::Changes::status>),
        col(&Appointment::type, "type", u"type", ReadAs::optionalText.orText(u"physiotherapie"),
            copiedFrom<&Appointment::Changes::type>),
        col(&Appointment::statusReason, "status_reason", u"statusReason", ReadAs::optionalText,
            copiedFrom<&Appointment::Changes::statusReason>),
        col(&Appointment::note, "note", u"note", ReadAs::optionalText, copiedFrom<&Appointment::Changes::note>),
        col(&Appointment::report, "report", u"report", ReadAs::optionalText),
        col(&Appointment::reportUpdatedAt, "report_updated_at", u"report_updated_at", ReadAs::strictTimestamp,
            WriteAs::utcTimestamp),
        col(&Appointment::createdAt, "created_at", u"created_at", ReadAs::strictTimestamp, WriteAs::utcTimestamp,
            WriteAs::onlyWhenSet),
        col(&Appointment::nonBillable, "non_billable", u"nonBillable", ReadAs::flagOr(false),
            copiedFrom<&Appointment::Changes::nonBillable>),
        col(&Appointment::homeVisit, "home_visit", u"homeVisit", ReadAs::flagOr(false),
            copiedFrom<&Appointment::Changes::homeVisit>),
        col(&Appointment::blocker, "blocker", u"blocker", ReadAs::flagOr(false)),
        col(&Appointment::deleted, "deleted", u"deleted", ReadAs::flagOr(false),
            copiedFrom<&Appointment::Changes::deleted>),
    }, {.crypto = RowCrypto::Encrypted}};
    return description;
}

Appointment Appointment::fromJson(const Row& row)
{
    const TableSpec<Appointment>& table = tableOf<Appointment>();
    Appointment a = table.fromJson(row);
    // Incomplete rows are kept as deleted records (0 ids and epoch times in place of the missing values), so
    // that every reader of live data drops them without failing the rest of the page. A rule over several
    // columns, so it stays here.
    const auto missing = [&](auto member) { return table.isNullIn(row, member); };
    // The patient may be missing only on a blocker. A row with no "end" becomes deleted even if
    // its own "deleted" is false; a complete row keeps the flag it came with.
    if (missing(&Appointment::start) || missing(&Appointment::end) || (missing(&Appointment::patientId) && !a.blocker)
        || missing(&Appointment::therapistId) || missing(&Appointment::officeId))
        a.deleted = true;
    return a;
}

Row Appointment::toJson() const
{
    const TableSpec<Appointment>& table = tableOf<Appointment>();
    // The table writes the field as it stands, so the blocker rule has to follow it; set earlier,
    // the null would be overwritten.
    Row row = table.toJson(*this);
    // A blocker has no patient, whatever the field holds; the column is not encrypted.
    if (blocker)
        row[table.keyOf(&Appointment::patientId)] = nullptr;
    return row;
}

Appointment Appointment::copyWith(const Changes& c) const
{
    return tableOf<Appointment>().copyWith(*this, c);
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
    // Late cancellation counts here and in the next two tests as well: it is a cancellation,
    // incurs the fee and is a recorded outcome.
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
    // canceledByOffice and canceledByPatient are not outcomes here, so wasCanceled can be true
    // while this is false.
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
    // Read once, so start and end are tested against the same moment. For 10:00 to 10:30, 10:00
    // counts as running and 10:30 does not.
    const DateTime now = DateTime::now(clock);
    return appointmentStatus() == AppointmentStatus::planned && !start.isAfter(now) && end.isAfter(now);
}

QString Appointment::displayStatusLabel(const Clock& clock) const
{
    // Both tests need the planned status, so any other one goes straight to its label. A planned
    // appointment keeps its ordinary label before its start and at the exact end.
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
    // The cast cuts off the seconds: 89 min 59 s counts as 89 and is recent, 90 min is not.
    const auto age = std::chrono::duration_cast<std::chrono::minutes>(DateTime::now(clock).difference(*createdAt));
    return age.count() < 90;
}

DateTimeRange Appointment::asDateTimeRange() const
{
    return {start, end};
}
