/*
 * Keeps the waitlist state current from four streams and carries an entry through to a booked
 * appointment. openTerminplaner() either confirms and books a found slot or opens the planner with
 * the entry's availability; after a booking made here the entry is deleted. The steps are
 * coroutines, and the screen may close while one is suspended. They therefore take a life token
 * before the first await and test it afterwards, before touching members again.
 */
#include "app/ui/office/screens/waitlist/waitlist_view_model.h"

#include <algorithm>

#include "app/data/services/prescriptions/prescription_status.h"
#include "app/ui/office/screens/shared/waitlist_entry_deletion.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/utils/booking_moment_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

// The order of the tests is the priority: an expired entry stays "Kein Termin" even if it is still
// among the matched ids.
WaitlistPill waitlistPill(const WaitlistEntry& entry, bool matched, const Clock& clock)
{
    if (entry.isExpired(clock))
        return {u"Kein Termin"_s, QColor(0xC3, 0x4A, 0x36),
                u"Der Gültigkeitszeitraum ist abgelaufen — Eintrag verlängern oder löschen."_s};
    if (matched)
        return {u"Termin frei"_s, ThemeHelpers::statusGreen(), u"Es gibt aktuell eine freie Lücke, die zur Verfügbarkeit passt."_s};
    return {u"Wartet"_s, ThemeHelpers::statusTeal(), u"Noch keine passende freie Lücke gefunden."_s};
}

// Drops deleted entries before sorting. Expiry is compared first, so an urgent but expired entry
// comes after a normal one that is still valid. The stable sort keeps the incoming order for
// entries with equal creation times.
std::vector<WaitlistEntry> sortedWaitlist(std::vector<WaitlistEntry> entries, const Clock& clock)
{
    std::erase_if(entries, [](const WaitlistEntry& entry) { return entry.deleted; });
    std::stable_sort(entries.begin(), entries.end(), [&clock](const WaitlistEntry& a, const WaitlistEntry& b) {
        const bool aExpired = a.isExpired(clock);
        const bool bExpired = b.isExpired(clock);
        if (aExpired != bExpired)
            return !aExpired;
        if (a.isHighUrgency() != b.isHighUrgency())
            return a.isHighUrgency();
        return a.createdAt.isBefore(b.createdAt);
    });
    return entries;
}

// The base class is initialised before dependencies_, so the toast service is copied out before
// the parameter is moved from. The body must use dependencies_, not the emptied parameter.
WaitlistViewModel::WaitlistViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<WaitlistState>(WaitlistState{}, dependencies.toasts, parent), dependencies_(std::move(dependencies))
{
    listenTo(
        dependencies_.entries,
        [this](const std::vector<WaitlistEntry>& entries) {
            update([&](WaitlistState& s) {
                // Sorted only when a list arrives: an entry that expires later keeps its place
                // until the next one.
                s.entries = sortedWaitlist(entries, *dependencies_.clock);
                ++s.revision;
            });
        },
        [this](std::exception_ptr) {
            if (dependencies_.toasts)
                dependencies_.toasts->logError(dialogParent(), u"Laden der Warteliste fehlgeschlagen."_s);
        });
    // Deleted patients are left out here, so patientById() finds none for them and the texts fall
    // back to a neutral word.
    listenTo(dependencies_.patients, [this](const std::vector<Patient>& patients) {
        update([&](WaitlistState& s) {
            s.patients.clear();
            std::copy_if(patients.begin(), patients.end(), std::back_inserter(s.patients),
                         [](const Patient& patient) { return !patient.deleted; });
            ++s.revision;
        });
    });
    listenTo(dependencies_.therapists, [this](const std::vector<Therapist>& therapists) {
        update([&](WaitlistState& s) {
            s.therapists = therapists;
            ++s.revision;
        });
    });
    // No revision bump is needed, because WaitlistState compares this set by value; an identical
    // set leaves the state equal. An error is ignored and the last known matches stay.
    listenTo(dependencies_.matchedEntryIds,
             [this](const std::set<qint64>& ids) { update([&](WaitlistState& s) { s.matchedEntryIds = ids; }); },
             [](std::exception_ptr) {});
}

WaitlistViewModel::~WaitlistViewModel() = default;

// An entry without an id cannot be matched.
bool WaitlistViewModel::isMatched(std::optional<qint64> id) const
{
    return id && state().matchedEntryIds.contains(*id);
}

