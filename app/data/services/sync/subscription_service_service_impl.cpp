/*
 * Turns outside events (start, sign-in, resume, reconnect, a recovered channel, the end of an
 * import) into two actions: joining the realtime channels and running one load over all tables.
 * Every load goes through initialLoad, which lets only one run exist at a time and shares it with
 * later callers. A run checks for an import and a data reset, decides between full and delta,
 * starts all table steps together and then cleans up in finishRun. Its steps, timer and progress
 * callbacks meet in one shared Run object. Coroutines hold a life token where they touch members
 * after a wait that may outlast the service.
 */
#include "app/data/services/sync/subscription_service_service_impl.h"

#include <QSet>

#include "app/data/database/app_database.h"
#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/calendar_day_note.h"
#include "app/data/entities/complaint.h"
#include "app/data/entities/email_template.h"
#include "app/data/entities/email_template_defaults.h"
#include "app/data/entities/gkv_billing_run.h"
#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/entities/letter_dispatch.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/office_invitation.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_image.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/prescription.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/entities/room.h"
#include "app/data/entities/sent_email.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_absence.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/therapist_shift.h"
#include "app/data/entities/therapist_treatment.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_profile.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/sync/connectivity_service.h"
#include "app/data/services/sync/import_mode_service.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/data/services/universal/sync_state_service.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/data/services/universal/universal_details_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/async/detach.h"
#include "platform/async/when_all.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// Markers kept in the sync state beside those of the tables: the last run in which at least one
// step succeeded, the last full run, and the data reset last acted upon.
const QString SubscriptionServiceServiceImpl::kGlobalKey = u"__global__"_s;
const QString SubscriptionServiceServiceImpl::kFullSyncKey = u"__full_sync__"_s;
const QString SubscriptionServiceServiceImpl::kDataResetKey = u"__data_reset__"_s;

namespace {

const QString kCountingMessage = u"Datenmenge wird ermittelt…"_s;
const QString kLoadingMessage = u"Daten werden geladen…"_s;
const QString kChangesMessage = u"Änderungen werden geladen…"_s;

// The local table that T's load writes (nothing when T is not registered there).
template<class T>
QString tableOf(const BaseUniversalService& service)
{
    try {
        return service.getConfig<T>().tableName;
    } catch (...) {
        // An empty name only makes runStep leave out the table announcement; the step itself still
        // runs.
        return {};
    }
}

} // namespace

// One load run: what the concurrent steps, the slow-load timer and the end of the run share.
struct SubscriptionServiceServiceImpl::Run {
    // Set by finishRun and read by the callbacks that may fire late: a row count that arrives
    // after the end must neither move the progress nor open an overlay.
    bool done = false;
    // True from the start for a full, first or forced run, or set later by the slow-load timer. It
    // decides whether finishRun has an overlay to close.
    bool overlayShown = false;
    QStringList failures; // in completion order
    // Kept here because the slow-load overlay opens long after the list of steps was handed out.
    qint64 stepCount = 0;
    // The practice row: its id once a backend load succeeded in this run, and the local row once read.
    std::optional<qint64> loadedOfficeId;
    // Two levels: the outer one is empty while the row was not read in this run, the inner one
    // when it was read and there is none.
    std::optional<std::optional<Office>> localOffice;
    Subscription slowLoadTimer;
    std::optional<std::chrono::milliseconds> previousCombineDebounce; // set while the run changed it
};

