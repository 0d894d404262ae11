/*
 * Turns the wizard's state and field texts into a cleaned snapshot and writes it piece by piece
 * through the office, entity and child-row services. OnboardingFinish takes the snapshot, closes
 * the wizard and calls start, which detaches a coroutine; persistSnapshot raises the running flag
 * around the sub-steps. Their order matters where one feeds another: therapists come before
 * working hours and the calendar import, which need their ids, and the completion mark comes after
 * the data. Until writeTherapists maps them to ids, wizard entries are known only by their
 * position in the list.
 */
#include "app/data/services/onboarding/onboarding_finisher.h"

#include <exception>

#include <QSet>

#include "app/data/billing/euro_input_utils.h"
#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/default_treatment_import.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// A field holding only blanks counts as not filled in: "  Berlin " gives "Berlin", "   " gives
// none.
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Comparison key for finding duplicates in writeTherapists; outer blanks and letter case do not
// count. The bar keeps the parts apart: without it "Ann" + "Abel" and "Anna" + "Bel" would give
// the same key.
QString therapistKey(const QString& firstName, const QString& lastName)
{
    return firstName.trimmed().toLower() + u'|' + lastName.trimmed().toLower();
}

// The outer trim removes the joining blank when one of the two names is empty.
QString fullName(const OnboardingTherapist& entry)
{
    return (entry.firstName + u' ' + entry.lastName).trimmed();
}

InsuranceScope scopeOf(BillingChoice billing)
{
    switch (billing) {
    case BillingChoice::privateOnly:
        return InsuranceScope::privateOnly;
    case BillingChoice::statutoryOnly:
        return InsuranceScope::statutoryOnly;
    case BillingChoice::both:
        break;
    }
    // Reached for `both` by the break above. With no default label in the switch, a compiler can
    // warn when a new enumerator is not handled.
    return InsuranceScope::both;
}

} // namespace

// With existing ids {7, 9}, two entries and created ids {1: 12}, index 1 gives 9 and index 3 is
// entry 1 and gives 12. Index 2 is entry 0, which has no id, and gives none. Index 4 lies beyond
// the choice and gives 12. A negative index gives none without any fallback.
std::optional<qint64> resolveCalendarTherapistId(const std::map<int, qint64>& createdIdsByPosition, int entryCount,
                                                 const std::vector<qint64>& existingIds, int optionIndex)
{
    if (optionIndex < 0)
        return std::nullopt;
    const int existingCount = int(existingIds.size());
    if (optionIndex < existingCount)
        return existingIds[std::size_t(optionIndex)];
    const int entry = optionIndex - existingCount;
    if (entry < entryCount) {
        const auto found = createdIdsByPosition.find(entry);
        if (found == createdIdsByPosition.end())
            return std::nullopt;
        return found->second;
    }
    // The map is ordered by position, so begin() is the entry with the lowest position that got an
    // id.
    if (!createdIdsByPosition.empty())
        return createdIdsByPosition.begin()->second;
    if (!existingIds.empty())
        return existingIds.front();
    return std::nullopt;
}

qint64 parseDays(const QString& text)
{
    bool ok = false;
    // The conversion reports an empty text, a fraction, trailing words or an overflow through
    // `ok`, so "" and "7 Tage" give 14 while "0" stays 0.
    const qint64 days = text.trimmed().toLongLong(&ok);
    return ok && days >= 0 ? days : 14;
}

qint64 parseDunningFeeCents(const QString& text)
{
    const std::optional<qint64> cents = tryParseEuroToCents(text);
    // Zero is both the fallback and a valid entry, so the result does not tell an unreadable fee
    // from no fee.
    return cents && *cents >= 0 ? *cents : 0;
}

