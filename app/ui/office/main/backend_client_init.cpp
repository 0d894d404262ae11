/*
 * Chooses one of three backend clients and returns it as a shared BackendClient. A non-blank
 * address from the preferences takes precedence over the one passed in. Its scheme then picks the
 * server process or the direct PostgreSQL connection, and an empty address falls through to the
 * embedded database. The branches run in that order and each returns or throws, so the last one is
 * reached only with an empty address.
 */
#include "app/ui/office/main/backend_client_init.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

#include "app/data/crypto/keyring_fallback_store.h"
#include "app/data/services/mail/mail_functions.h"
#include "app/ui/office/screens/login/server_fingerprint_dialog.h"
#include "backend/local_backend.h"
#include "backend/postgres/postgres_backend.h"
#include "backend/server/server_backend.h"
#include "platform/errors/errors.h"

// Clock, scheduler and preferences are handed on as plain pointers, and the pinning callback
// captures the preferences, so the caller must keep them alive for as long as the client uses
// them.
std::shared_ptr<BackendClient> initBackendClient(const QString& backendUrl, const QString& /*anonKey*/,
                                                 const QString& dataDirectory, Clock& clock, Scheduler& scheduler,
                                                 Preferences* preferences, std::shared_ptr<SecureStore> sessionStore)
{
    QString address = backendUrl;
    // A stored value of only spaces trims to nothing and leaves backendUrl in force.
    if (preferences) {
        if (const std::optional<QString> chosen = preferences->getString(QString::fromLatin1(kBackendAddressPreference));
            chosen && !chosen->trimmed().isEmpty())
            address = chosen->trimmed();
    }
    if (!address.isEmpty() && QUrl(address).scheme() == u"lumrik-server") {
        // The practice server process: the device holds its session and the server's pinned fingerprint only.
        ServerBackendOptions options;
        options.address = QUrl(address);
        options.clock = &clock;
        options.scheduler = &scheduler;
        if (preferences) {
            // An absent preference becomes an empty string. The callback below writes to the same
            // key, so the next start reads back the fingerprint pinned in this one.
            options.pinnedFingerprint = preferences->getString(QString::fromLatin1(kServerFingerprintPreference)).value_or(QString());
            options.onPinned = [preferences](const QString& fingerprint) {
                preferences->setString(QString::fromLatin1(kServerFingerprintPreference), fingerprint);
            };
        }
        options.confirmFingerprint = [](QString fingerprint) { return confirmServerFingerprint(std::move(fingerprint)); };
        if (sessionStore)
            options.sessionStore = std::make_shared<KeyringFallbackStore>(sessionStore,
                                                                          QDir(dataDirectory).filePath(QStringLiteral("secrets")));
        return std::make_shared<ServerBackend>(std::move(options));
    }
    if (!address.isEmpty()) {
        const QUrl url(address);
        // The message names the host alone, which keeps a user name or password in the rejected
        // address out of the error text.
        if (url.scheme() != u"postgresql" && url.scheme() != u"postgres")
            throw StateError(QStringLiteral("No client for a hosted backend at %1 is built into this program.").arg(url.host()));
        if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
            throw StateError(QStringLiteral("The practice server's address must not hold a password; put it into ~/.pgpass."));
        PostgresBackendOptions options;
        options.address.conninfo = address.toUtf8();
        options.clock = &clock;
        options.scheduler = &scheduler;
        // Without a keyring service the session stays signed in all the same: encrypted in the data folder.
        if (sessionStore)
            options.sessionStore = std::make_shared<KeyringFallbackStore>(sessionStore,
                                                                          QDir(dataDirectory).filePath(QStringLiteral("secrets")));
        // Its mail functions are the practice's (registerAppServices).
        return std::make_shared<PostgresBackend>(std::move(options));
    }
    const QDir folder(QDir(dataDirectory).filePath(QStringLiteral("backend")));
    // mkpath creates missing parents too and succeeds when the folder already exists, so a restart
    // passes here.
    if (!QDir().mkpath(folder.path()))
        throw StateError(QStringLiteral("Cannot create the folder %1.").arg(folder.path()));
    LocalBackendOptions options;
    options.databasePath = folder.filePath(QStringLiteral("backend.db"));
    options.clock = &clock;
    options.scheduler = &scheduler;
    auto backend = std::make_shared<LocalBackend>(std::move(options));
    // Needs the finished backend, hence after its construction; this is the last use of the
    // session store, so it is moved.
    registerMailFunctions(*backend, preferences, std::move(sessionStore));
    return backend;
}
