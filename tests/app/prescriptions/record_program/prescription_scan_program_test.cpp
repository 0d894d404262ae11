// Scanning a prescription in the running program: an administrator creates a statutory prescription for a
// patient, opens the scanner from "Rezept jetzt scannen", picks a file on the "Hochladen" tab (this machine
// has no camera), declines the AI when the device cannot read text, and the image is stored with the
// prescription. The prescription's other last name then shows the card that takes it over (pictures in
// tests/screenshots/ of the build). With the runner's text recognition on the program's messenger, a drawn
// form, as a picture or as a PDF, fills and saves the prescription on the device.

#include <chrono>
#include <deque>
#include <functional>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabBar>
#include <QThread>

#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_diff_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_scanner.h"
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/capture/scanner_capture_view.h"
#include "platform/channels/plugin_registry.h"
#include "platform/log/dev_log.h"
#include "runner/scanner/scanner_plugin.h"
#include "runner/text_recognition/tesseract_recognizer.h"
#include "runner/text_recognition/text_recognition_plugin.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/patients/patient_record_opening.h"
#include "tests/runner/scanner_test_support.h"
#include "tests/support/statutory_form_page.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

// Drives the running program from the patient list to a stored prescription scan. Two tests put a
// queue of prepared files in place of the file dialog and reach the scanner through its upload
// tab; the last one scans a page from the scanner library's virtual devices. The helpers look
// widgets up again by type and visibility, because dialogs and lists come and go while a test
// runs. Where plug-ins work on their own threads, settleUntil waits in real time; elsewhere
// world.settle is enough. A file has to be queued before "Datei auswählen" is clicked, since the
// picker answers from the queue at once.
class QueuedScanFiles final : public FilePicker {
public:
    std::deque<PickedImageFile> next;

    // The name filter is ignored, so a test may queue a picture or a PDF alike. An empty queue
    // gives no file instead of blocking, and a delivered file leaves the queue, so a second click
    // without a new push picks nothing.
    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList) override
    {
        if (next.empty())
            co_return std::nullopt;
        PickedImageFile file = next.front();
        next.pop_front();
        co_return file;
    }
};

// A form as a phone would photograph it: a pink sheet with a few printed lines.
QByteArray formPicture()
{
    QImage image(1200, 850, QImage::Format_RGB32);
    image.fill(QColor(0xF6, 0xD5, 0xDC));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(u"DejaVu Sans"_s, 28);
    painter.setFont(font);
    painter.drawText(QPoint(60, 120), u"AOK Bayern"_s);
    painter.drawText(QPoint(60, 200), u"Heilmittelverordnung 13"_s);
    painter.drawText(QPoint(60, 280), u"Zorn-Berg, Mia"_s);
    // The painter is ended before the image is encoded, so that the drawing is complete and
    // nothing paints on the image any more while it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save writes to a device that is already open; on a closed buffer nothing would be
    // written and the picture would stay empty.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Picks an entry the way a person does: open the list, then click the text. Hidden fields of the
// same name are passed over. A visible field that opens no list ends the search with false, while
// one whose list lacks the label lets the loop go on to the next field. The result is true only
// after a click, so callers can assert on it.
bool chooseOption(DemoPracticeProgram& world, QWidget* root, const QString& name, const QString& label)
{
    for (FieldDropDownBase* dropDown : root->findChildren<FieldDropDownBase*>(name)) {
        if (!dropDown->isVisible())
            continue;
        dropDown->openList();
        world.settle(5);
        PopupLayer* list = dropDown->list();
        if (!list)
            return false;
        for (BaseText* text : list->findChildren<BaseText*>()) {
            if (text->text() == label) {
                QTest::mouseClick(text, Qt::LeftButton);
                world.settle(20);
                return true;
            }
        }
    }
    return false;
}

// Searches the whole top-level window and not a single page, because the scanner sits in a dialog
// outside the record's screen. A hidden widget counts the same as a missing one, which lets the
// tests use nullptr as the sign that the dialog has closed. T needs its own Q_OBJECT, since
// findChildren selects by meta-object.
template<class T>
T* shownInWindow(DemoPracticeProgram& world)
{
    for (T* widget : world.root.window()->findChildren<T*>()) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Lets the program run until `done` while the device plug-ins work on their own threads; its virtual
// clock keeps pace with the real one, so no timer of the program runs far ahead of the work.
bool settleUntil(DemoPracticeProgram& world, const std::function<bool()>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(120))
{
    // The deadline counts real time, unlike the program's scheduler, so work that hangs on a
    // plug-in thread still ends the wait.
    const QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired()) {
        lumrik::test::drainEvents();
        // A round moves the virtual clock by 20 ms and then sleeps 20 ms. After 100 rounds the
        // program has lived through 2 s and at least about 2 s have really passed, so a timeout
        // inside the program cannot fire long before the threads had their chance.
        world.scheduler.advance(std::chrono::milliseconds(20));
        QThread::msleep(20);
    }
    lumrik::test::drainEvents();
    // The condition is asked once more after the last events were delivered, so a result that
    // arrives just at the deadline still counts. `done` therefore runs many times and must bear
    // being repeated.
    return done();
}

// `image` as the only page of an A5 PDF.
QByteArray onePagePdf(const QImage& image)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Page size, margins and resolution are set before the painter starts, because the writer's
    // width and height follow from them. A5 is 148 x 210 mm, which at 300 dpi gives about 1748 x
    // 2480 units, and the image is stretched over that whole area without regard to its own
    // proportions.
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.drawImage(QRect(0, 0, writer.width(), writer.height()), image);
    // Ending the painter writes the closing part of the PDF into the buffer. Returning the bytes
    // before that would hand over an incomplete document.
    painter.end();
    return pdf;
}

