// The mailing jobs on the embedded backend and a fake clock: each kind on its day in the practice's time
// (Europe/Berlin, whatever zone the machine runs in), once however often the jobs run, held or sent as the
// practice set it, nothing with the kill switch, demo addresses skipped with a record.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/services/mail/mail_functions.h"
#include "platform/backend/server_function_host.h"
#include "platform/mail/smtp_transport.h"
#include "tests/app/backend/conformance_world.h"
#include "tests/app/backend/mail_conformance_fixture.h"
#include "tests/support/smtp_sink.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// A practice on the embedded backend whose mails reach a local SMTP sink.
struct JobPractice {
    // The body runs after the members are built, so the sink already has its port. The mail
    // functions are registered on the same backend object that runAt later invokes.
    JobPractice()
    {
        const MailServerSettings settings = sinkMailSettings(sink.port());
        transport = std::make_shared<SmtpTransport>(settings, nullptr);
        // The functions and the fixture share one transport, which lets runAt ask whether a mail
        // is still on its way.
        registerMailFunctions(*functionHostOf(world.a), transport, settings);
        setOffice(Row{{"name", "Praxis A"}});
    }

    // Written through the service connection, not as the signed-in user of world.a. The columns
    // named in changes are updated on practice A's row. The treated and paid helpers pass an empty
    // object when a case alters no switch, so the call has to work with no columns to write.
    void setOffice(Row changes)
    {
        world.await(world.service->from(u"office"_s).update(std::move(changes)).eq(u"id"_s, Row(world.officeA)).execute());
    }

    // The default patient has no birth_date, so no greeting falls due unless a case sets one. The
    // default insurance_type "law" is what the review request case relies on.
    Row patient(Row changes = Row::object())
    {
        Row row{{"office_id", world.officeA}, {"first_name", "Jörg"}, {"last_name", "Groß"},
                {"email", "joerg@example.org"}, {"insurance_type", "law"}};
        for (const auto& [key, value] : changes.items())
            row[key] = value;
        return world.insert(world.a, u"patient"_s, std::move(row));
    }

    // The value of treatments is the prescribed number, not what remains. With two completed
    // appointments linked to it, 2 means used up and 6 leaves four open.
    Row prescription(const Row& patientRow, int treatments, Row changes = Row::object())
    {
        Row row{{"office_id", world.officeA}, {"patient_id", patientRow["id"]}, {"number_of_appointments", treatments},
                {"deleted", false}};
        for (const auto& [key, value] : changes.items())
            row[key] = value;
        return world.insert(world.a, u"prescription"_s, std::move(row));
    }

    // Start and end are stored in UTC, the end 30 minutes after the start: berlin(2026, 10, 25, 9,
    // 0, 1) becomes 08:00 to 08:30 UTC. Left out, prescriptionId is a JSON null and the
    // appointment belongs to no prescription.
    Row appointment(const Row& patientRow, const DateTime& start, const char* status, const Row& prescriptionId = Row())
    {
        return world.insert(world.a, u"appointment"_s,
                            Row{{"office_id", world.officeA},
                                {"patient_id", patientRow["id"]},
                                {"prescription_id", prescriptionId},
                                {"start", start.toUtc().toIso8601String().toStdString()},
                                {"end", start.add(std::chrono::minutes(30)).toUtc().toIso8601String().toStdString()},
                                {"status", status},
                                {"type", "physiotherapie"},
                                {"deleted", false}});
    }

    FunctionResponse runAt(const DateTime& at)
    {
        // Years after the world signed in: its session ran out meanwhile, as a device's would overnight.
        world.clock.setMicros(at.microsecondsSinceEpoch());
        // Must follow the clock change: a session opened before the jump would already have
        // expired when the jobs are invoked.
        world.await(world.a.signInWithPassword(u"anna@praxis-a.de"_s, u"geheim-A-123"_s));
        // The exchange with the sink goes over a real connection, which the fake clock does not
        // drive. The last argument therefore reports whether the transport still has a mail in
        // flight.
        return lumrik::test::runOnFakeTime(world.scheduler, world.a.invoke(u"run_mail_jobs"_s, Row::object()),
                                           std::nullopt, [this] { return transport->inFlight() > 0; });
    }

