// The mails about a patient's appointments: the newly planned ones (sent at once or held for approval),
// and the moves and cancellations of the calendar, held for approval with a calendar file for the patient.

#include <algorithm>
#include <map>

#include <QSet>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/services/appointmentfinder/ics_writer.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_functions.h"
#include "backend/table_store.h"

using namespace Qt::StringLiterals;

namespace mailfn {

namespace {

const QString kNewAppointmentsKind = u"new_appointments"_s;
const QString kChangesKind = u"appointment_changes"_s;
// 24 hours are 86,400,000,000 microseconds, more than 32 bits hold, so the LL on the first factor
// keeps the whole product in 64 bits.
constexpr qint64 kChangeWindowMicros = 24LL * 60 * 60 * 1'000'000;

// What is known of an appointment: its row (deleted or not), or, for one removed outright, the values
// its removal logged.
struct AppointmentFacts {
    qint64 id = 0;
    // Stays 0 when the source row names no practice; the optional fields stay empty instead.
    qint64 officeId = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> therapistId;
    std::optional<DateTime> start;
    std::optional<DateTime> end;
    QString status;
    bool deleted = false;
};

// Treats the three cancellation statuses alike, so changeOf does not see a switch from one of them
// to another as a new cancellation.
bool isCancelledStatus(const QString& status)
{
    const AppointmentStatus value = appointmentStatusFromValue(status);
    return value == AppointmentStatus::canceledByOffice || value == AppointmentStatus::canceledByPatient
           || value == AppointmentStatus::canceledLate;
}

std::optional<DateTime> instantOf(const Row& row, const char* key)
{
    const QString value = text(row, key);
    return value.isEmpty() ? std::nullopt : DateTime::tryParse(value);
}

// Serves both a full table row and the sparse row sideOf builds from an audit entry, so a missing
// column must not fail: the practice falls back to 0, the patient and therapist stay empty. The id
// is passed in because the logged values need not contain it.
AppointmentFacts factsOf(qint64 id, const Row& row)
{
    AppointmentFacts facts;
    facts.id = id;
    facts.officeId = integerParam(row.value("office_id", Row())).value_or(0);
    facts.patientId = integerParam(row.value("patient_id", Row()));
    facts.therapistId = integerParam(row.value("therapist_id", Row()));
    facts.start = instantOf(row, "start");
    facts.end = instantOf(row, "end");
    facts.status = text(row, "status");
    // Only a JSON true counts as deleted; null, the number 1 or a missing key leave the
    // appointment live.
    facts.deleted = row.value("deleted", Row(false)) == Row(true);
    return facts;
}

// The changes may arrive as an object or as JSON text. Parsing runs with exceptions off, so broken
// text gives a discarded value, which is no object and ends as an empty one. Callers can therefore
// look up keys without checking the type first.
Row changesOf(const Row& auditRow)
{
    Row changes = auditRow.value("changes", Row::object());
    if (changes.is_string())
        changes = Row::parse(changes.get<std::string>(), nullptr, false);
    return changes.is_object() ? changes : Row::object();
}

// One side ("old" or "new") of an audit entry's changes, as a row.
Row sideOf(const Row& changes, const char* side)
{
    Row row = Row::object();
    // With side "old", a change of status from "planned" to something else yields a row holding
    // status "planned". Columns that lack the asked side are left out, which factsOf tolerates.
    for (const auto& [key, change] : changes.items()) {
        if (change.is_object() && change.contains(side))
            row[key] = change[side];
    }
    return row;
}

// Looks for the row itself first and turns to the audit log only when there is none. The removal
// entry with the highest id is used, and its "old" side holds the last values the appointment had.
// Without a row or a removal entry the result is nullopt, which callers have to check.
std::optional<AppointmentFacts> appointmentFacts(FunctionContext& context, qint64 id)
{
    TableRequest find;
    find.table = u"appointment"_s;
    find.filters.push_back(Filter{u"id"_s, FilterOp::Eq, Row(id)});
    const TableResult found = context.run(find);
    if (!found.rows.empty())
        return factsOf(id, found.rows.front());
    TableRequest removal;
    removal.table = u"audit_log"_s;
    removal.filters.push_back(Filter{u"table_name"_s, FilterOp::Eq, Row("appointment")});
    removal.filters.push_back(Filter{u"record_id"_s, FilterOp::Eq, Row(id)});
    removal.filters.push_back(Filter{u"operation"_s, FilterOp::Eq, Row("delete")});
    removal.order.push_back(Order{u"id"_s, false});
    removal.limit = 1;
    const TableResult removed = context.run(removal);
    if (removed.rows.empty())
        return std::nullopt;
    AppointmentFacts facts = factsOf(id, sideOf(changesOf(removed.rows.front()), "old"));
    // The logged values describe the appointment before its removal, so the flag is set by hand;
    // otherwise isGone would judge it by its old status and could take it for one that still
    // stands.
    facts.deleted = true;
    return facts;
}

// The facts of each appointment read once per run.
using KnownAppointments = std::map<qint64, std::optional<AppointmentFacts>>;

// Takes the cache from the caller so that grouping the changes and writing the mail lines share
// one set of facts. A std::map does not move its elements when others are added, so a reference to
// cached facts survives later lookups.
const std::optional<AppointmentFacts>& knownFacts(FunctionContext& context, qint64 id, KnownAppointments& known)
{
    return cachedValue(known, id, [&] { return appointmentFacts(context, id); });
}

bool isGone(const AppointmentFacts& facts)
{
    return facts.deleted || isCancelledStatus(facts.status);
}

// Needs facts.start to be set, as it is dereferenced unchecked; both callers filter for that
// beforehand. The instant is converted to local time because the patient reads the line as a
// wall-clock time.
QString lineOf(FunctionContext& context, const AppointmentFacts& facts, std::map<qint64, QString>& therapists)
{
    return MailComposer::appointmentLine(facts.start->toLocal().toQDateTime(),
                                         therapistName(context, facts.therapistId, therapists));
}

// Every element must have a start. The sort is stable, so appointments that begin at the same
// moment keep the order they came in.
void sortByStart(QList<AppointmentFacts>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const AppointmentFacts& a, const AppointmentFacts& b) {
        return *a.start < *b.start;
    });
}

