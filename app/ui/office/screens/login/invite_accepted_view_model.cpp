/*
 * Turns backend rows into a map from platform name to download address and picks the route that
 * follows the landing page. loadDownloadUrls reads the rows, downloadUrlsFrom filters them, and
 * the result replaces the map in the state as a whole. The address getters look into that map at
 * each call and use the built-in value when a name is not in it, so they can be asked before,
 * during and after the read.
 */
#include "app/ui/office/screens/login/invite_accepted_view_model.h"

#include "app/ui/office/navigation/routes.h"
#include "app/utils/built_in_config.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

InviteAcceptedViewModel::InviteAcceptedViewModel(std::optional<QString> email, Dependencies dependencies,
                                                 QObject* parent)
    : StateViewModel<InviteAcceptedState>(InviteAcceptedState{}, dependencies.toasts, parent),
      email_(std::move(email)),
      dependencies_(std::move(dependencies))
{
}

InviteAcceptedViewModel::~InviteAcceptedViewModel()
{
    // The page disposes the view model too, so dispose has to bear a second call.
    dispose();
}

QHash<QString, QString> InviteAcceptedViewModel::downloadUrlsFrom(const std::vector<Row>& rows)
{
    QHash<QString, QString> urls;
    for (const Row& row : rows) {
        if (!row.is_object())
            continue;
        const auto platform = row.find("platform");
        const auto address = row.find("download_url");
        if (platform == row.end() || address == row.end() || platform->is_null() || !address->is_string())
            continue;
        // A platform that is not a string is taken in its text form; an address that is not a
        // string has already dropped the row.
        const QString name = platform->is_string() ? rowString(*platform) : textForm(*platform);
        // Trimmed before the check, so a blank address does not replace a good one: "windows" with
        // " a " and then "windows" with "  " leaves "a".
        const QString url = rowString(*address).trimmed();
        if (!name.isEmpty() && !url.isEmpty())
            urls.insert(name, url);
    }
    return urls;
}

QString InviteAcceptedViewModel::inviteEmail() const
{
    return email_ ? email_->trimmed() : QString();
}

QString InviteAcceptedViewModel::macOsUrl() const
{
    // The key has to match exactly: names are stored as the rows spell them, so "macOS" would not
    // be found here.
    return state().downloadUrls.value(u"macos"_s, built_in_config::kMacOsDownload);
}

QString InviteAcceptedViewModel::windowsUrl() const
{
    return state().downloadUrls.value(u"windows"_s, built_in_config::kWindowsDownload);
}

QCoro::Task<void> InviteAcceptedViewModel::loadDownloadUrls()
{
    // Token and backend are copied before the wait, because this object may be gone when the
    // coroutine goes on.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<BackendClient> backend = dependencies_.backend;
    std::vector<Row> rows;
    try {
        rows = co_await backend->from(u"app_version"_s).select(u"platform, download_url"_s).list();
    } catch (const std::exception& error) {
        devLog(u"app_version download_urls nicht ladbar: "_s + QString::fromUtf8(error.what()));
        co_return;
    }
    // Checked before any member is touched; after the end of the view model the rows are dropped.
    if (!alive)
        co_return;
    QHash<QString, QString> urls = downloadUrlsFrom(rows);
    update([&](InviteAcceptedState& s) { s.downloadUrls = std::move(urls); });
}

PageRouteInfo InviteAcceptedViewModel::continueRoute() const
{
    if (dependencies_.backend->currentSession())
        return CalendarRoute();
    LoginRouteArgs args;
    // An address without an "@" is not passed on, and the sign-in page then gets no initial
    // address.
    if (hasEmail())
        args.initialEmail = inviteEmail();
    return LoginRoute(std::move(args));
}
