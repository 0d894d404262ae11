// A patient's photos, videos and documents in the running program: an administrator of the demo practice
// opens a patient, goes to "Bilder / Videos / Dokumente", uploads a JPEG, a generated MP4 and a PDF, sees
// three tiles (the PDF's showing its first page) and the list, opens the video in the viewer and plays it,
// takes a photo with a stand-in camera (this machine has none), and opens the scanner from the editor.
// Pictures go to the build's screenshots folder.

#include <deque>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableView>

#include "app/data/services/office/file_picker.h"
#include "app/ui/office/screens/patients/capture/patient_scanner_dialog.h"
#include "app/ui/office/screens/patients/detail/media/images_tab.h"
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "app/ui/office/screens/patients/viewer/patient_image_viewer_screen.h"
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"
#include "app/ui/office/screens/shared/patient_images_section.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/patients/generated_clip.h"

using namespace Qt::StringLiterals;
using invoice_test::clickLabel;
using invoice_test::tapFirstRow;
using lumrik::test::DemoPracticeProgram;
using patient_detail::PatientDetailScreen;

namespace {

// Takes the place of the file dialog: the test fills the queue, and each pick takes one file from
// the front.
class QueuedFiles final : public FilePicker {
public:
    std::deque<PickedImageFile> next;

    // Ignores the list it is given. An empty queue yields no file instead of waiting for one.
    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList) override
    {
        if (next.empty())
            co_return std::nullopt;
        // Copied before pop_front(), which destroys the element that front() refers to.
        PickedImageFile file = next.front();
        next.pop_front();
        co_return file;
    }
};

// The colour sets the pictures apart in the screenshots: the uploaded photo is reddish, the one
// from the camera blue.
QByteArray photoBytes(QColor color)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(220, 140, 200, 200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Font sizes and positions are fractions of the page, because the writer's coordinates are fine
// device units in which a fixed pixel size would come out tiny.
QByteArray pdfBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    // Text down the whole page, so that the tile's middle part of the first page shows some.
    const QRect page = painter.viewport();
    QFont font = painter.font();
    font.setPixelSize(page.width() / 18);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, page.width(), page.height() / 8), Qt::AlignCenter, u"Befund"_s);
    font.setPixelSize(page.width() / 40);
    painter.setFont(font);
    // The lines start at 1/6 of the page height and take 1/32 each, so 24 of them end at about 92
    // percent and stay on the page.
    for (int line = 0; line < 24; ++line)
        painter.drawText(QRect(page.width() / 10, page.height() / 6 + line * page.height() / 32, page.width() * 8 / 10,
                               page.height() / 32),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         u"Kniegelenk rechts: freie Beweglichkeit, kein Erguss, Bandapparat stabil."_s);
    // Ending the painter completes the PDF; the bytes are not a whole document before that.
    painter.end();
    return bytes;
}

// A camera whose view is one shutter button delivering a fixed picture.
CameraViewSource standInCamera()
{
    return {.views = [](bool video, std::function<void(CameraCapture)> deliver) -> QWidget* {
        auto* button = new QPushButton(u"Auslösen"_s);
        // The test finds the button in the window by this name.
        button->setObjectName(u"StandInShutter"_s);
        // Both values are captured by copy, since the click comes long after this function has
        // returned. With the button as context, the connection ends when the button is destroyed.
        QObject::connect(button, &QPushButton::clicked, button, [deliver, video] {
            CameraCapture capture{.bytes = photoBytes(QColor(40, 90, 160))};
            // A video capture differs by its extension alone; its bytes are the same JPEG. The
            // test below takes a photo.
            if (video)
                capture.videoExtension = u"mp4"_s;
            deliver(capture);
        });
        return button;
    }};
}

// Selects by label, so the test does not depend on the order of the tabs. An unknown label gives
// false and leaves the page as it was.
bool selectTab(DemoPracticeProgram& world, PatientDetailScreen* page, const QString& label)
{
    const int index = int(page->tabLabels().indexOf(label));
    if (index < 0)
        return false;
    page->selectTab(index);
    world.settle();
    return true;
}

// Lets real time pass for the media player while the program's virtual time goes on.
bool waitReal(DemoPracticeProgram& world, const std::function<bool()>& done, int milliseconds = 20000)
{
    // The condition is polled while the real event loop runs, and each poll also moves the
    // program's own time on a little. The result is false if the condition is still unmet at the
    // timeout.
    return QTest::qWaitFor(
        [&] {
            world.settle(1);
            return done();
        },
        milliseconds);
}

} // namespace

