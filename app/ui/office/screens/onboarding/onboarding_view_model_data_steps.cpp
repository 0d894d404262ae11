// The wizard's data pages: the therapist form's gender, roles, photo and first-name suggestion, the
// working-hours form, the patient and calendar imports and the bank and sender-domain connections.

#include <algorithm>
#include <exception>

#include <QUrl>

#include "app/data/entities/patient.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/onboarding/onboarding_view_model.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/launch/url_launcher.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Appended to both pickCalendarFile() errors, the unreadable file and the file without future
// events; those texts therefore end in a space.
const QString kCalendarHelp =
    u"Erwartet wird eine .ics-Datei (Export aus Google, Apple oder Microsoft Kalender)."_s;

// Ends are exclusive, so ranges that merely touch do not overlap: for 08:00–12:00 and 12:00–16:00
// the first test holds (480 < 960) but the second fails (720 < 720). Both ranges must run
// forwards; addFormRange() rejects a reversed new range before it gets here.
bool overlaps(const TimeRange& a, const TimeRange& b)
{
    return a.start.minutesSinceMidnight() < b.end.minutesSinceMidnight()
           && b.start.minutesSinceMidnight() < a.end.minutesSinceMidnight();
}

void sortByStart(std::vector<TimeRange>& ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(), [](const TimeRange& a, const TimeRange& b) {
        return a.start.minutesSinceMidnight() < b.start.minutesSinceMidnight();
    });
}

// Trimming removes the joining space when one of the names is empty: an empty first name with
// "Muster" gives "Muster", not " Muster".
QString fullName(const QString& first, const QString& last)
{
    return (first + u' ' + last).trimmed();
}

// A server function's answer; an error status fails like a transport error.
QCoro::Task<Row> invokeOrThrow(std::shared_ptr<BackendClient> client, QString name, Row body)
{
    // Thrown inside the task, so a missing backend reaches the caller at its co_await, in the same
    // catch block that handles a failed call.
    if (!client)
        throw StateError(u"kein Backend verbunden"_s);
    QCoro::Task<FunctionResponse> calling = client->invoke(name, std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    // Success is 200 to 299, so a redirect such as 302 throws just as a 500 does. The message
    // carries the function's name and the status for the caller's log line.
    if (response.status < 200 || response.status >= 300)
        throw StateError(name + u" antwortete mit Status "_s + QString::number(response.status));
    co_return response.data;
}

} // namespace

// ---- therapists ---------------------------------------------------------------------------------------------

void OnboardingViewModel::setFormGender(GenderType gender)
{
    update([&](OnboardingState& s) { s.formGender = gender; });
}

void OnboardingViewModel::toggleFormRole(TherapistRole role)
{
    // The roles keep the order in which they were switched on, since a new one is appended;
    // switching a role off and on again moves it to the end.
    update([&](OnboardingState& s) {
        const auto found = std::find(s.formRoles.begin(), s.formRoles.end(), role);
        if (found != s.formRoles.end())
            s.formRoles.erase(found);
        else
            s.formRoles.push_back(role);
    });
}

QCoro::Task<void> OnboardingViewModel::pickFormImage()
{
    // The local shared pointer keeps the picker alive while its dialog is open, even if the view
    // model is destroyed in the meantime.
    const std::shared_ptr<ImagePicker> picker = deps_.imagePicker;
    if (!picker)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<PickedImageFile>> picking = picker->pickImageFile();
    const std::optional<PickedImageFile> picked = co_await std::move(picking);
    // The token has to be tested first: isDisposed() reads this object, which may no longer exist
    // after the wait. The short-circuit keeps a dead object untouched. A cancelled dialog ends
    // here too, leaving an earlier photo in place.
    if (!alive || isDisposed() || !picked)
        co_return;
    // A file was chosen but yielded no content. The toast needs a visible parent; without one the
    // method ends silently and the form keeps its previous photo.
    if (!picked->bytes || picked->bytes->isEmpty()) {
        if (dialogParentShown())
            toastService().logError(dialogParent(), u"Bild konnte nicht gelesen werden."_s);
        co_return;
    }
    // The text after the last dot counts, in lower case: "Foto.Neu.JPG" becomes "jpg".
    const int dot = picked->name.lastIndexOf(u'.');
    const QString extension = (dot >= 0 ? picked->name.mid(dot + 1) : picked->name).toLower();
    // Bytes and extension change in one update, so listeners do not see the new photo with the old
    // extension.
    update([&](OnboardingState& s) {
        s.formImageBytes = picked->bytes;
        s.formImageExtension = extension;
    });
}

