// The media tab, the capture tabs and the viewer's widgets offscreen: what the tab shows for a search, a
// kind and a width; which capture sources are offered and what is remembered; the upload button's and the
// scanner's failures; the progress bar's seeking.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QCoro/QCoroTimer>

#include "app/ui/office/screens/patients/detail/media/images_tab.h"
#include "app/ui/office/screens/shared/patient_images_section.h"
#include "app/ui/office/screens/patients/viewer/rounded_video_progress.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/capture/camera_image_upload_button.h"
#include "app/ui/shared/views/capture/capture_tabs.h"
#include "app/ui/shared/views/capture/scanner_capture_view.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "app/ui/shared/views/pdf/pdf_thumbnail.h"
#include "platform/prefs/in_memory_preferences.h"
#include "app/data/crypto/storage_crypto.h"
#include "tests/app/patients/record/patient_record_media_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/coloured_pages_pdf.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace patient_detail;
using lumrik::test::KitWindow;

namespace {

// Builds a row for patient 7 in memory only. The URL and creation time are the same for each item,
// so items differ by id, title, path and media type alone. A test that needs a loadable file must
// overwrite imageUrl afterwards.
PatientImage item(qint64 id, std::optional<QString> title, const QString& path, const QString& mediaType = u"image"_s)
{
    PatientImage image;
    image.id = id;
    image.patientId = 7;
    image.title = std::move(title);
    image.imagePath = path;
    image.imageUrl = u"data:,x"_s;
    image.mediaType = mediaType;
    image.createdAt = DateTime::local(2025, 3, 3, 10);
    return image;
}

std::vector<PatientImage> sampleMedia()
{
    // The order counts: the tests expect names in this order and positions in this list. Item 5
    // carries the default media type "image" but a .mov path, and the tests expect it among the
    // videos, so the stored type alone does not decide the kind. Items 2 and 4 have no title and
    // bring out the fallback texts.
    return {item(1, u"Knie Röntgen"_s, u"p/1.jpg"_s), item(2, std::nullopt, u"p/2.jpg"_s),
            item(3, u"Gangbild"_s, u"p/3.mp4"_s, u"video"_s), item(4, std::nullopt, u"p/4.pdf"_s, u"document"_s),
            item(5, u"KNIEBEUGE"_s, u"p/5.mov"_s)};
}

// Compares items by the text the list would show, so an untitled image appears as "Ohne Titel" and
// an untitled document as "Dokument".
QStringList titles(const std::vector<PatientImage>& items)
{
    QStringList names;
    for (const PatientImage& image : items)
        names << mediaListTitle(image);
    return names;
}

// Wraps an in-memory store and counts what goes through write(). Calls to remove() and clear() are
// passed on uncounted, so the counter answers only whether a value was saved, and how often.
class CountingPreferences final : public Preferences {
public:
    InMemoryPreferences inner;
    int writes = 0;
    void remove(const QString& key) override { inner.remove(key); }
    bool contains(const QString& key) const override { return inner.contains(key); }
    void clear() override { inner.clear(); }
    QStringList keys() const override { return inner.keys(); }

protected:
    std::optional<QVariant> read(const QString& key) const override
    {
        // Values are kept as text, so a number or flag written through write() comes back as a
        // string. A missing key stays nullopt and does not turn into an empty value.
        const std::optional<QString> text = inner.getString(key);
        return text ? std::optional<QVariant>(*text) : std::nullopt;
    }
    void write(const QString& key, const QVariant& value) override
    {
        ++writes;
        inner.setString(key, value.toString());
    }
};

// A scanner that lists what the test sets and scans what it sets.
class FakeScanner final : public ScannerService {
public:
    FakeScanner() : ScannerService(nullptr) {}
    QList<ScannerDevice> devices{{u"test:0"_s, u"Testscanner"_s}};
    std::optional<QByteArray> page;
    std::optional<QString> failure;