SubscriptionServiceServiceImpl::SubscriptionServiceServiceImpl(Dependencies dependencies, Clock& clock,
                                                               Scheduler& scheduler, AppLifecycle& lifecycle)
    : deps_(std::move(dependencies)), clock_(clock), scheduler_(scheduler), syncState_(deps_.syncState),
      progress_(deps_.progress), importMode_(deps_.importMode)
{
    lifecycleObserver_ = lifecycle.addObserver([this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    importModeListener_ = importMode_->addListener([this] { onImportModeChanged(); });
    // The services are shared and can outlive this object, so their callback carries a token and
    // does nothing once the object is gone.
    const LifeGuard::Token alive = alive_.token();
    for (BaseUniversalService* service : {static_cast<BaseUniversalService*>(deps_.entities.get()),
                                          static_cast<BaseUniversalService*>(deps_.links.get()),
                                          static_cast<BaseUniversalService*>(deps_.children.get())}) {
        if (service)
            service->onChannelRecovered = [this, alive](const QString& table) {
                if (alive)
                    onChannelRecovered(table);
            };
    }
    initializeServices();
}

SubscriptionServiceServiceImpl::~SubscriptionServiceServiceImpl()
{
    // From here on the waiting coroutines and the channel callbacks that hold a token leave the
    // members alone.
    alive_.expire();
}

void SubscriptionServiceServiceImpl::resetInitialBaseLoad()
{
    // The next run sets it to true again, whether it loads, fails or is put off by an import.
    initialBaseLoadDone_.setValue(false);
}

bool SubscriptionServiceServiceImpl::hasSession() const
{
    return deps_.client->currentSession().has_value();
}

// --- Start-up, realtime and outside events ---

void SubscriptionServiceServiceImpl::initializeServices()
{
    devLog(u"--- Service Initialization Started ---"_s);
    // Unforced, since no earlier channels of this object exist. The first load is not started
    // here; it waits for a call from outside or for one of the events.
    startRealtimeSubscriptions(false);
    const auto connectivity = deps_.connectivity;
    connectivity->init();
    connectivityListener_ = connectivity->observeConnectivity().listen([this](bool online) { onConnectivity(online); });
}

void SubscriptionServiceServiceImpl::startRealtimeSubscriptions(bool force)
{
    const std::optional<AuthSession> session = deps_.client->currentSession();
    // Remembers the session under which the channels were last asked for; it is empty without one.
    // restartAfterSignIn compares it with the current token to tell whether the channels have to
    // join anew.
    channelsToken_ = session ? session->accessToken : QString();
    deps_.office->startSubscription(force);
    auto& entities = *deps_.entities;
    auto& links = *deps_.links;
    auto& children = *deps_.children;
    entities.startSubscription<UserProfile>(force);
    entities.startSubscription<OfficeInvitation>(force);
    entities.startSubscription<Appointment>(force);
    entities.startSubscription<Therapist>(force);
    entities.startSubscription<Treatment>(force);
    entities.startSubscription<HeilpraktikerServiceBlock>(force);
    entities.startSubscription<Patient>(force);
    entities.startSubscription<PatientImage>(force);
    entities.startSubscription<Prescription>(force);
    entities.startSubscription<Complaint>(force);
    entities.startSubscription<BankTransaction>(force);
    entities.startSubscription<CalendarDayNote>(force);
    links.startSubscription<TherapistTreatment>(force);
    links.startSubscription<PrescriptionTreatment>(force);
    links.startSubscription<AppointmentTreatment>(force);
    entities.startSubscription<Invoice>(force);
    entities.startSubscription<EmailTemplate>(force);
    entities.startSubscription<OfficeDocument>(force);
    entities.startSubscription<PatientSignature>(force);
    entities.startSubscription<Room>(force);
    entities.startSubscription<AccidentInsurer>(force);
    entities.startSubscription<AnamnesisForm>(force);
    entities.startSubscription<WaitlistEntry>(force);
    entities.startSubscription<LetterDispatch>(force);
    entities.startSubscription<PatientReferral>(force);
    entities.startSubscription<SentEmail>(force);
    entities.startSubscription<HealthInsurer>(force);
    entities.startSubscription<GkvTariff>(force);
    entities.startSubscription<GkvBillingRun>(force);
    children.startSubscription<TherapistAbsence>(force);
    children.startSubscription<TherapistWorkingHour>(force);
    children.startSubscription<TherapistMeeting>(force);
    children.startSubscription<TherapistShift>(force);
    children.startSubscription<InvoiceItem>(force);
    children.startSubscription<HeilpraktikerServiceBlockItem>(force);
    children.startSubscription<AppointmentHeilpraktikerItem>(force);
    devLog(u"✅ All services initialized and subscribed successfully"_s + (force ? u" (forced)"_s : QString()) + u'!');
}

QCoro::Task<void> SubscriptionServiceServiceImpl::pauseRealtimeSubscriptions()
{
    // The practice row's channel stays open.
    std::vector<QCoro::Task<void>> pausing;
    // All three services begin to pause before any of them is waited for, so one slow service does
    // not keep the channels of the others open.
    pausing.push_back(deps_.entities->pauseSubscriptions());
    pausing.push_back(deps_.links->pauseSubscriptions());
    pausing.push_back(deps_.children->pauseSubscriptions());
    QCoro::Task<void> all = whenAll(std::move(pausing));
    co_await all;
}

void SubscriptionServiceServiceImpl::onImportModeChanged()
{
    // The listener is called for both edges. At the start of an import only the channels are
    // closed; a load already under way is not stopped. At its end the channels are forced open
    // first and the load follows, so that a change stored while the load reads can still arrive
    // over a channel.
    if (importMode_->isImportRunning()) {
        devLog(u"⏸️ Datenimport laeuft — Realtime pausiert, kein Abgleich."_s);
        detach(pauseRealtimeSubscriptions());
        return;
    }
    devLog(u"▶️ Datenimport beendet — Daten werden neu geladen."_s);
    startRealtimeSubscriptions(true);
    detach(initialLoad());
}

void SubscriptionServiceServiceImpl::onConnectivity(bool online)
{
    // The sequence nothing, true, true, false, true starts one resync, at the last step. Repeated
    // values, which the connectivity service does send, are therefore harmless here.
    const std::optional<bool> previous = std::exchange(lastOnline_, online);
    // Only a return from offline counts; the first value only tells where we start.
    if (previous == false && online) {
        devLog(u"🌐 Connectivity restored — running delta sync + restarting subscriptions."_s);
        detach(resyncAfterConnectivityRestore());
    }
}

void SubscriptionServiceServiceImpl::onChannelRecovered(const QString& table)
{
    // Changes stored while the channel was down never come over it: one delta load for all tables that
    // come back together.
    if (channelResyncTimer_.isActive())
        return;
    devLog(u"📡 Channel for "_s + table + u" is back after an error — delta sync scheduled."_s);
    const LifeGuard::Token alive = alive_.token();
    channelResyncTimer_ = scheduler_.singleShot(kLoadCombineDebounce, [this, alive] {
        if (!alive)
            return;
        // Drops the fired timer, so that the next recovery can schedule a load again.
        channelResyncTimer_ = Subscription();
        // Asked when the timer fires and not when it is set, since the user may have signed out in
        // between.
        if (hasSession())
            detach(initialLoad());
    });
}

// Here the load runs before the channels are renewed. A failed load is only logged, because the
// channels must come back in either case.
QCoro::Task<void> SubscriptionServiceServiceImpl::resyncAfterConnectivityRestore()
{
    if (!hasSession()) {
        devLog(u"🌐 Connectivity restored, but no active session — skipping resync."_s);
        co_return;
    }
    const LifeGuard::Token alive = alive_.token();
    try {
        QCoro::Task<void> loading = initialLoad();
        co_await loading;
    } catch (...) {
        devLog(u"⚠️ Delta resync after reconnect failed: "_s + describeError(std::current_exception()));
    }
    // The load can take long; the token is checked before any member is used again.
    if (alive)
        startRealtimeSubscriptions(true);
}

void SubscriptionServiceServiceImpl::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        detach(resubscribeOnResume());
        break;
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
        // Only these two states count as background. A mere loss of focus leaves the flag alone,
        // and the return from it then checks the channels without forcing them.
        wasInBackground_ = true;
        break;
    default:
        break;
    }
}

