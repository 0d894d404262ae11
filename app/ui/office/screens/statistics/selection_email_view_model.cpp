/*
 * Holds the draft of one mail to a selection of patients and turns it into preview texts and a
 * single server call. Both text controllers notify on each change, and the listening page then
 * asks for the preview texts, which are computed anew from the draft, the filter labels and the
 * loaded practice data. The page also reports its cursors and the focused field, which decide
 * where a placeholder goes. send() checks the draft, calls the server function and turns the
 * answer into a toast. The coroutines take a life token before waiting and check it before they
 * touch members again.
 */
#include "app/ui/office/screens/statistics/selection_email_view_model.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include <QSet>
#include <QStringList>

#include "app/data/services/mail/mail_failure.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kFunction = u"send_selection_email"_s;
const QString kFailed = u"E-Mails konnten nicht gesendet werden."_s;
// Shown in the preview's recipient line when no loaded patient has an address.
const QString kSampleRecipients = u"anna.beispiel@example.de, ben.muster@example.de, clara.probe@example.de"_s;

// A counter of the answer; absent (or null) counts as 0.
qint64 counter(const Row& answer, const char* key)
{
    // A number sent as text, such as "3", counts as malformed and throws; send() catches that and
    // reports a failure.
    const auto found = answer.find(key);
    if (found == answer.end() || found->is_null())
        return 0;
    if (!found->is_number())
        throw std::runtime_error(std::string("counter \"") + key + "\" is not a number");
    // A fractional value is cut towards zero: 2.9 counts as 2.
    return found->is_number_float() ? qint64(std::trunc(found->get<double>())) : found->get<qint64>();
}

// A string comes back without its JSON quotes, null as an empty string, and other values as their
// JSON text. The result can thus be compared with the known codes whatever type the server sent.
QString codeText(const Row& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

} // namespace

