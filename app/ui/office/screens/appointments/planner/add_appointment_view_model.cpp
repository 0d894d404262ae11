#include "app/ui/office/screens/appointments/planner/add_appointment_view_model.h"

#include <algorithm>

#include <QSet>

#include "app/data/database/daos/appointment_dao.h"
#include "app/data/database/daos/patient_dao.h"
#include "app/data/database/daos/waitlist_entry_dao.h"
#include "app/data/entities/waitlist_entry.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/appointmentfinder/appointment_finder_preview_service.h"
#include "app/data/services/appointmentfinder/appointment_suggestions_service.h"
#include "app/data/services/appointmentfinder/finder_priority_utils.h"
#include "app/data/services/appointmentfinder/scheduling_utils.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/office/office_id_source.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "platform/prefs/preferences.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

namespace {

using PreviewEvent = TimelineEvent<PreviewCalendarEvent>;

std::optional<AppointmentType> typeOf(const std::optional<PrescriptionWithDetails>& prescription)
{
    if (!prescription)
        return std::nullopt;
    return appointmentTypeFromValue(prescription->prescription.therapyType);
}

std::vector<Therapist> withIds(const std::vector<Therapist>& therapists)
{
    std::vector<Therapist> result;
    for (const Therapist& therapist : therapists) {
        if (therapist.id)
            result.push_back(therapist);
    }
    return result;
}

QList<DateTimeRange> rangesOf(const std::vector<ConfirmedSlot>& confirmed)
{
    QList<DateTimeRange> result;
    for (const ConfirmedSlot& slot : confirmed)
        result.append(slot.range);
    return result;
}

CalendarEntry entryFor(CalendarEntryType type, const DateTimeRange& range, std::optional<qint64> therapist,
                       std::optional<qint64> prescriptionId)
{
    return CalendarEntry{.type = type, .range = range, .therapist = therapist, .prescriptionId = prescriptionId};
}

} // namespace

// What one plan's search needs besides the shared inputs.
struct AddAppointmentViewModel::PlanSearch {
    SearchCadence cadence;
    std::optional<int> duration;
    OwnPairsAndForeign pairs;
    std::vector<Therapist> therapists;
    std::optional<qint64> prescriptionId;
};