// Runs on every return to the foreground but loads only when the last load began at least
// kResumeResyncInterval ago. The channels are looked after first and in any case, also without a
// session and inside that interval.
QCoro::Task<void> SubscriptionServiceServiceImpl::resubscribeOnResume()
{
    // A second resume while the first still loads is dropped. Its background flag is not consumed,
    // so the next resume that gets through still forces the channels.
    if (resumeInProgress_)
        co_return;
    resumeInProgress_ = true;
    const bool fromBackground = std::exchange(wasInBackground_, false);
    devLog(fromBackground ? u"🔄 App resumed - force-restarting all realtime subscriptions."_s
                          : u"🔄 Window focused - checking realtime subscriptions."_s);
    startRealtimeSubscriptions(fromBackground);
    if (!hasSession()) {
        devLog(u"🔄 No active session - skipping resync on resume."_s);
        resumeInProgress_ = false;
        co_return;
    }
    const DateTime now = DateTime::now(clock_);
    if (lastInitialLoadAt_ && now.difference(*lastInitialLoadAt_) < kResumeResyncInterval) {
        resumeInProgress_ = false;
        co_return;
    }
    // Stamped before the load and not after it, so a failed attempt also counts for the interval
    // and quick changes of focus do not repeat it. initialLoad stamps it as well, except when it
    // merely joins a running load.
    lastInitialLoadAt_ = now;
    devLog(u"🔄 Resyncing base data from remote after resume..."_s);
    const LifeGuard::Token alive = alive_.token();
    try {
        QCoro::Task<void> loading = initialLoad();
        co_await loading;
        devLog(u"✅ Resync completed."_s);
    } catch (...) {
        devLog(u"Resync failed: "_s + describeError(std::current_exception()));
    }
    if (alive)
        resumeInProgress_ = false;
}

QCoro::Task<void> SubscriptionServiceServiceImpl::restartAfterSignIn()
{
    // The sign-out disposed the channels, and a channel of the previous session hears nothing meant for
    // this one: all of them join anew before the load, so nothing stored in between falls through. Channels
    // that joined under this very session (a start with a stored session) only get the ones missing.
    const std::optional<AuthSession> session = deps_.client->currentSession();
    // Compared before startRealtimeSubscriptions, which overwrites channelsToken_ with the current
    // token.
    const bool otherSession = !session || session->accessToken != channelsToken_;
    devLog(u"🔐 Signed in — restarting all realtime subscriptions + delta sync."_s);
    startRealtimeSubscriptions(otherSession);
    const LifeGuard::Token alive = alive_.token();
    // A run already under way may have read before the channels joined: this one starts after it.
    if (inFlightLoad_) {
        // A copy, because forgetWhenDone empties the member as soon as that run ends.
        const SharedTask<void> running = *inFlightLoad_;
        // outcomeOf keeps an error of the earlier run from ending this coroutine; only the run
        // that follows may fail the sign-in.
        QCoro::Task<Outcome<void>> ended = outcomeOf(running.get());
        co_await ended;
        if (!alive)
            co_return;
    }
    // Should another caller have started a run in the meantime, this joins it. That is enough,
    // since that run too began after the channels were renewed.
    QCoro::Task<void> loading = initialLoad();
    co_await loading;
}

QCoro::Task<void> SubscriptionServiceServiceImpl::forceFullResync()
{
    devLog(u"🔁 Forced full resync requested — clearing sync state."_s);
    // Consumed by the next run that gets past the import check. It forces the overlay even if the
    // run would otherwise pass for a delta load.
    forceProgressOverlay_ = true;
    try {
        QCoro::Task<void> repairing = deps_.database->repairSchema();
        co_await repairing;
    } catch (...) {
        // A failed repair does not hold up the resync; the tables are loaded into the schema as it
        // is.
        devLog(u"⚠️ Schema-Reparatur uebersprungen: "_s + describeError(std::current_exception()));
    }
    // Must be complete before the load begins, because the run reads its markers from the sync
    // state.
    QCoro::Task<void> clearing = syncState_->clear();
    co_await clearing;
    QCoro::Task<void> loading = initialLoad();
    co_await loading;
}

