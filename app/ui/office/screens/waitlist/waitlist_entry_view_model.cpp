/*
 * Loads one waitlist entry, or the starting values for a new one, into public fields that an
 * editor changes, then writes them back or deletes the row. Loading starts in the constructor and
 * ends with a snapshot of the fields, against which later edits are compared to tell whether
 * anything is unsaved. The setters change a field and notify, while the preview queries derive the
 * weekend flag and the hour window from the loaded therapists. Saving depends on a load that
 * succeeded and on a known patient.
 */
#include "app/ui/office/screens/waitlist/waitlist_entry_view_model.h"

#include <algorithm>
#include <set>

#include "app/data/services/therapists/therapist_service.h"
#include "platform/async/detach.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

// Three stored values fix the length, so "always_half_hour" gives 30. A missing setting or any
// other value gives nothing, which leaves the length to the entry or the user.
std::optional<int> presetOf(const std::optional<QString>& stored)
{
    const QString value = stored.value_or(QString());
    if (value == u"always_hour")
        return 60;
    if (value == u"always_half_hour")
        return 30;
    if (value == u"always_20_minutes")
        return 20;
    return std::nullopt;
}

} // namespace

// The base is initialised before the members, so it still reads the toasts before the dependencies
// are moved. Loading must wait for the body: a QCoro task runs at once up to its first suspension
// and needs dependencies_ in place.
WaitlistEntryViewModel::WaitlistEntryViewModel(Dependencies dependencies, std::optional<qint64> entryId,
                                               std::optional<qint64> patientId, QObject* parent)
    : ViewModelBase(dependencies.toasts, parent),
      entryId(entryId),
      patientId(patientId),
      dependencies_(std::move(dependencies))
{
    detach(load());
}

WaitlistEntryViewModel::~WaitlistEntryViewModel() = default;

void WaitlistEntryViewModel::error(const QString& message)
{
    if (dependencies_.toasts)
        dependencies_.toasts->logError(dialogParent(), message);
}

QCoro::Task<void> WaitlistEntryViewModel::load()
{
    const LifeGuard::Token alive = lifeToken();
    try {
        const std::optional<Office> office = co_await dependencies_.getOffice();
        if (!alive)
            co_return;
        // The preset is settled before the entry is read, because the entry's own length counts
        // only without one. With no office the slot length falls back to 30 minutes and the
        // appointment to 60.
        presetMinutes = office ? presetOf(office->appointmentDurationPreset) : std::nullopt;
        slotLengthMinutes = office && office->slotLength ? int(*office->slotLength) : 30;
        appointmentMinutes = presetMinutes.value_or(60);
        therapists = co_await first(dependencies_.therapists);
        if (!alive)
            co_return;
        therapistsWithDetails = co_await first(dependencies_.therapistsWithDetails);
        if (!alive)
            co_return;
        if (entryId) {
            const std::vector<WaitlistEntry> entries = co_await first(dependencies_.entries);
            if (!alive)
                co_return;
            for (const WaitlistEntry& row : entries) {
                if (row.id == entryId) {
                    entry = row;
                    break;
                }
            }
        }
        if (entry) {
            availabilityController->setText(entry->availabilityText);
            noteController->setText(entry->note);
            selectedTherapistId = entry->preferredTherapistId;
            urgency = entry->urgency.isEmpty() ? u"normal"_s : entry->urgency;
            // Clamped while still 64 bits wide, so a huge stored value cannot wrap when narrowed
            // to int. A stored 30 opens as 14, the upper bound save() applies too.
            durationDays = int(std::clamp<qint64>(entry->durationDays, 1, 14));
            // The practice's preset beats the stored length: an entry of 45 minutes opens as 60
            // under "always_hour" and is written back as 60 on the next save.
            if (presetMinutes)
                appointmentMinutes = *presetMinutes;
            else if (entry->appointmentMinutes)
                appointmentMinutes = int(*entry->appointmentMinutes);
        }
        // The patient of a loaded entry wins over the one passed to the constructor, which matters
        // only for a new entry.
        const std::optional<qint64> id = entry ? std::optional<qint64>(entry->patientId) : patientId;
        if (id) {
            const std::vector<Patient> patients = co_await first(dependencies_.patients);
            if (!alive)
                co_return;
            for (const Patient& row : patients) {
                if (row.id == id) {
                    patient = row;
                    break;
                }
            }
        }
        // A new entry starts from the availability kept with the patient, or from empty text when
        // there is no patient or none is noted.
        if (!entry)
            availabilityController->setText(patient ? patient->availability.value_or(QString()) : QString());
    } catch (...) {
        if (!alive)
            co_return;
        loadFailed = true;
        error(u"Laden fehlgeschlagen."_s);
    }
    // Taken after every prefill and clamp, so values set by loading do not count as edits. This
    // also runs after a failed load, which therefore ends the loading state and reports no unsaved
    // changes.
    initial_ = {availabilityController->text().trimmed(), noteController->text().trimmed(), selectedTherapistId,
                urgency, durationDays, appointmentMinutes};
    isLoading = false;
    notifyListeners();
}