OnboardingSnapshot takeOnboardingSnapshot(const OnboardingState& state, const OnboardingFieldTexts& texts,
                                          std::optional<QString> validPin)
{
    OnboardingSnapshot snapshot;
    snapshot.name = trimmedOrNone(texts.name);
    snapshot.street = trimmedOrNone(texts.street);
    snapshot.houseNumber = trimmedOrNone(texts.houseNumber);
    snapshot.zip = trimmedOrNone(texts.zip);
    snapshot.city = trimmedOrNone(texts.city);
    snapshot.phone = trimmedOrNone(texts.phone);
    snapshot.email = trimmedOrNone(texts.email);
    snapshot.website = trimmedOrNone(texts.website);
    // The flag decides, not the value: without a choice the snapshot's salutation stays empty and
    // the run skips that step, leaving the stored salutation as it is.
    if (state.salutationChosen)
        snapshot.salutation = state.salutation;
    snapshot.billing = state.billing;
    snapshot.durationPreset = state.durationPreset;
    snapshot.slotMinutes = state.slotMinutes;
    // The hours below are keyed by position in this list, so both copies must keep the same order;
    // dropping or sorting entries in only one would give hours to the wrong therapist.
    snapshot.therapists = state.therapists;
    snapshot.hoursByTherapist = state.hoursByTherapist;
    // A PIN that is blank after trimming becomes none, so the PIN step does not run for it.
    snapshot.pin = validPin ? trimmedOrNone(*validPin) : std::nullopt;
    snapshot.paymentReminderDays = parseDays(texts.paymentReminderDays);
    snapshot.dunningDays = parseDays(texts.dunningDays);
    snapshot.dunningFeeCents = parseDunningFeeCents(texts.dunningFee);
    snapshot.calendarMatched = state.calendarMatched;
    snapshot.calendarTherapistOptionIndex = state.calendarTherapistOptionIndex;
    return snapshot;
}

// The clock is kept by reference and must outlive the finisher, which a detached run can keep
// alive after its last outside owner has let go.
OnboardingFinisher::OnboardingFinisher(Dependencies dependencies, Clock& clock)
    : deps_(std::move(dependencies)), clock_(clock)
{
}

OnboardingFinisher::~OnboardingFinisher() = default;

// The finisher must already be owned by a shared_ptr, otherwise shared_from_this throws
// std::bad_weak_ptr.
void OnboardingFinisher::start(OnboardingSnapshot snapshot, std::optional<StartMode> startMode)
{
    detach(persistSnapshotKeepingAlive(shared_from_this(), std::move(snapshot), startMode));
}

// Static with the owner as a by-value parameter: coroutine parameters live in the frame, so `self`
// holds the finisher until the awaited run has ended. A member coroutine would hold only a bare
// `this`.
QCoro::Task<void> OnboardingFinisher::persistSnapshotKeepingAlive(std::shared_ptr<OnboardingFinisher> self,
                                                                  OnboardingSnapshot snapshot,
                                                                  std::optional<StartMode> startMode)
{
    co_await self->persistSnapshot(std::move(snapshot), startMode);
}

// The flag is cleared on both ways out. An exception from the sub-steps is held back, the flag
// goes to false, and only then does the exception travel on to the awaiter.
QCoro::Task<void> OnboardingFinisher::persistSnapshot(OnboardingSnapshot snapshot, std::optional<StartMode> startMode)
{
    deps_.running->setValue(true);
    std::exception_ptr escaped;
    try {
        co_await persistSnapshotSteps(std::move(snapshot), startMode);
    } catch (...) {
        escaped = std::current_exception();
    }
    deps_.running->setValue(false);
    if (escaped)
        std::rethrow_exception(escaped);
}

// Both parameters are taken by value so that they live in the coroutine frame until the action's
// task has finished. The try block covers the call that creates the task as well as the wait for
// it.
QCoro::Task<void> OnboardingFinisher::step(QString label, std::function<QCoro::Task<void>()> action)
{
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        devLog(u"⚠️ Onboarding-Schritt \""_s + label + u"\" fehlgeschlagen: "_s + describeError(failure));
}

