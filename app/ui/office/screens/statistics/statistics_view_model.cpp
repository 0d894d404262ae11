/*
 * Feeds the figures of the statistics dashboard. Stream listeners copy each table into a member,
 * most dropping deleted rows first, and then notify; a notification empties the memo before the
 * screen hears of it. The screen then reads the figures, and each read computes its result from
 * the current tables, filters and clock or returns the memoised copy. Filter selections take the
 * same path, which is why a memo key names only the figure and not the selection behind it. Two
 * coroutines, the office position lookup and the custom chart request, wait on the backend and
 * check that the view model still lives before they touch it again.
 */
#include "app/ui/office/screens/statistics/statistics_view_model.h"

#include <algorithm>
#include <exception>

#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/table_query.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::Literals::StringLiterals;

bool StatisticsState::operator==(const StatisticsState& other) const
{
    // The four-iterator form of std::equal compares the lengths as well, so lists of 2 and 3 areas
    // are unequal and neither is read past its end.
    return isLoading == other.isLoading
           && std::equal(painAreas.begin(), painAreas.end(), other.painAreas.begin(), other.painAreas.end(),
                         [](const PainArea& a, const PainArea& b) {
                             return a.id == b.id && a.patientId == b.patientId && a.createdAt == b.createdAt
                                    && a.data == b.data;
                         });
}

QDebug operator<<(QDebug debug, const StatisticsState& state)
{
    // Restores the caller's spacing when the function returns; without it the nospace() below
    // would carry over into whatever is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "StatisticsState(isLoading=" << state.isLoading << ", painAreas=" << state.painAreas.size()
                    << ')';
    return debug;
}