// The patient's record opened from the list, on its tab "Rezepte / Termine".
PatientDetailScreen* openFirstPatientsPrescriptions(DemoPracticeProgram& world)
{
    PatientDetailScreen* page = patient_test::openFirstPatient(world);
    if (!page)
        return nullptr;
    // indexOf gives -1 for a missing label. The check below turns that into nullptr, the same
    // answer as for a patient that did not open, so callers need a single assertion.
    const int tab = int(page->tabLabels().indexOf(u"Rezepte / Termine"_s));
    if (tab < 0)
        return nullptr;
    page->selectTab(tab);
    world.settle();
    return page;
}

} // namespace

// The way without text recognition: no plug-in is registered on the messenger, so the scan stops
// at the question about the AI. Declining must still close the dialog, save the prescription and
// keep the picture.
TEST(PrescriptionScanProgram, AnUploadedFormIsKeptWhenTheDeviceCannotReadIt)
{
    DemoPracticeProgram world(QSize(1400, 900));
    auto files = std::make_shared<QueuedScanFiles>();
    // The test keeps its own pointer to the picker besides the registered one, so it can queue the
    // file much later, when the upload tab is open.
    getIt().registerSingleton<FilePicker>(files);
    const Row office = world.await(world.service->from(u"office"_s).select().single());
    // The engine is written to the practice's row explicitly, so the test does not depend on a
    // default. The settle after it lets the program take the change in before the scan needs it.
    world.await(world.service->from(u"office"_s).update(Row{{"scan_engine", "ocr"}}).eq(u"id"_s, office["id"]).list());
    world.settle(20);

    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    tapFirstRow(world, world.shown<PatientsScreen>()->table());
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    const int tab = int(page->tabLabels().indexOf(u"Rezepte / Termine"_s));
    ASSERT_GE(tab, 0);
    page->selectTab(tab);
    world.settle();
    ASSERT_TRUE(clickLabel(world, page, u"Rezept erstellen"_s));
    auto* record = world.top<PrescriptionDetailScreen>();
    ASSERT_NE(record, nullptr);
    // Statutory is chosen so that the save after the scan is not held up by a question about
    // missing treatments.
    ASSERT_TRUE(chooseOption(world, record, u"Versichert"_s, u"Gesetzlich"_s));
    const QString lastName = record->viewModel().state().patient.patient.lastName;
    // The new name is built from the patient's own, so it differs whatever the first patient is
    // called. This difference is what the card at the end of the test has to show.
    record->viewModel().field(PrescriptionFormField::lastName).setText(lastName + u"-Berg"_s);
    world.settle();
    EXPECT_TRUE(record->actionLabels().contains(u"Scannen"_s)) << "offered while editing";

    ASSERT_TRUE(clickLabel(world, record, u"Rezept jetzt scannen"_s));
    world.settle(20);
    auto* scanner = shownInWindow<PrescriptionScanner>(world);
    ASSERT_NE(scanner, nullptr) << "the scanner opens in a dialog";
    CaptureTabs* tabs = scanner->captureTabs();
    // The first source tells whether a camera was found. The skip leaves the test at once, so
    // nothing below runs on such a machine.
    if (tabs->sources().front() == CaptureSource::camera)
        GTEST_SKIP() << "this machine has a camera; the file tab is for machines without one";
    ASSERT_EQ(tabs->sources(), (std::vector<CaptureSource>{CaptureSource::scanner, CaptureSource::upload}));
    tabs->selectSource(CaptureSource::upload);
    world.settle(10);
    world.save(u"prescription_scanner.png"_s);

    // Queued before the click: the picker would otherwise answer with no file and the analysis
    // would not start.
    files->next.push_back({u"rezept.png"_s, formPicture()});
    ASSERT_TRUE(clickLabel(world, scanner, u"Datei auswählen"_s));
    world.settle(30);
    // The program has no text recognition here: the question comes while the form is analysed.
    EXPECT_TRUE(scanner->isAnalysing());
    EXPECT_EQ(scanner->messageText(), u"Rezept wird analysiert."_s);
    world.save(u"prescription_analysing.png"_s);
    ASSERT_TRUE(clickLabel(world, world.root.window(), u"Nur Bild übernehmen"_s)) << "the question about the AI";
    world.settle(60);

    EXPECT_FALSE(toastShown(world, u"Die Funktion"_s, true)) << "no AI without consent";
    EXPECT_EQ(shownInWindow<PrescriptionScanner>(world), nullptr) << "the dialog closed";
    EXPECT_TRUE(toastShown(world, u"Rezept gescannt und gespeichert."_s));
    // Asserted and not merely expected, because the next line dereferences the optional.
    ASSERT_TRUE(record->viewModel().state().prescription);
    const Prescription& saved = record->viewModel().state().prescription->prescription;
    EXPECT_TRUE(saved.scanImagePath.has_value()) << "the picture is stored with the prescription";
    EXPECT_EQ(saved.lastName, lastName + u"-Berg"_s);
    EXPECT_TRUE(record->actionLabels().isEmpty() || !record->actionLabels().contains(u"Scannen"_s));

    // The other last name: the card that takes it over.
    PatientDiffSection* diff = record->content()->patientDiff();
    ASSERT_NE(diff, nullptr);
    // One entry, because the last name is the one value the test changed; the size is asserted
    // before front() is used.
    ASSERT_EQ(diff->shownEntries().size(), 1u);
    EXPECT_EQ(diff->shownEntries().front().key, u"last_name"_s);
    world.save(u"patient_diff.png"_s);
}