TEST(PatientMediaProgram, UploadTilesViewerCameraAndScanner)
{
    const QByteArray clip = media_test::generatedClip();
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 with x264enc and mp4mux is needed";
    DemoPracticeProgram world(QSize(1400, 900));
    auto files = std::make_shared<QueuedFiles>();
    getIt().registerSingleton<FilePicker>(files);
    getIt().registerSingleton<CameraViewSource>(std::make_shared<CameraViewSource>(standInCamera()));

    ASSERT_TRUE(world.openTab(u"Patienten"_s));
    PatientsScreen* patients = world.shown<PatientsScreen>();
    ASSERT_NE(patients, nullptr);
    tapFirstRow(world, patients->table());
    auto* page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(selectTab(world, page, u"Bilder / Videos / Dokumente"_s));
    EXPECT_EQ(page->actionLabels(), (QStringList{u"Fotografieren"_s, u"Filmen"_s, u"Hochladen"_s}));
    ASSERT_NE(page->imagesTab(), nullptr);

    // Three clicks on "Hochladen" take these from the front in this order: JPEG, MP4, PDF.
    files->next = {PickedImageFile{u"Knie.jpg"_s, photoBytes(QColor(200, 80, 60))},
                   PickedImageFile{u"Gangbild.mp4"_s, clip}, PickedImageFile{u"Befund.pdf"_s, pdfBytes()}};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(clickLabel(world, page, u"Hochladen"_s));
    world.settle();
    patient_detail::ImagesTab* tab = page->imagesTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->shownItems().size(), 3u);
    ASSERT_NE(tab->section(), nullptr);
    ASSERT_NE(tab->section()->grid(), nullptr);
    // Thumbnails may arrive after the items do. The result of the wait is not checked here,
    // because the loop below names each tile that is still without a picture.
    waitReal(world, [&] {
        for (int i = 0; i < tab->section()->grid()->count(); ++i) {
            if (tab->section()->grid()->thumbnailOf(i).isNull())
                return false;
        }
        return true;
    }, 10000);
    for (int i = 0; i < tab->section()->grid()->count(); ++i)
        EXPECT_FALSE(tab->section()->grid()->thumbnailOf(i).isNull()) << "tile " << i << ": a picture, frame or first page";
    world.save(u"patient_media_tiles.png"_s);

    tab->setTileView(false);
    world.settle();
    ASSERT_NE(tab->table(), nullptr);
    EXPECT_EQ(tab->table()->model()->rowCount(), 3);
    world.save(u"patient_media_list.png"_s);
    // The tiles must be back before a tile can be tapped further down.
    tab->setTileView(true);
    world.settle();

    // The video is searched for, as the order of the items need not be the order of upload. The
    // index is then used for the grid too, which shows the items in the same order.
    int video = -1;
    for (int i = 0; i < int(tab->shownItems().size()); ++i) {
        if (tab->shownItems()[size_t(i)].isVideo())
            video = i;
    }
    ASSERT_GE(video, 0);
    tab->section()->grid()->tapTile(video);
    world.settle();
    auto* viewer = world.top<PatientImageViewerScreen>();
    ASSERT_NE(viewer, nullptr) << "the viewer, not a placeholder";
    EXPECT_TRUE(viewer->titleText().startsWith(u"Video "_s)) << viewer->titleText().toStdString();
    auto* player = viewer->findChild<VideoPlayerItem*>();
    ASSERT_NE(player, nullptr);
    // Waiting for an error as well ends the wait at once when the clip cannot be played; the next
    // check then tells the two outcomes apart.
    ASSERT_TRUE(waitReal(world, [&] { return player->isReady() || player->hasError(); }));
    ASSERT_FALSE(player->hasError());
    player->togglePlayback();
    // Playing alone is not enough: the screenshot needs a decoded frame.
    ASSERT_TRUE(waitReal(world, [&] { return player->isPlaying() && !player->currentFrame().isNull(); }));
    world.save(u"patient_media_viewer_video.png"_s);
    world.router().pop();
    world.settle();

    // The page is looked up again after leaving the viewer, which also proves that the program is
    // back on the patient.
    page = world.top<PatientDetailScreen>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clickLabel(world, page, u"Fotografieren"_s));
    // Searched from the window and not from the page, so it does not matter where the camera view
    // was put.
    auto* shutter = world.root.window()->findChild<QPushButton*>(u"StandInShutter"_s);
    ASSERT_NE(shutter, nullptr);
    shutter->click();
    world.settle();
    ASSERT_NE(page->imagesTab(), nullptr);
    // The three uploads and the new photo.
    EXPECT_EQ(page->imagesTab()->shownItems().size(), 4u);

    // The scanner is reached through the editor, so the steps have to follow this order: master
    // data tab, edit, scan.
    ASSERT_TRUE(selectTab(world, page, u"Stammdaten"_s));
    ASSERT_TRUE(clickLabel(world, page, u"Bearbeiten"_s));
    ASSERT_TRUE(clickLabel(world, page, u"Scannen"_s));
    auto* scanner = world.root.window()->findChild<PatientScannerScanner*>();
    ASSERT_NE(scanner, nullptr);
    // Nothing has been captured yet, so opening the scanner must not start an analysis.
    EXPECT_FALSE(scanner->isAnalysing());
    ASSERT_NE(scanner->captureTabs(), nullptr);
    world.save(u"patient_scanner_dialog.png"_s);
}
