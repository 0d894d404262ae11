#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/file_crypto.h"
#include "app/data/crypto/storage_crypto.h"
#include "platform/prefs/in_memory_preferences.h"
#include "tests/app/backend/mail_conformance_fixture.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

const QByteArray kMailTestPdf = QByteArray("%PDF-1.4\n") + QByteArray(2000, '\x7f') + "\n%%EOF";
const QByteArray kScanJpeg = QByteArray("\xff\xd8\xff\xe0") + QByteArray(1500, 'j') + "\xff\xd9";

// The decoded payload of the first part of `contentType` in a message the sink parsed.
QByteArray partPayload(const QJsonObject& message, const QString& contentType)
{
    for (const QJsonValue& part : message.value(u"parts"_s).toArray()) {
        if (part.toObject().value(u"content_type"_s).toString() == contentType)
            return QByteArray::fromBase64(part.toObject().value(u"payload_base64"_s).toString().toLatin1());
    }
    return {};
}

// A text part as a mail reader shows it: its CR LF line ends as line breaks.
QString partText(const QJsonObject& message, const QString& contentType)
{
    return QString::fromUtf8(partPayload(message, contentType)).replace(u"\r\n"_s, u"\n"_s);
}

class MailFunctions : public MailConformanceTest {
protected:
    Row invoiceFor(const Row& patientRow, Row changes = Row::object())
    {
        Row row{{"office_id", world.officeA}, {"patient_id", patientRow["id"]}, {"status", "draft"},
                {"type", "prescription"}, {"total_cents", 8600}, {"public_invoice_number", "2026-17"}};
        for (const auto& [key, value] : changes.items())
            row[key] = value;
        return world.insert(world.a, u"invoice"_s, std::move(row));
    }

    Row sendInvoice(const Row& invoice)
    {
        const FunctionResponse answer = invoke(
            u"send_invoice_email"_s, Row{{"invoice_ids", Row::array({invoice["id"]})},
                                         {"pdf_base64", kMailTestPdf.toBase64().toStdString()},
                                         {"pdf_filename", "Rechnung_2026-17.pdf"}});
        EXPECT_EQ(answer.status, 200) << answer.data.dump();
        return answer.data;
    }

    FunctionResponse sendSelection(const Row& patientIds, Row extra = Row::object())
    {
        Row body{{"patient_ids", patientIds},
                 {"subject", "Neues aus der Praxis für {{patient_vorname}}"},
                 {"body", "{{anrede_lieb}} {{patient_vorname}},\n<b>Ö & Co</b> im Zeitraum {{statistik_zeitraum}}."},
                 {"is_html", false}};
        for (const auto& [key, value] : extra.items())
            body[key] = value;
        return invoke(u"send_selection_email"_s, std::move(body));
    }

};

} // namespace

LUMRIK_DEVICE_BACKEND_CONFORMANCE(MailFunctions);