std::optional<Therapist> WaitlistViewModel::therapistById(std::optional<qint64> id) const
{
    if (!id)
        return std::nullopt;
    for (const Therapist& therapist : state().therapists) {
        if (therapist.id == id)
            return therapist;
    }
    return std::nullopt;
}

std::optional<Patient> WaitlistViewModel::patientById(qint64 id) const
{
    for (const Patient& patient : state().patients) {
        if (patient.id == id)
            return patient;
    }
    return std::nullopt;
}

// Names the therapist of the found slot, not the one the entry prefers. An unknown therapist drops
// the "bei" part, an unknown patient becomes "Der Patient".
QString WaitlistViewModel::matchText(const WaitlistEntry& entry, const WaitlistMatch& match) const
{
    const std::optional<Patient> patient = patientById(entry.patientId);
    const QString name = patient ? patient->formattedName() : u"Der Patient"_s;
    const std::optional<Therapist> therapist = therapistById(match.therapistId);
    const QString suffix = therapist ? u" bei "_s + therapist->formattedName() : QString();
    return name + u" bekommt einen Termin am "_s + bookingMomentText(match.start) + suffix + u"."_s;
}

// The matched ids only say that a slot existed when they were last computed, so the slot is
// searched again here. If it has gone, control falls through to the finder as for an unmatched
// entry.
QCoro::Task<void> WaitlistViewModel::openTerminplaner(WaitlistEntry entry)
{
    const LifeGuard::Token alive = lifeToken();
    if (isMatched(entry.id) && dependencies_.findFirstMatch) {
        // Passes a copy, since the entry is still needed for either path afterwards.
        const std::optional<WaitlistMatch> match = co_await dependencies_.findFirstMatch(entry);
        if (!alive || !hasDialogParent())
            co_return;
        if (match) {
            co_await confirmAndCreate(std::move(entry), *match);
            co_return;
        }
    }
    if (!alive || !hasDialogParent())
        co_return;
    co_await openFinder(std::move(entry));
}

// Opens the planner for a free search, showing one week or two depending on how far the entry's
// duration reaches.
QCoro::Task<void> WaitlistViewModel::openFinder(WaitlistEntry entry)
{
    const LifeGuard::Token alive = lifeToken();
    const std::optional<PatientWithDetails> patient = co_await loadPatient(entry);
    if (!alive || !patient || !hasDialogParent())
        co_return;
    // Counted from today, not from the entry's creation.
    const DateTime today = DateTime::now(*dependencies_.clock).dateOnly();
    const DateTime weekEnd = today.addCalendarDays(7 - today.weekday());
    // Today counts as the first day, hence the minus one. With weekday 3, weekEnd is today plus 4:
    // a duration of 5 days ends exactly there and gives one week, 6 days end one day later and
    // give two. Longer durations still give two.
    const DateTime lastDay = today.addCalendarDays(int(entry.durationDays) - 1);
    TerminplannerOptions options;
    options.initialAvailability = entry.availabilityText;
    options.preSelectedTherapistId = entry.preferredTherapistId;
    options.waitlistEntryId = entry.id;
    options.waitlistWeeks = lastDay.isAfter(weekEnd) ? 2 : 1;
    co_await dependencies_.openTerminplanner(*patient, dialogParent(), options);
}

// Looks the patient up afresh with details, as the state holds plain patients only. An empty
// result means the view model has gone, without a message, or the patient was not found, with an
// error toast; callers stop in both cases.
QCoro::Task<std::optional<PatientWithDetails>> WaitlistViewModel::loadPatient(WaitlistEntry entry)
{
    const LifeGuard::Token alive = lifeToken();
    std::vector<PatientWithDetails> patients;
    // A failed read leaves the list empty and so ends in the same toast as a patient who is not in
    // it.
    try {
        patients = co_await first(dependencies_.patientsWithDetails);
    } catch (...) {
    }
    if (!alive)
        co_return std::nullopt;
    for (const PatientWithDetails& patient : patients) {
        if (patient.patient.id == entry.patientId)
            co_return patient;
    }
    if (dependencies_.toasts)
        dependencies_.toasts->logError(dialogParent(), u"Patient konnte nicht geladen werden."_s);
    co_return std::nullopt;
}

