/*
 * Keeps this device's row in the backend table up to date and carries out sign-outs requested from
 * elsewhere. ensureStarted sends a first heartbeat, then sets up the periodic one and a realtime
 * channel; both paths hand the row to handleRow, which records the sign-out, stops the registry
 * and calls the sign-out callback. started_ gates retries and heartbeats on resume, while
 * signingOut_ and signOutWritten_ keep a sign-out from running or being written twice. The
 * remaining methods list, remove and sign out a practice's devices.
 */
#include "app/data/services/device/device_registry_service.h"

#include <algorithm>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSysInfo>

#include "app/data/entities/heartbeat_sign_out_decision.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/office/office_id_source.h"
#include "app/utils/client_labels.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/operators.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

// The device key is stored under this name. With another name an installation would no longer find
// its key and would register as a new device.
const QString DeviceRegistryService::kDeviceKeyPreference = u"office_device_key"_s;

namespace {

const QString kTable = u"office_device"_s;

// 32 symbols of a-z0-9 from the system's secure random source; bytes of 252 and above are drawn again, so
// that each of the 36 symbols is equally likely.
QString newDeviceKey()
{
    static constexpr char symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString key;
    while (key.size() < DeviceRegistryService::kDeviceKeyLength) {
        const quint32 byte = QRandomGenerator::system()->generate() & 0xFF;
        // 252 is 7 × 36. Taking all 256 byte values would give a to d eight chances each and the
        // other symbols only seven.
        if (byte < 252)
            key += QLatin1Char(symbols[byte % 36]);
    }
    return key;
}

// The backend id of a device row: its integer where the text form is one.
Row deviceId(const OfficeDevice& device)
{
    bool ok = false;
    const qint64 id = device.id.toLongLong(&ok);
    return ok ? Row(id) : rowValue(device.id);
}

} // namespace

// Creation goes through here because the methods call weak_from_this and shared_from_this, which
// need an object owned by a shared_ptr.
std::shared_ptr<DeviceRegistryService> DeviceRegistryService::create(std::shared_ptr<BackendClient> client,
                                                                     std::shared_ptr<Preferences> preferences,
                                                                     std::shared_ptr<OfficeIdSource> office,
                                                                     Environment environment, Clock& clock,
                                                                     Scheduler& scheduler, AppLifecycle& lifecycle)
{
    return std::shared_ptr<DeviceRegistryService>(new DeviceRegistryService(
        std::move(client), std::move(preferences), std::move(office), std::move(environment), clock, scheduler, lifecycle));
}

DeviceRegistryService::DeviceRegistryService(std::shared_ptr<BackendClient> client,
                                             std::shared_ptr<Preferences> preferences,
                                             std::shared_ptr<OfficeIdSource> office, Environment environment,
                                             Clock& clock, Scheduler& scheduler, AppLifecycle& lifecycle)
    : client_(std::move(client)), preferences_(std::move(preferences)), office_(std::move(office)),
      environment_(std::move(environment)), clock_(clock), scheduler_(scheduler), lifecycle_(lifecycle)
{
    // Host name and version get defaults so that heartbeat can call them unchecked. The navigator
    // check and the sign-out callback may stay empty, and handleRow tests them before use.
    if (!environment_.hostName)
        environment_.hostName = [] { return QSysInfo::machineHostName(); };
    if (!environment_.appVersion)
        environment_.appVersion = [] { return QCoreApplication::applicationVersion(); };
}

DeviceRegistryService::~DeviceRegistryService() = default;

QString DeviceRegistryService::platformLabel()
{
    return client_labels::platform();
}

QString DeviceRegistryService::deviceName() const
{
    return environment_.hostName().trimmed();
}

// Sets the sign-out time alone. That is enough for handleRow to treat the request as done; the
// request time stays until a heartbeat sets both fields to null.
Row DeviceRegistryService::signedOutNow() const
{
    Row values = Row::object();
    values["sign_out_at"] = wr::utcTimestamp(DateTime::now(clock_));
    return values;
}