Row idList(const QList<AppointmentFacts>& list)
{
    Row ids = Row::array();
    for (const AppointmentFacts& facts : list)
        ids.push_back(facts.id);
    return ids;
}

// Reads an id list from a mail's metadata leniently: a missing key or a value that is no array
// gives an empty list, and elements that are no integers are dropped. Duplicates keep their first
// place, so [5, 7, 5] gives 5, 7.
QList<qint64> idsIn(const Row& metadata, const char* key)
{
    QList<qint64> ids;
    const Row list = metadata.value(key, Row());
    if (!list.is_array())
        return ids;
    for (const Row& element : list) {
        if (const std::optional<qint64> id = integerParam(element); id && !ids.contains(*id))
            ids << *id;
    }
    return ids;
}

// Reads the patient's mails of every kind and status, oldest id first, and drops the deleted ones
// after decoding. The ascending order decides which mail heldOfKind picks.
std::vector<SentEmail> mailsOfPatient(FunctionContext& context, qint64 patientId)
{
    TableRequest find;
    find.table = u"sent_email"_s;
    find.filters.push_back(Filter{u"patient_id"_s, FilterOp::Eq, Row(patientId)});
    find.order.push_back(Order{u"id"_s, true});
    std::vector<SentEmail> mails;
    for (const Row& row : context.run(find).rows) {
        SentEmail mail = SentEmail::fromJson(row);
        if (!mail.deleted)
            mails.push_back(std::move(mail));
    }
    return mails;
}

// Returns the first match, which is the lowest id in a list from mailsOfPatient. The pointer
// refers into the caller's vector, so that vector must stay alive and unchanged until holdMail is
// done with it.
const SentEmail* heldOfKind(const std::vector<SentEmail>& mails, const QString& kind)
{
    for (const SentEmail& mail : mails) {
        if (isHeldMail(mail) && heldMailKind(mail) == kind)
            return &mail;
    }
    return nullptr;
}

