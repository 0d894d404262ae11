// Mails through the practice's own mail server in the running program: the device's preferences point at a
// real SMTP server of the test; an administrator of the demo practice creates an invoice from "Abrechenbar",
// the mail arrives with its PDF and the invoice is issued; "Nachrichten" then lists it as sent beside a failed
// one. Pictured in tests/screenshots/ of the build.

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/invoice.h"
#include "app/data/services/mail/mail_functions.h"
#include "app/ui/office/screens/communication/communication_screen.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_screen.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/communication/mail_program_support.h"
#include "tests/support/smtp_sink.h"

using namespace Qt::StringLiterals;

namespace {

// Extends the sink program with the way from the "Abrechnung" tab into the invoice editor. The
// steps run in order and the first that fails returns null, so a test asserts the editor before it
// uses the ids kept here.
struct MailDeliveryProgram : lumrik::test::MailSinkProgram {
    using MailSinkProgram::MailSinkProgram;

    // The editor of the first billable prescription, whose patient gets a real address (demo patients have
    // placeholder addresses that never leave); null when it does not open.
    InvoiceEditorScreen* openFirstBillable()
    {
        if (!openTab(u"Abrechnung"_s))
            return nullptr;
        InvoiceScreen* invoices = shown<InvoiceScreen>();
        if (!invoices || !invoice_test::openInvoiceTab(*this, invoices, u"Abrechenbar"_s))
            return nullptr;
        // The tap on the first row is what opens the editor, so the editor can be asked for only
        // after it.
        invoice_test::tapFirstRow(*this, invoices->tableOf(InvoiceTabKind::abrechenbar)->body());
        InvoiceEditorScreen* editor = shown<InvoiceEditorScreen>();
        // The editor can be on screen while its state holds no prescription yet; that counts as
        // not opened, because the lines below dereference it.
        if (!editor || !editor->viewModel().state().prescription)
            return nullptr;
        const Prescription& prescription = editor->viewModel().state().prescription->prescription;
        if (!prescription.id || !prescription.patientId)
            return nullptr;
        // Both ids are copied before the update is awaited: `prescription` refers into the
        // editor's state, which may change while the program runs on.
        prescriptionId = *prescription.id;
        patientId = *prescription.patientId;
        // The address is written through the same field encryption the program uses for patient
        // rows. The tests expect exactly this address as the recipient at the mail server.
        await(service->from(u"patient"_s)
                  .update(encryptFieldUpdate(u"patient"_s, Row{{"email", "lena.hoffmann@example.org"}}))
                  .eq(u"id"_s, Row(patientId))
                  .execute());
        return editor;
    }

    // Both ids stay 0 until openFirstBillable() has found a prescription that has an id and a
    // patient.
    qint64 prescriptionId = 0;
    qint64 patientId = 0;

};

} // namespace

TEST(MailDeliveryProgram, AnInvoiceGoesOutThroughTheMailServerAndShowsAsSent)
{
    // Empty options: this server refuses no address. It has to be started before the program is
    // built, because the program's constructor writes the server's port into the preferences.
    lumrik::test::SmtpSink sink{{}};
    ASSERT_TRUE(sink.started());
    MailDeliveryProgram world(sink);
    InvoiceEditorScreen* editor = world.openFirstBillable();
    ASSERT_NE(editor, nullptr);
    const qint64 prescriptionId = world.prescriptionId;
    const qint64 patientId = world.patientId;

    // The demo practice has no bank data: created anyway.
    ASSERT_TRUE(invoice_test::clickLabel(world, editor, u"Rechnung final erstellen"_s));
    // The confirmation is looked for from the whole window, not from within the editor as the
    // button before it.
    ASSERT_TRUE(invoice_test::clickLabel(world, world.root.window(), u"Trotzdem erstellen"_s));
    // The click returns before the mail is out, so the test waits for the message first; reading
    // the sink at once could find it empty.
    ASSERT_TRUE(world.settleUntilDelivered(sink, 1));
    const QList<QJsonObject> received = sink.parsedMessages();
    ASSERT_EQ(received.size(), 1);
    // The whole recipient list is compared, so an additional recipient would fail the test as
    // well.
    EXPECT_EQ(received[0].value(u"rcpt_tos"_s).toArray(), QJsonArray{u"lena.hoffmann@example.org"_s});
    bool pdfAttached = false;
    for (const QJsonValue& part : received[0].value(u"parts"_s).toArray()) {
        const QJsonObject object = part.toObject();
        // One matching part is enough, and once found the flag stays true for the parts after it.
        // Both the declared type and the decoded content count: a part labelled application/pdf
        // whose bytes do not start with the PDF header "%PDF-" is not accepted.
        pdfAttached = pdfAttached
                      || (object.value(u"content_type"_s).toString() == u"application/pdf"_s
                          && QByteArray::fromBase64(object.value(u"payload_base64"_s).toString().toLatin1()).startsWith("%PDF-"));
    }
    EXPECT_TRUE(pdfAttached);
    // The invoice is looked up by its prescription, so exactly one row also shows that the two
    // clicks created no second invoice.
    const std::vector<Row> stored =
        world.await(world.service->from(u"invoice"_s).select().eq(u"prescription_id"_s, Row(prescriptionId)).list());
    ASSERT_EQ(stored.size(), 1u);
    const Invoice issued = Invoice::fromJson(stored[0]);
    EXPECT_EQ(issued.status, u"issued"_s);
    // The toast is compared with the number read back from the stored invoice, which ties the
    // message to the row that was really written.
    EXPECT_TRUE(invoice_test::toastShown(
        world, u"Rechnung "_s + issued.publicInvoiceNumber.value_or(QString()) + u" erstellt. Sie wurde an den Patienten"_s, true));

    // A failed mail of another patient beside it.
    const qint64 officeId = world.await(world.service->from(u"office"_s).select(u"id"_s).single())["id"].get<qint64>();
    // The same practice but not the invoiced patient, so the failed mail cannot be mistaken for
    // the one just delivered.
    const Row other = world.await(world.service->from(u"patient"_s)
                                      .select(u"id"_s)
                                      .eq(u"office_id"_s, Row(officeId))
                                      .neq(u"id"_s, Row(patientId))
                                      .limit(1)
                                      .single());
    // The failed mail is written straight into the table, encrypted as the program stores it, so
    // no second delivery is needed to get a failure into the list.
    world.await(world.service->from(u"sent_email"_s)
                    .insert(encryptEntityJson(
                        u"sent_email"_s,
                        Row{{"office_id", officeId}, {"patient_id", other["id"]}, {"template_identifier", "invoice"},
                            {"template_title", "Rechnung"}, {"recipient_email", "weg@example.org"},
                            {"subject", "Rechnung – Praxis A"}, {"body", "<p>Rechnung</p>"}, {"status", "failed"},
                            {"provider", "smtp"},
                            {"error_message", "Der Mailserver hat die Adresse weg@example.org abgelehnt (550)."},
                            {"metadata", Row::object()}}))
                    .select()
                    .list());
    world.settle();

    ASSERT_TRUE(world.openTab(u"Nachrichten"_s));
    auto* screen = world.shown<CommunicationScreen>();
    ASSERT_NE(screen, nullptr);
    world.settle();
    QStringList statuses;
    // The view model hands out positions in sentEmailEntries() and not the entries themselves.
    // Going through these positions tests what the current filter lets through.
    for (const int index : screen->viewModel().filteredSentEmailIndexes())
        statuses << screen->viewModel().sentEmailEntries()[std::size_t(index)].primary.status;
    // Only the presence of both statuses is asked, so other mails in the list do not matter; on
    // failure the statuses found are printed.
    EXPECT_TRUE(statuses.contains(u"sent"_s) && statuses.contains(u"failed"_s)) << qPrintable(statuses.join(u' '));
    world.save(u"communication_delivery.png"_s);
}