// An empty optional in the snapshot skips its sub-step, so the stored setting is left alone. The
// lambdas may capture `snapshot` and `therapistIds` by reference because each task is awaited here
// before the frame moves on.
QCoro::Task<void> OnboardingFinisher::persistSnapshotSteps(OnboardingSnapshot snapshot, std::optional<StartMode> startMode)
{
    // Every sub-step is started as a named task and then awaited: g++ 12 mishandles temporaries (labels,
    // lambdas, braced arguments) built inside a co_await expression.
    QCoro::Task<void> practice = step(u"Praxisdaten"_s, [this, &snapshot] { return writePracticeData(snapshot); });
    co_await std::move(practice);
    if (snapshot.salutation) {
        const Salutation salutation = *snapshot.salutation;
        QCoro::Task<void> running = step(u"Anrede"_s, [this, salutation] { return writeSalutation(salutation); });
        co_await std::move(running);
    }
    if (snapshot.billing) {
        const BillingChoice billing = *snapshot.billing;
        QCoro::Task<void> scope = step(u"Abrechnung"_s, [this, billing] { return writeBilling(billing); });
        co_await std::move(scope);
        // The deadlines and the dunning fee are written for privateOnly and both. With
        // statutoryOnly, or without a billing choice, the stored reminder settings are not
        // touched.
        if (billing != BillingChoice::statutoryOnly) {
            QCoro::Task<void> deadlines = step(u"Fristen"_s, [this, &snapshot] { return writeDeadlines(snapshot); });
            co_await std::move(deadlines);
        }
    }
    if (snapshot.durationPreset) {
        const AppointmentDurationPreset preset = *snapshot.durationPreset;
        const int slotMinutes = snapshot.slotMinutes;
        QCoro::Task<void> duration =
            step(u"Termindauer"_s, [this, preset, slotMinutes] { return writeDuration(preset, slotMinutes); });
        co_await std::move(duration);
    }
    // Stays empty when the wizard lists no therapists. The hours step then finds no id for its
    // plans, and the calendar step can only pick an existing therapist.
    std::map<int, qint64> therapistIds;
    if (!snapshot.therapists.empty()) {
        QCoro::Task<std::map<int, qint64>> therapists = writeTherapists(snapshot.therapists);
        therapistIds = co_await std::move(therapists);
    }
    if (!snapshot.hoursByTherapist.empty()) {
        QCoro::Task<void> hours = step(u"Arbeitszeiten"_s, [this, &snapshot, &therapistIds] {
            return writeWorkingHours(snapshot.hoursByTherapist, therapistIds);
        });
        co_await std::move(hours);
    }
    if (snapshot.pin) {
        QCoro::Task<void> pin = step(u"PIN"_s, [this, &snapshot] { return writePin(*snapshot.pin); });
        co_await std::move(pin);
    }
    // Runs whatever the wizard's answers were; importTreatmentsIfNone decides itself whether there
    // is something to import.
    QCoro::Task<void> treatments = step(u"Standardbehandlungen"_s, [this] { return importTreatmentsIfNone(); });
    co_await std::move(treatments);
    if (!snapshot.calendarMatched.empty()) {
        // The entry count comes from the snapshot and not from the id map, because an entry that
        // could not be added still takes up an option on the calendar page.
        const std::optional<qint64> therapistId =
            resolveCalendarTherapistId(therapistIds, int(snapshot.therapists.size()), snapshot.existingTherapistIds,
                                       snapshot.calendarTherapistOptionIndex);
        if (therapistId) {
            const qint64 id = *therapistId;
            QCoro::Task<void> appointments = step(u"Termin-Import"_s, [this, &snapshot, id] {
                return importCalendar(snapshot.calendarMatched, id);
            });
            co_await std::move(appointments);
        } else {
            devLog(u"⚠️ Kalender-Import übersprungen: kein Therapeut wählbar."_s);
        }
    }
    // The steps above swallow their failures, so reaching this line means they were tried, not
    // that they succeeded.
    QCoro::Task<void> completion = step(u"Abschluss"_s, [this] { return markCompleted(); });
    co_await std::move(completion);
    if (deps_.track) {
        // An absent start mode compares unequal to demo and is therefore recorded as "own".
        const Row properties{{"mode", startMode == StartMode::demo ? "demo" : "own"}};
        deps_.track(u"onboarding_completed"_s, properties);
    }
}

