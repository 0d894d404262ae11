#include "app/ui/office/main/backend_client_init.h"

#include <QDir>

#include "backend/local_backend.h"
#include "platform/errors/errors.h"

std::shared_ptr<BackendClient> initBackendClient(const QString& backendUrl, const QString& /*anonKey*/,
                                                 const QString& dataDirectory, Clock& clock, Scheduler& scheduler)
{
    if (!backendUrl.isEmpty())
        throw StateError(QStringLiteral("No client for a hosted backend at %1 is built into this program.").arg(backendUrl));
    const QDir folder(QDir(dataDirectory).filePath(QStringLiteral("backend")));
    if (!QDir().mkpath(folder.path()))
        throw StateError(QStringLiteral("Cannot create the folder %1.").arg(folder.path()));
    LocalBackendOptions options;
    options.databasePath = folder.filePath(QStringLiteral("backend.db"));
    options.clock = &clock;
    options.scheduler = &scheduler;
    return std::make_shared<LocalBackend>(std::move(options));
}
