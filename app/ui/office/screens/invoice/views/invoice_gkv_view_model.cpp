/*
 * Sorts billable prescriptions into insurer groups, maps statuses to pills and possible next
 * steps, and runs loading, billing, status changes and downloads through injected functions.
 * load() reads practice, prescriptions and runs and publishes them in one state change;
 * createRun() and setRunStatus() call it again to show their result. These coroutines take a life
 * token before the first wait and check it before they use the view model again.
 */
#include "app/ui/office/screens/invoice/views/invoice_gkv_view_model.h"

#include <algorithm>

#include "app/data/billing/gkv/gkv_billing_service.h"
#include "app/data/billing/price_list.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QColor kGkvGreen = ThemeHelpers::statusGreen();
const QColor kGkvTeal = ThemeHelpers::statusTeal();
const QColor kGkvPillOrange(0xC3, 0x4A, 0x36);

// Gives an empty string when there are no issues, which the tab takes as a sign to leave out the
// tooltip.
QString gkvJoinedMessages(const std::vector<GkvValidationIssue>& issues)
{
    QStringList messages;
    for (const GkvValidationIssue& issue : issues)
        messages << issue.message;
    return messages.join(u'\n');
}

} // namespace

std::vector<GkvBillablePrescription> GkvGroup::ready() const
{
    std::vector<GkvBillablePrescription> result;
    for (const GkvBillablePrescription& p : prescriptions) {
        if (p.isReady())
            result.push_back(p);
    }
    return result;
}

// Uses the same isReady() test as ready(), so the sum shown on the button belongs to exactly the
// prescriptions that get billed.
qint64 GkvGroup::readyTotalCents() const
{
    qint64 total = 0;
    for (const GkvBillablePrescription& p : prescriptions) {
        if (p.isReady())
            total += p.totalCents();
    }
    return total;
}

// Groups appear in the order of their first prescription, and prescriptions keep their order
// within a group.
std::vector<GkvGroup> gkvGroups(const std::vector<GkvBillablePrescription>& billable)
{
    std::vector<GkvGroup> groups;
    for (const GkvBillablePrescription& p : billable) {
        // The IK identifies the insurer; without one the lower-case name does, so "Kasse A" and
        // "kasse a" share a group. A prescription with an IK and one without land in separate
        // groups even if the names match.
        const QString key = p.insurerIk && !p.insurerIk->isEmpty() ? *p.insurerIk : p.insurerName.toLower();
        auto found = std::find_if(groups.begin(), groups.end(), [&](const GkvGroup& g) { return g.key == key; });
        if (found == groups.end()) {
            groups.push_back(GkvGroup{key, {}});
            // push_back() may move the vector's storage and invalidate found, so the iterator is
            // taken anew from the end.
            found = groups.end() - 1;
        }
        found->prescriptions.push_back(p);
    }
    return groups;
}

QString gkvPrescriptionCount(qint64 count)
{
    return count == 1 ? u"1 Rezept"_s : QString::number(count) + u" Rezepte"_s;
}

// Needs a non-empty group, since front() on an empty vector is undefined.
QString gkvGroupSubtitle(const GkvGroup& group)
{
    const GkvBillablePrescription& first = group.prescriptions.front();
    const QString count = gkvPrescriptionCount(qint64(group.prescriptions.size()));
    if (first.insurerIk && !first.insurerIk->isEmpty())
        return u"IK "_s + *first.insurerIk + u" · "_s + count;
    return count + u" · Kostenträger-IK unbekannt"_s;
}

// Missing readiness decides first. A ready prescription that still has issues keeps the label
// "Bereit" but turns teal instead of green, and the tooltip lists the messages.
GkvPill gkvPrescriptionPill(const GkvBillablePrescription& prescription)
{
    const QString tooltip = gkvJoinedMessages(prescription.issues);
    if (!prescription.isReady())
        return {u"Angaben fehlen"_s, kGkvPillOrange, tooltip};
    return {u"Bereit"_s, prescription.issues.empty() ? kGkvGreen : kGkvTeal, tooltip};
}

GkvPill gkvRunPill(const QString& status)
{
    if (status == u"submitted")
        return {u"Eingereicht"_s, kGkvTeal, {}};
    if (status == u"paid")
        return {u"Bezahlt"_s, kGkvGreen, {}};
    if (status == u"rejected")
        return {u"Abgesetzt"_s, kGkvPillOrange, {}};
    // Reached for "created" and also for any status not known here.
    return {u"Erstellt"_s, kGkvTeal, {}};
}