QCoro::Task<void> OnboardingFinisher::writePracticeData(OnboardingSnapshot snapshot)
{
    PracticeDataUpdate data{.name = snapshot.name,
                            .street = snapshot.street,
                            .houseNumber = snapshot.houseNumber,
                            .zip = snapshot.zip,
                            .city = snapshot.city,
                            .phoneNumber = snapshot.phone,
                            .email = snapshot.email,
                            .website = snapshot.website};
    co_await deps_.office->updatePracticeData(std::move(data));
}

QCoro::Task<void> OnboardingFinisher::writeSalutation(Salutation salutation)
{
    QString stored = salutation == Salutation::formal ? u"formal"_s : u"informal"_s;
    co_await deps_.office->updatePatientSalutation(std::move(stored));
}

QCoro::Task<void> OnboardingFinisher::writeBilling(BillingChoice billing)
{
    co_await deps_.office->updateInsuranceScope(scopeOf(billing));
}

QCoro::Task<void> OnboardingFinisher::writeDeadlines(OnboardingSnapshot snapshot)
{
    // The automatic-sending switches are not passed and stay as they are.
    AutoReminderSettingsUpdate settings{.paymentReminderAfterDays = snapshot.paymentReminderDays,
                                        .dunningAfterReminderDays = snapshot.dunningDays,
                                        .dunningFeeCents = snapshot.dunningFeeCents};
    co_await deps_.office->updateAutoReminderSettings(std::move(settings));
}

// The preset goes first: if its update throws, the slot length is not written either.
QCoro::Task<void> OnboardingFinisher::writeDuration(AppointmentDurationPreset preset, int slotMinutes)
{
    QString presetKey = dbValue(preset);
    co_await deps_.office->updateAppointmentDurationPreset(std::move(presetKey));
    // The slot length is written only together with a duration preset.
    co_await deps_.office->updateSlotLength(slotMinutes);
}

// Gives entry positions an id, taken from a known therapist or from a new row. A position missing
// from the result has no id, and later steps look positions up instead of counting, so a gap does
// not shift its neighbours. Names are registered after each successful add: the same new name at
// positions 0 and 2 creates one row, and both positions map to its id.
QCoro::Task<std::map<int, qint64>> OnboardingFinisher::writeTherapists(std::vector<OnboardingTherapist> therapists)
{
    const qint64 officeId = co_await deps_.office->getOfficeId();

    // Entries that name an existing live therapist (or an earlier entry) reuse it.
    QHash<QString, std::optional<qint64>> registered;
    std::exception_ptr loadFailure;
    try {
        for (const Therapist& therapist : co_await deps_.entities->getAll<Therapist>()) {
            // Deleted therapists and those of other practices are left out, so a name matching
            // only one of them gets a new row.
            if (!therapist.deleted && therapist.officeId == officeId)
                registered.insert(therapistKey(therapist.firstName, therapist.lastName), therapist.id);
        }
    } catch (...) {
        loadFailure = std::current_exception();
    }
    // Without the list the run still creates therapists; duplicates are then found only among the
    // wizard's own entries.
    if (loadFailure) {
        registered.clear();
        devLog(u"⚠️ Bestehende Therapeuten nicht ladbar (Dedup): "_s + describeError(loadFailure));
    }

    std::map<int, qint64> idsByPosition;
    for (int i = 0; i < int(therapists.size()); ++i) {
        const OnboardingTherapist& entry = therapists[std::size_t(i)];
        const QString key = therapistKey(entry.firstName, entry.lastName);
        if (registered.contains(key)) {
            // The registered id can be empty when a loaded therapist carried none. The entry is
            // then still skipped, but its position stays out of the map.
            if (const std::optional<qint64> id = registered.value(key))
                idsByPosition[i] = *id;
            devLog(u"ℹ️ Therapeut \""_s + fullName(entry) + u"\" existiert bereits — übersprungen."_s);
            continue;
        }

        Therapist therapist;
        therapist.firstName = entry.firstName;
        therapist.lastName = entry.lastName;
        // The colour follows the entry position and wraps after ten: entry 3 gets 3, entry 12 gets
        // 2. Skipped entries use up their number too.
        therapist.color = i % 10;
        therapist.officeId = officeId;
        therapist.roles = encodeTherapistRoleList(QList<TherapistRole>(entry.roles.begin(), entry.roles.end()));
        if (entry.gender)
            therapist.gender = genderTypeName(*entry.gender);
        therapist.active = true;
        therapist.deleted = false;

        std::optional<Therapist> added;
        std::exception_ptr addFailure;
        try {
            added = co_await deps_.entities->add<Therapist>(std::move(therapist));
        } catch (...) {
            addFailure = std::current_exception();
        }
        // A failed add shows either as an exception or as an empty result; both leave the position
        // unmapped, and the loop goes on with the next entry.
        if (addFailure || !added) {
            // The entity service logged the backend's answer; the entry stays without a therapist.
            devLog(u"⚠️ Therapeut \""_s + fullName(entry) + u"\" nicht angelegt: "_s
                   + (addFailure ? describeError(addFailure) : u"Speichern fehlgeschlagen"_s));
            continue;
        }
        // Without an id nothing can refer to the new row, so the position is not mapped and no
        // photo is uploaded.
        if (!added->id)
            continue;
        const qint64 id = *added->id;
        idsByPosition[i] = id;
        registered.insert(key, id);
        // The photo is a step of its own inside the loop: a failed upload is logged, the therapist
        // keeps the id already mapped, and the remaining entries follow.
        if (entry.imageBytes) {
            const QByteArray bytes = *entry.imageBytes;
            const QString extension = entry.imageExtension;
            QCoro::Task<void> photo =
                step(u"Therapeuten-Foto"_s, [this, id, bytes, extension] { return uploadPhoto(id, bytes, extension); });
            co_await std::move(photo);
        }
    }
    co_return idsByPosition;
}