    // Rows are decrypted before they are compared, because the stored form is encrypted. Sorting
    // by id gives a fixed order, so a test can match row i with its i-th expectation.
    std::vector<Row> mails()
    {
        std::vector<Row> rows;
        for (const Row& row : world.rowsOf(u"sent_email"_s))
            rows.push_back(decryptEntityJson(u"sent_email"_s, row));
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a["id"] < b["id"]; });
        return rows;
    }

    // The order of these three members matters. They are destroyed in reverse: first the world
    // with its registered functions, then the fixture's hold on the transport, and last the sink
    // the mails are delivered to.
    lumrik::test::SmtpSink sink{{}};
    std::shared_ptr<SmtpTransport> transport;
    ConformanceWorld world{BackendKind::Local};
};

// A moment of the practice's day, given as Berlin wall time through its UTC offset.
DateTime berlin(int year, int month, int day, int hour, int minute, int utcOffsetHours)
{
    // Subtracting the offset gives UTC: 10 March 2027, 00:05 at offset 1 is 9 March, 23:05 UTC.
    // The caller must pass the offset valid on that date, 1 in winter and 2 in summer; nothing
    // here checks it.
    return DateTime::utc(year, month, day, hour, minute).add(std::chrono::hours(-utcOffsetHours));
}

// What one prepared row is: its template, status and held kind (empty: none).
struct Want {
    const char* identifier;
    const char* status;
    // Compared for every row, so leaving it empty asserts that the mail is not held under any
    // kind.
    const char* holdKind = "";
    // Compared with error_message when set. Left empty, the message is not checked at all, unlike
    // holdKind.
    const char* reason = "";
};

// Text for a failed size check: one JSON line per row, so the unexpected or missing mail can be
// recognised.
std::string describe(const std::vector<Row>& rows)
{
    std::string text;
    for (const Row& row : rows)
        text += row.dump() + "\n";
    return text;
}

} // namespace