AddAppointmentViewModel::AddAppointmentViewModel(Dependencies dependencies, Arguments arguments, QObject* parent)
    : StateViewModel<AddAppointmentState>(AddAppointmentState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      arguments_(std::move(arguments)),
      availability_(std::make_shared<TextController>())
{
    startUp();
}

AddAppointmentViewModel::~AddAppointmentViewModel()
{
    dispose();
}

void AddAppointmentViewModel::startUp()
{
    initialTherapistsByPrescription_ = arguments_.initialTherapistsByPrescription.value_or(std::map<qint64, QList<qint64>>{});
    autoConfirmPending_ = arguments_.autoConfirmFirstSuggestion;
    if (arguments_.initialShowWeeks) {
        initialWeeksGiven_ = true;
        update([&](AddAppointmentState& s) { s.showWeeks = *arguments_.initialShowWeeks; });
    }
    selectPatient(arguments_.selectedPatient);
    if (arguments_.autoConfirmFirstSuggestion) {
        update([](AddAppointmentState& s) { s.selectedAmount = AppointmentsAmount::oneTime; });
    } else if (arguments_.selectedPrescription) {
        if (const std::optional<AppointmentsAmount> amount = remainingAmount(*arguments_.selectedPrescription))
            update([&](AddAppointmentState& s) { s.selectedAmount = amount; });
    }
    if (arguments_.selectedPrescription) {
        update([&](AddAppointmentState& s) {
            for (const Treatment& treatment : arguments_.selectedPrescription->treatments) {
                const bool present = std::ranges::any_of(s.selectedTreatments, [&](const Treatment& t) { return t.id == treatment.id; });
                if (!present)
                    s.selectedTreatments.push_back(treatment);
            }
        });
    }
    update([&](AddAppointmentState& s) { s.selectedPrescription = arguments_.selectedPrescription; });
    applySelectableTherapists();
    applyDurationPreset();
    loadInitialFrequency();
    listenForTherapists();
    listenForOffice();
    listenForTreatments();
    listenForActivePrescriptions();
    connect(availability_.get(), &TextController::textChanged, this, &AddAppointmentViewModel::onAvailabilityTyped);
}

// --- Reading ---

std::vector<Therapist> AddAppointmentViewModel::allTherapists() const
{
    std::vector<Therapist> active;
    for (const TherapistWithDetails& details : allTherapists_) {
        if (details.therapist.active)
            active.push_back(details.therapist);
    }
    return active;
}

std::vector<Therapist> AddAppointmentViewModel::selectableTherapistsFor(const FinderPlan& plan) const
{
    return selectableTherapists(allTherapists(), state().selectedPatient, typeOf(plan.prescription));
}

bool AddAppointmentViewModel::isSingleTherapistPractice() const
{
    std::vector<Therapist> all;
    for (const TherapistWithDetails& details : allTherapists_)
        all.push_back(details.therapist);
    return soleActiveTherapist(all).has_value();
}

std::vector<PrescriptionWithDetails> AddAppointmentViewModel::alternativePrescriptionsFor(const FinderPlan& plan) const
{
    return alternativePrescriptions(openPrescriptions_, plan.prescription);
}

std::vector<FinderColumnPlan> AddAppointmentViewModel::columnPlans() const
{
    const AddAppointmentState& s = state();
    return ::columnPlans(s.plans, s.activePrescriptionId(), s.selectedTherapists, s.selectedDuration);
}

bool AddAppointmentViewModel::showWeekends() const
{
    std::vector<TherapistWithDetails> considered;
    if (const std::optional<Therapist>& selected = state().selectedTherapist) {
        if (selected->id) {
            if (std::optional<TherapistWithDetails> details = therapistDetails(*selected->id))
                considered.push_back(*details);
        }
    } else {
        considered = allTherapists_;
    }
    return showsWeekends(officeShowsWeekends_, considered, schedulingMode_);
}

std::optional<TherapistWithDetails> AddAppointmentViewModel::therapistDetails(qint64 id) const
{
    for (const TherapistWithDetails& details : allTherapists_) {
        if (details.therapist.id == id)
            return details;
    }
    return std::nullopt;
}

// --- Streams ---

void AddAppointmentViewModel::listenForTherapists()
{
    listenTo(
        dependencies_.therapists,
        [this](const std::vector<TherapistWithDetails>& therapists) {
            therapistsLoaded_ = true;
            allTherapists_ = therapists;
            applySelectableTherapists();
            fillPlanDefaults();
            if (arguments_.preSelectedTherapistId && !preSelectedTherapistApplied_) {
                preSelectedTherapistApplied_ = true;
                if (std::optional<TherapistWithDetails> chosen = therapistDetails(*arguments_.preSelectedTherapistId);
                    chosen && chosen->therapist.active)
                    selectTherapist(chosen->therapist);
            }
            std::vector<Therapist> all;
            for (const TherapistWithDetails& details : allTherapists_)
                all.push_back(details.therapist);
            if (const std::optional<Therapist> sole = soleActiveTherapist(all);
                sole && sole->active && state().selectedTherapists.empty())
                selectTherapist(*sole);
            addPreSelectedSlotIfNeeded();
            updateWorkingHours();
            searchAgain();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Therapeuten."_s); });
}

void AddAppointmentViewModel::listenForOffice()
{
    listenTo(
        dependencies_.office,
        [this](const std::optional<Office>& office) {
            if (!office)
                return;
            officeZip_ = office->zip;
            schedulingMode_ = officeSchedulingMode(office);
            officeShowsWeekends_ = office->showWeekends.value_or(false);
            durationPreset_ = appointmentDurationPresetFromValue(office->appointmentDurationPreset);
            update([&](AddAppointmentState& s) { s.slotLength = int(office->slotLength.value_or(60)); });
            officeLoaded_ = true;
            applyDurationPreset();
            addPreSelectedSlotIfNeeded();
            searchAgain();
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Praxisdaten."_s); });
}

void AddAppointmentViewModel::listenForTreatments()
{
    listenTo(
        dependencies_.treatments,
        [this](const std::vector<Treatment>& treatments) {
            update([&](AddAppointmentState& s) { s.treatments = treatments; });
        },
        [this](std::exception_ptr) { toastService().logError(dialogParent(), u"Fehler beim Laden der Behandlungen."_s); });
}

void AddAppointmentViewModel::listenForActivePrescriptions()
{
    const std::optional<qint64> patientId = state().selectedPatient ? state().selectedPatient->id : std::nullopt;
    if (!patientId)
        return;
    listenTo(
        dependencies_.prescriptions,
        [this, patientId](const std::vector<PrescriptionWithDetails>& all) {
            std::vector<PrescriptionWithDetails> own;
            for (const PrescriptionWithDetails& prescription : all) {
                if (prescription.prescription.patientId == *patientId)
                    own.push_back(prescription);
            }
            patientPrescriptions_ = std::move(own);
            updateOpenPrescriptions();
        },
        [](std::exception_ptr) {});
    listenTo(
        dependencies_.invoices,
        [this](const std::vector<Invoice>& invoices) {
            invoices_ = invoices;
            updateOpenPrescriptions();
        },
        [](std::exception_ptr) {});
}

void AddAppointmentViewModel::updateOpenPrescriptions()
{
    if (!patientPrescriptions_ || !invoices_)
        return;
    openPrescriptions_ = findOpenPrescriptions(*invoices_, *patientPrescriptions_, *dependencies_.clock);
    applyActivePrescriptions(firstPerTherapyType(openPrescriptions_));
}

void AddAppointmentViewModel::applyActivePrescriptions(const std::vector<PrescriptionWithDetails>& kept)
{
    const auto newest = [this](const PrescriptionWithDetails& prescription) {
        for (const PrescriptionWithDetails& open : openPrescriptions_) {
            if (open.prescription.id && open.prescription.id == prescription.prescription.id)
                return open;
        }
        return prescription;
    };
    if (!state().selectedPrescription && !kept.empty()) {
        update([&](AddAppointmentState& s) {
            s.selectedPrescription = kept.front();
            if (s.selectedTreatments.empty())
                s.selectedTreatments = kept.front().treatments;
            // As its default plan has it; otherwise the active bar shows no amount while its plan has one.
            if (!s.selectedAmount)
                s.selectedAmount = remainingAmount(kept.front());
        });
        applySelectableTherapists();
        updateWorkingHours();
        searchAgain();
    }
    const std::optional<PrescriptionWithDetails> active = state().selectedPrescription;
    const std::optional<AppointmentType> activeType = typeOf(active);

    std::map<AppointmentType, PrescriptionWithDetails> chosenPerType;
    for (const FinderPlan& plan : state().plans) {
        const bool stillOpen = std::ranges::any_of(openPrescriptions_, [&](const PrescriptionWithDetails& p) {
            return p.prescription.id && p.prescription.id == plan.prescription.prescription.id;
        });
        if (stillOpen)
            chosenPerType.emplace(*typeOf(plan.prescription), plan.prescription);
    }
    std::vector<PrescriptionWithDetails> ordered;
    if (active)
        ordered.push_back(newest(*active));
    for (const PrescriptionWithDetails& prescription : kept) {
        const std::optional<AppointmentType> type = typeOf(prescription);
        if (active && type == activeType)
            continue;
        const auto remembered = chosenPerType.find(*type);
        ordered.push_back(remembered != chosenPerType.end() ? newest(remembered->second) : prescription);
    }
    ordered = applyChosenOrder(std::move(ordered), state().planOrder);

    std::vector<FinderPlan> plans;
    for (const PrescriptionWithDetails& prescription : ordered) {
        const auto existing = std::ranges::find_if(state().plans, [&](const FinderPlan& plan) {
            return plan.prescription.prescription.id == prescription.prescription.id;
        });
        FinderPlan plan = existing != state().plans.end() ? *existing : defaultPlanFor(prescription);
        plan.prescription = prescription;
        plans.push_back(withWizardTherapists(std::move(plan)));
    }
    if (active) {
        const PrescriptionWithDetails refreshed = newest(*active);
        if (!samePrescription(refreshed, *active))
            update([&](AddAppointmentState& s) { s.selectedPrescription = refreshed; });
    }
    const std::optional<qint64> activeId = state().activePrescriptionId();
    int index = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].prescription.prescription.id == activeId) {
            index = int(i);
            break;
        }
    }
    update([&](AddAppointmentState& s) {
        s.plans = plans;
        s.activePlanIndex = index;
    });

    if (plans.empty())
        return;
    const PrescriptionWithDetails& activePlanPrescription = plans[std::size_t(index)].prescription;
    const std::optional<qint64> id = activePlanPrescription.prescription.id;
    if (!id || seededPrescriptionIds_.contains(*id))
        return;
    const std::vector<Therapist> wizard = initialTherapistsFor(activePlanPrescription);
    if (wizard.empty())
        return;
    seededPrescriptionIds_.insert(*id);
    for (const auto& [key, ids] : initialTherapistsByPrescription_)
        seededPrescriptionIds_.insert(key);
    update([&](AddAppointmentState& s) {
        s.selectedTherapists = wizard;
        s.selectedTherapist = wizard.front();
    });
    updateWorkingHours();
    searchAgain();
}

std::vector<Therapist> AddAppointmentViewModel::initialTherapistsFor(const PrescriptionWithDetails& prescription) const
{
    std::vector<Therapist> result;
    if (!prescription.prescription.id)
        return result;
    const auto listed = initialTherapistsByPrescription_.find(*prescription.prescription.id);
    if (listed == initialTherapistsByPrescription_.end())
        return result;
    for (qint64 id : listed->second) {
        if (std::optional<TherapistWithDetails> details = therapistDetails(id))
            result.push_back(details->therapist);
    }
    return result;
}

FinderPlan AddAppointmentViewModel::withWizardTherapists(FinderPlan plan) const
{
    const std::optional<qint64> id = plan.prescription.prescription.id;
    if (id && seededPrescriptionIds_.contains(*id))
        return plan;
    std::vector<Therapist> wizard = initialTherapistsFor(plan.prescription);
    if (!wizard.empty())
        plan.selectedTherapists = std::move(wizard);
    return plan;
}

FinderPlan AddAppointmentViewModel::defaultPlanFor(const PrescriptionWithDetails& prescription) const
{
    std::vector<Therapist> all;
    for (const TherapistWithDetails& details : allTherapists_)
        all.push_back(details.therapist);
    return ::defaultPlanFor(prescription, DefaultPlanInputs{
                                              .wizardTherapists = initialTherapistsFor(prescription),
                                              .patient = state().selectedPatient,
                                              .allTherapists = std::move(all),
                                              .frequency = state().selectedFrequency,
                                              .preset = durationPreset_,
                                              .slotLength = state().slotLength,
                                          });
}

void AddAppointmentViewModel::fillPlanDefaults()
{
    if (state().plans.empty())
        return;
    std::vector<FinderPlan> plans = state().plans;
    for (FinderPlan& plan : plans) {
        if (plan.selectedTherapists.empty())
            plan.selectedTherapists = defaultPlanFor(plan.prescription).selectedTherapists;
    }
    update([&](AddAppointmentState& s) { s.plans = std::move(plans); });
}

void AddAppointmentViewModel::applySelectableTherapists()
{
    const std::vector<Therapist> selectable
        = selectableTherapists(allTherapists(), state().selectedPatient, typeOf(state().selectedPrescription));
    std::vector<Therapist> selection = state().selectedTherapists;
    if (!allTherapists_.empty()) {
        std::vector<Therapist> kept;
        for (const Therapist& chosen : selection) {
            const auto found = std::ranges::find_if(selectable, [&](const Therapist& t) { return t.id == chosen.id; });
            if (found != selectable.end())
                kept.push_back(*found);
        }
        selection = std::move(kept);
        if (selection.empty() && !selectable.empty())
            selection.push_back(selectable.front());
    }
    update([&](AddAppointmentState& s) {
        s.therapists = selectable;
        s.selectedTherapists = selection;
        s.selectedTherapist = selection.empty() ? std::nullopt : std::optional<Therapist>(selection.front());
    });
}

void AddAppointmentViewModel::applyDurationPreset()
{
    const int minutes = resolvePresetDuration(durationPreset_, state().selectedTreatments, state().slotLength);
    update([&](AddAppointmentState& s) { s.selectedDuration = minutes; });
}

void AddAppointmentViewModel::addPreSelectedSlotIfNeeded()
{
    if (!arguments_.preSelectedStart || preSelectedSlotAdded_ || !officeLoaded_ || !state().selectedTherapist)
        return;
    preSelectedSlotAdded_ = true;
    int minutes = state().slotLength;
    if (arguments_.preSelectedMinutes && *arguments_.preSelectedMinutes > 0)
        minutes = *arguments_.preSelectedMinutes;
    else if (state().selectedDuration)
        minutes = *state().selectedDuration;
    const DateTime start = *arguments_.preSelectedStart;
    addToConfirmed(DateTimeRange{start, start.add(std::chrono::minutes(minutes))});
}

void AddAppointmentViewModel::updateWorkingHours()
{
    if (allTherapists_.empty()) {
        if (therapistsLoaded_)
            toastService().logInfo(dialogParent(), u"Keine Therapeuten gefunden."_s);
        return;
    }
    std::vector<TherapistWithDetails> candidates;
    for (const TherapistWithDetails& details : allTherapists_) {
        const bool selected = std::ranges::any_of(state().selectedTherapists, [&](const Therapist& t) {
            return t.id && t.id == details.therapist.id;
        });
        if (selected || state().selectedTherapists.empty())
            candidates.push_back(details);
    }
    if (candidates.empty()) {
        toastService().logBlocked(dialogParent(), u"Keinen passenden Therapeuten gefunden."_s);
        return;
    }
    if (const std::optional<CalendarHours> hours = workingHoursSpan(candidates, schedulingMode_)) {
        update([&](AddAppointmentState& s) {
            s.openingHour = hours->opening;
            s.closingHour = hours->closing;
        });
    }
}

void AddAppointmentViewModel::loadInitialFrequency()
{
    std::optional<QString> stored;
    const std::optional<qint64> patientId = state().selectedPatient ? state().selectedPatient->id : std::nullopt;
    if (patientId && dependencies_.preferences) {
        try {
            stored = dependencies_.preferences->getString(frequencyPreferenceKey(*patientId));
        } catch (...) {
            stored.reset();
        }
    }
    update([&](AddAppointmentState& s) { s.selectedFrequency = frequencyFromName(stored); });
}

void AddAppointmentViewModel::persistFrequency(AppointmentFrequency frequency)
{
    const std::optional<qint64> patientId = state().selectedPatient ? state().selectedPatient->id : std::nullopt;
    if (patientId && dependencies_.preferences)
        dependencies_.preferences->setString(frequencyPreferenceKey(*patientId), frequencyName(frequency));
}

void AddAppointmentViewModel::searchAgain()
{
    if (!disposedPlanner_)
        detach(updateSuggestions());
}

// --- Commands ---

void AddAppointmentViewModel::selectPatient(const PatientWithDetails& patient)
{
    std::optional<Therapist> preferred;
    if (patient.therapist && patient.therapist->active)
        preferred = patient.therapist;
    update([&](AddAppointmentState& s) {
        s.selectedPatient = patient.patient;
        s.selectedTherapist = preferred;
        s.selectedTherapists = preferred ? std::vector<Therapist>{*preferred} : std::vector<Therapist>{};
    });
    applySelectableTherapists();
    const QString text = arguments_.initialAvailability && !arguments_.initialAvailability->isEmpty()
                             ? *arguments_.initialAvailability
                             : patient.patient.availability.value_or(QString());
    availability_->setText(text);
    if (!text.isEmpty()) {
        update([](AddAppointmentState& s) { s.availabilityCommited = true; });
        detach(submitAvailability());
    }
    updateWorkingHours();
    searchAgain();
}

void AddAppointmentViewModel::selectTherapist(const Therapist& therapist)
{
    update([&](AddAppointmentState& s) {
        s.selectedTherapists = {therapist};
        s.selectedTherapist = therapist;
    });
    searchAgain();
}

void AddAppointmentViewModel::toggleTherapist(const Therapist& therapist, bool selected)
{
    update([&](AddAppointmentState& s) {
        std::erase_if(s.selectedTherapists, [&](const Therapist& t) { return t.id == therapist.id; });
        if (selected)
            s.selectedTherapists.push_back(therapist);
        s.selectedTherapist = s.selectedTherapists.empty() ? std::nullopt
                                                           : std::optional<Therapist>(s.selectedTherapists.front());
    });
    searchAgain();
}

void AddAppointmentViewModel::selectTreatment(const Treatment& treatment, bool selected)
{
    update([&](AddAppointmentState& s) {
        const bool present = std::ranges::any_of(s.selectedTreatments, [&](const Treatment& t) { return t.id == treatment.id; });
        if (selected && !present)
            s.selectedTreatments.push_back(treatment);
        else if (!selected)
            std::erase_if(s.selectedTreatments, [&](const Treatment& t) { return t.id == treatment.id; });
    });
    applyDurationPreset();
    searchAgain();
}

void AddAppointmentViewModel::submitIfUncommitted()
{
    if (!state().availabilityCommited && !availability_->text().isEmpty())
        detach(submitAvailability());
}

void AddAppointmentViewModel::selectFrequency(AppointmentFrequency frequency)
{
    update([&](AddAppointmentState& s) { s.selectedFrequency = frequency; });
    persistFrequency(frequency);
    submitIfUncommitted();
    searchAgain();
}

void AddAppointmentViewModel::selectAmount(AppointmentsAmount amount)
{
    update([&](AddAppointmentState& s) { s.selectedAmount = amount; });
    submitIfUncommitted();
    searchAgain();
}

void AddAppointmentViewModel::selectDuration(int minutes)
{
    update([&](AddAppointmentState& s) { s.selectedDuration = minutes; });
    searchAgain();
}

std::optional<FinderPlan> AddAppointmentViewModel::currentActivePlan() const
{
    const AddAppointmentState& s = state();
    if (!s.selectedPrescription)
        return std::nullopt;
    return FinderPlan{
        .prescription = *s.selectedPrescription,
        .selectedTherapists = s.selectedTherapists,
        .selectedFrequency = s.selectedFrequency,
        .selectedAmount = s.selectedAmount,
        .selectedDuration = s.selectedDuration,
        .selectedTreatments = s.selectedTreatments,
    };
}

int AddAppointmentViewModel::resolvePlanIndex(int index, std::optional<qint64> prescriptionId) const
{
    const std::vector<FinderPlan>& plans = state().plans;
    if (prescriptionId) {
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (plans[i].prescription.prescription.id == prescriptionId)
                return int(i);
        }
        return -1;
    }
    return index >= 0 && std::size_t(index) < plans.size() ? index : -1;
}

void AddAppointmentViewModel::activatePlan(int index, std::optional<qint64> prescriptionId)
{
    const int target = resolvePlanIndex(index, prescriptionId);
    if (target < 0 || target == state().activePlanIndex)
        return;
    std::vector<FinderPlan> plans = state().plans;
    const int old = state().activePlanIndex;
    if (const std::optional<FinderPlan> current = currentActivePlan(); current && old >= 0 && std::size_t(old) < plans.size())
        plans[std::size_t(old)] = *current;
    const FinderPlan plan = plans[std::size_t(target)];
    update([&](AddAppointmentState& s) {
        s.selectedPrescription = plan.prescription;
        s.selectedTherapists = plan.selectedTherapists;
        s.selectedTherapist = plan.selectedTherapists.empty() ? std::nullopt
                                                              : std::optional<Therapist>(plan.selectedTherapists.front());
        s.selectedFrequency = plan.selectedFrequency;
        s.selectedAmount = plan.selectedAmount;
        s.selectedDuration = plan.selectedDuration;
        s.selectedTreatments = plan.selectedTreatments;
        s.activePlanIndex = target;
        s.plans = plans;
    });
    applySelectableTherapists();
    updateWorkingHours();
    searchAgain();
}

void AddAppointmentViewModel::switchPlanPrescription(int index, const PrescriptionWithDetails& prescription,
                                                     std::optional<qint64> prescriptionId)
{
    const int target = resolvePlanIndex(index, prescriptionId);
    if (target < 0)
        return;
    std::vector<FinderPlan> plans = state().plans;
    const bool isActive = target == state().activePlanIndex;
    FinderPlan base = plans[std::size_t(target)];
    if (isActive) {
        if (const std::optional<FinderPlan> current = currentActivePlan())
            base = *current;
    }
    const FinderPlan defaults = defaultPlanFor(prescription);
    FinderPlan next{
        .prescription = prescription,
        .selectedTherapists = base.selectedTherapists,
        .selectedFrequency = base.selectedFrequency,
        .selectedAmount = defaults.selectedAmount,
        .selectedDuration = defaults.selectedDuration,
        .selectedTreatments = defaults.selectedTreatments,
    };
    plans[std::size_t(target)] = next;
    update([&](AddAppointmentState& s) {
        s.plans = plans;
        if (!s.planOrder.isEmpty()) {
            s.planOrder.clear();
            for (const FinderPlan& plan : plans) {
                if (plan.prescription.prescription.id)
                    s.planOrder.append(*plan.prescription.prescription.id);
            }
        }
        if (isActive) {
            s.selectedPrescription = next.prescription;
            s.selectedAmount = next.selectedAmount;
            s.selectedDuration = next.selectedDuration;
            s.selectedTreatments = next.selectedTreatments;
        }
    });
    if (isActive)
        applySelectableTherapists();
    searchAgain();
}

void AddAppointmentViewModel::movePlan(int index, int delta, std::optional<qint64> prescriptionId)
{
    const int from = resolvePlanIndex(index, prescriptionId);
    const int to = from + delta;
    if (from < 0 || to < 0 || std::size_t(to) >= state().plans.size())
        return;
    std::vector<FinderPlan> plans = state().plans;
    const int active = state().activePlanIndex;
    if (const std::optional<FinderPlan> current = currentActivePlan(); current && active >= 0 && std::size_t(active) < plans.size())
        plans[std::size_t(active)] = *current;
    FinderPlan moved = plans[std::size_t(from)];
    plans.erase(plans.begin() + from);
    plans.insert(plans.begin() + to, moved);
    const std::optional<qint64> activeId = state().activePrescriptionId();
    int activeIndex = 0;
    QList<qint64> order;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].prescription.prescription.id == activeId)
            activeIndex = int(i);
        if (plans[i].prescription.prescription.id)
            order.append(*plans[i].prescription.prescription.id);
    }
    update([&](AddAppointmentState& s) {
        s.plans = plans;
        s.activePlanIndex = activeIndex;
        s.planOrder = order;
    });
    if (to == 0 && activeIndex != 0)
        activatePlan(0);
    else
        searchAgain();
}