// Runs the whole way twice, once with a PNG and once with a PDF. The program is built anew inside
// the loop, so the second upload cannot find the prescription of the first.
TEST(PrescriptionScanProgram, ADrawnStatutoryFormIsReadOnTheDeviceAsAPictureAndAsAPdf)
{
    if (TesseractRecognizer().installedLanguages().isEmpty() || lumrik::test::robotoFamily().isEmpty())
        GTEST_SKIP() << "Tesseract language data (tesseract-ocr-deu, -eng) or the Roboto font (fonts-roboto) missing";
    // Drawn once and then packed in two formats, so both uploads carry the same text and share the
    // expectations below.
    const QImage form = lumrik::test::statutoryFormPage();
    const struct {
        const char* name;
        PickedImageFile file;
    } uploads[] = {
        {"picture", {u"rezept.png"_s, lumrik::test::encoded(form, "PNG")}},
        {"pdf", {u"rezept.pdf"_s, onePagePdf(form)}},
    };
    for (const auto& upload : uploads) {
        SCOPED_TRACE(upload.name);
        DemoPracticeProgram world(QSize(1400, 900));
        // Declared after `world` and so destroyed before it, while the messenger the plug-ins are
        // attached to still exists.
        PluginRegistry devices{world.messenger};
        TextRecognitionPlugin::registerWithRegistrar(devices.registrarForPlugin(u"TextRecognitionPlugin"_s));
        auto files = std::make_shared<QueuedScanFiles>();
        getIt().registerSingleton<FilePicker>(files);
        world.settle(20);
        const Row office = world.await(world.service->from(u"office"_s).select().single());
        // The engine is read here and not written, which checks the default of a new practice. A
        // missing column falls back to an empty Row and fails the comparison with a readable
        // message.
        ASSERT_EQ(office.value("scan_engine", Row()), Row("ocr")) << "a new practice reads its scans on the device";

        PatientDetailScreen* page = openFirstPatientsPrescriptions(world);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(clickLabel(world, page, u"Rezept erstellen"_s));
        auto* record = world.top<PrescriptionDetailScreen>();
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(clickLabel(world, record, u"Rezept jetzt scannen"_s));
        world.settle(20);
        auto* scanner = shownInWindow<PrescriptionScanner>(world);
        ASSERT_NE(scanner, nullptr);
        CaptureTabs* tabs = scanner->captureTabs();
        // A skip inside the loop ends the whole test, the second upload included.
        if (tabs->sources().front() == CaptureSource::camera)
            GTEST_SKIP() << "this machine has a camera; the file tab is for machines without one";
        tabs->selectSource(CaptureSource::upload);
        world.settle(10);

        files->next.push_back(upload.file);
        ASSERT_TRUE(clickLabel(world, scanner, u"Datei auswählen"_s));
        // The recognition takes real time on its own thread, so a fixed number of settle steps
        // would not do. The condition searches the window anew in each round; the `scanner`
        // pointer from above must not be used once the dialog has closed.
        ASSERT_TRUE(settleUntil(world, [&] { return shownInWindow<PrescriptionScanner>(world) == nullptr; }))
            << "the dialog closes once the form is read";
        world.settle(30);

        EXPECT_FALSE(toastShown(world, u"Mit KI auswerten?"_s)) << "no question: the device read it";
        EXPECT_TRUE(toastShown(world, u"Rezept gescannt und gespeichert."_s));
        world.save(u"prescription_scan_read_%1.png"_s.arg(QString::fromLatin1(upload.name)));
        ASSERT_TRUE(record->viewModel().state().prescription);
        const Prescription& saved = record->viewModel().state().prescription->prescription;
        EXPECT_EQ(saved.formType, u"statutory"_s);
        EXPECT_EQ(saved.insuranceCompany, u"AOK"_s);
        EXPECT_EQ(saved.lastName, u"Mustermann"_s);
        EXPECT_TRUE(saved.scanImagePath.has_value()) << "the picture is stored with the prescription";
        // The row is fetched from the backend again, so values that merely sit in the view model
        // do not satisfy the test.
        const std::vector<Row> stored = world.await(world.service->from(u"prescription"_s)
                                                        .select(u"form_type,last_name,scan_image_path"_s)
                                                        .eq(u"id"_s, Row(saved.id.value_or(0)))
                                                        .list());
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]["form_type"], Row("statutory"));
        EXPECT_TRUE(stored[0]["scan_image_path"].is_string());
    }
}

