// The invoice editor in the running program: an administrator of the demo practice opens a finished
// prescription from "Abrechenbar", adds a position through the add row, is asked about the practice's missing
// bank data and goes to the master data, opens the prescription again and finds that draft, and creates the
// invoice without a mail server: saves it from the toast, finds it waiting for payment and prints it on a
// machine without a printer. Then writes a manual invoice for a patient, and bills a missed appointment from
// its page. Each state is saved as a picture.

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/data/entities/invoice.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_storage.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_screen.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/office/screens/appointments/detail/overview_tab.h"
#include "app/ui/office/screens/calendar/calendar_screen.h"
#include "app/ui/office/screens/calendar/calendar_view_model.h"
#include "app/ui/office/screens/calendar/practice_week_view.h"
// The detail screen holds guarded pointers to its frame and grid, which need the complete types.
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_screen.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_page.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_screen.h"
#include "app/ui/office/screens/invoice/invoice_screen.h"
#include "app/ui/office/screens/invoice/invoice_view_model.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/office/screens/patients/patient_selection_screen.h"
#include "app/ui/shared/main/toast_widget.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/pdf/qt_pdf_output.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "tests/app/calendar/calendar_program_world.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/shell/demo_practice_program.h"
#include "tests/support/pdf_probe.h"

using namespace Qt::StringLiterals;