// The order of states is created, submitted, then paid or rejected. Other values have no next
// step, so an unknown status looks like a created run in gkvRunPill() but offers no action.
std::vector<GkvStatusAction> gkvStatusActions(const QString& status)
{
    if (status == u"created")
        return {{u"submitted"_s, u"Als eingereicht markieren"_s, u"Beim Rechenzentrum eingereicht?"_s}};
    if (status == u"submitted")
        return {{u"paid"_s, u"Als bezahlt markieren"_s, u"Zahlung eingegangen?"_s},
                {u"rejected"_s, u"Absetzung durch die Kasse"_s, u"Abrechnung wurde abgesetzt/zurückgewiesen?"_s}};
    return {};
}

// The base class is initialised before dependencies_, so toasts is read before the struct is moved
// from.
InvoiceGkvViewModel::InvoiceGkvViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<InvoiceGkvState>(InvoiceGkvState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
}

InvoiceGkvViewModel::~InvoiceGkvViewModel() = default;

// Also true before the first successful load, when there is no practice yet. An IK made up of
// spaces counts as missing.
bool InvoiceGkvViewModel::ikMissing() const
{
    const std::optional<Office>& office = state().office;
    return !office || !office->ik || office->ik->trimmed().isEmpty();
}

QCoro::Task<void> InvoiceGkvViewModel::load()
{
    const LifeGuard::Token alive = lifeToken();
    {
        InvoiceGkvState s = state();
        s.loading = true;
        setState(std::move(s));
    }
    try {
        // The three reads run one after another into local variables, so a failure in a later one
        // leaves the state's old data complete.
        QCoro::Task<std::optional<Office>> reading = dependencies_.getOffice();
        std::optional<Office> office = co_await reading;
        if (!alive)
            co_return;
        QCoro::Task<std::vector<GkvBillablePrescription>> computing = dependencies_.computeBillable();
        std::vector<GkvBillablePrescription> billable = co_await computing;
        if (!alive)
            co_return;
        QCoro::Task<std::vector<GkvBillingRun>> loading = dependencies_.loadRuns();
        std::vector<GkvBillingRun> runs = co_await loading;
        if (!alive)
            co_return;
        // Copied again after the waits, not reused from the start, so that changes made meanwhile,
        // such as the creating flag, are kept.
        InvoiceGkvState s = state();
        s.office = std::move(office);
        s.billable = std::move(billable);
        s.runs = std::move(runs);
        s.loading = false;
        ++s.revision;
        setState(std::move(s));
    } catch (...) {
        // Logged before the token check because it needs nothing from the view model.
        devLog(u"❌ GKV-Abrechnung laden: "_s + describeError(std::current_exception()));
        if (!alive)
            co_return;
        InvoiceGkvState s = state();
        s.loading = false;
        setState(std::move(s));
        toastService().logError(dialogParent(), u"GKV-Abrechnung konnte nicht geladen werden."_s);
    }
}