namespace {

// Copies the rows that are not marked deleted, in their given order. Works for a row type with a
// `deleted` member that converts to bool.
template<class T>
std::vector<T> withoutDeleted(const std::vector<T>& rows)
{
    std::vector<T> kept;
    kept.reserve(rows.size());
    for (const T& row : rows) {
        if (!row.deleted)
            kept.push_back(row);
    }
    return kept;
}

// A value of a "plz_geocache" row read through its text form; none when missing or not a number.
std::optional<double> coordinateOf(const Row& row, const char* key)
{
    if (!row.is_object() || !row.contains(key))
        return std::nullopt;
    const Row& value = row.at(key);
    // Strings and numbers go through one parser. 17 significant digits are enough for a double to
    // survive the trip through text unchanged.
    QString text;
    if (value.is_string())
        text = QString::fromStdString(value.get<std::string>());
    else if (value.is_number())
        text = QString::number(value.get<double>(), 'g', 17);
    else
        return std::nullopt;
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

} // namespace

// The base class is initialised first and takes `toasts` before `dependencies` is moved into the
// member; reading it after the move would find it emptied. The subscriptions start in the body,
// when the members they write to already exist.
StatisticsViewModel::StatisticsViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<StatisticsState>(StatisticsState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      chartPrompt_(std::make_shared<TextController>())
{
    listenForAppointments();
    listenForAvailability();
    listenForFinance();
    listenForOffice();
    listenForOperations();
}

StatisticsViewModel::~StatisticsViewModel() = default;

// Local time, because months, days and the year of the figures are cut by the calendar the
// practice sees rather than by UTC.
DateTime StatisticsViewModel::now() const
{
    return DateTime::now(*dependencies_.clock).toLocal();
}

void StatisticsViewModel::notifyListeners()
{
    // Has to come before the base call: listeners read the figures while being notified and would
    // otherwise get the results from before the change.
    memo_.clear();
    ViewModelBase::notifyListeners();
}

void StatisticsViewModel::dispose()
{
    // chartPrompt() hands out the shared controller, so a holder may keep it longer than this view
    // model. Its connections are therefore cut here and not left to its destruction.
    chartPrompt_->disconnect();
    ViewModelBase::dispose();
}

void StatisticsViewModel::listenForAppointments()
{
    listenTo(
        dependencies_.appointments,
        [this](const std::vector<AppointmentWithDetails>& appointments) {
            std::vector<AppointmentWithDetails> kept;
            kept.reserve(appointments.size());
            for (const AppointmentWithDetails& entry : appointments) {
                // A live appointment of a deleted patient is dropped too. Since both lists below
                // are split from what is kept here, "all appointments" in the figures also means
                // without blockers and deleted rows.
                if (!entry.appointment.deleted && !entry.appointment.blocker && !entry.patient.deleted)
                    kept.push_back(entry);
            }
            appointments_ = std::move(kept);
            // Must directly follow the assignment above: the lists point into `appointments_`, and
            // replacing that vector leaves the old pointers dangling. Nothing may read `lists_`
            // between the two lines.
            lists_ = statistics::splitAppointments(appointments_);
            memo_.clear(); // before the state notification below
            // Only the first delivery changes the state. Later ones find isLoading already false
            // and reach the screen through the plain notification below.
            if (state().isLoading)
                setState(StatisticsState{false, {}});
            notifyListeners();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Termine."_s); });
}

void StatisticsViewModel::listenForAvailability()
{
    listenTo(dependencies_.workingHours, [this](const std::vector<TherapistWorkingHour>& rows) {
        workingHours_ = rows;
        notifyListeners();
    });
    listenTo(dependencies_.shifts, [this](const std::vector<TherapistShift>& rows) {
        shifts_ = rows;
        notifyListeners();
    });
    listenTo(dependencies_.absences, [this](const std::vector<TherapistAbsence>& rows) {
        absences_ = rows;
        notifyListeners();
    });
}

void StatisticsViewModel::listenForFinance()
{
    listenTo(dependencies_.invoices, [this](const std::vector<Invoice>& rows) {
        invoices_ = withoutDeleted(rows);
        notifyListeners();
    });
    listenTo(dependencies_.bankTransactions, [this](const std::vector<BankTransaction>& rows) {
        bankTransactions_ = withoutDeleted(rows);
        notifyListeners();
    });
    listenTo(dependencies_.invoiceItems, [this](const std::vector<InvoiceItem>& rows) {
        // Stored as delivered, while the other three tables here lose their deleted rows on
        // arrival.
        invoiceItems_ = rows;
        notifyListeners();
    });
    listenTo(dependencies_.patients, [this](const std::vector<Patient>& rows) {
        patients_ = withoutDeleted(rows);
        notifyListeners();
    });
}

void StatisticsViewModel::listenForOffice()
{
    listenTo(dependencies_.office, [this](const std::optional<Office>& office) {
        // The office row can arrive again for reasons other than its address, so the postal code
        // is compared with the previous one and a lookup starts only when it differs. An office
        // without a code at the start equals the initial none and asks nothing.
        const std::optional<QString> previous = postalCode_;
        postalCode_ = office ? office->zip : std::nullopt;
        schedulingMode_ = officeSchedulingMode(office);
        // Runs on its own, so the listener does not wait for the backend; the lookup sends a
        // second notification once it has a position.
        if (postalCode_ != previous)
            detach(resolveOfficeLocation(postalCode_));
        notifyListeners();
    });
    listenTo(dependencies_.therapists, [this](const std::vector<Therapist>& rows) {
        rotations_.clear();
        std::vector<Therapist> active;
        for (const Therapist& therapist : rows) {
            // Taken before the active check, so inactive and deleted therapists keep an entry in
            // `rotations_` although they are missing from `therapists_`. A therapist without a
            // number of rotation weeks counts as 1.
            if (therapist.id)
                rotations_[*therapist.id] = {int(therapist.rotationWeeks.value_or(1)), therapist.rotationAnchorDate};
            if (therapist.active && !therapist.deleted)
                active.push_back(therapist);
        }
        therapists_ = std::move(active);
        notifyListeners();
    });
}

void StatisticsViewModel::listenForOperations()
{
    listenTo(dependencies_.prescriptions, [this](const std::vector<Prescription>& rows) {
        prescriptions_ = withoutDeleted(rows);
        notifyListeners();
    });
    listenTo(dependencies_.waitlistEntries, [this](const std::vector<WaitlistEntry>& rows) {
        waitlistEntries_ = withoutDeleted(rows);
        notifyListeners();
    });
}

// Looks up the practice's coordinates by postal code. The code is taken by value, because the
// coroutine's frame needs its own copy while it is suspended. A blank code, a missing backend, a
// failed request, an unknown code or an unusable coordinate all end the lookup without touching
// the position held so far.
QCoro::Task<void> StatisticsViewModel::resolveOfficeLocation(std::optional<QString> postalCode)
{
    const QString zip = postalCode.value_or(QString()).trimmed();
    if (zip.isEmpty() || !dependencies_.backend)
        co_return;
    // The token is taken before the wait, while the view model certainly exists, and the client is
    // held in a local so that the request does not depend on the view model's own pointer to it.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<BackendClient> backend = dependencies_.backend;
    std::optional<Row> row;
    try {
        row = co_await backend->from(u"plz_geocache"_s).select(u"latitude,longitude"_s).eq(u"zip"_s, zip.toStdString())
                  .limit(1)
                  .maybeSingle();
    } catch (const std::exception&) {
        co_return; // the map keeps its earlier position
    }
    // The token comes first in the condition: if the view model is gone, isDisposed() would
    // already be a call on a destroyed object.
    if (!alive || isDisposed() || !row)
        co_return;
    const std::optional<double> latitude = coordinateOf(*row, "latitude");
    const std::optional<double> longitude = coordinateOf(*row, "longitude");
    // A latitude without a longitude is of no use, so the position changes as a pair or not at
    // all.
    if (!latitude || !longitude)
        co_return;
    officeLocation_ = std::pair{*latitude, *longitude};
    notifyListeners();
}

void StatisticsViewModel::selectTimeRange(std::optional<StatisticsTimeRange> range)
{
    filters_.timeRange = range;
    notifyListeners();
}

void StatisticsViewModel::selectGender(std::optional<StatisticsGender> gender)
{
    filters_.gender = gender;
    notifyListeners();
}

void StatisticsViewModel::selectAgeGroup(std::optional<StatisticsAgeGroup> group)
{
    filters_.ageGroup = group;
    notifyListeners();
}

void StatisticsViewModel::selectOperationsTimeRange(StatisticsTimeRange range)
{
    operationsTimeRange_ = range;
    notifyListeners();
}

void StatisticsViewModel::selectFinanceTimeRange(FinanceTimeRange range)
{
    financeTimeRange_ = range;
    notifyListeners();
}

QString StatisticsViewModel::selectedTimeRangeLabel() const
{
    // No selection reads the same as the explicit "all" choice, here and in the two labels below.
    return label(filters_.timeRange.value_or(StatisticsTimeRange::all));
}

QString StatisticsViewModel::selectedGenderLabel() const
{
    return label(filters_.gender.value_or(StatisticsGender::all));
}

QString StatisticsViewModel::selectedAgeGroupLabel() const
{
    return label(filters_.ageGroup.value_or(StatisticsAgeGroup::all));
}

QString StatisticsViewModel::formatEuro(qint64 cents) const
{
    return statistics::formatEuro(cents);
}

// The key has to be unique to one figure and one result type, since std::any_cast throws when the
// stored type differs. Computing may add helper entries such as "_financeInputs" to the same map,
// so the result is inserted only afterwards and no iterator is held across the call. If computing
// throws, nothing is stored and the next read tries again.
template<class F>
auto StatisticsViewModel::memo(const std::string& key, F&& compute) -> decltype(compute())
{
    using Value = decltype(compute());
    if (const auto cached = memo_.find(key); cached != memo_.end())
        return std::any_cast<const Value&>(cached->second);
    Value value = compute();
    memo_.emplace(key, value);
    return value;
}

// Returns a reference into the memo to avoid copying the hash for both new-patient figures. It
// survives the insertion of the calling figure, because unordered_map keeps its elements in place
// when it rehashes, but not the next clear; use it within one computation and do not store it.
const QHash<qint64, DateTime>& StatisticsViewModel::firstAppointmentByPatientId()
{
    static const std::string key = "_firstAppointmentByPatientId";
    auto cached = memo_.find(key);
    if (cached == memo_.end())
        cached = memo_.emplace(key, statistics::firstAppointmentByPatientId(lists_.active)).first;
    return std::any_cast<const QHash<qint64, DateTime>&>(cached->second);
}

const FinanceInputs& StatisticsViewModel::financeInputs()
{
    // What the bank transactions assign and when they were booked, shared by the finance figures until the
    // next change.
    static const std::string key = "_financeInputs";
    auto cached = memo_.find(key);
    // Held through a shared pointer because std::any copies and needs a copyable content; copying
    // the pointer is cheap. The memo is the owner, so the returned reference ends with the next
    // clear.
    if (cached == memo_.end())
        cached = memo_.emplace(key, std::make_shared<const FinanceInputs>(invoices_, bankTransactions_)).first;
    return *std::any_cast<const std::shared_ptr<const FinanceInputs>&>(cached->second);
}

// Built anew for each figure and not memoised. It carries pointers to the members instead of
// copies, so it must be used up within the same call, before a listener can replace a vector. Both
// the operations tab's range and the filter bar's range go along.
OperationsInputs StatisticsViewModel::operationsInputs()
{
    OperationsInputs inputs;
    inputs.activeAppointments = &lists_.active;
    inputs.allAppointments = &lists_.all;
    inputs.workingHours = &workingHours_;
    inputs.shifts = &shifts_;
    inputs.absences = &absences_;
    inputs.therapists = &therapists_;
    inputs.rotations = &rotations_;
    inputs.schedulingMode = schedulingMode_;
    inputs.prescriptions = &prescriptions_;
    inputs.waitlistEntries = &waitlistEntries_;
    inputs.operationsTimeRange = operationsTimeRange_;
    inputs.selectedTimeRange = filters_.timeRange;
    if (dependencies_.holidays) {
        // Captures the service and the postal code by value, so the function does not refer back
        // to the view model. Without a service `holidays` stays unset.
        inputs.holidays = [holidays = dependencies_.holidays, postalCode = postalCode_](const DateTime& start,
                                                                                        const DateTime& end) {
            return holidays->holidaysInRange(start, end, postalCode);
        };
    }
    return inputs;
}

std::vector<PainArea> StatisticsViewModel::filteredPainAreas()
{
    return memo("filteredPainAreas", [&] {
        // Pain areas, gender counts, heat points and the e-mail selection all start from this same
        // filter, so they describe the same appointments. The age chart has a filter of its own.
        const DateTime at = now();
        return statistics::filteredPainAreas(statistics::filterAppointmentsForGenderChart(lists_.active, filters_, at));
    });
}

std::vector<std::pair<QString, int>> StatisticsViewModel::newPatientsPerMonth()
{
    // Whichever new-patient figure is read first fills the shared first-appointment hash, and the
    // other one reuses it.
    return memo("newPatientsPerMonth", [&] { return statistics::newPatientsPerMonth(firstAppointmentByPatientId(), now()); });
}

int StatisticsViewModel::newPatientsLast30Days()
{
    return memo("newPatientsLast30Days",
                [&] { return statistics::newPatientsLast30Days(firstAppointmentByPatientId(), now()); });
}

StatisticsGenderDistribution StatisticsViewModel::genderPatientCounts()
{
    return memo("genderPatientCounts", [&] {
        return statistics::genderPatientCounts(statistics::filterAppointmentsForGenderChart(lists_.active, filters_, now()));
    });
}

std::vector<StatisticsAgeDistributionBar> StatisticsViewModel::ageDistributionBars()
{
    return memo("ageDistributionBars", [&] {
        // Read once, so that the filter and the bars use the same instant; two reads around
        // midnight could put a patient with a birthday into different ages.
        const DateTime at = now();
        return statistics::ageDistributionBars(statistics::filterAppointmentsForAgeChart(lists_.active, filters_, at),
                                               filters_.ageGroup, at);
    });
}

std::vector<StatisticsPatientHeatPoint> StatisticsViewModel::patientHeatPoints()
{
    return memo("patientHeatPoints", [&] {
        return statistics::patientHeatPoints(statistics::filterAppointmentsForGenderChart(lists_.active, filters_, now()));
    });
}

std::vector<TherapistUtilization> StatisticsViewModel::therapistUtilizations()
{
    return memo("therapistUtilizations", [&] { return statistics::therapistUtilizations(operationsInputs(), now()); });
}

std::vector<WeeklyUtilizationPoint> StatisticsViewModel::weeklyUtilizationPoints()
{
    return memo("weeklyUtilizationPoints", [&] { return statistics::weeklyUtilizationPoints(operationsInputs(), now()); });
}

PeakHoursData StatisticsViewModel::peakHoursData()
{
    return memo("peakHoursData", [&] { return statistics::peakHoursData(operationsInputs(), now()); });
}

std::vector<std::pair<AppointmentStatus, int>> StatisticsViewModel::appointmentStatusCounts()
{
    return memo("appointmentStatusCounts", [&] { return statistics::appointmentStatusCounts(operationsInputs(), now()); });
}

PrescriptionUtilizationStats StatisticsViewModel::prescriptionUtilization()
{
    return memo("prescriptionUtilization", [&] { return statistics::prescriptionUtilization(operationsInputs(), now()); });
}

WaitlistStatistics StatisticsViewModel::waitlistStatistics()
{
    // Takes the entries directly and not the operations inputs, so neither time range has an
    // effect on it.
    return memo("waitlistStatistics", [&] { return statistics::waitlistStatistics(waitlistEntries_, now()); });
}

StatisticsAmount StatisticsViewModel::openReceivables()
{
    // Needs neither clock nor range: what is open follows from invoices and bank transactions
    // alone. Overdue amounts additionally depend on today.
    return memo("openReceivables", [&] { return statistics::openReceivables(financeInputs()); });
}

StatisticsAmount StatisticsViewModel::overdueReceivables()
{
    return memo("overdueReceivables", [&] { return statistics::overdueReceivables(financeInputs(), now()); });
}

qint64 StatisticsViewModel::paidLast30DaysCents()
{
    return memo("paidLast30DaysCents", [&] { return statistics::paidLast30DaysCents(financeInputs(), now()); });
}

std::optional<qint64> StatisticsViewModel::averagePaymentDays()
{
    return memo("averagePaymentDays", [&] {
        // The selected range enters as a number of months and is not part of the key. That works
        // because selectFinanceTimeRange() clears the memo with its notification.
        return statistics::averagePaymentDays(financeInputs(), financeMonths(financeTimeRange_), now());
    });
}

std::vector<StatisticsSlice> StatisticsViewModel::paymentDurationBuckets()
{
    return memo("paymentDurationBuckets", [&] {
        return statistics::paymentDurationBuckets(financeInputs(), financeMonths(financeTimeRange_), now());
    });
}

std::vector<std::pair<QString, qint64>> StatisticsViewModel::monthlyRevenue()
{
    return memo("monthlyRevenue",
                [&] { return statistics::monthlyRevenue(financeInputs(), financeMonths(financeTimeRange_), now()); });
}

std::vector<StatisticsSlice> StatisticsViewModel::receivablesBreakdown()
{
    return memo("receivablesBreakdown", [&] {
        return statistics::receivablesBreakdown(financeInputs(), financeMonths(financeTimeRange_), now());
    });
}

SmallBusinessUsage StatisticsViewModel::smallBusinessUsage()
{
    return memo("smallBusinessUsage", [&] {
        // The year comes from local time: at 23:30 UTC on 31 December a practice one hour ahead is
        // already at 00:30 on 1 January, and the new year is counted.
        return smallBusinessUsageForYear(appointments_, invoiceItems_, invoices_, prescriptions_, now().year());
    });
}

// Sends the prompt to the backend and turns the answer into a chart or a message. An earlier chart
// stays visible during the request and after a failure or an unusable answer; a new chart replaces
// it, and an "unsupported" answer removes it.
QCoro::Task<void> StatisticsViewModel::generateCustomChart()
{
    const QString prompt = chartPrompt_->text().trimmed();
    if (prompt.isEmpty() || generatingChart_)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // Set before the first suspension, so a second call made during the wait returns at the check
    // above.
    generatingChart_ = true;
    customChartMessage_.reset();
    notifyListeners();

    std::optional<QString> failure;
    std::optional<FunctionResponse> response;
    try {
        if (dependencies_.inputLog)
            detach(dependencies_.inputLog->log(u"statistics_custom_chart"_s, prompt));
        // Thrown inside the try so that a missing backend takes the same way as a failed request:
        // the user gets the message and the flag is reset at the end.
        if (!dependencies_.backend)
            throw StateError(u"kein Backend"_s);
        const std::shared_ptr<BackendClient> backend = dependencies_.backend;
        Row body{{"prompt", prompt.toStdString()}};
        response = co_await backend->invoke(u"generate_chart_spec"_s, std::move(body));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive || isDisposed())
        co_return;

    // With no failure the call has returned and `response` is set, so the order of the condition
    // protects the access. A status outside 200 to 299, such as 404, becomes "404" plus the body;
    // that text goes to the log, while the user sees the fixed sentence.
    if (!failure && (response->status < 200 || response->status >= 300))
        failure = QString::number(response->status) + u' ' + QString::fromStdString(response->data.dump());
    if (failure) {
        devLog(u"⚠️ generate_chart_spec fehlgeschlagen: "_s + *failure);
        customChartMessage_ = u"Das Chart konnte nicht erstellt werden — bitte später erneut versuchen."_s;
    } else {
        const Row& data = response->data;
        // Requires the JSON boolean true; the string "true" does not match and falls through to
        // the search for a spec.
        if (data.is_object() && data.contains("unsupported") && data.at("unsupported") == Row(true)) {
            currentChartSpec_.reset();
            // A missing reason becomes a JSON null, fails the string check and ends, like a blank
            // one, in the general sentence below.
            const Row reason = data.value("reason", Row());
            const QString text = reason.is_string() ? QString::fromStdString(reason.get<std::string>()).trimmed() : QString();
            customChartMessage_ =
                text.isEmpty() ? u"Dazu lässt sich aus den Praxisdaten kein Chart bauen — bitte anders formulieren."_s : text;
        } else {
            // Stays none when the answer has no "spec" object or fromJson() cannot read it; both
            // give the same message.
            std::optional<CustomChartSpec> spec;
            if (data.is_object() && data.contains("spec") && data.at("spec").is_object())
                spec = CustomChartSpec::fromJson(data.at("spec"));
            if (spec)
                currentChartSpec_ = std::move(spec);
            else
                customChartMessage_ = u"Die KI-Antwort war nicht verwertbar — bitte noch einmal versuchen."_s;
        }
    }
    generatingChart_ = false;
    // Also drops the memoised chart points, whose key does not tell one spec from another.
    notifyListeners();
}

void StatisticsViewModel::clearCustomChart()
{
    currentChartSpec_.reset();
    customChartMessage_.reset();
    chartPrompt_->setText(QString());
    notifyListeners();
}

std::vector<CustomChartPoint> StatisticsViewModel::customChartData()
{
    // Checked outside the memo, because the computation dereferences the spec.
    if (!currentChartSpec_)
        return {};
    return memo("customChartData", [&] {
        CustomChartInputs inputs;
        inputs.allAppointments = &lists_.all;
        inputs.activeAppointments = &lists_.active;
        inputs.patients = &patients_;
        inputs.invoices = &invoices_;
        inputs.prescriptions = &prescriptions_;
        inputs.operationsTimeRange = operationsTimeRange_;
        return statistics::customChartData(*currentChartSpec_, inputs, now());
    });
}

std::vector<Patient> StatisticsViewModel::selectedPatientsForDirectEmail()
{
    return memo("selectedPatientsForDirectEmail", [&] {
        return statistics::selectedPatientsForDirectEmail(
            statistics::filterAppointmentsForGenderChart(lists_.active, filters_, now()));
    });
}

std::vector<qint64> StatisticsViewModel::selectedPatientIdsForDirectEmail()
{
    std::vector<qint64> ids;
    // Keeps the order of the e-mail list and relies on each selected patient having an id.
    for (const Patient& patient : selectedPatientsForDirectEmail())
        ids.push_back(*patient.id);
    return ids;
}
