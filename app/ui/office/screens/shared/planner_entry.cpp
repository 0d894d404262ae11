/*
 * Leads from a patient to the fitting planner page. openTerminplannerForPatient loads
 * prescriptions and invoices, narrows them to the patient's active prescriptions, picks one by
 * therapy type and opens one of three routes, depending on the options and on whether one was
 * found. Before the appointment finder opens, ensurePrescriptionTreatments asks for treatments a
 * prescription lacks and stores them. Both are coroutines that wait on loads and dialogs, so they
 * hold the widget in a QPointer and test it again before using it. A separate process-wide string
 * holds the entry source.
 */
#include "app/ui/office/screens/shared/planner_entry.h"

#include <algorithm>
#include <map>

#include <QPointer>
#include <QWidget>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/data/services/universal/universal_association_service.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/fields/field_multi_select_dialog.h"
#include "app/utils/date_time_formatting.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

bool isOrphan(const Prescription& prescription)
{
    return prescription.type == u"orphan"_s;
}

// The result stays nullopt unless the dialog confirms, which tells a closed dialog from a
// confirmed choice. The arguments are taken by value because the coroutine is suspended while the
// dialog is open.
QCoro::Task<std::optional<std::vector<Treatment>>> chooseWithDialog(QWidget* context, QString title,
                                                                    std::vector<Treatment> offered)
{
    std::optional<std::vector<Treatment>> chosen;
    FieldMultiSelectDialogOptions<Treatment> options;
    options.title = title;
    options.items = QList<Treatment>(offered.begin(), offered.end());
    options.itemLabel = [](const Treatment& treatment) { return treatment.name; };
    options.searchTerms = [](const Treatment& treatment) {
        // A blank short name gives no search term at all instead of an empty one.
        const QString shortName = treatment.shortName.value_or(QString()).trimmed();
        return shortName.isEmpty() ? QStringList{} : QStringList{shortName};
    };
    // The list lives in this frame until the dialog has closed.
    options.onConfirm = [&chosen](const QList<Treatment>& ticked) {
        chosen = std::vector<Treatment>(ticked.begin(), ticked.end());
    };
    co_await FieldMultiSelectDialog<Treatment>::show(context, std::move(options));
    co_return chosen;
}

// Turns a missing reader or a failed read into an empty list, so callers go on with less data
// instead of stopping. `read` is only a reference and has to live until the task is done; the
// callers here await it at once.
template<class T>
QCoro::Task<std::vector<T>> orEmpty(const std::function<QCoro::Task<std::vector<T>>()>& read, QString what)
{
    if (!read)
        co_return {};
    try {
        // The co_await has to stand inside the try, since the reader's exception surfaces there.
        co_return co_await read();
    } catch (...) {
        devLog(u"⚠️ "_s + what + u" für den Terminplaner nicht geladen: "_s + describeError(std::current_exception()));
    }
    co_return {};
}

} // namespace

QString prescriptionTreatmentsQuestion(const PrescriptionWithDetails& prescription)
{
    QString text = u"Welche Behandlungen stehen auf dem "_s
                   + label(appointmentTypeFromValue(prescription.prescription.therapyType)) + u"-Rezept"_s;
    if (prescription.prescription.date)
        text += u" vom "_s + DateTimeFormatting::formattedDate(*prescription.prescription.date);
    return text + u'?';
}

// Gives the prescription back unchanged when it is unsaved, an orphan, already has treatments, or
// when there are no links to write to, nothing to offer or nothing chosen. Otherwise it stores the
// choice and returns a copy that carries it.
QCoro::Task<PrescriptionWithDetails> ensurePrescriptionTreatments(QWidget* contextWidget,
                                                                  PrescriptionWithDetails prescription,
                                                                  PlannerEntryDependencies dependencies)
{
    const QPointer<QWidget> context(contextWidget);
    if (!prescription.prescription.id || isOrphan(prescription.prescription) || !prescription.treatments.empty()
        || !dependencies.links)
        co_return prescription;
    // A failed load counts as no treatments, so nothing is offered and no dialog opens.
    const std::vector<Treatment> all = co_await orEmpty(dependencies.treatments, u"Behandlungen"_s);
    QList<Treatment> live;
    for (const Treatment& treatment : all) {
        if (!treatment.deleted)
            live.append(treatment);
    }
    QList<Treatment> offered
        = selectableTreatments(treatmentsForTherapyType(live, appointmentTypeFromValue(prescription.prescription.therapyType)));
    // Sorts by name regardless of case; the stable sort leaves equal names in their earlier order.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const Treatment& a, const Treatment& b) { return a.name.toLower() < b.name.toLower(); });
    // The widget may have been destroyed during the load, and the dialog needs it as its context.
    if (offered.isEmpty() || !context)
        co_return prescription;
    const auto choose = dependencies.chooseTreatments ? dependencies.chooseTreatments : chooseWithDialog;
    const std::optional<std::vector<Treatment>> chosen
        = co_await choose(context.data(), prescriptionTreatmentsQuestion(prescription),
                          std::vector<Treatment>(offered.begin(), offered.end()));
    if (!chosen || chosen->empty())
        co_return prescription;
    // Each chosen treatment gets the prescription's number of appointments as its count: 6
    // appointments give 6. A missing, zero or negative number counts as 1.
    const qint64 number = prescription.prescription.numberOfAppointments.value_or(0);
    const qint64 count = number > 0 ? number : 1;
    std::vector<qint64> ids;
    std::map<qint64, Row> extra;
    std::map<qint64, qint64> counts;
    for (const Treatment& treatment : *chosen) {
        // A link needs an id on both sides, so a treatment without one is not linked.
        if (!treatment.id)
            continue;
        ids.push_back(*treatment.id);
        extra[*treatment.id] = Row{{"count", count}};
        // The same count goes into the link row and into this map, so the returned copy matches
        // what was stored without reading it again.
        counts[*treatment.id] = count;
    }
    QCoro::Task<void> linking = dependencies.links->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
        *prescription.prescription.id, std::move(ids), std::move(extra));
    // An error while storing is not caught here but passes to the caller, so the changed copy is
    // returned only after the links are written.
    co_await linking;
    PrescriptionWithDetails::Changes changes{.treatments = *chosen, .treatmentCounts = counts};
    co_return prescription.copyWith(changes);
}

