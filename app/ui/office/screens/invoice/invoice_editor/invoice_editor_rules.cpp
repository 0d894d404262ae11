/*
 * Works out what a draft invoice contains and how it is laid out, from appointments,
 * prescriptions, booked positions and stored invoices passed in by the caller. Each line builder
 * returns its own list, and buildDraftItems joins them in a fixed order. A separate group of
 * searches runs through findReopenableInvoice, which holds the shared conditions for picking up a
 * stored draft. Page layout goes through splitPages for both the real pages and the preview of
 * where a new line lands, so the two agree. Nothing is kept between calls; results depend on the
 * arguments alone.
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/invoice_metadata.h"
#include "app/data/billing/no_show_fee_utils.h"
#include "app/data/billing/small_business.h"

using namespace Qt::StringLiterals;

namespace invoice_editor {

namespace {

QString lowered(const QString& text)
{
    // Makes comparisons ignore case and surrounding blanks, so " Draft " equals "draft". The text
    // compared against must itself be lower case.
    return text.trimmed().toLower();
}

bool isStorno(const Invoice& invoice)
{
    return lowered(invoice.type) == u"storno";
}

std::set<qint64> idSet(const QList<qint64>& ids)
{
    // A set drops order and duplicates, so the id lists 3, 1, 3 and 1, 3 compare as equal.
    return std::set<qint64>(ids.begin(), ids.end());
}

void sortByDescription(std::vector<InvoiceLineDraft>& lines)
{
    // The comparison is case-sensitive, so "Z" sorts before "a". Being stable, the sort keeps
    // lines with equal text in the order they were found, for example one treatment billed at two
    // prices.
    std::stable_sort(lines.begin(), lines.end(), [](const InvoiceLineDraft& a, const InvoiceLineDraft& b) {
        return QString::compare(a.description, b.description) < 0;
    });
}

// Lines merged by key in first-seen order; each occurrence counts one.
struct LineCounter {
    std::vector<InvoiceLineDraft> lines;
    // Holds positions in lines rather than pointers, because a growing vector moves its elements.
    // The positions stay right only while lines is appended to and not sorted or erased from.
    std::map<QString, std::size_t> indexOfKey;

    // Only the first call for a key stores description and price; later ones just raise the
    // quantity. The key must therefore contain everything that is meant to keep two lines apart.
    void add(const QString& key, const QString& description, qint64 unitPriceCents)
    {
        if (const auto found = indexOfKey.find(key); found != indexOfKey.end()) {
            ++lines[found->second].quantity;
            return;
        }
        // The size is read before the push, so it is the index the new line is about to get.
        indexOfKey.emplace(key, lines.size());
        lines.push_back(InvoiceLineDraft{.description = description, .quantity = 1, .unitPriceCents = unitPriceCents});
    }
};

// Up to 6 lines share one page with the totals and the payment QR. Beyond that the first page
// takes firstCapacity lines, later pages 20, and only the last shows totals and QR. With capacity
// 10, 35 lines start pages at 0, 10 and 30. The last page can have no lines: 8 lines at capacity
// 10 all fit the first page, and totals and QR follow on a second.
std::vector<InvoiceEditorPageSpec> splitPages(const std::vector<InvoiceLineDraft>& items, int firstCapacity)
{
    constexpr std::size_t kSinglePageMax = 6;
    constexpr std::size_t kFollowingPageSize = 20;
    std::vector<InvoiceEditorPageSpec> pages;
    if (items.size() <= kSinglePageMax) {
        pages.push_back({0, items, true, true});
        return pages;
    }
    // Keeps the end iterator inside the list when there are fewer lines than the capacity, such as
    // 7 lines at capacity 10.
    const std::size_t first = std::min(items.size(), std::size_t(firstCapacity));
    pages.push_back({0, std::vector<InvoiceLineDraft>(items.begin(), items.begin() + qsizetype(first)), false, false});
    std::size_t start = first;
    // Strictly greater, so exactly 20 remaining lines go onto the closing page instead of being
    // followed by an empty one.
    while (items.size() - start > kFollowingPageSize) {
        pages.push_back({int(start),
                         std::vector<InvoiceLineDraft>(items.begin() + qsizetype(start),
                                                       items.begin() + qsizetype(start + kFollowingPageSize)),
                         false, false});
        start += kFollowingPageSize;
    }
    pages.push_back({int(start), std::vector<InvoiceLineDraft>(items.begin() + qsizetype(start), items.end()), true, true});
    return pages;
}

} // namespace

bool isBillableAppointment(const Appointment& appointment)
{
    if (appointment.deleted || appointment.nonBillable)
        return false;
    const AppointmentStatus status = appointment.appointmentStatus();
    // A cancelled appointment with one of these two statuses is let through because
    // buildNoShowItems may still charge for it.
    const bool plainCancellation = appointment.wasCanceled() && status != AppointmentStatus::didNotShowUp
                                   && status != AppointmentStatus::canceledLate;
    return !plainCancellation;
}

std::vector<AppointmentWithDetails> billableAppointments(const std::vector<AppointmentWithDetails>& appointments)
{
    std::vector<AppointmentWithDetails> result;
    for (const AppointmentWithDetails& a : appointments) {
        if (isBillableAppointment(a.appointment))
            result.push_back(a);
    }
    // Appointments with the same start keep their incoming order. Order matters to the line
    // builders, which read the patient's insurance type from the first element they get.
    std::stable_sort(result.begin(), result.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
        return a.appointment.start < b.appointment.start;
    });
    return result;
}

bool tookPlace(const Appointment& appointment)
{
    // Looks at the status alone; the deleted and non-billable flags are left to
    // isBillableAppointment.
    return !didNotTakePlace(appointment.appointmentStatus());
}

std::optional<Invoice> findReopenableInvoice(const std::vector<Invoice>& invoices,
                                             const std::function<bool(const Invoice&)>& matches)
{
    std::optional<Invoice> best;
    for (const Invoice& invoice : invoices) {
        // The caller's condition is tested last, so conditions that decode invoice metadata run
        // only for actual drafts.
        if (invoice.deleted || isStorno(invoice) || lowered(invoice.status) != u"draft" || !matches(invoice))
            continue;
        // Strictly newer, so of two drafts with equal creation times the one earlier in the list
        // wins.
        if (!best || invoice.createdAt > best->createdAt)
            best = invoice;
    }
    return best;
}

std::optional<Invoice> findExistingInvoice(const std::vector<Invoice>& invoices, qint64 prescriptionId)
{
    return findReopenableInvoice(invoices, [prescriptionId](const Invoice& invoice) {
        return invoice.prescriptionId == prescriptionId;
    });
}

std::optional<Invoice> findExistingInvoiceForAppointments(const std::vector<Invoice>& invoices,
                                                          std::optional<qint64> patientId,
                                                          const QList<qint64>& appointmentIds)
{
    if (!patientId)
        return std::nullopt;
    const std::set<qint64> wanted = idSet(appointmentIds);
    return findReopenableInvoice(invoices, [&](const Invoice& invoice) {
        // Drafts tied to a prescription are left to findExistingInvoice, even if they cover the
        // same appointments.
        if (invoice.patientId != *patientId || invoice.prescriptionId)
            return false;
        // The sets must be equal, not merely overlap: a draft for appointments 1 and 2 is not
        // reopened for appointment 1 alone.
        return idSet(decodeInvoiceMetadata(invoice).appointmentIds) == wanted;
    });
}

// The draft must cover this appointment and nothing else: for id 7, a draft listing 7 and 8 does
// not match.
std::optional<Invoice> findExistingNoShowInvoice(const std::vector<Invoice>& invoices, qint64 appointmentId)
{
    return findReopenableInvoice(invoices, [appointmentId](const Invoice& invoice) {
        return invoice.type == u"no_show"
               && idSet(decodeInvoiceMetadata(invoice).appointmentIds) == std::set<qint64>{appointmentId};
    });
}

std::optional<QString> payerTypeFor(const std::optional<PrescriptionWithDetails>& prescription,
                                    const std::optional<QString>& patientInsuranceType)
{
    if (prescription && prescription->prescription.insuredType)
        return prescription->prescription.insuredType;
    return patientInsuranceType;
}

std::vector<InvoiceLineDraft> buildDefaultItems(const std::vector<AppointmentWithDetails>& tookPlace,
                                                const std::optional<PrescriptionWithDetails>& prescription,
                                                bool noHeilpraktikerItems)
{
    // Without an insured type on the prescription, the first appointment's patient decides the
    // prices of all lines, so the list is expected to belong to one patient.
    const std::optional<QString> payerType =
        payerTypeFor(prescription, tookPlace.empty() ? std::nullopt : tookPlace.front().patient.insuranceType);
    LineCounter counter;
    for (const AppointmentWithDetails& appointment : tookPlace) {
        for (const Treatment& treatment : appointment.treatments) {
            const QString name = treatment.name.trimmed();
            if (name.isEmpty())
                continue;
            const qint64 price = treatmentUnitPriceCents(treatment, payerType);
            // The price is part of the key, so one treatment at 2500 and at 3000 cents gives two
            // lines, while three bookings at 2500 give one line of quantity 3.
            counter.add(name + u'|' + QString::number(price), name, price);
        }
    }
    std::vector<InvoiceLineDraft> lines = std::move(counter.lines);
    sortByDescription(lines);
    // The fallbacks below apply only when appointments took place but none had a named treatment.
    // With no such appointment the result stays empty.
    if (!lines.empty() || tookPlace.empty())
        return lines;
    // Each prescribed treatment is billed once per appointment: 6 appointments and 2 treatments
    // give two lines of quantity 6.
    const qint64 count = qint64(tookPlace.size());
    if (prescription && !prescription->treatments.empty()) {
        for (const Treatment& treatment : prescription->treatments) {
            const QString name = treatment.name.trimmed();
            // Unlike booked treatments, a prescribed one without a name is not skipped but gets a
            // general text, so its price still reaches the invoice.
            lines.push_back({.description = name.isEmpty() ? u"Behandlung"_s : name,
                             .quantity = count,
                             .unitPriceCents = treatmentUnitPriceCents(treatment, payerType)});
        }
        return lines;
    }
    // Puts a line at price 0 on the draft so that the appointments show up at all. It is left out
    // when naturopath positions already stand for the work.
    if (noHeilpraktikerItems)
        lines.push_back({.description = u"Physiotherapeutische Behandlung"_s, .quantity = count, .unitPriceCents = 0});
    return lines;
}

// autocompleteSuggestions compares its catalogue labels with line texts, so a change to this
// format has to be made there as well.
QString heilpraktikerDescription(bool isAnalog, const QString& type, const QString& code, const QString& name)
{
    return (isAnalog ? u"analog "_s : QString()) + type + u' ' + code + u" – "_s + name;
}

std::vector<InvoiceLineDraft> buildAppointmentHeilpraktikerItems(const std::vector<AppointmentHeilpraktikerItem>& rows)
{
    LineCounter counter;
    for (const AppointmentHeilpraktikerItem& row : rows) {
        if (row.deleted)
            continue;
        const QString description = heilpraktikerDescription(row.isAnalog, row.type, row.code, row.name);
        counter.add(description + u'|' + QString::number(row.priceCents), description, row.priceCents);
    }
    // Not sorted, unlike the treatment lines: the order of the booked rows is kept.
    return counter.lines;
}

std::vector<InvoiceLineDraft> buildHomeVisitFeeItems(const std::vector<AppointmentWithDetails>& tookPlace,
                                                     const std::optional<Office>& office)
{
    // A missing office and an office without a fee both count as 0, which yields no line below.
    // Otherwise there is a single line: with 3 home visits among 5 appointments its quantity is 3.
    const qint64 fee = office ? office->homeVisitFeeCents.value_or(0) : 0;
    const qint64 visits = std::count_if(tookPlace.begin(), tookPlace.end(),
                                        [](const AppointmentWithDetails& a) { return a.appointment.homeVisit; });
    if (fee <= 0 || visits == 0)
        return {};
    return {InvoiceLineDraft{.description = u"Hausbesuch-Pauschale"_s, .quantity = visits, .unitPriceCents = fee}};
}

std::vector<InvoiceLineDraft> buildNoShowItems(const std::vector<AppointmentWithDetails>& appointments,
                                               const std::optional<PrescriptionWithDetails>& prescription,
                                               const std::optional<Office>& office)
{
    const std::optional<QString> payerType =
        payerTypeFor(prescription, appointments.empty() ? std::nullopt : appointments.front().patient.insuranceType);
    std::vector<InvoiceLineDraft> lines;
    for (const AppointmentWithDetails& appointment : appointments) {
        if (!appointment.appointment.incursNoShowFee())
            continue;
        const std::optional<qint64> fee =
            noShowFeeCentsForAppointment(appointment, payerType, office ? &*office : nullptr);
        if (!fee || *fee <= 0)
            continue;
        // These lines are not merged, even at equal fees, because each carries the id of its own
        // appointment.
        lines.push_back({.description = noShowInvoiceItemDescription(appointment.appointment.start),
                         .quantity = 1,
                         .unitPriceCents = *fee,
                         .appointmentId = appointment.appointment.id});
    }
    sortByDescription(lines);
    return lines;
}

std::vector<InvoiceLineDraft> buildDraftItems(const std::vector<AppointmentWithDetails>& appointments,
                                              const std::vector<AppointmentHeilpraktikerItem>& heilpraktikerRows,
                                              const std::optional<Office>& office,
                                              const std::optional<PrescriptionWithDetails>& prescription)
{
    std::vector<AppointmentWithDetails> tookPlaceList;
    for (const AppointmentWithDetails& a : appointments) {
        if (tookPlace(a.appointment))
            tookPlaceList.push_back(a);
    }
    // Built before the default items because its emptiness decides their last fallback, though it
    // is appended after them. Deleted rows are already dropped, so a list of only deleted rows
    // counts as empty.
    const std::vector<InvoiceLineDraft> heilpraktiker = buildAppointmentHeilpraktikerItems(heilpraktikerRows);
    std::vector<InvoiceLineDraft> result = buildDefaultItems(tookPlaceList, prescription, heilpraktiker.empty());
    const auto append = [&result](const std::vector<InvoiceLineDraft>& lines) {
        result.insert(result.end(), lines.begin(), lines.end());
    };
    append(heilpraktiker);
    append(buildHomeVisitFeeItems(tookPlaceList, office));
    // Gets the full list, since tookPlaceList has just lost the missed and cancelled appointments
    // that can incur a fee.
    append(buildNoShowItems(appointments, prescription, office));
    return result;
}

std::vector<InvoiceLineDraft> linesOfItems(const std::vector<InvoiceItem>& items)
{
    std::vector<InvoiceLineDraft> lines;
    for (const InvoiceItem& item : items) {
        if (item.deleted)
            continue;
        // The id ties the line to its stored item; lines made by the builders above have none.
        lines.push_back({.id = item.id,
                         .description = item.description,
                         .quantity = item.quantity,
                         .unitPriceCents = item.unitPriceCents,
                         .appointmentId = item.appointmentId});
    }
    return lines;
}

QList<DateTime> resolveServiceDates(const std::optional<QList<DateTime>>& stored, const QList<DateTime>& starts)
{
    // Dates belong to appointments by position only. Once the counts differ they can't be matched
    // up, so the user's list is dropped as a whole.
    if (stored && stored->size() == starts.size())
        return *stored;
    return starts;
}

std::optional<QString> serviceDatesForInvoice(const QList<DateTime>& starts, const std::optional<QList<DateTime>>& stored)
{
    if (!stored || stored->size() != starts.size())
        return std::nullopt;
    bool moved = false;
    // Compares local calendar days, so 09:00 changed to 15:00 on the same day is not a move. The
    // size check above keeps the index valid in both lists.
    for (qsizetype i = 0; i < starts.size() && !moved; ++i)
        moved = (*stored)[i].toLocal().toQDate() != starts[i].toLocal().toQDate();
    if (!moved)
        return std::nullopt;
    // Unmoved days are stored too, because resolveServiceDates accepts only a list with one entry
    // per start.
    return Invoice::encodeServiceDates(*stored);
}

QString invoiceNumberLabel(const std::optional<Invoice>& invoice)
{
    if (!invoice)
        return u"Wird beim Erstellen vergeben"_s;
    const bool numbered = invoice->publicInvoiceNumber && !invoice->publicInvoiceNumber->trimmed().isEmpty();
    if (!numbered && !invoice->id)
        return u"Entwurf"_s;
    return formatInvoiceNumber(*invoice);
}

QString fingerprintOf(const std::vector<InvoiceLineDraft>& lines)
{
    QStringList parts;
    // Line and appointment ids are left out, so a line that merely gains an id does not look like
    // a change. Order does count: swapping two different lines changes the result.
    for (const InvoiceLineDraft& line : lines)
        parts << line.description + u'|' + QString::number(line.quantity) + u'|' + QString::number(line.unitPriceCents);
    return parts.join(u';');
}

qint64 asInt(const Row& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Converting NaN or infinity to an integer is undefined in C++, hence the check.
        // Truncation goes towards zero: 2.9 gives 2 and -2.9 gives -2.
        return std::isfinite(number) ? qint64(std::trunc(number)) : 0;
    }
    if (!value.is_string())
        return 0;
    bool ok = false;
    // Only whole numbers parse: " 12 " gives 12, while "2.5" gives 0.
    const qint64 parsed = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

QString normalizePayerType(const std::optional<QString>& raw)
{
    const QString text = lowered(raw.value_or(QString()));
    if (text.isEmpty())
        return u"self_pay"_s;
    if (text == u"professionalassociation" || text == u"bg")
        return u"accident_insurer"_s;
    static const QStringList selfPay{u"selfpayer"_s, u"self_pay"_s, u"self_payer"_s, u"selbstzahler"_s,
                                     u"privatpatient"_s};
    // The word parts also catch variants such as "Selbstzahlerin"; "privatpatient" contains
    // neither part and depends on the list. Other non-empty text that reaches the end counts as
    // insurance.
    if (selfPay.contains(text) || text.contains(u"self") || text.contains(u"selbst"))
        return u"self_pay"_s;
    return u"insurance"_s;
}

std::vector<InvoiceItemSuggestion> autocompleteSuggestions(const std::vector<InvoiceLineDraft>& items,
                                                           const std::vector<HeilpraktikerServiceBlock>& blocks,
                                                           const std::vector<Treatment>& treatments,
                                                           const QList<HeilpraktikerCatalogEntry>& catalog,
                                                           bool involvesHeilpraktiker,
                                                           const std::optional<QString>& payerType)
{
    std::set<QString> used;
    for (const InvoiceLineDraft& line : items) {
        const QString key = lowered(line.description);
        if (!key.isEmpty())
            used.insert(key);
    }
    std::vector<InvoiceItemSuggestion> result;
    for (const HeilpraktikerServiceBlock& block : blocks) {
        // Blocks are not checked against the used texts, so one can be offered again. The price is
        // 0 because the block itself travels with the suggestion.
        if (block.id)
            result.push_back({block.name, 0, block});
    }
    for (const Treatment& treatment : treatments) {
        const QString name = treatment.name.trimmed();
        // Only the name is compared, so a treatment already on the invoice at another price is not
        // offered either.
        if (!name.isEmpty() && !used.contains(name.toLower()))
            result.push_back({name, treatmentUnitPriceCents(treatment, payerType), std::nullopt});
    }
    if (involvesHeilpraktiker) {
        for (const HeilpraktikerCatalogEntry& entry : catalog) {
            // Has to read like heilpraktikerDescription without the "analog " prefix, or positions
            // already on the invoice would be offered again.
            const QString label = entry.type + u' ' + entry.code + u" – "_s + entry.name;
            if (!used.contains(lowered(label)))
                result.push_back({label, entry.priceMaxCents, std::nullopt});
        }
    }
    return result;
}

std::vector<InvoiceItemSuggestion> matchingSuggestions(const std::vector<InvoiceItemSuggestion>& suggestions,
                                                       const QString& query, int limit)
{
    const QString wanted = lowered(query);
    std::vector<InvoiceItemSuggestion> result;
    for (const InvoiceItemSuggestion& suggestion : suggestions) {
        // Checked before adding, so a limit of 0 or less gives no suggestions. The hits kept are
        // the first ones in the given order: blocks, then treatments, then catalogue when the list
        // comes from autocompleteSuggestions.
        if (int(result.size()) >= limit)
            break;
        const QString label = suggestion.label.trimmed();
        if (!label.isEmpty() && (wanted.isEmpty() || label.toLower().contains(wanted)))
            result.push_back(suggestion);
    }
    return result;
}

qint64 defaultQuantityForSuggestion(const std::vector<InvoiceLineDraft>& pageItems)
{
    if (pageItems.empty())
        return 1;
    // Counts lines per quantity: 6, 6 and 1 give 6. The tie rule below needs the ascending keys of
    // an ordered map, so 1 and 6 once each also give 6.
    std::map<qint64, int> counts;
    for (const InvoiceLineDraft& line : pageItems)
        ++counts[line.quantity];
    qint64 best = 1;
    int bestCount = 0;
    for (const auto& [quantity, count] : counts) {
        if (count >= bestCount) { // ascending keys: on a tie the larger quantity wins
            best = quantity;
            bestCount = count;
        }
    }
    return best;
}

int resolveFirstPageWithoutQrCapacity(const QString& appointmentDatesInline, bool basisLineShown)
{
    const qsizetype length = appointmentDatesInline.trimmed().size();
    // The first 40 characters cost nothing, then every started block of 45 takes the room of one
    // line: 85 characters cost 1, 86 cost 2.
    const int extraLines = length <= 40 ? 0 : int(std::ceil(double(length - 40) / 45.0));
    const int capacity = 10 - extraLines - (basisLineShown ? 1 : 0);
    // 100 characters with the basis line give 10 - 2 - 1 = 7. Very long date texts stop at 4,
    // which also keeps the count handed to splitPages positive.
    return std::clamp(capacity, 4, 10);
}

std::vector<InvoiceEditorPageSpec> buildInvoiceEditorPageSpecs(const std::vector<InvoiceLineDraft>& items,
                                                               const QString& appointmentDatesInline,
                                                               bool basisLineShown)
{
    return splitPages(items, resolveFirstPageWithoutQrCapacity(appointmentDatesInline, basisLineShown));
}

int resolveInlineAddPageIndex(const std::vector<InvoiceLineDraft>& items, const QString& appointmentDatesInline,
                              bool basisLineShown)
{
    std::vector<InvoiceLineDraft> withDraft = items;
    // Lays out the list as if the new line were already there, since one more line can change the
    // split. Only the number of lines matters to the layout, not this text.
    withDraft.push_back({.description = u"__draft__"_s, .quantity = 1, .unitPriceCents = 0});
    const std::vector<InvoiceEditorPageSpec> pages =
        buildInvoiceEditorPageSpecs(withDraft, appointmentDatesInline, basisLineShown);
    // The size of the original list is the index of the appended line. With 6 lines and capacity
    // 4, index 6 falls on the second page, which starts at 4; with capacity 10 it stays on the
    // first.
    const int draftIndex = int(items.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (draftIndex >= pages[i].startIndex && draftIndex < pages[i].startIndex + int(pages[i].items.size()))
            return int(i);
    }
    return pages.empty() ? 0 : int(pages.size()) - 1;
}

} // namespace invoice_editor
