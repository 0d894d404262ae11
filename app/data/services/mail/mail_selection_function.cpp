// One text the practice wrote, sent to each selected patient in turn, personalised per patient.

#include <QUuid>

#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_functions.h"
#include "backend/table_store.h"

using namespace Qt::StringLiterals;

namespace mailfn {

namespace {

// Counts the ids as they arrive, before duplicates and unknown patients are dropped: 200 entries
// pass, 201 are refused even if some of them repeat.
constexpr qsizetype kMaxRecipients = 200;
constexpr qsizetype kMaxPerPracticeAndHour = 1000;
constexpr qint64 kHourMicros = 3600LL * 1'000'000;
// Both identifiers are written into the sent_email rows below and searched for again by
// recentMailCount, so a row saved under another identifier would not count toward the hourly
// limit.
const QString kStatisticsIdentifier = u"statistics_direct_send"_s;
const QString kDirectIdentifier = u"direct_message"_s;

// The statistics tokens the selection screen offers, filled from its "selection_context".
std::map<QString, QString> selectionValues(const Row& selection)
{
    // Without a selection object there are no statistics values to fill in, and the map stays
    // empty.
    if (!selection.is_object())
        return {};
    const Row count = selection.value("selection_count", Row());
    // A whole number is formatted here, so 42 becomes "42"; a count of another kind goes through
    // the same text lookup as the labels.
    return {{u"{{anzahl_auswahl}}"_s, count.is_number_integer() ? QString::number(count.get<qint64>()) : text(selection, "selection_count")},
            {u"{{statistik_zeitraum}}"_s, text(selection, "time_range_label")},
            {u"{{statistik_altersgruppe}}"_s, text(selection, "age_group_label")},
            {u"{{statistik_geschlecht}}"_s, text(selection, "gender_label")}};
}

// How many selection and direct mails practice `officeId` has written in the last hour.
qsizetype recentMailCount(FunctionContext& context, qint64 officeId)
{
    // The status is not filtered, so rows saved as skipped use up the hourly limit as well as
    // mails that went out.
    TableRequest find;
    find.table = u"sent_email"_s;
    find.columns = u"id"_s;
    find.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(officeId)});
    find.filters.push_back(Filter{u"template_identifier"_s, FilterOp::In,
                                  Row::array({kStatisticsIdentifier.toStdString(), kDirectIdentifier.toStdString()})});
    // The hour slides with the clock: a row counts until it is older than 3,600,000,000
    // microseconds, with no reset at the full hour.
    find.filters.push_back(
        Filter{u"created_at"_s, FilterOp::Gte, rowValue(instantText(context.nowMicros() - kHourMicros))});
    return qsizetype(context.run(find).rows.size());
}

} // namespace

