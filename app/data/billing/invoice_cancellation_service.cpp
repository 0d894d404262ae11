/*
 * Takes an issued or paid invoice back by writing a negated counterpart and then marking the
 * original. cancel checks the invoice and hands it to cancelSteps, which finds or adds the storno
 * invoice, fills in its items, has it numbered, marks the source and finally releases the
 * appointments. The source is marked late on purpose: until then blockedReason lets another
 * attempt through, and earlierStornoOf finds what the previous one left behind. Expected failures
 * travel as results, and exceptions are turned into one in cancel.
 */
#include "app/data/billing/invoice_cancellation_service.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <QList>

#include "app/data/billing/invoice_metadata.h"
#include "app/data/billing/invoice_number_service.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/data/entities/appointment.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"
#include "platform/reactive/first.h"

using namespace Qt::StringLiterals;

const QString InvoiceCancellationResult::kNotAssignable = u"Die Rechnung konnte nicht zugeordnet werden."_s;
const QString InvoiceCancellationResult::kStornoNotCreated = u"Die Stornorechnung konnte nicht angelegt werden."_s;
const QString InvoiceCancellationResult::kSourceNotMarked = u"Die Rechnung konnte nicht als storniert markiert werden."_s;
const QString InvoiceCancellationResult::kFailed = u"Die Rechnung konnte nicht storniert werden."_s;

InvoiceCancellationResult InvoiceCancellationResult::success(Invoice storno)
{
    InvoiceCancellationResult result;
    result.stornoInvoice = std::move(storno);
    return result;
}

InvoiceCancellationResult InvoiceCancellationResult::failure(QString message)
{
    InvoiceCancellationResult result;
    result.errorMessage = std::move(message);
    return result;
}

bool isStornoInvoice(const Invoice& invoice)
{
    return invoice.type.trimmed().toLower() == u"storno";
}