namespace invoice_editor_test {

using invoice_test::clickLabel;
using invoice_test::openInvoiceTab;
using invoice_test::tapFirstRow;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;

std::vector<Invoice> editorInvoicesOf(DemoPracticeProgram& world, qint64 prescriptionId)
{
    std::vector<Invoice> result;
    const std::vector<Row> rows =
        world.await(world.service->from(u"invoice"_s).select().eq(u"prescription_id"_s, Row(prescriptionId)).list());
    for (const Row& row : rows)
        result.push_back(Invoice::fromJson(row));
    return result;
}

// The shown, enabled kit button with that label anywhere in `root`; null when there is none.
KitButton* visibleKitButton(QWidget* root, const QString& label)
{
    for (KitButton* button : root->findChildren<KitButton*>()) {
        if (button->text() == label && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

// The toast still on screen whose message starts with `prefix`; null when there is none.
ToastWidget* toastStartingWith(DemoPracticeProgram& world, const QString& prefix)
{
    for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>()) {
        if (!toast->isDismissed() && toast->content().message.startsWith(prefix))
            return toast;
    }
    return nullptr;
}

// Presses the button with that label of `toast`, which shows `content`; when the toast has closed meanwhile
// (it closes on the wall clock), runs the action that button runs. False when there is no such action.
bool pressToastButton(QPointer<ToastWidget> toast, const ToastContent& content, const QString& label)
{
    if (toast && !toast->isDismissed()) {
        for (QPushButton* button : toast->findChildren<QPushButton*>()) {
            if (button->text() == label && button->isVisible()) {
                button->click();
                return true;
            }
        }
    }
    for (const ToastAction& action : content.actions) {
        if (action.label == label && action.onPressed) {
            action.onPressed();
            return true;
        }
    }
    return false;
}

// Toasts fade in on the wall clock: waits until `toast` shows fully (or has gone), for its picture.
void waitUntilOpaque(QPointer<ToastWidget> toast)
{
    QTest::qWaitFor([&] { return !toast || toast->isDismissed() || toast->opacity() >= 0.99; }, 3000);
}

QStringList toastButtonLabels(const ToastContent& toast)
{
    QStringList labels;
    for (const ToastAction& action : toast.actions)
        labels << action.label;
    return labels;
}

// Lets virtual time run in small steps until `done` holds, at most ten seconds.
bool settleUntil(DemoPracticeProgram& world, const std::function<bool()>& done)
{
    for (int step = 0; step < 100 && !done(); ++step)
        world.settle(1);
    return done();
}

// The open save dialog titled `title`; null when there is none.
QFileDialog* saveDialogTitled(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// Chooses `path` in the open save dialog titled `title` and saves, as a user would; false without one.
bool acceptSaveDialog(DemoPracticeProgram& world, const QString& title, const QString& path)
{
    QFileDialog* dialog = saveDialogTitled(title);
    if (!dialog)
        return false;
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    world.settle(5);
    return true;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

InvoiceEditorScreen* openFirstBillableInEditor(DemoPracticeProgram& world)
{
    if (!world.openTab(u"Abrechnung"_s))
        return nullptr;
    InvoiceScreen* invoices = world.shown<InvoiceScreen>();
    if (!invoices || !openInvoiceTab(world, invoices, u"Abrechenbar"_s))
        return nullptr;
    tapFirstRow(world, invoices->tableOf(InvoiceTabKind::abrechenbar)->body());
    return world.shown<InvoiceEditorScreen>();
}

TEST(InvoiceEditorProgram, ABillablePrescriptionBecomesADraftThatIsReopened)
{
    DemoPracticeProgram world(QSize(1400, 900));
    InvoiceEditorScreen* editor = openFirstBillableInEditor(world);
    ASSERT_NE(editor, nullptr) << "the editor, not a placeholder";
    InvoiceEditorViewModel& vm = editor->viewModel();
    ASSERT_TRUE(vm.state().prescription);
    const qint64 prescriptionId = *vm.state().prescription->prescription.id;
    ASSERT_FALSE(vm.state().items.empty()) << "the default positions";
    const std::size_t defaults = vm.state().items.size();
    ASSERT_FALSE(editor->pages().empty());
    world.save(u"invoice_editor_prescription.png"_s);

    // A position through the add row: description, Tab, quantity, Tab, price, Enter.
    InvoiceEditorPage* last = editor->pages().back();
    InvoiceItemsEditor* items = last->itemsEditor();
    ASSERT_TRUE(items->addButton()->isVisible());
    items->addButton()->button()->click();
    world.settle();
    ASSERT_TRUE(items->isAdding());
    QTest::keyClicks(items->descriptionField(), u"Fango"_s);
    QTest::keyClick(items->descriptionField(), Qt::Key_Tab);
    QTest::keyClicks(items->quantityField(), u"2"_s);
    QTest::keyClick(items->quantityField(), Qt::Key_Tab);
    QTest::keyClicks(items->unitPriceField(), u"12,50"_s);
    EXPECT_EQ(items->liveAmountText(), u"25,00"_s);
    QTest::keyClick(items->unitPriceField(), Qt::Key_Return);
    world.settle();
    ASSERT_EQ(vm.state().items.size(), defaults + 1);
    EXPECT_EQ(vm.state().items.back().description, u"Fango"_s);
    EXPECT_EQ(vm.state().items.back().unitPriceCents, 1250);
    EXPECT_TRUE(vm.hasUnsavedChanges());

    // The demo practice has no bank data: the paper says so and offers no code to pay a made-up account.
    const QStringList paper = editor->pages().back()->texts();
    EXPECT_TRUE(paper.contains(u"IBAN fehlt"_s)) << paper.join(u" | "_s).toStdString();
    EXPECT_TRUE(paper.contains(u"Steuer-Nr. fehlt"_s));
    for (const QString& text : paper) {
        for (const QString& invented : {u"Musterbank"_s, u"DE12 3456"_s, u"00000/00000"_s, u"Max Mustermann"_s})
            EXPECT_FALSE(text.contains(invented)) << text.toStdString();
    }
    EXPECT_EQ(editor->pages().back()->paymentQr(), nullptr);

    // Creating it first asks about the missing bank data; "Zu den Stammdaten" keeps the draft and opens the practice.
    ASSERT_TRUE(editor->primaryActionEnabled());
    ASSERT_TRUE(clickLabel(world, editor, u"Rechnung final erstellen"_s));
    world.settle();
    world.save(u"invoice_editor_missing_bank_data.png"_s);
    ASSERT_TRUE(clickLabel(world, world.root.window(), u"Zu den Stammdaten"_s));
    world.settle();
    EXPECT_EQ(world.shown<InvoiceEditorScreen>(), nullptr);
    EXPECT_EQ(world.router().activeTab(), u"OfficeRoute"_s);
    std::vector<Invoice> stored = editorInvoicesOf(world, prescriptionId);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, u"draft"_s);

    // Back into the same row: that draft with its positions; no second invoice.
    editor = openFirstBillableInEditor(world);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->viewModel().state().items.size(), defaults + 1);
    EXPECT_EQ(editorInvoicesOf(world, prescriptionId).size(), 1u);

    // Twelve positions make two sheets, the second with the total.
    for (int i = int(editor->viewModel().state().items.size()); i < 12; ++i)
        editor->viewModel().upsertItem(u"Zusatzleistung %1"_s.arg(i), 1, 1000);
    world.settle();
    ASSERT_EQ(editor->pages().size(), 2u);
    EXPECT_TRUE(editor->pages()[1]->values().spec.showTotals);
    EXPECT_TRUE(editor->pages()[1]->texts().contains(u"Seite 2 von 2"_s));
    // Scrolled so that the first sheet's end and the second sheet show.
    for (QWidget* up = editor->pages()[1]->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            const int top = editor->pages()[1]->mapTo(area->widget(), QPoint(0, 0)).y();
            area->verticalScrollBar()->setValue(top - 320);
            break;
        }
    }
    world.settle();
    world.save(u"invoice_editor_two_pages.png"_s);

    // Created anyway: without a mail server the invoice is final all the same, numbered after the demo's
    // invoices, with its PDF kept; the user is told how to hand it out, with the buttons to do it.
    ASSERT_TRUE(clickLabel(world, editor, u"Rechnung final erstellen"_s));
    world.settle();
    KitButton* anyway = visibleKitButton(world.root.window(), u"Trotzdem erstellen"_s);
    ASSERT_NE(anyway, nullptr);
    anyway->click();
    QPointer<ToastWidget> created;
    for (int step = 0; step < 50 && !created; ++step) {
        world.settle(1);
        created = toastStartingWith(world, u"Rechnung R"_s);
    }
    ASSERT_TRUE(created) << "the toast after creating";
    const ToastContent createdToast = created->content();
    stored = editorInvoicesOf(world, prescriptionId);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].status, u"issued"_s);
    EXPECT_TRUE(stored[0].issuedAt);
    ASSERT_TRUE(stored[0].publicInvoiceNumber);
    const QString number = *stored[0].publicInvoiceNumber;
    EXPECT_TRUE(QRegularExpression(u"^R\\d{4}-\\d{5}$"_s).match(number).hasMatch()) << number.toStdString();
    QStringList demoNumbers;
    for (const Row& row : world.await(world.service->from(u"invoice"_s).select().list())) {
        const Invoice invoice = Invoice::fromJson(row);
        if (invoice.id != stored[0].id && invoice.publicInvoiceNumber)
            demoNumbers << *invoice.publicInvoiceNumber;
    }
    ASSERT_FALSE(demoNumbers.isEmpty());
    std::sort(demoNumbers.begin(), demoNumbers.end());
    EXPECT_GT(number, demoNumbers.last()) << "the practice's numbers continue the demo's";
    EXPECT_EQ(createdToast.message,
              u"Rechnung "_s + number + u" erstellt. Kein Mailserver eingerichtet – drucken oder als PDF speichern."_s);
    EXPECT_EQ(toastButtonLabels(createdToast), (QStringList{u"Drucken"_s, u"PDF speichern"_s}));
    EXPECT_EQ(world.shown<InvoiceEditorScreen>(), nullptr) << "the editor closes";
    const QByteArray kept =
        world.await(world.service->download(u"documents"_s, InvoicePdfStorage::path(stored[0], false)));
    EXPECT_FALSE(kept.isEmpty()) << "the invoice's PDF is kept";
    waitUntilOpaque(created);
    world.save(u"invoice_editor_created_without_mail.png"_s);

