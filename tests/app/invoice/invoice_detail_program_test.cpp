// The invoice detail in the running program: an administrator of the demo practice opens an invoice
// waiting for money from the "Abrechnung" tab, tries to send it again (the e-mail service is not available
// here), sees a partial payment once the bank is connected and a 30 € booking is assigned, marks the
// invoice paid by hand and finds it closed and read-only. Each state is saved as a picture.

#include <QLabel>
#include <QTest>

#include "app/data/billing/invoice_format_utils.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_service.h"
#include "app/data/entities/invoice.h"
#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_screen.h"
#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/invoice/views/invoice_views.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/documents/document_test_support.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/shell/demo_practice_program.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::openInvoiceTab;
using invoice_test::tapFirstRow;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;

namespace {

// Lets virtual time run until `done` holds, at most ten settles long.
bool settleUntil(DemoPracticeProgram& world, const std::function<bool()>& done)
{
    for (int i = 0; i < 10 && !done(); ++i)
        world.settle();
    return done();
}

QStringList timelineLabels(InvoiceDetailScreen* screen)
{
    QStringList labels;
    for (QLabel* label : screen->findChildren<QLabel*>(u"timelineLabel"_s))
        labels << label->text();
    return labels;
}

} // namespace

TEST(InvoiceDetailProgram, AnOpenInvoiceIsSentPartlyPaidMarkedPaidAndFoundClosed)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Abrechnung"_s));
    InvoiceScreen* invoices = world.shown<InvoiceScreen>();
    ASSERT_NE(invoices, nullptr);
    ASSERT_TRUE(openInvoiceTab(world, invoices, u"Warten auf Geldeingang"_s));
    CatalogueTable* open = invoices->tableOf(InvoiceTabKind::warten);
    ASSERT_NE(open, nullptr);
    const int openBefore = open->model()->rowCount();
    ASSERT_GT(openBefore, 0);
    tapFirstRow(world, open);

    auto* detail = world.top<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr) << "the invoice detail, not a placeholder";
    EXPECT_EQ(detail->pageTitle(), u"Rechnung - Warten auf Geldeingang"_s);
    EXPECT_TRUE(detail->tileTitles().contains(u"Verlauf"_s));
    const qint64 invoiceId = detail->viewModel().invoiceId();
    const double total = detail->viewModel().invoiceAmount();
    ASSERT_GT(total, 30.0);
    world.save(u"invoice_detail_open.png"_s);

    // Sending again: no mail server is set up here, which the user is told; nothing is sent or recorded.
    const qint64 mailsBefore = world.await(world.service->from(u"sent_email"_s).select(u"id"_s).list()).size();
    ASSERT_TRUE(clickLabel(world, detail, u"Erneut senden"_s));
    DialogAlert* question = nullptr;
    for (DialogAlert* alert : world.root.window()->findChildren<DialogAlert*>())
        question = alert->isVisible() ? alert : question;
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(clickLabel(world, question, u"Senden"_s));
    EXPECT_TRUE(toastShown(world, u"Rechnung wurde nicht versendet: "_s + kNoMailServer));
    EXPECT_EQ(world.await(world.service->from(u"sent_email"_s).select(u"id"_s).list()).size(), mailsBefore);

    // The bank is connected and a 30 € booking is assigned: the rest stays open.
    const qint64 officeId = detail->viewModel().state().invoice->officeId;
    world.await(world.service->from(u"office"_s)
                    .update(Row{{"bank_connection_status", "connected"}})
                    .eq(u"id"_s, Row(officeId))
                    .list());
    world.await(world.service->from(u"bank_transaction"_s)
                    .insert(Row{{"office_id", officeId},
                                {"external_id", "demo-30"},
                                {"hash", "demo-30"},
                                {"amount", 30.0},
                                {"currency", "EUR"},
                                {"purpose", "Teilzahlung"},
                                {"booking_text", "Gutschrift"},
                                {"counterparty_name", "Max Mustermann"},
                                {"booking_date", "2026-01-10T09:00:00"},
                                {"value_date", "2026-01-10T09:00:00"},
                                {"matched_invoice_id", invoiceId},
                                {"matching_status", "amount_mismatch"}})
                    .single());
    detail = world.top<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(settleUntil(world, [&] { return !detail->viewModel().state().linkedBankTransactions.empty(); }));
    world.settle();
    EXPECT_TRUE(detail->tileTitles().contains(u"Betragsabweichung"_s)) << detail->tileTitles().join(u", "_s).toStdString();
    EXPECT_TRUE(detail->tileTitles().contains(u"Zugeordnete Kontoeingänge"_s));
    EXPECT_EQ(detail->actionLabels().last(), u"Transaktion zuweisen"_s);
    world.save(u"invoice_detail_partial.png"_s);

    world.root.resize(690, 1000);
    world.settle();
    world.save(u"invoice_detail_narrow.png"_s);
    world.root.resize(1400, 900);
    world.settle();

    // Marked paid by hand: the page closes and the invoice is closed.
    detail = world.top<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(clickLabel(world, detail, u"Manuell als bezahlt markieren"_s));
    auto* reason = world.root.window()->findChild<ManualPaymentReasonDialogContent*>();
    ASSERT_NE(reason, nullptr);
    ASSERT_TRUE(clickLabel(world, reason, u"Bar bezahlt"_s));
    ASSERT_TRUE(clickLabel(world, reason, u"Bestätigen"_s));
    EXPECT_EQ(world.top<InvoiceDetailScreen>(), nullptr) << "the page closed";

    invoices = world.shown<InvoiceScreen>();
    ASSERT_NE(invoices, nullptr);
    EXPECT_TRUE(settleUntil(world, [&] { return invoices->tableOf(InvoiceTabKind::warten)->model()->rowCount() == openBefore - 1; }));
    ASSERT_TRUE(openInvoiceTab(world, invoices, u"Abgeschlossen"_s));
    CatalogueTable* closed = invoices->tableOf(InvoiceTabKind::abgeschlossen);
    ASSERT_NE(closed, nullptr);
    int row = -1;
    for (int i = 0; i < closed->model()->rowCount() && row < 0; ++i) {
        invoices->openClosedInvoice(i);
        world.settle();
        auto* shown = world.top<InvoiceDetailScreen>();
        if (shown && shown->viewModel().invoiceId() == invoiceId)
            row = i;
        else if (shown)
            world.router().maybePop();
        world.settle();
    }
    ASSERT_GE(row, 0) << "the paid invoice is under \"Abgeschlossen\"";
    detail = world.top<InvoiceDetailScreen>();
    EXPECT_TRUE(detail->viewModel().readOnly());
    EXPECT_EQ(detail->pageTitle(), u"Rechnung - Abgeschlossen"_s);
    EXPECT_TRUE(timelineLabels(detail).contains(u"Bezahlt"_s)) << timelineLabels(detail).join(u", "_s).toStdString();
    EXPECT_EQ(detail->actionLabels().last(), u"Schließen"_s);
    world.save(u"invoice_detail_paid.png"_s);
}

// Every invoice of the demo practice saves as a PDF a reader opens: one without its kept copy gets it made
// from its data the first time.
TEST(InvoiceDetailProgram, EveryDemoInvoiceSavesAsAReadablePdf)
{
    DemoPracticeProgram world(QSize(1400, 900));
    const auto output = std::make_shared<documents_test::RecordingPdfOutput>();
    InvoicePdfServiceImpl pdfs(world.backend, output);
    const std::vector<Row> rows = world.await(world.service->from(u"invoice"_s).select().list());
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        const Invoice invoice = Invoice::fromJson(row);
        SCOPED_TRACE(formatInvoiceNumber(invoice).toStdString());
        ASSERT_TRUE(world.await(pdfs.savePdfForInvoiceId(*invoice.id)));
        const QByteArray bytes = output->calls.back().bytes;
        ASSERT_TRUE(bytes.startsWith("%PDF-"));
        EXPECT_TRUE(lumrik::test::PdfProbe(bytes).find(0, formatInvoiceNumber(invoice)));
    }
}