// Takes the days as given; save() limits them to 1 to 14.
void WaitlistEntryViewModel::setDuration(int days)
{
    durationDays = days;
    notifyListeners();
}

void WaitlistEntryViewModel::setUrgency(const QString& value)
{
    urgency = value;
    notifyListeners();
}

void WaitlistEntryViewModel::setAppointmentMinutes(int minutes)
{
    appointmentMinutes = minutes;
    notifyListeners();
}

void WaitlistEntryViewModel::setTherapist(std::optional<qint64> id)
{
    selectedTherapistId = id;
    notifyListeners();
}

// The set sorts the choices and drops duplicates. A slot of 30 adds nothing to the fixed five,
// while a slot of 25 adds 25, 50, 75 and 100. The current length goes in as well, so an unusual
// stored value such as 45 stays selectable.
std::vector<int> WaitlistEntryViewModel::durationOptions() const
{
    std::set<int> options{20, 30, 60, 90, 120};
    for (int factor = 1; factor <= 4; ++factor)
        options.insert(slotLengthMinutes * factor);
    options.insert(appointmentMinutes);
    return {options.begin(), options.end()};
}

std::vector<Therapist> WaitlistEntryViewModel::selectableTherapists() const
{
    return TherapistService::selectableTherapists(therapists, selectedTherapistId);
}

bool WaitlistEntryViewModel::isSingleTherapistPractice() const
{
    return TherapistService::soleActiveTherapist(therapists).has_value();
}

// Both sides are trimmed, so a space added at the end of a text is no change. While loading there
// is no snapshot to compare with, hence the early false.
bool WaitlistEntryViewModel::hasUnsavedChanges() const
{
    if (isLoading)
        return false;
    return availabilityController->text().trimmed() != initial_.availability
        || noteController->text().trimmed() != initial_.note || selectedTherapistId != initial_.therapistId
        || urgency != initial_.urgency || durationDays != initial_.days || appointmentMinutes != initial_.minutes;
}

std::optional<QColor> WaitlistEntryViewModel::selectedTherapistColor() const
{
    if (!selectedTherapistId)
        return std::nullopt;
    for (const Therapist& therapist : therapists) {
        if (therapist.id == selectedTherapistId)
            return therapist.getColor();
    }
    return std::nullopt;
}

// A chosen therapist counts even when inactive; without a choice, the active ones do. The pointers
// lead into therapistsWithDetails and hold only until that vector changes.
std::vector<const TherapistWithDetails*> WaitlistEntryViewModel::relevantTherapists() const
{
    std::vector<const TherapistWithDetails*> relevant;
    for (const TherapistWithDetails& details : therapistsWithDetails) {
        if (selectedTherapistId ? details.therapist.id == selectedTherapistId : details.therapist.active)
            relevant.push_back(&details);
    }
    return relevant;
}

// Working hours repeat weekly, so one on a weekend is enough, whereas a dated shift counts only
// from today up to, but not including, the 14th day after. Counting from Monday the 3rd, a shift
// on Saturday the 15th shows weekends and one on the 22nd does not.
bool WaitlistEntryViewModel::previewShowWeekends() const
{
    const DateTime today = DateTime::now(*dependencies_.clock).toLocal().dateOnly();
    const DateTime end = today.addCalendarDays(14);
    for (const TherapistWithDetails* details : relevantTherapists()) {
        for (const TherapistWorkingHour& hour : details->workingHours) {
            // Working hours number the weekdays from 0, so 5 and 6 are the weekend; DateTime
            // numbers them from 1, hence the 6 and above for shifts.
            if (hour.weekday == 5 || hour.weekday == 6)
                return true;
        }
        for (const TherapistShift& shift : details->shifts) {
            const DateTime date = shift.date.toLocal();
            if (!date.isBefore(today) && date.isBefore(end) && date.weekday() >= 6)
                return true;
        }
    }
    return false;
}

