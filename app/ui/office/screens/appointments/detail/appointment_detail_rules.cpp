/*
 * Works out what the appointment page shows from plain data: neighbours, billing state,
 * prescription state, hints and fee positions. The functions keep no state and change nothing of
 * their caller's; those that depend on the current time take a clock or a moment. The neighbour
 * functions share one path: filter and sort a list, find the current appointment in it, then read
 * the entries beside it. Both fee-position merges run through one template and differ only in how
 * a draft is made from the source.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_rules.h"

#include <algorithm>
#include <set>

#include "app/data/billing/invoice_metadata.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/data/services/appointmentfinder/therapist_role_usage.h"

using namespace Qt::StringLiterals;

namespace appointment_detail {

namespace {

// Compares the start alone, so appointments with equal starts count as equivalent and a stable
// sort leaves them in the order they came in.
bool startsBefore(const AppointmentWithDetails& a, const AppointmentWithDetails& b)
{
    return a.appointment.start.isBefore(b.appointment.start);
}

// Position of the first entry with this id, or -1 when there is no id or no match. Two empty
// optionals compare equal, so a missing id is turned away before the loop.
int indexOf(const std::vector<AppointmentWithDetails>& list, std::optional<qint64> id)
{
    if (!id)
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].appointment.id == id)
            return int(i);
    }
    return -1;
}

AppointmentNeighbours neighboursAt(const std::vector<AppointmentWithDetails>& list, int index)
{
    AppointmentNeighbours neighbours;
    // Without this exit an index of -1 would offer the first entry as the next one, since -1 + 1
    // is 0.
    if (index < 0)
        return neighbours;
    if (index > 0)
        neighbours.previous = list[std::size_t(index - 1)];
    // In a list of three, index 2 has entry 1 before it and nothing after it, because 3 is not
    // less than 3.
    if (std::size_t(index + 1) < list.size())
        neighbours.next = list[std::size_t(index + 1)];
    return neighbours;
}

// Returns the items followed by the additions whose key is new, and how many were added. Existing
// items keep their place and are not checked against each other. With items A and B and additions
// B, C and C the result is A, B, C and a count of 1.
template<class Item>
std::pair<std::vector<ServiceBlockItemDraft>, int> appendNew(const std::vector<ServiceBlockItemDraft>& items,
                                                             const Item& additions,
                                                             ServiceBlockItemDraft (*draftOf)(const typename Item::value_type&))
{
    std::set<QString> keys;
    for (const ServiceBlockItemDraft& item : items)
        keys.insert(item.key());
    std::vector<ServiceBlockItemDraft> merged = items;
    int added = 0;
    for (const auto& addition : additions) {
        ServiceBlockItemDraft draft = draftOf(addition);
        // The insert both tests and records the key, so a repeat within the additions is dropped
        // as well as one already in the list.
        if (!keys.insert(draft.key()).second)
            continue;
        merged.push_back(std::move(draft));
        ++added;
    }
    return {std::move(merged), added};
}

// A catalog entry comes with a price range's upper value, which becomes the price of the draft;
// the draft starts as not analog.
ServiceBlockItemDraft draftOfEntry(const HeilpraktikerCatalogEntry& entry)
{
    return ServiceBlockItemDraft{.type = entry.type,
                                 .code = entry.code,
                                 .name = entry.name,
                                 .priceCents = entry.priceMaxCents,
                                 .isAnalog = false};
}

// Unlike a catalog entry, a block item brings its own price and analog flag, and both are carried
// over.
ServiceBlockItemDraft draftOfBlockItem(const HeilpraktikerServiceBlockItem& item)
{
    return ServiceBlockItemDraft{.type = item.type,
                                 .code = item.code,
                                 .name = item.name,
                                 .priceCents = item.priceCents,
                                 .isAnalog = item.isAnalog};
}

} // namespace

// The current appointment is searched after filtering, so a cancelled or deleted one has no
// position and gets neither neighbours nor a label.
AppointmentNeighbours prescriptionSequence(const std::vector<AppointmentWithDetails>& prescriptionAppointments,
                                           std::optional<qint64> currentId)
{
    std::vector<AppointmentWithDetails> sequence;
    for (const AppointmentWithDetails& entry : prescriptionAppointments) {
        if (!entry.appointment.deleted && !entry.appointment.wasCanceled())
            sequence.push_back(entry);
    }
    std::stable_sort(sequence.begin(), sequence.end(), startsBefore);
    const int index = indexOf(sequence, currentId);
    AppointmentNeighbours neighbours = neighboursAt(sequence, index);
    // The label counts from one and needs at least two appointments: index 1 of 4 reads "2. von 4
    // Terminen".
    if (index >= 0 && sequence.size() >= 2)
        neighbours.label = QString::number(index + 1) + u". von "_s + QString::number(sequence.size()) + u" Terminen"_s;
    return neighbours;
}

std::vector<AppointmentWithDetails> therapistDayAppointments(const std::vector<AppointmentWithDetails>& all,
                                                             qint64 therapistId, const Clock& clock)
{
    // The day is taken in local time and its range is half-open: a start equal to today belongs to
    // it, a start equal to tomorrow does not.
    const DateTime today = DateTime::now(clock).toLocal().dateOnly();
    const DateTime tomorrow = today.addCalendarDays(1);
    std::vector<AppointmentWithDetails> day;
    for (const AppointmentWithDetails& entry : all) {
        const Appointment& appointment = entry.appointment;
        if (appointment.therapistId != therapistId || appointment.deleted || appointment.wasCanceled()
            || appointment.blocker)
            continue;
        if (appointment.start.isBefore(today) || !appointment.start.isBefore(tomorrow))
            continue;
        day.push_back(entry);
    }
    std::stable_sort(day.begin(), day.end(), startsBefore);
    return day;
}

// Relies on the order of the list it is given, as therapistDayAppointments returns it; it neither
// filters nor sorts. Index 2 of 7 ends the label with "3 von 7", and a single appointment gets no
// label.
AppointmentNeighbours therapistDay(const std::vector<AppointmentWithDetails>& dayAppointments,
                                   std::optional<qint64> currentId, const QString& therapistFirstName)
{
    const int index = indexOf(dayAppointments, currentId);
    AppointmentNeighbours neighbours = neighboursAt(dayAppointments, index);
    if (index >= 0 && dayAppointments.size() >= 2)
        neighbours.label = u"Heute: "_s + therapistFirstName.trimmed() + u" · "_s + QString::number(index + 1)
                           + u" von "_s + QString::number(dayAppointments.size());
    return neighbours;
}

// Finds the earliest later appointment in one pass without sorting. Later means strictly after the
// start of the current appointment, not after the present moment, so this also works from an
// appointment in the past.
std::optional<AppointmentWithDetails> nextAppointment(const std::vector<AppointmentWithDetails>& patientAppointments,
                                                      const Appointment& current)
{
    std::optional<AppointmentWithDetails> next;
    for (const AppointmentWithDetails& entry : patientAppointments) {
        const Appointment& appointment = entry.appointment;
        if (appointment.id == current.id || appointment.deleted || appointment.wasCanceled()
            || !appointment.start.isAfter(current.start))
            continue;
        // The first of equal starts stays, as a stable sort would keep it.
        if (!next || appointment.start.isBefore(next->appointment.start))
            next = entry;
    }
    return next;
}

// Compares only id and start, so a change to any other field still counts as the same next
// appointment. Two missing ones are equal.
bool sameNextAppointment(const std::optional<AppointmentWithDetails>& a, const std::optional<AppointmentWithDetails>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // The check above leaves both present or both absent, so testing a is enough before reading b.
    return !a || (a->appointment.id == b->appointment.id && a->appointment.start == b->appointment.start);
}

bool prescriptionBilled(const std::vector<Invoice>& invoices, std::optional<qint64> prescriptionId)
{
    if (!prescriptionId)
        return false;
    return std::any_of(invoices.begin(), invoices.end(), [&](const Invoice& invoice) {
        return invoice.prescriptionId == prescriptionId && invoiceCountsAsBilled(invoice);
    });
}

// Returns the first match in list order. The cheap checks on deletion and type come before the
// metadata is decoded.
std::optional<Invoice> noShowInvoiceFor(const std::vector<Invoice>& invoices, std::optional<qint64> appointmentId)
{
    if (!appointmentId)
        return std::nullopt;
    for (const Invoice& invoice : invoices) {
        if (invoice.deleted || invoice.type != u"no_show"_s)
            continue;
        const InvoiceMetadata metadata = decodeInvoiceMetadata(invoice);
        // An invoice that names several appointments is not taken for this one, even when this one
        // is among them.
        if (metadata.appointmentIds.size() == 1 && metadata.appointmentIds.front() == *appointmentId)
            return invoice;
    }
    return std::nullopt;
}

bool prescriptionComplete(const std::optional<PrescriptionWithDetails>& prescription)
{
    if (!prescription || prescription->prescription.isOrphan())
        return false;
    const Prescription& row = prescription->prescription;
    // Either place of the scan will do, but a text of blanks counts as no scan. The date is
    // required in addition.
    const bool scanned = (row.scanImageUrl && !row.scanImageUrl->trimmed().isEmpty())
                         || (row.scanImagePath && !row.scanImagePath->trimmed().isEmpty());
    return scanned && row.date.has_value();
}

bool prescriptionFull(const std::optional<PrescriptionWithDetails>& prescription)
{
    if (!prescription)
        return false;
    // A missing number is read as 0, and without a positive number there is no limit to reach, so
    // the prescription is not full.
    const qint64 allowed = prescription->prescription.numberOfAppointments.value_or(0);
    if (allowed <= 0)
        return false;
    // Cancelled appointments give their place back: with 6 allowed and 7 rows of which one is
    // cancelled, 6 remain and the prescription is full.
    const auto taking = std::count_if(prescription->appointments.begin(), prescription->appointments.end(),
                                      [](const Appointment& appointment) { return !appointment.wasCanceled(); });
    return taking >= allowed;
}

// Once the prescription is billed nothing is offered for cancelling. Otherwise the start must lie
// strictly after now, which leaves out an appointment that has already begun, and the input order
// is kept.
std::vector<AppointmentWithDetails> futureCancelableAppointments(const std::vector<AppointmentWithDetails>& prescriptionAppointments,
                                                                 bool billed, const Clock& clock)
{
    std::vector<AppointmentWithDetails> cancelable;
    if (billed)
        return cancelable;
    const DateTime now = DateTime::now(clock);
    for (const AppointmentWithDetails& entry : prescriptionAppointments) {
        if (!entry.appointment.wasCanceled() && !entry.appointment.deleted && entry.appointment.start.isAfter(now))
            cancelable.push_back(entry);
    }
    return cancelable;
}

QList<AppointmentType> availableAppointmentTypes(const std::vector<Therapist>& therapists, const QString& currentType)
{
    QList<AppointmentType> types = TherapistRoleUsage::fromTherapists(therapists).appointmentTypes();
    const AppointmentType current = appointmentTypeFromValue(currentType);
    // The current type stays among the choices even when no therapist's role yields it; otherwise
    // the appointment's own type would be absent from the list.
    if (!types.contains(current))
        types.append(current);
    return types;
}

// The order of the checks decides: a therapist session or a patient not yet loaded reports
// nothing, even if the mark is set. After that the mark wins over any signature, and an empty
// signature list counts as missing.
bool anamnesisMissing(bool therapistSession, bool patientLoaded, bool markedMissing,
                      const std::vector<PatientSignature>& signatures)
{
    if (therapistSession || !patientLoaded)
        return false;
    if (markedMissing)
        return true;
    return std::none_of(signatures.begin(), signatures.end(), [](const PatientSignature& signature) {
        return !signature.deleted && signature.documentType == u"anamnese"_s;
    });
}

QList<AppointmentIndicator> overviewIndicators(const AppointmentWithDetails& details, bool prescriptionComplete,
                                               const IndicatorMoment& now)
{
    QList<AppointmentIndicator> shown;
    for (const AppointmentIndicator& indicator : AppointmentIndicators::indicatorsFor(details, now)) {
        // Here continue moves on to the next indicator and so drops this one, while break only
        // leaves the switch and lets it be appended.
        switch (indicator.icon) {
        case AppointmentIndicatorIcon::missingStatus:
        case AppointmentIndicatorIcon::reportMissing:
        case AppointmentIndicatorIcon::anamnesis:
        case AppointmentIndicatorIcon::documents:
            continue;
        case AppointmentIndicatorIcon::prescription:
            if (prescriptionComplete)
                continue;
            break;
        default:
            break;
        }
        shown.append(indicator);
    }
    return shown;
}

// Adds up independent hints. A past planned appointment of one's own with an empty report, one
// counted critical indicator and no anamnesis problem gives 1 + 1 + 1 = 3. The indicators are best
// passed through overviewIndicators first: a missing status, report or anamnesis left among them
// could be counted twice.
int overviewHintCount(const OverviewHintInputs& inputs)
{
    int count = 0;
    for (const AppointmentIndicator& indicator : inputs.indicators) {
        if (indicator.priority != AppointmentIndicatorPriority::critical)
            continue;
        // In a therapist session only indicators the therapist can act on are counted.
        if (inputs.therapistSession && !AppointmentIndicators::isTherapistActionIcon(indicator.icon))
            continue;
        ++count;
    }
    // A past planned appointment without a report counts here and again below for its open status;
    // a completed one counts only here.
    if (inputs.reportEmpty && (inputs.pastPlanned || inputs.completed) && !inputs.foreign)
        ++count;
    if (inputs.pastPlanned && !inputs.foreign)
        ++count;
    if (inputs.anamnesisMissing)
        ++count;
    return count;
}

// Pending consents are left out for therapists: 2 hints and 3 consents give 2 in a therapist
// session and 5 otherwise.
int overviewTabBadgeCount(int hintCount, int pendingConsents, bool therapistSession)
{
    return therapistSession ? hintCount : hintCount + pendingConsents;
}

std::pair<std::vector<ServiceBlockItemDraft>, int> mergeCatalogEntries(const std::vector<ServiceBlockItemDraft>& items,
                                                                       const QList<HeilpraktikerCatalogEntry>& entries)
{
    return appendNew(items, entries, draftOfEntry);
}

std::pair<std::vector<ServiceBlockItemDraft>, int> mergeBlockItems(const std::vector<ServiceBlockItemDraft>& items,
                                                                   const std::vector<HeilpraktikerServiceBlockItem>& blockItems)
{
    return appendNew(items, blockItems, draftOfBlockItem);
}

// Works on its own copy of the list. Deleted items go first, then the rest is ordered by
// sortOrder, with equal values staying in their given order.
std::vector<HeilpraktikerServiceBlockItem> liveBlockItems(std::vector<HeilpraktikerServiceBlockItem> items)
{
    std::erase_if(items, [](const HeilpraktikerServiceBlockItem& item) { return item.deleted; });
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    return items;
}

} // namespace appointment_detail