    QCoro::Task<QList<ScannerDevice>> listDevices() override { co_return QList<ScannerDevice>(devices); }
    // A set failure wins over a set page, so a test must reset it before it can expect a scan to
    // succeed. With neither set, the result is nullopt: the scanner ran but gave no picture. The
    // exception is thrown inside the coroutine and reaches the caller when the task is awaited.
    QCoro::Task<std::optional<QByteArray>> scan(QString) override
    {
        if (failure)
            throw ScannerException(*failure);
        co_return std::optional<QByteArray>(page);
    }
};

// Finishes without suspending. It serves where a callback only has to exist, because its presence
// is what makes a tab appear.
QCoro::Task<void> nothing()
{
    co_return;
}

// Takes a pointer so that a test can change the picked file between two presses of the same
// button. The pointed-to optional must outlive the task.
QCoro::Task<std::optional<QByteArray>> pickedFile(const std::optional<QByteArray>* picked)
{
    co_return *picked;
}

// Suspends once, as a real card read does.
QCoro::Task<void> briefly()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

} // namespace

TEST(PatientMediaTab, SearchAndKindsFilterTheItems)
{
    // An empty set of kinds means no restriction, and search and kinds must both match. The search
    // is trimmed and ignores case: " knie " finds items 1 and 5. In the fourth case the only
    // document has no title, so "knie" leaves nothing, even though other kinds would match.
    const struct {
        const char* name;
        QString search;
        std::set<MediaKind> kinds;
        QStringList want;
    } cases[] = {
        {"everything", u""_s, {}, {u"Knie Röntgen"_s, u"Ohne Titel"_s, u"Gangbild"_s, u"Dokument"_s, u"KNIEBEUGE"_s}},
        {"lower-case search finds capitals, never untitled", u" knie "_s, {}, {u"Knie Röntgen"_s, u"KNIEBEUGE"_s}},
        {"videos only", u""_s, {MediaKind::video}, {u"Gangbild"_s, u"KNIEBEUGE"_s}},
        {"documents and a search", u"knie"_s, {MediaKind::document}, {}},
        {"images and documents", u""_s, {MediaKind::image, MediaKind::document},
         {u"Knie Röntgen"_s, u"Ohne Titel"_s, u"Dokument"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(filterMedia(sampleMedia(), c.search, c.kinds)), c.want);
    }
}

TEST(PatientMediaTab, ShowsTilesOrAListAndTheEmptyText)
{
    KitWindow window(650, 800);
    std::vector<int> opened;
    auto* tab = window.add(new ImagesTab({.open = [&](const PatientImage&, int index) { opened.push_back(index); }}));
    tab->setValues({.patientId = 7, .images = sampleMedia()});
    window.show();
    ASSERT_TRUE(tab->section());
    ASSERT_TRUE(tab->section()->grid());
    // The grid itself 650 wide: the tab's margins and the card's padding come on top of it.
    const int chrome = 650 - tab->section()->grid()->width();
    window.window.resize(650 + chrome, 800);
    KitWindow::settle();
    ASSERT_EQ(tab->section()->grid()->width(), 650);
    EXPECT_EQ(tab->section()->grid()->columns(), 3);
    EXPECT_EQ(tab->viewLabel(), u"Kacheln"_s);
    EXPECT_EQ(tab->viewToolTip(), u"Zur Listenansicht wechseln"_s);

    // Both filters apply together: the videos are items 3 and 5, and "beuge" leaves only
    // KNIEBEUGE. It is shown at place 0 but sits at index 4 of the full list, and open must report
    // the latter so that a viewer can page through all items.
    tab->setKindSelected(MediaKind::video, true);
    tab->searchText().setText(u"beuge"_s);
    KitWindow::settle();
    ASSERT_EQ(tab->shownItems().size(), 1u);
    tab->section()->grid()->tapTile(0);
    EXPECT_EQ(opened, std::vector<int>{4}) << "the place among all items";

    tab->setTileView(false);
    // Only the search is cleared. The video filter stays on across the change of view, so the
    // table has two rows, Gangbild and KNIEBEUGE.
    tab->searchText().setText(QString());
    KitWindow::settle();
    EXPECT_EQ(tab->viewToolTip(), u"Zur Kachelansicht wechseln"_s);
    ASSERT_TRUE(tab->table());
    EXPECT_EQ(tab->table()->model()->rowCount(), 2);
    EXPECT_TRUE(tab->table()->isColumnHidden(2)) << "no date column below 700";

    tab->searchText().setText(u"nichts dergleichen"_s);
    KitWindow::settle();
    EXPECT_EQ(tab->emptyText(), u"Keine Medien gefunden."_s);
}

TEST(PatientMediaTiles, ADocumentTileShowsItsFirstPageOnceInView)
{
    // The thumbnail cache and the bound storage client outlive a single test. The cache is emptied
    // before and after, and the former client is bound again at the end, so that neither pages nor
    // a client of this world leak into other tests.
    PdfThumbnail::clearCache();
    patient_record_test::MediaRecordWorld world;
    const std::shared_ptr<BackendClient> boundBefore = boundStorageUrlClient();
    bindStorageUrlClient(world.client);
    // Counts downloads in the world's request log from its last clearing. Later checks compare two
    // such counts, so the log must not be cleared between them.
    const auto downloads = [&] {
        int count = 0;
        for (const LoggedRequest& request : world.controls.requests())
            count += request.kind == RequestKind::Storage && request.operation == u"download" ? 1 : 0;
        return count;
    };
    const QByteArray pdf = colouredPagesPdf({Qt::red, Qt::blue});
    // The first tile's file is no PDF; twelve tiles in two columns reach far below the view.
    std::vector<PatientImage> items;
    for (int i = 0; i < 12; ++i) {
        const QString path = u"patients/1/7/doc%1.pdf"_s.arg(i);
        const QByteArray bytes = i == 0 ? QByteArray("kein PDF") : pdf;
        world.await(world.client->upload(u"images"_s, path, bytesForUpload(u"images"_s, path, bytes), UploadOptions{}));
        PatientImage document = item(i + 1, std::nullopt, path, u"document"_s);
        // item() sets only a data: URL, so the document must be pointed at the object just
        // uploaded, or its tile would have nothing in storage to load.
        document.imageUrl = world.client->publicUrl(u"images"_s, path);
        items.push_back(document);
    }
    // Drops the requests of the setup, so that what is counted from here on comes from the
    // widgets.
    world.controls.clearRequests();
    KitWindow window(420, 360);
    auto* scroll = window.add(new QScrollArea);
    // Lets the section follow the width of the viewport. In this narrow window that gives the two
    // columns the test relies on.
    scroll->setWidgetResizable(true);
    auto* section = new PatientImagesSection(7, items, false, false, {});
    scroll->setWidget(section);
    // Window events and backend work feed each other: a tile in view starts a load, the world
    // answers it, and the result needs the event loop again to arrive. Several alternating rounds
    // let such chains run to their end.
    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            KitWindow::settle();
            world.settleAll();
        }
    };
    window.show();
    settle();
    PatientImageGrid* grid = section->grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columns(), 2);

    // Only bounds are checked, since the exact number depends on how many rows fit the view. At
    // least the first row of two must load, and fewer than all twelve.
    const int loadedInView = downloads();
    EXPECT_GE(loadedInView, 2);
    EXPECT_LT(loadedInView, 12) << "tiles out of view load nothing";
    EXPECT_TRUE(grid->thumbnailOf(11).isNull());
    EXPECT_TRUE(grid->thumbnailOf(0).isNull()) << "no PDF: the symbol stays";
    ASSERT_FALSE(grid->thumbnailOf(1).isNull());
    // Grabbing single tiles paints no others.
    const QImage page = grid->grab(grid->tileRect(1)).toImage();
    EXPECT_EQ(page.pixelColor(page.rect().center()), QColor(Qt::red)) << "the first page, not the second";
    const QImage symbol = grid->grab(grid->tileRect(0)).toImage();
    EXPECT_NE(symbol.pixelColor(12, 12), QColor(Qt::white)) << "the tinted box";

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    EXPECT_FALSE(grid->thumbnailOf(11).isNull()) << "loaded once scrolled into view";

    // A grid built anew (another filter) takes the pages from the cache.
    const int before = downloads();
    auto* again = new PatientImagesSection(7, items, false, false, {});
    // The scroll area deletes its previous widget when it is given a new one. From here on section
    // and grid are dangling, and only again may be used.
    scroll->setWidget(again);
    settle();
    ASSERT_NE(again->grid(), nullptr);
    EXPECT_FALSE(again->grid()->thumbnailOf(1).isNull());
    EXPECT_LE(downloads() - before, 1) << "only the broken file is asked for again";

    bindStorageUrlClient(boundBefore);
    PdfThumbnail::clearCache();
}