// Spans the earliest start to the latest end over working hours and shifts, in full hours. With
// neither, the window is 8 to 20.
std::pair<int, int> WaitlistEntryViewModel::previewHourWindow() const
{
    std::optional<TimeOfDay> earliest;
    std::optional<TimeOfDay> latest;
    auto take = [&](const TimeOfDay& start, const TimeOfDay& end) {
        if (!earliest || start.minutesSinceMidnight() < earliest->minutesSinceMidnight())
            earliest = start;
        if (!latest || end.minutesSinceMidnight() > latest->minutesSinceMidnight())
            latest = end;
    };
    for (const TherapistWithDetails* details : relevantTherapists()) {
        for (const TherapistWorkingHour& hour : details->workingHours)
            take(hour.startTime, hour.endTime);
        for (const TherapistShift& shift : details->shifts)
            take(shift.startTime, shift.endTime);
    }
    if (!earliest)
        return {8, 20};
    const int start = earliest->hour;
    // A started hour is rounded up so its end stays visible: 8:15 to 17:30 gives 8 to 18. The
    // window is at least two hours tall, so 9:00 to 10:00 gives 9 to 11.
    const int end = std::clamp(latest->hour + (latest->minute > 0 ? 1 : 0), start + 2, 24);
    return {start, end};
}

// Returns true only when the row was stored, which callers use to decide whether to close. A
// second call during a running save returns false without a message.
QCoro::Task<bool> WaitlistEntryViewModel::save()
{
    // After a failed load the fields may hold defaults instead of the stored values, and writing
    // them would overwrite the entry.
    if (loadFailed) {
        error(u"Speichern nicht möglich, das Laden ist fehlgeschlagen."_s);
        co_return false;
    }
    if (isSaving)
        co_return false;
    const std::optional<qint64> forPatient = entry ? std::optional<qint64>(entry->patientId) : patientId;
    if (!forPatient)
        co_return false;
    // The object may be destroyed during an await, so results go into locals and the token is
    // tested before members are used again.
    const LifeGuard::Token alive = lifeToken();
    isSaving = true;
    notifyListeners();
    if (dependencies_.logInput)
        dependencies_.logInput(u"waitlist"_s, availabilityController->text());
    bool ok = false;
    const bool isNew = !entry;
    try {
        const qint64 officeId = co_await dependencies_.getOfficeId();
        if (!alive)
            co_return false;
        const qint64 days = std::clamp(durationDays, 1, 14);
        const qint64 minutes = presetMinutes.value_or(appointmentMinutes);
        const QString availability = availabilityController->text().trimmed();
        const QString note = noteController->text().trimmed();
        if (isNew) {
            WaitlistEntry created;
            created.createdAt = DateTime::now(*dependencies_.clock);
            created.officeId = officeId;
            created.patientId = *forPatient;
            created.preferredTherapistId = selectedTherapistId;
            created.urgency = urgency;
            created.durationDays = days;
            created.appointmentMinutes = minutes;
            created.note = note;
            created.availabilityText = availability;
            const std::optional<WaitlistEntry> stored = co_await dependencies_.add(created);
            if (!alive)
                co_return false;
            ok = stored.has_value();
            // The row already exists at this point, so an exception from the local copy is
            // swallowed here; in the outer handler it would report the save as failed and invite a
            // duplicate.
            if (stored && dependencies_.storeLocally) {
                try {
                    co_await dependencies_.storeLocally(*stored);
                } catch (...) {
                }
            }
        } else {
            // Starting from the loaded entry keeps what the editor does not set, such as its id
            // and creation time.
            WaitlistEntry changed = *entry;
            changed.appointmentMinutes = minutes;
            changed.availabilityText = availability;
            changed.durationDays = days;
            changed.note = note;
            changed.officeId = officeId;
            changed.patientId = *forPatient;
            changed.preferredTherapistId = selectedTherapistId;
            changed.urgency = urgency;
            ok = co_await dependencies_.update(changed);
        }
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return false;
    if (dependencies_.toasts) {
        if (ok)
            dependencies_.toasts->logInfo(dialogParent(), isNew ? u"Warteeintrag erstellt."_s : u"Gespeichert."_s);
        else
            error(u"Speichern fehlgeschlagen."_s);
    }
    // Cleared after success and failure alike, so a failed save can be tried again.
    isSaving = false;
    notifyListeners();
    co_return ok;
}

// Needs a loaded entry with an id and returns false without a message otherwise. An exception
// counts as a refused deletion, and both show the same error.
QCoro::Task<bool> WaitlistEntryViewModel::deleteEntry()
{
    if (!entry || !entry->id)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    bool ok = false;
    try {
        ok = co_await dependencies_.removeEntry(*entry->id);
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return false;
    if (dependencies_.toasts) {
        if (ok)
            dependencies_.toasts->logInfo(dialogParent(), u"Warteeintrag gelöscht."_s);
        else
            error(u"Warteeintrag konnte nicht gelöscht werden."_s);
    }
    co_return ok;
}