    // The toast's "PDF speichern", pressed after the editor has gone: the kept copy where the user chooses.
    // Toasts close on the wall clock: on a machine slow enough to have closed it, its action is what the
    // button would have run.
    QTemporaryDir files;
    ASSERT_TRUE(pressToastButton(created, createdToast, u"PDF speichern"_s));
    ASSERT_TRUE(settleUntil(world, [] { return saveDialogTitled(u"Rechnung speichern"_s) != nullptr; }));
    const QString savedPath = files.filePath(u"Rechnung.pdf"_s);
    ASSERT_TRUE(acceptSaveDialog(world, u"Rechnung speichern"_s, savedPath));
    EXPECT_TRUE(toastShown(world, u"PDF wurde gespeichert."_s));
    const QByteArray saved = fileBytes(savedPath);
    ASSERT_TRUE(saved.startsWith("%PDF-"));
    EXPECT_TRUE(lumrik::test::PdfProbe(saved).find(0, number)) << "the saved PDF opens and names its invoice";

    // The invoice waits for its money: "Warten auf Geldeingang" lists it and opens its page.
    ASSERT_TRUE(world.openTab(u"Abrechnung"_s));
    InvoiceScreen* invoices = world.shown<InvoiceScreen>();
    ASSERT_NE(invoices, nullptr);
    ASSERT_TRUE(openInvoiceTab(world, invoices, u"Warten auf Geldeingang"_s));
    // Searched by its number, as the search field does.
    invoices->viewModel().searchController()->setText(number);
    world.settle();
    CatalogueTable* open = invoices->tableOf(InvoiceTabKind::warten);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->model()->rowCount(), 1) << number.toStdString();
    tapFirstRow(world, open);
    auto* detail = world.top<InvoiceDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->viewModel().invoiceId(), *stored[0].id);
    EXPECT_EQ(detail->pageTitle(), u"Rechnung - Warten auf Geldeingang"_s);
    world.save(u"invoice_editor_created_waits_for_payment.png"_s);

    // "Drucken" on a machine without a printer: the user is told so and offered to save the PDF instead;
    // no error and no word of a print that did not happen.
    if (QtPdfOutput::hasPrinter())
        return;
    KitButton* print = visibleKitButton(detail, u"Drucken"_s);
    ASSERT_NE(print, nullptr);
    print->click();
    const QString noPrinter = u"Kein Drucker eingerichtet. Das Dokument kann stattdessen als PDF gespeichert werden."_s;
    ASSERT_TRUE(settleUntil(world, [&] { return toastStartingWith(world, noPrinter) != nullptr; }));
    ASSERT_TRUE(settleUntil(world, [] { return saveDialogTitled(u"Dokument speichern"_s) != nullptr; }));
    const QString printedPath = files.filePath(u"Rechnung-Druck.pdf"_s);
    ASSERT_TRUE(acceptSaveDialog(world, u"Dokument speichern"_s, printedPath));
    EXPECT_TRUE(lumrik::test::PdfProbe(fileBytes(printedPath)).find(0, number));
    waitUntilOpaque(toastStartingWith(world, noPrinter));
    world.save(u"invoice_editor_created_no_printer.png"_s);
    EXPECT_FALSE(toastShown(world, u"Rechnung konnte nicht gedruckt werden"_s, true));
}