TEST(CaptureTabsView, OffersTheSourcesThereAre)
{
    // A camera tab needs at least one listed camera, while the card and upload tabs need their
    // callbacks. The scanner is expected in each case. The order in want is the order of the tabs,
    // and a single source gets no tab bar.
    const struct {
        const char* name;
        QStringList cameras;
        bool card;
        bool pickFile;
        std::vector<CaptureSource> want;
        bool tabBar;
    } cases[] = {
        {"everything", {u"Kamera"_s}, true, true,
         {CaptureSource::camera, CaptureSource::scanner, CaptureSource::card, CaptureSource::upload}, true},
        {"no camera, no Fotografieren", {}, true, false, {CaptureSource::scanner, CaptureSource::card}, true},
        {"scanner alone, no tab bar", {}, false, false, {CaptureSource::scanner}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window;
        CaptureTabsSettings settings;
        settings.onImage = [](QByteArray) {};
        if (c.card)
            settings.onCardRead = [] { return nothing(); };
        if (c.pickFile)
            settings.onPickFile = [] { return nothing(); };
        CaptureTabsDependencies dependencies;
        dependencies.listCameras = [cameras = c.cameras] { return cameras; };
        dependencies.scanner = std::make_shared<FakeScanner>();
        // A plain widget stands in for the camera view, so no capture device is opened. Its image
        // callback is dropped, as no picture is taken here.
        dependencies.makeCameraView = [](std::function<void(QByteArray)>) { return new QWidget; };
        auto* tabs = window.add(new CaptureTabs(std::move(settings), std::move(dependencies)));
        window.show();
        EXPECT_EQ(tabs->sources(), c.want);
        EXPECT_EQ(tabs->tabBar() != nullptr, c.tabBar);
    }
}

TEST(CaptureTabsView, RemembersTheSettledTabOnce)
{
    auto preferences = std::make_shared<CountingPreferences>();
    preferences->setString(CaptureTabs::kPreferenceKey, u"card"_s);
    // Storing the starting value counts as a write too, so the counter is reset before the widgets
    // are built.
    preferences->writes = 0;
    const auto make = [&](bool card) {
        CaptureTabsSettings settings;
        settings.onImage = [](QByteArray) {};
        if (card)
            settings.onCardRead = [] { return nothing(); };
        CaptureTabsDependencies dependencies;
        dependencies.listCameras = [] { return QStringList{u"Kamera"_s}; };
        dependencies.preferences = preferences;
        dependencies.scanner = std::make_shared<FakeScanner>();
        dependencies.makeCameraView = [](std::function<void(QByteArray)>) { return new QWidget; };
        return new CaptureTabs(std::move(settings), std::move(dependencies));
    };
    {
        KitWindow window;
        // The stored choice is "card", but without a card callback there is no such tab, so the
        // first source is taken. The inner scope closes this window before the next one opens on
        // the same preferences.
        auto* tabs = window.add(make(false));
        window.show();
        EXPECT_EQ(tabs->currentSource(), CaptureSource::camera) << "no card tab: the first";
    }
    KitWindow window;
    auto* tabs = window.add(make(true));
    window.show();
    EXPECT_EQ(tabs->currentSource(), CaptureSource::card);
    // Covers both windows: neither the fallback to the camera nor the restoring of the card tab
    // was saved. Had the fallback been written, the second window would have opened on the camera.
    EXPECT_EQ(preferences->writes, 0);
    tabs->selectSource(CaptureSource::scanner);
    KitWindow::settle();
    EXPECT_EQ(preferences->writes, 1);
    EXPECT_EQ(preferences->getString(CaptureTabs::kPreferenceKey), u"scanner"_s);
    // Choosing the tab that is already current must not write again, so the count stays at 1.
    tabs->selectSource(CaptureSource::scanner);
    EXPECT_EQ(preferences->writes, 1);
}

TEST(CaptureTabsView, TheCardButtonRunsItsActionOnceAtATime)
{
    KitWindow window;
    int runs = 0;
    auto* pane = window.add(new CaptureActionPane(Symbol{0xE870}, u"Karte"_s, u"Karte einlesen"_s, u"Karte wird gelesen…"_s,
                                                  [&]() -> QCoro::Task<void> {
                                                      // Counts when the action starts, not when it ends.
                                                      // The lambda is no coroutine itself: it counts and
                                                      // hands on the task of briefly(), so its captures
                                                      // are not needed once it has returned.
                                                      ++runs;
                                                      return briefly();
                                                  }));
    window.show();
    // QCoro tasks start running when they are created. The first press therefore reaches the sleep
    // inside the action before the second one is made, and the second finds the pane busy and must
    // not start the action again.
    QCoro::Task<void> first = pane->press();
    QCoro::Task<void> second = pane->press();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(pane->isBusy());
    EXPECT_EQ(pane->button()->text(), u"Karte einlesen"_s);
}

TEST(CaptureTabsView, UploadButtonAndScannerFailures)
{
    const auto toasts = std::make_shared<FakeToastService>();
    std::vector<QByteArray> delivered;
    KitWindow window;
    // The header marks the bytes as a PDF, but no page can be read from them. This leads to the
    // message about PDFs and not to the general one.
    std::optional<QByteArray> picked = QByteArray("%PDF-1.4 kaputt");
    auto* upload = window.add(new CameraImageUploadButton(
        [&](QByteArray image) { delivered.push_back(image); }, toasts,
        [&picked] { return pickedFile(&picked); }));
    auto scanner = std::make_shared<FakeScanner>();
    auto* scanView = window.add(new ScannerCaptureView([&](QByteArray image) { delivered.push_back(image); }, scanner));
    window.show();

    QCoro::waitFor(upload->press());
    EXPECT_EQ(toasts->shown, std::vector<QString>{u"error: Das PDF konnte nicht gelesen werden. Bitte als Bild hochladen."_s});
    // An empty array is not the same as nullopt: a file was picked, but it has no content, and
    // that is reported as unreadable.
    picked = QByteArray();
    QCoro::waitFor(upload->press());
    EXPECT_EQ(toasts->shown.back(), u"error: Datei konnte nicht gelesen werden."_s);
    // The first three bytes are the JPEG signature, and what follows is no picture, yet it is
    // delivered. The space after the last \xFF is needed: without it the "b" would be read as part
    // of the hex escape.
    picked = QByteArray("\xFF\xD8\xFF bild");
    QCoro::waitFor(upload->press());
    ASSERT_EQ(delivered.size(), 1u) << "an image goes on unchanged";
    EXPECT_FALSE(upload->isBusy());

    // Gives the scanner view time to list its devices and preselect the first, so that the scans
    // below have a device to use.
    KitWindow::settle();
    ASSERT_EQ(scanView->selectedId(), u"test:0"_s);
    QCoro::waitFor(scanView->scan());
    EXPECT_EQ(scanView->errorText(), u"Es wurde kein Bild gescannt."_s);
    scanner->failure = u"Papierstau"_s;
    QCoro::waitFor(scanView->scan());
    EXPECT_EQ(scanView->errorText(), u"Papierstau"_s);
    // The failure must go first, as the fake scanner throws before it looks at the page. A
    // successful scan also clears the earlier error text. The two deliveries counted are one from
    // the upload button and one from the scanner.
    scanner->failure.reset();
    scanner->page = QByteArray("scan");
    QCoro::waitFor(scanView->scan());
    EXPECT_FALSE(scanView->errorText());
    EXPECT_EQ(delivered.size(), 2u);
}

TEST(RoundedVideoProgressBar, ATapOrADragSeeksToItsFraction)
{
    qint64 position = 0;
    KitWindow window(400, 100);
    // The bar reads and seeks the same variable, so a seek shows up in the played fraction just as
    // it would with a real player.
    auto* bar = window.add(new RoundedVideoProgress({.position = [&] { return position; },
                                                     .duration = [] { return qint64(2000); },
                                                     .seek = [&](qint64 to) { position = to; }}));
    bar->setFixedWidth(400);
    window.show();
    // 300 of 400 pixels is three quarters, and three quarters of 2000 is 1500.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(300, bar->height() / 2));
    EXPECT_EQ(position, 1500);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, bar->height() / 2));
    // A move during a drag carries no button of its own, only the held left one in the button
    // state. The event is sent straight to the bar with x = 900, well outside its 400 pixels, and
    // the position must stop at 2000 and not go on to 4500.
    QMouseEvent drag(QEvent::MouseMove, QPointF(900, bar->height() / 2.0), bar->mapToGlobal(QPointF(900, 5)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &drag);
    EXPECT_EQ(position, 2000) << "beyond the bar: the end";
    EXPECT_DOUBLE_EQ(bar->playedFraction(), 1.0);
}