TEST_P(MailFunctions, AnInvoiceGoesOutWithItsPdfAndASentRecord)
{
    const Row invoice = invoiceFor(patient(Row::object()));
    const Row answer = sendInvoice(invoice);
    EXPECT_EQ(answer, (Row{{"ok", true}, {"sent", 1}, {"failed", 0}, {"created", 1}, {"reused", 0}, {"letters", 0},
                           {"failures", Row::array()}}));

    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    const QJsonArray parts = received[0].value(u"parts"_s).toArray();
    ASSERT_EQ(parts.size(), 5);
    EXPECT_EQ(QByteArray::fromBase64(parts[4].toObject().value(u"payload_base64"_s).toString().toLatin1()), kMailTestPdf);
    EXPECT_EQ(parts[4].toObject().value(u"filename"_s).toString(), u"Rechnung_2026-17.pdf"_s);
    const QString plain = QString::fromUtf8(
        QByteArray::fromBase64(parts[2].toObject().value(u"payload_base64"_s).toString().toLatin1()));
    EXPECT_TRUE(plain.contains(u"Rechnung 2026-17"_s)) << qPrintable(plain);
    EXPECT_TRUE(plain.contains(u"86,00 €"_s)) << qPrintable(plain);
    EXPECT_FALSE(plain.contains(u"{{"_s)) << qPrintable(plain);

    const std::vector<Row> rows = mails();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["status"], "sent");
    EXPECT_EQ(rows[0]["provider"], "smtp");
    EXPECT_EQ(rows[0]["sender_email"], "praxis@example.de");
    EXPECT_EQ(rows[0]["recipient_email"], "joerg@example.org");
    EXPECT_EQ(rows[0]["subject"], "Rechnung 2026-17 – Praxis A");
    EXPECT_EQ(rows[0]["metadata"]["invoice_id"], invoice["id"]);
    EXPECT_FALSE(rows[0]["sent_at"].is_null());
    const QJsonArray headers = received[0].value(u"headers"_s).toArray();
    bool idMatches = false;
    for (const QJsonValue& header : headers)
        idMatches = idMatches || (header.toArray().at(0).toString() == u"Message-ID"_s
                                  && header.toArray().at(2).toString().toStdString() == rows[0]["provider_message_id"]);
    EXPECT_TRUE(idMatches);

    // A second send of the now issued invoice reuses it.
    world.await(world.a.from(u"invoice"_s).update(Row{{"status", "issued"}}).eq(u"id"_s, invoice["id"]).execute());
    EXPECT_EQ(sendInvoice(invoice)["reused"], 1);
}

TEST_P(MailFunctions, EachPatientGetsTheFirstMatchingOutcome)
{
    struct Case {
        const char* name;
        Row patientChanges;
        Row invoiceChanges;
        bool messagingOff;
        const char* status;
        const char* provider;
        Row errorMessage;
        const char* counter;
    } cases[] = {
        {"kill switch", Row::object(), Row::object(), true, "suppressed", "smtp",
         "Der Nachrichtenversand ist abgeschaltet.", "failed"},
        {"postal patient", Row{{"postal_dispatch", true}}, Row::object(), false, "pending", "letter", Row(), "letters"},
        {"accident insurer pays", Row::object(), Row{{"payer_type", "accident_insurer"}}, false, "pending", "letter",
         Row(), "letters"},
        {"no address but a postal one", Row{{"email", ""}, {"street", "Hauptstr. 1"}, {"zip", "10115"}, {"city", "Berlin"}},
         Row::object(), false, "pending", "letter", Row(), "letters"},
        {"demo patient", Row{{"email", "max@demo.lumrik.invalid"}}, Row::object(), false, "skipped", "smtp",
         "demo_invalid_email", "skipped"},
        {"neither", Row{{"email", "kein at"}}, Row::object(), false, "skipped", "smtp", "missing_email_and_address",
         "failed"},
        {"address refused", Row{{"email", "weg@example.org"}}, Row::object(), false, "failed", "smtp",
         "Der Mailserver hat die Adresse weg@example.org abgelehnt (550).", "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOffice(Row{{"messaging_enabled", !c.messagingOff}});
        const size_t before = mails().size();
        const Row answer = sendInvoice(invoiceFor(patient(c.patientChanges), c.invoiceChanges));
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["sent"], 0);
        EXPECT_EQ(answer[c.counter], 1) << answer.dump();
        const std::vector<Row> rows = mails();
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back()["status"], c.status);
        EXPECT_EQ(rows.back()["provider"], c.provider);
        if (!c.errorMessage.is_null()) {
            EXPECT_EQ(rows.back()["error_message"], c.errorMessage);
        }
    }
    EXPECT_TRUE(sink.rawMessages().isEmpty());
}

