/*
 * Exercises the backend functions that mail patients about new appointments, calendar changes and
 * invoices. A test writes patients and appointments in practice A, calls a function through
 * invoke(), and compares its answer with the rows mails() returns and with what the test mail
 * server `sink` received. With `hold`, and for calendar changes, a call leaves a pending row that
 * later calls add to, and send_pending_email then sends it. The ids stored in a row's metadata
 * show what is already covered, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "app/data/services/appointmentfinder/ics_parser.h"
#include "tests/app/backend/mail_conformance_fixture.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Far enough ahead of both backends' clocks (the embedded one stands in 2023, the server's is today's).
const DateTime kMonday = DateTime::utc(2030, 3, 25, 13, 30);

// Appointments are written in UTC, while the mails show German local time: 13:30 UTC on 25 March
// 2030 appears as 14:30, since summer time has not begun by then.
QString isoUtc(const DateTime& value)
{
    return value.toUtc().toIso8601String();
}

// The decoded text of a received message's part.
QString partText(const QJsonObject& part)
{
    return QString::fromUtf8(QByteArray::fromBase64(part.value(u"payload_base64"_s).toString().toLatin1()));
}

// A text part as a mail reader shows it: its CR LF line ends as line breaks.
QString plainText(const QJsonObject& part)
{
    return partText(part).replace(u"\r\n"_s, u"\n"_s);
}

// Keeps the stored order, so a comparison with an expected list checks order as well as content. A
// null list gives an empty result.
QList<qint64> ids(const Row& list)
{
    QList<qint64> result;
    for (const Row& element : list)
        result << element.get<qint64>();
    return result;
}

class AppointmentMails : public MailConformanceTest {
protected:
    void SetUp() override
    {
        MailConformanceTest::SetUp();
        // An ASSERT that fails in the base SetUp() returns only from there; without this check the
        // inserts below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // The subject line and the calendar file's organizer are later compared with this name.
        setOffice(Row{{"name", "Praxis A"}});
        therapist = world.insert(world.a, u"therapist"_s,
                                 Row{{"office_id", world.officeA}, {"first_name", "Anna"}, {"last_name", "Berg"}});
    }

    // Inserts a planned half-hour appointment with the shared therapist, as the user of practice
    // A. `changes` is laid over the defaults, so it may replace a column or add one; giving it a
    // start alone would leave the end computed from the `start` argument.
    Row appointment(const Row& patientRow, const DateTime& start, Row changes = Row::object())
    {
        Row row{{"office_id", world.officeA},
                {"patient_id", patientRow["id"]},
                {"therapist_id", therapist["id"]},
                {"start", isoUtc(start).toStdString()},
                {"end", isoUtc(start.add(std::chrono::minutes(30))).toStdString()},
                {"status", "planned"},
                {"type", "physiotherapie"},
                {"deleted", false}};
        for (const auto& [key, value] : changes.items())
            row[key] = value;
        return world.insert(world.a, u"appointment"_s, std::move(row));
    }

    void change(const Row& appointmentRow, Row changes)
    {
        world.await(world.a.from(u"appointment"_s).update(std::move(changes)).eq(u"id"_s, appointmentRow["id"]).execute());
    }

    // Keeps the order of mails(); the tests take back() as the row written last.
    std::vector<Row> mailsOf(const Row& patientRow)
    {
        std::vector<Row> rows;
        for (const Row& row : mails())
            if (row["patient_id"] == patientRow["id"])
                rows.push_back(row);
        return rows;
    }

    Row therapist;
};

} // namespace

LUMRIK_DEVICE_BACKEND_CONFORMANCE(AppointmentMails);

TEST_P(AppointmentMails, NewAppointmentsGoOutOnceEach)
{
    const Row joerg = patient();
    const Row first = appointment(joerg, kMonday);
    // Two days on and four hours earlier: Wednesday 27 March, 09:30 UTC, which the mail lists as
    // 10:30.
    const Row second = appointment(joerg, kMonday.addCalendarDays(2).add(std::chrono::hours(-4)));
    // Three that must stay out of the mail: one in the past, one cancelled (28 March) and one
    // deleted (29 March).
    appointment(joerg, DateTime::utc(2020, 5, 4, 8));
    appointment(joerg, kMonday.addCalendarDays(3), Row{{"status", "canceledByPatient"}});
    appointment(joerg, kMonday.addCalendarDays(4), Row{{"deleted", true}});

    const FunctionResponse sent = invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}});
    EXPECT_EQ(sent.status, 200) << sent.data.dump();
    // `sent` counts mails, not appointments: two appointments in one mail give 1.
    EXPECT_EQ(sent.data, (Row{{"ok", true}, {"sent", 1}}));
    ASSERT_EQ(sink.parsedMessages().size(), 1);
    const QString plain = plainText(sink.parsedMessages()[0].value(u"parts"_s).toArray()[2].toObject());
    EXPECT_TRUE(plain.contains(u"- Mo: 25.03.2030, 14:30 Uhr (Anna Berg)\n- Mi: 27.03.2030, 10:30 Uhr (Anna Berg)"_s))
        << qPrintable(plain);
    EXPECT_FALSE(plain.contains(u"2020"_s) || plain.contains(u"28.03.2030"_s) || plain.contains(u"29.03.2030"_s))
        << qPrintable(plain);
    EXPECT_FALSE(plain.contains(u"{{"_s)) << qPrintable(plain);

    std::vector<Row> rows = mails();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["status"], "sent");
    EXPECT_EQ(rows[0]["template_identifier"], "new_appointments");
    EXPECT_EQ(rows[0]["subject"], "Neue Termine – Praxis A");
    // Being listed here is what keeps both appointments out of the next mail.
    EXPECT_EQ(ids(rows[0]["metadata"]["appointment_ids"]), (QList<qint64>{first["id"].get<qint64>(), second["id"].get<qint64>()}));

    // Nothing new: nothing goes out again.
    EXPECT_EQ(invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}}).data,
              (Row{{"ok", true}, {"skipped", "no_appointments"}}));
    EXPECT_EQ(mails().size(), 1u);

    // A further appointment goes out alone.
    const Row third = appointment(joerg, kMonday.addCalendarDays(7));
    EXPECT_EQ(invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}}).data["ok"], true);
    rows = mails();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(ids(rows[1]["metadata"]["appointment_ids"]), QList<qint64>{third["id"].get<qint64>()});
    EXPECT_EQ(sink.parsedMessages().size(), 2);
}

TEST_P(AppointmentMails, HeldNewAppointmentsMergeIntoOneRowThatGoesOutOnce)
{
    const Row joerg = patient();
    const Row first = appointment(joerg, kMonday);
    // Held, the mail is stored as a pending row, and the answer names that row instead of counting
    // sent mails.
    const FunctionResponse heldAnswer =
        invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}, {"hold", true}});
    EXPECT_EQ(heldAnswer.status, 200) << heldAnswer.data.dump();
    EXPECT_EQ(heldAnswer.data["ok"], true);
    const Row heldId = heldAnswer.data["sent_email_id"];
    ASSERT_TRUE(heldId.is_number_integer()) << heldAnswer.data.dump();

    const Row second = appointment(joerg, kMonday.addCalendarDays(1));
    // One appointment is new since the first hold, so the same row takes it in; the call after
    // this one finds nothing left to add and is skipped.
    EXPECT_EQ(invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}, {"hold", true}}).data,
              (Row{{"ok", true}, {"sent_email_id", heldId}}));
    EXPECT_EQ(invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}, {"hold", true}}).data,
              (Row{{"ok", true}, {"skipped", "no_appointments"}}));

    std::vector<Row> rows = mails();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], heldId);
    EXPECT_EQ(rows[0]["status"], "pending");
    const Row metadata = rows[0]["metadata"];
    EXPECT_EQ(metadata["hold_kind"], "new_appointments");
    EXPECT_EQ(ids(metadata["appointment_ids"]), (QList<qint64>{first["id"].get<qint64>(), second["id"].get<qint64>()}));
    const QString bodyText = QString::fromStdString(metadata["body_text"].get<std::string>());
    // The text was rebuilt when the second appointment was merged in and now has a line for each
    // of the two.
    EXPECT_TRUE(bodyText.contains(u"- Mo: 25.03.2030, 14:30 Uhr (Anna Berg)\n- Di: 26.03.2030, 14:30 Uhr (Anna Berg)"_s))
        << qPrintable(bodyText);
    EXPECT_FALSE(bodyText.contains(u"Mit freundlichen Grüßen"_s)) << "the footer is kept apart";
    EXPECT_TRUE(QString::fromStdString(metadata["footer_html"].get<std::string>()).contains(u"Mit freundlichen Grüßen"_s));
    EXPECT_TRUE(sink.rawMessages().isEmpty());

    const FunctionResponse sent = invoke(u"send_pending_email"_s, Row{{"sent_email_id", heldId}});
    EXPECT_EQ(sent.status, 200) << sent.data.dump();
    ASSERT_EQ(sink.parsedMessages().size(), 1);
    EXPECT_TRUE(plainText(sink.parsedMessages()[0].value(u"parts"_s).toArray()[2].toObject())
                    .contains(u"26.03.2030, 14:30 Uhr"_s));
    EXPECT_EQ(mails()[0]["status"], "sent");
    // Sending changed the row to sent, and a row that is not pending is refused with 409, so a
    // repeated call does not mail the patient twice.
    const FunctionResponse again = invoke(u"send_pending_email"_s, Row{{"sent_email_id", heldId}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.data["error"], "not_pending");

    // The sent mail lists its appointments: a new hold starts a row of its own with only the new one.
    const Row third = appointment(joerg, kMonday.addCalendarDays(8));
    const Row next = invoke(u"send_new_appointments_email"_s, Row{{"patient_id", joerg["id"]}, {"hold", true}}).data;
    EXPECT_NE(next["sent_email_id"], heldId);
    EXPECT_EQ(ids(mails().back()["metadata"]["appointment_ids"]), QList<qint64>{third["id"].get<qint64>()});
}

TEST_P(AppointmentMails, ANewAppointmentsMailThatCannotGoOutIsRecorded)
{
    // One way for a mail not to go out. The patient's changes, the office switch and `hold` set it
    // up; status and answer are the function's reply; rowStatus and errorMessage are what the
    // recorded row must hold. A null errorMessage stands for no stored message.
    struct Case {
        const char* name;
        Row patientChanges;
        bool messagingOff;
        bool hold;
        int status;
        Row answer;
        const char* rowStatus;
        Row errorMessage;
    } cases[] = {
        {"kill switch, held", Row::object(), true, true, 200, Row{{"ok", true}, {"skipped", "messaging_disabled"}},
         "suppressed", "Der Nachrichtenversand ist abgeschaltet."},
        {"kill switch, sent", Row::object(), true, false, 200, Row{{"ok", false}, {"skipped", "messaging_disabled"}},
         "suppressed", "Der Nachrichtenversand ist abgeschaltet."},
        {"demo patient", Row{{"email", "max@demo.lumrik.invalid"}}, false, true, 200,
         Row{{"ok", true}, {"skipped", "demo_invalid_email"}}, "skipped", "demo_invalid_email"},
        {"no usable address", Row{{"email", "kein at"}}, false, false, 200, Row{{"ok", false}, {"skipped", "no_email"}},
         "skipped", Row()},
        {"address refused", Row{{"email", "weg@example.org"}}, false, false, 502,
         Row{{"ok", false}, {"error", "delivery_failed"},
             {"message", "Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."}},
         "failed", "Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."},
    };
    int day = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, so the switch that the first two cases turn off is on again from the
        // third.
        setOffice(Row{{"messaging_enabled", !c.messagingOff}});
        const Row someone = patient(c.patientChanges);
        const Row planned = appointment(someone, kMonday.addCalendarDays(++day)); // one therapist: no overlap
        const FunctionResponse answer =
            invoke(u"send_new_appointments_email"_s, Row{{"patient_id", someone["id"]}, {"hold", c.hold}});
        EXPECT_EQ(answer.status, c.status);
        // For the same obstacle `ok` depends on `hold`: with sending switched off, a held call
        // answers true and a direct one false.
        EXPECT_EQ(answer.data, c.answer);
        const std::vector<Row> rows = mailsOf(someone);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["status"], c.rowStatus);
        // A column that is absent and one that is null compare alike here.
        EXPECT_EQ(rows[0].value("error_message", Row()), c.errorMessage);
        EXPECT_EQ(ids(rows[0]["metadata"]["appointment_ids"]), QList<qint64>{planned["id"].get<qint64>()});
    }
    // Holds for the refused address too: the server turned down the recipient, so no message was
    // taken in.
    EXPECT_TRUE(sink.rawMessages().isEmpty());
    EXPECT_EQ(invoke(u"send_new_appointments_email"_s, Row{{"patient_id", 987654}}).status, 404);
}

TEST_P(AppointmentMails, CalendarChangesAreHeldPerPatientAndGoOutWithACalendarFile)
{
    // This patient gets one appointment for each kind of change, plus one that has only its note
    // edited and one in the past. The other two patients cannot be mailed: one has no address, the
    // other a demo address.
    const Row joerg = patient();
    const Row moved = appointment(joerg, kMonday);
    const Row cancelled = appointment(joerg, kMonday.addCalendarDays(1));
    const Row deleted = appointment(joerg, kMonday.addCalendarDays(2));
    const Row untouched = appointment(joerg, kMonday.addCalendarDays(3));
    const Row past = appointment(joerg, DateTime::utc(2020, 5, 4, 8));
    const Row nobody = patient(Row{{"email", ""}});
    const Row nobodys = appointment(nobody, kMonday.addCalendarDays(5));
    const Row demo = patient(Row{{"email", "max@demo.lumrik.invalid"}});
    const Row demos = appointment(demo, kMonday.addCalendarDays(6));

    const DateTime newStart = kMonday.add(std::chrono::hours(2));
    change(moved, Row{{"start", isoUtc(newStart).toStdString()},
                      {"end", isoUtc(newStart.add(std::chrono::minutes(30))).toStdString()}});
    change(cancelled, Row{{"status", "canceledByOffice"}});
    change(deleted, Row{{"deleted", true}});
    // An edited note changes nothing about the date itself, so this appointment must appear in
    // none of the lists.
    change(untouched, Row{{"note", "nur eine Notiz"}});
    change(past, Row{{"start", isoUtc(DateTime::utc(2020, 5, 5, 8)).toStdString()}});
    change(nobodys, Row{{"status", "canceledByPatient"}});
    change(demos, Row{{"start", isoUtc(newStart.addCalendarDays(6)).toStdString()},
                      {"end", isoUtc(newStart.addCalendarDays(6).add(std::chrono::minutes(30))).toStdString()}});

    const FunctionResponse first = invoke(u"send_appointment_change_emails"_s, Row::object());
    EXPECT_EQ(first.status, 200) << first.data.dump();
    // The counts are per patient: three changes of the first patient make one held row, and the
    // two skipped are the patient without an address and the demo patient.
    EXPECT_EQ(first.data, (Row{{"ok", true}, {"held", 1}, {"suppressed", 0}, {"skipped", 2}}));
    std::vector<Row> rows = mailsOf(joerg);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["status"], "pending");
    EXPECT_EQ(rows[0]["template_identifier"], "appointment_changes");
    Row metadata = rows[0]["metadata"];
    EXPECT_EQ(metadata["hold_kind"], "appointment_changes");
    EXPECT_EQ(ids(metadata["appointment_ids"]), QList<qint64>{});
    EXPECT_EQ(ids(metadata["rescheduled_appointment_ids"]), QList<qint64>{moved["id"].get<qint64>()});
    // A cancelled status and a deleted row are both reported as cancelled.
    EXPECT_EQ(ids(metadata["cancelled_appointment_ids"]),
              (QList<qint64>{cancelled["id"].get<qint64>(), deleted["id"].get<qint64>()}));
    EXPECT_TRUE(metadata["audit_log_id"].is_number_integer());
    const QString bodyText = QString::fromStdString(metadata["body_text"].get<std::string>());
    EXPECT_TRUE(bodyText.contains(u"- Mo: 25.03.2030, 16:30 Uhr (Anna Berg) – neuer Termin\n"
                                  "- Di: 26.03.2030, 14:30 Uhr (Anna Berg) – abgesagt\n"
                                  "- Mi: 27.03.2030, 14:30 Uhr (Anna Berg) – abgesagt"_s))
        << qPrintable(bodyText);
    // The two skipped patients differ in the record: no address leaves no row, a demo address
    // leaves a skipped one.
    EXPECT_TRUE(mailsOf(nobody).empty());
    ASSERT_EQ(mailsOf(demo).size(), 1u);
    EXPECT_EQ(mailsOf(demo)[0]["status"], "skipped");
    EXPECT_EQ(mailsOf(demo)[0]["error_message"], "demo_invalid_email");

    // Already covered: nothing new. Then a reactivation and a second move merge into the same row.
    EXPECT_EQ(invoke(u"send_appointment_change_emails"_s, Row::object()).data["held"], 0);
    EXPECT_EQ(mailsOf(joerg).size(), 1u);
    change(cancelled, Row{{"status", "planned"}});
    const DateTime laterStart = newStart.add(std::chrono::hours(1));
    change(moved, Row{{"start", isoUtc(laterStart).toStdString()},
                      {"end", isoUtc(laterStart.add(std::chrono::minutes(30))).toStdString()}});
    // `skipped` is 0 now: the changes of the other two patients are not counted a second time.
    EXPECT_EQ(invoke(u"send_appointment_change_emails"_s, Row::object()).data,
              (Row{{"ok", true}, {"held", 1}, {"suppressed", 0}, {"skipped", 0}}));
    rows = mailsOf(joerg);
    ASSERT_EQ(rows.size(), 1u);
    metadata = rows[0]["metadata"];
    // The reactivated appointment has left the cancelled list and is announced like a new one; the
    // twice-moved one is listed once, and the deletion from the first run is kept.
    EXPECT_EQ(ids(metadata["appointment_ids"]), QList<qint64>{cancelled["id"].get<qint64>()});
    EXPECT_EQ(ids(metadata["rescheduled_appointment_ids"]), QList<qint64>{moved["id"].get<qint64>()});
    EXPECT_EQ(ids(metadata["cancelled_appointment_ids"]), QList<qint64>{deleted["id"].get<qint64>()});

    // Sending it attaches the calendar file: the appointments as they stand, the deleted one cancelled.
    const FunctionResponse sent = invoke(u"send_pending_email"_s, Row{{"sent_email_id", rows[0]["id"]}});
    EXPECT_EQ(sent.status, 200) << sent.data.dump();
    ASSERT_EQ(sink.parsedMessages().size(), 1);
    QString calendar;
    for (const QJsonValue& part : sink.parsedMessages()[0].value(u"parts"_s).toArray()) {
        if (part.toObject().value(u"filename"_s).toString() == u"termine.ics"_s) {
            EXPECT_EQ(part.toObject().value(u"content_type"_s).toString(), u"text/calendar"_s);
            calendar = partText(part.toObject());
        }
    }
    // Three events in this order: the deleted appointment of 27 March, then the moved one at 16:30
    // UTC on 25 March, then the reactivated one of 26 March.
    const QList<IcsEvent> events = IcsParser::parse(calendar);
    ASSERT_EQ(events.size(), 3) << qPrintable(calendar);
    EXPECT_EQ(events[0].start, kMonday.addCalendarDays(2).toLocal()) << "the cancelled one first";
    EXPECT_EQ(events[1].start, laterStart.toLocal());
    EXPECT_EQ(events[2].start, kMonday.addCalendarDays(1).toLocal());
    EXPECT_EQ(calendar.count(u"STATUS:CANCELLED"_s), 1);
    // The line breaks in the pattern make sure the organizer stands as a whole, unfolded line;
    // three hits are one per event.
    EXPECT_EQ(calendar.count(u"\r\nORGANIZER;CN=\"Praxis A\":mailto:praxis@example.de\r\n"_s), 3)
        << "strict calendar programs refuse a published event without its organizer";
    EXPECT_EQ(mailsOf(joerg)[0]["status"], "sent");
    // The calendar file is kept with its record, so a retry after a failed delivery sends it again.
    const Row stored = mailsOf(joerg)[0]["metadata"].value("attachments", Row());
    ASSERT_TRUE(stored.is_array()) << mailsOf(joerg)[0]["metadata"].dump();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["file_name"], "termine.ics");
    EXPECT_EQ(invoke(u"send_pending_email"_s, Row{{"sent_email_id", rows[0]["id"]}}).data["error"], "not_pending");

    // With sending switched off the change is recorded as suppressed and nothing goes out.
    setOffice(Row{{"messaging_enabled", false}});
    // The patient's earlier row is already sent, so this late cancellation gets a row of its own.
    change(untouched, Row{{"status", "canceledLate"}});
    EXPECT_EQ(invoke(u"send_appointment_change_emails"_s, Row::object()).data,
              (Row{{"ok", true}, {"held", 0}, {"suppressed", 1}, {"skipped", 0}}));
    EXPECT_EQ(mailsOf(joerg).back()["status"], "suppressed");
    EXPECT_EQ(ids(mailsOf(joerg).back()["metadata"]["cancelled_appointment_ids"]),
              QList<qint64>{untouched["id"].get<qint64>()});
    EXPECT_EQ(sink.rawMessages().size(), 1);
}

TEST_P(AppointmentMails, ChangesOlderThanADayAreLeftAlone)
{
    if (world.isPostgres())
        GTEST_SKIP() << "the server's clock cannot be moved on";
    const Row joerg = patient();
    const Row early = appointment(joerg, kMonday);
    change(early, Row{{"status", "canceledByOffice"}});
    // 25 hours are 90,000,000,000 microseconds, more than 32 bits hold; the LL suffix makes the
    // whole product 64-bit. The jump puts the first cancellation an hour outside the day, while
    // the second is made after it.
    world.clock.advanceMicros(25LL * 60 * 60 * 1'000'000);
    // The jump ages the session by 25 hours too, so it is renewed before `a` makes further calls.
    world.await(world.a.refreshSession());
    const Row late = appointment(joerg, kMonday.addCalendarDays(1));
    change(late, Row{{"status", "canceledByOffice"}});
    EXPECT_EQ(invoke(u"send_appointment_change_emails"_s, Row::object()).data["held"], 1);
    // Both changes belong to one patient, so `held` would be 1 in either case; the ids show that
    // only the late one was taken.
    EXPECT_EQ(ids(mailsOf(joerg).at(0)["metadata"]["cancelled_appointment_ids"]), QList<qint64>{late["id"].get<qint64>()});
}

TEST_P(AppointmentMails, AnInvoiceMailListsTheAppointmentsItBills)
{
    const Row joerg = patient();
    // A past appointment, which does not keep it out of an invoice mail. 07:15 UTC is listed as
    // 9:15: early October is still summer time, two hours ahead of UTC, where the March dates
    // above are one hour ahead.
    const Row billed = appointment(joerg, DateTime::utc(2023, 10, 2, 7, 15));
    const Row invoice = world.insert(world.a, u"invoice"_s,
                                     Row{{"office_id", world.officeA}, {"patient_id", joerg["id"]}, {"status", "draft"},
                                         {"type", "prescription"}, {"total_cents", 8600}, {"public_invoice_number", "2026-18"}});
    // The item's appointment_id is what ties the appointment to the invoice; the date line in the
    // mail rests on it.
    world.insert(world.a, u"invoice_item"_s,
                 Row{{"office_id", world.officeA}, {"invoice_id", invoice["id"]}, {"appointment_id", billed["id"]},
                     {"description", "KG"}, {"quantity", 1}, {"unit_price_cents", 8600}, {"total_cents", 8600}});
    const QByteArray pdf = QByteArray("%PDF-1.4\n%%EOF");
    const FunctionResponse answer = invoke(u"send_invoice_email"_s, Row{{"invoice_ids", Row::array({invoice["id"]})},
                                                                         {"pdf_base64", pdf.toBase64().toStdString()}});
    EXPECT_EQ(answer.data["sent"], 1) << answer.data.dump();
    ASSERT_EQ(sink.parsedMessages().size(), 1);
    const QString plain = plainText(sink.parsedMessages()[0].value(u"parts"_s).toArray()[2].toObject());
    EXPECT_TRUE(plain.contains(u"- Mo: 02.10.2023, 9:15 Uhr (Anna Berg)"_s)) << qPrintable(plain);
}
