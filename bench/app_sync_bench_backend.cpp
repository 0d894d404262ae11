#include "bench/app_sync_bench_backend.h"

#include <chrono>

#include "app/data/entities/appointment.h"
#include "backend/local_backend.h"

namespace {

struct Backend {
    std::unique_ptr<LocalBackend> user;
    std::unique_ptr<LocalBackend> admin;
};

} // namespace

std::shared_ptr<BackendClient> seededSyncBenchBackend(const QString& directory, int appointments, std::vector<Row>& rows)
{
    auto backend = std::make_shared<Backend>();
    LocalBackendOptions options;
    options.databasePath = directory + QStringLiteral("/backend.db");
    options.auth.passwordHashIterations = 1000;
    options.autoRefreshToken = false;
    backend->user = std::make_unique<LocalBackend>(options);
    backend->user->controls().setRequestLogLimit(0);
    backend->admin = backend->user->newServiceClient();
    auto insert = [&](const char* table, Row row) {
        return QCoro::waitFor(backend->admin->from(QString::fromLatin1(table)).insert(std::move(row)).single())["id"].get<qint64>();
    };
    const qint64 office = insert("office", Row{{"name", "Praxis"}});
    const AuthUser account = backend->user->createUser(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort"));
    insert("user_profile", Row{{"uuid", account.id.toStdString()}, {"office_id", office}, {"email", "bench@praxis.de"}});
    QCoro::waitFor(backend->user->signInWithPassword(QStringLiteral("bench@praxis.de"), QStringLiteral("bench-passwort")));
    const qint64 patient = insert("patient", Row{{"first_name", "Erika"}, {"last_name", "Muster"}, {"office_id", office}});
    const qint64 therapist = insert("therapist", Row{{"first_name", "Tom"}, {"last_name", "Kraft"}, {"office_id", office}});

    constexpr int kBatch = 1000;
    for (int start = 0; start < appointments; start += kBatch) {
        Row batch = Row::array();
        for (int i = start; i < start + kBatch && i < appointments; ++i) {
            Appointment a;
            a.officeId = office;
            a.patientId = patient;
            a.therapistId = therapist;
            a.start = DateTime::utc(2024, 1, 1, 8).add(std::chrono::minutes(30 * i));
            a.end = a.start.add(std::chrono::minutes(30));
            a.note = QStringLiteral("Knie links, Übungen %1").arg(i);
            Row row = a.toJson();
            row.erase("id");
            batch.push_back(std::move(row));
        }
        for (Row& row : QCoro::waitFor(backend->admin->from(QStringLiteral("appointment")).insert(std::move(batch)).select().list()))
            rows.push_back(std::move(row));
    }
    return std::shared_ptr<BackendClient>(backend, backend->user.get());
}