TEST_P(MailFunctions, RefusedRequestsWriteNothing)
{
    const Row invoice = invoiceFor(patient(Row::object()));
    const Row pdf = kMailTestPdf.toBase64().toStdString();
    struct Case {
        Row body;
        int status;
    } cases[] = {
        {Row{{"invoice_ids", Row::array({invoice["id"], invoice["id"]})}, {"pdf_base64", pdf}}, 400},
        {Row{{"invoice_ids", Row::array({invoice["id"]})}, {"pdf_base64", QByteArray("GIF89a").toBase64().toStdString()}}, 400},
        {Row{{"invoice_ids", Row::array({invoice["id"]})}}, 400},
        {Row{{"invoice_ids", Row::array({987654})}, {"pdf_base64", pdf}}, 404},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(invoke(u"send_invoice_email"_s, c.body).status, c.status) << c.body.dump();
    }
    EXPECT_TRUE(mails().empty());
    EXPECT_TRUE(sink.rawMessages().isEmpty());
}

TEST_P(MailFunctions, AHeldMailGoesOutOnceWithItsEdits)
{
    const Row anna = patient(Row::object());
    const Row held = world.insert(
        world.a, u"sent_email"_s,
        Row{{"office_id", world.officeA}, {"patient_id", anna["id"]}, {"template_identifier", "new_appointments"},
            {"recipient_email", "joerg@example.org"}, {"subject", "Neue Termine – Praxis A"}, {"body", "<p>alt</p>"},
            {"status", "pending"}, {"provider", "smtp"},
            {"metadata", Row{{"hold_kind", "new_appointments"}, {"body_text", "Hallo Jörg,\nalt"}}}});
    const Row id = held["id"];

    EXPECT_EQ(invoke(u"send_pending_email"_s, Row{{"sent_email_id", id}, {"subject", " "}, {"body_text", "x"}}).status, 400);
    const FunctionResponse sent = invoke(u"send_pending_email"_s, Row{{"sent_email_id", id},
                                                                      {"subject", "Ihre Termine"},
                                                                      {"body_text", "Hallo Jörg,\n<b>Ö & Co</b>"}});
    EXPECT_EQ(sent.status, 200) << sent.data.dump();
    EXPECT_EQ(sent.data["ok"], true);
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    const QString html = QString::fromUtf8(QByteArray::fromBase64(
        received[0].value(u"parts"_s).toArray()[3].toObject().value(u"payload_base64"_s).toString().toLatin1()));
    EXPECT_TRUE(html.contains(u"&lt;b&gt;Ö &amp; Co&lt;/b&gt;"_s)) << qPrintable(html);
    const Row row = mails().back();
    EXPECT_EQ(row["status"], "sent");
    EXPECT_EQ(row["subject"], "Ihre Termine");

    const FunctionResponse again = invoke(u"send_pending_email"_s, Row{{"sent_email_id", id}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.data["error"], "not_pending");
    EXPECT_EQ(sink.rawMessages().size(), 1);
}

TEST_P(MailFunctions, AFailedMailGoesOutAgainToTheCorrectedAddress)
{
    const Row anna = patient(Row{{"email", "weg@example.org"}});
    const Row failed = world.insert(
        world.a, u"sent_email"_s,
        Row{{"office_id", world.officeA}, {"patient_id", anna["id"]}, {"template_identifier", "invoice"},
            {"recipient_email", "weg@example.org"}, {"subject", "Rechnung – Praxis A"}, {"body", "<p>Rechnung</p>"},
            {"status", "failed"}, {"provider", "smtp"}, {"error_message", "abgelehnt"}});

    EXPECT_EQ(invoke(u"retry_failed_email"_s, Row{{"sent_email_id", failed["id"]}, {"recipient_email", "a b"}}).status, 400);
    const FunctionResponse answer =
        invoke(u"retry_failed_email"_s, Row{{"sent_email_id", failed["id"]}, {"recipient_email", "neu@example.org"}});
    EXPECT_EQ(answer.status, 200) << answer.data.dump();
    EXPECT_EQ(sink.parsedMessages().value(0).value(u"rcpt_tos"_s).toArray(), QJsonArray{u"neu@example.org"_s});
    const Row row = mails().back();
    EXPECT_EQ(row["status"], "sent");
    EXPECT_EQ(row["recipient_email"], "neu@example.org");
    Row stored;
    for (const Row& candidate : world.rowsOf(u"patient"_s))
        stored = candidate["id"] == anna["id"] ? decryptEntityJson(u"patient"_s, candidate) : stored;
    EXPECT_EQ(stored["email"], "neu@example.org");
    EXPECT_TRUE(stored["email_hash"].is_string());

    const FunctionResponse twice =
        invoke(u"retry_failed_email"_s, Row{{"sent_email_id", failed["id"]}, {"recipient_email", "neu@example.org"}});
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.data["error"], "not_failed");
}

