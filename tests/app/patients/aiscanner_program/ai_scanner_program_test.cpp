// The AI scanner in the running program on the embedded backend: the calendar's "KI-Scanner" opens it,
// a picture is uploaded on the file tab (this machine has no camera), the backend answers that the AI is
// not available in local operation, and the screen says so and closes (picture in tests/screenshots/ of
// the build).

#include <deque>

#include <QImage>
#include <QPainter>

#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/patients/aiscanner/ai_scanner_screen.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/support/ocr_page.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::toastShown;
using lumrik::test::DemoPracticeProgram;

namespace {

// Answers the upload from a queue the test fills, so no native file dialog opens. Files come out
// in the order they were pushed, one for each call, whatever types the caller asks for.
class OneScanFile final : public FilePicker {
public:
    std::deque<PickedImageFile> next;

    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList) override
    {
        // An empty queue answers no file, so a test that expects an upload has to push one first.
        if (next.empty())
            co_return std::nullopt;
        // Copied out before the pop, because front() is a reference that pop_front() would leave
        // dangling.
        PickedImageFile file = next.front();
        next.pop_front();
        co_return file;
    }
};

// Finds the first visible scanner anywhere below the window, or null. A screen that is hidden but
// not yet deleted does not count, so the same call proves both that the scanner opened and that it
// closed.
AiScannerScreen* shownScanner(DemoPracticeProgram& world)
{
    for (AiScannerScreen* screen : world.root.window()->findChildren<AiScannerScreen*>()) {
        if (screen->isVisible())
            return screen;
    }
    return nullptr;
}

QByteArray cardPicture()
{
    QImage image(900, 560, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xF0, 0xF8));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(u"DejaVu Sans"_s, 26));
    painter.drawText(QPoint(50, 100), u"Berg, Anna"_s);
    painter.drawText(QPoint(50, 170), u"15.04.1980"_s);
    // The painter has to let go of the image before its pixels are encoded.
    painter.end();
    return lumrik::test::encoded(image, "PNG");
}

} // namespace

TEST(AiScannerProgram, AnUploadSaysTheAiIsNotAvailableHereAndTheScreenCloses)
{
    DemoPracticeProgram world(QSize(1400, 900));
    auto files = std::make_shared<OneScanFile>();
    // The test keeps its own pointer to the registered picker and can queue the file later, just
    // before the click.
    getIt().registerSingleton<FilePicker>(files);
    world.settle(20);

    ASSERT_TRUE(world.openTab(u"Termine"_s));
    ASSERT_TRUE(clickLabel(world, world.root.window(), u"KI-Scanner"_s)) << "the calendar offers the scanner";
    world.settle(20);
    AiScannerScreen* scanner = shownScanner(world);
    ASSERT_NE(scanner, nullptr);
    CaptureTabs* tabs = scanner->captureTabs();
    if (tabs->sources().front() == CaptureSource::camera)
        GTEST_SKIP() << "this machine has a camera; the file tab is for machines without one";
    tabs->selectSource(CaptureSource::upload);
    world.settle(10);
    world.save(u"ai_scanner.png"_s);

    // Queued before the button is clicked; with nothing queued the picker would answer no file and
    // no scan would start.
    files->next.push_back({u"karte.png"_s, cardPicture()});
    ASSERT_TRUE(clickLabel(world, scanner, u"Datei auswählen"_s));
    world.settle(60);
    EXPECT_TRUE(toastShown(world, u"Scan fehlgeschlagen. "_s, true));
    // Several toasts may exist at once, so it is enough that one of them carries the reason.
    bool saysWhy = false;
    for (ToastWidget* toast : world.root.window()->findChildren<ToastWidget*>())
        saysWhy = saysWhy || toast->content().message.contains(u"im lokalen Betrieb nicht verfügbar"_s);
    EXPECT_TRUE(saysWhy);
    EXPECT_EQ(shownScanner(world), nullptr) << "the screen is gone";
}