namespace {

using Dependencies = InvoiceCancellationServiceImpl::Dependencies;
using Result = InvoiceCancellationResult;

QString normalised(const QString& text)
{
    return text.trimmed().toLower();
}

bool isStorno(const Invoice& invoice)
{
    return isStornoInvoice(invoice);
}

bool hasPublicNumber(const Invoice& invoice)
{
    // A number made of blanks counts as none, so such a storno invoice is still sent to numbering.
    return invoice.publicInvoiceNumber && !invoice.publicInvoiceNumber->trimmed().isEmpty();
}

std::vector<InvoiceItem> withoutDeleted(std::vector<InvoiceItem> items)
{
    // Deleted lines must neither be negated nor release their appointments, and on a storno
    // invoice they must not pass for existing items.
    std::erase_if(items, [](const InvoiceItem& item) { return item.deleted; });
    return items;
}

// The appointments of the items, each once, in order of first appearance.
QList<qint64> appointmentIdsOf(const std::vector<InvoiceItem>& items)
{
    QList<qint64> ids;
    for (const InvoiceItem& item : items) {
        if (item.appointmentId && !ids.contains(*item.appointmentId))
            ids.append(*item.appointmentId);
    }
    return ids;
}

Invoice stornoInvoiceFor(const Invoice& source, const QList<qint64>& appointmentIds, const DateTime& now)
{
    // Starts from an empty Invoice instead of a copy, so the source's id and public number are not
    // carried over; the number comes later from numbers->assign.
    Invoice storno;
    storno.officeId = source.officeId;
    storno.patientId = source.patientId;
    storno.prescriptionId = source.prescriptionId;
    storno.createdAt = now;
    storno.payerType = source.payerType;
    storno.type = u"storno"_s;
    storno.status = u"issued"_s;
    storno.currency = source.currency;
    // The two totals cancel out: a source of 8050 cents gives -8050.
    storno.totalCents = -source.totalCents;
    // This link is what earlierStornoOf searches for. It is stored with the very first write,
    // because a storno invoice saved without it would not be found by a retry, which would then
    // add a second one.
    storno.notes = encodeInvoiceMetadata(appointmentIds, {.cancelsInvoiceId = source.id});
    storno.issuedAt = now;
    return storno;
}

std::vector<InvoiceItem> stornoItemsFor(const std::vector<InvoiceItem>& items, qint64 stornoId, const DateTime& now)
{
    std::vector<InvoiceItem> negated;
    negated.reserve(items.size());
    for (const InvoiceItem& item : items) {
        InvoiceItem line;
        line.invoiceId = stornoId;
        line.officeId = item.officeId;
        line.appointmentId = item.appointmentId;
        line.description = u"Storno: "_s + item.description;
        // The quantity keeps its sign and only the money is negated: 2 at 1500 with a total of
        // 3000 becomes 2 at -1500 with a total of -3000. Negating both factors would make their
        // product positive again.
        line.quantity = item.quantity;
        line.unitPriceCents = -item.unitPriceCents;
        line.totalCents = -item.totalCents;
        line.createdAt = now;
        negated.push_back(std::move(line));
    }
    return negated;
}

// The storno invoice an earlier, unfinished attempt made for this invoice (the oldest, should there be
// several).
QCoro::Task<std::optional<Invoice>> earlierStornoOf(std::shared_ptr<UniversalEntityService> entities, qint64 sourceId)
{
    QCoro::Task<std::vector<Invoice>> reading = entities->getAll<Invoice>();
    const std::vector<Invoice> invoices = co_await reading;
    std::optional<Invoice> found;
    for (const Invoice& invoice : invoices) {
        // A deleted storno invoice is passed over, so the next attempt adds a new one instead of
        // reviving it.
        if (invoice.deleted || !invoice.id || !isStorno(invoice)
            || decodeInvoiceMetadata(invoice).cancelsInvoiceId != sourceId)
            continue;
        // The lowest id wins whatever order the invoices arrive in, so repeated attempts settle on
        // the same storno invoice.
        if (!found || *invoice.id < *found->id)
            found = invoice;
    }
    co_return found;
}

// Clears `non_billable` on each appointment that has it; a failure is logged and the next one follows.
QCoro::Task<void> releaseAppointments(std::shared_ptr<UniversalEntityService> entities, QList<qint64> appointmentIds)
{
    for (const qint64 id : appointmentIds) {
        // The try sits inside the loop so that one failing appointment does not keep the others
        // from being released.
        try {
            QCoro::Task<std::optional<Appointment>> reading = first(entities->observeById<Appointment>(id));
            const std::optional<Appointment> appointment = co_await reading;
            // A vanished appointment is skipped, and one already billable is not written again.
            if (!appointment || !appointment->nonBillable)
                continue;
            QCoro::Task<void> writing = entities->updateOrThrow<Appointment>(appointment->copyWith({.nonBillable = false}));
            co_await writing;
        } catch (...) {
            devLog(u"❌ Termin "_s + QString::number(id) + u" freigeben fehlgeschlagen: "_s
                   + describeError(std::current_exception()));
        }
    }
}

// The steps after the checks; throws on an unexpected error. Owns what it uses, so that it does not depend
// on the service outliving it.
QCoro::Task<Result> cancelSteps(Dependencies dependencies, Invoice source)
{
    // Relies on cancel having checked that the id is set.
    const qint64 sourceId = *source.id;
    // One clock reading serves everything this attempt creates, so a new storno invoice and its
    // items carry the same time.
    const DateTime now = DateTime::now(*dependencies.clock);

    QCoro::Task<std::vector<InvoiceItem>> readingItems = dependencies.children->getAllForParent<InvoiceItem>(sourceId);
    const std::vector<InvoiceItem> items = withoutDeleted(co_await readingItems);
    const QList<qint64> appointmentIds = appointmentIdsOf(items);

    QCoro::Task<std::optional<Invoice>> lookingUp = earlierStornoOf(dependencies.entities, sourceId);
    std::optional<Invoice> storno = co_await lookingUp;
    const bool resumed = storno.has_value();
    if (!storno) {
        QCoro::Task<std::optional<Invoice>> adding
            = dependencies.entities->add<Invoice>(stornoInvoiceFor(source, appointmentIds, now));
        storno = co_await adding;
        // An invoice returned without an id is a failure as well, since the items, the numbering
        // and the source's link all need it.
        if (!storno || !storno->id)
            co_return Result::failure(Result::kStornoNotCreated);
    } else {
        devLog(u"🔄 Storno: Rechnung "_s + QString::number(sourceId) + u" wird mit der Stornorechnung "_s
               + QString::number(*storno->id) + u" fortgesetzt"_s);
    }
    const qint64 stornoId = *storno->id;

    if (!items.empty()) {
        // A storno invoice just added has no items yet, so only a resumed one is asked. If that
        // has at least one live item, its items stay as they are.
        bool needsItems = true;
        if (resumed) {
            QCoro::Task<std::vector<InvoiceItem>> readingStornoItems
                = dependencies.children->getAllForParent<InvoiceItem>(stornoId);
            needsItems = withoutDeleted(co_await readingStornoItems).empty();
        }
        if (needsItems) {
            QCoro::Task<bool> writing
                = dependencies.children->replaceAllForParent<InvoiceItem>(stornoId, stornoItemsFor(items, stornoId, now));
            if (!co_await writing) {
                // The storno invoice stays; the next attempt takes it up again.
                devLog(u"❌ Storno fehlgeschlagen: Positionen der Stornorechnung "_s + QString::number(stornoId)
                       + u" nicht gespeichert"_s);
                // Leaves before numbering and marking, so this attempt gives no number to a storno
                // invoice whose items are not stored, and the source can still be cancelled.
                co_return Result::failure(Result::kFailed);
            }
        }
    }

    // A resumed storno invoice keeps the number it has. When assign answers with none, the
    // cancellation still goes on and the result carries no number.
    if (!hasPublicNumber(*storno)) {
        QCoro::Task<std::optional<QString>> numbering = dependencies.numbers->assign(stornoId);
        // assign receives only the id, so the number is copied into the local object that is
        // returned to the caller.
        if (const std::optional<QString> number = co_await numbering)
            storno->publicInvoiceNumber = *number;
    }

    const InvoiceMetadata metadata = decodeInvoiceMetadata(source);
    Invoice cancelled = source;
    cancelled.status = u"cancelled"_s;
    // The notes are replaced as a whole, so the appointment ids and any existing cancelsInvoiceId
    // are decoded first and written back beside the new link.
    cancelled.notes = encodeInvoiceMetadata(metadata.appointmentIds, {.cancelledByInvoiceId = stornoId,
                                                                       .cancelsInvoiceId = metadata.cancelsInvoiceId});
    QCoro::Task<bool> marking = dependencies.entities->update<Invoice>(cancelled);
    if (!co_await marking)
        co_return Result::failure(Result::kSourceNotMarked);

    // Follows the marking, so that no appointment becomes billable while its invoice still stands.
    // Failures in here are only logged, and the cancellation counts as successful.
    QCoro::Task<void> releasing = releaseAppointments(dependencies.entities, appointmentIds);
    co_await releasing;
    co_return Result::success(*storno);
}

} // namespace

