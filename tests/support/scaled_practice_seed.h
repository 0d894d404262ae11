#pragma once

// A practice with years of history on the backend, in a size that grows with `scale` (1, 3, 10): at scale 1
// 550 patients, 20 072 appointments and 2 009 invoices, with 20 therapists, two prescriptions per patient,
// appointments on working days spread over five years without two of one therapist overlapping, and two
// items per invoice; every other synchronised table gets the one fixture row of practice_seed. Deterministic:
// the same scale always writes the same rows (ids aside, which the backend assigns). Written as the backend
// itself (a service client), in batches of 1000 rows.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/values/date_time.h"
#include "tests/app/sync/practice_seed.h"

namespace scaled_practice {

struct Size {
    int patients = 0;
    int appointments = 0;
    int invoices = 0;
};

constexpr int kTherapists = 20;
constexpr int kPrescriptionsPerPatient = 2;
constexpr int kItemsPerInvoice = 2;
// Working days (Monday to Friday) from the first one on: five years.
constexpr int kWorkingDays = 5 * 52 * 5;

inline Size sizeFor(int scale)
{
    return {550 * scale, 20'072 * scale, 2'009 * scale};
}

// The working day with that index (0 is Monday 4 January 2021), at midnight UTC.
inline DateTime workingDay(int index)
{
    return DateTime::utc(2021, 1, 4).addCalendarDays(7 * (index / 5) + index % 5);
}

// Appointments: the same number on every working day of five years; on one day the k-th goes to therapist
// k mod 20, in the (k div 20)-th slot of 45 minutes from 8:00, 30 minutes long.
inline int appointmentsPerDay(const Size& size)
{
    return (size.appointments + kWorkingDays - 1) / kWorkingDays;
}

inline DateTime appointmentStart(int index, const Size& size)
{
    const int perDay = appointmentsPerDay(size);
    const int k = index % perDay;
    return workingDay(index / perDay).add(std::chrono::hours(8) + std::chrono::minutes(45 * (k / kTherapists)));
}

namespace detail {

// Inserts row(0) ... row(count - 1) in batches of 1000 (only one batch is built at a time) and answers the
// new ids in order. `admin` must outlive the task.
inline QCoro::Task<std::vector<qint64>> insertBatches(BackendClient& admin, QString table, int count,
                                                      std::function<Row(int)> row)
{
    constexpr int kBatch = 1000;
    std::vector<qint64> ids;
    ids.reserve(std::size_t(count));
    for (int start = 0; start < count; start += kBatch) {
        Row batch = Row::array();
        for (int i = start; i < std::min(count, start + kBatch); ++i)
            batch.push_back(row(i));
        QCoro::Task<std::vector<Row>> inserting = practice_seed::insertRows(admin, table, std::move(batch));
        const std::vector<Row> inserted = co_await inserting;
        for (const Row& answered : inserted)
            ids.push_back(answered["id"].template get<qint64>());
    }
    co_return ids;
}

inline std::string isoText(const DateTime& time)
{
    return time.toIso8601String().toStdString();
}

} // namespace detail

// Seeds the practice `officeId`; `admin` must outlive the returned task. The counts per table are those
// written (office and user_profile not included).
inline QCoro::Task<practice_seed::SeededPractice> seedScaledPractice(BackendClient& admin, qint64 officeId, int scale)
{
    using practice_seed::seedRow;
    const Size size = sizeFor(scale);
    practice_seed::SeededPractice seeded;
    std::map<std::string, qint64> parents;

    for (const auto& [table, column] : std::vector<std::pair<QString, std::string>>{
             {QStringLiteral("treatment"), "treatment_id"},
             {QStringLiteral("room"), "room_id"},
             {QStringLiteral("heilpraktiker_service_block"), "block_id"},
         }) {
        QCoro::Task<qint64> inserting = practice_seed::seedOneRow(admin, table, officeId, parents, seeded);
        parents[column] = co_await inserting;
    }

    // Therapists.
    const Row therapistTemplate = seedRow(QStringLiteral("therapist"), officeId, parents);
    QCoro::Task<std::vector<qint64>> insertingTherapists =
        detail::insertBatches(admin, QStringLiteral("therapist"), kTherapists, [&](int i) {
            Row row = therapistTemplate;
            row["first_name"] = "Therapeut " + std::to_string(i + 1);
            row["last_name"] = "Team";
            return row;
        });
    const std::vector<qint64> therapistIds = co_await insertingTherapists;
    seeded.rowsByTable[QStringLiteral("therapist")] = qint64(therapistIds.size());
    parents["therapist_id"] = therapistIds.front();

    // Patients.
    const Row patientTemplate = seedRow(QStringLiteral("patient"), officeId, parents);
    QCoro::Task<std::vector<qint64>> insertingPatients =
        detail::insertBatches(admin, QStringLiteral("patient"), size.patients, [&](int i) {
            Row row = patientTemplate;
            row["first_name"] = "Vorname " + std::to_string(i);
            row["last_name"] = "Nachname " + std::to_string(i);
            return row;
        });
    const std::vector<qint64> patientIds = co_await insertingPatients;
    seeded.rowsByTable[QStringLiteral("patient")] = qint64(patientIds.size());
    parents["patient_id"] = patientIds.front();

    // Two prescriptions per patient: prescriptions 2p and 2p + 1 belong to patient p.
    const Row prescriptionTemplate = seedRow(QStringLiteral("prescription"), officeId, parents);
    QCoro::Task<std::vector<qint64>> insertingPrescriptions = detail::insertBatches(
        admin, QStringLiteral("prescription"), size.patients * kPrescriptionsPerPatient, [&](int i) {
            Row row = prescriptionTemplate;
            row["patient_id"] = patientIds[std::size_t(i / kPrescriptionsPerPatient)];
            return row;
        });
    const std::vector<qint64> prescriptionIds = co_await insertingPrescriptions;
    seeded.rowsByTable[QStringLiteral("prescription")] = qint64(prescriptionIds.size());
    parents["prescription_id"] = prescriptionIds.front();

    // Appointments (see appointmentStart).
    const Row appointmentTemplate = seedRow(QStringLiteral("appointment"), officeId, parents);
    const int perDay = appointmentsPerDay(size);
    QCoro::Task<std::vector<qint64>> insertingAppointments =
        detail::insertBatches(admin, QStringLiteral("appointment"), size.appointments, [&](int i) {
            const int k = i % perDay;
            const DateTime begins = appointmentStart(i, size);
            const std::size_t patient = std::size_t((qint64(i) * 7919) % size.patients);
            Row row = appointmentTemplate;
            row["therapist_id"] = therapistIds[std::size_t(k % kTherapists)];
            row["patient_id"] = patientIds[patient];
            row["prescription_id"] =
                prescriptionIds[patient * kPrescriptionsPerPatient + std::size_t(i % kPrescriptionsPerPatient)];
            row["start"] = detail::isoText(begins);
            row["end"] = detail::isoText(begins.add(std::chrono::minutes(30)));
            return row;
        });
    const std::vector<qint64> appointmentIds = co_await insertingAppointments;
    seeded.rowsByTable[QStringLiteral("appointment")] = qint64(appointmentIds.size());
    parents["appointment_id"] = appointmentIds.front();

    // Invoices, each for one prescription, with two items.
    const Row invoiceTemplate = seedRow(QStringLiteral("invoice"), officeId, parents);
    QCoro::Task<std::vector<qint64>> insertingInvoices =
        detail::insertBatches(admin, QStringLiteral("invoice"), size.invoices, [&](int i) {
            const std::size_t prescription = std::size_t(i) % prescriptionIds.size();
            Row row = invoiceTemplate;
            row["patient_id"] = patientIds[prescription / kPrescriptionsPerPatient];
            row["prescription_id"] = prescriptionIds[prescription];
            row["public_invoice_number"] = "RE-" + std::to_string(100000 + i);
            return row;
        });
    const std::vector<qint64> invoiceIds = co_await insertingInvoices;
    seeded.rowsByTable[QStringLiteral("invoice")] = qint64(invoiceIds.size());
    parents["invoice_id"] = invoiceIds.front();

    const Row itemTemplate = seedRow(QStringLiteral("invoice_item"), officeId, parents);
    QCoro::Task<std::vector<qint64>> insertingItems = detail::insertBatches(
        admin, QStringLiteral("invoice_item"), size.invoices * kItemsPerInvoice, [&](int i) {
            Row row = itemTemplate;
            row["invoice_id"] = invoiceIds[std::size_t(i / kItemsPerInvoice)];
            row["appointment_id"] = appointmentIds[std::size_t(i) % appointmentIds.size()];
            return row;
        });
    const std::vector<qint64> itemIds = co_await insertingItems;
    seeded.rowsByTable[QStringLiteral("invoice_item")] = qint64(itemIds.size());

    // One fixture row in every other table.
    const QStringList others = practice_seed::oneRowTables(false);
    for (const QString& table : others) {
        QCoro::Task<qint64> inserting = practice_seed::seedOneRow(admin, table, officeId, parents, seeded);
        co_await inserting;
    }
    co_return seeded;
}

} // namespace scaled_practice
