// The practice's own sender domain and its bank link: server functions started from the master-data tiles,
// the automatic verification and the bank's return, and the questionnaire PIN of the settings tab.
//
// Decided: a failed restart of a link that is already running or pending always shows its failure toast;
// the transaction fetch that follows then stays silent, so its progress text never hides the error.
// Only a web address from the server goes to the browser.

#include <QTimer>
#include <QUrl>

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_setup_badge_utils.h"
#include "app/ui/office/screens/office/office_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/utils/own_domain.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/launch/url_launcher.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// A server function's outcome: its answer (an error status is a server-function failure, its data the
// details), or the text of any other failure.
struct Call {
    // Filled for every status the backend answers with, error statuses included; empty when the
    // call threw, and then failure holds the text. Callers therefore tell three outcomes apart:
    // succeeded, refused, or no response.
    std::optional<FunctionResponse> response;
    QString failure;

    // With status 204 this is true; with 302 or 404 it is false and refused() is true. Without a
    // response both are false, so "not succeeded" alone does not mean that the server said no.
    bool succeeded() const { return response && response->status >= 200 && response->status < 300; }
    bool refused() const { return response && !succeeded(); }
    // The details' "error" as text; empty without one.
    QString code() const
    {
        // A code is read from refused answers alone: status 200 with {"error": "x"} still yields
        // an empty code. The object check comes first because the lookup by key below needs an
        // object.
        if (!refused() || !response->data.is_object())
            return {};
        const auto found = response->data.find("error");
        if (found == response->data.end() || found->is_null())
            return {};
        // A code that is not a string is kept as its JSON text, so {"error": 42} gives "42" and
        // callers still see a non-empty code.
        return found->is_string() ? rowString(*found) : QString::fromStdString(found->dump());
    }
    QString details() const { return response ? QString::fromStdString(response->data.dump()) : QString(); }
};

// The parameters are taken by value because the coroutine outlives the caller's statement: the
// copied shared pointer keeps the backend client alive across both awaits, even if the view model
// ends meanwhile.
QCoro::Task<Call> callFunction(std::shared_ptr<BackendClient> functions, std::function<QCoro::Task<qint64>()> officeId,
                               QString name, Row body)
{
    Call call;
    try {
        // A missing dependency is thrown inside the try block, so it takes the same path as a
        // failed practice lookup or a broken connection: failure text and no response.
        if (!functions || !officeId)
            throw StateError(u"kein Backend verbunden"_s);
        QCoro::Task<qint64> reading = officeId();
        const qint64 id = co_await reading;
        // The practice id is set last and would replace an "office_id" already in the body, so
        // callers pass just their own arguments.
        body["office_id"] = id;
        QCoro::Task<FunctionResponse> invoking = functions->invoke(name, std::move(body));
        call.response = co_await invoking;
    } catch (...) {
        call.failure = describeError(std::current_exception());
    }
    co_return call;
}

// The records of a connect answer: every map element of "dns_records"; nothing when that is no list.
std::vector<Row> parseDnsRecords(const Row& data)
{
    std::vector<Row> records;
    const auto found = data.find("dns_records");
    if (found == data.end() || !found->is_array())
        return records;
    for (const Row& element : *found) {
        // Elements that are not objects are skipped instead of failing the answer: [{"type":
        // "TXT"}, null, "x"] yields one record.
        if (element.is_object())
            records.push_back(element);
    }
    return records;
}

// Makes any JSON value comparable as text: a string as it is, null as empty, anything else as its
// JSON form, for example true as "true".
QString textOf(const Row& value)
{
    if (value.is_string())
        return rowString(value);
    return value.is_null() ? QString() : QString::fromStdString(value.dump());
}

