/*
 * Reads the version policy row, compares it with the installed version and keeps the resulting
 * flags for the getters. check() does this on request; startWatching() subscribes to changes of
 * the row and runs the same check for each. Because a request can outlast the service, a life
 * token guards every access to the members after the wait.
 */
#include "app/ui/office/main/force_update/force_update_service_impl.h"

#include <QStringList>

#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> textOf(const Row& row, const char* column)
{
    // A missing column, a null and a value of another type all read as no text.
    const auto found = row.find(column);
    if (found == row.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QString> trimmed(std::optional<QString> text)
{
    if (text)
        return text->trimmed();
    return text;
}

int versionPart(const QStringList& parts, int index)
{
    // Lets versions of different length be compared: "1.2" has no third part and counts as 1.2.0.
    // A part such as "3-beta" is no number and counts as 0.
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int value = parts[index].trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool isLowerThanPresent(const QString& installed, const std::optional<QString>& target)
{
    // A minimum or latest version that is absent or blank demands nothing.
    return target && !target->isEmpty() && ForceUpdateServiceImpl::isVersionLower(installed, *target);
}

} // namespace

ForceUpdateServiceImpl::ForceUpdateServiceImpl(std::shared_ptr<BackendClient> client, QString installedVersion)
    : client_(std::move(client)), installedVersion_(std::move(installedVersion))
{
}

ForceUpdateServiceImpl::~ForceUpdateServiceImpl()
{
    // Expired first, so a callback or check that resumes from now on finds the token dead.
    alive_.expire();
    stopWatching();
}

void ForceUpdateServiceImpl::startWatching()
{
    if (channel_)
        return;
    channel_ = client_->channel(u"public:app_version"_s);
    channel_->onPostgresChanges(ChangeEventFilter::All, u"app_version"_s, ChangeFilter{u"platform"_s, "macos"},
                                [this, alive = alive_.token()](const ChangeEvent&) {
                                    if (alive)
                                        detach(checkAfterChange());
                                });
    channel_->subscribe();
}

void ForceUpdateServiceImpl::stopWatching()
{
    // The member is emptied as the channel is handed over, so a second call does nothing and
    // startWatching() can open a new one.
    if (channel_)
        removeChannelDetached(client_, std::exchange(channel_, nullptr));
}

QCoro::Task<void> ForceUpdateServiceImpl::checkAfterChange()
{
    // This task runs detached with nobody awaiting it, so a failure is logged here and the flags
    // keep their last values.
    try {
        co_await check();
    } catch (...) {
        devLog(u"app_version-Realtime-Check fehlgeschlagen: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<void> ForceUpdateServiceImpl::check()
{
    // The client is kept by this frame: the start-up stops waiting after 5 s, the request may end later.
    const std::shared_ptr<BackendClient> client = client_;
    // Taken before the wait: afterwards the service may be gone, and then even asking it for a
    // token would be invalid.
    const LifeGuard::Token alive = alive_.token();
    const std::optional<Row> policy = co_await client->from(u"app_version"_s)
                                          .select(u"latest_version, min_version, download_url, message"_s)
                                          .eq(u"platform"_s, "macos")
                                          .maybeSingle();
    if (!alive || !policy)
        co_return;
    latestVersion_ = trimmed(textOf(*policy, "latest_version"));
    const std::optional<QString> minimum = trimmed(textOf(*policy, "min_version"));
    // Kept untrimmed, unlike the versions; the screen trims it for display.
    message_ = textOf(*policy, "message");
    updateRequired_ = isLowerThanPresent(installedVersion_, minimum);
    updateAvailable_ = isLowerThanPresent(installedVersion_, latestVersion_);
    // Sent after all fields are set, so listeners read one consistent policy.
    emit changed();
}

bool ForceUpdateServiceImpl::isVersionLower(const QString& installed, const QString& target)
{
    const QStringList a = installed.split(u'.');
    const QStringList b = target.split(u'.');
    for (int i = 0; i < 3; ++i) {
        const int left = versionPart(a, i);
        const int right = versionPart(b, i);
        // The first differing part decides: 1.9.5 is below 1.10.0 because 9 < 10, although a text
        // comparison would say otherwise. Equal versions are not lower.
        if (left != right)
            return left < right;
    }
    return false;
}