void AddAppointmentViewModel::setPairAppointments(bool pair)
{
    if (pair == state().pairAppointments)
        return;
    update([&](AddAppointmentState& s) { s.pairAppointments = pair; });
    searchAgain();
}

void AddAppointmentViewModel::dismissBanner()
{
    if (bannerDismissed_)
        return;
    bannerDismissed_ = true;
    notifyListeners();
}

void AddAppointmentViewModel::dispose()
{
    if (disposedPlanner_)
        return;
    disposedPlanner_ = true;
    availabilityDebounce_.cancel();
    if (inputLogPending_) {
        inputLogTimer_.cancel();
        inputLogPending_ = false;
        logInput(availability_->text());
    }
    if (availability_)
        availability_->disconnect(this);
    eventStore_.dispose();
    ViewModelBase::dispose();
}

// --- Availability ---

void AddAppointmentViewModel::logInput(const QString& text)
{
    if (dependencies_.inputLog)
        detach(dependencies_.inputLog->log(QString::fromLatin1(kInputLogSource), text));
}

void AddAppointmentViewModel::onAvailabilityTyped()
{
    const QString text = availability_->text();
    if (text == lastParsedText_)
        return;
    availabilityDebounce_.cancel();
    inputLogTimer_.cancel();
    inputLogPending_ = true;
    inputLogTimer_ = dependencies_.scheduler->singleShot(kInputLogDelay, [this, text] {
        inputLogPending_ = false;
        logInput(text);
    });
    if (!text.isEmpty() && dependencies_.needsAi && dependencies_.needsAi(text))
        return;
    availabilityDebounce_ = dependencies_.scheduler->singleShot(kAvailabilityDebounce, [this, text] {
        detach(parseTypedText(text));
    });
}

