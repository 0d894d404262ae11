/*
 * Holds the text and the send and discard state of one held mail. The constructor takes the stored
 * text, drops passed lines from appointment mails and fills two text controllers, which then feed
 * the preview, canSend() and the request. Sending and both kinds of discard follow one pattern:
 * check, take a life token, set a busy flag, await the injected call, stop if the model has gone,
 * then clear the flag and report by toast. The busy flags also make canSend() false, which blocks
 * a second send.
 */
#include "app/ui/office/screens/communication/pending_appointment_mail_view_model.h"

#include <exception>

#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/mail/mail_failure.h"
#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kHeldSendFailed = u"E-Mail konnte nicht gesendet werden."_s;
const QString kHeldDiscardFailed = u"Nachricht konnte nicht verworfen werden."_s;

// Only the blank test trims: a text of spaces gives nothing, while " Hallo " comes back with its
// spaces. Metadata that is not an object, a missing key and a non-string value give nothing too.
std::optional<QString> nonBlankMetadataText(const Row& metadata, const char* key)
{
    if (!metadata.is_object())
        return std::nullopt;
    const auto found = metadata.find(key);
    if (found == metadata.end() || !found->is_string())
        return std::nullopt;
    const QString text = rowString(*found);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

QString ctaText(const Row& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? rowString(*found) : QString();
}

} // namespace