QCoro::Task<void> OnboardingFinisher::uploadPhoto(qint64 therapistId, QByteArray bytes, QString extension)
{
    // Throwing is how a sub-step reports a failure; step turns it into a log line under the
    // photo's label.
    if (!deps_.uploadTherapistImage)
        throw StateError(u"kein Foto-Upload verfügbar"_s);
    co_await deps_.uploadTherapistImage(therapistId, std::move(bytes), std::move(extension));
}

QCoro::Task<void> OnboardingFinisher::writeWorkingHours(std::map<int, OnboardingWorkingHours> plans,
                                                        std::map<int, qint64> therapistIds)
{
    const qint64 officeId = co_await deps_.office->getOfficeId();
    const DateTime now = DateTime::now(clock_);
    // Weekdays count from 1 for Monday, so a Wednesday (3) goes back two days and a Monday none.
    const DateTime monday = now.dateOnly().addCalendarDays(-(now.weekday() - 1));
    for (const auto& [position, plan] : plans) {
        // A plan whose therapist could not be created has no id here and is passed over.
        const auto found = therapistIds.find(position);
        if (found == therapistIds.end())
            continue;
        const qint64 therapistId = found->second;
        // A one-week plan leaves the therapist's rotation fields as they are. For a longer one the
        // rotation is stored before the rows whose weekIndex counts within it; if that is refused,
        // the throw comes before this therapist's hours are touched.
        if (plan.rotationWeeks > 1) {
            const Row fields{{"rotation_weeks", plan.rotationWeeks},
                             {"rotation_anchor_date", monday.toQDate().toString(Qt::ISODate).toStdString()}};
            if (!co_await deps_.entities->updateFields<Therapist>(therapistId, fields))
                throw StateError(u"Wechselrhythmus von Therapeut %1 nicht gespeichert"_s.arg(therapistId));
        }
        std::vector<TherapistWorkingHour> rows;
        for (const auto& [week, days] : plan.hoursByWeek) {
            // Keeps only weeks inside the rotation: with rotationWeeks 2, weeks 0 and 1 pass and a
            // leftover plan for week 2 is dropped.
            if (week < 0 || week >= plan.rotationWeeks)
                continue;
            for (const auto& [weekday, ranges] : days) {
                for (const TimeRange& range : ranges) {
                    TherapistWorkingHour row;
                    row.createdAt = now;
                    row.therapistId = therapistId;
                    row.weekday = weekday;
                    row.startTime = range.start;
                    row.endTime = range.end;
                    row.officeId = officeId;
                    row.weekIndex = week;
                    rows.push_back(row);
                }
            }
        }
        // A plan without any range is not passed on, so it leaves the stored hours alone instead
        // of replacing them with nothing.
        if (rows.empty())
            continue;
        if (!co_await deps_.children->replaceAllForParent<TherapistWorkingHour>(therapistId, std::move(rows)))
            throw StateError(u"Arbeitszeiten von Therapeut %1 nicht gespeichert"_s.arg(therapistId));
    }
}