void OnboardingViewModel::setFormImageBytes(std::optional<QByteArray> bytes)
{
    // An absent value clears the photo, as removeFormImage() does.
    update([&](OnboardingState& s) {
        s.formImageBytes = std::move(bytes);
        s.formImageExtension = u"jpg"_s;
    });
}

void OnboardingViewModel::removeFormImage()
{
    update([](OnboardingState& s) { s.formImageBytes.reset(); });
}

void OnboardingViewModel::updateTherapistNameSuggestion()
{
    // nameSuggestion_ lives outside OnboardingState, so update() does not announce it and
    // listeners must be notified by hand. Comparing first avoids a notification for keystrokes
    // that leave the suggestion as it was.
    const std::optional<QString> suggestion =
        names_.getAutocompleteSuggestion(fieldText(Field::therapistFirstName), false, false);
    if (suggestion == nameSuggestion_)
        return;
    nameSuggestion_ = suggestion;
    notifyListeners();
}

void OnboardingViewModel::selectTherapistFirstName(const QString& name)
{
    // The text has to be set before the suggestion is cleared, because setting it makes the
    // field's listener compute a new suggestion; in the reverse order that one would remain on
    // screen.
    setFieldText(Field::therapistFirstName, name);
    // The listener's suggestion for the name just taken is discarded.
    nameSuggestion_.reset();
    notifyListeners();
}

// ---- working hours ------------------------------------------------------------------------------------------

std::vector<TimeRange> OnboardingViewModel::formRanges(int week, int weekday) const
{
    // Weeks and days without an entry read as empty, so callers need not know which keys exist.
    // The result is a copy and stays valid when the form changes.
    const auto& weeks = state().formHoursByWeek;
    const auto foundWeek = weeks.find(week);
    if (foundWeek == weeks.end())
        return {};
    const auto foundDay = foundWeek->second.find(weekday);
    return foundDay == foundWeek->second.end() ? std::vector<TimeRange>() : foundDay->second;
}

bool OnboardingViewModel::formHasAnyHours() const
{
    // Checks the whole form with a rotation of 3, the upper limit of setFormRotationWeeks(), not
    // with the rotation currently chosen. Ranges in weeks that were switched off remain in the map
    // until advanceWorkingHours() stores the plan.
    return !OnboardingWorkingHours{.rotationWeeks = 3, .hoursByWeek = state().formHoursByWeek}.isEmpty();
}

std::optional<OnboardingTherapist> OnboardingViewModel::hoursTherapist() const
{
    const OnboardingState& s = state();
    // The size is cast to int so that the comparison is signed. With no therapists, index 0
    // already lies past the list and yields nothing.
    if (s.hoursTherapistIndex < 0 || s.hoursTherapistIndex >= int(s.therapists.size()))
        return std::nullopt;
    return s.therapists[std::size_t(s.hoursTherapistIndex)];
}

// Gives the editing methods a private copy to change before they put it back through update().
// Weeks count from 0, so a maxWeeks of 2 keeps weeks 0 and 1 and leaves out week 2; without a
// limit the copy is complete.
std::map<int, OnboardingDayRanges> OnboardingViewModel::copyFormHours(std::optional<int> maxWeeks) const
{
    std::map<int, OnboardingDayRanges> copy;
    for (const auto& [week, days] : state().formHoursByWeek) {
        if (!maxWeeks || week < *maxWeeks)
            copy[week] = days;
    }
    return copy;
}

bool OnboardingViewModel::addFormRange(int week, int weekday, const TimeRange& range)
{
    // A reversed or empty range would be written as a working hour that ends before it starts.
    if (range.end.minutesSinceMidnight() <= range.start.minutesSinceMidnight())
        return false;
    // With 08:00–12:00 stored, 11:00–13:00 is refused (480 < 780 and 660 < 720), while 12:00–13:00
    // is accepted. The checks finish before anything is copied, so a refusal leaves the form as it
    // was and sends no notification.
    for (const TimeRange& existing : formRanges(week, weekday)) {
        if (overlaps(existing, range))
            return false;
    }
    std::map<int, OnboardingDayRanges> form = copyFormHours();
    // Indexing creates the week and the day when they have no entry yet. Sorting after the append
    // keeps the day in order of start time, whatever order the ranges were entered in.
    std::vector<TimeRange>& day = form[week][weekday];
    day.push_back(range);
    sortByStart(day);
    update([&](OnboardingState& s) { s.formHoursByWeek = std::move(form); });
    return true;
}