QCoro::Task<void> AddAppointmentViewModel::parseTypedText(QString text)
{
    const LifeGuard::Token alive = lifeToken();
    lastParsedText_ = text;
    std::optional<QList<DateTimeRange>> items;
    if (!text.isEmpty())
        items = co_await dependencies_.suggestions->fetchAndParseAvailability(text);
    if (!alive || disposedPlanner_)
        co_return;
    update([&](AddAppointmentState& s) { s.availableSlots = items; });
    co_await updateSuggestions();
}

QCoro::Task<void> AddAppointmentViewModel::submitAvailability()
{
    const LifeGuard::Token alive = lifeToken();
    availabilityDebounce_.cancel();
    const QString text = availability_->text();
    update([](AddAppointmentState& s) {
        s.loading = true;
        s.availabilityCommited = true;
    });
    logInput(text);
    bool saved = false;
    const std::optional<qint64> patientId = state().selectedPatient ? state().selectedPatient->id : std::nullopt;
    if (patientId && dependencies_.entities) {
        try {
            Row fields{{"availability", text.toStdString()}};
            saved = co_await dependencies_.entities->updateFields<Patient>(*patientId, std::move(fields));
        } catch (...) {
            saved = false;
        }
    }
    if (!alive)
        co_return;
    if (!saved) {
        toastService().logError(dialogParent(), u"Fehler beim Aktualisieren der Verfügbarkeit. Bitte versuche es erneut."_s);
    } else {
        try {
            // Held here: the local copy is written even when the planner closes meanwhile.
            const std::shared_ptr<PatientDao> patients = dependencies_.patients;
            if (!patients)
                throw StateError(u"no local patient table"_s);
            std::vector<qint64> ids{*patientId};
            const std::vector<Patient> rows = co_await patients->getByIds(std::move(ids));
            if (!rows.empty()) {
                Patient::Changes changes{.availability = text};
                QCoro::Task<void> store = patients->insertOrUpdate(rows.front().copyWith(changes));
                co_await store;
            }
        } catch (...) {
            devLog(u"⚠️ Verfügbarkeit lokal nicht gespeichert: "_s + describeError(std::current_exception()));
        }
        if (!alive)
            co_return;
        update([&](AddAppointmentState& s) {
            if (s.selectedPatient)
                s.selectedPatient = s.selectedPatient->copyWith({.availability = text});
        });
    }
    const std::optional<QList<DateTimeRange>> items = co_await dependencies_.suggestions->fetchAndParseAvailability(text);
    if (!alive || disposedPlanner_)
        co_return;
    update([&](AddAppointmentState& s) {
        s.loading = false;
        s.availableSlots = items;
    });
    co_await updateSuggestions();
}