// --- The load run ---

QCoro::Task<void> SubscriptionServiceServiceImpl::initialLoad()
{
    // Joining callers share the outcome as well: when the run fails, each of them gets the same
    // error.
    if (inFlightLoad_) {
        devLog(u"⏳ initialLoad already running — joining in-flight load."_s);
        const SharedTask<void> running = *inFlightLoad_;
        QCoro::Task<void> joining = running.get();
        co_await joining;
        co_return;
    }
    lastInitialLoadAt_ = DateTime::now(clock_);
    // Numbers the run, so that forgetWhenDone can tell whether the member still belongs to it.
    const quint64 generation = ++loadGeneration_;
    SharedTask<void> running(runInitialLoad());
    // The run starts as soon as it is created and may already be over here, for example when
    // nothing in it had to wait. Storing it then would leave later callers joining a finished
    // load.
    if (!running.isDone()) {
        inFlightLoad_ = running;
        // Waits first, so the run is forgotten before its callers go on.
        detach(forgetWhenDone(running, generation));
    }
    QCoro::Task<void> waiting = running.get();
    co_await waiting;
}

QCoro::Task<void> SubscriptionServiceServiceImpl::forgetWhenDone(SharedTask<void> running, quint64 generation)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<Outcome<void>> ended = outcomeOf(running.get());
    co_await ended;
    // Without the comparison, the end of run 4 could clear the entry of run 5, and a third caller
    // would start a load beside it.
    if (alive && generation == loadGeneration_)
        inFlightLoad_.reset();
}

// The order of the phases matters: the import check decides whether to load at all, the reset
// check may empty the database, and only then are the markers read that choose between full and
// delta. Errors are caught and held back until finishRun has restored everything the run changed
// outside itself; then they go on to the callers.
QCoro::Task<void> SubscriptionServiceServiceImpl::runInitialLoad()
{
    const std::shared_ptr<OfficeService> office = deps_.office;
    devLog(u"STEP 1: Loading base data..."_s);
    const qint64 startMicros = clock_.nowMicros();
    auto run = std::make_shared<Run>();
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> importChecking = isImportRunning(office, run);
        if (co_await importChecking) {
            devLog(u"⏸️ Datenimport laeuft — Initial-Load ausgesetzt."_s);
            // Screens must not wait for the end of an import. Nothing was shown, hooked or
            // scheduled so far, so this return has nothing to undo, and a forced overlay stays
            // reserved for the next run.
            initialBaseLoadDone_.setValue(true);
            co_return;
        }

        QCoro::Task<bool> resetChecking = consumeDataResetFlag(office, run);
        const bool reset = co_await resetChecking;
        QCoro::Task<std::optional<DateTime>> readingFull = syncState_->getLastSync(kFullSyncKey);
        const std::optional<DateTime> lastFullRun = co_await readingFull;
        // Without a marker the weekly sync is not due: such a run sets the marker at its end, and
        // the week counts from there.
        const bool weeklyDue = lastFullRun && DateTime::now(clock_).toUtc().difference(*lastFullRun) > kFullSyncInterval;
        const bool fullRun = weeklyDue || reset;

        // After a reset the wipe has already emptied the sync state and its marker was written
        // anew, so clearing again would only lose it.
        if (weeklyDue && !reset) {
            devLog(u"🔄 Weekly full sync due — clearing all per-table sync states."_s);
            QCoro::Task<void> clearing = syncState_->clear();
            co_await clearing;
            // Kept, so that the cleared marker does not pass for a new data reset next time.
            if (!run->localOffice) {
                QCoro::Task<std::optional<Office>> reading = office->getOffice();
                run->localOffice = co_await reading;
            }
            const std::optional<Office>& row = *run->localOffice;
            if (row && row->dataResetAt) {
                QCoro::Task<void> keeping = syncState_->setLastSync(kDataResetKey, row->dataResetAt->toUtc());
                co_await keeping;
            }
        }

        // The exchange stands on the left so that it is always carried out. On the right of a true
        // fullRun it would be skipped, and the flag would force an overlay on some later delta
        // run.
        bool showOverlay = std::exchange(forceProgressOverlay_, false) || fullRun;
        if (!showOverlay) {
            QCoro::Task<bool> checking = neverSyncedBefore();
            showOverlay = co_await checking;
        }
        run->overlayShown = showOverlay;

        std::vector<Step> steps = buildSteps(office, run);
        run->stepCount = qint64(steps.size());

        if (showOverlay) {
            // Begins by counting steps and changes to rows once their number is known. If the
            // counting fails or finds nothing, the overlay simply goes on with steps.
            progress_->start(kCountingMessage, qint64(steps.size()));
            QCoro::Task<void> counting = startRowBasedProgress(run);
            // Waited for before the steps start, so the hook is in place when the first rows are
            // stored and none of them is missed in the progress.
            co_await counting;
        } else {
            // A quick delta load ends before the delay is over and shows nothing; finishRun
            // cancels the timer.
            run->slowLoadTimer = scheduler_.singleShot(kSlowLoadDelay, [this, run] { detach(openOverlayForSlowLoad(run)); });
        }

        // Many table writes in a row: the live detail views combine less often while the run lasts.
        if (deps_.details && deps_.details->combineDebounce() != kLoadCombineDebounce) {
            // Remembered only when this run really changes the value, so finishRun restores
            // nothing it did not touch.
            run->previousCombineDebounce = deps_.details->combineDebounce();
            deps_.details->setCombineDebounce(kLoadCombineDebounce);
        }

        // All steps start now; a slow table holds up none of the others.
        std::vector<QCoro::Task<void>> running;
        running.reserve(steps.size());
        for (Step& step : steps)
            running.push_back(runStep(std::move(step), run));
        QCoro::Task<void> all = whenAll(std::move(running));
        co_await all;

        // Taken off before the templates are added; rows stored from here on are not part of the
        // announced total.
        setRowsLoadedHook({});
        QCoro::Task<void> templates = ensureDefaultEmailTemplates(office);
        co_await templates;

        // One successful step of the 37 is enough to count as a sync. If all failed, for instance
        // without a network, the markers stay as they were and the next run takes the same
        // decisions again.
        if (run->failures.size() < qsizetype(steps.size())) {
            const DateTime now = DateTime::now(clock_).toUtc();
            QCoro::Task<void> markingGlobal = syncState_->setLastSync(kGlobalKey, now);
            co_await markingGlobal;
            // An ordinary delta run leaves this marker alone; otherwise each run would push the
            // weekly sync further away and it would never fall due.
            if (fullRun || !lastFullRun) {
                QCoro::Task<void> markingFull = syncState_->setLastSync(kFullSyncKey, now);
                co_await markingFull;
            }
        }

        devLog(u"✅ Initial load completed in "_s + QString::number((clock_.nowMicros() - startMicros) / 1000) + u"ms."_s);

        if (!run->failures.isEmpty()) {
            devLog(u"⚠️ Initial load: "_s + QString::number(run->failures.size()) + u" Tabellen fehlgeschlagen ("_s
                   + run->failures.join(u", "_s) + u") — diese Tabellen laden beim naechsten Lauf erneut."_s);
            // Without a session or with every table failed, the user gets no message; the failures
            // are only logged.
            if (hasSession() && run->failures.size() < qsizetype(steps.size()))
                showFailureToast(run->failures);
        }
    } catch (...) {
        failure = std::current_exception();
        devLog(u"❌ Initial load failed: "_s + describeError(failure));
    }
    finishRun(run, office);
    if (failure)
        std::rethrow_exception(failure);
}

