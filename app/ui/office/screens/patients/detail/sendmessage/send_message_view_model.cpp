/*
 * Drives the page for one plain-text e-mail to one patient. Two streams feed the state with the
 * usable templates and the practice name; applyTemplate fills both text controllers through
 * render, which combines the patient with that name. send reads the controllers back, passes the
 * texts to a backend function and turns the reply or an exception into one toast and a bool. The
 * sending flag in the state spans that wait and keeps a second send from starting.
 */
#include "app/ui/office/screens/patients/detail/sendmessage/send_message_view_model.h"

#include <exception>

#include "app/data/services/mail/mail_failure.h"
#include "app/data/services/communication/patient_placeholders.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFailed = u"Nachricht konnte nicht gesendet werden."_s;

} // namespace

// The base class is built first and takes its own copy of toasts, so the struct can be moved into
// dependencies_ afterwards.
SendMessageViewModel::SendMessageViewModel(Dependencies dependencies, Patient patient, QObject* parent)
    : StateViewModel(SendMessageState{}, dependencies.toasts, parent), dependencies_(std::move(dependencies)),
      patient_(std::move(patient))
{
    listenTo(dependencies_.templates, [this](const std::vector<EmailTemplate>& rows) {
        std::vector<EmailTemplate> live;
        for (const EmailTemplate& row : rows) {
            if (!row.deleted)
                live.push_back(row);
        }
        update([&live](SendMessageState& s) { s.templates = std::move(live); });
    });
    listenTo(dependencies_.office, [this](const std::optional<Office>& office) {
        const QString name = office ? office->name.value_or(QString()).trimmed() : QString();
        // A practice without a name keeps the last one known.
        if (name.isEmpty())
            return;
        update([&name](SendMessageState& s) { s.practiceName = name; });
    });
}

SendMessageViewModel::~SendMessageViewModel() = default;

QString SendMessageViewModel::title() const
{
    const QString first = patient_.firstName.trimmed();
    return first.isEmpty() ? u"Nachricht senden"_s : u"Nachricht an "_s + first;
}

QString SendMessageViewModel::render(const QString& text) const
{
    return renderPatientPlaceholders(patient_, state().practiceName, text, PlaceholderTarget::plainText);
}

void SendMessageViewModel::applyTemplate(const EmailTemplate& emailTemplate)
{
    subject_->setText(render(emailTemplate.title));
    message_->setText(render(emailTemplate.body));
    notifyListeners();
}

// Gives false without a toast for a patient without an id or while an earlier call is still
// running.
QCoro::Task<bool> SendMessageViewModel::send()
{
    if (!patient_.id || state().sending)
        co_return false;
    const QString subject = subject_->text().trimmed();
    const QString body = message_->text().trimmed();
    if (subject.isEmpty() || body.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte Betreff und Nachricht ausfüllen."_s);
        co_return false;
    }
    // The view model may be destroyed during the wait; after that no member may be touched, so
    // both the reply and the exception path test the token first.
    const LifeGuard::Token alive = lifeToken();
    update([](SendMessageState& s) { s.sending = true; });
    // The body goes out as plain text, matching the unescaped output of render.
    Row request{{"patient_ids", Row::array({*patient_.id})},
                {"subject", subject.toStdString()},
                {"body", body.toStdString()},
                {"is_html", false},
                {"ignore_unsubscribe", true}};
    std::optional<QString> failure;
    try {
        const QString function = u"send_selection_email"_s;
        QCoro::Task<FunctionResponse> call = dependencies_.invoke(function, std::move(request));
        const FunctionResponse response = co_await std::move(call);
        if (!alive)
            co_return false;
        failure = mailFailureReason(function, response);
    } catch (const std::exception&) {
        if (!alive)
            co_return false;
        failure = mailFailureReason(std::current_exception());
    }
    // An empty failure is the only sign of success.
    const bool sent = !failure;
    if (sent)
        toastService().logInfo(dialogParent(), u"Nachricht wurde gesendet."_s);
    else
        toastService().logError(dialogParent(), kFailed + u' ' + *failure);
    // Reset on both outcomes, or every later send would return false at the first check.
    update([](SendMessageState& s) { s.sending = false; });
    co_return sent;
}