bool OnboardingViewModel::addFormRangeFromDialog(int week, int weekday, const TimeRange& range)
{
    if (addFormRange(week, weekday, range))
        return true;
    // The return value reports the refusal even when no parent is visible and the warning is left
    // out.
    if (dialogParentShown())
        toastService().logWarning(dialogParent(), u"Die Arbeitszeit überschneidet sich mit einer bestehenden."_s);
    return false;
}

void OnboardingViewModel::removeFormRange(int week, int weekday, int index)
{
    std::map<int, OnboardingDayRanges> form = copyFormHours();
    const auto foundWeek = form.find(week);
    if (foundWeek == form.end())
        return;
    const auto foundDay = foundWeek->second.find(weekday);
    // A stale week, weekday or index ends the method without a notification. Removing a day's last
    // range leaves an empty list under its key, which formRanges() reports just like a missing
    // day.
    if (foundDay == foundWeek->second.end() || index < 0 || index >= int(foundDay->second.size()))
        return;
    foundDay->second.erase(foundDay->second.begin() + index);
    update([&](OnboardingState& s) { s.formHoursByWeek = std::move(form); });
}

void OnboardingViewModel::applyHoursFreeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Logged before parsing, so texts that are not recognised are recorded as well. The task is
    // detached: the form does not wait for the log entry.
    if (deps_.aiInputLog)
        detach(deps_.aiInputLog->log(u"working_hours"_s, trimmed));
    std::map<int, QList<TimeRange>> parsed;
    if (deps_.availability)
        parsed = deps_.availability->parseAvailability(trimmed);
    // The parser lists every weekday once the text reads as anything; without a single range it said nothing.
    const bool recognised = std::any_of(parsed.begin(), parsed.end(), [](const auto& day) { return !day.second.isEmpty(); });
    if (!recognised) {
        toastService().logWarning(dialogParent(), u"Der Text konnte nicht als Arbeitszeiten erkannt werden."_s);
        return;
    }
    // The target week is replaced as a whole, not merged. The loop fills weekdays 0 to 6, and a
    // day the text gives no ranges for becomes empty, so a text that names one day clears the
    // other six. Other weeks keep their ranges.
    std::map<int, OnboardingDayRanges> form = copyFormHours();
    OnboardingDayRanges week;
    for (int weekday = 0; weekday < 7; ++weekday) {
        const auto found = parsed.find(weekday);
        week[weekday] = found == parsed.end() ? std::vector<TimeRange>()
                                              : std::vector<TimeRange>(found->second.begin(), found->second.end());
    }
    const int target = state().formTextTargetWeek;
    form[target] = std::move(week);
    update([&](OnboardingState& s) { s.formHoursByWeek = std::move(form); });
    // Emitted after the update, when the form already holds the new week.
    emit focusRequested(FocusTarget::hoursText);
}

void OnboardingViewModel::setFormTextTargetWeek(int week)
{
    update([&](OnboardingState& s) { s.formTextTargetWeek = week; });
}

void OnboardingViewModel::setFormRotationWeeks(int weeks)
{
    update([&](OnboardingState& s) {
        // The target week must stay below the number of weeks. Going from 3 weeks to 2 while week
        // 2 is the target moves the target to 1, the last remaining week; a request for 5 weeks
        // becomes 3. formHoursByWeek is left alone, so raising the number again brings hidden
        // ranges back.
        s.formRotationWeeks = std::clamp(weeks, 1, 3);
        s.formTextTargetWeek = std::clamp(s.formTextTargetWeek, 0, s.formRotationWeeks - 1);
    });
}

void OnboardingViewModel::resetHoursForm()
{
    // The free text sits in its text controller, not in the state, so it has to be cleared
    // separately from the fields below.
    textController(Field::workingHoursText)->clear();
    update([](OnboardingState& s) {
        s.formRotationWeeks = 1;
        s.formTextTargetWeek = 0;
        s.formHoursByWeek.clear();
    });
}

void OnboardingViewModel::loadHoursForm()
{
    // Resetting first gives a therapist without a stored plan a blank one-week form, and keeps the
    // previous therapist's ranges and free text from carrying over. The target week is 0
    // afterwards in either case.
    resetHoursForm();
    const auto& plans = state().hoursByTherapist;
    const auto found = plans.find(state().hoursTherapistIndex);
    if (found == plans.end())
        return;
    // Copied out of the state, so the update below does not read through an iterator into the very
    // state it is changing.
    const OnboardingWorkingHours plan = found->second;
    update([&](OnboardingState& s) {
        s.formRotationWeeks = std::clamp(plan.rotationWeeks, 1, 3);
        s.formHoursByWeek = plan.hoursByWeek;
    });
}