// `templateRow`: the practice's live template of `identifier`, if it has one.
ComposedMail composeAppointmentMail(const QString& identifier, const std::optional<Row>& templateRow,
                                    const MailOffice& office, const Patient& patient, const QString& lines)
{
    const std::map<QString, QString> values{{u"{{terminliste}}"_s, lines},
                                            {u"{{praxis_telefon}}"_s, office.practice.phone},
                                            {u"{{aufgaben}}"_s, QString()}};
    return MailComposer::compose(identifier, templateRow, patient, office.practice, values);
}

// The held row's content: its plain text (what staff edit) and the footer the send appends.
void setHeldContent(Row& metadata, const ComposedMail& mail)
{
    metadata["body_text"] = EmailEditorUtils::htmlToText(mail.contentHtml).toStdString();
    metadata["footer_html"] = mail.footerHtml.toStdString();
}

// Writes the held row of `kind`, or merges into the patient's existing one; answers its id.
qint64 holdMail(FunctionContext& context, const SentEmail* existing, const MailOffice& office,
                const Patient& patient, const QString& kind, const ComposedMail& mail, Row metadata)
{
    metadata["hold_kind"] = kind.toStdString();
    setHeldContent(metadata, mail);
    if (existing) {
        // Keys of the earlier metadata that this run does not set are kept, and keys it does set
        // are replaced whole, not joined. An id list must therefore already contain the earlier
        // ids that are to stay; both callers combine them before calling.
        Row merged = existing->metadata.is_object() ? existing->metadata : Row::object();
        for (const auto& [key, value] : metadata.items())
            merged[key] = value;
        // The address is taken afresh from the patient, so a change of email since the mail was
        // first held takes effect here. The status is not among the updated columns and stays as
        // it was.
        updateRow(context, u"sent_email"_s, *existing->id,
                  Row{{"subject", mail.subject.toStdString()},
                      {"body", mail.html.toStdString()},
                      {"recipient_email", patient.email.value_or(QString()).trimmed().toStdString()},
                      {"template_title", mail.templateTitle.toStdString()},
                      {"metadata", std::move(merged)}});
        return *existing->id;
    }
    const Row row = insertRow(context, u"sent_email"_s,
                              sentEmailRow(office.officeId, patient, kind, mail, u"pending"_s, std::move(metadata)));
    return row.value("id", Row()).get<qint64>();
}

// A mail that does not go out: its record, and the reason the answer names.
QString recordSkip(FunctionContext& context, Recipient recipient, const MailOffice& office,
                   const Patient& patient, const QString& identifier, const ComposedMail& mail, Row metadata)
{
    Row row = sentEmailRow(office.officeId, patient, identifier, mail, {}, std::move(metadata));
    // Must run before the insert: the row is built with an empty status, and this step marks it
    // according to the recipient and supplies the reason.
    const QString reason = markNotSent(row, recipient);
    insertRow(context, u"sent_email"_s, std::move(row));
    return reason;
}

// --- send_new_appointments_email ----------------------------------------------------------------------------

// The patient's planned appointments that have not begun, by start.
QList<AppointmentFacts> futurePlannedAppointments(FunctionContext& context, qint64 patientId)
{
    TableRequest find;
    find.table = u"appointment"_s;
    find.filters.push_back(Filter{u"patient_id"_s, FilterOp::Eq, Row(patientId)});
    find.filters.push_back(Filter{u"status"_s, FilterOp::Eq, Row("planned")});
    const DateTime now = DateTime::fromMicrosecondsSinceEpoch(context.nowMicros(), true);
    QList<AppointmentFacts> list;
    for (const Row& row : context.run(find).rows) {
        AppointmentFacts facts = factsOf(row.value("id", Row()).get<qint64>(), row);
        // The start must lie strictly after now, so an appointment beginning at this very moment
        // is left out, as is one without a readable start or end. This also guarantees the start
        // that sortByStart and lineOf dereference.
        if (!facts.deleted && facts.start && facts.end && facts.start->isAfter(now))
            list << facts;
    }
    sortByStart(list);
    return list;
}