// The verification runs on the backend; its answer and any failure are of no interest here.
QCoro::Task<void> triggerVerification(std::shared_ptr<BackendClient> functions,
                                      std::function<QCoro::Task<qint64>()> officeId)
{
    // Awaiting the call without reading its result is enough here, since callFunction turns
    // exceptions into text and none escapes into the detached task.
    QCoro::Task<Call> calling = callFunction(std::move(functions), std::move(officeId), u"verify_email_domain"_s,
                                             Row::object());
    co_await calling;
}

} // namespace

// --- sender domain ---

QCoro::Task<void> OfficeViewModel::connectEmailDomain()
{
    // The same flag guards connecting, the Cloudflare setup and disconnecting, so just one
    // sender-domain call runs at a time.
    if (state().emailDomainConnecting)
        co_return;
    // The domain comes from the texts now in the form, not from the stored practice row, so an
    // address typed but not yet saved already counts.
    const std::optional<QString> domain = own_domain::deriveOwnDomain(controller(OfficeField::email)->text(),
                                                                      controller(OfficeField::website)->text());
    if (!domain) {
        toastService().logError(dialogParent(), u"Bitte zuerst eine Webseite oder E-Mail mit eigener Domain hinterlegen."_s);
        co_return;
    }
    // Taken before the first await. The view model may be gone when a coroutine resumes, so the
    // token has to be checked before any member is touched again.
    const auto alive = lifeToken();
    // A domain of a free mail provider ends here before any server call. Nothing after the dialog
    // uses a member, which is why this branch needs no check of the token.
    if (own_domain::isFreeMailDomain(*domain)) {
        if (hasDialogParent() && d_.dialogs.ownDomainNeeded) {
            QCoro::Task<void> telling = d_.dialogs.ownDomainNeeded(dialogParent());
            co_await telling;
        }
        co_return;
    }
    // The revision has to go up with the flag: two states compare equal by revision alone, so a
    // change without the bump would look like no change.
    update([](OfficeState& s) {
        s.emailDomainConnecting = true;
        ++s.revision;
    });
    QCoro::Task<Call> calling =
        callFunction(d_.functions, d_.officeId, u"connect_email_domain"_s, Row{{"domain", domain->toStdString()}});
    const Call call = co_await calling;
    if (!alive)
        co_return;
    // A success status is not enough, the body must also be an object. A 200 with a list or plain
    // text falls through to the last failure toast below.
    const bool answered = call.succeeded() && call.response->data.is_object();
    const std::vector<Row> records = answered ? parseDnsRecords(call.response->data) : std::vector<Row>{};
    // One update ends the busy state and stores the records. A failed call keeps the records of an
    // earlier connect, while a success without "dns_records" replaces them with an empty list.
    update([&](OfficeState& s) {
        s.emailDomainConnecting = false;
        if (answered)
            s.emailDomainDnsRecords = records;
        ++s.revision;
    });
    if (call.refused()) {
        devLog(u"❌ connect_email_domain fehlgeschlagen: status="_s + QString::number(call.response->status)
               + u", details="_s + call.details());
        toastService().logError(dialogParent(), call.code() == u"domain_claimed_by_other_office"_s
                                                    ? u"Diese Domain ist bereits von einer anderen Praxis verbunden."_s
                                                    : u"Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return;
    }
    if (!call.response) {
        devLog(u"❌ connect_email_domain fehlgeschlagen: "_s + call.failure);
        toastService().logError(dialogParent(), u"Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return;
    }
    // Refusals and calls without a response have returned above, so what is left here is a success
    // status whose body was not an object.
    if (!answered) {
        toastService().logError(dialogParent(), u"Domain-Anbindung fehlgeschlagen."_s);
        co_return;
    }
    // The busy flag is already cleared at this point. That matters because the Cloudflare path
    // behind this question returns at once while the flag is set.
    if (!records.empty()) {
        QCoro::Task<void> asking = askDnsSetupMethod(records);
        co_await asking;
    }
}

QCoro::Task<void> OfficeViewModel::askDnsSetupMethod(std::vector<Row> records)
{
    if (!hasDialogParent() || !d_.dialogs.dnsSetupMethod)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<QString> asking = d_.dialogs.dnsSetupMethod(dialogParent());
    const QString choice = co_await asking;
    if (!alive)
        co_return;
    // Any answer other than "manual" and "cloudflare" does nothing more. The records stay in the
    // state, where showEmailDomainDns can still find them.
    if (choice == u"manual"_s) {
        // Choosing the manual way takes back the mark that an earlier Cloudflare choice in this
        // session may have set.
        update([](OfficeState& s) {
            s.emailDomainCloudflareUsed = false;
            ++s.revision;
        });
        if (hasDialogParent() && d_.dialogs.dnsRecords) {
            QCoro::Task<void> showing = d_.dialogs.dnsRecords(dialogParent(), std::move(records));
            co_await showing;
        }
    } else if (choice == u"cloudflare"_s) {
        update([](OfficeState& s) {
            s.emailDomainCloudflareUsed = true;
            ++s.revision;
        });
        QCoro::Task<void> setting = setupEmailDomainViaCloudflare();
        co_await setting;
    }
}

QCoro::Task<void> OfficeViewModel::setupEmailDomainViaCloudflare()
{
    if (state().emailDomainConnecting || !hasDialogParent() || !d_.dialogs.cloudflareToken)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<std::optional<QString>> asking = d_.dialogs.cloudflareToken(dialogParent());
    const std::optional<QString> token = co_await asking;
    // The busy flag is tested a second time because another domain call may have started while the
    // dialog was open. A token of blanks alone counts like a cancelled dialog.
    if (!alive || !token || token->trimmed().isEmpty() || state().emailDomainConnecting)
        co_return;
    update([](OfficeState& s) {
        s.emailDomainConnecting = true;
        ++s.revision;
    });
    QCoro::Task<Call> calling = callFunction(d_.functions, d_.officeId, u"setup_email_domain_cloudflare"_s,
                                             Row{{"cloudflare_token", token->trimmed().toStdString()}});
    const Call call = co_await calling;
    if (!alive)
        co_return;
    update([](OfficeState& s) {
        s.emailDomainConnecting = false;
        ++s.revision;
    });
    if (call.succeeded()) {
        const Row& data = call.response->data;
        // The key is checked before it is read because data is const and reading cannot add a
        // missing entry. Any status other than "connected", or none, still counts as success: the
        // toast then says that verification follows.
        const bool connected = data.is_object() && data.contains("status") && textOf(data["status"]) == u"connected"_s;
        toastService().logInfo(dialogParent(), connected
                                                   ? u"Domain über Cloudflare eingerichtet und verifiziert."_s
                                                   : u"DNS-Einträge in Cloudflare gesetzt — die Domain wird automatisch verifiziert."_s);
        co_return;
    }
    // This text stands when no response came at all. For a refusal it is replaced below: two known
    // codes have their own text, any other code points to the DNS entries, and a refusal without a
    // code points to the token's rights.
    QString message = u"Cloudflare-Einrichtung fehlgeschlagen. Bitte erneut versuchen."_s;
    if (call.refused()) {
        const QString code = call.code();
        devLog(u"❌ setup_email_domain_cloudflare fehlgeschlagen: status="_s + QString::number(call.response->status)
               + u", details="_s + call.details());
        if (code == u"cloudflare_zone_not_found"_s)
            message = u"Domain in Cloudflare nicht gefunden. Läuft sie wirklich über Cloudflare und hat der Token Zugriff auf diese Zone?"_s;
        else if (code == u"resend_not_configured"_s)
            message = u"E-Mail-Versand (Resend) ist noch nicht konfiguriert."_s;
        else if (!code.isEmpty())
            message = u"Die Domain konnte nicht eingerichtet werden. Bitte prüfe die DNS-Einträge."_s;
        else
            message = u"Cloudflare-Einrichtung fehlgeschlagen. Verwende die Vorlage \"Edit zone DNS\" (Zone lesen + DNS bearbeiten)."_s;
    } else {
        devLog(u"❌ setup_email_domain_cloudflare fehlgeschlagen: "_s + call.failure);
    }
    toastService().logError(dialogParent(), message);
}

QCoro::Task<void> OfficeViewModel::disconnectEmailDomain()
{
    if (state().emailDomainConnecting || !hasDialogParent() || !d_.dialogs.confirm)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> asking = d_.dialogs.confirm(
        dialogParent(), u"Domain entfernen?"_s,
        u"Die eigene Absender-Domain wird entfernt und aus Resend gelöscht. E-Mails gehen danach wieder über die Standard-Absenderadresse."_s,
        u"Entfernen"_s);
    const bool confirmed = co_await asking;
    // The flag is read again after the question, since a connect or Cloudflare call may have begun
    // while it was open; the removal then gives way to it.
    if (!alive || !confirmed || state().emailDomainConnecting)
        co_return;
    update([](OfficeState& s) {
        s.emailDomainConnecting = true;
        ++s.revision;
    });
    QCoro::Task<Call> calling = callFunction(d_.functions, d_.officeId, u"disconnect_email_domain"_s, Row::object());
    const Call call = co_await calling;
    if (!alive)
        co_return;
    // Success stores an empty list rather than no value; showEmailDomainDns treats both as nothing
    // to show. After a failure the records stay, as the domain was not reported as removed.
    update([&](OfficeState& s) {
        s.emailDomainConnecting = false;
        if (call.succeeded())
            s.emailDomainDnsRecords = std::vector<Row>{};
        ++s.revision;
    });
    if (call.succeeded()) {
        toastService().logInfo(dialogParent(), u"Domain entfernt."_s);
        co_return;
    }
    // The code is empty both for a refusal without "error" and for a call without a response, so
    // both get the general text; otherwise the raw code is appended to the toast.
    const QString code = call.code();
    devLog(u"❌ disconnect_email_domain fehlgeschlagen: "_s + (call.refused() ? call.details() : call.failure));
    toastService().logError(dialogParent(), code.isEmpty() ? u"Domain konnte nicht entfernt werden. Bitte erneut versuchen."_s
                                                           : u"Domain konnte nicht entfernt werden: "_s + code);
}

QCoro::Task<void> OfficeViewModel::showEmailDomainDns()
{
    const std::optional<std::vector<Row>>& records = state().emailDomainDnsRecords;
    if (!records || records->empty() || !hasDialogParent() || !d_.dialogs.dnsRecords)
        co_return;
    // The dialog takes its records by value, so it works on its own copy and a state update while
    // it is open cannot change or free what it shows.
    QCoro::Task<void> showing = d_.dialogs.dnsRecords(dialogParent(), *records);
    co_await showing;
}

void OfficeViewModel::maybeAutoVerifyEmailDomain()
{
    // The verification starts at most once per view model, however often practice updates call
    // this; the flag is not reset here.
    if (emailDomainVerifyTriggered_)
        return;
    const std::optional<Office>& office = state().office;
    if (!office || office->emailDomainStatus != u"pending"_s || !d_.functions)
        return;
    // Set only after the checks above have passed. A call that comes before the practice row is
    // loaded, or while the status is not yet "pending", does not use up the one attempt.
    emailDomainVerifyTriggered_ = true;
    // The detached task holds its own copies of the client and the id function and touches no
    // member, so it needs no life token.
    detach(triggerVerification(d_.functions, d_.officeId));
}

// --- bank link ---

QCoro::Task<void> OfficeViewModel::connectBankAccount()
{
    if (state().bankConnecting)
        co_return;
    const std::optional<Office> office = state().office;
    // Decided before the server call, from a copy of the row, because the practice row can change
    // while the call runs. It later chooses whether a transaction fetch follows when no web form
    // was opened.
    const bool linked = (office && office->bankConnectionStatus == u"connected"_s)
                        || isBankConnectionPending(office, DateTime::now(*d_.clock));
    update([](OfficeState& s) {
        s.bankConnecting = true;
        ++s.revision;
    });
    const auto alive = lifeToken();
    QCoro::Task<Call> calling = callFunction(d_.functions, d_.officeId, u"connect_bank_account"_s,
                                             Row{{"callback_url", d_.bankCallbackUrl.toStdString()}});
    // Not const, unlike in the other calls: an address that cannot be opened turns this success
    // into a failure further down.
    Call call = co_await calling;
    if (!alive)
        co_return;
    QString address;
    if (call.succeeded() && call.response->data.is_object()) {
        const auto found = call.response->data.find("webform_url");
        if (found != call.response->data.end() && found->is_string())
            address = rowString(*found).trimmed();
    }
    bool opened = false;
    if (!address.isEmpty()) {
        const QUrl url(address);
        if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
            call.failure = u"keine Web-Adresse: "_s + address;
        else if (!d_.launcher || !d_.launcher->open(url, UrlLauncher::Mode::platformDefault))
            call.failure = u"die Adresse ließ sich nicht öffnen"_s;
        else
            opened = true;
        // Without its response the call is neither succeeded nor refused, so the code below logs
        // the failure text set here and shows the error toast, instead of reporting an answer
        // without an address.
        if (!opened)
            call.response.reset();
    }
    update([](OfficeState& s) {
        s.bankConnecting = false;
        ++s.revision;
    });
    if (opened)
        co_return;
    // Success at this point means that the server gave no usable web form address, as a failed
    // opening has dropped the response. For a linked practice that leads to a fetch of the
    // transactions; for any other it is an error.
    if (call.succeeded()) {
        devLog(u"❌ connect_bank_account: keine webform_url in der Antwort (data="_s + call.details() + u")"_s);
        if (linked) {
            QCoro::Task<void> fetching = fetchBankTransactions();
            co_await fetching;
        } else {
            toastService().logError(dialogParent(), u"Bankanbindung konnte nicht gestartet werden."_s);
        }
        co_return;
    }
    QString message = u"Bankanbindung fehlgeschlagen. Bitte erneut versuchen."_s;
    if (call.refused()) {
        devLog(u"❌ connect_bank_account fehlgeschlagen: status="_s + QString::number(call.response->status)
               + u", reason="_s + call.code() + u", details="_s + call.details());
        if (call.code() == u"bank_api_not_configured"_s)
            message = u"Die Bank-Schnittstelle ist serverseitig nicht konfiguriert."_s;
    } else {
        devLog(u"❌ connect_bank_account fehlgeschlagen: "_s + call.failure);
    }
    toastService().logError(dialogParent(), message);
    // The error toast comes first and the silent fetch after it. An existing link still gets its
    // transactions although the restart failed.
    if (linked) {
        QCoro::Task<void> fetching = fetchBankTransactions(false);
        co_await fetching;
    }
}

QCoro::Task<void> OfficeViewModel::fetchBankTransactions(bool announce)
{
    const auto alive = lifeToken();
    QCoro::Task<Call> calling = callFunction(d_.functions, d_.officeId, u"fetch_bank_transactions"_s, Row::object());
    const Call call = co_await calling;
    // Failures of the fetch are logged and not shown. These branches use nothing but the local
    // call, so the life token is needed just for the toast at the end.
    if (call.refused()) {
        devLog(u"❌ fetch_bank_transactions fehlgeschlagen: "_s + call.code() + u" (status="_s
               + QString::number(call.response->status) + u", details="_s + call.details() + u")"_s);
        co_return;
    }
    if (!call.response) {
        devLog(u"❌ fetch_bank_transactions fehlgeschlagen: "_s + call.failure);
        co_return;
    }
    if (alive && announce)
        toastService().logInfo(dialogParent(), u"Bankkonto wird geprüft – Umsätze werden importiert."_s);
}

QCoro::Task<void> OfficeViewModel::disconnectBankAccount()
{
    if (state().bankConnecting || !hasDialogParent() || !d_.dialogs.confirm)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> asking = d_.dialogs.confirm(
        dialogParent(), u"Bankverbindung trennen?"_s,
        u"Die Bank-Anbindung wird entfernt und die Zugangsdaten gelöscht. Kontoumsätze werden danach nicht mehr automatisch importiert."_s,
        u"Trennen"_s);
    const bool confirmed = co_await asking;
    // A connect may have started while the question was open, so the flag is checked again;
    // connecting and disconnecting share it and must not overlap.
    if (!alive || !confirmed || state().bankConnecting)
        co_return;
    update([](OfficeState& s) {
        s.bankConnecting = true;
        ++s.revision;
    });
    QCoro::Task<Call> calling = callFunction(d_.functions, d_.officeId, u"disconnect_bank_account"_s, Row::object());
    const Call call = co_await calling;
    if (!alive)
        co_return;
    // Only the busy flag changes here, whatever the outcome. The bank status in the practice row
    // is left as it is, so a failed call leaves nothing to put back.
    update([](OfficeState& s) {
        s.bankConnecting = false;
        ++s.revision;
    });
    if (call.succeeded()) {
        toastService().logInfo(dialogParent(), u"Bank-Anbindung entfernt."_s);
        co_return;
    }
    if (call.refused())
        devLog(u"❌ disconnect_bank_account fehlgeschlagen: "_s + call.code() + u" (status="_s
               + QString::number(call.response->status) + u", details="_s + call.details() + u")"_s);
    else
        devLog(u"❌ disconnect_bank_account fehlgeschlagen: "_s + call.failure);
    toastService().logError(dialogParent(), u"Konto konnte nicht entfernt werden. Bitte erneut versuchen."_s);
}

bool OfficeViewModel::isBankLinkPending() const
{
    // The answer depends on the current time as well as on the row, so it can turn false without
    // any state change. The injected clock lets a test set that time.
    return isBankConnectionPending(state().office, DateTime::now(*d_.clock));
}

void OfficeViewModel::maybeHandleBankReturn()
{
    if (bankReturnHandled_ || !d_.functions)
        return;
    // The marker may stand anywhere in the address but must match in case. It is not required: a
    // pending link alone also starts the fetch, for a user who comes back without the return
    // address.
    const bool returned = d_.openedWith && d_.openedWith().contains(u"baReentry"_s);
    if (!returned && !isBankLinkPending())
        return;
    // Set before the timer is queued, so a second call in the same event cycle cannot queue
    // another fetch. Calls that returned above leave it unset and a later one can still succeed.
    // With this object as its context, the timer does not fire once the view model is destroyed.
    bankReturnHandled_ = true;
    // After the current frame, as the page has just been drawn.
    QTimer::singleShot(0, this, [this] { detach(fetchBankTransactions()); });
}

// --- questionnaire PIN ---

QCoro::Task<void> OfficeViewModel::setQuestionnairePin()
{
    if (!hasDialogParent() || !d_.dialogs.questionnairePin)
        co_return;
    // The role in effect decides, and it is checked before the dialog opens, so anyone but an
    // administrator sees the blocked toast instead of a PIN prompt.
    if (!canManageUserRoles()) {
        toastService().logBlocked(dialogParent(), u"Nur Admins vergeben den Fragebogen-PIN."_s);
        co_return;
    }
    QCoro::Task<bool> prompting = d_.dialogs.questionnairePin(dialogParent());
    // The result is not needed: the dialog stores the PIN itself, and the state learns of it
    // through the stream that followLinks listens to.
    co_await prompting;
}

void OfficeViewModel::followLinks()
{
    // Without this stream the state keeps its default and reports no questionnaire PIN.
    if (d_.hasQuestionnairePin) {
        listenTo(*d_.hasQuestionnairePin, [this](bool has) {
            update([&](OfficeState& s) {
                s.hasQuestionnairePin = has;
                ++s.revision;
            });
        });
    }
}
