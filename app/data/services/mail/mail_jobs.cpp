// The backend's mailing jobs: appointment reminders, birthday greetings, recall, open appointments, review
// requests and payment-difference notices, prepared from the practice's switches in one run.
//
// Decided here:
// - A run is idempotent: every mail carries a key of patient, kind and occasion ("birthday:12:2027") in
//   `sent_email.job_key`, unique per practice. A run first writes the practice's "mail_job_run" row, so
//   runners sharing one database (several devices, server processes) wait for each other and each sees the
//   keys the one before it committed; the unique key stays as the last guard.
// - Days are the practice's calendar days in Europe/Berlin, whatever zone the machine runs in, so a
//   reminder or greeting lands on the same day across clock changes and on a server abroad.
// - A job acts on its day and a short while after, never on history: switching recall on does not mail
//   every patient whose prescription ended years ago.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/appointment_status.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/services/appointmentfinder/ics_writer.h"
#include "app/data/services/communication/email_editor_utils.h"
#include "app/data/services/mail/mail_function_support.h"
#include "app/data/services/mail/mail_functions.h"
#include "app/data/services/mail/mail_jobs.h"
#include "app/data/services/mail/practice_mail_delivery.h"
#include "backend/table_store.h"

using namespace Qt::StringLiterals;

namespace mailfn {

namespace {

// Days after its due day on which a job still acts (a practice whose program was closed that day).
constexpr int kLateDays = 30;
// Counted in days from the last request: one asked on 1 January 2027 allows the next from 2 July
// 2027, when `daysTo` reaches 182.
constexpr int kReviewPauseDays = 182;

// Built once on first use, as looking up a zone by name costs more than reading the static. Each
// conversion to a calendar day in the jobs' due dates goes through it.
const QTimeZone& practiceZone()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// Stored instants are microseconds and Qt counts milliseconds, hence the division. 22:30 UTC on 30
// June becomes 00:30 on 1 July here, so the date must be taken after the conversion.
QDateTime practiceTime(qint64 micros)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toTimeZone(practiceZone());
}

QDate practiceDate(const DateTime& instant)
{
    return practiceTime(instant.microsecondsSinceEpoch()).date();
}

// For switches that are off by default: a missing or null column counts as off, and only a stored
// `true` turns the job on.
bool isTrue(const Row& row, const char* key)
{
    return row.value(key, Row()) == Row(true);
}

// The counterpart for switches that are on by default: a missing or null column counts as on, and
// only a stored `false` turns the job off.
bool isNotFalse(const Row& row, const char* key)
{
    return row.value(key, Row()) != Row(false);
}

// Reads a number of days from the practice's settings. Anything outside 1 to 365, or no integer at
// all, gives `fallback`: a stored 0 for the recall yields 14, not a mail on the day of the
// treatment.
int dayCount(const Row& office, const char* key, int fallback)
{
    const std::optional<qint64> days = integerParam(office.value(key, Row()));
    return days && *days >= 1 && *days <= 365 ? int(*days) : fallback;
}

// An empty or missing column is no instant, so callers decide themselves what that means: a visit
// without a start is dropped, a prescription without a creation time counts as made now.
std::optional<DateTime> instantIn(const Row& row, const char* key)
{
    const QString value = text(row, key);
    return value.isEmpty() ? std::nullopt : DateTime::tryParse(value);
}

// Reads a practice's rows in a fixed order and drops the deleted ones here, not in the query.
// `columns` must therefore name "deleted" (or be "*"): without it the default `false` would let
// deleted rows through.
std::vector<Row> practiceRows(FunctionContext& context, const QString& table, qint64 officeId, const QString& columns)
{
    TableRequest find;
    find.table = table;
    find.columns = columns;
    find.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(officeId)});
    find.order.push_back(Order{u"id"_s, true});
    std::vector<Row> rows;
    for (Row& row : context.run(find).rows) {
        if (row.value("deleted", Row(false)) != Row(true))
            rows.push_back(std::move(row));
    }
    return rows;
}

// An appointment reduced to what the jobs ask of it. The ids are optional because an appointment
// may lack a patient, prescription or therapist; such a visit simply matches nobody.
struct Visit {
    qint64 id = 0;
    std::optional<qint64> patientId;
    std::optional<qint64> prescriptionId;
    std::optional<qint64> therapistId;
    DateTime start;
    DateTime end;
    AppointmentStatus status = AppointmentStatus::planned;
};