// Validates the request, works out which planned appointments no earlier mail lists, and composes
// one mail for them. It then takes one of three ways: a recipient who cannot be served gets a
// record only, a held mail is written or merged, and otherwise a queued row is stored and its
// message handed to the delivery. Only the last way gives the transport anything to send.
FunctionResponse prepareNewAppointments(FunctionContext& context, const Row& body, MailDelivery& delivery)
{
    // Checked before the lookup so that a missing or malformed id answers 400, while a well-formed
    // id without a patient answers 404.
    if (!integerParam(body.value("patient_id", Row())))
        return functionRefusal(400, u"patient_id_required"_s);
    const std::optional<Patient> patient = patientById(context, body.value("patient_id", Row()));
    if (!patient)
        return functionRefusal(404, u"patient_not_found"_s);
    const std::optional<MailOffice> office = mailOffice(context, patient->officeId);
    if (!office)
        return functionRefusal(404, u"office_not_found"_s);
    const bool hold = body.value("hold", Row(false)) == Row(true);

    // Appointments a sent, queued or held mail lists already are not new.
    const std::vector<SentEmail> mails = mailsOfPatient(context, *patient->id);
    QSet<qint64> listed;
    for (const SentEmail& mail : mails) {
        const QString status = mail.status.trimmed().toLower();
        // The kind of the mail is not checked, so a listing in any of the patient's mails counts.
        // Appointments listed only in mails of other statuses are still new and get announced
        // again.
        if (status == u"sent" || status == u"queued" || isHeldMail(mail)) {
            for (const qint64 id : heldAppointmentIds(mail))
                listed.insert(id);
        }
    }
    const QList<AppointmentFacts> planned = futurePlannedAppointments(context, *patient->id);
    QList<AppointmentFacts> fresh;
    for (const AppointmentFacts& facts : planned) {
        if (!listed.contains(facts.id))
            fresh << facts;
    }
    // Returns before the recipient is judged, so a run without new appointments writes no record
    // at all.
    if (fresh.isEmpty())
        return FunctionResponse{200, Row{{"ok", true}, {"skipped", "no_appointments"}}};

    const Recipient recipient = recipientOf(office->office, *patient);
    // A held mail is looked up only if this one is to be held and can be delivered. In the other
    // cases it stays untouched and the new mail lists just the fresh appointments.
    const SentEmail* held = hold && recipient == Recipient::deliverable ? heldOfKind(mails, kNewAppointmentsKind) : nullptr;
    QList<AppointmentFacts> listedNow = fresh;
    if (held) {
        // The held mail keeps its appointments that are still planned ahead and takes the new ones.
        const QList<qint64> before = heldAppointmentIds(*held);
        // Walks the planned list rather than the held ids, which drops appointments that have
        // begun or been cancelled since. If the held mail lists 11 and 12, 11 has passed and 13 is
        // new, the result is 12 and 13. Nothing appears twice, because ids of a held mail were
        // already kept out of the fresh list.
        for (const AppointmentFacts& facts : planned) {
            if (before.contains(facts.id))
                listedNow << facts;
        }
        sortByStart(listedNow);
    }
    std::map<qint64, QString> therapists;
    QStringList lines;
    for (const AppointmentFacts& facts : listedNow)
        lines << lineOf(context, facts, therapists);
    const ComposedMail mail = composeAppointmentMail(
        kNewAppointmentsKind, liveTemplate(context, office->officeId, kNewAppointmentsKind), *office, *patient,
        lines.join(u'\n'));
    Row metadata{{"appointment_ids", idList(listedNow)}};

    if (recipient != Recipient::deliverable) {
        const QString reason = recordSkip(context, recipient, *office, *patient, kNewAppointmentsKind, mail, metadata);
        // Only a held mail counts a skip as done; a mail to send is "ok" only when it went out.
        return FunctionResponse{200, Row{{"ok", hold}, {"skipped", reason.toStdString()}}};
    }
    if (hold) {
        const qint64 id = holdMail(context, held, *office, *patient, kNewAppointmentsKind, mail, std::move(metadata));
        return FunctionResponse{200, Row{{"ok", true}, {"sent_email_id", id}}};
    }
    const Row queued = insertRow(context, u"sent_email"_s,
                                 sentEmailRow(office->officeId, *patient, kNewAppointmentsKind, mail, u"queued"_s,
                                              std::move(metadata)));
    delivery.messages.append(messageFor(*patient, mail));
    // The row is inserted before anything is sent, and its id travels in the delivery state so
    // that the later finish step can refer to this record.
    delivery.state["row_id"] = queued.value("id", Row());
    return FunctionResponse{200, Row{{"ok", true}}};
}