QString DeviceRegistryService::deviceKey()
{
    if (!deviceKey_) {
        std::optional<QString> stored = preferences_->getString(kDeviceKeyPreference);
        // An empty stored text counts as missing. The new key is saved at once, because the key
        // identifies the device's row: a fresh key on every start would leave a new row behind
        // each time.
        if (!stored || stored->isEmpty()) {
            stored = newDeviceKey();
            preferences_->setString(kDeviceKeyPreference, *stored);
        }
        deviceKey_ = std::move(stored);
    }
    return *deviceKey_;
}

QCoro::Task<void> DeviceRegistryService::ensureStarted()
{
    // Without a session this does nothing and started_ stays false, so a call after signing in can
    // still start the registry.
    if (started_ || !client_->currentSession())
        co_return;
    // Set before the first co_await, so a second call that arrives during the first heartbeat
    // returns at the check above.
    started_ = true;
    // The callbacks hold the registry weakly; a strong pointer would let its own timer and
    // observer keep it alive.
    const std::weak_ptr<DeviceRegistryService> weakSelf = weak_from_this();
    lifecycleObserver_ = lifecycle_.addObserver([weakSelf](AppLifecycleState state) {
        if (const auto self = weakSelf.lock())
            self->didChangeAppLifecycleState(state);
    });
    // The coroutine uses members after it resumes, and the caller may have let go of the registry
    // by then.
    const auto keepAlive = shared_from_this();
    co_await heartbeat();
    // The first heartbeat may have carried out a remote sign-out, which stops the registry.
    if (!started_)
        co_return;
    heartbeatTimer_ = scheduler_.periodic(kHeartbeatInterval, [weakSelf] {
        if (const auto self = weakSelf.lock())
            detach(self->heartbeat());
    });
    listenForSignOut();
}

void DeviceRegistryService::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Reports at once when the app returns to the foreground instead of waiting for the next
    // periodic heartbeat.
    if (state == AppLifecycleState::resumed && started_)
        detach(heartbeat());
}

void DeviceRegistryService::scheduleRetry()
{
    // One retry is pending at a most; further calls while it waits change nothing.
    if (!started_ || retryTimer_.isActive())
        return;
    const std::weak_ptr<DeviceRegistryService> weakSelf = weak_from_this();
    retryTimer_ = scheduler_.singleShot(kRetryDelay, [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The handle is cleared before the heartbeat starts, so that a heartbeat which again finds
        // no practice can schedule the next retry.
        self->retryTimer_ = Subscription();
        if (self->started_)
            detach(self->heartbeat());
    });
}

// Reads the device's row, acts on an open sign-out request or else writes the current device data,
// and then looks at the stored row once more. Only a missing practice id leads to an early retry;
// an exception is logged, and the next regular heartbeat tries again.
QCoro::Task<void> DeviceRegistryService::heartbeat()
{
    const std::optional<AuthSession> session = client_->currentSession();
    if (!session)
        co_return;
    const auto keepAlive = shared_from_this();
    try {
        const std::optional<qint64> officeId = co_await office_->getOfficeIdOrNull();
        if (!officeId) {
            scheduleRetry();
            co_return;
        }
        const QString key = deviceKey();
        const std::optional<Row> existing = co_await client_->from(kTable)
                                                .select()
                                                .eq(u"device_key"_s, rowValue(key))
                                                .eq(u"office_id"_s, Row(*officeId))
                                                .maybeSingle();
        const HeartbeatSignOutDecision decision = heartbeatSignOutDecision(existing);
        // An open request is handled instead of the upsert. The decision must be signOut only when
        // a row was found, because the row is dereferenced without a further check.
        if (decision == HeartbeatSignOutDecision::signOut) {
            co_await handleRow(*existing);
            co_return;
        }
        Row row = Row::object();
        row["office_id"] = *officeId;
        row["user_uuid"] = session->user.id.toStdString();
        row["device_key"] = key.toStdString();
        row["device_name"] = deviceName().toStdString();
        row["platform"] = platformLabel().toStdString();
        row["app_version"] = environment_.appVersion().toStdString();
        row["app_role"] = client_labels::kAppRole.toStdString();
        row["last_seen_at"] = wr::utcTimestamp(DateTime::now(clock_));
        // In the other case both keys are left out of the row, so this write does not itself reset
        // a request that arrived after the read.
        if (decision == HeartbeatSignOutDecision::clearSignOutFields) {
            row["sign_out_requested_at"] = nullptr;
            row["sign_out_at"] = nullptr;
        }
        // One row per device and practice: the same device key used in two practices gives two
        // rows.
        const QStringList conflictColumns{u"device_key"_s, u"office_id"_s};
        const std::optional<Row> stored
            = co_await client_->from(kTable).upsert(std::move(row), conflictColumns).maybeSingle();
        // The answer may show a request that came in between the read and the write; handleRow
        // then acts on it without waiting for the next heartbeat.
        if (stored)
            co_await handleRow(*stored);
    } catch (...) {
        devLog(u"⚠️ office_device heartbeat failed: "_s + describeError(std::current_exception()));
    }
}