// A mail server that refuses the address: the invoice is final all the same, and the failed mail says why.
TEST(MailDeliveryProgram, AnInvoiceTheMailServerRefusesIsFinalAndItsMailShowsWhy)
{
    // The refused address is the one openFirstBillable() gives the patient; if the two differed,
    // the mail would be delivered and the loop below would find no failure.
    lumrik::test::SmtpSink sink{{.reject = u"lena.hoffmann@example.org"_s}};
    ASSERT_TRUE(sink.started());
    MailDeliveryProgram world(sink);
    InvoiceEditorScreen* editor = world.openFirstBillable();
    ASSERT_NE(editor, nullptr);
    const qint64 prescriptionId = world.prescriptionId;
    const qint64 patientId = world.patientId;

    ASSERT_TRUE(invoice_test::clickLabel(world, editor, u"Rechnung final erstellen"_s));
    ASSERT_TRUE(invoice_test::clickLabel(world, world.root.window(), u"Trotzdem erstellen"_s));
    // Delivery runs in real time; the refusal arrives without a message at the sink.
    std::optional<Invoice> issued;
    // Waiting on the sink would run into its time limit here, so the stored mail record is polled
    // instead: at most 300 rounds with a pause of 20 ms, about six seconds plus the time spent
    // settling.
    for (int round = 0; round < 300 && !issued; ++round) {
        world.settle(1);
        for (const Row& row : world.await(
                 world.service->from(u"sent_email"_s).select().eq(u"patient_id"_s, Row(patientId)).list())) {
            // A row without a status key reads as an empty text and so does not count as failed.
            const QString status = QString::fromStdString(row.value("status", Row("")).get<std::string>());
            if (status == u"failed") {
                const std::vector<Row> stored = world.await(
                    world.service->from(u"invoice"_s).select().eq(u"prescription_id"_s, Row(prescriptionId)).list());
                // With any other number of invoices `issued` stays empty and the next round looks
                // again.
                if (stored.size() == 1)
                    issued = Invoice::fromJson(stored[0]);
            }
        }
        if (!issued)
            QThread::msleep(20);
    }
    // Ends the test when the time ran out, before `issued` is dereferenced below.
    ASSERT_TRUE(issued) << "a failed mail record";
    // The mail record can be there before the screen has reacted, so the program gets time to show
    // its toast.
    world.settle(20);
    EXPECT_EQ(issued->status, u"issued"_s) << "final although the mail failed";
    // The server refused the recipient, so no message content was accepted.
    EXPECT_TRUE(sink.rawMessages().isEmpty());
    EXPECT_TRUE(invoice_test::toastShown(
        world, u"Rechnung "_s + issued->publicInvoiceNumber.value_or(QString()) + u" erstellt. Nicht versendet: "_s, true));
    world.save(u"invoice_mail_refused.png"_s);
}