TEST(MailJobsTz, EachKindIsPreparedOnItsPracticeDayOnceHeldOrSentAsSwitched)
{
    struct Case {
        const char* name;
        std::function<void(JobPractice&)> arrange;
        // Time of the first run; the second follows 15 minutes later.
        DateTime at;
        // The complete list of expected rows in id order. An empty list means that not even a
        // skipped record may be written.
        std::vector<Want> want;
        // Counted over both runs together. Held mails, skipped mails and letters leave it at 0.
        int delivered = 0; // mails the sink received
    };
    // Builds the arrange step for a patient born on the given date. The returned function runs
    // long after this call, so it holds its own copy of the extra columns; the date is kept as a
    // pointer and must be a string literal.
    const auto born = [](const char* date, Row more = Row::object()) {
        return [date, more](JobPractice& p) {
            Row changes = more;
            changes["birth_date"] = date;
            p.patient(changes);
        };
    };
    // Recall, review and open appointments: a prescription of `treatments` whose last treatment took place on
    // 2027-05-03 (two completed).
    const auto treated = [](int treatments, Row patientChanges = Row::object(), Row prescriptionChanges = Row::object(),
                            Row office = Row::object()) {
        // Captures by value, because the arguments are gone by the time the case loop calls the
        // function.
        return [=](JobPractice& p) {
            p.setOffice(office);
            const Row patientRow = p.patient(patientChanges);
            const Row prescriptionRow = p.prescription(patientRow, treatments, prescriptionChanges);
            p.appointment(patientRow, berlin(2027, 4, 26, 10, 0, 2), "completed", prescriptionRow["id"]);
            p.appointment(patientRow, berlin(2027, 5, 3, 10, 0, 2), "completed", prescriptionRow["id"]);
        };
    };
    // The due days count from the last treatment on 3 May 2027: 14 days lead to 17 May for the
    // recall, 3 days to 6 May for the review request. The open appointments reminder takes no
    // number of days here and falls due three months on, on 3 August.
    const Row recallOn{{"recall_enabled", true}, {"recall_after_days", 14}};
    const Row reviewOn{{"review_request_enabled", true}, {"review_request_after_days", 3}};
    const Row openOn{{"open_appointments_reminder_enabled", true}};
    // An invoice of 120,00 € whose transfer of `euros` was assigned on the day before, with bank data
    // fetched that morning (the notice waits while a second transfer may still come).
    const auto paid = [](double euros, Row office = Row::object()) {
        // The invoice is in cents and the transfer in euros: against 12000 cents, 100.0 is 20,00 €
        // short, 150.0 is 30,00 € over and 120.0 matches.
        return [=](JobPractice& p) {
            p.setOffice(office);
            const Row patientRow = p.patient();
            const Row invoice = p.world.insert(p.world.a, u"invoice"_s,
                                               Row{{"office_id", p.world.officeA}, {"patient_id", patientRow["id"]},
                                                   {"public_invoice_number", "R2703-00017"}, {"type", "invoice"},
                                                   {"status", "open"}, {"total_cents", 12000}, {"deleted", false}});
            // The status is "amount_mismatch" even when the case pays exactly 120,00 €. That case
            // expects no notice, so the status alone must not trigger one; the amounts have to be
            // compared.
            p.world.insert(p.world.a, u"bank_transaction"_s,
                           Row{{"office_id", p.world.officeA}, {"matched_invoice_id", invoice["id"]},
                               {"matching_status", "amount_mismatch"}, {"amount", euros},
                               {"booking_date", "2027-03-09"}, {"deleted", false}});
            // Fetched at 08:00, two hours before the 10:00 runs of the payment cases.
            p.world.insert(p.world.a, u"bank_sync_state"_s,
                           Row{{"office_id", p.world.officeA},
                               {"last_fetched_at", berlin(2027, 3, 10, 8, 0, 1).toUtc().toIso8601String().toStdString()}});
        };
    };
    // Sunday 25 October 2026, 09:00 after the clock went back at 03:00 (UTC+1).
    const auto sundayAfterTheChange = [](JobPractice& p) {
        // The start is 08:00 UTC on the 25th. The run on Saturday at 00:30 (UTC+2) is 22:30 UTC on
        // the 23rd, 33.5 hours earlier, so "the day before" has to be a calendar day in Berlin and
        // not a span of 24 hours.
        p.appointment(p.patient(), berlin(2026, 10, 25, 9, 0, 1), "planned");
    };

    // The times near midnight tell Berlin's date from the UTC date. On 10 March at 00:05 it is
    // still 9 March in UTC and the greeting is due; on 9 March at 23:30 it is not yet.
    const Case cases[] = {
        {"birthday, held by default", born("1980-03-10"), berlin(2027, 3, 10, 10, 0, 1),
         {{"birthday", "pending", "birthday"}}},
        {"birthday, the day before", born("1980-03-10"), berlin(2027, 3, 9, 23, 30, 1), {}},
        {"birthday, just after midnight (Berlin)", born("1980-03-10"), berlin(2027, 3, 10, 0, 5, 1),
         {{"birthday", "pending", "birthday"}}},
        {"birthday sent when its kind goes out without approval",
         [](JobPractice& p) {
             // With this switch the same greeting that is otherwise "pending" goes straight to
             // "sent", carries no hold kind and reaches the sink.
             p.setOffice(Row{{"auto_send_birthday_mails", true}});
             p.patient(Row{{"birth_date", "1980-03-10"}});
         },
         berlin(2027, 3, 10, 10, 0, 1), {{"birthday", "sent"}}, 1},
        {"born 29 February: greeted on 28 February of a common year", born("1988-02-29"), berlin(2027, 2, 28, 10, 0, 1),
         {{"birthday", "pending", "birthday"}}},
        {"born 29 February: not on 1 March of a common year", born("1988-02-29"), berlin(2027, 3, 1, 10, 0, 1), {}},
        {"born 29 February: on 29 February of a leap year", born("1988-02-29"), berlin(2028, 2, 29, 10, 0, 1),
         {{"birthday", "pending", "birthday"}}},
        {"born 29 February: not on 28 February of a leap year", born("1988-02-29"), berlin(2028, 2, 28, 10, 0, 1), {}},
        {"birthday of a patient with post instead of e-mail: a letter", born("1980-03-10", Row{{"postal_dispatch", true}}),
         berlin(2027, 3, 10, 10, 0, 1), {{"birthday", "pending"}}},
        {"birthday greeting switched off", [](JobPractice& p) {
             // A kind that is switched off leaves no row, whereas a demo address or an
             // unsubscribed patient leaves a "skipped" one.
             p.setOffice(Row{{"birthday_greeting_enabled", false}});
             p.patient(Row{{"birth_date", "1980-03-10"}});
         },
         berlin(2027, 3, 10, 10, 0, 1), {}},
        {"birthday to a demo address: skipped with a record", born("1980-03-10", Row{{"email", "jg@demo.lumrik.invalid"}}),
         berlin(2027, 3, 10, 10, 0, 1), {{"birthday", "skipped", "", "demo_invalid_email"}}},
        {"birthday of a patient who unsubscribed: skipped with a record",
         born("1980-03-10", Row{{"newsletter_enabled", false}}), berlin(2027, 3, 10, 10, 0, 1),
         {{"birthday", "skipped", "", "unsubscribed_all"}}},
        {"kill switch: nothing at all", [](JobPractice& p) {
             // Automatic sending is on as well, so the greeting would go out if messaging_enabled
             // did not stop it.
             p.setOffice(Row{{"messaging_enabled", false}, {"auto_send_birthday_mails", true}});
             p.patient(Row{{"birth_date", "1980-03-10"}});
         },
         berlin(2027, 3, 10, 10, 0, 1), {}},
        // The notice has no approval step: it goes out whatever the practice holds back of the other kinds.
        {"payment too low: a notice, sent", paid(100.0), berlin(2027, 3, 10, 10, 0, 1), {{"invoice_wrong_amount", "sent"}}, 1},
        {"payment too high: a notice, sent", paid(150.0), berlin(2027, 3, 10, 10, 0, 1), {{"invoice_overpaid", "sent"}}, 1},
        {"exact payment: no notice", paid(120.0), berlin(2027, 3, 10, 10, 0, 1), {}},
        {"payment notice switched off", paid(100.0, Row{{"wrong_amount_notice_enabled", false}}), berlin(2027, 3, 10, 10, 0, 1), {}},
        {"reminder on the Saturday before the clock change, just after midnight", sundayAfterTheChange,
         berlin(2026, 10, 24, 0, 30, 2), {{"appointment_reminder", "sent"}}, 1},
        {"reminder not on the Friday before, just before midnight", sundayAfterTheChange, berlin(2026, 10, 23, 23, 30, 2), {}},
        {"reminder not on the Sunday itself", sundayAfterTheChange, berlin(2026, 10, 25, 7, 0, 1), {}},
        {"recall 14 days after the prescription was used up", treated(2, Row::object(), Row::object(), recallOn),
         berlin(2027, 5, 17, 9, 0, 2), {{"recall", "pending", "recall"}}},
        {"recall not on day 13", treated(2, Row::object(), Row::object(), recallOn), berlin(2027, 5, 16, 9, 0, 2), {}},
        {"recall not for a prescription with treatments left", treated(6, Row::object(), Row::object(), recallOn),
         berlin(2027, 5, 17, 9, 0, 2), {}},
        {"review request 3 days after the end of treatment", treated(2, Row::object(), Row::object(), reviewOn),
         berlin(2027, 5, 6, 9, 0, 2), {{"review_request", "pending", "review_request"}}},
        {"review request only to the statutorily insured", treated(2, Row{{"insurance_type", "private"}}, Row::object(), reviewOn),
         berlin(2027, 5, 6, 9, 0, 2), {}},
        {"open appointments three months after the last treatment", treated(6, Row::object(), Row::object(), openOn),
         berlin(2027, 8, 3, 9, 0, 2), {{"open_appointments_reminder", "pending", "open_appointments"}}},
        {"open appointments not a day earlier", treated(6, Row::object(), Row::object(), openOn), berlin(2027, 8, 2, 9, 0, 2), {}},
        {"open appointments never for an imported prescription", treated(6, Row::object(), Row{{"imported", true}}, openOn),
         berlin(2027, 8, 3, 9, 0, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new practice for each case, with its own world and sink, so neither rows nor received
        // mails carry over.
        JobPractice practice;
        c.arrange(practice);
        // Twice: a second runner (or the program started again) finds the mail prepared and adds nothing.
        const FunctionResponse first = practice.runAt(c.at);
        // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT
        // lets the loop go on.
        ASSERT_EQ(first.status, 200) << first.data.dump();
        // The 15 minutes stay within the same Berlin day in every case: the latest start, 23:30,
        // becomes 23:45. The second run therefore meets the same occasions as the first.
        const FunctionResponse again = practice.runAt(c.at.add(std::chrono::minutes(15)));
        ASSERT_EQ(again.status, 200) << again.data.dump();
        // Holds for pending and skipped rows too: an occasion counts as handled once its row
        // exists, whether or not a mail went out.
        EXPECT_EQ(again.data["prepared"], 0);

        const std::vector<Row> rows = practice.mails();
        // Has to stop the test on a mismatch, since the loop below indexes c.want by the row
        // number.
        ASSERT_EQ(rows.size(), c.want.size()) << describe(rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            const Want& want = c.want[i];
            EXPECT_EQ(rows[i]["template_identifier"], want.identifier);
            EXPECT_EQ(rows[i]["status"], want.status);
            // A row without hold_kind reads as an empty string, which equals the default of
            // Want::holdKind.
            const Row kind = rows[i]["metadata"].value("hold_kind", Row(""));
            EXPECT_EQ(kind, want.holdKind);
            if (*want.reason) {
                EXPECT_EQ(rows[i]["error_message"], want.reason);
            }
            EXPECT_TRUE(rows[i]["job_key"].is_string()) << "every prepared row carries its occasion";
        }
        // Checked after both runs, so a mail delivered a second time would raise the count even
        // without a new row.
        EXPECT_EQ(practice.sink.parsedMessages().size(), c.delivered);
    }
}

// The reminder is sent while UTC+2 still applies, for an appointment under UTC+1. Its start, 08:00
// UTC, must read 09:00 in the text; the offset of the sending day would give 10:00.
TEST(MailJobsTz, TheReminderNamesTheAppointmentInPracticeTimeAndCarriesItsCalendarFile)
{
    JobPractice practice;
    practice.appointment(practice.patient(), berlin(2026, 10, 25, 9, 0, 1), "planned");
    ASSERT_EQ(practice.runAt(berlin(2026, 10, 24, 8, 0, 2)).status, 200);

    const QList<QJsonObject> received = practice.sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    QString text;
    bool calendar = false;
    // Parts are recognised by content type, not by position. Each body is decoded from base64
    // before it is searched.
    for (const QJsonValue& part : received[0].value(u"parts"_s).toArray()) {
        const QString type = part.toObject().value(u"content_type"_s).toString();
        const QString body = QString::fromUtf8(QByteArray::fromBase64(part.toObject().value(u"payload_base64"_s).toString().toLatin1()));
        if (type.startsWith(u"text/plain"_s))
            text = body;
        if (type.startsWith(u"text/calendar"_s))
            calendar = body.contains(u"DTSTART:20261025T080000Z"_s);
    }
    EXPECT_TRUE(text.contains(u"25.10.2026 um 09:00 Uhr"_s)) << qPrintable(text);
    EXPECT_TRUE(calendar);
}

// The occasion of a reminder includes the start time: the same appointment, moved to another hour,
// is due again although it was already reminded.
TEST(MailJobsTz, AMovedAppointmentIsRemindedAgainAndACancelledOneNot)
{
    JobPractice practice;
    const Row patientRow = practice.patient();
    const Row moved = practice.appointment(patientRow, berlin(2027, 6, 2, 9, 0, 2), "planned");
    // On the same day as the planned one, so its status is the one reason it gets no reminder.
    practice.appointment(patientRow, berlin(2027, 6, 2, 11, 0, 2), "canceledByPatient");
    ASSERT_EQ(practice.runAt(berlin(2027, 6, 1, 8, 0, 2)).data["prepared"], 1);
    practice.world.await(practice.world.a.from(u"appointment"_s)
                             .update(Row{{"start", berlin(2027, 6, 2, 15, 0, 2).toUtc().toIso8601String().toStdString()}})
                             .eq(u"id"_s, moved["id"])
                             .execute());
    // Still 1 June, the day before the new start at 15:00, so the moved appointment is due at
    // once.
    EXPECT_EQ(practice.runAt(berlin(2027, 6, 1, 8, 15, 2)).data["prepared"], 1);
    // One mail for each start of the moved appointment, 09:00 and 15:00, and none for the
    // cancelled one.
    EXPECT_EQ(practice.sink.parsedMessages().size(), 2);
}
