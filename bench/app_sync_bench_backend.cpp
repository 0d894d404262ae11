/*
 * Fills an embedded backend with one patient, one therapist and a chain of appointments, and hands
 * back a client for the practice's user. Inserts go through the admin client and block until they
 * are answered. The appointments go in batch by batch, and the stored rows are appended to the
 * caller's vector.
 */
#include "bench/app_sync_bench_backend.h"

#include <chrono>

#include "app/data/entities/appointment.h"
#include "bench/app_initial_load_bench_backend.h"

std::shared_ptr<BackendClient> seededSyncBenchBackend(const QString& directory, int appointments, std::vector<Row>& rows)
{
    const PracticeBenchBackend backend = practiceBenchBackend(directory);
    auto insert = [&](const char* table, Row row) {
        return QCoro::waitFor(backend.admin->from(QString::fromLatin1(table)).insert(std::move(row)).single())["id"].get<qint64>();
    };
    const qint64 office = backend.officeId;
    const qint64 patient = insert("patient", Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", office}});
    const qint64 therapist = insert("therapist", Row{{"first_name", "Tom"}, {"last_name", "Kraft"}, {"office_id", office}});

    constexpr int kBatch = 1000;
    // 2,500 appointments go in as batches of 1,000, 1,000 and 500; a count of 0 inserts none.
    for (int start = 0; start < appointments; start += kBatch) {
        Row batch = Row::array();
        for (int i = start; i < start + kBatch && i < appointments; ++i) {
            Appointment a;
            a.officeId = office;
            a.patientId = patient;
            a.therapistId = therapist;
            // Starts lie 30 * i minutes after 08:00 UTC, so i = 48 is 08:00 on 2 January;
            // neighbours touch without overlapping.
            a.start = DateTime::utc(2024, 1, 1, 8).add(std::chrono::minutes(30 * i));
            a.end = a.start.add(std::chrono::minutes(30));
            a.note = QStringLiteral("Knie links, Übungen %1").arg(i);
            Row row = a.toJson();
            row.erase("id");
            batch.push_back(std::move(row));
        }
        for (Row& row : QCoro::waitFor(backend.admin->from(QStringLiteral("appointment")).insert(std::move(batch)).select().list()))
            rows.push_back(std::move(row));
    }
    // The admin handle keeps both clients alive.
    return std::shared_ptr<BackendClient>(backend.admin, backend.user.get());
}