TEST_P(MailFunctions, AMailLeftQueuedFailsAsInterrupted)
{
    if (world.isPostgres())
        GTEST_SKIP() << "the server's clock cannot be moved on";
    const Row anna = patient(Row::object());
    world.insert(world.a, u"sent_email"_s,
                 Row{{"office_id", world.officeA}, {"patient_id", anna["id"]}, {"template_identifier", "invoice"},
                     {"recipient_email", "joerg@example.org"}, {"subject", "s"}, {"body", "b"}, {"status", "queued"},
                     {"provider", "smtp"}});
    world.clock.advanceMicros(16LL * 60 * 1'000'000);
    sendInvoice(invoiceFor(anna));
    const Row interrupted = mails().front();
    EXPECT_EQ(interrupted["status"], "failed");
    EXPECT_EQ(interrupted["error_message"], "Versand unterbrochen — ob die E-Mail ankam, ist unbekannt.");
}

TEST(MailFunctionSettings, UnconfiguredStaysUnavailableAndABadSettingAnswersWithItsReason)
{
    struct Case {
        QString server;
        QString expected;
    } cases[] = {
        {QString(), *unavailableFunctionMessage(u"send_invoice_email"_s)},
        {u"smtps://praxis:Geheim-123@mail.example.de"_s, u"darf kein Passwort enthalten"_s},
        {u"ftp://mail.example.de"_s, u"smtps://benutzer@server"_s},
    };
    for (const Case& c : cases) {
        LocalBackend backend{LocalBackendOptions{}};
        InMemoryPreferences preferences;
        if (!c.server.isEmpty()) {
            preferences.setString(u"mail_server"_s, c.server);
            preferences.setString(u"mail_from"_s, u"praxis@example.de"_s);
        }
        registerMailFunctions(backend, &preferences, nullptr);
        const FunctionResponse answer = QCoro::waitFor(backend.invoke(u"send_invoice_email"_s, Row::object()));
        EXPECT_EQ(answer.status, 503) << qPrintable(c.server);
        const QString error = QString::fromStdString(answer.data.value("error", std::string()));
        EXPECT_TRUE(error.contains(c.expected)) << qPrintable(error);
        EXPECT_FALSE(error.contains(u"Geheim-123"_s));
    }
}

TEST_P(MailFunctions, AnInvoicePdfIsKeptEncryptedAndGoesOutAgainOnARetry)
{
    const Row invoice = invoiceFor(patient(Row{{"email", "weg@example.org"}}));
    EXPECT_EQ(sendInvoice(invoice)["failed"], 1);
    const Row failed = mails().back();
    ASSERT_EQ(failed["status"], "failed");
    const Row listed = failed["metadata"]["attachments"];
    ASSERT_EQ(listed.size(), 1u);
    const QString path = QString::fromStdString(listed[0]["path"].get<std::string>());
    EXPECT_TRUE(path.startsWith(u"%1/mail/%2/"_s.arg(world.officeA).arg(failed["id"].get<qint64>()))) << qPrintable(path);
    const QByteArray stored = world.await(world.a.download(u"documents"_s, path));
    EXPECT_TRUE(FileCrypto::isEncrypted(stored));
    EXPECT_FALSE(stored.contains("%PDF-"));

    const FunctionResponse retried =
        invoke(u"retry_failed_email"_s, Row{{"sent_email_id", failed["id"]}, {"recipient_email", "neu@example.org"}});
    EXPECT_EQ(retried.status, 200) << retried.data.dump();
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(partPayload(received[0], u"application/pdf"_s), kMailTestPdf);
    EXPECT_EQ(mails().back()["status"], "sent");

    // An attachment that is gone stops the re-delivery instead of sending the mail without it.
    world.await(world.service->from(u"sent_email"_s)
                    .update(Row{{"status", "failed"}, {"metadata", encryptEntityJson(u"sent_email"_s,
                                                                     Row{{"metadata", Row{{"attachments", Row::array({Row{{"path", "1/mail/0/weg.pdf"}}})}}}})["metadata"]}})
                    .eq(u"id"_s, failed["id"])
                    .execute());
    const FunctionResponse missing =
        invoke(u"retry_failed_email"_s, Row{{"sent_email_id", failed["id"]}, {"recipient_email", "neu@example.org"}});
    EXPECT_EQ(missing.status, 409);
    EXPECT_EQ(missing.data["error"], "attachment_missing");
    EXPECT_EQ(sink.rawMessages().size(), 1);
}