// Undoes what a run changed outside itself, after success and failure alike. It is no coroutine,
// so no other event can slip in between its steps.
void SubscriptionServiceServiceImpl::finishRun(const std::shared_ptr<Run>& run, std::shared_ptr<OfficeService> office)
{
    if (run->previousCombineDebounce && deps_.details)
        deps_.details->setCombineDebounce(*std::exchange(run->previousCombineDebounce, std::nullopt));
    setRowsLoadedHook({});
    // Set before the overlay closes: a slow-load count that is still under way sees it and does
    // not open the overlay again.
    run->done = true;
    run->slowLoadTimer.cancel();
    if (run->overlayShown)
        progress_->finish();
    // Also after a failure, because screens that wait for it would otherwise never show the data
    // already stored locally.
    initialBaseLoadDone_.setValue(true);
    // Not waited for, so it delays neither the end of the run nor its callers.
    detach(office->backfillFederalStateIfMissing());
}

void SubscriptionServiceServiceImpl::showFailureToast(const QStringList& failures)
{
    if (!deps_.showPartialLoadMessage)
        return;
    // Five failed tables give the first three names followed by an ellipsis; exactly three are
    // listed without one. The names stand in the order in which the steps ended.
    const QString shown = failures.mid(0, 3).join(u", "_s) + (failures.size() > 3 ? u", …"_s : QString());
    deps_.showPartialLoadMessage(u"Einige Daten konnten nicht geladen werden ("_s + shown
                                 + u"). Die Synchronisation wird automatisch wiederholt."_s);
}

// An empty function takes the hook off. All three services are always set together, since the
// progress total is the sum over all of them.
void SubscriptionServiceServiceImpl::setRowsLoadedHook(const std::function<void(const QString&, qint64)>& hook)
{
    deps_.entities->onRowsLoaded = hook;
    deps_.links->onRowsLoaded = hook;
    deps_.children->onRowsLoaded = hook;
}

// Prefers the local practice row, which costs no request, and asks the backend only when there is
// none yet. Every doubt is answered with "no import": without a practice id, or after an error,
// the load goes on.
QCoro::Task<bool> SubscriptionServiceServiceImpl::isImportRunning(std::shared_ptr<OfficeService> office,
                                                                  std::shared_ptr<Run> run)
{
    try {
        QCoro::Task<std::optional<Office>> reading = office->getOffice();
        const std::optional<Office> row = co_await reading;
        std::optional<qint64> officeId = row ? row->id : std::nullopt;
        if (!row) {
            QCoro::Task<std::optional<qint64>> loading = loadOfficeOnce(office, run);
            officeId = co_await loading;
        }
        if (!officeId)
            co_return false;
        // Besides the answer this renews the 20-second watch for the practice, so each run leaves
        // a poll behind that will notice the start or end of an import.
        QCoro::Task<bool> watching = importMode_->watch(*officeId);
        co_return co_await watching;
    } catch (...) {
        devLog(u"⚠️ Import-Zustand unklar, Sync laeuft normal weiter: "_s + describeError(std::current_exception()));
    }
    co_return false;
}