// A prescription with the visits booked on it. `visits` does not own them: the pointers lead into
// `PracticeRun::visits_` and are valid only as long as that vector is neither resized nor
// destroyed.
struct PrescriptionFacts {
    qint64 id = 0;
    qint64 patientId = 0;
    qint64 planned = 0; // treatments the prescription allows
    bool imported = false;
    DateTime createdAt;
    QList<const Visit*> visits;

    qint64 completed() const
    {
        return std::count_if(visits.begin(), visits.end(),
                             [](const Visit* v) { return v->status == AppointmentStatus::completed; });
    }
    // Compares the starts because the visits arrive ordered by id, and an appointment entered
    // later may lie earlier. Null when no treatment was completed, which callers must check before
    // using the date.
    const Visit* lastCompleted() const
    {
        const Visit* last = nullptr;
        for (const Visit* visit : visits) {
            if (visit->status == AppointmentStatus::completed && (!last || visit->start.isAfter(last->start)))
                last = visit;
        }
        return last;
    }
    // A prescription without a known number of treatments (`planned` 0) is never used up; without
    // the first test, 0 completed of 0 planned would count as finished. With 6 planned, the sixth
    // completed visit makes it true.
    bool usedUp() const { return planned > 0 && completed() >= planned; }
};

// One practice's run: what it read once, and what it prepared.
class PracticeRun {
public:
    // The clock is read once, so all jobs of this practice agree on "now" and "today" even if the
    // run passes midnight. The context, office, delivery and counts are only referenced and must
    // outlive the run.
    PracticeRun(FunctionContext& context, const MailOffice& office, MailDelivery& delivery, QString sender,
                MailJobCounts& counts)
        : context_(context), office_(office), delivery_(delivery), sender_(std::move(sender)), counts_(counts),
          now_(DateTime::fromMicrosecondsSinceEpoch(context.nowMicros(), true)), today_(practiceDate(now_))
    {
    }

    void run()
    {
        // The turn must come before the keys are read. Read earlier, the keys could miss those of
        // a runner still at work, and the same occasion would be prepared again until the unique
        // key refused it.
        takeTurn();
        readKeys();
        readPatients();
        readVisits();
        const Row& settings = office_.office;
        if (isNotFalse(settings, "appointment_reminder_enabled"))
            appointmentReminders();
        if (isNotFalse(settings, "birthday_greeting_enabled"))
            birthdays();
        // Prescriptions are read only if one of the three jobs that need them is on. This has to
        // follow `readVisits`, since each prescription collects pointers to the visits already
        // read.
        if (isTrue(settings, "recall_enabled") || isTrue(settings, "open_appointments_reminder_enabled")
            || (isTrue(settings, "review_request_enabled") && isNotFalse(settings, "gkv_enabled"))) {
            readPrescriptions();
            if (isTrue(settings, "recall_enabled"))
                recalls();
            if (isTrue(settings, "open_appointments_reminder_enabled"))
                openAppointments();
            if (isTrue(settings, "review_request_enabled") && isNotFalse(settings, "gkv_enabled"))
                reviewRequests();
        }
        if (isNotFalse(settings, "wrong_amount_notice_enabled"))
            paymentDifferences();
        finishTurn();
    }

private:
    // The practice's row first: a second runner waits here until this one has committed.
    void takeTurn()
    {
        TableRequest turn;
        turn.method = TableMethod::Upsert;
        turn.table = u"mail_job_run"_s;
        turn.onConflict = {u"office_id"_s};
        // The upsert on `office_id` keeps one row per practice, so every run writes the same row
        // and the runners meet there.
        turn.body = Row{{"office_id", office_.officeId}, {"ran_at", instantText(now_.microsecondsSinceEpoch()).toStdString()}};
        context_.run(turn);
    }