// --- send_appointment_change_emails -------------------------------------------------------------------------

enum class ChangeKind { none, reactivated, moved, cancelled };

// What one audit entry of an appointment says happened to it.
ChangeKind changeOf(const Row& auditRow)
{
    // The checks run from strongest to weakest: removal, soft deletion, status, then start. An
    // entry that cancels an appointment and also alters its start is thus a cancellation, not a
    // move. Operations other than update and delete, such as creating an appointment, are no
    // change here.
    const QString operation = text(auditRow, "operation").toLower();
    if (operation == u"delete")
        return ChangeKind::cancelled;
    if (operation != u"update")
        return ChangeKind::none;
    const Row changes = changesOf(auditRow);
    const Row deleted = changes.value("deleted", Row::object());
    if (deleted.is_object() && deleted.value("new", Row(false)) == Row(true))
        return ChangeKind::cancelled;
    const Row status = changes.value("status", Row::object());
    if (status.is_object()) {
        // Only crossing the line between cancelled and not cancelled matters. A switch between two
        // statuses on the same side falls through to the comparison of the start.
        const bool wasCancelled = isCancelledStatus(text(status, "old"));
        const bool isCancelled = isCancelledStatus(text(status, "new"));
        if (!wasCancelled && isCancelled)
            return ChangeKind::cancelled;
        if (wasCancelled && !isCancelled)
            return ChangeKind::reactivated;
    }
    const Row start = changes.value("start", Row::object());
    if (start.is_object() && start.contains("old") && start.contains("new")) {
        const std::optional<DateTime> before = instantOf(start, "old");
        const std::optional<DateTime> after = instantOf(start, "new");
        // Compares moments, not texts: 10:00 at +02:00 and 08:00 UTC are the same instant and no
        // move.
        if (before && after && !before->isAtSameMomentAs(*after))
            return ChangeKind::moved;
        // True when exactly one side is a readable time, as when a start is set for the first time
        // or cleared. Two unreadable sides count as no change.
        if (!before != !after)
            return ChangeKind::moved;
    }
    return ChangeKind::none;
}

// The newest audit entry each practice's earlier change mails covered.
std::map<qint64, qint64> coveredAuditIds(FunctionContext& context)
{
    TableRequest find;
    find.table = u"sent_email"_s;
    find.columns = u"id,office_id,metadata"_s;
    // Filters by template only, not by status, so records of mails that were not sent count as
    // covering their audit entries as well.
    find.filters.push_back(Filter{u"template_identifier"_s, FilterOp::Eq, rowValue(kChangesKind)});
    std::map<qint64, qint64> covered;
    for (const Row& row : context.run(find).rows) {
        const Row plain = decryptEntityJson(u"sent_email"_s, row);
        const std::optional<qint64> office = integerParam(plain.value("office_id", Row()));
        const Row metadata = plain.value("metadata", Row::object());
        const std::optional<qint64> audit =
            metadata.is_object() ? integerParam(metadata.value("audit_log_id", Row())) : std::nullopt;
        // A practice seen for the first time starts at 0 through operator[], so the maximum works
        // without a special case. Marks of 80, 120 and 95 leave 120.
        if (office && audit)
            covered[*office] = std::max(covered[*office], *audit);
    }
    return covered;
}

// An appointment id stands in at most one of the three lists, as long as they are filled through
// place.
struct PatientChanges {
    QList<qint64> announced;   // on again after a cancellation
    QList<qint64> rescheduled;
    QList<qint64> cancelled;
};

// Removes the id from all lists before adding it, so the last call for an id wins. An id first
// placed as moved and then as cancelled ends up only among the cancelled ones.
void place(PatientChanges& changes, qint64 id, ChangeKind kind)
{
    changes.announced.removeAll(id);
    changes.rescheduled.removeAll(id);
    changes.cancelled.removeAll(id);
    if (kind == ChangeKind::reactivated)
        changes.announced << id;
    else if (kind == ChangeKind::moved)
        changes.rescheduled << id;
    else if (kind == ChangeKind::cancelled)
        changes.cancelled << id;
}