TEST(InvoiceEditorProgram, AManualInvoiceStartsFromThePatientSelection)
{
    DemoPracticeProgram world(QSize(1400, 900));
    ASSERT_TRUE(world.openTab(u"Abrechnung"_s));
    InvoiceScreen* invoices = world.shown<InvoiceScreen>();
    ASSERT_NE(invoices, nullptr);
    ASSERT_TRUE(clickLabel(world, invoices, u"Manuelle Rechnung"_s));
    // The selection screen has no meta-object of its own, so it is found by its C++ type.
    PatientSelectionScreen* selection = nullptr;
    for (QWidget* widget : world.root.window()->findChildren<QWidget*>()) {
        if (auto* candidate = dynamic_cast<PatientSelectionScreen*>(widget); candidate && candidate->isVisible())
            selection = candidate;
    }
    ASSERT_NE(selection, nullptr);
    tapFirstRow(world, selection->table());
    InvoiceEditorScreen* editor = world.shown<InvoiceEditorScreen>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->viewModel().isManualMode());
    EXPECT_TRUE(editor->viewModel().state().items.empty());
    EXPECT_FALSE(editor->primaryActionEnabled());
    ASSERT_EQ(editor->pages().size(), 1u);
    EXPECT_TRUE(editor->pages()[0]->itemsEditor()->emptyLabel()->isVisible());
    world.save(u"invoice_editor_manual.png"_s);
}