TEST(CaptureTabsView, WithoutACameraTheUploadButtonBecomesAFileTab)
{
    const auto toasts = std::make_shared<FakeToastService>();
    std::vector<QByteArray> delivered;
    std::optional<QByteArray> picked;
    const auto make = [&](QStringList cameras, bool uploadButton) {
        CaptureTabsSettings settings;
        settings.onImage = [&](QByteArray image) { delivered.push_back(image); };
        settings.showUploadButton = uploadButton;
        CaptureTabsDependencies dependencies;
        // Captured by value, because the parameter ends with make() while the widget keeps the
        // callback. The picked file is captured by reference instead, so that each press sees the
        // file set last.
        dependencies.listCameras = [cameras] { return cameras; };
        dependencies.scanner = std::make_shared<FakeScanner>();
        dependencies.makeCameraView = [](std::function<void(QByteArray)>) { return new QWidget; };
        dependencies.pickFile = [&picked] { return pickedFile(&picked); };
        dependencies.toasts = toasts;
        return new CaptureTabs(std::move(settings), std::move(dependencies));
    };
    // Asking for the upload button adds an upload tab only when there is no camera. With a camera
    // no extra source is listed.
    const struct {
        const char* name;
        QStringList cameras;
        bool uploadButton;
        std::vector<CaptureSource> want;
    } cases[] = {
        {"no camera, upload asked", {}, true, {CaptureSource::scanner, CaptureSource::upload}},
        {"camera: the button sits on it", {u"Kamera"_s}, true, {CaptureSource::camera, CaptureSource::scanner}},
        {"no camera, no upload asked", {}, false, {CaptureSource::scanner}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window;
        auto* tabs = window.add(make(c.cameras, c.uploadButton));
        window.show();
        EXPECT_EQ(tabs->sources(), c.want);
    }

    KitWindow window;
    auto* tabs = window.add(make({}, true));
    window.show();
    ASSERT_NE(tabs->tabBar(), nullptr);
    // Without a camera the sources are scanner and upload, so the upload tab has index 1.
    EXPECT_EQ(tabs->tabBar()->tabText(1), u"Hochladen"_s);
    auto* pane = qobject_cast<CaptureActionPane*>(tabs->viewFor(CaptureSource::upload));
    ASSERT_NE(pane, nullptr);

    QImage png(30, 20, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    // Encodes a real PNG in memory, so the comparison below can show that the picked bytes were
    // passed on without being encoded again.
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    picked = pngBytes;
    QCoro::waitFor(pane->press());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered.back(), pngBytes) << "a picked image goes on as it is";

    picked = colouredPagesPdf({Qt::blue, Qt::green});
    QCoro::waitFor(pane->press());
    ASSERT_EQ(delivered.size(), 2u);
    const QImage page = QImage::fromData(delivered.back());
    ASSERT_FALSE(page.isNull()) << "a PDF goes on as its first page";
    // The PDF's pages are blue and then green, so much blue and little green in the middle means
    // the first page. Limits are used in place of an exact colour to leave room for small shifts
    // from rendering and encoding.
    const QColor middle = page.pixelColor(page.width() / 2, page.height() / 2);
    EXPECT_GT(middle.blue(), 200);
    EXPECT_LT(middle.green(), 100);

    // Nothing is delivered for an unreadable PDF: the count stays at 2, the user gets a message,
    // and the pane is ready for another press.
    picked = QByteArray("%PDF-1.4 kaputt");
    QCoro::waitFor(pane->press());
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(toasts->shown.back(), u"error: Das PDF konnte nicht gelesen werden. Bitte als Bild hochladen."_s);
    EXPECT_FALSE(pane->isBusy());
}