TEST_P(MailFunctions, APrescriptionScanGoesToThePatientWithTheScan)
{
    struct Case {
        const char* name;
        Row patientChanges;
        bool messagingOff;
        Row expected;
        const char* status;
        Row errorMessage;
    } cases[] = {
        {"deliverable", Row::object(), false, Row{{"ok", true}, {"sent", 1}}, "sent", Row()},
        {"no address", Row{{"email", ""}}, false, Row{{"ok", false}, {"sent", 0}, {"skipped", "no_email"}}, "skipped", Row()},
        {"demo patient", Row{{"email", "max@demo.lumrik.invalid"}}, false,
         Row{{"ok", false}, {"sent", 0}, {"skipped", "demo_invalid_email"}}, "skipped", "demo_invalid_email"},
        {"kill switch", Row::object(), true,
         Row{{"ok", false}, {"sent", 0}, {"suppressed", 1}, {"error", "messaging_disabled"}}, "suppressed",
         "Der Nachrichtenversand ist abgeschaltet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOffice(Row{{"messaging_enabled", !c.messagingOff}});
        const Row anna = patient(c.patientChanges);
        const QString path = u"patients/%1/%2/prescriptions/scan.jpg"_s.arg(world.officeA).arg(anna["id"].get<qint64>());
        world.await(world.a.upload(u"images"_s, path, bytesForUpload(u"images"_s, path, kScanJpeg),
                                   UploadOptions{.upsert = true}));
        const Row prescription = world.insert(
            world.a, u"prescription"_s,
            Row{{"office_id", world.officeA}, {"patient_id", anna["id"]}, {"scan_image_path", path.toStdString()}});
        const FunctionResponse answer =
            invoke(u"send_prescription_scan_email"_s, Row{{"prescription_id", prescription["id"]}});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.data, c.expected);
        const Row row = mails().back();
        EXPECT_EQ(row["status"], c.status);
        EXPECT_EQ(row["template_identifier"], "prescription_scan");
        EXPECT_EQ(row["metadata"]["prescription_id"], prescription["id"]);
        if (!c.errorMessage.is_null()) {
            EXPECT_EQ(row["error_message"], c.errorMessage);
        }
    }
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(partPayload(received[0], u"image/jpeg"_s), kScanJpeg);
    EXPECT_TRUE(partText(received[0], u"text/plain"_s).contains(u"findest du den Scan deines Rezepts"_s));

    // Without a scan nothing is written.
    const size_t before = mails().size();
    const Row bare = world.insert(world.a, u"prescription"_s,
                                  Row{{"office_id", world.officeA}, {"patient_id", patient(Row::object())["id"]}});
    const FunctionResponse noScan = invoke(u"send_prescription_scan_email"_s, Row{{"prescription_id", bare["id"]}});
    EXPECT_EQ(noScan.status, 409);
    EXPECT_EQ(noScan.data["error"], "no_scan");
    EXPECT_EQ(mails().size(), before);
}