// --- Suggestions ---

QCoro::Task<PlanFinderResult> AddAppointmentViewModel::computeAvailability(PlanSearch search,
                                                                          std::vector<TherapistMeeting> meetings,
                                                                          std::vector<Appointment> patientAppointments,
                                                                          DateTimeRange window,
                                                                          const BookedByTherapist& booked)
{
    const LifeGuard::Token alive = lifeToken();
    std::vector<TherapistFinderAnswer> answers;
    for (const Therapist& therapist : search.therapists) {
        const qint64 id = *therapist.id;
        TherapistPlanRows rows;
        if (dependencies_.therapistRows) {
            rows = co_await dependencies_.therapistRows(id);
            // The rows come from a throttled stream and may arrive after the planner closed.
            if (!alive || disposedPlanner_)
                co_return PlanFinderResult{};
        }
        const std::optional<TherapistWithDetails> details = therapistDetails(id);
        CalendarEntriesQuery query;
        query.appointmentCount = search.cadence.amount;
        query.timesPerWeek = search.cadence.timesPerWeek;
        query.weekInterval = search.cadence.weekInterval;
        query.durationMinutes = search.duration;
        query.dateRange = window;
        query.patientAppointments = patientAppointments;
        // No availability given means any time the therapist works: the whole window, cut down below by the
        // working hours, absences, meetings and appointments. A text that was given but not understood
        // offers nothing rather than guessing.
        query.patientAvailability = availability_->text().trimmed().isEmpty()
                                        ? QList<DateTimeRange>{window}
                                        : state().availableSlots.value_or(QList<DateTimeRange>{});
        query.confirmedSlots = QList<ConfirmedSlot>(search.pairs.ownPairs.begin(), search.pairs.ownPairs.end());
        if (const auto found = booked.find(id); found != booked.end())
            query.therapistBusy = found->second;
        query.therapistBusy.append(search.pairs.foreignRanges);
        query.absences = rows.absences;
        query.workingHours = rows.workingHours;
        query.shifts = rows.shifts;
        query.meetings = meetings;
        query.postalCode = officeZip_;
        query.includeWeekends = showWeekends();
        if (details) {
            query.rotationAnchor = details->therapist.rotationAnchorDate;
            query.rotationWeeks = int(details->therapist.rotationWeeks.value_or(1));
        }
        query.schedulingMode = schedulingMode_;
        query.slotLength = state().slotLength;
        const QList<CalendarEntry> entries = dependencies_.finder->getCalenderEntries(query);
        answers.push_back(TherapistFinderAnswer{id, std::vector<CalendarEntry>(entries.begin(), entries.end())});
    }
    co_return mergeFinderAnswers(answers, search.prescriptionId);
}