    // Notes on the practice's turn row how many mails and letters this run prepared; recorded
    // skips are not in the number.
    void finishTurn()
    {
        TableRequest done;
        done.method = TableMethod::Update;
        done.table = u"mail_job_run"_s;
        done.body = Row{{"prepared", prepared_}};
        done.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(office_.officeId)});
        context_.run(done);
    }

    // Collects the keys already used and, per patient, the latest review request. It reads the
    // table directly instead of through `practiceRows`, so no row is filtered out for being
    // deleted and its key still counts.
    void readKeys()
    {
        TableRequest find;
        find.table = u"sent_email"_s;
        find.columns = u"id,patient_id,template_identifier,job_key,created_at"_s;
        find.filters.push_back(Filter{u"office_id"_s, FilterOp::Eq, Row(office_.officeId)});
        for (const Row& row : context_.run(find).rows) {
            const QString key = text(row, "job_key");
            // Mails written outside the jobs may have no key; an empty one must not enter the set.
            if (!key.isEmpty())
                keys_.insert(key);
            if (text(row, "template_identifier") == u"review_request") {
                const std::optional<qint64> patient = integerParam(row.value("patient_id", Row()));
                const std::optional<DateTime> at = instantIn(row, "created_at");
                // The rows come in no requested order, so the latest instant is kept by
                // comparison. The status is not looked at: a skipped or held request starts the
                // pause just as a sent one does.
                if (patient && at && (!lastReview_.count(*patient) || at->isAfter(lastReview_[*patient])))
                    lastReview_[*patient] = *at;
            }
        }
    }

    void readPatients()
    {
        for (const Row& row : practiceRows(context_, u"patient"_s, office_.officeId, u"*"_s)) {
            Patient patient = Patient::fromJson(row);
            if (patient.id)
                patients_.emplace(*patient.id, std::move(patient));
        }
    }

    // Reads appointments of every status, since completed ones count towards prescriptions and
    // planned ones drive reminders and hold back recalls.
    void readVisits()
    {
        for (const Row& row : practiceRows(context_, u"appointment"_s, office_.officeId,
                                           u"id,patient_id,prescription_id,therapist_id,start,end,status,blocker,deleted"_s)) {
            const std::optional<DateTime> start = instantIn(row, "start");
            const std::optional<DateTime> end = instantIn(row, "end");
            // Blocked time in the calendar is no treatment, and without a start there is no day to
            // act on.
            if (!start || isTrue(row, "blocker"))
                continue;
            Visit visit;
            visit.id = row.value("id", Row()).get<qint64>();
            visit.patientId = integerParam(row.value("patient_id", Row()));
            visit.prescriptionId = integerParam(row.value("prescription_id", Row()));
            visit.therapistId = integerParam(row.value("therapist_id", Row()));
            visit.start = *start;
            // A missing end, or one not after the start, becomes the start, so the calendar file
            // never gets an event that ends before it begins.
            visit.end = end && end->isAfter(*start) ? *end : *start;
            visit.status = appointmentStatusFromValue(text(row, "status"));
            visits_.push_back(visit);
        }
    }

    void readPrescriptions()
    {
        for (const Row& row : practiceRows(context_, u"prescription"_s, office_.officeId,
                                           u"id,patient_id,number_of_appointments,imported,created_at,deleted"_s)) {
            const std::optional<qint64> patient = integerParam(row.value("patient_id", Row()));
            if (!patient)
                continue;
            PrescriptionFacts facts;
            facts.id = row.value("id", Row()).get<qint64>();
            facts.patientId = *patient;
            // An unknown number becomes 0, which keeps the prescription out of recall, review
            // requests and the open-appointment reminder alike.
            facts.planned = integerParam(row.value("number_of_appointments", Row())).value_or(0);
            facts.imported = isTrue(row, "imported");
            // Without a creation time the prescription counts as the newest, so it holds back a
            // recall for the patient's older ones rather than being overlooked.
            facts.createdAt = instantIn(row, "created_at").value_or(now_);
            prescriptions_.emplace(facts.id, std::move(facts));
        }
        // Links the visits only now, when both sides are complete. Visits whose prescription was
        // deleted or had no patient find no entry and are left out.
        for (const Visit& visit : visits_) {
            if (!visit.prescriptionId)
                continue;
            if (const auto found = prescriptions_.find(*visit.prescriptionId); found != prescriptions_.end())
                found->second.visits << &visit;
        }
    }

    // Null for a missing id as well as for a patient not among those read, such as a deleted one.
    // The pointer leads into `patients_`, which is not changed after reading.
    const Patient* patientOf(const std::optional<qint64>& id) const
    {
        if (!id)
            return nullptr;
        const auto found = patients_.find(*id);
        return found == patients_.end() ? nullptr : &found->second;
    }

    // Looks at all of the patient's appointments, whichever prescription they belong to. A visit
    // without a patient compares unequal to any id.
    bool hasPlannedAhead(qint64 patientId) const
    {
        return std::any_of(visits_.begin(), visits_.end(), [&](const Visit& v) {
            return v.patientId == patientId && v.status == AppointmentStatus::planned && v.start.isAfter(now_);
        });
    }

    // With equal creation times the higher id counts as later. So of two prescriptions created
    // together, exactly one is the last, and they cannot both be recalled or both hold each other
    // back.
    bool hasLaterPrescription(const PrescriptionFacts& facts) const
    {
        return std::any_of(prescriptions_.begin(), prescriptions_.end(), [&](const auto& entry) {
            const PrescriptionFacts& other = entry.second;
            return other.id != facts.id && other.patientId == facts.patientId
                   && (other.createdAt.isAfter(facts.createdAt) || (!other.createdAt.isBefore(facts.createdAt) && other.id > facts.id));
        });
    }

    // Whether `due` lies today or within the late days before.
    bool isDue(const QDate& due) const { return due <= today_ && due.daysTo(today_) <= kLateDays; }

    // Looks each template up once per run and remembers a missing one too, so it is not searched
    // again for every patient. The returned reference stays valid while others are added, because
    // a `std::map` does not move its entries.
    const std::optional<Row>& cachedTemplate(const QString& identifier)
    {
        auto found = templates_.find(identifier);
        if (found == templates_.end())
            found = templates_.emplace(identifier, liveTemplate(context_, office_.officeId, identifier)).first;
        return found->second;
    }

    // What a job hands to `prepare`: which mail, for what event, and under which rules it may go
    // out. The key must be the same in every run for the same event and differ for a new one, as
    // it alone decides whether the mail was already written.
    struct Occasion {
        QString key;
        QString identifier;    // the template
        QString holdKind;      // the held-mail kind; empty: no approval step
        QString autoSendColumn; // the practice's switch that lets it go out without approval
        bool promotional = false; // patients who unsubscribed from automatic mails get none
        std::map<QString, QString> values;
        Row metadata = Row::object();
        QList<MailAttachment> attachments;
    };

    // A promotional mail about one prescription; `kind` names its held-mail kind, its key and its switch
    // ("auto_send_<kind>_mails").
    static Occasion prescriptionOccasion(const QString& kind, const QString& identifier, qint64 prescriptionId)
    {
        // For kind "recall" and prescription 12 this gives the key "recall:12" and the switch
        // "auto_send_recall_mails". The key has no date, so each prescription leads to at most one
        // mail of a kind.
        Occasion occasion;
        occasion.key = kind + u':' + QString::number(prescriptionId);
        occasion.identifier = identifier;
        occasion.holdKind = kind;
        occasion.autoSendColumn = u"auto_send_"_s + kind + u"_mails"_s;
        occasion.promotional = true;
        occasion.metadata = Row{{"prescription_id", prescriptionId}};
        return occasion;
    }

    // Records why a mail did not go out. With an empty `reason`, `markNotSent` derives it from the
    // recipient. The row carries the key, so the occasion is settled: a patient who subscribes
    // again later does not get the old mail.
    void insertSkip(const Patient& patient, const Occasion& occasion, const ComposedMail& mail, Recipient recipient,
                    const QString& reason)
    {
        Row row = sentEmailRow(office_.officeId, patient, occasion.identifier, mail, u"skipped"_s, occasion.metadata);
        if (reason.isEmpty())
            markNotSent(row, recipient);
        else
            row["error_message"] = reason.toStdString();
        row["job_key"] = occasion.key.toStdString();
        insertRow(context_, u"sent_email"_s, std::move(row));
        ++counts_.skipped;
    }

    // Writes the mail of one occasion once: held, queued for delivery, a letter, or a recorded skip.
    void prepare(const Patient& patient, Occasion occasion, bool letterWithoutAddress = false)
    {
        if (keys_.contains(occasion.key))
            return;
        // Entered before anything is decided, so a second call in this run is ignored whatever the
        // outcome. The set lives only as long as the run; later runs know just the keys that
        // reached a row.
        keys_.insert(occasion.key);
        // `emplace` leaves values the job has set itself untouched and only adds those that are
        // missing.
        occasion.values.emplace(u"{{praxis_telefon}}"_s, office_.practice.phone);
        occasion.values.emplace(u"{{aufgaben}}"_s, QString());
        const ComposedMail mail = MailComposer::compose(occasion.identifier, cachedTemplate(occasion.identifier), patient,
                                                        office_.practice, occasion.values);
        const Recipient recipient = recipientOf(office_.office, patient);
        const bool hasAddress = !patient.email.value_or(QString()).trimmed().isEmpty();
        // The letter is decided first, so the checks below concern e-mail only. It applies to
        // patients who want post, and to those without an e-mail address whose postal address is
        // known. A letter is stored as pending under the provider "letter" and adds no message to
        // the delivery.
        if (letterWithoutAddress && (patient.postalDispatch || (recipient == Recipient::missing && hasPostalAddress(patient)))) {
            Row row = sentEmailRow(office_.officeId, patient, occasion.identifier, mail, u"pending"_s, occasion.metadata);
            row["provider"] = "letter";
            row["job_key"] = occasion.key.toStdString();
            insertRow(context_, u"sent_email"_s, std::move(row));
            ++counts_.letters;
            ++prepared_;
            return;
        }
        // Tested before the address, so an unsubscribed patient leaves a skip row even without
        // one. Occasions that are not promotional, such as reminders and payment differences,
        // pass.
        if (occasion.promotional && !patient.newsletterEnabled)
            return insertSkip(patient, occasion, mail, recipient, u"unsubscribed_all"_s);
        if (patient.postalDispatch)
            return insertSkip(patient, occasion, mail, recipient, u"postal_dispatch"_s);
        // Nobody is written to without an address; a wrong one is recorded for the practice to mend.
        if (!hasAddress)
            return;
        if (recipient != Recipient::deliverable)
            return insertSkip(patient, occasion, mail, recipient, {});

        Row metadata = occasion.metadata;
        // A mail waits for approval if its kind has an approval step and the practice has not
        // switched on automatic sending. Reminders and payment differences leave `holdKind` empty
        // and are queued at once.
        const bool hold = !occasion.holdKind.isEmpty() && !isTrue(office_.office, occasion.autoSendColumn.toLatin1().constData());
        if (hold) {
            metadata["hold_kind"] = occasion.holdKind.toStdString();
            // Only held mails keep their text and footer apart in the metadata; a queued one goes
            // out as composed.
            metadata["body_text"] = EmailEditorUtils::htmlToText(mail.contentHtml).toStdString();
            metadata["footer_html"] = mail.footerHtml.toStdString();
        }
        Row row = sentEmailRow(office_.officeId, patient, occasion.identifier, mail, hold ? u"pending"_s : u"queued"_s, metadata);
        row["job_key"] = occasion.key.toStdString();
        const Row stored = insertRow(context_, u"sent_email"_s, std::move(row));
        const qint64 rowId = stored.value("id", Row()).get<qint64>();
        // Kept with the row, so the approval or a retry sends them too.
        storeAttachments(context_, office_.officeId, rowId, metadata, occasion.attachments);
        ++prepared_;
        if (hold) {
            ++counts_.held;
            return;
        }
        // Only queued mails reach this point. Message and row id are appended together and must
        // stay in step, since the finish step matches outcomes to rows by position alone.
        MailMessage message = messageFor(patient, mail);
        message.attachments = occasion.attachments;
        delivery_.messages.append(message);
        counts_.rowIds.push_back(rowId);
        ++counts_.queued;
    }

    // --- the jobs ---------------------------------------------------------------------------------------

    // On the day before each planned appointment: the texts say "morgen".
    void appointmentReminders()
    {
        std::map<qint64, QString> therapists;
        for (const Visit& visit : visits_) {
            // Tomorrow is a calendar day, not 24 hours: at 08:00 on 1 July a visit at 18:00 on 2
            // July is included. There are no late days here, as the wording fits only the day
            // before.
            if (visit.status != AppointmentStatus::planned || !visit.start.isAfter(now_)
                || practiceDate(visit.start) != today_.addDays(1))
                continue;
            const Patient* patient = patientOf(visit.patientId);
            if (!patient || !patient->appointmentRemindersEnabled)
                continue;
            const QDateTime start = practiceTime(visit.start.microsecondsSinceEpoch());
            Occasion occasion;
            // The start is part of the key, so an appointment moved after its reminder gets
            // another one on the day before its new date, while an unchanged one stays at one
            // mail.
            occasion.key = u"appointment_reminder:%1:%2"_s.arg(visit.id).arg(instantText(visit.start.microsecondsSinceEpoch()));
            occasion.identifier = u"appointment_reminder"_s;
            const QString therapist = therapistName(context_, visit.therapistId, therapists);
            occasion.values = {{u"{{termin_datum}}"_s, start.toString(u"dd.MM.yyyy"_s)},
                               {u"{{termin_uhrzeit}}"_s, start.toString(u"HH:mm"_s)},
                               {u"{{therapeut_name}}"_s, therapist},
                               {u"{{terminliste}}"_s, QString()}};
            occasion.metadata = Row{{"appointment_ids", Row::array({Row(visit.id)})}};
            occasion.attachments << reminderCalendar(visit);
            prepare(*patient, std::move(occasion));
        }
    }

    MailAttachment reminderCalendar(const Visit& visit)
    {
        IcsWriterEvent event;
        // Built from the ids and not the start, so the file for a moved appointment names the same
        // event and a calendar can recognise it.
        event.uid = u"termin-%1-%2@lumrik"_s.arg(office_.officeId).arg(visit.id);
        event.summary = office_.practice.name.isEmpty() ? u"Termin"_s : u"Termin: "_s + office_.practice.name;
        event.start = visit.start;
        event.end = visit.end;
        // The run's sender address comes first; the practice's mail settings are asked only when
        // it is empty.
        const QString organizer = sender_.isEmpty() ? practiceMailSender(context_, office_.officeId) : sender_;
        const QString calendar = IcsWriter::write({event}, now_, IcsOrganizer{office_.practice.name, organizer});
        return MailAttachment{u"termin.ics"_s, u"text/calendar; charset=utf-8; method=PUBLISH"_s, calendar.toUtf8()};
    }

    // On the birthday; one born on 29 February is greeted on 28 February in a common year, still in the
    // month of the birthday.
    void birthdays()
    {
        for (const auto& [id, patient] : patients_) {
            if (!patient.birthDate || !patient.birthdayGreetingsEnabled)
                continue;
            const QDate born = patient.birthDate->toLocal().toQDateTime().date();
            // Skips birth dates in the current year or later, so the first greeting falls in the
            // year after birth.
            if (!born.isValid() || born.year() >= today_.year())
                continue;
            QDate greeting(today_.year(), born.month(), born.day());
            // Only 29 February can be missing from a year: someone born on 29 February 2000 is
            // greeted on 28 February 2027, but on 29 February 2028.
            if (!greeting.isValid())
                greeting = QDate(today_.year(), 2, 28);
            if (greeting != today_)
                continue;
            Occasion occasion;
            // The year in the key allows one greeting per patient and year, however often the jobs
            // run on the day.
            occasion.key = u"birthday:%1:%2"_s.arg(id).arg(today_.year());
            occasion.identifier = u"birthday"_s;
            occasion.holdKind = u"birthday"_s;
            occasion.autoSendColumn = u"auto_send_birthday_mails"_s;
            occasion.promotional = true;
            prepare(patient, std::move(occasion), true);
        }
    }

    // `recall_after_days` after the last treatment of a used-up prescription, unless another prescription
    // or appointment followed.
    void recalls()
    {
        // With the default 14, a last treatment on 1 March is due on 15 March and can still be
        // recalled until 14 April.
        const int days = dayCount(office_.office, "recall_after_days", 14);
        for (const auto& [id, facts] : prescriptions_) {
            const Visit* last = facts.lastCompleted();
            const Patient* patient = patientOf(facts.patientId);
            if (!last || !facts.usedUp() || !patient || !patient->recallEmailsEnabled
                || !isDue(practiceDate(last->start).addDays(days)) || hasLaterPrescription(facts)
                || hasPlannedAhead(facts.patientId))
                continue;
            prepare(*patient, prescriptionOccasion(u"recall"_s, u"recall"_s, id));
        }
    }

    // A prescription made here with treatments left, no appointment ahead, and its last treatment between
    // three months and a year ago.
    void openAppointments()
    {
        for (const auto& [id, facts] : prescriptions_) {
            const Visit* last = facts.lastCompleted();
            const Patient* patient = patientOf(facts.patientId);
            if (facts.imported || !last || facts.planned <= 0 || facts.completed() >= facts.planned || !patient
                || hasPlannedAhead(facts.patientId))
                continue;
            const QDate lastDay = practiceDate(last->start);
            // A last treatment on 10 January 2027 falls in the window from 10 April 2027 to 10
            // January 2028, both included. The window spans months, so it is the key that keeps it
            // to one reminder per prescription.
            if (lastDay.addMonths(3) > today_ || lastDay.addYears(1) < today_)
                continue;
            Occasion occasion = prescriptionOccasion(u"open_appointments"_s, u"open_appointments_reminder"_s, id);
            occasion.values = {{u"{{terminliste}}"_s, QString()}};
            prepare(*patient, std::move(occasion));
        }
    }

    // `review_request_after_days` after the last treatment of a used-up prescription, to statutorily
    // insured patients only (the others find the question in their invoice mail), at most every six months.
    void reviewRequests()
    {
        const int days = dayCount(office_.office, "review_request_after_days", 3);
        for (const auto& [id, facts] : prescriptions_) {
            const Visit* last = facts.lastCompleted();
            const Patient* patient = patientOf(facts.patientId);
            if (!last || !facts.usedUp() || !patient || !patient->reviewRequestsEnabled
                || !isStatutoryInsurance(patient->insuranceType) || !isDue(practiceDate(last->start).addDays(days)))
                continue;
            // A request held back by the pause writes no key. If the pause ends while the
            // prescription is still within its late days, a later run can ask after all.
            if (const auto asked = lastReview_.find(facts.patientId);
                asked != lastReview_.end() && practiceDate(asked->second).daysTo(today_) < kReviewPauseDays)
                continue;
            Occasion occasion = prescriptionOccasion(u"review_request"_s, u"review_request"_s, id);
            // `prepare` returns nothing, so a change in the counts tells whether it wrote a row.
            // Only then does the pause begin, which also stops a second prescription of the same
            // patient in this run. A patient without an address leaves the counts as they are.
            const qsizetype before = counts_.held + counts_.queued + counts_.skipped;
            prepare(*patient, std::move(occasion));
            if (counts_.held + counts_.queued + counts_.skipped > before)
                lastReview_[facts.patientId] = now_;
        }
    }

    // An invoice whose assigned payments differ from its total, while the bank data is fresh (fetched in the
    // last day, the last payment at most a week old): else a second transfer may still be on its way.
    void paymentDifferences()
    {
        const std::vector<Row> sync = practiceRows(context_, u"bank_sync_state"_s, office_.officeId, u"*"_s);
        const std::optional<DateTime> fetched = sync.empty() ? std::nullopt : instantIn(sync.front(), "last_fetched_at");
        // The limit is in microseconds, like the instants; `LL` keeps the product of
        // 86,400,000,000 from overflowing an `int`. Bank data never fetched ends the job as well.
        if (!fetched || now_.microsecondsSinceEpoch() - fetched->microsecondsSinceEpoch() > 24LL * 3600 * 1'000'000)
            return;
        struct Paid {
            qint64 cents = 0;
            QDate lastBooking;
        };
        // Sums the payments per invoice first, since several transfers may settle one invoice and
        // only their total can be compared with it.
        std::map<qint64, Paid> paid;
        for (const Row& row : practiceRows(context_, u"bank_transaction"_s, office_.officeId,
                                           u"id,matched_invoice_id,matching_status,amount,booking_date,deleted"_s)) {
            const std::optional<qint64> invoice = integerParam(row.value("matched_invoice_id", Row()));
            const Row amount = row.value("amount", Row());
            if (!invoice || text(row, "matching_status") == u"other_output" || !amount.is_number())
                continue;
            Paid& sum = paid[*invoice];
            // Rounded, not cut: 19.99 times 100 is slightly below 1999 in a `double`, and
            // truncation would report a cent missing. Negative amounts lower the sum.
            sum.cents += std::llround(amount.get<double>() * 100);
            const std::optional<DateTime> booked = instantIn(row, "booking_date");
            // An invalid `QDate` sorts before every valid one, so the first booking date replaces
            // the empty start value.
            if (booked && practiceDate(*booked) > sum.lastBooking)
                sum.lastBooking = practiceDate(*booked);
        }
        for (const auto& [invoiceId, sum] : paid) {
            // A last booking on 1 June still counts on 8 June, not on 9 June. These tests come
            // before the invoice is read, which saves a query for each old payment.
            if (sum.cents <= 0 || !sum.lastBooking.isValid() || sum.lastBooking.daysTo(today_) > 7)
                continue;
            const std::optional<Row> invoice = rowById(context_, u"invoice"_s, invoiceId);
            if (!invoice || text(*invoice, "type").toLower() == u"storno" || text(*invoice, "status").toLower() == u"draft")
                continue;
            const qint64 total = integerParam(invoice->value("total_cents", Row())).value_or(0);
            const Patient* patient = patientOf(integerParam(invoice->value("patient_id", Row())));
            if (!patient || total <= 0 || sum.cents == total)
                continue;
            Occasion occasion;
            // The sum is part of the key. For invoice 7 over 100.00, a payment of 80.00 gives
            // "wrong_amount:7:8000" with 20.00 open; if 15.00 more arrive, the key ends in 9500
            // and a new notice follows. With 105.00 received the overpaid template is used and the
            // open amount is 0.
            occasion.key = u"wrong_amount:%1:%2"_s.arg(invoiceId).arg(sum.cents);
            occasion.identifier = sum.cents < total ? u"invoice_wrong_amount"_s : u"invoice_overpaid"_s;
            occasion.values = {{u"{{rechnungsnummer}}"_s, text(*invoice, "public_invoice_number")},
                               {u"{{rechnungsbetrag}}"_s, MailComposer::euro(total)},
                               {u"{{erhaltener_betrag}}"_s, MailComposer::euro(sum.cents)},
                               {u"{{offener_betrag}}"_s, MailComposer::euro(std::max<qint64>(0, total - sum.cents))}};
            occasion.metadata = Row{{"invoice_id", invoiceId}, {"received_cents", sum.cents}};
            prepare(*patient, std::move(occasion));
        }
    }

    FunctionContext& context_;
    const MailOffice& office_;
    MailDelivery& delivery_;
    QString sender_;
    MailJobCounts& counts_;
    const DateTime now_;
    const QDate today_;
    int prepared_ = 0;
    QSet<QString> keys_;
    std::map<qint64, DateTime> lastReview_;
    std::map<qint64, Patient> patients_;
    std::vector<Visit> visits_; // not resized after reading: prescriptions point into it
    std::map<qint64, PrescriptionFacts> prescriptions_;
    std::map<QString, std::optional<Row>> templates_;
};

} // namespace