// A missed appointment's fee: from its calendar tile to the appointment page, whose "Ausfallrechnung" opens
// the editor for that fee alone.
TEST(InvoiceEditorProgram, AMissedAppointmentsFeeStartsFromTheAppointmentPage)
{
    calendar_test::CalendarProgramWorld world;
    world.setUpPractice();
    world.await(world.service->from(u"office"_s)
                    .update(Row{{"no_show_fee_mode", "fixed"}, {"no_show_fee_cents", 2500}, {"street", "Marktplatz"},
                                {"house_number", "1"}, {"zip", "70173"}, {"city", "Stuttgart"}})
                    .eq(u"id"_s, Row(world.office))
                    .list());
    const qint64 patient = world.insert(u"patient"_s, Row{{"first_name", "Erika"}, {"last_name", "Berg"},
                                                         {"street", "Lindenweg"}, {"house_number", "3"},
                                                         {"zip", "70176"}, {"city", "Stuttgart"},
                                                         {"insurance_type", "selfPayer"}});
    const DateTime start = calendar_test::CalendarProgramWorld::march(26, 9);
    const qint64 missed = world.insert(
        u"appointment"_s, Row{{"therapist_id", world.therapist}, {"patient_id", patient},
                              {"start", start.toUtc().toIso8601String().toStdString()},
                              {"end", start.add(std::chrono::minutes(45)).toUtc().toIso8601String().toStdString()},
                              {"status", "didNotShowUp"}});
    ASSERT_TRUE(world.signInAndStart());
    world.settle(5);

    // Without a prescription the tile opens the appointment's page at once.
    auto* calendar = world.shown<CalendarScreen>();
    ASSERT_NE(calendar, nullptr);
    auto* week = qobject_cast<PracticeWeekView*>(calendar->currentView());
    ASSERT_NE(week, nullptr);
    TimelineDayColumnBase* wednesday = week->timeline()->dayColumns().value(2);
    ASSERT_NE(wednesday, nullptr);
    const int opening = calendar->viewModel().state().openingHour;
    QTest::mouseClick(wednesday, Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(wednesday->width() / 2, int(((9 - opening) * 60 + 20) * week->heightPerMinute())));
    world.settle(10);
    auto* appointmentPage = world.top<AppointmentDetailScreen>();
    ASSERT_NE(appointmentPage, nullptr);
    ASSERT_EQ(appointmentPage->content()->viewModel().currentAppointment().id, missed);

    // "Ausfallrechnung": the editor with the fee as its one position.
    KitButton* noShow = nullptr;
    for (KitButton* button : appointmentPage->findChildren<KitButton*>()) {
        if (button->text() == u"Ausfallrechnung"_s && button->isEnabled() && button->isVisibleTo(appointmentPage))
            noShow = button;
    }
    ASSERT_NE(noShow, nullptr);
    noShow->click();
    world.settle(10);
    auto* editor = world.top<InvoiceEditorScreen>();
    ASSERT_NE(editor, nullptr);
    InvoiceEditorViewModel& vm = editor->viewModel();
    EXPECT_TRUE(vm.isNoShowMode());
    ASSERT_EQ(vm.state().items.size(), 1u);
    EXPECT_EQ(vm.state().items[0].description, u"Ausfallhonorar für den Termin am 26.03.2025"_s);
    EXPECT_EQ(vm.state().items[0].unitPriceCents, 2500);
    EXPECT_EQ(vm.state().items[0].appointmentId, missed);
    EXPECT_EQ(editor->headerTitle(), u"Erika Bergs Rechnung"_s);
    EXPECT_EQ(editor->actionLabels(), (QStringList{u"Zum Patienten"_s, u"Rechnung final erstellen"_s}));
    EXPECT_TRUE(editor->primaryActionEnabled());
    world.save(u"invoice_editor_no_show.png"_s);
}

} // namespace invoice_editor_test