QCoro::Task<void> AddAppointmentViewModel::updateSuggestions(std::optional<int> weeksArgument)
{
    const int weeks = weeksArgument.value_or(state().showWeeks);
    const std::vector<Therapist> therapists = withIds(state().selectedTherapists);
    const std::optional<Patient> patient = state().selectedPatient;
    if (disposedPlanner_ || !patient || !patient->id || therapists.empty())
        co_return;
    const quint64 run = ++searchRun_;
    const LifeGuard::Token alive = lifeToken();
    const auto overtaken = [&] { return !alive || disposedPlanner_ || run != searchRun_; };

    const std::vector<Appointment> patientAppointments
        = co_await dependencies_.appointments->getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(*patient->id, weeks);
    if (overtaken())
        co_return;
    const CalendarHours hours = widenedHours({state().openingHour, state().closingHour}, patientAppointments);
    if (hours != CalendarHours{state().openingHour, state().closingHour}) {
        update([&](AddAppointmentState& s) {
            s.openingHour = hours.opening;
            s.closingHour = hours.closing;
        });
    }
    const std::vector<TherapistMeeting> meetings = co_await first(dependencies_.meetings);
    if (overtaken())
        co_return;
    const DateTime now = DateTime::now(*dependencies_.clock);
    const int mondayDay = now.day() - (now.weekday() - 1);
    const DateTimeRange window{DateTime::local(now.year(), now.month(), mondayDay),
                               DateTime::local(now.year(), now.month(), mondayDay + weeks * 7)};

    const AddAppointmentState chosen = state();
    const std::optional<qint64> activeId = chosen.activePrescriptionId();
    const OwnPairsAndForeign activePairs = ownPairsAndForeignRanges(chosen.confirmedSlots, chosen.plans.size(), activeId);
    PlanSearch activeSearch{
        .cadence = searchCadence(chosen.selectedAmount, chosen.selectedFrequency),
        .duration = chosen.selectedDuration,
        .pairs = activePairs,
        .therapists = therapists,
        .prescriptionId = activeId,
    };
    // Every therapist of every plan in one read: plans sharing a therapist share the rows.
    std::vector<qint64> searchedIds;
    const auto addIds = [&searchedIds](const std::vector<Therapist>& list) {
        for (const Therapist& therapist : list) {
            if (std::ranges::find(searchedIds, *therapist.id) == searchedIds.end())
                searchedIds.push_back(*therapist.id);
        }
    };
    addIds(therapists);
    for (const FinderPlan& plan : chosen.plans) {
        const std::optional<qint64> planId = plan.prescription.prescription.id;
        if (planId && planId != activeId)
            addIds(withIds(plan.selectedTherapists));
    }
    const BookedByTherapist booked
        = co_await dependencies_.appointments->getUpcomingBusyRangesForTherapists(std::move(searchedIds), weeks);
    if (overtaken())
        co_return;
    const PlanFinderResult active = co_await computeAvailability(activeSearch, meetings, patientAppointments, window, booked);
    if (overtaken())
        co_return;
    std::map<qint64, TherapistRanges> availableByPrescription;
    std::map<qint64, TherapistRanges> blockedByPrescription;
    availableByTherapist_ = active.available;
    blockedByTherapist_ = active.blocked;
    if (activeId) {
        availableByPrescription[*activeId] = active.available;
        blockedByPrescription[*activeId] = active.blocked;
    }

    std::vector<CalendarEntry> entries;
    for (CalendarEntry entry : active.entries) {
        if (entry.type == CalendarEntryType::patientNew) {
            entry.prescriptionId.reset();
            for (const PlannerSlot& slot : chosen.confirmedSlots) {
                if (slot.range == entry.range) {
                    entry.prescriptionId = slot.prescriptionId();
                    break;
                }
            }
        }
        entries.push_back(entry);
    }
    QList<DateTimeRange> occupied;
    for (const Appointment& appointment : patientAppointments)
        occupied.append(DateTimeRange{appointment.start, appointment.end});
    for (const PlannerSlot& slot : chosen.confirmedSlots)
        occupied.append(slot.range);
    occupied.append(active.suggested);

    std::vector<PlannerSlot> paired;
    for (const FinderPlan& plan : chosen.plans) {
        const std::optional<qint64> planId = plan.prescription.prescription.id;
        const std::vector<Therapist> planTherapists = withIds(plan.selectedTherapists);
        if (!planId || planId == activeId || planTherapists.empty())
            continue;
        const OwnPairsAndForeign planPairs = ownPairsAndForeignRanges(chosen.confirmedSlots, chosen.plans.size(), planId);
        PlanSearch search{
            .cadence = searchCadence(plan.selectedAmount, plan.selectedFrequency),
            .duration = plan.selectedDuration,
            .pairs = planPairs,
            .therapists = planTherapists,
            .prescriptionId = planId,
        };
        const PlanFinderResult result = co_await computeAvailability(search, meetings, patientAppointments, window, booked);
        if (overtaken())
            co_return;
        availableByPrescription[*planId] = result.available;
        blockedByPrescription[*planId] = result.blocked;

        const int remaining = search.cadence.amount.value_or(0) - int(planPairs.ownPairs.size());
        const int duration = plan.selectedDuration.value_or(chosen.selectedDuration.value_or(60));
        QList<SuggestionPair> pairs;
        if (!chosen.pairAppointments) {
            pairs = standalonePairs(StandaloneRequest{
                .available = result.available,
                .durationMinutes = duration,
                .remaining = remaining,
                .occupied = occupied,
                .suggested = result.suggested,
                .therapists = planTherapists,
            });
        } else {
            PairingRequest request;
            request.availability = result.available;
            for (const ConfirmedSlot& own : planPairs.ownPairs)
                request.confirmedStarts.append(own.range.start);
            request.slotMinutes = duration;
            request.needed = remaining;
            request.occupied = occupied;
            request.candidates = planTherapists;
            request.ownSuggestions = result.suggested;
            request.anchors = active.suggested;
            request.anchors.append(rangesOf(activePairs.ownPairs));
            pairs = pairSuggestions(request);
        }
        for (const SuggestionPair& pair : pairs) {
            paired.push_back(PlannerSlot{pair.slot, pair.therapist, plan.prescription});
            occupied.append(pair.slot);
        }
        for (CalendarEntry entry : result.entries) {
            switch (entry.type) {
            case CalendarEntryType::therapistBlocked:
            case CalendarEntryType::patientAvailable: entries.push_back(entry); break;
            case CalendarEntryType::patientOld: break;
            case CalendarEntryType::patientNew:
                entry.prescriptionId = planId;
                entries.push_back(entry);
                break;
            case CalendarEntryType::appointmentSuggestion:
                entries.push_back(entryFor(CalendarEntryType::patientAvailable, entry.range, entry.therapist, planId));
                break;
            }
        }
        for (const SuggestionPair& pair : pairs)
            entries.push_back(entryFor(CalendarEntryType::appointmentSuggestion, pair.slot, pair.therapist.id, planId));
    }

    availableByPrescription_ = std::move(availableByPrescription);
    blockedByPrescription_ = std::move(blockedByPrescription);
    update([&](AddAppointmentState& s) {
        s.suggestions = active.suggested;
        s.pairedSuggestions = paired;
    });

    const AddAppointmentState& now_ = state();
    const bool therapistFits = !arguments_.preSelectedTherapistId
                               || (now_.selectedTherapist && now_.selectedTherapist->id == arguments_.preSelectedTherapistId);
    if (autoConfirmPending_ && now_.confirmedSlots.empty() && !now_.suggestions.isEmpty()
        && (availability_->text().isEmpty() || now_.availableSlots) && therapistFits) {
        autoConfirmPending_ = false;
        const auto earliest = std::ranges::min_element(now_.suggestions, [](const DateTimeRange& a, const DateTimeRange& b) {
            return a.start.isBefore(b.start);
        });
        addToConfirmed(*earliest);
        co_return;
    }

    publishEvents(entries);

    const int wanted = now_.selectedAmount ? count(*now_.selectedAmount) : 0;
    if (!initialWeeksGiven_ && wanted > now_.suggestions.size() && now_.showWeeks < 50)
        co_await loadMoreWeeks();
}

void AddAppointmentViewModel::publishEvents(const std::vector<CalendarEntry>& entries)
{
    CalendarHoursClip clip(state().openingHour, state().closingHour);
    const auto eventOf = [](const CalendarEntry& clipped) {
        return PreviewEvent{
            .date = clipped.range.start,
            .start = clipped.range.start,
            .end = clipped.range.end,
            .title = {},
            .description = {},
            .payload = PreviewCalendarEvent{clipped.therapist, clipped.type, clipped.prescriptionId},
        };
    };
    std::vector<CalendarEntry> shown;
    shown.reserve(entries.size());
    for (const CalendarEntry& entry : entries) {
        if (std::optional<CalendarEntry> clipped = clip(entry))
            shown.push_back(std::move(*clipped));
    }
    // A search that found what the last one found (the usual repeat) changes nothing: compared in place,
    // without building the event list first.
    const QList<PreviewEvent>& current = eventStore_.events();
    if (qsizetype(shown.size()) == current.size()) {
        qsizetype at = 0;
        while (at < current.size() && current[at] == eventOf(shown[std::size_t(at)]))
            ++at;
        if (at == current.size())
            return;
    }
    QList<PreviewEvent> found;
    found.reserve(qsizetype(shown.size()));
    for (const CalendarEntry& clipped : shown)
        found.append(eventOf(clipped));
    QList<PreviewEvent> next;
    QSet<PreviewEvent> wanted;
    wanted.reserve(found.size());
    next.reserve(found.size());
    for (const PreviewEvent& event : found) {
        const qsizetype before = wanted.size();
        wanted.insert(event);
        if (wanted.size() != before)
            next.append(event);
    }
    const QList<PreviewEvent> stored = eventStore_.events();
    const QSet<PreviewEvent> present(stored.begin(), stored.end());
    for (const PreviewEvent& event : stored) {
        if (!wanted.contains(event))
            eventStore_.remove(event);
    }
    QList<PreviewEvent> added;
    for (const PreviewEvent& event : next) {
        if (!present.contains(event))
            added.append(event);
    }
    eventStore_.addAll(added);
}