TEST_P(MailFunctions, APartialPaymentNoticeTellsTheRemainder)
{
    const Row pdf = kMailTestPdf.toBase64().toStdString();
    const auto notice = [&](const Row& invoice, Row extra = Row::object()) {
        Row body{{"invoice_id", invoice["id"]}, {"missing_cents", 3600}, {"pdf_base64", pdf},
                 {"pdf_filename", "Restzahlung_2026-17.pdf"}};
        for (const auto& [key, value] : extra.items())
            body[key] = value;
        return invoke(u"send_partial_payment_notice"_s, std::move(body));
    };

    const Row invoice = invoiceFor(patient(Row::object()));
    const FunctionResponse sent = notice(invoice);
    EXPECT_EQ(sent.status, 200);
    EXPECT_EQ(sent.data, (Row{{"ok", true}, {"sent", 1}}));
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(partPayload(received[0], u"application/pdf"_s), kMailTestPdf);
    const QString plain = partText(received[0], u"text/plain"_s);
    for (const QString& expected : {u"2026-17"_s, u"Rechnungsbetrag: 86,00 €"_s, u"Erhalten: 50,00 €"_s})
        EXPECT_TRUE(plain.contains(expected)) << qPrintable(plain);
    const Row row = mails().back();
    EXPECT_EQ(row["template_identifier"], "invoice_wrong_amount");
    EXPECT_EQ(row["metadata"]["invoice_id"], invoice["id"]);
    EXPECT_EQ(row["status"], "sent");

    struct Case {
        const char* name;
        Row patientChanges;
        bool messagingOff;
        const char* status;
        const char* reason;
    } cases[] = {
        {"postal patient", Row{{"postal_dispatch", true}}, false, "skipped", "postal_dispatch"},
        {"demo patient", Row{{"email", "max@demo.lumrik.invalid"}}, false, "skipped", "demo_invalid_email"},
        {"kill switch", Row::object(), true, "suppressed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOffice(Row{{"messaging_enabled", !c.messagingOff}});
        const FunctionResponse answer = notice(invoiceFor(patient(c.patientChanges)));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.data["ok"], false);
        EXPECT_EQ(answer.data["sent"], 0);
        if (c.reason) {
            EXPECT_EQ(answer.data["skipped"], c.reason);
        }
        EXPECT_EQ(mails().back()["status"], c.status);
    }
    setOffice(Row{{"messaging_enabled", true}});
    const size_t before = mails().size();
    for (const Row& bad : {Row{{"pdf_base64", QByteArray("GIF89a").toBase64().toStdString()}}, Row{{"missing_cents", 0}}})
        EXPECT_EQ(notice(invoice, bad).status, 400) << bad.dump();
    EXPECT_EQ(notice(Row{{"id", 987654}}).status, 404);
    EXPECT_EQ(mails().size(), before);
    EXPECT_EQ(sink.rawMessages().size(), 1);
}