QCoro::Task<void> OnboardingFinisher::writePin(QString pin)
{
    if (!deps_.setOwnPin)
        throw StateError(u"keine App-Sperre verfügbar"_s);
    // step notices only exceptions, so a false answer has to become one; otherwise a refused PIN
    // would pass without a log line.
    if (!co_await deps_.setOwnPin(std::move(pin)))
        throw StateError(u"PIN nicht gespeichert"_s);
}

QCoro::Task<void> OnboardingFinisher::importTreatmentsIfNone()
{
    const qint64 officeId = co_await deps_.office->getOfficeId();
    std::vector<Treatment> treatments = co_await deps_.entities->getAll<Treatment>();
    // Other practices' rows go first, so that only this practice's own treatments can stop the
    // import below.
    std::erase_if(treatments, [officeId](const Treatment& treatment) { return treatment.officeId != officeId; });
    for (const Treatment& treatment : treatments) {
        if (!treatment.deleted)
            co_return; // the practice keeps its own catalogue
    }
    // The list now holds at most this practice's deleted treatments. They do not prevent the
    // import, but are handed to it along with the office id.
    co_await importDefaultTreatments(deps_.client, deps_.entities, std::move(treatments), officeId);
}

QCoro::Task<void> OnboardingFinisher::importCalendar(std::vector<MatchedAppointment> matches, qint64 therapistId)
{
    if (!deps_.calendarImport)
        throw StateError(u"kein Kalender-Import verfügbar"_s);
    const qint64 officeId = co_await deps_.office->getOfficeId();
    QList<MatchedAppointment> list(matches.begin(), matches.end());
    QCoro::Task<CalendarImportResult> importing =
        deps_.calendarImport->importAppointments(std::move(list), officeId, therapistId);
    const CalendarImportResult result = co_await std::move(importing);
    // The import can hand its failure back inside the result; rethrowing it lets step log it like
    // any other.
    if (result.error)
        std::rethrow_exception(result.error);
}

QCoro::Task<void> OnboardingFinisher::markCompleted()
{
    co_await deps_.office->markOnboardingCompleted();
}

OnboardingFinish::OnboardingFinish(std::shared_ptr<OnboardingFinisher> finisher, bool setupNeeded,
                                   std::function<void()> onDone)
    : finisher_(std::move(finisher)), setupNeeded_(setupNeeded), onDone_(std::move(onDone))
{
}

void OnboardingFinish::finish(const std::function<OnboardingSnapshot()>& takeSnapshot, std::optional<StartMode> startMode)
{
    if (hasRun_)
        return;
    // Set before any callback runs, so that a second call returns at once, even one made from
    // inside onDone_.
    hasRun_ = true;
    // Without the set-up pages no snapshot is taken and no run starts, so the completion mark is
    // not written here either.
    if (!setupNeeded_) {
        if (onDone_)
            onDone_();
        return;
    }
    OnboardingSnapshot snapshot = takeSnapshot();
    if (onDone_)
        onDone_();
    // The coroutine begins within this call and runs up to its first real wait, so onDone_ has to
    // come before it for the wizard to be closed when the first write starts.
    finisher_->start(std::move(snapshot), startMode);
}