std::optional<QString> InvoiceCancellationService::blockedReason(const Invoice& invoice)
{
    if (invoice.deleted)
        return u"Die Rechnung wurde gelöscht."_s;
    // Must come before the status test, which a storno invoice would pass because it is created as
    // "issued". Likewise the check for cancelled invoices comes first so that they do not get the
    // text about drafts.
    if (isStorno(invoice))
        return u"Eine Stornorechnung lässt sich nicht noch einmal stornieren."_s;
    if (isInvoiceCancelled(invoice))
        return u"Die Rechnung wurde bereits storniert."_s;
    const QString status = normalised(invoice.status);
    if (status != u"issued" && status != u"paid")
        return u"Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet."_s;
    return std::nullopt;
}

InvoiceCancellationServiceImpl::InvoiceCancellationServiceImpl(Dependencies dependencies)
    : dependencies_(std::move(dependencies))
{
}

QCoro::Task<InvoiceCancellationResult> InvoiceCancellationServiceImpl::cancel(Invoice invoice)
{
    if (const std::optional<QString> reason = blockedReason(invoice))
        co_return Result::failure(*reason);
    // An invoice without an id passes blockedReason, but there would be nothing to link the storno
    // invoice to.
    if (!invoice.id)
        co_return Result::failure(Result::kNotAssignable);
    // From here on nothing of this object is touched: the steps own copies of the collaborators.
    std::exception_ptr error;
    // The user gets only the general text for an exception, while its details go to the log. Steps
    // already completed are not undone; a later attempt builds on them.
    try {
        QCoro::Task<Result> steps = cancelSteps(dependencies_, std::move(invoice));
        co_return co_await steps;
    } catch (...) {
        error = std::current_exception();
    }
    devLog(u"❌ Storno fehlgeschlagen: "_s + describeError(error));
    co_return Result::failure(Result::kFailed);
}