// A dismissed or refused question ends here with nothing changed.
QCoro::Task<void> WaitlistViewModel::confirmAndCreate(WaitlistEntry entry, WaitlistMatch match)
{
    const LifeGuard::Token alive = lifeToken();
    const bool confirmed
        = co_await confirmDialog(u"Termin erstellen?"_s, matchText(entry, match), u"Termin erstellen"_s, false);
    if (!alive || !confirmed)
        co_return;
    co_await createFromMatch(std::move(entry), match);
}

// Books the slot on the active prescription, or passes it to the planner when there is none. Both
// loads come before the decision, and the token is tested after each.
QCoro::Task<void> WaitlistViewModel::createFromMatch(WaitlistEntry entry, WaitlistMatch match)
{
    const LifeGuard::Token alive = lifeToken();
    const std::optional<PatientWithDetails> patient = co_await loadPatient(entry);
    if (!alive || !patient || !hasDialogParent())
        co_return;
    const std::optional<PrescriptionWithDetails> prescription = co_await activePrescriptionFor(entry.patientId);
    if (!alive || !hasDialogParent())
        co_return;
    if (!prescription) {
        // The planner leads through capturing a prescription first.
        TerminplannerOptions options;
        options.initialAvailability = entry.availabilityText;
        options.preSelectedStart = match.start;
        options.preSelectedTherapistId = match.therapistId;
        // Nothing is deleted on this path; the entry's id travels with the options instead.
        options.waitlistEntryId = entry.id;
        co_await dependencies_.openTerminplanner(*patient, dialogParent(), options);
        co_return;
    }
    const bool created = co_await dependencies_.createAppointmentForSlot(
        dialogParent(), match.durationMinutes, *prescription, *patient, match.therapistId, match.start);
    // Without a created appointment the entry has to stay on the waitlist, so the deletion comes
    // strictly after this test.
    if (!alive || !created)
        co_return;
    QWidget* context = dialogParent();
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    WaitlistEntryDeletion deletion{
        .remove = dependencies_.removeEntry, .toasts = dependencies_.toasts, .context = [context] { return context; }};
    co_await deleteWaitlistEntryAfterBooking(entry.id, std::move(deletion));
}

// Narrows the prescriptions to this patient and lets findActivePrescription choose, with all
// invoices and the current time. A failed read also gives an empty result, so createFromMatch then
// opens the planner instead of booking.
QCoro::Task<std::optional<PrescriptionWithDetails>> WaitlistViewModel::activePrescriptionFor(qint64 patientId)
{
    try {
        const std::vector<PrescriptionWithDetails> all = co_await first(dependencies_.prescriptions);
        const std::vector<Invoice> invoices = co_await first(dependencies_.invoices);
        std::vector<PrescriptionWithDetails> own;
        for (const PrescriptionWithDetails& prescription : all) {
            if (prescription.prescription.patientId == patientId)
                own.push_back(prescription);
        }
        co_return findActivePrescription(invoices, own, DateTime::now(*dependencies_.clock));
    } catch (...) {
        co_return std::nullopt;
    }
}

// Deletes without asking, so the confirmation has to come before the call. The state is not edited
// here: the row disappears with the next list from the entries stream.
QCoro::Task<void> WaitlistViewModel::deleteEntry(qint64 id)
{
    const LifeGuard::Token alive = lifeToken();
    bool ok = false;
    try {
        ok = co_await dependencies_.removeEntry(id);
    } catch (...) {
        // An exception and a refusal by the backend are reported the same way.
        ok = false;
    }
    // The token must be tested first, because dependencies_ belongs to the view model that may be
    // gone.
    if (!alive || !dependencies_.toasts)
        co_return;
    if (ok)
        dependencies_.toasts->logInfo(dialogParent(), u"Warteeintrag gelöscht."_s);
    else
        dependencies_.toasts->logError(dialogParent(), u"Warteeintrag konnte nicht gelöscht werden."_s);
}

// Without a confirm callback or a screen the answer is false, so callers treat a question that
// could not be asked as a refusal. Nothing of the view model is touched after the await, so no
// token is needed here; callers check their own.
QCoro::Task<bool> WaitlistViewModel::confirmDialog(QString title, QString text, QString confirmLabel, bool destructive)
{
    if (!dependencies_.confirm || !hasDialogParent())
        co_return false;
    const bool confirmed = co_await dependencies_.confirm(dialogParent(), std::move(title), std::move(text),
                                                          std::move(confirmLabel), destructive);
    co_return confirmed;
}
