/*
 * Polls one column of the practice row and turns it into a running-since time that expires by
 * itself. Both start and watch end in the same periodic check; each check hands its finding to
 * store, which alone changes the time and tells the listeners. The coroutines take a life token
 * before they wait and touch no member afterwards once it has expired.
 */
#include "app/data/services/sync/import_mode_service_impl.h"

#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

ImportModeServiceImpl::ImportModeServiceImpl(std::shared_ptr<BackendClient> client, Clock& clock, Scheduler& scheduler)
    : client_(std::move(client)), clock_(clock), scheduler_(scheduler)
{
}

ImportModeServiceImpl::~ImportModeServiceImpl()
{
    // Tells checks still waiting for the backend that the members are gone.
    alive_.expire();
}

void ImportModeServiceImpl::start(qint64 officeId)
{
    if (watchedOfficeId_ == officeId && poll_.isActive())
        return;
    stop();
    watchedOfficeId_ = officeId;
    detach(check(officeId));
    poll_ = scheduler_.periodic(kPollInterval, [this, officeId] { detach(check(officeId)); });
}

QCoro::Task<bool> ImportModeServiceImpl::watch(qint64 officeId)
{
    stop();
    watchedOfficeId_ = officeId;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> checking = check(officeId);
    const bool running = co_await checking;
    // A later start or stop took over meanwhile.
    if (alive && watchedOfficeId_ == officeId && !poll_.isActive() && !disposed_)
        poll_ = scheduler_.periodic(kPollInterval, [this, officeId] { detach(check(officeId)); });
    co_return running;
}

void ImportModeServiceImpl::stop()
{
    poll_.cancel();
    watchedOfficeId_.reset();
}

void ImportModeServiceImpl::dispose()
{
    stop();
    disposed_ = true;
}

QCoro::Task<bool> ImportModeServiceImpl::check(qint64 officeId)
{
    const LifeGuard::Token alive = alive_.token();
    std::optional<DateTime> since;
    try {
        QCoro::Task<std::optional<Row>> reading =
            client_->from(u"office"_s).select(u"import_running_since"_s).eq(u"id"_s, officeId).limit(1).maybeSingle();
        const std::optional<Row> row = co_await reading;
        if (!alive)
            co_return false;
        if (row && row->is_object()) {
            const auto value = row->find("import_running_since");
            if (value != row->end() && value->is_string()) {
                const std::optional<DateTime> parsed = DateTime::tryParse(rowString(*value));
                const DateTime now = DateTime::now(clock_);
                // An import begun at 12:00 counts as running at 12:09 and no longer at 12:10, even
                // if the server never clears the column. A missing row, a value that is no string
                // or an unreadable time leaves `since` empty, which ends the import.
                if (parsed && now.difference(*parsed) < kMaximumAge)
                    since = parsed->toUtc();
            }
        }
    } catch (...) {
        if (!alive)
            co_return false;
        devLog(u"⚠️ Import-Status nicht abrufbar: "_s + describeError(std::current_exception()));
        // Skips store: a failed read neither starts nor ends an import, so a short network loss
        // does not set off a reload.
        co_return isImportRunning();
    }
    store(since);
    co_return since.has_value();
}

void ImportModeServiceImpl::store(std::optional<DateTime> since)
{
    if (since == runningSince_)
        return;
    const bool wasRunning = isImportRunning();
    runningSince_ = since;
    devLog(isImportRunning() ? u"📥 Datenimport laeuft — Oberflaeche und Sync pausieren."_s
                             : u"📥 Datenimport beendet — Daten werden frisch geladen."_s);
    // A changed start time of an import that still runs is stored without notice; listeners hear
    // only the change between running and not running.
    if (wasRunning != isImportRunning() && !disposed_)
        notifyListeners();
}
