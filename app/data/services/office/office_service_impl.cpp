/*
 * Keeps one practice record in step between the local database and the Supabase table, and offers
 * the writers for its settings. Reads resolve the signed-in user's office through the profile and
 * fall back to the first local office. Most settings writers funnel through writeSettings, which
 * updates the backend row and then copies the returned row into the local table. A second group of
 * settings is read from and written to the backend alone, without touching the local copy. A
 * realtime channel feeds remote changes into the local table and is rebuilt by a timer after a
 * failure.
 */
#include "app/data/services/office/office_service_impl.h"

#include <QUuid>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/database/daos/office_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/office/german_federal_state.h"
#include "app/data/services/office/office_image_uploader.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Serves as the table name in queries, as the table filter of the realtime channel and as the
// entity name given to encryptEntityJson, so a change here affects all three.
const QString kOffice = u"office"_s;
const QString kId = u"id"_s;

// Values in log lines as the developer reads them: true/false, null for none.
QString text(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
// Callers need a real qint64: a plain int would convert equally well to bool and to qint64, and
// the call would be ambiguous.
QString text(qint64 value)
{
    return QString::number(value);
}
QString text(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : u"null"_s;
}
QString text(const std::optional<QString>& value)
{
    return value ? *value : u"null"_s;
}

} // namespace

// Only the client and the OfficeDao are mandatory. The profile DAO, the entity service and the
// image picker may be null, and the methods that use them test for that and take a reduced path.
OfficeServiceImpl::OfficeServiceImpl(Dependencies dependencies, Clock& clock, Scheduler& scheduler)
    : client_(std::move(dependencies.client)), officeDao_(std::move(dependencies.officeDao)),
      userProfileDao_(std::move(dependencies.userProfileDao)), entities_(std::move(dependencies.entities)),
      imagePicker_(std::move(dependencies.imagePicker)), clock_(clock), scheduler_(scheduler)
{
    if (!client_)
        throw StateError(u"The backend client has not been initialised."_s);
    if (!officeDao_)
        throw StateError(u"No OfficeDao given."_s);
}

// Expires the life token before the channel is given up, so a channel callback that still arrives
// during or after the removal finds the token dead and does not reach into this object.
OfficeServiceImpl::~OfficeServiceImpl()
{
    alive_.expire();
    // The exchange empties channel_ before the removal starts, and the detached removal receives
    // the client as an argument because it may still be running when this object is gone.
    if (channel_)
        removeChannelDetached(client_, std::exchange(channel_, nullptr));
}

// --- Current practice ---

QCoro::Task<std::optional<qint64>> OfficeServiceImpl::officeIdOfCurrentUser()
{
    // Without a session or a profile DAO there is no way to link a user to an office, which is
    // reported as "no id" and not as an error.
    const std::optional<AuthSession> session = client_->currentSession();
    if (!session || !userProfileDao_)
        co_return std::nullopt;
    std::optional<qint64> officeId;
    try {
        QCoro::Task<std::optional<UserProfile>> finding = userProfileDao_->findByUuid(session->user.id);
        const std::optional<UserProfile> profile = co_await finding;
        // An officeId of 0 in the profile means that no office is assigned, so it is turned into
        // an empty optional here and callers never have to test for 0.
        if (profile && profile->officeId != 0)
            officeId = profile->officeId;
    } catch (...) {
        // A failed profile lookup is logged and then treated like a user without an office, which
        // lets getOffice continue with its fallback.
        devLog(u"Praxis-ID aus dem Profil nicht lesbar: "_s + describeError(std::current_exception()));
    }
    co_return officeId;
}

// Tries the office named in the user's profile first and the first local office second. If the
// profile says 7 but the local table has no row 7, the result is whatever officeDao_->getOffice()
// gives, so the returned id may differ from the one in the profile.
QCoro::Task<std::optional<Office>> OfficeServiceImpl::getOffice()
{
    QCoro::Task<std::optional<qint64>> resolving = officeIdOfCurrentUser();
    const std::optional<qint64> officeId = co_await resolving;
    if (officeId) {
        QCoro::Task<std::optional<Office>> reading = officeDao_->getOfficeById(*officeId);
        std::optional<Office> office = co_await reading;
        if (office)
            co_return office;
    }
    QCoro::Task<std::optional<Office>> first = officeDao_->getOffice();
    co_return co_await first;
}

// The strict variant of getOfficeIdOrNull: it throws StateError where the other returns an empty
// optional, so callers must be ready to catch.
QCoro::Task<qint64> OfficeServiceImpl::getOfficeId()
{
    QCoro::Task<std::optional<qint64>> reading = getOfficeIdOrNull();
    const std::optional<qint64> id = co_await reading;
    if (!id)
        throw StateError(u"No office found."_s);
    co_return *id;
}

QCoro::Task<std::optional<qint64>> OfficeServiceImpl::getOfficeIdOrNull()
{
    QCoro::Task<std::optional<Office>> reading = getOffice();
    const std::optional<Office> office = co_await reading;
    // Empty in two cases: there is no local office at all, or there is one whose own id is not
    // set.
    co_return office ? office->id : std::nullopt;
}