// Writes one line per appointment with its current start and a note on what happened, mixing the
// three lists into one order by start. Appointments without facts or without a start are left out,
// since lineOf and the sort both need one.
QString changeLines(FunctionContext& context, const PatientChanges& changes, KnownAppointments& known)
{
    struct Entry {
        AppointmentFacts facts;
        QString note;
    };
    QList<Entry> entries;
    const auto add = [&](const QList<qint64>& ids, const QString& note) {
        for (const qint64 id : ids) {
            if (const std::optional<AppointmentFacts>& facts = knownFacts(context, id, known); facts && facts->start)
                entries << Entry{*facts, note};
        }
    };
    add(changes.announced, u"findet statt"_s);
    add(changes.rescheduled, u"neuer Termin"_s);
    add(changes.cancelled, u"abgesagt"_s);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return *a.facts.start < *b.facts.start; });
    std::map<qint64, QString> therapists;
    QStringList lines;
    for (const Entry& entry : entries)
        lines << lineOf(context, entry.facts, therapists) + u" – "_s + entry.note;
    return lines.join(u'\n');
}

// Works in three passes: it reduces the audit entries of the window to one change per appointment,
// groups these by patient after checking them against the present state, and then holds or records
// one mail per patient. The request body is not used, and no message is added to the delivery.
FunctionResponse prepareAppointmentChanges(FunctionContext& context, const Row&, MailDelivery&)
{
    const qint64 now = context.nowMicros();
    const DateTime nowTime = DateTime::fromMicrosecondsSinceEpoch(now, true);
    const std::map<qint64, qint64> covered = coveredAuditIds(context);

    TableRequest find;
    find.table = u"audit_log"_s;
    find.filters.push_back(Filter{u"table_name"_s, FilterOp::Eq, Row("appointment")});
    find.filters.push_back(Filter{u"created_at"_s, FilterOp::Gte, rowValue(instantText(now - kChangeWindowMicros))});
    // Ascending ids are essential: the loop below lets later entries override earlier ones.
    find.order.push_back(Order{u"id"_s, true});

    // Per appointment the last change of the window; per practice the newest entry read.
    std::map<qint64, ChangeKind> changed;
    std::map<qint64, qint64> newestAudit;
    for (const Row& entry : context.run(find).rows) {
        const std::optional<qint64> office = integerParam(entry.value("office_id", Row()));
        const std::optional<qint64> auditId = integerParam(entry.value("id", Row()));
        const std::optional<qint64> appointmentId = integerParam(entry.value("record_id", Row()));
        if (!office || !auditId || !appointmentId)
            continue;
        const auto mark = covered.find(*office);
        // The mark itself is already covered: with a mark of 120, entry 120 is skipped and 121 is
        // read. Each practice has its own mark.
        if (mark != covered.end() && *auditId <= mark->second)
            continue;
        // Raised before the kind is checked, so entries without a relevant change are also covered
        // by the mark that is saved with the mail.
        newestAudit[*office] = std::max(newestAudit[*office], *auditId);
        const ChangeKind kind = changeOf(entry);
        if (kind == ChangeKind::none)
            continue;
        // A later move does not undo a cancellation, and a cancellation ends what came before.
        ChangeKind& known = changed[*appointmentId];
        // A new map entry starts as none. Cancelled then moved stays cancelled, cancelled then
        // reactivated becomes reactivated, and a move after that becomes moved.
        if (!(known == ChangeKind::cancelled && kind == ChangeKind::moved))
            known = kind;
    }

    // Grouped by patient: what still lies ahead, judged by the appointment as it stands now.
    std::map<qint64, PatientChanges> byPatient;
    KnownAppointments known;
    for (const auto& [id, kind] : changed) {
        const std::optional<AppointmentFacts>& facts = knownFacts(context, id, known);
        // Uses the current start, so an appointment moved from yesterday to tomorrow is reported,
        // while one that has begun is dropped. Without a patient there is nobody to write to.
        if (!facts || !facts->patientId || !facts->start || !facts->start->isAfter(nowTime))
            continue;
        ChangeKind effective = kind;
        // The present state outranks the log: an appointment last seen as moved but now deleted or
        // cancelled is announced as cancelled.
        if (isGone(*facts))
            effective = ChangeKind::cancelled;
        else if (kind == ChangeKind::cancelled)
            continue; // cancelled and booked again within the window: nothing changed for the patient
        place(byPatient[*facts->patientId], id, effective);
    }

    int held = 0;
    int suppressed = 0;
    int skipped = 0;
    std::map<qint64, std::optional<MailOffice>> offices;
    std::map<qint64, std::optional<Row>> templates;
    for (auto& [patientId, changes] : byPatient) {
        const std::optional<Patient> patient = patientById(context, Row(patientId));
        // This skip is only counted; unlike the recipient check further down, it leaves no record
        // in the mail table.
        if (!patient || patient->email.value_or(QString()).trimmed().isEmpty()) {
            ++skipped;
            continue;
        }
        const std::optional<MailOffice>& office = mailOffice(context, patient->officeId, offices);
        if (!office) {
            ++skipped;
            continue;
        }
        // Gives 0 when none of the entries read belongs to the patient's practice; coveredAuditIds
        // takes the maximum, so a 0 never lowers a mark.
        const qint64 auditId = newestAudit[office->officeId];
        const Recipient recipient = recipientOf(office->office, *patient);
        const std::vector<SentEmail> mails = mailsOfPatient(context, patientId);
        const SentEmail* existing = recipient == Recipient::deliverable ? heldOfKind(mails, kChangesKind) : nullptr;
        if (existing) {
            // Merged: the earlier changes stay unless this run says something newer of the same appointment.
            PatientChanges merged;
            // The held lists go in first and this run's changes after them, because place lets the
            // last call win. If the held mail lists 7 as moved and this run cancels 7, the new
            // mail lists it only as cancelled.
            for (const qint64 id : idsIn(existing->metadata, "appointment_ids"))
                place(merged, id, ChangeKind::reactivated);
            for (const qint64 id : idsIn(existing->metadata, "rescheduled_appointment_ids"))
                place(merged, id, ChangeKind::moved);
            for (const qint64 id : idsIn(existing->metadata, "cancelled_appointment_ids"))
                place(merged, id, ChangeKind::cancelled);
            for (const qint64 id : changes.announced)
                place(merged, id, ChangeKind::reactivated);
            for (const qint64 id : changes.rescheduled)
                place(merged, id, ChangeKind::moved);
            for (const qint64 id : changes.cancelled)
                place(merged, id, ChangeKind::cancelled);
            changes = merged;
        }
        const std::optional<Row>& templateRow = cachedValue(
            templates, office->officeId, [&] { return liveTemplate(context, office->officeId, kChangesKind); });
        const ComposedMail mail =
            composeAppointmentMail(kChangesKind, templateRow, *office, *patient, changeLines(context, changes, known));
        // All three lists are set even when empty. holdMail replaces only the keys it is given, so
        // leaving one out would keep its old ids there, and an appointment could appear as both
        // moved and cancelled. The audit id is the mark that coveredAuditIds reads on the next
        // run.
        Row metadata{{"appointment_ids", Row::array()},
                     {"rescheduled_appointment_ids", Row::array()},
                     {"cancelled_appointment_ids", Row::array()},
                     {"audit_log_id", auditId}};
        for (const qint64 id : changes.announced)
            metadata["appointment_ids"].push_back(id);
        for (const qint64 id : changes.rescheduled)
            metadata["rescheduled_appointment_ids"].push_back(id);
        for (const qint64 id : changes.cancelled)
            metadata["cancelled_appointment_ids"].push_back(id);
        if (recipient == Recipient::deliverable) {
            holdMail(context, existing, *office, *patient, kChangesKind, mail, std::move(metadata));
            ++held;
        } else {
            recordSkip(context, recipient, *office, *patient, kChangesKind, mail, std::move(metadata));
            // The conditional picks one of the two counters itself, not a copy, so the increment
            // reaches the right one.
            ++(recipient == Recipient::suppressed ? suppressed : skipped);
        }
    }
    return FunctionResponse{200, Row{{"ok", true}, {"held", held}, {"suppressed", suppressed}, {"skipped", skipped}}};
}