PendingAppointmentMailViewModel::PendingAppointmentMailViewModel(Dependencies dependencies, SentEmail email,
                                                                 QString patientName, QObject* parent)
    : StateViewModel<PendingAppointmentMailState>(
          PendingAppointmentMailState{.email = email, .patientName = std::move(patientName)}, dependencies.toasts,
          parent),
      d_(std::move(dependencies))
{
    QString text = storedBodyText(email);
    if (isHeldAppointmentMail(email)) {
        const HeldMailPruneResult pruned =
            prunePastAppointmentLines(text, d_.clock ? *d_.clock : Clock::system());
        text = pruned.keptText;
        removedAppointmentLines_ = pruned.removedCount;
        // Two lines removed and none left marks the mail as outdated. None removed and none left
        // does not, because then no passed appointment was found at all.
        allAppointmentsPast_ = pruned.removedCount > 0 && pruned.remainingCount == 0;
    }
    // The texts are set before the signals are connected, so the first fill does not notify
    // listeners.
    subject_->setText(email.subject);
    body_->setText(text);
    connect(subject_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    connect(body_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
}

PendingAppointmentMailViewModel::~PendingAppointmentMailViewModel() = default;

QString PendingAppointmentMailViewModel::storedBodyText(const SentEmail& email)
{
    if (const std::optional<QString> text = nonBlankMetadataText(email.metadata, "body_text"))
        return *text;
    return EmailEditorUtils::htmlToText(email.body);
}

bool PendingAppointmentMailViewModel::isEditable() const
{
    return isHeldMailEditable(state().email);
}

bool PendingAppointmentMailViewModel::canSend() const
{
    if (state().isSending || state().isDiscarding)
        return false;
    if (!isEditable())
        return true;
    return !subject_->text().trimmed().isEmpty() && !body_->text().trimmed().isEmpty();
}

bool PendingAppointmentMailViewModel::hasChanges() const
{
    if (!isEditable())
        return false;
    // The body is compared with the stored text, not with the pruned one the page opened with.
    // Lines dropped by the constructor thus count as a change, and send() submits the shortened
    // text even if nobody typed.
    const SentEmail& email = state().email;
    return subject_->text().trimmed() != email.subject.trimmed()
        || body_->text().trimmed() != storedBodyText(email).trimmed();
}

std::optional<QString> PendingAppointmentMailViewModel::footerHtml() const
{
    return nonBlankMetadataText(state().email.metadata, "footer_html");
}

QString PendingAppointmentMailViewModel::previewHtml() const
{
    const Row& metadata = state().email.metadata;
    QString replacement;
    if (metadata.is_object()) {
        const auto cta = metadata.find("cta");
        if (cta != metadata.end() && cta->is_object())
            replacement = ctaText(*cta, "message") + u'\n' + ctaText(*cta, "linkLabel") + u": "_s
                + ctaText(*cta, "url");
    }
    // The placeholder is replaced in a copy, so body_ and the request keep it. With message "A",
    // linkLabel "B" and url "C" it becomes "A", a line break and "B: C". Without a cta object it
    // disappears, and the trim removes blank space left at either end.
    QString text = body_->text();
    text.replace(u"{{aufgaben}}"_s, replacement);
    return EmailEditorUtils::textToHtmlSource(text.trimmed());
}

void PendingAppointmentMailViewModel::toastError(const QString& message)
{
    if (hasDialogParent())
        toastService().logError(dialogParent(), message);
}

QCoro::Task<bool> PendingAppointmentMailViewModel::send()
{
    const SentEmail email = state().email;
    if (!email.id || !canSend() || !d_.invoke)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    setState(state().withSending(true));
    Row request{{"sent_email_id", *email.id}};
    // An unchanged mail sends just its id; a changed one carries both fields, even if only one was
    // edited.
    if (hasChanges()) {
        request["subject"] = subject_->text().trimmed().toStdString();
        request["body_text"] = body_->text().toStdString();
    }
    const QString patientName = state().patientName;
    const QString function = u"send_pending_email"_s;
    QCoro::Task<Outcome<FunctionResponse>> call = outcomeOf(d_.invoke(function, std::move(request)));
    const Outcome<FunctionResponse> answer = co_await std::move(call);
    if (!alive)
        co_return false;
    bool sent = false;
    if (answer.error) {
        devLog(u"❌ send_pending_email failed: "_s + describeError(answer.error));
        toastError(kHeldSendFailed + u' ' + mailFailureReason(answer.error));
    } else {
        const Row& data = answer.value->data;
        // Success needs status 200 and a literal true in "ok"; a 200 with "ok" missing or false
        // takes the failure path below.
        sent = answer.value->status == 200 && data.is_object() && data.value("ok", Row()) == Row(true);
        if (sent) {
            if (hasDialogParent()) {
                // The presence of "skipped" is enough, whatever its value, and it wins over
                // "queued". A missing or zero "queued" gives the plain sent message.
                const bool skipped = data.contains("skipped");
                const bool queued = data.value("queued", Row(0)) != Row(0);
                toastService().logInfo(dialogParent(),
                                       skipped  ? u"Platzhalter-Adresse — die E-Mail wurde übersprungen."_s
                                       : queued ? u"E-Mail an "_s + patientName + u" freigegeben; sie wartet auf den Versand."_s
                                                : u"E-Mail an "_s + patientName + u" gesendet."_s);
            }
        } else {
            const QString reason =
                mailFailureReason(function, *answer.value).value_or(u"Der Server hat den Versand nicht bestätigt."_s);
            devLog(u"❌ send_pending_email: "_s + reason);
            // Someone else released or discarded it meanwhile: nothing went wrong here.
            if (data.is_object() && data.value("error", Row()) == Row("not_pending")) {
                if (hasDialogParent())
                    toastService().logBlocked(dialogParent(), reason);
            } else {
                toastError(kHeldSendFailed + u' ' + reason);
            }
        }
    }
    setState(state().withSending(false));
    co_return sent;
}

QCoro::Task<bool> PendingAppointmentMailViewModel::discard()
{
    // Where the row has to stay pending, only the deleted mark is set and the status is left
    // alone; otherwise the status becomes "skipped". Both carry the same reason text.
    const bool keepsPending = discardKeepsRowPending(state().email);
    Row fields = keepsPending ? Row{{"deleted", true}, {"error_message", "discarded_by_office"}}
                              : Row{{"status", "skipped"}, {"error_message", "discarded_by_office"}};
    QString toast = u"Nachricht verworfen."_s;
    co_return co_await writeDiscard(std::move(fields), std::move(toast), false);
}

QCoro::Task<bool> PendingAppointmentMailViewModel::discardOutdated()
{
    Row fields{{"status", "skipped"}, {"error_message", "outdated_appointments"}};
    QString toast = u"Alle Termine dieser Nachricht liegen in der Vergangenheit — sie wurde verworfen."_s;
    co_return co_await writeDiscard(std::move(fields), std::move(toast), true);
}

QCoro::Task<bool> PendingAppointmentMailViewModel::writeDiscard(Row fields, QString successToast, bool blocked)
{
    const std::optional<qint64> id = state().email.id;
    if (!id || state().isDiscarding || !d_.updateSentEmail)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    setState(state().withDiscarding(true));
    QCoro::Task<Outcome<bool>> writing = outcomeOf(d_.updateSentEmail(*id, std::move(fields)));
    const Outcome<bool> written = co_await std::move(writing);
    if (!alive)
        co_return false;
    // An update that returns false counts as failed, just like one that throws. The error test
    // comes first, so the value is read only when there is one.
    const bool ok = !written.error && *written.value;
    setState(state().withDiscarding(false));
    if (ok && hasDialogParent()) {
        if (blocked)
            toastService().logBlocked(dialogParent(), successToast);
        else
            toastService().logInfo(dialogParent(), successToast);
    } else if (!ok) {
        toastError(kHeldDiscardFailed);
    }
    co_return ok;
}

void PendingAppointmentMailViewModel::dispose()
{
    // The text fields share these controllers, which can therefore outlive the view model's use;
    // cutting their signals first keeps a late edit from notifying a disposed model.
    subject_->disconnect(this);
    body_->disconnect(this);
    StateViewModel<PendingAppointmentMailState>::dispose();
}