// Compares the reset time in the practice row with the one last acted upon and empties the local
// database when the row's is newer. Any error before the end counts as "no reset", which leaves
// the run a delta load.
QCoro::Task<bool> SubscriptionServiceServiceImpl::consumeDataResetFlag(std::shared_ptr<OfficeService> office,
                                                                       std::shared_ptr<Run> run)
{
    try {
        // The row is fetched first, because a local copy from before the reset would not carry the
        // new time.
        QCoro::Task<std::optional<qint64>> refreshing = loadOfficeOnce(office, run);
        co_await refreshing;
        QCoro::Task<std::optional<Office>> reading = office->getOffice();
        const std::optional<Office> row = co_await reading;
        run->localOffice = row;
        if (!row || !row->dataResetAt)
            co_return false;
        const DateTime resetAt = row->dataResetAt->toUtc();
        QCoro::Task<std::optional<DateTime>> readingMarker = syncState_->getLastSync(kDataResetKey);
        const std::optional<DateTime> actedUpon = co_await readingMarker;
        // With the marker at 10:00, a reset time of 10:00 was dealt with already, while 11:00
        // leads to a wipe. Without a marker, any reset time does.
        if (actedUpon && !resetAt.isAfter(*actedUpon))
            co_return false;
        devLog(u"🧹 Datenimport erkannt ("_s + resetAt.toString() + u") — lokalen Cache leeren."_s);
        // Empties the sync state as well.
        QCoro::Task<void> wiping = deps_.database->clearAllTables();
        co_await wiping;
        // The wipe took the practice row too: the run's load step fetches it again.
        run->loadedOfficeId.reset();
        run->localOffice.reset();
        // Written after the wipe, which would have removed it. It holds the time from the row and
        // not the local clock, so a device whose clock runs fast does not overlook the next reset.
        QCoro::Task<void> marking = syncState_->setLastSync(kDataResetKey, resetAt);
        co_await marking;
        co_return true;
    } catch (...) {
        devLog(u"⚠️ Reset-Pruefung fehlgeschlagen: "_s + describeError(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<bool> SubscriptionServiceServiceImpl::neverSyncedBefore()
{
    QCoro::Task<std::optional<DateTime>> reading = syncState_->getLastSync(kGlobalKey);
    // The marker is also absent after the sync state was emptied, so such a run shows the overlay
    // like a very first one.
    co_return !(co_await reading).has_value();
}

QCoro::Task<std::optional<qint64>> SubscriptionServiceServiceImpl::loadOfficeOnce(std::shared_ptr<OfficeService> office,
                                                                                 std::shared_ptr<Run> run)
{
    // Only a load that returned an id is remembered. After a failed one the next caller in the run
    // tries again, so the office step gets another chance although the reset check came away
    // empty.
    if (!run->loadedOfficeId) {
        QCoro::Task<std::optional<qint64>> loading = office->initialLoadFromRemote();
        run->loadedOfficeId = co_await loading;
    }
    co_return run->loadedOfficeId;
}

QCoro::Task<bool> SubscriptionServiceServiceImpl::loadOffice(std::shared_ptr<OfficeService> office, std::shared_ptr<Run> run)
{
    QCoro::Task<std::optional<qint64>> loading = loadOfficeOnce(std::move(office), std::move(run));
    // Reports success when the practice is known. If the reset check fetched the row already, the
    // step ends without a second request.
    co_return (co_await loading).has_value();
}

// Pairs each label, which the overlay and the failure message show, with its local table and its
// load. The order is no dependency, because all steps start together; no load may rely on an
// earlier entry being finished. The lambdas hold shared pointers, so the services stay alive while
// a step runs. A new synchronised entity needs an entry here and a channel in
// startRealtimeSubscriptions.
std::vector<SubscriptionServiceServiceImpl::Step> SubscriptionServiceServiceImpl::buildSteps(std::shared_ptr<OfficeService> office,
                                                                                              std::shared_ptr<Run> run)
{
    auto e = deps_.entities;
    auto l = deps_.links;
    auto c = deps_.children;
    return {
        {u"Praxisdaten"_s, u"office"_s, [office, run] { return loadOffice(office, run); }},
        {u"Benutzer"_s, tableOf<UserProfile>(*e), [e] { return e->initialLoadFromRemote<UserProfile>(); }},
        {u"Einladungen"_s, tableOf<OfficeInvitation>(*e), [e] { return e->initialLoadFromRemote<OfficeInvitation>(); }},
        {u"Therapeuten"_s, tableOf<Therapist>(*e), [e] { return e->initialLoadFromRemote<Therapist>(); }},
        {u"Leistungen"_s, tableOf<Treatment>(*e), [e] { return e->initialLoadFromRemote<Treatment>(); }},
        {u"Leistungsblöcke"_s, tableOf<HeilpraktikerServiceBlock>(*e), [e] { return e->initialLoadFromRemote<HeilpraktikerServiceBlock>(); }},
        {u"Patienten"_s, tableOf<Patient>(*e), [e] { return e->initialLoadFromRemote<Patient>(); }},
        {u"Patientenbilder"_s, tableOf<PatientImage>(*e), [e] { return e->initialLoadFromRemote<PatientImage>(); }},
        {u"Rezepte"_s, tableOf<Prescription>(*e), [e] { return e->initialLoadFromRemote<Prescription>(); }},
        {u"Termine"_s, tableOf<Appointment>(*e), [e] { return e->initialLoadFromRemote<Appointment>(); }},
        {u"Rechnungen"_s, tableOf<Invoice>(*e), [e] { return e->initialLoadFromRemote<Invoice>(); }},
        {u"Kontoeingänge"_s, tableOf<BankTransaction>(*e), [e] { return e->initialLoadFromRemote<BankTransaction>(); }},
        {u"Tagesnotizen"_s, tableOf<CalendarDayNote>(*e), [e] { return e->initialLoadFromRemote<CalendarDayNote>(); }},
        {u"E-Mail-Vorlagen"_s, tableOf<EmailTemplate>(*e), [e] { return e->initialLoadFromRemote<EmailTemplate>(); }},
        {u"Praxisdokumente"_s, tableOf<OfficeDocument>(*e), [e] { return e->initialLoadFromRemote<OfficeDocument>(); }},
        {u"Unterschriften"_s, tableOf<PatientSignature>(*e), [e] { return e->initialLoadFromRemote<PatientSignature>(); }},
        {u"Versendete E-Mails"_s, tableOf<SentEmail>(*e), [e] { return e->initialLoadFromRemote<SentEmail>(); }},
        {u"Beschwerden"_s, tableOf<Complaint>(*e), [e] { return e->initialLoadFromRemote<Complaint>(); }},
        {u"Räume"_s, tableOf<Room>(*e), [e] { return e->initialLoadFromRemote<Room>(); }},
        {u"Berufsgenossenschaften"_s, tableOf<AccidentInsurer>(*e), [e] { return e->initialLoadFromRemote<AccidentInsurer>(); }},
        {u"Anamnesebögen"_s, tableOf<AnamnesisForm>(*e), [e] { return e->initialLoadFromRemote<AnamnesisForm>(); }},
        {u"Warteliste"_s, tableOf<WaitlistEntry>(*e), [e] { return e->initialLoadFromRemote<WaitlistEntry>(); }},
        {u"Briefservice"_s, tableOf<LetterDispatch>(*e), [e] { return e->initialLoadFromRemote<LetterDispatch>(); }},
        {u"Empfehlungen"_s, tableOf<PatientReferral>(*e), [e] { return e->initialLoadFromRemote<PatientReferral>(); }},
        {u"Therapeut-Leistungen"_s, tableOf<TherapistTreatment>(*l), [l] { return l->initialLoadFromRemote<TherapistTreatment>(); }},
        {u"Rezept-Leistungen"_s, tableOf<PrescriptionTreatment>(*l), [l] { return l->initialLoadFromRemote<PrescriptionTreatment>(); }},
        {u"Termin-Leistungen"_s, tableOf<AppointmentTreatment>(*l), [l] { return l->initialLoadFromRemote<AppointmentTreatment>(); }},
        {u"Abwesenheiten"_s, tableOf<TherapistAbsence>(*c), [c] { return c->initialLoadFromRemote<TherapistAbsence>(); }},
        {u"Meetings"_s, tableOf<TherapistMeeting>(*c), [c] { return c->initialLoadFromRemote<TherapistMeeting>(); }},
        {u"Arbeitszeiten"_s, tableOf<TherapistWorkingHour>(*c), [c] { return c->initialLoadFromRemote<TherapistWorkingHour>(); }},
        {u"Dienstplan"_s, tableOf<TherapistShift>(*c), [c] { return c->initialLoadFromRemote<TherapistShift>(); }},
        {u"Rechnungsposten"_s, tableOf<InvoiceItem>(*c), [c] { return c->initialLoadFromRemote<InvoiceItem>(); }},
        {u"Leistungsblock-Positionen"_s, tableOf<HeilpraktikerServiceBlockItem>(*c), [c] { return c->initialLoadFromRemote<HeilpraktikerServiceBlockItem>(); }},
        {u"Termin-Heilpraktiker-Positionen"_s, tableOf<AppointmentHeilpraktikerItem>(*c), [c] { return c->initialLoadFromRemote<AppointmentHeilpraktikerItem>(); }},
        {u"Kostenträger"_s, tableOf<HealthInsurer>(*e), [e] { return e->initialLoadFromRemote<HealthInsurer>(); }},
        {u"GKV-Tarife"_s, tableOf<GkvTariff>(*e), [e] { return e->initialLoadFromRemote<GkvTariff>(); }},
        {u"GKV-Abrechnungsläufe"_s, tableOf<GkvBillingRun>(*e), [e] { return e->initialLoadFromRemote<GkvBillingRun>(); }},
    };
}

QCoro::Task<void> SubscriptionServiceServiceImpl::runStep(Step step, std::shared_ptr<Run> run)
{
    // Its live queries run once when the table is complete, not once per stored page.
    std::optional<TableLoadAnnouncement> announced;
    if (deps_.database && !step.table.isEmpty())
        announced.emplace(deps_.database->changeListener(), step.table);
    QCoro::Task<bool> loading = step.load();
    const bool loaded = co_await loading;
    // Ends the announcement as soon as the rows are in, before the progress moves, and for a
    // failed load too.
    announced.reset();
    // A load reports failure through its result, so one bad table does not break off the others.
    if (!loaded)
        run->failures << step.label;
    // Once the overlay counts rows, the hook moves it; a step added on top would be counted as one
    // more row.
    if (run->overlayShown && !progress_->state().countsRows)
        progress_->step(1, step.label);
}

// Adds up the counts of all tables of the three services. For example 120 patients and 5 rooms, 40
// links and no children give 165. The overlay at the start of a run includes the hard-delete
// tables, the slow delta load leaves them out.
QCoro::Task<qint64> SubscriptionServiceServiceImpl::sumRemoteRows(bool includeHardDeleteTables)
{
    std::vector<QCoro::Task<BaseUniversalService::RemoteRowCounts>> counting;
    counting.push_back(deps_.entities->countAllRemoteRows(includeHardDeleteTables));
    counting.push_back(deps_.links->countAllRemoteRows(includeHardDeleteTables));
    counting.push_back(deps_.children->countAllRemoteRows(includeHardDeleteTables));
    QCoro::Task<std::vector<BaseUniversalService::RemoteRowCounts>> all = whenAll(std::move(counting));
    const std::vector<BaseUniversalService::RemoteRowCounts> counts = co_await all;
    qint64 sum = 0;
    for (const auto& perService : counts) {
        for (const auto& [table, count] : perService)
            sum += count;
    }
    co_return sum;
}

void SubscriptionServiceServiceImpl::installRowProgressHook(std::shared_ptr<Run> run)
{
    const std::shared_ptr<SyncProgressService> progress = progress_;
    // Captures the progress service and the run but not this object, so a late call needs no life
    // token; the done flag is enough to ignore it.
    setRowsLoadedHook([progress, run](const QString&, qint64 rows) {
        if (!run->done)
            progress->step(rows);
    });
}

QCoro::Task<void> SubscriptionServiceServiceImpl::startRowBasedProgress(std::shared_ptr<Run> run)
{
    try {
        QCoro::Task<qint64> counting = sumRemoteRows(true);
        const qint64 total = co_await counting;
        // No rows to expect: the total would be useless for a bar, so the overlay stays with
        // counting steps.
        if (total <= 0)
            co_return;
        progress_->switchToRowCounting(kLoadingMessage, total);
        // Comes after the switch; before it, each stored row would count as a whole step.
        installRowProgressHook(run);
    } catch (...) {
        devLog(u"⚠️ Zeilen-Vorabzaehlung fehlgeschlagen: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<void> SubscriptionServiceServiceImpl::openOverlayForSlowLoad(std::shared_ptr<Run> run)
{
    const LifeGuard::Token alive = alive_.token();
    try {
        QCoro::Task<qint64> counting = sumRemoteRows(false);
        const qint64 total = co_await counting;
        // The run may have ended during the count, and finishRun would then no longer be there to
        // close the overlay. With nothing to load there is none to open either.
        if (!alive || run->done || total <= 0)
            co_return;
        // Hands the closing over to finishRun, and is set in the same stretch without a wait as
        // the opening itself.
        run->overlayShown = true;
        progress_->start(kChangesMessage, run->stepCount);
        progress_->switchToRowCounting(kChangesMessage, total);
        installRowProgressHook(run);
    } catch (...) {
        devLog(u"⚠️ Delta-Sync-Dialog: Zaehlung fehlgeschlagen: "_s + describeError(std::current_exception()));
    }
}

// Adds the default mail templates the practice lacks. It reads identifiers and titles from the
// backend and not from the local table, whose load may just have failed: an empty local table
// would make all defaults look missing and bring duplicates.
QCoro::Task<void> SubscriptionServiceServiceImpl::ensureDefaultEmailTemplates(std::shared_ptr<OfficeService> office)
{
    try {
        QCoro::Task<qint64> resolving = office->getOfficeId();
        const qint64 officeId = co_await resolving;
        QCoro::Task<std::vector<Row>> reading = deps_.client->from(u"email_templates"_s)
                                                    .select(u"identifier,title"_s)
                                                    .eq(u"office_id"_s, officeId)
                                                    .list();
        const std::vector<Row> rows = co_await reading;
        QSet<QString> identifiers;
        QSet<QString> titles;
        for (const Row& row : rows) {
            // A row without an identifier is normal input here: the column is skipped when it is
            // absent or null, and the row can still be recognised by its title.
            if (const auto identifier = row.find("identifier"); identifier != row.end() && identifier->is_string())
                identifiers.insert(rowString(*identifier));
            if (const auto title = row.find("title"); title != row.end() && title->is_string())
                titles.insert(rowString(*title));
        }
        const QList<EmailTemplate> missing = EmailTemplateDefaults::templatesToInsert(officeId, identifiers, titles);
        if (!missing.isEmpty()) {
            QCoro::Task<std::vector<EmailTemplate>> adding = deps_.entities->addAll<EmailTemplate>(
                std::vector<EmailTemplate>(missing.begin(), missing.end()));
            co_await adding;
            devLog(u"✅ Default E-Mail Vorlagen erstellt."_s);
        }
    } catch (...) {
        // The templates are an extra: their failure neither fails the run nor keeps the sync
        // markers from being set.
        devLog(u"⚠️ Default E-Mail Vorlagen konnten nicht erstellt werden: "_s + describeError(std::current_exception()));
    }
}
