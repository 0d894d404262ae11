/*
 * Holds the state and the text of the bank test page. init finds the practice and loads its last
 * stored answer; saveDummy and triggerFetch depend on the officeId_ it leaves behind. Both follow
 * one pattern: check, raise a busy flag, wait, stop if the view model's life has ended, lower the
 * flag and report by toast.
 */
#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_view_model.h"

#include "platform/async/detach.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// Shown while officeId_ is empty, which covers init still running, having failed or having found
// no practice.
const QString kNoPractice = u"Praxis noch nicht geladen."_s;

} // namespace

// One booking inside a list, because saveDummy accepts nothing but a JSON array.
QString bankApiSamplePayload()
{
    Row booking = Row::object();
    booking["id"] = "00000000-0000-0000-0000-000000000001";
    booking["betrag"] = 50.0;
    booking["waehrung"] = "EUR";
    booking["verwendungszweck"] = "Rechnung RG-0001";
    booking["buchungstext"] = "Gutschrift";
    booking["buchungsdatum"] = "2026-03-11 00:00:00";
    booking["wertstellungsdatum"] = "2026-03-12 00:00:00";
    booking["hash"] = "00000000-0000-0000-0000-0000000000aa";
    Row list = Row::array();
    list.push_back(std::move(booking));
    return bankApiPayloadText(list);
}

QString bankApiPayloadText(const Row& payload)
{
    return QString::fromStdString(payload.dump(2));
}

// The base class is initialised first and copies the toasts before the dependencies are moved.
// init starts last because it can run at once up to its first wait and needs both members.
BankApiDebugViewModel::BankApiDebugViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<BankApiDebugState>(BankApiDebugState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)),
      text_(std::make_shared<TextController>())
{
    detach(init());
}

BankApiDebugViewModel::~BankApiDebugViewModel() = default;

QCoro::Task<void> BankApiDebugViewModel::init()
{
    if (!dependencies_.isAdministrator || !dependencies_.getOfficeId)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    try {
        QCoro::Task<std::optional<qint64>> reading = dependencies_.getOfficeId();
        const std::optional<qint64> officeId = co_await reading;
        if (!alive || !officeId)
            co_return;
        // Stored before the answer is loaded, so saving and fetching still work when that load
        // fails.
        officeId_ = officeId;
        QCoro::Task<std::optional<BankApiDummy>> loading = dependencies_.loadLatestDummy(*officeId);
        const std::optional<BankApiDummy> dummy = co_await loading;
        if (!alive)
            co_return;
        // A stored answer replaces whatever the text holds. The sample fills only a blank text, so
        // anything typed during the load is kept.
        if (dummy) {
            text_->setText(bankApiPayloadText(dummy->payload));
            BankApiDebugState s = state();
            s.lastSavedAt = dummy->createdAt;
            setState(std::move(s));
        } else if (text_->text().trimmed().isEmpty()) {
            text_->setText(bankApiSamplePayload());
        }
    } catch (...) {
        devLog(u"❌ Bank-API-Debug laden: "_s + describeError(std::current_exception()));
    }
}

// True means refused, with the toast already shown, so callers simply return.
bool BankApiDebugViewModel::refuseUnlessAdministrator()
{
    if (dependencies_.isAdministrator)
        return false;
    toastService().logBlocked(dialogParent(), u"Nur Administratoren können die Bank-API testen."_s);
    return true;
}

// The busy check comes first, so a repeated press ends without a toast. The flag is raised only
// after all checks have passed, so no early return can leave it set.
QCoro::Task<void> BankApiDebugViewModel::saveDummy()
{
    if (state().isSaving || refuseUnlessAdministrator())
        co_return;
    if (!officeId_) {
        toastService().logError(dialogParent(), kNoPractice);
        co_return;
    }
    Row payload;
    try {
        payload = Row::parse(text_->text().toStdString());
    } catch (const std::exception&) {
        toastService().logError(dialogParent(), u"Ungültiges JSON."_s);
        co_return;
    }
    // Valid JSON is not enough: a single object such as {} parses but is turned away here.
    if (!payload.is_array()) {
        toastService().logError(dialogParent(), u"JSON muss eine Liste von Transaktionen sein."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    {
        BankApiDebugState s = state();
        s.isSaving = true;
        setState(std::move(s));
    }
    // Stays empty when the save succeeds. Either way the flag is lowered, but only success moves
    // lastSavedAt.
    QString failure;
    try {
        QCoro::Task<void> saving = dependencies_.saveDummy(*officeId_, std::move(payload));
        co_await saving;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    // Read again after the wait, since a fetch may have changed isTriggering meanwhile and an
    // older copy would undo that.
    BankApiDebugState s = state();
    s.isSaving = false;
    if (failure.isEmpty())
        s.lastSavedAt = DateTime::now(*dependencies_.clock).toLocal();
    setState(std::move(s));
    if (failure.isEmpty())
        toastService().logInfo(dialogParent(), u"Dummy-Response gespeichert."_s);
    else
        toastService().logError(dialogParent(), u"Speichern fehlgeschlagen: "_s + failure);
}

// Passes on only the practice id, so editor text that has not been saved plays no part in the
// fetch.
QCoro::Task<void> BankApiDebugViewModel::triggerFetch()
{
    if (state().isTriggering || refuseUnlessAdministrator())
        co_return;
    if (!officeId_) {
        toastService().logError(dialogParent(), kNoPractice);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    {
        BankApiDebugState s = state();
        s.isTriggering = true;
        setState(std::move(s));
    }
    // Filled only when the fetch returns, and so decides which toast follows. Counts of 3
    // inserted, 2 skipped and 5 in total read "Import: 3 neu, 2 übersprungen (gesamt 5)."
    std::optional<BankFetchCounts> counts;
    QString failure;
    try {
        QCoro::Task<BankFetchCounts> fetching = dependencies_.triggerFetch(*officeId_);
        counts = co_await fetching;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    BankApiDebugState s = state();
    s.isTriggering = false;
    setState(std::move(s));
    if (counts)
        toastService().logInfo(dialogParent(), u"Import: %1 neu, %2 übersprungen (gesamt %3)."_s.arg(counts->inserted)
                                                   .arg(counts->skipped)
                                                   .arg(counts->total));
    else
        toastService().logError(dialogParent(), u"Abruf fehlgeschlagen: "_s + failure);
}