QCoro::Task<void> AddAppointmentViewModel::loadMoreWeeks()
{
    const LifeGuard::Token alive = lifeToken();
    const int weeks = state().showWeeks + 20;
    update([&](AddAppointmentState& s) {
        s.showWeeks = weeks;
        s.loading = true;
    });
    const QString text = availability_->text();
    if (!text.isEmpty()) {
        const std::optional<QList<DateTimeRange>> items
            = co_await dependencies_.suggestions->fetchAndParseAvailability(text, weeks);
        if (!alive)
            co_return;
        update([&](AddAppointmentState& s) { s.availableSlots = items; });
    }
    co_await updateSuggestions(weeks);
    if (!alive)
        co_return;
    update([](AddAppointmentState& s) { s.loading = false; });
}

// --- Confirmed slots ---

const FinderPlan* AddAppointmentViewModel::otherPlan(std::optional<qint64> prescriptionId) const
{
    if (!prescriptionId || prescriptionId == state().activePrescriptionId())
        return nullptr;
    for (const FinderPlan& plan : state().plans) {
        if (plan.prescription.prescription.id == prescriptionId)
            return &plan;
    }
    return nullptr;
}

AddAppointmentViewModel::PlanRanges AddAppointmentViewModel::rangesFor(std::optional<qint64> prescriptionId) const
{
    const FinderPlan* plan = otherPlan(prescriptionId);
    if (!plan)
        return PlanRanges{state().selectedTherapists, availableByTherapist_, blockedByTherapist_};
    const auto available = availableByPrescription_.find(*prescriptionId);
    const auto blocked = blockedByPrescription_.find(*prescriptionId);
    return PlanRanges{plan->selectedTherapists,
                      available != availableByPrescription_.end() ? available->second : TherapistRanges{},
                      blocked != blockedByPrescription_.end() ? blocked->second : TherapistRanges{}};
}

std::optional<Therapist> AddAppointmentViewModel::therapistForSlot(const DateTimeRange& range,
                                                                   std::optional<qint64> prescriptionId) const
{
    const PlanRanges plan = rangesFor(prescriptionId);
    return resolveTherapistForSlot(range, plan.therapists, plan.available, plan.blocked);
}

void AddAppointmentViewModel::addToConfirmed(const DateTimeRange& range, std::optional<qint64> prescriptionId)
{
    const FinderPlan* plan = otherPlan(prescriptionId);
    std::optional<Therapist> therapist = therapistForSlot(range, prescriptionId);
    if (!therapist && plan && !plan->selectedTherapists.empty())
        therapist = plan->selectedTherapists.front();
    if (!therapist && !plan)
        therapist = state().selectedTherapist;
    if (!therapist)
        return;
    const std::optional<PrescriptionWithDetails> prescription
        = plan ? std::optional<PrescriptionWithDetails>(plan->prescription) : state().selectedPrescription;
    update([&](AddAppointmentState& s) { s.confirmedSlots.push_back(PlannerSlot{range, *therapist, prescription}); });
    searchAgain();
}

void AddAppointmentViewModel::rescheduleConfirmed(const DateTimeRange& oldRange, const DateTimeRange& newRange)
{
    std::vector<PlannerSlot> items = state().confirmedSlots;
    const auto found = std::ranges::find_if(items, [&](const PlannerSlot& slot) { return slot.range == oldRange; });
    if (found == items.end()) {
        std::optional<Therapist> therapist = therapistForSlot(newRange);
        if (!therapist)
            therapist = state().selectedTherapist;
        if (!therapist)
            return;
        items.push_back(PlannerSlot{newRange, *therapist, state().selectedPrescription});
    } else {
        const PlanRanges plan = rangesFor(found->prescriptionId());
        const std::optional<Therapist> therapist
            = therapistForDroppedSlot(newRange, found->therapist, plan.therapists, plan.available, plan.blocked);
        if (!therapist)
            return;
        *found = PlannerSlot{newRange, *therapist, found->prescription};
    }
    update([&](AddAppointmentState& s) { s.confirmedSlots = std::move(items); });
    searchAgain();
}

void AddAppointmentViewModel::removeFromConfirmed(const DateTimeRange& range)
{
    std::vector<PlannerSlot> items = state().confirmedSlots;
    const auto found = std::ranges::find_if(items, [&](const PlannerSlot& slot) { return slot.range == range; });
    if (found != items.end())
        items.erase(found);
    update([&](AddAppointmentState& s) { s.confirmedSlots = std::move(items); });
    searchAgain();
}

void AddAppointmentViewModel::confirmAll(bool silent)
{
    if (!state().selectedTherapist)
        return;
    update([](AddAppointmentState& s) {
        for (const DateTimeRange& range : s.suggestions)
            s.confirmedSlots.push_back(PlannerSlot{range, *s.selectedTherapist, s.selectedPrescription});
        s.confirmedSlots.insert(s.confirmedSlots.end(), s.pairedSuggestions.begin(), s.pairedSuggestions.end());
    });
    searchAgain();
    if (!silent)
        toastService().logInfo(dialogParent(), u"Terminvorschläge übernommen."_s);
}

// --- Creating the series ---

std::vector<Treatment> AddAppointmentViewModel::treatmentsFor(std::optional<qint64> prescriptionId) const
{
    return ::treatmentsFor(prescriptionId, state().activePrescriptionId(), state().selectedTreatments, state().plans);
}

QCoro::Task<std::optional<PlannerSlot>> AddAppointmentViewModel::findOccupiedSlot(std::vector<PlannerSlot> series)
{
    const LifeGuard::Token alive = lifeToken();
    std::map<qint64, std::vector<Appointment>> loaded;
    for (const PlannerSlot& slot : series) {
        if (!takesPartInOccupancy(slot) || loaded.contains(*slot.therapist.id))
            continue;
        const qint64 id = *slot.therapist.id;
        const std::optional<DateTimeRange> window = occupancyWindow(series, id);
        std::vector<Appointment> rows;
        try {
            rows = co_await dependencies_.appointmentRows->getAppointmentsForTherapistWithinRange(id, window->start,
                                                                                                 window->end);
        } catch (...) {
            devLog(u"⚠️ Belegungsprüfung fehlgeschlagen: "_s + describeError(std::current_exception()));
            rows.clear();
        }
        if (!alive)
            co_return std::nullopt;
        loaded[id] = std::move(rows);
    }
    co_return ::findOccupiedSlot(series, loaded);
}