namespace {

QString& plannerEntrySourceSlot()
{
    // Created on first use and shared by the setter and the getter; it is a null string until
    // something is set.
    static QString source;
    return source;
}

} // namespace

void setPlannerEntrySource(QString source)
{
    plannerEntrySourceSlot() = std::move(source);
}

// Reading does not clear the value; it stands until the next set.
QString plannerEntrySource()
{
    return plannerEntrySourceSlot();
}

// Does nothing for a patient without an id. The clock must be set, since it is dereferenced
// untested, while the readers, the therapy type lookup and the navigation may be left out.
QCoro::Task<void> openTerminplannerForPatient(PatientWithDetails patient, QWidget* contextWidget,
                                              TerminplannerOptions options, PlannerEntryDependencies dependencies)
{
    const QPointer<QWidget> context(contextWidget);
    if (!patient.patient.id)
        co_return;
    const qint64 patientId = *patient.patient.id;
    std::vector<PrescriptionWithDetails> own;
    const std::vector<PrescriptionWithDetails> all = co_await orEmpty(dependencies.prescriptions, u"Rezepte"_s);
    for (const PrescriptionWithDetails& prescription : all) {
        if (prescription.prescription.patientId == patientId)
            own.push_back(prescription);
    }
    const std::vector<Invoice> invoices = co_await orEmpty(dependencies.invoices, u"Rechnungen"_s);
    const std::vector<PrescriptionWithDetails> active = findActivePrescriptions(invoices, own, *dependencies.clock);
    // Stays empty without a lookup or when the lookup finds nothing; the first active prescription
    // of any type is then taken.
    std::optional<AppointmentType> type;
    if (dependencies.therapyTypeForTherapist)
        type = co_await dependencies.therapyTypeForTherapist(options.preSelectedTherapistId);
    std::optional<PrescriptionWithDetails> chosen;
    for (const PrescriptionWithDetails& prescription : active) {
        if (!type || appointmentTypeFromValue(prescription.prescription.therapyType) == *type) {
            chosen = prescription;
            break;
        }
    }
    // Several waits lie behind this point, and each route below needs a living widget to navigate
    // from.
    if (!context)
        co_return;
    // Captures by reference, which holds because it is called only within this coroutine, while
    // its frame lives.
    const auto go = [&](PageRouteInfo route) {
        if (dependencies.navigate)
            dependencies.navigate(context.data(), std::move(route));
        else
            navigate(context.data(), std::move(route));
    };
    const auto shared = std::make_shared<const PatientWithDetails>(patient);
    // With neither waitlist weeks nor a start time the wizard gets all active prescriptions,
    // whatever their type; `chosen` plays no part.
    if (!options.waitlistWeeks && !options.preSelectedStart) {
        QList<RouteObject<PrescriptionWithDetails>> objects;
        for (const PrescriptionWithDetails& prescription : active)
            objects << std::make_shared<const PrescriptionWithDetails>(prescription);
        go(PatientWizardRoute({.patient = shared, .activePrescriptions = objects}));
        co_return;
    }
    if (!chosen) {
        // No active prescription fits, so the start, therapist, availability and waitlist data
        // travel on as fallback values.
        go(PrescriptionDetailRoute({.patient = shared,
                                    .showAppointmentsWithoutPrescriptionFallback = true,
                                    .fallbackPreSelectedStart = options.preSelectedStart,
                                    .fallbackPreSelectedTherapistId = options.preSelectedTherapistId,
                                    .fallbackInitialAvailability = options.initialAvailability,
                                    .fallbackWaitlistWeeks = options.waitlistWeeks,
                                    .fallbackWaitlistEntryId = options.waitlistEntryId}));
        co_return;
    }
    // Goes through every active prescription, not just the chosen one, so several questions may
    // follow one another. The widget is tested after each, as it can vanish while a dialog is
    // open.
    for (const PrescriptionWithDetails& prescription : active) {
        const PrescriptionWithDetails ensured = co_await ensurePrescriptionTreatments(context.data(), prescription, dependencies);
        if (!context)
            co_return;
        // Swaps in the completed copy, so that the finder receives the treatments just chosen.
        if (ensured.prescription.id == chosen->prescription.id)
            chosen = ensured;
    }
    // The waitlist weeks steer two opposite flags: with weeks set, the prescription step is not
    // marked as skipped and the first suggestion is confirmed automatically; with only a start
    // time it is the other way round.
    go(AddAppointmentFinderRoute({
        .selectedPatient = shared,
        .selectedPrescription = std::make_shared<const PrescriptionWithDetails>(*chosen),
        .preSelectedStart = options.preSelectedStart,
        .preSelectedTherapistId = options.preSelectedTherapistId,
        .initialAvailability = options.initialAvailability,
        .prescriptionStepSkipped = !options.waitlistWeeks.has_value(),
        .initialShowWeeks = options.waitlistWeeks,
        .autoConfirmFirstSuggestion = options.waitlistWeeks.has_value(),
        .waitlistEntryId = options.waitlistEntryId,
    }));
}