TEST_P(MailFunctions, ASelectionMailIsPersonalisedAndCountsEveryOutcome)
{
    const Row joerg = patient(Row::object());
    const Row anna = patient(Row{{"first_name", "Anna"}, {"email", "anna@example.org"}, {"newsletter_enabled", false}});
    const Row letters = patient(Row{{"email", "post@example.org"}, {"postal_dispatch", true}});
    const Row demo = patient(Row{{"email", "max@demo.lumrik.invalid"}});
    const Row refused = patient(Row{{"email", "weg@example.org"}});
    const Row context{{"selection_count", 5}, {"age_group_label", "Alle"}, {"gender_label", "Alle"},
                      {"time_range_label", "2026"}};
    const FunctionResponse answer = sendSelection(
        Row::array({joerg["id"], anna["id"], letters["id"], demo["id"], refused["id"], joerg["id"]}),
        Row{{"selection_context", context}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.data, (Row{{"ok", false}, {"sent", 1}, {"skipped", 3}, {"failed", 1}, {"skipped_unsubscribed", 1},
                                {"skipped_postal", 1}, {"suppressed", 0},
                                {"failures", Row::array({"Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."})}}));
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].value(u"rcpt_tos"_s).toArray(), QJsonArray{u"joerg@example.org"_s});
    const QString html = partText(received[0], u"text/html"_s);
    EXPECT_TRUE(html.contains(u"Jörg,"_s)) << qPrintable(html);
    EXPECT_TRUE(html.contains(u"&lt;b&gt;Ö &amp; Co&lt;/b&gt; im Zeitraum 2026."_s)) << qPrintable(html);

    const std::vector<Row> rows = mails();
    ASSERT_EQ(rows.size(), 5u);
    std::map<std::string, std::string> outcome;
    for (const Row& row : rows) {
        EXPECT_EQ(row["template_identifier"], "statistics_direct_send");
        EXPECT_EQ(row["metadata"]["batch_id"], rows[0]["metadata"]["batch_id"]);
        outcome[row["recipient_email"].get<std::string>()] =
            row["status"].get<std::string>() + " " + row.value("error_message", Row("")).dump();
    }
    EXPECT_EQ(outcome["joerg@example.org"], "sent null");
    EXPECT_EQ(outcome["anna@example.org"], "skipped \"unsubscribed_all\"");
    EXPECT_EQ(outcome["post@example.org"], "skipped \"postal_dispatch\"");
    EXPECT_EQ(outcome["max@demo.lumrik.invalid"], "skipped \"demo_invalid_email\"");
    EXPECT_TRUE(outcome["weg@example.org"].starts_with("failed")) << outcome["weg@example.org"];

    // A message to one patient reaches her although she unsubscribed from the newsletter.
    const FunctionResponse direct = sendSelection(Row::array({anna["id"]}), Row{{"ignore_unsubscribe", true}});
    EXPECT_EQ(direct.data["ok"], true);
    EXPECT_EQ(direct.data["sent"], 1);
    EXPECT_EQ(mails().back()["template_identifier"], "direct_message");

    setOffice(Row{{"messaging_enabled", false}});
    const FunctionResponse off = sendSelection(Row::array({joerg["id"], anna["id"]}), Row{{"ignore_unsubscribe", true}});
    EXPECT_EQ(off.data["ok"], false);
    EXPECT_EQ(off.data["suppressed"], 2);
    EXPECT_EQ(mails().back()["status"], "suppressed");
    EXPECT_EQ(sink.rawMessages().size(), 2);
}

TEST_P(MailFunctions, ASelectionMailRefusesTooManyRecipientsEmptyTextsAndFloods)
{
    const Row joerg = patient(Row::object());
    Row many = Row::array();
    for (int i = 0; i < 201; ++i)
        many.push_back(joerg["id"]);
    const FunctionResponse tooMany = sendSelection(many);
    EXPECT_EQ(tooMany.status, 413);
    EXPECT_EQ(tooMany.data["error"], "too_many_recipients");
    EXPECT_EQ(tooMany.data["limit"], 200);
    EXPECT_EQ(sendSelection(Row::array({joerg["id"]}), Row{{"body", "  "}}).status, 400);
    EXPECT_TRUE(mails().empty());

    // A practice that wrote 999 such mails within the hour may write one more, not two.
    Row recent = Row::array();
    for (int i = 0; i < 999; ++i)
        recent.push_back(Row{{"office_id", world.officeA}, {"template_identifier", "statistics_direct_send"},
                             {"status", "sent"}, {"provider", "smtp"}, {"subject", "s"}, {"body", "b"}});
    world.await(world.service->from(u"sent_email"_s).insert(std::move(recent)).execute());
    const Row anna = patient(Row{{"first_name", "Anna"}, {"email", "anna@example.org"}});
    const FunctionResponse flood = sendSelection(Row::array({joerg["id"], anna["id"]}));
    EXPECT_EQ(flood.status, 429);
    EXPECT_EQ(flood.data["error"], "rate_limited");
    EXPECT_EQ(sendSelection(Row::array({joerg["id"]})).data["sent"], 1);
}