// The group is taken by value: the coroutine keeps its own copy while it waits, even if the
// clicked button and its callback are deleted by a rebuild of the page.
QCoro::Task<void> InvoiceGkvViewModel::createRun(GkvGroup group)
{
    // Fixed before the question is asked, so the run contains the same prescriptions whose count
    // and total the user confirmed.
    const std::vector<GkvBillablePrescription> ready = group.ready();
    if (ready.empty() || state().creating)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    const QString message = gkvPrescriptionCount(qint64(ready.size())) + u" für \""_s + ready.front().insurerName
                            + u"\" werden zu einer Sammelabrechnung über "_s + formatPriceListCents(group.readyTotalCents())
                            + u" zusammengefasst. Die Exportdatei wird anschließend gespeichert und beim Rechenzentrum eingereicht."_s;
    QCoro::Task<bool> asking = dependencies_.confirm(u"Abrechnung erstellen?"_s, message, u"Erstellen"_s, false);
    const bool confirmed = co_await asking;
    // creating is checked a second time because another run may have been started while the dialog
    // was open.
    if (!confirmed || !alive || state().creating)
        co_return;
    {
        InvoiceGkvState s = state();
        s.creating = true;
        setState(std::move(s));
    }
    try {
        QCoro::Task<std::optional<std::pair<QString, GkvBillingRun>>> creating = dependencies_.createRun(ready);
        const std::optional<std::pair<QString, GkvBillingRun>> created = co_await creating;
        if (!alive)
            co_return;
        // An empty result reports failure without an exception; the list is then not reloaded.
        if (!created) {
            toastService().logError(dialogParent(), u"Abrechnungslauf konnte nicht erstellt werden."_s);
        } else {
            // The run already exists at this point. saveCsv() ignores whether a file was written,
            // so closing the file dialog does not stop the message or the reload, and
            // downloadRun() can produce the file later.
            QCoro::Task<void> saving = saveCsv(created->first, GkvBillingService::fileName(created->second));
            co_await saving;
            if (!alive)
                co_return;
            toastService().logInfo(dialogParent(), u"Abrechnungslauf "_s + created->second.runNumber() + u" erstellt."_s);
            QCoro::Task<void> reloading = load();
            co_await reloading;
            if (!alive)
                co_return;
            if (dependencies_.onChanged)
                dependencies_.onChanged();
        }
    } catch (...) {
        devLog(u"❌ GKV-Abrechnungslauf erstellen: "_s + describeError(std::current_exception()));
    }
    if (!alive)
        co_return;
    // Reached after success, an empty result and an exception alike; without the reset the billing
    // buttons would stay in their waiting state.
    InvoiceGkvState s = state();
    s.creating = false;
    setState(std::move(s));
}

QCoro::Task<void> InvoiceGkvViewModel::setRunStatus(GkvBillingRun run, QString status, QString question)
{
    const LifeGuard::Token alive = lifeToken();
    const QString message = u"Abrechnungslauf "_s + run.runNumber() + u" (\""_s + run.insurerName + u"\", "_s
                            + formatPriceListCents(run.totalCents) + u")."_s;
    // The last argument is true only for a rejection; createRun() passes false.
    QCoro::Task<bool> asking = dependencies_.confirm(question, message, u"Ja"_s, status == u"rejected");
    const bool confirmed = co_await asking;
    if (!confirmed || !alive)
        co_return;
    try {
        QCoro::Task<void> updating = dependencies_.updateRunStatus(run, status);
        co_await updating;
    } catch (...) {
        devLog(u"❌ GKV-Abrechnungslauf Status: "_s + describeError(std::current_exception()));
        if (alive)
            toastService().logError(dialogParent(), u"Status konnte nicht geändert werden."_s);
    }
    if (!alive)
        co_return;
    // Runs after a failed update too, so the tab shows the status as it is stored.
    QCoro::Task<void> reloading = load();
    co_await reloading;
    if (alive && dependencies_.onChanged)
        dependencies_.onChanged();
}

// The export is rebuilt from the run on each download, and the name comes from the same fileName()
// call as in createRun().
QCoro::Task<void> InvoiceGkvViewModel::downloadRun(GkvBillingRun run)
{
    const LifeGuard::Token alive = lifeToken();
    try {
        QCoro::Task<QString> rebuilding = dependencies_.rebuildCsv(run);
        const QString csv = co_await rebuilding;
        if (!alive)
            co_return;
        QCoro::Task<void> saving = saveCsv(csv, GkvBillingService::fileName(run));
        co_await saving;
    } catch (...) {
        devLog(u"❌ GKV-Exportdatei: "_s + describeError(std::current_exception()));
    }
}

QByteArray InvoiceGkvViewModel::csvBytes(const QString& csv)
{
    // Puts the UTF-8 byte order mark in front, by which spreadsheet programs recognise the
    // encoding; without it umlauts in names may come out garbled.
    return QByteArray("\xEF\xBB\xBF", 3) + csv.toUtf8();
}

QCoro::Task<void> InvoiceGkvViewModel::saveCsv(QString csv, QString fileName)
{
    // Without a save function this ends quietly, and the callers carry on as if the file had been
    // handled.
    if (!dependencies_.saveFile)
        co_return;
    QCoro::Task<bool> saving = dependencies_.saveFile(u"GKV-Abrechnung speichern"_s, fileName, {u"csv"_s}, csvBytes(csv));
    co_await saving;
}