// The work is split in two: prepare validates, writes one row per patient and queues the messages,
// and finish records what the transport reported. They share only delivery.state, where row_ids
// holds the row of each message in the same order.
MailFunction sendSelectionEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = [](FunctionContext& context, const Row& body, MailDelivery& delivery) {
        const Row ids = body.value("patient_ids", Row());
        if (!ids.is_array() || ids.empty())
            return functionRefusal(400, u"no_recipients"_s);
        if (qsizetype(ids.size()) > kMaxRecipients) {
            return FunctionResponse{413, Row{{"ok", false}, {"error", "too_many_recipients"}, {"limit", kMaxRecipients}}};
        }
        const QString subject = text(body, "subject");
        QString content = text(body, "body");
        if (subject.isEmpty() || content.isEmpty())
            return functionRefusal(400, u"empty_content"_s);
        // A plain text stays text: what looks like markup in it is shown, not rendered.
        if (body.value("is_html", Row(false)) != Row(true))
            content = EmailEditorUtils::textToHtmlSource(content);

        QList<Patient> patients;
        QList<qint64> seen;
        qsizetype unknown = 0;
        for (const Row& id : ids) {
            const std::optional<Patient> patient = patientById(context, id);
            // A repeated patient is dropped without being counted, while an id that finds nobody
            // is. With ids 5, 5 and 9, where 9 is unknown, one patient remains and unknown is 1.
            if (!patient || seen.contains(*patient->id)) {
                unknown += patient ? 0 : 1;
                continue;
            }
            seen << *patient->id;
            patients << *patient;
        }
        // One selection may hold patients of several practices, and the hourly limit applies to
        // each practice separately.
        std::map<qint64, qsizetype> perPractice;
        for (const Patient& patient : patients)
            ++perPractice[patient.officeId];
        // One practice over its limit refuses the whole request, and as no row has been inserted
        // yet, nothing needs undoing. With 990 recent rows, 10 more patients pass and 11 are
        // refused.
        for (const auto& [officeId, count] : perPractice) {
            if (recentMailCount(context, officeId) + count > kMaxPerPracticeAndHour)
                return functionRefusal(429, u"rate_limited"_s);
        }

        const Row selection = body.value("selection_context", Row());
        const QString identifier = selection.is_object() ? kStatisticsIdentifier : kDirectIdentifier;
        // The selection's values are the same for everyone, so they go in once here; composeText
        // then adds what differs per patient.
        const MailText text = MailComposer::prepareText(subject, content, selectionValues(selection));
        const bool ignoreUnsubscribe = body.value("ignore_unsubscribe", Row(false)) == Row(true);
        // All rows of this request carry the same random id, which ties them together as one
        // batch.
        const Row metadata{{"batch_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
        std::map<qint64, std::optional<MailOffice>> offices;
        qint64 skipped = unknown, unsubscribed = 0, postal = 0, suppressed = 0;
        Row rowIds = Row::array();
        for (const Patient& patient : patients) {
            const std::optional<MailOffice>& office = mailOffice(context, patient.officeId, offices);
            // Without an office no mail can be composed, so this patient is only counted and gets
            // no row.
            if (!office) {
                ++skipped;
                continue;
            }
            const ComposedMail mail = MailComposer::composeText(text, patient, office->practice);
            // The row starts out as skipped, and only the last branch below turns it into a queued
            // one.
            Row row = sentEmailRow(patient.officeId, patient, identifier, mail, u"skipped"_s, metadata);
            const Recipient recipient = recipientOf(office->office, patient);
            // The order of these cases decides which reason is stored. Suppression comes first, so
            // ignore_unsubscribe cannot override it, and it has its own counter outside skipped.
            // Unsubscribed and postal patients count in skipped as well as in their own totals.
            if (recipient == Recipient::suppressed) {
                markNotSent(row, recipient);
                ++suppressed;
            } else if (!patient.newsletterEnabled && !ignoreUnsubscribe) {
                row["error_message"] = "unsubscribed_all";
                ++skipped;
                ++unsubscribed;
            } else if (patient.postalDispatch) {
                row["error_message"] = "postal_dispatch";
                ++skipped;
                ++postal;
            } else if (recipient != Recipient::deliverable) {
                markNotSent(row, recipient);
                ++skipped;
            } else {
                row["status"] = "queued";
                // The row id and the message are added together, so entry i of row_ids always
                // belongs to message i; finish relies on this.
                const Row queued = insertRow(context, u"sent_email"_s, std::move(row));
                rowIds.push_back(queued.value("id", Row()));
                delivery.messages.append(messageFor(patient, mail));
                continue;
            }
            // Patients who get no mail still leave a row, with the reason stored in it.
            insertRow(context, u"sent_email"_s, std::move(row));
        }
        // These numbers are provisional: finish copies them and overwrites sent, failed and ok
        // once the outcomes are known.
        const Row answer{{"ok", false},
                         {"sent", 0},
                         {"skipped", skipped},
                         {"failed", 0},
                         {"skipped_unsubscribed", unsubscribed},
                         {"skipped_postal", postal},
                         {"suppressed", suppressed}};
        delivery.state["row_ids"] = rowIds;
        delivery.state["answer"] = answer;
        return FunctionResponse{200, answer};
    };
    // The sender address is copied into the closure, because settings is only a reference and
    // finish runs after this function has returned.
    function.finish = [sender = settings.fromAddress](FunctionContext& context, const Row&, const MailDelivery& delivery) {
        Row answer = delivery.state.value("answer", Row::object());
        const Row rowIds = delivery.state.value("row_ids", Row::array());
        qint64 sent = 0, failed = 0;
        // The mail server's words for each mail it did not take, so the practice reads why.
        Row failures = Row::array();
        // Outcomes are matched to rows by position, and the loop stops at the shorter of the two
        // lists.
        for (qsizetype i = 0; i < delivery.outcomes.size() && i < qsizetype(rowIds.size()); ++i) {
            const MailOutcome& outcome = delivery.outcomes[i];
            recordOutcome(context, rowIds.at(size_t(i)).get<qint64>(), outcome, sender);
            ++(outcome.sent ? sent : failed);
            if (!outcome.sent)
                failures.push_back(outcome.error.toStdString());
        }
        answer["sent"] = sent;
        answer["failed"] = failed;
        if (failed > 0)
            answer["failures"] = std::move(failures);
        // At least one mail must have gone out and none failed: 3 sent and 0 failed is ok, 3 sent
        // and 1 failed is not, and neither is a selection in which everyone was skipped.
        answer["ok"] = sent > 0 && failed == 0;
        return FunctionResponse{200, answer};
    };
    return function;
}

} // namespace mailfn