// Counts every audit entry of the appointment, whatever the operation and however old. As the log
// grows with further changes, so does the number, which is what the calendar event's sequence
// relies on.
int changeCount(FunctionContext& context, qint64 appointmentId)
{
    TableRequest find;
    find.table = u"audit_log"_s;
    find.columns = u"id"_s;
    find.filters.push_back(Filter{u"table_name"_s, FilterOp::Eq, Row("appointment")});
    find.filters.push_back(Filter{u"record_id"_s, FilterOp::Eq, Row(appointmentId)});
    return int(context.run(find).rows.size());
}

} // namespace

MailFunction sendNewAppointmentsEmail(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = prepareNewAppointments;
    function.finish = singleRowFinish(settings.fromAddress);
    return function;
}

MailFunction sendAppointmentChangeEmails(std::shared_ptr<MailTransport> transport, const MailServerSettings&)
{
    MailFunction function;
    function.transport = std::move(transport);
    function.prepare = prepareAppointmentChanges;
    // It only holds mails: nothing is delivered, so the answer of the preparation stands.
    function.finish = [](FunctionContext&, const Row&, const MailDelivery&) {
        return FunctionResponse{200, Row{{"ok", true}}};
    };
    return function;
}

// Builds the calendar from the ids in a mail's metadata, reading each appointment afresh instead
// of using what was known when the mail was composed. Appointments that can no longer be found or
// have no start are left out, so the calendar may hold fewer events than the lists have ids.
MailAttachment appointmentChangesCalendar(FunctionContext& context, const Row& metadata, qint64 officeId,
                                          const QString& practiceName, const QString& senderAddress)
{
    QList<IcsWriterEvent> events;
    QSet<qint64> seen;
    const auto add = [&](const QList<qint64>& ids, bool cancelled) {
        for (const qint64 id : ids) {
            if (seen.contains(id))
                continue;
            // Marked before the lookup, so an id without usable facts is not queried again if
            // another list names it too.
            seen.insert(id);
            const std::optional<AppointmentFacts> facts = appointmentFacts(context, id);
            if (!facts || !facts->start)
                continue;
            IcsWriterEvent event;
            // Built only from the practice and the appointment id, so a later file for the same
            // appointment carries the same uid and calendar programs can update the entry rather
            // than add a second one. For practice 3 and appointment 42 it begins with termin-3-42.
            event.uid = u"termin-%1-%2@lumrik"_s.arg(officeId).arg(id);
            event.summary = practiceName.isEmpty() ? u"Termin"_s : u"Termin: "_s + practiceName;
            event.start = *facts->start;
            // A missing end, or one not after the start, gives an event of zero length: a start of
            // 10:00 with an end of 09:30 ends at 10:00.
            event.end = facts->end && facts->end->isAfter(*facts->start) ? *facts->end : *facts->start;
            // Calendar programs take the higher sequence of two events with the same uid as the
            // newer version.
            event.sequence = changeCount(context, id);
            // A mail held for a while tells the appointment as it stands when it goes out.
            event.cancelled = cancelled || isGone(*facts);
            events << event;
        }
    };
    // The cancelled list goes first because the first mention of an id decides; an id that also
    // stood in a later list would still be written as cancelled.
    add(idsIn(metadata, "cancelled_appointment_ids"), true);
    add(idsIn(metadata, "rescheduled_appointment_ids"), false);
    add(idsIn(metadata, "appointment_ids"), false);
    const QString calendar =
        IcsWriter::write(events, DateTime::fromMicrosecondsSinceEpoch(context.nowMicros(), true),
                         IcsOrganizer{practiceName, senderAddress});
    // PUBLISH offers the events for information and asks for no reply, unlike an invitation. The
    // bytes are UTF-8, matching the charset named in the type.
    return MailAttachment{u"termine.ics"_s, u"text/calendar; charset=utf-8; method=PUBLISH"_s, calendar.toUtf8()};
}

} // namespace mailfn