TEST(PrescriptionScanProgramSane, AScanWithoutTextIsKeptAsAPictureWhenTheAiIsDeclined)
{
    if (TesseractRecognizer().installedLanguages().isEmpty())
        GTEST_SKIP() << "Tesseract language data (tesseract-ocr-deu, -eng) missing";
    // The log capture comes before the program and the plug-ins, so that the lines about found
    // devices are not missed. They are the only sign the test waits for below.
    DevLogCapture log;
    DemoPracticeProgram world(QSize(1400, 900));
    PluginRegistry devices{world.messenger};
    ScannerPlugin::registerWithRegistrar(devices.registrarForPlugin(u"ScannerPlugin"_s), world.scheduler);
    TextRecognitionPlugin::registerWithRegistrar(devices.registrarForPlugin(u"TextRecognitionPlugin"_s));
    // Two "device added" lines mean that the virtual scanners are up. Running out of the 60 s
    // skips the test instead of failing it, because the library or its configuration may be absent
    // on the machine.
    if (!settleUntil(world, [&] { return log.lines().filter(u"device added: "_s).size() >= 2; }, std::chrono::seconds(60)))
        GTEST_SKIP() << "the scanner library's virtual test scanners were not found (Debian package libsane1, "
                        "SANE_CONFIG_DIR=tests/fixtures/sane)";

    PatientDetailScreen* page = openFirstPatientsPrescriptions(world);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clickLabel(world, page, u"Rezept erstellen"_s));
    auto* record = world.top<PrescriptionDetailScreen>();
    ASSERT_NE(record, nullptr);
    // Statutory, so that saving without treatments asks nothing further.
    ASSERT_TRUE(chooseOption(world, record, u"Versichert"_s, u"Gesetzlich"_s));
    ASSERT_TRUE(clickLabel(world, record, u"Rezept jetzt scannen"_s));
    world.settle(20);
    auto* scanner = shownInWindow<PrescriptionScanner>(world);
    ASSERT_NE(scanner, nullptr);
    scanner->captureTabs()->selectSource(CaptureSource::scanner);
    // Filled by the condition below, because the view may appear only some time after the source
    // is chosen. Once the assertion has passed, it points to the view that met the condition.
    ScannerCaptureView* view = nullptr;
    ASSERT_TRUE(settleUntil(world, [&] {
        view = shownInWindow<ScannerCaptureView>(world);
        return view && !view->isLoading() && !view->devices().isEmpty();
    })) << "the virtual scanners are offered";
    EXPECT_EQ(view->selectedId(), u"test:0"_s);
    ASSERT_TRUE(clickLabel(world, view, u"Scannen"_s));

    // The runner's own window: the person presses its "Scannen" with the scanner's settings as they are (a
    // plain black page).
    ScanWindow* window = nullptr;
    // The window alone is not enough: its "mode" field shows that the settings have been built, so
    // the picture taken next shows them and not a half-filled window.
    ASSERT_TRUE(settleUntil(world, [&] {
        window = lumrik::test::openScanWindow();
        return window && window->findChild<QWidget*>(u"mode"_s);
    }));
    EXPECT_EQ(window->windowTitle(), u"Dokument scannen"_s);
    EXPECT_TRUE(lumrik::test::saveAudited(window->grab().toImage(), window, lumrik::test::programScreenshotPath(u"prescription_scan_window.png"_s)));
    QTest::mouseClick(window->findChild<QPushButton*>(u"scanButton"_s), Qt::LeftButton);

    // Nothing legible on it, also not mirrored: the question about the AI, in its second form.
    const auto questionShown = [&] {
        // Matching the beginning of the text tells the two questions apart: the one for a device
        // without any text recognition starts differently and would not end the wait.
        for (BaseText* text : world.root.window()->findChildren<BaseText*>()) {
            if (text->isVisible() && text->text().startsWith(u"Die Texterkennung hat auf dem Rezept nichts Brauchbares gefunden"_s))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(settleUntil(world, questionShown)) << "asked once the device found no text";
    EXPECT_EQ(lumrik::test::openScanWindow(), nullptr) << "the scan window closed with its page";
    world.save(u"prescription_scan_ask_ai.png"_s);
    ASSERT_TRUE(clickLabel(world, world.root.window(), u"Nur Bild übernehmen"_s));
    ASSERT_TRUE(settleUntil(world, [&] { return shownInWindow<PrescriptionScanner>(world) == nullptr; }));
    world.settle(30);

    EXPECT_FALSE(toastShown(world, u"Die Funktion"_s, true)) << "no AI without consent";
    EXPECT_TRUE(toastShown(world, u"Fehler beim Scannen des Bildes. Das Bild wird trotzdem übernommen."_s));
    EXPECT_TRUE(toastShown(world, u"Rezept gescannt und gespeichert."_s));
    ASSERT_TRUE(record->viewModel().state().prescription);
    EXPECT_TRUE(record->viewModel().state().prescription->prescription.scanImagePath.has_value())
        << "the scanned page is stored with the prescription";
}