// The session is read once, when this is called. A later sign-in or sign-out does not redirect a
// stream already handed out, so the caller has to ask for a new one.
Stream<std::optional<Office>> OfficeServiceImpl::observeOffice()
{
    const std::optional<AuthSession> session = client_->currentSession();
    if (!session || !userProfileDao_)
        return officeDao_->watchOffice();
    // The lambda captures the DAO pointer and not this, so the stream keeps what it needs even if
    // it outlives the service.
    const std::shared_ptr<OfficeDao> offices = officeDao_;
    // Each profile emission swaps the office stream being followed. When the profile's officeId
    // goes from 0 to 7, the general watchOffice stream is dropped and watchOfficeById(7) takes
    // over.
    return userProfileDao_->observeByUuid(session->user.id).switchMap([offices](const std::optional<UserProfile>& profile) {
        const qint64 officeId = profile ? profile->officeId : 0;
        return officeId == 0 ? offices->watchOffice() : offices->watchOfficeById(officeId);
    });
}

// Fills the local table from the backend and returns the id of the loaded office. An empty result
// means no row, a row without an id, or a failure; exceptions are logged here and do not reach the
// caller. When the backend returns no row, the local data stays as it was.
QCoro::Task<std::optional<qint64>> OfficeServiceImpl::initialLoadFromRemote()
{
    devLog(u"⬇️ Loading office from Supabase..."_s);
    try {
        QCoro::Task<std::vector<Row>> loading = client_->from(kOffice).select().limit(1).list();
        const std::vector<Row> rows = co_await loading;
        if (rows.empty()) {
            devLog(u"⚠️ No office record found in Supabase."_s);
            co_return std::nullopt;
        }
        const Office office = Office::fromJson(rows.front());
        // The new row is stored before the others are deleted, so the local table is not emptied
        // between the two steps.
        QCoro::Task<void> replacing = officeDao_->replaceOffice(office);
        co_await replacing;
        // Pruning needs an id to keep. Without one, deleteOtherOffices has nothing to spare, so
        // the step is left out.
        if (office.id) {
            QCoro::Task<void> pruning = officeDao_->deleteOtherOffices(*office.id);
            co_await pruning;
        }
        devLog(u"✅ Loaded office from Supabase: "_s + text(office.id));
        co_return office.id;
    } catch (...) {
        devLog(u"❌ Laden der Praxisdaten fehlgeschlagen: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

// --- Realtime ---

void OfficeServiceImpl::startSubscription(bool force)
{
    // A channel that is joined or still joining is kept unless force is set, which makes repeated
    // calls harmless. In any other state the channel is given up and a new one is built below.
    if (channel_) {
        const ChannelState state = channel_->state();
        if (!force && (state == ChannelState::Joined || state == ChannelState::Joining)) {
            devLog(u"📡 OfficeService subscription already active."_s);
            return;
        }
        devLog(force ? u"📡 OfficeService force-restarting subscription."_s
                     : u"📡 OfficeService subscription is stale. Recreating."_s);
        removeChannelDetached(client_, std::exchange(channel_, nullptr));
    }
    std::shared_ptr<RealtimeChannel> channel = client_->channel(u"public:office"_s);
    // Both callbacks carry this token because the channel can outlive the service: its removal
    // runs detached. They test it before using this.
    const LifeGuard::Token alive = alive_.token();
    // The status callback is stored in the channel itself, so capturing a shared pointer there
    // would let the channel keep itself alive. The weak pointer avoids that cycle.
    const std::weak_ptr<RealtimeChannel> weakChannel = channel;
    channel->onPostgresChanges(ChangeEventFilter::All, kOffice, std::nullopt, [this, alive](const ChangeEvent& event) {
        // The token is tested once, before the coroutine starts. applyChange reads its members
        // only ahead of its first suspension, and a change to it should keep to that.
        if (alive)
            detach(applyChange(event));
    });
    // Has to come before subscribe: onStatus compares the reporting channel with channel_, so a
    // status delivered while subscribe is still running would otherwise be dropped as foreign.
    channel_ = channel;
    channel->subscribe([this, alive, weakChannel](ChannelStatus status, const std::optional<QString>&) {
        if (alive)
            onStatus(weakChannel.lock(), status);
    });
    devLog(u"📡 OfficeService subscribed to changes."_s);
}

// Takes the event by value because the coroutine is detached and may resume after the callback's
// reference has become invalid.
QCoro::Task<void> OfficeServiceImpl::applyChange(ChangeEvent event)
{
    // A delete empties the local office table without looking at which row was removed. Inserts
    // and updates both go through the replace below.
    if (event.type == ChangeType::Delete) {
        QCoro::Task<void> clearing = officeDao_->clearOffice();
        co_await clearing;
        devLog(u"Office record deleted, cleared local cache."_s);
        co_return;
    }
    const Office office = Office::fromJson(event.newRow);
    QCoro::Task<void> replacing = officeDao_->replaceOffice(office);
    co_await replacing;
    devLog(u"Office record updated via subscription."_s);
}

// Anything other than Subscribed from the current channel counts as a failure: the channel is
// discarded and a restart is scheduled. An empty pointer means that the channel was already
// destroyed.
void OfficeServiceImpl::onStatus(const std::shared_ptr<RealtimeChannel>& channel, ChannelStatus status)
{
    // A late status of a channel that was replaced meanwhile says nothing about the current one.
    if (!channel || channel != channel_ || status == ChannelStatus::Subscribed)
        return;
    devLog(u"📡 OfficeService subscription closed or errored ("_s + channelStatusName(status) + u"). Reconnecting..."_s);
    // Clearing channel_ before the timer is set also limits the failure to one restart: further
    // statuses from the same channel no longer match channel_ and end at the check above.
    removeChannelDetached(client_, std::exchange(channel_, nullptr));
    reconnectTimer_ = scheduler_.singleShot(kReconnectDelay, [this] { restartAfterFailure(); });
}

// Without a session the retry chain ends here and no new timer is set. After the next sign-in,
// startSubscription has to be called from outside.
void OfficeServiceImpl::restartAfterFailure()
{
    if (!client_->currentSession()) {
        devLog(u"📡 OfficeService reconnect skipped — no active session."_s);
        return;
    }
    // Uses force = false so that a channel opened by someone else during the delay is kept if it
    // is joined or joining.
    startSubscription(false);
}

// --- Settings writers ---

QCoro::Task<bool> OfficeServiceImpl::updateOfficeFieldsAndMirror(qint64 officeId, Row fields)
{
    // The fields pass through encryptEntityJson before they leave the device. Writers that bypass
    // this method, such as writeBackendOnlyColumns, send their values as given.
    Row encrypted = encryptEntityJson(kOffice, std::move(fields));
    // The select after the update makes the backend return the changed row, which is what gets
    // mirrored. The local copy therefore follows what was stored, including columns this call did
    // not set.
    QCoro::Task<std::optional<Row>> updating =
        client_->from(kOffice).update(std::move(encrypted)).eq(kId, officeId).select().maybeSingle();
    const std::optional<Row> row = co_await updating;
    // No matching row means nothing was written, so the local table is left alone and the caller
    // gets false.
    if (!row) {
        devLog(u"⚠️ office update: no row affected (id="_s + text(officeId) + u")."_s);
        co_return false;
    }
    QCoro::Task<void> replacing = officeDao_->replaceOffice(Office::fromJson(*row));
    co_await replacing;
    co_return true;
}

// The common path of the settings writers: find the office, log, write, mirror, log again. It
// returns false when there is no office or the backend changed no row. Exceptions from the backend
// or the DAO are not caught here and reach the caller. The log lines come as functions because the
// office id is known only after the lookup.
QCoro::Task<bool> OfficeServiceImpl::writeSettings(QString missingLine, Row fields, LineForOffice successLine,
                                                   LineForOffice beforeLine)
{
    QCoro::Task<std::optional<Office>> reading = getOffice();
    const std::optional<Office> office = co_await reading;
    if (!office) {
        devLog(missingLine);
        co_return false;
    }
    // An office without an id is treated as a broken state and not as a missing office, hence the
    // exception: an update without an id could not be limited to one row.
    if (!office->id)
        throw StateError(u"The office has no id."_s);
    const qint64 officeId = *office->id;
    // The line before the write is optional; writers that pass none leave an empty function, which
    // must not be called.
    if (beforeLine)
        devLog(beforeLine(officeId));
    QCoro::Task<bool> writing = updateOfficeFieldsAndMirror(officeId, std::move(fields));
    // No success line for a write the backend did not make.
    if (!co_await writing)
        co_return false;
    devLog(successLine(officeId));
    co_return true;
}

namespace {

// Builds the usual success line. Prefix "Updated scan_engine to ", value "x" and id 7 give
// "Updated scan_engine to x for office 7". Both strings are captured by value because the function
// runs after the write, when the calling writer has long returned.
std::function<QString(qint64)> valueForOffice(QString prefix, QString value)
{
    return [prefix, value](qint64 officeId) { return prefix + value + u" for office "_s + QString::number(officeId); };
}

} // namespace

// Like the other short writers below, this is no coroutine: it hands back the task of
// writeSettings. Lambdas passed along must therefore capture by value, since the parameters here
// are gone once the method returns.
QCoro::Task<bool> OfficeServiceImpl::updateAppointmentDurationPreset(QString preset)
{
    return writeSettings(
        u"No office found to update appointment duration preset."_s, Row{{"appointment_duration_preset", preset.toStdString()}},
        valueForOffice(u"✅ Updated appointment_duration_preset to "_s, preset),
        [preset](qint64 id) { return u"⏱️ Updating appointment_duration_preset to "_s + preset + u" for office "_s + text(id) + u"..."_s; });
}

QCoro::Task<bool> OfficeServiceImpl::updateSlotLength(qint64 minutes)
{
    return writeSettings(
        u"No office found to update slot length."_s, Row{{"appointment_slot_length", minutes}},
        valueForOffice(u"✅ Updated appointment slot length to "_s, text(minutes)),
        [minutes](qint64 id) { return u"⏱️ Updating appointment slot length to "_s + text(minutes) + u" for office "_s + text(id) + u"..."_s; });
}

QCoro::Task<bool> OfficeServiceImpl::updateSchedulingMode(QString mode)
{
    return writeSettings(u"No office found to update scheduling mode."_s,
                         Row{{"scheduling_mode", mode.toStdString()}},
                         valueForOffice(u"✅ Updated scheduling_mode to "_s, mode));
}

QCoro::Task<bool> OfficeServiceImpl::updateRoomManagementEnabled(bool enabled)
{
    return writeSettings(u"No office found to update room management setting."_s,
                         Row{{"room_management_enabled", enabled}},
                         valueForOffice(u"✅ Updated room_management_enabled to "_s, text(enabled)));
}

QCoro::Task<bool> OfficeServiceImpl::updateShowWeekends(bool showWeekends)
{
    return writeSettings(
        u"No office found to update show weekends setting."_s, Row{{"show_weekends", showWeekends}},
        valueForOffice(u"✅ Updated show_weekends to "_s, text(showWeekends)),
        [showWeekends](qint64 id) { return u"📅 Updating show_weekends to "_s + text(showWeekends) + u" for office "_s + text(id) + u"..."_s; });
}

QCoro::Task<bool> OfficeServiceImpl::updateScanEngine(QString engine)
{
    return writeSettings(u"No office found to update scan engine."_s, Row{{"scan_engine", engine.toStdString()}},
                         valueForOffice(u"✅ Updated scan_engine to "_s, engine));
}

QCoro::Task<bool> OfficeServiceImpl::updateUsesOwnLetterStationery(bool usesOwn)
{
    return writeSettings(u"No office found to update letter stationery setting."_s,
                         Row{{"uses_own_letter_stationery", usesOwn}},
                         valueForOffice(u"✅ Updated uses_own_letter_stationery to "_s, text(usesOwn)));
}

// Both switches go out in one update, so the backend row does not pass through a state where only
// one of them has changed.
QCoro::Task<bool> OfficeServiceImpl::updateOnlineBookingSettings(OnlineBookingSettingsUpdate settings)
{
    const bool enabled = settings.enabled;
    const bool autoConfirm = settings.autoConfirm;
    return writeSettings(
        u"No office found to update online booking settings."_s,
        Row{{"online_booking_enabled", enabled}, {"online_booking_auto_confirm", autoConfirm}},
        [enabled, autoConfirm](qint64 id) {
            return u"✅ Updated online booking: enabled="_s + text(enabled) + u", autoConfirm="_s + text(autoConfirm)
                   + u" for office "_s + text(id);
        });
}

QCoro::Task<bool> OfficeServiceImpl::updateInsuranceScope(InsuranceScope scope)
{
    const QString stored = dbValue(scope);
    // gkv_enabled is derived from the scope: false for privateOnly and true for every other value.
    // Writing it in the same update keeps the two columns from contradicting each other.
    return writeSettings(u"No office found to update insurance scope."_s,
                         Row{{"insurance_scope", stored.toStdString()},
                             {"gkv_enabled", scope != InsuranceScope::privateOnly}},
                         valueForOffice(u"✅ Updated insurance_scope to "_s, stored));
}

// Sends all three columns in every call, so a caller who wants to change one value has to supply
// the current ones for the other two.
QCoro::Task<bool> OfficeServiceImpl::updateNoShowFee(NoShowFeeUpdate fee)
{
    const QString values = text(fee.mode) + u", "_s + text(fee.cents) + u", "_s + text(fee.percent);
    return writeSettings(
        u"No office found to update no-show fee."_s,
        Row{{"no_show_fee_mode", wr::asIs(fee.mode)}, {"no_show_fee_cents", wr::asIs(fee.cents)},
            {"no_show_fee_percent", wr::asIs(fee.percent)}},
        [values](qint64 id) { return u"✅ Updated no_show_fee ("_s + values + u") for office "_s + text(id); });
}

QCoro::Task<bool> OfficeServiceImpl::updateHomeVisitFeeCents(std::optional<qint64> cents)
{
    return writeSettings(u"No office found to update home visit fee."_s,
                         Row{{"home_visit_fee_cents", wr::asIs(cents)}},
                         valueForOffice(u"✅ Updated home_visit_fee_cents to "_s, text(cents)));
}

QCoro::Task<bool> OfficeServiceImpl::updateHomeVisitsEnabled(bool enabled)
{
    return writeSettings(u"No office found to update home visits setting."_s,
                         Row{{"home_visits_enabled", enabled}},
                         valueForOffice(u"✅ Updated home_visits_enabled to "_s, text(enabled)));
}

QCoro::Task<bool> OfficeServiceImpl::updatePatientSalutation(QString salutation)
{
    return writeSettings(u"No office found to update patient salutation."_s,
                         Row{{"patient_salutation", salutation.toStdString()}},
                         [salutation](qint64) { return u"✅ Updated patient_salutation to "_s + salutation; });
}

// A partial update: a field without a value is left out and keeps its stored content, whereas a
// field holding an empty string is written as an empty string.
QCoro::Task<bool> OfficeServiceImpl::updatePracticeData(PracticeDataUpdate data)
{
    Row fields = Row::object();
    const auto put = [&fields](const char* column, const std::optional<QString>& value) {
        if (value)
            fields[column] = value->toStdString();
    };
    put("name", data.name);
    put("street", data.street);
    put("house_number", data.houseNumber);
    // The federal state is derived from the postal code, so both columns are set together. It is
    // put in even when the lookup finds no code, which is why this does not go through put.
    if (data.zip) {
        fields["zip"] = data.zip->toStdString();
        fields["federal_state"] = wr::asIs(federalStateCodeForPostalCode(data.zip));
    }
    put("city", data.city);
    put("phone_number", data.phoneNumber);
    put("email", data.email);
    put("website", data.website);

    // Collects only column names for the log, so the practice's address and contact values do not
    // appear in that line. It has to happen before fields is moved into writeSettings.
    QStringList columns;
    for (const auto& item : fields.items())
        columns << QString::fromStdString(item.key());
    if (fields.empty()) {
        // Nothing given: no request, and nothing to announce.
        QCoro::Task<std::optional<Office>> reading = getOffice();
        // Even with nothing to write, the result keeps its meaning: false when there is no office,
        // true when there is one.
        if (!co_await reading) {
            devLog(u"No office found to update practice data."_s);
            co_return false;
        }
        co_return true;
    }
    const QString written = columns.join(u", "_s);
    QCoro::Task<bool> writing = writeSettings(u"No office found to update practice data."_s, std::move(fields),
                                     [written](qint64 id) { return u"✅ Updated practice data for office "_s + text(id) + u": "_s + written; });
    co_return co_await writing;
}

QCoro::Task<bool> OfficeServiceImpl::updateAutoReminderSettings(AutoReminderSettingsUpdate settings)
{
    Row fields = Row::object();
    // The three switches and limits with a test are optional and keep their stored value when not
    // given. The remaining columns are part of every update.
    if (settings.autoSendPaymentReminders)
        fields["auto_send_payment_reminders"] = *settings.autoSendPaymentReminders;
    fields["payment_reminder_after_days"] = settings.paymentReminderAfterDays;
    fields["dunning_after_reminder_days"] = settings.dunningAfterReminderDays;
    if (settings.invoiceDunningAfterDays)
        fields["invoice_dunning_after_days"] = *settings.invoiceDunningAfterDays;
    fields["dunning_fee_cents"] = settings.dunningFeeCents;
    if (settings.autoSendDunning)
        fields["auto_send_dunning"] = *settings.autoSendDunning;
    // The text is taken here because fields is moved into writeSettings in the next statement, and
    // its content cannot be relied on afterwards.
    const QString written = textForm(fields);
    return writeSettings(
        u"No office found to update auto-reminder settings."_s, std::move(fields),
        [written](qint64 id) { return u"✅ Updated auto-reminder settings for office "_s + text(id) + u": "_s + written; });
}

QCoro::Task<bool> OfficeServiceImpl::updateDatevNumbers(DatevNumbersUpdate numbers)
{
    Row fields{{"datev_consultant_number", numbers.consultantNumber},
               {"datev_client_number", numbers.clientNumber},
               {"datev_revenue_account", numbers.revenueAccount}};
    // Rendered before the move for the same reason as in updateAutoReminderSettings; here the
    // values themselves appear in the log line.
    const QString written = textForm(fields);
    return writeSettings(
        u"No office found to update DATEV numbers."_s, std::move(fields),
        [written](qint64 id) { return u"✅ Updated DATEV numbers for office "_s + text(id) + u": "_s + written; });
}

QCoro::Task<bool> OfficeServiceImpl::markOnboardingCompleted()
{
    // The moment comes from the injected clock, which lets a test fix it, and is converted to UTC
    // so that the stored text does not depend on the device's time zone.
    const QString now = DateTime::now(clock_).toUtc().toIso8601String();
    return writeSettings(u"No office found to mark onboarding completed."_s,
                         Row{{"onboarding_completed_at", now.toStdString()}},
                         [](qint64 id) { return u"✅ Marked onboarding completed for office "_s + text(id); });
}

QCoro::Task<bool> OfficeServiceImpl::resetOnboarding()
{
    // Writes an explicit null, which clears the timestamp set by markOnboardingCompleted. Leaving
    // the column out would keep the old value.
    return writeSettings(u"No office found to reset onboarding."_s, Row{{"onboarding_completed_at", nullptr}},
                         [](qint64 id) { return u"✅ Reset onboarding for office "_s + text(id); });
}

// --- Other practice operations ---

QCoro::Task<void> OfficeServiceImpl::resetActivePrescriptionConfirmation()
{
    // Needs both optional dependencies: one to list the profiles, the other to write them. If
    // either is null the method does nothing.
    if (!userProfileDao_ || !entities_)
        co_return;
    QCoro::Task<std::vector<UserProfile>> reading = userProfileDao_->getAll();
    const std::vector<UserProfile> profiles = co_await reading;
    for (const UserProfile& profile : profiles) {
        // Only an explicit "no"; a profile that never answered is left alone.
        if (profile.confirmActivePrescription != false)
            continue;
        QCoro::Task<bool> updating =
            entities_->updateFields<UserProfile>(profile.id, Row{{"confirm_active_prescription", true}});
        // Profiles are updated one after the other. If one update throws, the loop ends there and
        // the profiles handled earlier keep their new value.
        co_await updating;
    }
}

// Reads chosen columns of the office straight from the backend, given as a comma-separated list.
// The result is empty if no row matches; exceptions are left to the callers, which catch them and
// use their defaults.
QCoro::Task<std::optional<Row>> OfficeServiceImpl::selectOwnRow(qint64 officeId, QString columns)
{
    QCoro::Task<std::optional<Row>> reading = client_->from(kOffice).select(columns).eq(kId, officeId).maybeSingle();
    co_return co_await reading;
}

// Fills in the federal state for an office that has none. The postal code comes from the local
// copy, but whether the state is missing is decided on the backend row, so a value already stored
// there is not overwritten because of an outdated local one. Failures are logged and end here.
QCoro::Task<void> OfficeServiceImpl::backfillFederalStateIfMissing()
{
    try {
        QCoro::Task<std::optional<Office>> reading = getOffice();
        const std::optional<Office> office = co_await reading;
        if (!office || !office->id)
            co_return;
        const std::optional<QString> code = federalStateCodeForPostalCode(office->zip);
        if (!code)
            co_return;
        QCoro::Task<std::optional<Row>> selecting = selectOwnRow(*office->id, u"federal_state"_s);
        const std::optional<Row> row = co_await selecting;
        if (!row)
            co_return;
        const auto value = row->find("federal_state");
        // Missing covers an absent key, null, and text that is empty after trimming, such as "  ".
        // A value of any other type counts as present.
        const bool missing = value == row->end() || value->is_null()
                             || (value->is_string() && rowString(*value).trimmed().isEmpty());
        if (!missing)
            co_return;
        // This writes the backend row only; the local copy is not replaced here.
        QCoro::Task<TableResult> updating =
            client_->from(kOffice).update(Row{{"federal_state", code->toStdString()}}).eq(kId, *office->id).execute();
        co_await updating;
        devLog(u"✅ federal_state für Praxis "_s + text(*office->id) + u" nachgetragen: "_s + *code);
    } catch (...) {
        devLog(u"⚠️ federal_state konnte nicht nachgetragen werden: "_s + describeError(std::current_exception()));
    }
}

QCoro::Task<std::optional<bool>> OfficeServiceImpl::pickAndUploadImage()
{
    QCoro::Task<std::optional<bool>> writing = pickAndUploadImageField(u"office image"_s, u"image_url"_s, QString());
    co_return co_await writing;
}

QCoro::Task<std::optional<bool>> OfficeServiceImpl::pickAndUploadInvoiceLogo()
{
    QCoro::Task<std::optional<bool>> writing =
        pickAndUploadImageField(u"invoice logo"_s, u"invoice_logo_url"_s, u"invoice_logo_"_s);
    co_return co_await writing;
}

// Three results: empty when nobody picked a file, false when something failed, true when both the
// upload and the column update went through. The lookup with getOfficeId sits inside the try
// block, so a missing office also ends as false.
QCoro::Task<std::optional<bool>> OfficeServiceImpl::pickAndUploadImageField(QString label, QString column,
                                                                             QString fileNamePrefix)
{
    try {
        QCoro::Task<qint64> resolving = getOfficeId();
        const qint64 officeId = co_await resolving;
        devLog(u"🖼️ Selecting "_s + label + u" for upload (officeId="_s + text(officeId) + u")..."_s);
        std::optional<PickedImageFile> picked;
        // Without a picker, picked stays empty and the call ends like a cancelled selection.
        if (imagePicker_) {
            QCoro::Task<std::optional<PickedImageFile>> picking = imagePicker_->pickImageFile();
            picked = co_await picking;
        }
        if (!picked || picked->name.isEmpty()) {
            devLog(u"ℹ️ Office image selection canceled."_s);
            co_return std::nullopt;
        }
        const qsizetype dot = picked->name.lastIndexOf(u'.');
        const QString extension = dot >= 0 ? picked->name.mid(dot + 1) : picked->name;
        // With office 7, the prefix "invoice_logo_" and a file "scan.final.png", the text after
        // the last dot is "png" and the path becomes 7/office/invoice_logo_<uuid>.png. The
        // original file name is not kept.
        const QString objectName = fileNamePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + extension;
        const QString path = text(officeId) + u"/office/"_s + objectName;
        // A file was chosen but its content is not available. That is a failure and not a
        // cancellation, so the result is false and not empty.
        if (!picked->bytes) {
            devLog(u"❌ "_s + label + u": file bytes are null (unsupported platform?)"_s);
            co_return false;
        }
        UploadOptions options;
        // 604800 seconds are seven days. A long cache time does not hide a changed picture,
        // because each upload gets a fresh UUID in its path and so a new URL.
        options.cacheControl = u"604800"_s;
        options.upsert = true;
        options.contentType = u"image/"_s + extension;
        // The upload comes before the column update, so the office row does not point to an object
        // that was never stored. If the update then fails, the row keeps its former URL.
        QCoro::Task<void> uploading = client_->upload(OfficeImageUploader::kBucket, path, *picked->bytes, options);
        co_await uploading;
        devLog(u"✅ "_s + label + u" uploaded successfully: "_s + path);
        const QString url = client_->publicUrl(OfficeImageUploader::kBucket, path);
        QCoro::Task<TableResult> updating =
            client_->from(kOffice).update(Row{{column.toStdString(), url.toStdString()}}).eq(kId, officeId).execute();
        co_await updating;
        devLog(u"✅ "_s + label + u" URL updated."_s);
        co_return true;
    } catch (...) {
        devLog(u"Bild konnte nicht hochgeladen werden: "_s + describeError(std::current_exception()));
    }
    co_return false;
}

// --- Backend-only settings ---

QCoro::Task<bool> OfficeServiceImpl::getMessagingEnabled()
{
    try {
        QCoro::Task<std::optional<qint64>> resolving = getOfficeIdOrNull();
        const std::optional<qint64> officeId = co_await resolving;
        if (!officeId)
            co_return true;
        QCoro::Task<std::optional<Row>> selecting = selectOwnRow(*officeId, u"messaging_enabled"_s);
        const std::optional<Row> row = co_await selecting;
        bool enabled = true;
        if (row) {
            const auto value = row->find("messaging_enabled");
            if (value != row->end() && value->is_boolean())
                enabled = value->get<bool>();
        }
        // Published only after a completed read. With no office or after an error the method
        // returns true but leaves the observable value as it was.
        messagingEnabled_.setValue(enabled);
        co_return enabled;
    } catch (...) {
        devLog(u"❌ Failed to read messaging_enabled: "_s + describeError(std::current_exception()));
    }
    co_return true;
}

// Writes columns that are not mirrored locally. It returns the office id once the update has been
// awaited, or an empty optional when there is no office, so callers can tell whether to go on.
// Exceptions reach the caller, unlike in the matching getters.
QCoro::Task<std::optional<qint64>> OfficeServiceImpl::writeBackendOnlyColumns(std::optional<QString> missingLine, Row fields)
{
    QCoro::Task<std::optional<qint64>> resolving = getOfficeIdOrNull();
    const std::optional<qint64> officeId = co_await resolving;
    if (!officeId) {
        if (missingLine)
            devLog(*missingLine);
        co_return std::nullopt;
    }
    QCoro::Task<TableResult> updating = client_->from(kOffice).update(std::move(fields)).eq(kId, *officeId).execute();
    co_await updating;
    co_return officeId;
}

QCoro::Task<void> OfficeServiceImpl::setMessagingEnabled(bool enabled)
{
    QCoro::Task<std::optional<qint64>> writing =
        writeBackendOnlyColumns(u"No office found to update messaging_enabled."_s, Row{{"messaging_enabled", enabled}});
    const std::optional<qint64> officeId = co_await writing;
    if (!officeId)
        co_return;
    // Follows the awaited write, so observers do not see the new value if the request throws or
    // there is no office.
    messagingEnabled_.setValue(enabled);
    devLog(u"✅ Updated messaging_enabled to "_s + text(enabled) + u" for office "_s + text(*officeId));
}

QCoro::Task<AlwaysOnMailSettings> OfficeServiceImpl::getAlwaysOnMailSettings()
{
    try {
        QCoro::Task<std::optional<qint64>> resolving = getOfficeIdOrNull();
        const std::optional<qint64> officeId = co_await resolving;
        if (!officeId)
            co_return AlwaysOnMailSettings();
        QStringList columns;
        // Every entry of kinds() is dereferenced without a test, so a new kind must also get a
        // column in columnFor.
        for (const QString& kind : AlwaysOnMailSettings::kinds())
            columns << *AlwaysOnMailSettings::columnFor(kind);
        QCoro::Task<std::optional<Row>> selecting = selectOwnRow(*officeId, columns.join(u','));
        const std::optional<Row> row = co_await selecting;
        if (!row)
            co_return AlwaysOnMailSettings();
        QSet<QString> disabled;
        for (const QString& kind : AlwaysOnMailSettings::kinds()) {
            const auto value = row->find(AlwaysOnMailSettings::columnFor(kind)->toStdString());
            // Only an explicit false switches a kind off. An absent, null or non-boolean value
            // leaves it out of the set, and so the kind stays on.
            if (value != row->end() && value->is_boolean() && !value->get<bool>())
                disabled.insert(kind);
        }
        co_return AlwaysOnMailSettings(std::move(disabled));
    } catch (...) {
        devLog(u"❌ Failed to read always-on mail settings: "_s + describeError(std::current_exception()));
    }
    co_return AlwaysOnMailSettings();
}

QCoro::Task<void> OfficeServiceImpl::setAlwaysOnMail(QString kind, bool enabled)
{
    // An unknown kind is ignored without a log line, and so is a missing office, because no
    // missing line is passed below.
    const std::optional<QString> column = AlwaysOnMailSettings::columnFor(kind);
    if (!column)
        co_return;
    QCoro::Task<std::optional<qint64>> writing = writeBackendOnlyColumns(std::nullopt, Row{{column->toStdString(), enabled}});
    co_await writing;
}

QCoro::Task<AutoSendMailSettings> OfficeServiceImpl::getAutoSendMailSettings()
{
    try {
        QCoro::Task<std::optional<qint64>> resolving = getOfficeIdOrNull();
        const std::optional<qint64> officeId = co_await resolving;
        if (!officeId)
            co_return AutoSendMailSettings();
        QStringList columns;
        for (const QString& kind : AutoSendMailSettings::kinds())
            columns << *AutoSendMailSettings::columnFor(kind);
        QCoro::Task<std::optional<Row>> selecting = selectOwnRow(*officeId, columns.join(u','));
        const std::optional<Row> row = co_await selecting;
        if (!row)
            co_return AutoSendMailSettings();
        QSet<QString> autoSent;
        for (const QString& kind : AutoSendMailSettings::kinds()) {
            // The set works the other way round from the one in getAlwaysOnMailSettings: it names
            // the kinds that are switched on, so a kind that does not pass the test is not sent
            // automatically.
            if (rd::trueTest(*row, AutoSendMailSettings::columnFor(kind)->toStdString().c_str()))
                autoSent.insert(kind);
        }
        co_return AutoSendMailSettings(std::move(autoSent));
    } catch (...) {
        devLog(u"❌ Failed to read auto send mail settings: "_s + describeError(std::current_exception()));
    }
    co_return AutoSendMailSettings();
}

QCoro::Task<void> OfficeServiceImpl::setAutoSendMail(QString kind, bool autoSend)
{
    const std::optional<QString> column = AutoSendMailSettings::columnFor(kind);
    if (!column) {
        devLog(u"⚠️ Unknown auto send mail kind: "_s + kind);
        co_return;
    }
    QCoro::Task<std::optional<qint64>> writing = writeBackendOnlyColumns(
        u"No office found to update auto send mail settings."_s, Row{{column->toStdString(), autoSend}});
    co_await writing;
}

// Every fallback here is false, the opposite of getMessagingEnabled: without an office, without a
// row or after an error the reminder counts as switched off.
QCoro::Task<bool> OfficeServiceImpl::getOpenAppointmentsReminderEnabled()
{
    try {
        QCoro::Task<std::optional<qint64>> resolving = getOfficeIdOrNull();
        const std::optional<qint64> officeId = co_await resolving;
        if (!officeId)
            co_return false;
        QCoro::Task<std::optional<Row>> selecting = selectOwnRow(*officeId, u"open_appointments_reminder_enabled"_s);
        const std::optional<Row> row = co_await selecting;
        if (!row)
            co_return false;
        co_return rd::trueTest(*row, "open_appointments_reminder_enabled");
    } catch (...) {
        devLog(u"❌ Failed to read open appointments reminder setting: "_s + describeError(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> OfficeServiceImpl::setOpenAppointmentsReminderEnabled(bool enabled)
{
    QCoro::Task<std::optional<qint64>> writing = writeBackendOnlyColumns(
        u"No office found to update open appointments reminder."_s, Row{{"open_appointments_reminder_enabled", enabled}});
    co_await writing;
}

QCoro::Task<PatientMailAutomationSettings> OfficeServiceImpl::getPatientMailAutomationSettings()
{
    try {
        QCoro::Task<std::optional<qint64>> resolving = getOfficeIdOrNull();
        const std::optional<qint64> officeId = co_await resolving;
        if (!officeId)
            co_return PatientMailAutomationSettings();
        QCoro::Task<std::optional<Row>> selecting = selectOwnRow(
            *officeId, u"review_request_enabled,review_request_after_days,recall_enabled,recall_after_days"_s);
        const std::optional<Row> row = co_await selecting;
        if (!row)
            co_return PatientMailAutomationSettings();
        // The fallbacks of 3 and 14 days apply when a row exists but gives no usable number.
        // Without an office or a row, or after an error, the defaults of
        // PatientMailAutomationSettings itself are returned instead.
        co_return PatientMailAutomationSettings{
            .reviewRequestEnabled = rd::trueTest(*row, "review_request_enabled"),
            .reviewRequestAfterDays = rd::numericInt(*row, "review_request_after_days").orDefault(3),
            .recallEnabled = rd::trueTest(*row, "recall_enabled"),
            .recallAfterDays = rd::numericInt(*row, "recall_after_days").orDefault(14),
        };
    } catch (...) {
        devLog(u"❌ Failed to read patient mail automation settings: "_s + describeError(std::current_exception()));
    }
    co_return PatientMailAutomationSettings();
}

// Overwrites all four columns at once, so the caller should start from the settings read before
// and change only what is meant to differ.
QCoro::Task<void> OfficeServiceImpl::setPatientMailAutomationSettings(PatientMailAutomationSettings settings)
{
    QCoro::Task<std::optional<qint64>> writing =
        writeBackendOnlyColumns(u"No office found to update patient mail automation."_s,
                                Row{{"review_request_enabled", settings.reviewRequestEnabled},
                                    {"review_request_after_days", settings.reviewRequestAfterDays},
                                    {"recall_enabled", settings.recallEnabled},
                                    {"recall_after_days", settings.recallAfterDays}});
    const std::optional<qint64> officeId = co_await writing;
    if (!officeId)
        co_return;
    devLog(u"✅ Updated patient mail automation settings for office "_s + text(*officeId));
}