// Brings a request to the device without waiting for the next heartbeat. If the channel cannot be
// set up, the error is logged and heartbeat still finds requests when it reads the row.
void DeviceRegistryService::listenForSignOut()
{
    try {
        const QString key = deviceKey();
        std::shared_ptr<RealtimeChannel> channel = client_->channel(u"office_device_"_s + key);
        const std::weak_ptr<DeviceRegistryService> weakSelf = weak_from_this();
        // The filter names the device key alone, so updates to this device's row in another
        // practice arrive too; handleRow compares the practice.
        channel->onPostgresChanges(ChangeEventFilter::Update, kTable, ChangeFilter{u"device_key"_s, rowValue(key)},
                                   [weakSelf](const ChangeEvent& event) {
                                       if (const auto self = weakSelf.lock())
                                           detach(handleRealtimeRow(self, event.newRow));
                                   });
        channel->subscribe();
        signOutChannel_ = std::move(channel);
    } catch (...) {
        devLog(u"⚠️ office_device realtime failed: "_s + describeError(std::current_exception()));
    }
}

// Static with its own strong pointer, so the detached task keeps the registry alive until it ends.
// Nobody awaits it, so exceptions have to be caught here.
QCoro::Task<void> DeviceRegistryService::handleRealtimeRow(std::shared_ptr<DeviceRegistryService> self, Row row)
{
    try {
        co_await self->handleRow(std::move(row));
    } catch (...) {
        devLog(u"⚠️ office_device realtime failed: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<void> DeviceRegistryService::handleRow(Row row)
{
    const OfficeDevice device = OfficeDevice::fromJson(row, clock_);
    // Only an open request goes on: a request time without a sign-out time, and no sign-out
    // already running. A row with both times set is treated as done.
    if (device.signOutAt || !device.signOutRequestedAt || signingOut_)
        co_return;
    const auto keepAlive = shared_from_this();
    const std::optional<qint64> officeId = co_await office_->getOfficeIdOrNull();
    if (!officeId || *officeId != device.officeId) {
        devLog(u"↩️ Fernabmeldung einer anderen Praxis — ignoriert."_s);
        co_return;
    }
    // A heartbeat and a realtime update may both have got this far; one sign-out is enough.
    if (signingOut_)
        co_return;
    // No co_await lies between the check and this line, so no other coroutine on the same thread
    // can pass the check in between.
    signingOut_ = true;
    devLog(u"🔒 Fernabmeldung angefordert — Gerät wird abgemeldet."_s);
    try {
        // Written while the session still exists, since the sign-out below ends it.
        co_await writeSignedOut(device.deviceKey, *officeId);
        // Tells markSignedOut, should the sign-out callback lead there, that the row needs no
        // second write.
        signOutWritten_ = true;
    } catch (...) {
        // The sign-out goes on: the next heartbeat after signing in again clears the request anyway.
    }
    // Timers, observer and channel end before the sign-out, so none of them starts a new heartbeat
    // while the session is going away.
    co_await stop();
    try {
        if (environment_.hasNavigatorContext && environment_.hasNavigatorContext() && environment_.signOut)
            co_await environment_.signOut(SignOutScope::Local);
    } catch (...) {
        // Both flags are reset before the exception goes on, otherwise every later request would
        // stop at the signingOut_ check. heartbeat and handleRealtimeRow catch and log it.
        signingOut_ = false;
        signOutWritten_ = false;
        throw;
    }
    signingOut_ = false;
    signOutWritten_ = false;
}

// An update limited to one device key and one practice: it creates no row when none matches and
// leaves the device's rows in other practices alone.
QCoro::Task<void> DeviceRegistryService::writeSignedOut(QString key, qint64 officeId)
{
    const Row signedOut = signedOutNow();
    co_await client_->from(kTable)
        .update(signedOut)
        .eq(u"device_key"_s, rowValue(key))
        .eq(u"office_id"_s, Row(officeId))
        .execute();
}

// For a sign-out started on this device; it must run while the session still exists, as it does
// nothing without one. Failures are only logged, so they do not hold up the sign-out.
QCoro::Task<void> DeviceRegistryService::markSignedOut()
{
    // The remote sign-out that led here has written it already; only a failed write there is tried again.
    if (!client_->currentSession() || signOutWritten_)
        co_return;
    const auto keepAlive = shared_from_this();
    try {
        const QString key = deviceKey();
        const qint64 officeId = co_await office_->getOfficeId();
        co_await writeSignedOut(key, officeId);
    } catch (...) {
        devLog(u"⚠️ office_device markSignedOut failed: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<void> DeviceRegistryService::stop()
{
    // Cleared first, because ensureStarted checks it after its first heartbeat and must not set up
    // the timer and channel once the registry has been stopped.
    started_ = false;
    heartbeatTimer_.cancel();
    retryTimer_.cancel();
    lifecycleObserver_.cancel();
    // The channel is taken out of the member before the co_await, so a second stop in the meantime
    // finds nothing to remove.
    std::shared_ptr<RealtimeChannel> channel = std::exchange(signOutChannel_, nullptr);
    if (!channel)
        co_return;
    const auto keepAlive = shared_from_this();
    try {
        co_await client_->removeChannel(std::move(channel));
    } catch (...) {
        // Leaving a channel that is gone already changes nothing.
    }
}

Stream<std::vector<OfficeDevice>> DeviceRegistryService::observeOfficeDevices(qint64 officeId)
{
    return liveSelect(client_, kTable, u"id"_s, ChangeFilter{u"office_id"_s, Row(officeId)})
        .map([&clock = clock_](const std::vector<Row>& rows) {
            std::vector<OfficeDevice> devices;
            devices.reserve(rows.size());
            for (const Row& row : rows)
                devices.push_back(OfficeDevice::fromJson(row, clock));
            // The device seen last comes first; devices with equal times keep the order in which
            // the rows arrived.
            std::stable_sort(devices.begin(), devices.end(),
                             [](const OfficeDevice& a, const OfficeDevice& b) { return a.lastSeenAt > b.lastSeenAt; });
            return devices;
        });
}

QCoro::Task<bool> DeviceRegistryService::removeDevice(OfficeDevice device)
{
    try {
        co_await client_->from(kTable).deleteRows().eq(u"id"_s, deviceId(device)).execute();
        // True means that the request went through without an exception, not that a row existed to
        // be deleted.
        co_return true;
    } catch (...) {
        devLog(u"⚠️ office_device removeDevice failed: "_s + describeError(std::current_exception()));
        co_return false;
    }
}

// Leaves the revoking to a backend function. The first value says whether the request was
// accepted, the second whether sessions were revoked as well: an answer with ok true and
// sessions_revoked false gives (true, false), and an error gives (false, false).
QCoro::Task<std::pair<bool, bool>> DeviceRegistryService::requestSignOut(OfficeDevice device)
{
    try {
        Row body = Row::object();
        body["device_id"] = deviceId(device);
        const FunctionResponse response = co_await client_->invoke(u"revoke_device_session"_s, std::move(body));
        const Row& data = response.data;
        // Only the boolean true counts; a missing field, a text "true" or an answer that is no
        // object is a refusal.
        const bool ok = data.is_object() && data.value("ok", Row()) == Row(true);
        if (response.status != 200 || !ok) {
            const Row error = data.is_object() ? data.value("error", Row()) : Row();
            devLog(u"⚠️ revoke_device_session: "_s
                   + (error.is_string() ? rowString(error) : error.is_null() ? u"null"_s : compactJson(error)));
            co_return std::make_pair(false, false);
        }
        // The answer is known to be an object here, because ok cannot be true otherwise.
        co_return std::make_pair(true, data.value("sessions_revoked", Row()) == Row(true));
    } catch (...) {
        devLog(u"⚠️ office_device requestSignOut failed: "_s + describeError(std::current_exception()));
        co_return std::make_pair(false, false);
    }
}
