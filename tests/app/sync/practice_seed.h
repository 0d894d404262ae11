#pragma once

// A practice on the backend with every synchronised table filled: one row from each entity fixture (its
// references pointed at the rows seeded before it) and as many patients and appointments as asked for.
// Written as the backend itself (a service client). Shared by the end-to-end sync test and the load
// benchmark; it needs only the BackendClient interface and the fixture files.

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "platform/values/date_time.h"
#include "tests/support/fixtures.h"

namespace practice_seed {

// The tables that get one fixture row each after the practice's own rows, in an order that seeds every
// row's parents first; `withInvoiceItems` adds the invoice's one position.
inline QStringList oneRowTables(bool withInvoiceItems)
{
    QStringList tables{
        QStringLiteral("office_invitation"), QStringLiteral("patient_images"), QStringLiteral("bank_transaction"),
        QStringLiteral("calendar_day_note"), QStringLiteral("email_templates"), QStringLiteral("office_document"),
        QStringLiteral("patient_signature"), QStringLiteral("sent_email"), QStringLiteral("pain_areas"),
        QStringLiteral("accident_insurer"), QStringLiteral("anamnesis_form"), QStringLiteral("waitlist_entries"),
        QStringLiteral("letter_dispatch"), QStringLiteral("patient_referral"), QStringLiteral("health_insurer"),
        QStringLiteral("gkv_tariff"), QStringLiteral("gkv_billing_run"), QStringLiteral("therapist_treatment"),
        QStringLiteral("prescription_treatment"), QStringLiteral("appointment_treatment"),
        QStringLiteral("therapist_working_hours"), QStringLiteral("therapist_shifts"), QStringLiteral("therapist_absence"),
        QStringLiteral("therapist_meetings"), QStringLiteral("heilpraktiker_service_block_item"),
        QStringLiteral("appointment_heilpraktiker_item"),
    };
    if (withInvoiceItems)
        tables.insert(tables.indexOf(QStringLiteral("heilpraktiker_service_block_item")), QStringLiteral("invoice_item"));
    return tables;
}

struct SeededPractice {
    // Backend rows per table, as seeded (office and user_profile not included).
    std::map<QString, qint64> rowsByTable;
};

// The fixture of a table (file names are the entity names, not always the table names).
inline QString fixtureOf(const QString& table)
{
    static const std::map<QString, QString> renamed{
        {QStringLiteral("patient_images"), QStringLiteral("patient_image")},
        {QStringLiteral("email_templates"), QStringLiteral("email_template")},
        {QStringLiteral("pain_areas"), QStringLiteral("complaint")},
        {QStringLiteral("waitlist_entries"), QStringLiteral("waitlist_entry")},
        {QStringLiteral("therapist_working_hours"), QStringLiteral("therapist_working_hour")},
        {QStringLiteral("therapist_shifts"), QStringLiteral("therapist_shift")},
        {QStringLiteral("therapist_meetings"), QStringLiteral("therapist_meeting")},
    };
    const auto found = renamed.find(table);
    return QStringLiteral("entities/") + (found == renamed.end() ? table : found->second) + QStringLiteral(".json");
}

// The fixture row without its id, in practice `officeId`, its references replaced by `parents`
// (reference column -> seeded id).
inline Row seedRow(const QString& table, qint64 officeId, const std::map<std::string, qint64>& parents)
{
    Row row = lumrik::test::readFixtureRow(fixtureOf(table));
    row.erase("id");
    row["office_id"] = officeId;
    for (const auto& [column, id] : parents) {
        if (row.contains(column))
            row[column] = id;
    }
    return row;
}

inline QCoro::Task<std::vector<Row>> insertRows(BackendClient& admin, QString table, Row rows)
{
    QCoro::Task<std::vector<Row>> inserting = admin.from(table).insert(std::move(rows)).select(QStringLiteral("id")).list();
    co_return co_await inserting;
}

// Inserts the table's seed row, counts it in `seeded` and answers its id. `admin` and `seeded` must outlive
// the returned task.
inline QCoro::Task<qint64> seedOneRow(BackendClient& admin, QString table, qint64 officeId,
                                      std::map<std::string, qint64> parents, SeededPractice& seeded)
{
    QCoro::Task<std::vector<Row>> inserting = insertRows(admin, table, seedRow(table, officeId, parents));
    const std::vector<Row> inserted = co_await inserting;
    if (inserted.empty())
        throw StateError(QStringLiteral("no seed row came back for ") + table);
    seeded.rowsByTable[table] = 1;
    co_return inserted.front()["id"].template get<qint64>();
}

// `admin` must outlive the returned task.
inline QCoro::Task<SeededPractice> seedFullPractice(BackendClient& admin, qint64 officeId, int patients, int appointments)
{
    constexpr int kBatch = 1000;
    SeededPractice seeded;
    std::map<std::string, qint64> parents;

    // Parents first, each remembered under the column that refers to it.
    const std::vector<std::pair<QString, std::string>> parentTables{
        {QStringLiteral("treatment"), "treatment_id"},
        {QStringLiteral("room"), "room_id"},
        {QStringLiteral("therapist"), "therapist_id"},
        {QStringLiteral("heilpraktiker_service_block"), "block_id"},
    };
    for (const auto& [table, column] : parentTables) {
        QCoro::Task<qint64> inserting = seedOneRow(admin, table, officeId, parents, seeded);
        parents[column] = co_await inserting;
    }

    std::vector<qint64> patientIds;
    const Row patientTemplate = seedRow(QStringLiteral("patient"), officeId, parents);
    for (int start = 0; start < patients; start += kBatch) {
        Row batch = Row::array();
        for (int i = start; i < std::min(patients, start + kBatch); ++i) {
            Row row = patientTemplate;
            row["first_name"] = "Vorname " + std::to_string(i);
            row["last_name"] = "Nachname " + std::to_string(i);
            batch.push_back(std::move(row));
        }
        QCoro::Task<std::vector<Row>> inserting = insertRows(admin, QStringLiteral("patient"), std::move(batch));
        const std::vector<Row> inserted = co_await inserting;
        for (const Row& row : inserted)
            patientIds.push_back(row["id"].template get<qint64>());
    }
    seeded.rowsByTable[QStringLiteral("patient")] = qint64(patientIds.size());
    parents["patient_id"] = patientIds.front();

    QCoro::Task<qint64> prescribing = seedOneRow(admin, QStringLiteral("prescription"), officeId, parents, seeded);
    parents["prescription_id"] = co_await prescribing;

    const Row appointmentTemplate = seedRow(QStringLiteral("appointment"), officeId, parents);
    qint64 firstAppointment = 0;
    const DateTime firstStart = DateTime::utc(2025, 1, 6, 8);
    for (int start = 0; start < appointments; start += kBatch) {
        Row batch = Row::array();
        for (int i = start; i < std::min(appointments, start + kBatch); ++i) {
            Row row = appointmentTemplate;
            const DateTime begins = firstStart.add(std::chrono::minutes(30 * i));
            row["patient_id"] = patientIds[std::size_t(i) % patientIds.size()];
            row["start"] = begins.toIso8601String().toStdString();
            row["end"] = begins.add(std::chrono::minutes(30)).toIso8601String().toStdString();
            batch.push_back(std::move(row));
        }
        QCoro::Task<std::vector<Row>> inserting = insertRows(admin, QStringLiteral("appointment"), std::move(batch));
        const std::vector<Row> inserted = co_await inserting;
        if (firstAppointment == 0)
            firstAppointment = inserted.front()["id"].template get<qint64>();
    }
    seeded.rowsByTable[QStringLiteral("appointment")] = appointments;
    parents["appointment_id"] = firstAppointment;

    QCoro::Task<qint64> invoicing = seedOneRow(admin, QStringLiteral("invoice"), officeId, parents, seeded);
    parents["invoice_id"] = co_await invoicing;

    const QStringList others = oneRowTables(true);
    for (const QString& table : others) {
        QCoro::Task<qint64> inserting = seedOneRow(admin, table, officeId, parents, seeded);
        co_await inserting;
    }
    co_return seeded;
}

} // namespace practice_seed