void OnboardingViewModel::advanceWorkingHours()
{
    const int index = state().hoursTherapistIndex;
    std::map<int, OnboardingWorkingHours> plans = state().hoursByTherapist;
    const int rotation = state().formRotationWeeks;
    // Copying with the chosen rotation drops the ranges of hidden weeks for good: with a rotation
    // of 1, just week 0 enters the plan.
    OnboardingWorkingHours plan{.rotationWeeks = rotation, .hoursByWeek = copyFormHours(rotation)};
    // Erasing matters when a therapist already had a plan: clearing the form and moving on removes
    // it, so the map holds no empty plans from here.
    if (plan.isEmpty())
        plans.erase(index);
    else
        plans[index] = std::move(plan);
    // The cast to int comes before the subtraction, because an unsigned 0 - 1 would wrap to a huge
    // number. With two therapists, index 0 is not last (0 >= 1 fails) and index 1 is; with none,
    // index 0 counts as last (0 >= -1).
    const bool last = index >= int(state().therapists.size()) - 1;
    update([&](OnboardingState& s) {
        s.hoursByTherapist = std::move(plans);
        s.hoursTherapistIndex = last ? index : index + 1;
    });
    // Must follow the update, since it reads the new index and the new plans. After the last
    // therapist the index stays put, so the form reloads the plan just stored and shows it if the
    // user comes back to the page.
    loadHoursForm();
    if (last)
        next();
}

void OnboardingViewModel::skipWorkingHoursStep()
{
    // Reloading the stored plan is what discards the edits. Plans saved for earlier therapists are
    // kept, and the therapist in turn does not change.
    loadHoursForm();
    next();
}

// ---- patient import -----------------------------------------------------------------------------------------