// Runs the jobs practice by practice and adds everything to one set of counts and one delivery.
// Nothing is sent here: the answer says 0 sent and 0 failed until the finish step of `runMailJobs`
// fills them in.
FunctionResponse prepareMailJobs(FunctionContext& context, MailDelivery& delivery, const QString& sender)
{
    MailJobCounts counts;
    int paused = 0;
    TableRequest find;
    find.table = u"office"_s;
    find.columns = u"id,deleted"_s;
    find.order.push_back(Order{u"id"_s, true});
    for (const Row& row : context.run(find).rows) {
        if (row.value("deleted", Row(false)) == Row(true))
            continue;
        const std::optional<MailOffice> office = mailOffice(context, row.value("id", Row()).get<qint64>());
        if (!office)
            continue;
        // The kill switch stops everything: nothing is prepared, nothing waits to go out later.
        if (!messagingEnabled(office->office)) {
            ++paused;
            continue;
        }
        PracticeRun(context, *office, delivery, sender, counts).run();
    }
    Row answer{{"ok", true},
               {"checked_at", instantText(context.nowMicros()).toStdString()},
               {"prepared", counts.held + counts.queued + counts.letters},
               {"held", counts.held},
               {"queued", counts.queued},
               {"letters", counts.letters},
               {"skipped", counts.skipped},
               {"sent", 0},
               {"failed", 0},
               {"messaging_disabled", paused}};
    // Passed on through the delivery, as the finish step shares no variables with this one: it
    // needs the row ids to record outcomes and the answer to complete it.
    delivery.state["row_ids"] = counts.rowIds;
    delivery.state["answer"] = answer;
    return FunctionResponse{200, answer};
}