QCoro::Task<bool> AddAppointmentViewModel::createAppointments()
{
    if (creating_)
        co_return false;
    if (dependencies_.permissions) {
        if (const std::optional<QString> reason = dependencies_.permissions->appointmentTimeChangeBlock(u"Termine erstellen"_s)) {
            toastService().logBlocked(dialogParent(), *reason);
            co_return false;
        }
    }
    if (!state().selectedPatient || !state().selectedPatient->id) {
        toastService().logError(dialogParent(), u"Erstellen der Termine fehlgeschlagen."_s);
        co_return false;
    }
    if (state().confirmedSlots.empty()) {
        toastService().logError(dialogParent(), u"Keine Termine ausgewählt."_s);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    // Busy from the occupancy check on, so a second click while it loads is refused too.
    creating_ = true;
    const std::optional<PlannerSlot> occupied = co_await findOccupiedSlot(state().confirmedSlots);
    if (!alive)
        co_return false;
    if (occupied) {
        creating_ = false;
        toastService().logBlocked(dialogParent(), occupiedSlotMessage(*occupied));
        co_return false;
    }
    notifyListeners();
    bool created = false;
    try {
        co_await dependencies_.scheduler->delay(std::chrono::microseconds(0));
        if (!alive)
            co_return false;
        created = co_await createAppointmentsInternal();
    } catch (...) {
        const QString error = describeError(std::current_exception());
        devLog(u"❌ createAppointments failed: "_s + error);
        if (alive) {
            toastService().logError(dialogParent(),
                                    error.contains(u"Overlapping"_s)
                                        ? u"Termine konnten nicht erstellt werden — mindestens ein Zeitraum ist beim Therapeuten bereits belegt."_s
                                        : u"Termine konnten nicht erstellt werden."_s);
        }
        created = false;
    }
    if (!alive)
        co_return created;
    creating_ = false;
    notifyListeners();
    co_return created;
}

QCoro::Task<bool> AddAppointmentViewModel::createAppointmentsInternal()
{
    const LifeGuard::Token alive = lifeToken();
    const AddAppointmentState chosen = state();
    const qint64 patientId = *chosen.selectedPatient->id;
    const qint64 officeId = co_await dependencies_.officeIds->getOfficeId();
    if (!alive)
        co_return false;
    std::optional<SmallBusinessUsage> usage;
    std::optional<qint64> orphanId;
    const bool needsOrphan = std::ranges::any_of(chosen.confirmedSlots, [](const PlannerSlot& slot) { return !slot.prescription; });
    if (needsOrphan) {
        if (dependencies_.smallBusinessUsage) {
            try {
                usage = co_await dependencies_.smallBusinessUsage();
            } catch (...) {
                devLog(u"⚠️ Kleinunternehmer-Prüfung fehlgeschlagen: "_s + describeError(std::current_exception()));
            }
            if (!alive)
                co_return false;
        }
        std::optional<Prescription> orphan;
        if (dependencies_.orphanPrescription)
            orphan = co_await dependencies_.orphanPrescription(officeId, patientId);
        if (!alive)
            co_return false;
        if (!orphan || !orphan->id)
            throw StateError(u"Orphan prescription could not be created."_s);
        orphanId = orphan->id;
    }
    std::vector<Appointment> rows;
    try {
        rows = seriesRows(chosen.confirmedSlots, patientId, officeId, orphanId);
    } catch (const std::invalid_argument&) {
        throw StateError(u"A slot's therapist has no id."_s);
    }
    std::vector<std::vector<qint64>> treatmentIds
        = seriesTreatmentIds(chosen.confirmedSlots, chosen.activePrescriptionId(), chosen.selectedTreatments, chosen.plans);
    const std::vector<Appointment> created = co_await dependencies_.createSeries(std::move(rows), std::move(treatmentIds));
    if (!alive)
        co_return true;
    // The series is stored: nothing after this point may report it as failed.
    try {
        co_await afterSeriesStored(created, chosen.confirmedSlots, usage);
    } catch (...) {
        devLog(u"⚠️ Nach dem Erstellen der Termine: "_s + describeError(std::current_exception()));
    }
    co_return true;
}

QCoro::Task<void> AddAppointmentViewModel::afterSeriesStored(std::vector<Appointment> created,
                                                             std::vector<PlannerSlot> series,
                                                             std::optional<SmallBusinessUsage> usage)
{
    const LifeGuard::Token alive = lifeToken();
    const Patient patient = *state().selectedPatient;
    const qint64 patientId = *patient.id;
    const auto soft = [](const QString& step) {
        devLog(u"⚠️ "_s + step + u": "_s + describeError(std::current_exception()));
    };

    const std::optional<Therapist> therapist = state().selectedTherapist;
    if (therapist && therapist->id && therapist->id != patient.therapistId) {
        try {
            // Held here: the local copy follows the backend even when the planner closes meanwhile.
            const std::shared_ptr<PatientDao> patients = dependencies_.patients;
            Row fields{{"therapist_id", *therapist->id}};
            const bool updated = co_await dependencies_.entities->updateFields<Patient>(patientId, std::move(fields));
            if (updated && patients) {
                std::vector<qint64> ids{patientId};
                const std::vector<Patient> rows = co_await patients->getByIds(std::move(ids));
                if (!rows.empty()) {
                    Patient::Changes changes{.therapistId = *therapist->id};
                    QCoro::Task<void> store = patients->insertOrUpdate(rows.front().copyWith(changes));
                    co_await store;
                }
            }
        } catch (...) {
            soft(u"Therapeut des Patienten nicht gespeichert"_s);
        }
        if (!alive)
            co_return;
    }
    try {
        if (dependencies_.trackCreated)
            dependencies_.trackCreated(int(created.size()));
    } catch (...) {
        soft(u"Nutzungsereignis nicht gespeichert"_s);
    }
    toastService().logInfo(dialogParent(), createdMessage(qsizetype(created.size())));

    if (usage) {
        const int year = DateTime::now(*dependencies_.clock).toLocal().year();
        const qsizetype unprescribed = unprescribedInYear(created, series, year);
        const qint64 price = appointmentPriceCents(state().selectedTreatments, patient.insuranceType);
        if (const std::optional<QString> warning = smallBusinessWarningMessage(qint64(unprescribed) * price, *usage))
            toastService().logWarning(dialogParent(), *warning);
    }

    if (arguments_.waitlistEntryId) {
        bool deleted = false;
        try {
            deleted = co_await dependencies_.entities->remove<WaitlistEntry>(*arguments_.waitlistEntryId);
        } catch (...) {
            soft(u"Warteeintrag nicht gelöscht"_s);
        }
        if (!alive)
            co_return;
        if (deleted) {
            try {
                if (dependencies_.waitlist) {
                    QCoro::Task<void> removal = dependencies_.waitlist->deleteById(*arguments_.waitlistEntryId);
                    co_await removal;
                }
            } catch (...) {
            }
            if (!alive)
                co_return;
            toastService().logInfo(dialogParent(), u"Warteeintrag gelöscht."_s);
        }
    }

    bool messaging = false;
    try {
        if (dependencies_.messagingEnabled)
            messaging = co_await dependencies_.messagingEnabled();
    } catch (...) {
        soft(u"E-Mail-Einstellung nicht lesbar"_s);
    }
    if (!alive)
        co_return;
    if (messaging && !patient.email.value_or(QString()).trimmed().isEmpty() && dependencies_.mail)
        dependencies_.mail->send(patientId);
}

QCoro::Task<bool> AddAppointmentViewModel::deleteWaitlistEntry()
{
    if (!arguments_.waitlistEntryId)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const qint64 id = *arguments_.waitlistEntryId;
    bool deleted = false;
    try {
        deleted = co_await dependencies_.entities->remove<WaitlistEntry>(id);
    } catch (...) {
        deleted = false;
    }
    if (!alive)
        co_return deleted;
    if (!deleted) {
        toastService().logError(dialogParent(), u"Warteeintrag konnte nicht gelöscht werden."_s);
        co_return false;
    }
    try {
        if (dependencies_.waitlist) {
            QCoro::Task<void> removal = dependencies_.waitlist->deleteById(id);
            co_await removal;
        }
    } catch (...) {
    }
    if (!alive)
        co_return true;
    arguments_.waitlistEntryId.reset();
    update([](AddAppointmentState& s) {
        s.confirmedSlots.clear();
        s.suggestions.clear();
    });
    toastService().logInfo(dialogParent(), u"Warteeintrag gelöscht."_s);
    co_return true;
}