// Builds the toast text from the counters. With sent 12, skipped 3, skipped_unsubscribed 2 and
// skipped_postal 1 it reads "E-Mails: 12 gesendet, 3 übersprungen (2 abbestellt, 1 Briefversand)."
// One failed mail is enough to set the failure flag and add its count and, if found, a reason. An
// empty object gives "E-Mails: 0 gesendet." without the flag. The answer has to be a JSON object,
// which send() checks beforehand.
SelectionEmailOutcome selectionEmailOutcome(const Row& answer)
{
    const qint64 sent = counter(answer, "sent");
    const qint64 skipped = counter(answer, "skipped");
    const qint64 failed = counter(answer, "failed");
    const qint64 unsubscribed = counter(answer, "skipped_unsubscribed");
    const qint64 postal = counter(answer, "skipped_postal");
    QStringList details;
    if (unsubscribed > 0)
        details << QString::number(unsubscribed) + u" abbestellt"_s;
    if (postal > 0)
        details << QString::number(postal) + u" Briefversand"_s;
    QString skippedPart;
    // The details appear only inside the skipped part, so with skipped at 0 they are dropped. They
    // need not add up to the skipped count.
    if (skipped != 0) {
        skippedPart = u", "_s + QString::number(skipped) + u" übersprungen"_s;
        if (!details.isEmpty())
            skippedPart += u" ("_s + details.join(u", "_s) + u")"_s;
    }
    const QString head = u"E-Mails: "_s + QString::number(sent) + u" gesendet"_s + skippedPart;
    if (failed > 0) {
        QString message = head + u", "_s + QString::number(failed) + u" fehlgeschlagen."_s;
        if (const std::optional<QString> reason = firstFailure(answer.value("failures", Row())))
            message += u" Grund: "_s + *reason;
        return {message, true};
    }
    return {head + u"."_s, false};
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The page shows the chips in this order.
const QList<EmailPlaceholder>& SelectionEmailViewModel::placeholders()
{
    static const QList<EmailPlaceholder> list{
        EmailPlaceholder::anredeLieb,        EmailPlaceholder::anredeFormell,     EmailPlaceholder::patientVorname,
        EmailPlaceholder::patientNachname,   EmailPlaceholder::patientVollname,   EmailPlaceholder::praxisName,
        EmailPlaceholder::anzahlAuswahl,     EmailPlaceholder::statistikZeitraum, EmailPlaceholder::statistikAltersgruppe,
        EmailPlaceholder::statistikGeschlecht,
    };
    return list;
}

// The base class reads the toasts before dependencies is moved from; after that only dependencies_
// may be used, as the choice between the formal and the informal subject does. The controllers are
// shared because the page's fields hold them too.
SelectionEmailViewModel::SelectionEmailViewModel(Dependencies dependencies, SelectionEmailArgs args, QObject* parent)
    : StateViewModel(SelectionEmailState{}, dependencies.toasts, parent), dependencies_(std::move(dependencies)),
      args_(std::move(args)),
      subject_(std::make_shared<TextController>(dependencies_.formalSalutation ? u"Information aus Ihrer Praxis"_s
                                                                               : u"Information aus deiner Praxis"_s)),
      text_(std::make_shared<TextController>())
{
    // The preview follows every keystroke.
    connect(subject_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    connect(text_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
}

// The fields may keep the controllers alive longer than this object, so a later text change must
// no longer call into it.
SelectionEmailViewModel::~SelectionEmailViewModel()
{
    subject_->disconnect(this);
    text_->disconnect(this);
}

// The flag is set before the load starts, so showing the page again neither starts a second load
// nor repeats a failed one.
void SelectionEmailViewModel::attachContext()
{
    if (previewRequested_)
        return;
    previewRequested_ = true;
    detach(loadOfficePreviewData());
}

// Loads the office first and the patients second, and notifies once at the end, so the preview
// changes in one step. A failed load is logged and does not stop the rest.
QCoro::Task<void> SelectionEmailViewModel::loadOfficePreviewData()
{
    const LifeGuard::Token alive = lifeToken();
    std::optional<Office> office;
    try {
        office = co_await dependencies_.getOffice();
    } catch (const std::exception& error) {
        // The preview keeps its sample practice name and shows no footer.
        devLog(u"⚠️ Praxisdaten für die Vorschau nicht ladbar: "_s + QString::fromUtf8(error.what()));
    }
    if (!alive)
        co_return;
    office_ = std::move(office);
    // The patient lookup is optional. Without it, or without ids, previewPatients_ stays as it is
    // and the recipient line uses the sample addresses.
    if (!args_.patientIds.empty() && dependencies_.getPatientsByIds) {
        std::vector<Patient> patients;
        try {
            patients = co_await dependencies_.getPatientsByIds(args_.patientIds);
        } catch (const std::exception& error) {
            devLog(u"⚠️ Patienten für die Vorschau nicht ladbar: "_s + QString::fromUtf8(error.what()));
        }
        if (!alive)
            co_return;
        // After a failed lookup this stores an empty list, which also leads to the sample
        // addresses.
        previewPatients_ = std::move(patients);
    }
    notifyListeners();
}

// Gives the real values for the placeholders that are already known here. The practice name is
// added only if something is left after trimming, so a blank name does not replace the sample. The
// values are plain text, not escaped for HTML.
PlaceholderValues SelectionEmailViewModel::previewOverrides() const
{
    PlaceholderValues values{
        {u"{{anzahl_auswahl}}"_s, QString::number(args_.selectionCount)},
        {u"{{statistik_zeitraum}}"_s, args_.timeRangeLabel},
        {u"{{statistik_altersgruppe}}"_s, args_.ageGroupLabel},
        {u"{{statistik_geschlecht}}"_s, args_.genderLabel},
    };
    if (office_) {
        const QString name = office_->name.value_or(QString()).trimmed();
        if (!name.isEmpty())
            values.append({u"{{praxis_name}}"_s, name});
    }
    return values;
}

QString SelectionEmailViewModel::previewSubject() const
{
    return EmailEditorUtils::replacePlaceholdersWithPreviewValues(subject_->text(), previewOverrides());
}

QString SelectionEmailViewModel::previewBodyHtml() const
{
    return EmailEditorUtils::previewBodyHtml(text_->text(), state().format, previewOverrides());
}

// Returns nothing until the office is loaded, and also when its footer is missing or blank.
std::optional<QString> SelectionEmailViewModel::previewFooterHtml() const
{
    if (!office_)
        return std::nullopt;
    const QString footer = office_->emailFooterHtml.value_or(QString()).trimmed();
    if (footer.isEmpty())
        return std::nullopt;
    // The footer is HTML: the practice's data goes in as text.
    PlaceholderValues overrides = previewOverrides();
    // Only the values are escaped; the keys must stay unchanged to match the tokens in the footer.
    // An "&" in the practice name then shows as that character.
    for (auto& entry : overrides)
        entry.second = EmailEditorUtils::escapeHtml(entry.second);
    return EmailEditorUtils::replacePlaceholdersWithPreviewValues(footer, overrides);
}

QString SelectionEmailViewModel::previewRecipientTitle() const
{
    return QString::number(args_.selectionCount) + u" Empfänger"_s;
}

// 99 is still shown in full, 100 becomes "99+".
QString SelectionEmailViewModel::previewAvatarLabel() const
{
    return args_.selectionCount > 99 ? u"99+"_s : QString::number(args_.selectionCount);
}

// Keeps the order of the loaded patients and lists a shared address once. The comparison uses the
// trimmed text exactly, so addresses that differ in upper and lower case both appear.
QString SelectionEmailViewModel::previewRecipientEmailLine() const
{
    QStringList addresses;
    QSet<QString> seen;
    for (const Patient& patient : previewPatients_) {
        const QString address = patient.email.value_or(QString()).trimmed();
        if (address.isEmpty() || seen.contains(address))
            continue;
        seen.insert(address);
        addresses << address;
    }
    return addresses.isEmpty() ? kSampleRecipients : addresses.join(u", "_s);
}

// Stores the range without notifying, so cursor moves do not redraw the page and the page can set
// a cursor without being called back. Field::none is ignored.
void SelectionEmailViewModel::setSelection(Field field, Selection selection)
{
    if (field == Field::subject)
        subjectSelection_ = selection;
    else if (field == Field::text)
        textSelection_ = selection;
}

// Unless the subject has its turn, the token goes into the text, also when no field is focused.
void SelectionEmailViewModel::insertPlaceholder(const QString& token)
{
    insertInto(focused_ == Field::subject ? Field::subject : Field::text, token);
}

// Replaces the selected range with the token, or inserts it at the cursor. In "Hallo !" with the
// cursor at 6, the 15 characters of {{praxis_name}} give "Hallo {{praxis_name}}!" and a cursor at
// 21.
void SelectionEmailViewModel::insertInto(Field field, const QString& token)
{
    TextController& controller = field == Field::subject ? *subject_ : *text_;
    const Selection selection = this->selection(field);
    const QString text = controller.text();
    const int size = int(text.size());
    // A position outside the text becomes its end, not the nearest edge: in seven characters both
    // -1 and 9 become 7, so the token is appended.
    const auto clamp = [size](int position) { return position < 0 || position > size ? size : position; };
    int start = clamp(selection.start);
    int end = clamp(selection.end);
    if (start > end)
        std::swap(start, end);
    const int cursor = start + int(token.size());
    controller.setText(text.left(start) + token + text.mid(end));
    // After the field took the text, which moves its cursor.
    setSelection(field, {cursor, cursor});
    // The notification from setText() came before the new cursor was stored. This second one lets
    // the page move its cursor behind the token.
    notifyListeners();
}

// Converts only the body; the subject is the same in both formats. Choosing the active format
// again changes nothing, so the text is not converted twice.
void SelectionEmailViewModel::setFormat(EmailBodyFormat format)
{
    const EmailBodyFormat current = state().format;
    if (format == current)
        return;
    // Has to be computed before the update, while the text still belongs to the old format.
    const QString converted = EmailEditorUtils::convertBodyForFormat(text_->text(), current, format);
    // The format first, so the preview that the text change triggers reads the new one.
    update([format](SelectionEmailState& s) { s.format = format; });
    text_->setText(converted);
    // Old positions need not fit the converted text, so the cursor goes to its end.
    const int end = int(converted.size());
    textSelection_ = {end, end};
    notifyListeners();
}

// Returns true only if the server accepted the call and its counters could be read; the page
// closes on that. Rejected input, an error answer and a call made while another is running give
// false.
QCoro::Task<bool> SelectionEmailViewModel::send()
{
    if (state().isSending)
        co_return false;
    // Trimmed copies are both checked and sent, so a subject of spaces counts as empty. The fields
    // keep what was typed.
    const QString subject = subject_->text().trimmed();
    const QString body = text_->text().trimmed();
    if (args_.patientIds.empty()) {
        toastService().logError(dialogParent(), u"Es sind keine Patienten mit E-Mail ausgewählt."_s);
        co_return false;
    }
    if (subject.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte einen Betreff eingeben."_s);
        co_return false;
    }
    if (body.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte einen E-Mail-Text eingeben."_s);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    // Set only after the checks, so that rejected input does not leave the page in its sending
    // state.
    update([](SelectionEmailState& s) { s.isSending = true; });

    Row ids = Row::array();
    for (const qint64 id : args_.patientIds)
        ids.push_back(id);
    // The request is complete before the wait, so edits made while it runs do not change what is
    // sent.
    Row request{{"patient_ids", std::move(ids)},
                {"subject", subject.toStdString()},
                {"body", body.toStdString()},
                {"is_html", state().format == EmailBodyFormat::html},
                {"selection_context",
                 {{"selection_count", args_.selectionCount},
                  {"age_group_label", args_.ageGroupLabel.toStdString()},
                  {"gender_label", args_.genderLabel.toStdString()},
                  {"time_range_label", args_.timeRangeLabel.toStdString()}}}};

    // Stays empty if the call throws; the reason is then in failure. This separates a call without
    // an answer from one answered with an error status.
    std::optional<FunctionResponse> response;
    QString failure;
    try {
        QCoro::Task<FunctionResponse> call = dependencies_.invoke(kFunction, std::move(request));
        response = co_await std::move(call);
    } catch (...) {
        failure = mailFailureReason(std::current_exception());
    }
    // If the view model ended during the wait, neither a toast nor a state change may follow.
    if (!alive)
        co_return false;

    bool done = false;
    if (!response) {
        devLog(u"❌ send_selection_email failed: "_s + failure);
        toastService().logError(dialogParent(), kFailed + u' ' + failure);
    } else if (response->status < 200 || response->status >= 300) {
        // The function's error answer: its data are the details.
        const Row& details = response->data;
        devLog(u"❌ send_selection_email failed: "_s + QString::number(response->status) + u' '
               + QString::fromStdString(details.dump()));
        // Data that is not an object gives an empty code, which matches no known case and ends in
        // the general message. The branches below may therefore read details as an object once a
        // code has matched.
        const QString code = details.is_object() ? codeText(details.value("error", Row())) : QString();
        if (code == u"rate_limited"_s) {
            toastService().logBlocked(dialogParent(),
                                      u"Zu viele Serienmails in kurzer Zeit. Bitte später erneut versuchen."_s);
        } else if (code == u"too_many_recipients"_s) {
            QString message = u"Zu viele Empfänger auf einmal"_s;
            const Row limit = details.value("limit", Row());
            // The limit is optional: 200 adds " (maximal 200)", while a missing or non-numeric one
            // leaves the brackets out.
            if (limit.is_number()) {
                const qint64 whole = limit.is_number_float() ? qint64(std::trunc(limit.get<double>())) : limit.get<qint64>();
                message += u" (maximal "_s + QString::number(whole) + u")"_s;
            }
            toastService().logBlocked(dialogParent(), message + u" — bitte die Auswahl verkleinern."_s);
        } else {
            toastService().logError(dialogParent(), kFailed + u' '
                                                        + mailFailureReason(kFunction, *response)
                                                              .value_or(u"Der Server hat den Versand abgelehnt."_s));
        }
    } else if (!response->data.is_object()) {
        // A success status without an object holds no counters to read, so it is reported as a
        // failure.
        toastService().logError(dialogParent(), kFailed);
    } else {
        // selectionEmailOutcome() throws on a malformed counter. Catching it here lets the code
        // below still end the sending state.
        try {
            const SelectionEmailOutcome outcome = selectionEmailOutcome(response->data);
            if (outcome.failed)
                toastService().logError(dialogParent(), outcome.message);
            else
                toastService().logInfo(dialogParent(), outcome.message);
            // Also set when single mails failed: the request itself went through, and the toast
            // names the failures.
            done = true;
        } catch (const std::exception& error) {
            devLog(u"❌ send_selection_email failed: "_s + QString::fromUtf8(error.what()));
            toastService().logError(dialogParent(), kFailed);
        }
    }
    // The branches above all lead here, so the send button comes back after a failure as well.
    update([](SelectionEmailState& s) { s.isSending = false; });
    co_return done;
}