QCoro::Task<void> OnboardingViewModel::pickImportFile()
{
    // Runs in three stages: pick the file, read it into a table, then let loadMapping() assign its
    // columns. The view model may go away at each wait, so its life is checked again before the
    // state is touched.
    const std::shared_ptr<FilePicker> picker = deps_.filePicker;
    if (!picker)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<PickedImageFile>> picking = picker->pickFile({u"csv"_s, u"xlsx"_s});
    const std::optional<PickedImageFile> picked = co_await std::move(picking);
    if (!alive || isDisposed() || !picked)
        co_return;
    if (!picked->bytes || picked->bytes->isEmpty()) {
        if (dialogParentShown())
            toastService().logError(dialogParent(), u"Datei konnte nicht gelesen werden."_s);
        co_return;
    }
    std::optional<PatientImportTable> table;
    std::exception_ptr failure;
    try {
        QCoro::Task<PatientImportReader::Read> reading = importReader_.read(*picked->bytes, picked->name);
        const PatientImportReader::Read read = co_await std::move(reading);
        // A dropped read ends without a message or a state change, so it does not write over what
        // resetImportFile() has cleared in the meantime.
        if (read.dropped)
            co_return;
        table = read.table;
    } catch (...) {
        // Kept for later, so that the life check comes before the error is handled. The table
        // stays unset in this case.
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        co_return;
    if (failure)
        devLog(u"❌ Import-Datei konnte nicht gelesen werden: "_s + describeError(failure));
    // One branch covers three cases: the read threw, it gave no table, or the table has headers
    // but no rows. Just the error text is set; a file loaded earlier keeps its rows and mapping.
    if (!table || table->rows.isEmpty()) {
        update([](OnboardingState& s) { s.importError = PatientImportService::unreadableTableMessage(); });
        co_return;
    }
    const QStringList headers = table->headers;
    // Rows, headers and phase change together, and the previous file's mapping, result and error
    // go at the same time. mappingLoading is set in the same step because runImport() refuses to
    // start while it is true, which bars an import with the still empty mapping.
    update([&](OnboardingState& s) {
        s.importPhase = OnboardingImportPhase::mapping;
        s.importFileName = picked->name;
        s.importHeaders = table->headers;
        s.importRows.assign(table->rows.begin(), table->rows.end());
        s.importMapping.clear();
        s.mappingLoading = true;
        s.aiMappingUsed = false;
        s.importError.reset();
        s.importResult.reset();
    });
    // The cached preview belongs to the previous file and must not be served for the new rows.
    ++mappingGeneration_;
    QCoro::Task<void> mapping = loadMapping(headers);
    co_await std::move(mapping);
}

QCoro::Task<void> OnboardingViewModel::loadMapping(QStringList headers)
{
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<PatientImportService> service = deps_.patientImport;
    std::optional<PatientImportHeaderMapping> byHeader;
    // The service is asked for a mapping first; without a service, or when it returns none, the
    // header heuristic decides. aiMappingUsed records which of the two supplied the result.
    if (service) {
        QCoro::Task<std::optional<PatientImportHeaderMapping>> asking = service->requestAiMapping(headers);
        byHeader = co_await std::move(asking);
    }
    if (!alive || isDisposed())
        co_return;
    const bool aiUsed = byHeader.has_value();
    if (!byHeader)
        byHeader = PatientImportService::heuristicMapping(headers);
    // The answer is keyed by header text, the stored mapping by column position. With the headers
    // "Name", "Ort", "Name", columns 0 and 2 both receive the field found for "Name". A header
    // missing from the answer gets an entry without a field, so each column has one.
    std::map<int, std::optional<PatientImportField>> mapping;
    for (int column = 0; column < headers.size(); ++column)
        mapping[column] = byHeader->value(headers[column], std::nullopt);
    // Raised before the update, so a listener that asks for the preview while being notified gets
    // one built from the new mapping.
    ++mappingGeneration_;
    update([&](OnboardingState& s) {
        s.importMapping = std::move(mapping);
        s.mappingLoading = false;
        s.aiMappingUsed = aiUsed;
    });
}

PatientImportBuildResult OnboardingViewModel::importPreview() const
{
    // The cache is checked by number alone, not by content. Code that changes the import headers,
    // rows or mapping must therefore raise mappingGeneration_, or this returns the old patients.
    if (previewCache_ && previewCache_->first == mappingGeneration_)
        return previewCache_->second;
    const OnboardingState& s = state();
    PatientImportTable table{.fileName = s.importFileName.value_or(QString()),
                             .headers = s.importHeaders,
                             .rows = QList<QStringList>(s.importRows.begin(), s.importRows.end())};
    PatientImportBuildResult built;
    // Without an import service the result stays empty and is cached too, which makes runImport()
    // stop at its check for patients.
    if (deps_.patientImport)
        built = deps_.patientImport->buildPatients(s.importMapping, s.officeId.value_or(0), table);
    previewCache_ = std::pair{mappingGeneration_, built};
    return built;
}

QCoro::Task<void> OnboardingViewModel::runImport()
{
    const OnboardingState& s = state();
    // These checks come before the first wait. Together with the phase set to importing below,
    // they make a second call during a running import return at once, so patients are not imported
    // twice.
    if (!s.officeId || s.mappingLoading || s.importPhase == OnboardingImportPhase::importing || !deps_.patientImport)
        co_return;
    // The same cached result the page shows, so what is imported matches the preview. It is a
    // copy, which allows moving it into the service without emptying the cache.
    PatientImportBuildResult preview = importPreview();
    if (preview.patients.empty())
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<PatientImportService> service = deps_.patientImport;
    update([](OnboardingState& state) { state.importPhase = OnboardingImportPhase::importing; });
    std::optional<PatientImportResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<PatientImportResult> importing = service->importPatients(std::move(preview));
        result = co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged before the life check, so a failed import leaves a trace even when the wizard has
    // closed meanwhile; nothing of this object is used here.
    if (failure)
        devLog(u"❌ Patienten-Import fehlgeschlagen: "_s + describeError(failure));
    if (!alive || isDisposed())
        co_return;
    if (failure) {
        // Going back to the mapping phase keeps the file, rows and column mapping, so the user can
        // correct the mapping and try again without picking the file anew.
        update([](OnboardingState& state) {
            state.importPhase = OnboardingImportPhase::mapping;
            state.importError = u"Der Import ist fehlgeschlagen. Bitte Zuordnung prüfen und erneut versuchen."_s;
        });
        if (dialogParentShown())
            toastService().logError(dialogParent(), u"Patienten konnten nicht importiert werden."_s);
        co_return;
    }
    update([&](OnboardingState& state) {
        state.importPhase = OnboardingImportPhase::finished;
        state.importResult = result;
    });
}

void OnboardingViewModel::resetImportFile()
{
    // Cancelling stops a read still under way from bringing the file back, and the new number
    // retires the preview of the removed rows.
    importReader_.cancel();
    ++mappingGeneration_;
    update([](OnboardingState& s) {
        s.importPhase = OnboardingImportPhase::idle;
        s.importFileName.reset();
        s.importError.reset();
        s.importResult.reset();
        s.importHeaders.clear();
        s.importRows.clear();
        s.importMapping.clear();
        s.mappingLoading = false;
        s.aiMappingUsed = false;
    });
}

// ---- calendar import ----------------------------------------------------------------------------------------

QCoro::Task<void> OnboardingViewModel::pickCalendarFile()
{
    const std::shared_ptr<FilePicker> picker = deps_.filePicker;
    if (!picker)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::optional<PickedImageFile>> picking = picker->pickFile({u"ics"_s});
    const std::optional<PickedImageFile> picked = co_await std::move(picking);
    if (!alive || isDisposed() || !picked)
        co_return;
    if (!picked->bytes || picked->bytes->isEmpty()) {
        if (dialogParentShown())
            toastService().logError(dialogParent(), u"Datei konnte nicht gelesen werden."_s);
        co_return;
    }
    // From here on, every way out that still finds the view model alive has to switch
    // calendarLoading off again, or the page would stay in its loading state.
    update([](OnboardingState& s) { s.calendarLoading = true; });

    const std::shared_ptr<UniversalEntityService> entities = deps_.entities;
    const std::shared_ptr<CalendarImportService> calendar = deps_.calendarImport;
    CalendarMatchResult result;
    std::vector<Therapist> therapists;
    std::exception_ptr failure;
    try {
        // Throwing inside the try block sends a missing service down the same route as an
        // unreadable file, including the message and the end of the loading state.
        if (!entities || !calendar)
            throw StateError(u"kein Kalender-Import verfügbar"_s);
        QCoro::Task<std::vector<Patient>> loadingPatients = entities->getAll<Patient>();
        std::vector<Patient> patients = co_await std::move(loadingPatients);
        QCoro::Task<std::vector<Therapist>> loadingTherapists = entities->getAll<Therapist>();
        therapists = co_await std::move(loadingTherapists);
        // Deleted patients are removed before matching, so no event is assigned to one. Deleted
        // therapists are removed as well, which keeps them out of calendarTherapistOptions().
        std::erase_if(patients, [](const Patient& patient) { return patient.deleted; });
        std::erase_if(therapists, [](const Therapist& therapist) { return therapist.deleted; });
        result = calendar->matchFromBytes(*picked->bytes, patients);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        devLog(u"❌ Kalender-Datei konnte nicht gelesen werden: "_s + describeError(failure));
    if (!alive || isDisposed())
        co_return;
    if (failure) {
        update([](OnboardingState& s) {
            s.calendarLoading = false;
            s.calendarError = u"Die Datei konnte nicht gelesen werden. "_s + kCalendarHelp;
        });
        co_return;
    }
    existingTherapists_ = std::move(therapists);
    // Without a match and without an unmatched event the file holds nothing to offer. If no event
    // matched but 4 were left over, the file is still accepted, with calendarSkipped at 4.
    if (result.matched.isEmpty() && result.unmatchedCount == 0) {
        update([](OnboardingState& s) {
            s.calendarLoading = false;
            s.calendarError = u"In der Datei wurden keine zukünftigen Termine gefunden. "_s + kCalendarHelp;
        });
        co_return;
    }
    update([&](OnboardingState& s) {
        s.calendarLoading = false;
        s.calendarFileName = picked->name;
        s.calendarMatched.assign(result.matched.begin(), result.matched.end());
        s.calendarSkipped = result.unmatchedCount;
        s.calendarError.reset();
        // The therapist list was just loaded anew, so an earlier index could point to someone
        // else; the choice returns to the first option.
        s.calendarTherapistOptionIndex = 0;
    });
}

void OnboardingViewModel::resetCalendarFile()
{
    // The therapists loaded with the file are not part of the state and stay in
    // existingTherapists_, so the options keep listing them.
    update([](OnboardingState& s) {
        s.calendarLoading = false;
        s.calendarFileName.reset();
        s.calendarMatched.clear();
        s.calendarSkipped = 0;
        s.calendarError.reset();
    });
}

QStringList OnboardingViewModel::calendarTherapistOptions() const
{
    // The chosen index counts through both lists in this order: with two existing therapists and
    // one wizard entry, index 2 means the entry. Names are not skipped when empty or repeated,
    // since that would shift the positions after them.
    QStringList options;
    for (const Therapist& therapist : existingTherapists_)
        options << fullName(therapist.firstName, therapist.lastName);
    for (const OnboardingTherapist& entry : state().therapists)
        options << fullName(entry.firstName, entry.lastName);
    return options;
}

void OnboardingViewModel::setCalendarTherapistOption(int index)
{
    update([&](OnboardingState& s) { s.calendarTherapistOptionIndex = index; });
}

// ---- bank and sender domain ---------------------------------------------------------------------------------

const QStringList& OnboardingViewModel::freeMailDomains()
{
    // Compared as whole strings, so callers lower-case the domain first, and a new entry must be
    // in lower case and without "@". A subdomain of an entry does not match.
    static const QStringList domains{
        u"gmail.com"_s,      u"googlemail.com"_s, u"outlook.com"_s, u"outlook.de"_s, u"hotmail.com"_s,
        u"hotmail.de"_s,     u"live.com"_s,       u"live.de"_s,     u"msn.com"_s,    u"yahoo.com"_s,
        u"yahoo.de"_s,       u"icloud.com"_s,     u"me.com"_s,      u"aol.com"_s,    u"gmx.de"_s,
        u"gmx.net"_s,        u"gmx.at"_s,         u"gmx.ch"_s,      u"web.de"_s,     u"t-online.de"_s,
        u"freenet.de"_s,     u"bluewin.ch"_s,
    };
    return domains;
}

const QStringList& OnboardingViewModel::senderLocalParts()
{
    static const QStringList parts{u"mail"_s, u"info"_s, u"praxis"_s, u"kontakt"_s};
    return parts;
}

QString OnboardingViewModel::exampleSenderAddress()
{
    return u"mail@praxis-beispiel.de"_s;
}

QCoro::Task<void> OnboardingViewModel::startBankConnect()
{
    // Whatever the try block needs is copied into locals first, because the view model may be
    // destroyed during either wait. Its own state is touched again after the life check.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<OfficeService> office = deps_.office;
    const std::shared_ptr<BackendClient> client = deps_.client;
    const std::shared_ptr<UrlLauncher> launcher = deps_.launcher;
    const QString callbackUrl = deps_.bankCallbackUrl;
    update([](OnboardingState& s) { s.bankConnectError.reset(); });
    std::exception_ptr failure;
    try {
        if (!office)
            throw StateError(u"keine Praxis"_s);
        QCoro::Task<qint64> reading = office->getOfficeId();
        const qint64 officeId = co_await std::move(reading);
        Row body{{"office_id", officeId}, {"callback_url", callbackUrl.toStdString()}};
        QCoro::Task<Row> calling = invokeOrThrow(client, u"connect_bank_account"_s, std::move(body));
        const Row data = co_await std::move(calling);
        QString address;
        // The answer's shape is not taken for granted: a missing or non-string webform_url leaves
        // the address empty, and that is treated as a failure.
        if (data.is_object()) {
            const auto found = data.find("webform_url");
            if (found != data.end() && found->is_string())
                address = rowString(*found).trimmed();
        }
        if (address.isEmpty())
            throw StateError(u"Keine WebForm-URL erhalten."_s);
        // Only a web address goes to the browser.
        const QUrl url(address);
        // An address without a scheme has an empty one and is refused, as is a "file:" address.
        // Upper case in the scheme does no harm, because QUrl stores it in lower case.
        if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
            throw StateError(u"Keine gültige WebForm-URL erhalten."_s);
        if (!launcher)
            throw StateError(u"kein Browser verfügbar"_s);
        launcher->open(url, UrlLauncher::Mode::externalApplication);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        devLog(u"❌ Bank-Verbindung im Onboarding fehlgeschlagen: "_s + describeError(failure));
    if (!alive || isDisposed())
        co_return;
    if (failure) {
        update([](OnboardingState& s) {
            s.bankConnectError =
                u"Die Bank-Verbindung konnte nicht gestartet werden. Du kannst sie später unter Praxis → Rechnungsdaten nachholen."_s;
        });
        co_return;
    }
    // Says that the sign-in form was handed to the launcher without an exception, not that the
    // bank is connected; that happens in the browser afterwards.
    update([](OnboardingState& s) { s.bankConnectStarted = true; });
}

QCoro::Task<void> OnboardingViewModel::startDomainConnect()
{
    const QString address = fieldText(Field::senderLocalPart).trimmed().toLower();
    const int at = address.indexOf(u'@');
    const QString domain = at > 0 ? address.mid(at + 1) : QString();
    if (at <= 0 || !domain.contains(u'.')) {
        update([](OnboardingState& s) {
            s.domainError = u"Bitte eine gültige E-Mail-Adresse angeben (z. B. "_s + exampleSenderAddress() + u")."_s;
        });
        co_return;
    }
    if (freeMailDomains().contains(domain)) {
        update([&](OnboardingState& s) {
            s.domainError = u"Für den Versand von der eigenen Adresse braucht es eine eigene Domain — Adressen von Freemail-Anbietern (z. B. "_s
                            + domain + u") lassen sich nicht verbinden."_s;
        });
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<OfficeService> office = deps_.office;
    const std::shared_ptr<BackendClient> client = deps_.client;
    update([](OnboardingState& s) {
        s.domainConnecting = true;
        s.domainError.reset();
    });
    std::vector<Row> records;
    std::exception_ptr failure;
    try {
        if (!office)
            throw StateError(u"keine Praxis"_s);
        QCoro::Task<qint64> reading = office->getOfficeId();
        const qint64 officeId = co_await std::move(reading);
        Row body{{"office_id", officeId}, {"domain", domain.toStdString()}};
        QCoro::Task<Row> calling = invokeOrThrow(client, u"connect_email_domain"_s, std::move(body));
        const Row data = co_await std::move(calling);
        // Entries that are not objects are skipped. An answer without dns_records still counts as
        // connected, with an empty list to show.
        if (data.is_object()) {
            const auto found = data.find("dns_records");
            if (found != data.end() && found->is_array()) {
                for (const Row& record : *found) {
                    if (record.is_object())
                        records.push_back(record);
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        devLog(u"❌ Domain-Verbindung im Onboarding fehlgeschlagen: "_s + describeError(failure));
    if (!alive || isDisposed())
        co_return;
    if (failure) {
        // domainConnected is cleared explicitly, because an earlier attempt with another address
        // may have set it.
        update([](OnboardingState& s) {
            s.domainConnecting = false;
            s.domainConnected = false;
            s.domainError = u"Die Domain konnte nicht verbunden werden. Du kannst das später unter Praxis → Rechnungsdaten nachholen."_s;
        });
        co_return;
    }
    // The sender address becomes the practice e-mail once the domain is connected; a failed
    // attempt leaves that field unchanged.
    setFieldText(Field::email, address);
    update([&](OnboardingState& s) {
        s.domainConnecting = false;
        s.domainConnected = true;
        s.domainDnsRecords = std::move(records);
    });
}

std::optional<QString> OnboardingViewModel::suggestedSenderDomain() const
{
    const QString email = fieldText(Field::email).trimmed().toLower();
    std::optional<QString> mailDomain;
    if (email.contains(u'@'))
        mailDomain = email.mid(email.lastIndexOf(u'@') + 1);
    QString host = fieldText(Field::website).trimmed().toLower();
    if (host.startsWith(u"https://"_s))
        host = host.mid(8);
    else if (host.startsWith(u"http://"_s))
        host = host.mid(7);
    if (host.startsWith(u"www."_s))
        host = host.mid(4);
    if (const int slash = host.indexOf(u'/'); slash >= 0)
        host = host.left(slash);
    const QString candidate = mailDomain && !freeMailDomains().contains(*mailDomain) ? *mailDomain : host;
    if (!candidate.contains(u'.') || freeMailDomains().contains(candidate))
        return std::nullopt;
    return candidate;
}

void OnboardingViewModel::prefillSenderEmail()
{
    // An address already entered is kept, so calling this again does not overwrite the user's
    // input.
    if (!fieldText(Field::senderLocalPart).trimmed().isEmpty())
        return;
    const QString email = fieldText(Field::email).trimmed().toLower();
    if (!email.contains(u'@'))
        return;
    const QString domain = email.mid(email.lastIndexOf(u'@') + 1);
    // Unlike suggestedSenderDomain(), this does not fall back to the website: a free-mail address
    // leaves the field empty, because startDomainConnect() would refuse it.
    if (freeMailDomains().contains(domain) || !domain.contains(u'.'))
        return;
    setFieldText(Field::senderLocalPart, email);
}

void OnboardingViewModel::setSenderLocalPart(const QString& localPart)
{
    const std::optional<QString> domain = suggestedSenderDomain();
    if (!domain)
        return;
    // Replaces the whole field, including an address typed by hand: "info" with the suggestion
    // "praxis-beispiel.de" gives "info@praxis-beispiel.de".
    setFieldText(Field::senderLocalPart, localPart + u'@' + *domain);
    notifyListeners();
}