MailFunction runMailJobs(std::shared_ptr<MailTransport> transport, const MailServerSettings& settings)
{
    MailFunction function;
    function.transport = std::move(transport);
    // The address is copied into both functions because `settings` is only a reference and they
    // may run after it is gone.
    function.prepare = [sender = settings.fromAddress](FunctionContext& context, const Row&, MailDelivery& delivery) {
        return prepareMailJobs(context, delivery, sender);
    };
    function.finish = [sender = settings.fromAddress](FunctionContext& context, const Row&, const MailDelivery& delivery) {
        Row answer = delivery.state.value("answer", Row::object());
        const Row rowIds = delivery.state.value("row_ids", Row::array());
        qint64 sent = 0, failed = 0;
        // Outcome i belongs to row id i, across all practices. The loop stops at the shorter list,
        // so a row without an outcome is left as it was stored, queued.
        for (qsizetype i = 0; i < delivery.outcomes.size() && i < qsizetype(rowIds.size()); ++i) {
            const MailOutcome& outcome = delivery.outcomes[i];
            recordOutcome(context, rowIds.at(size_t(i)).get<qint64>(), outcome, sender);
            ++(outcome.sent ? sent : failed);
        }
        answer["sent"] = sent;
        answer["failed"] = failed;
        return FunctionResponse{200, answer};
    };
    return function;
}

} // namespace mailfn
