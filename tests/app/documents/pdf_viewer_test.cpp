// The viewer of stored PDFs and the first-page thumbnail, on the embedded backend's storage: what they
// show, the actions of the viewer, the thumbnail's process-wide pictures.

#include <gtest/gtest.h>

#include "app/data/crypto/file_crypto.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/pdf/pdf_thumbnail.h"
#include "app/ui/shared/views/pdf/pdf_viewer_screen.h"
#include "tests/app/documents/documents_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using documents_test::RecordingPdfOutput;
using documents_test::StorageWorld;
using documents_test::colouredPagesPdf;
using lumrik::test::KitWindow;

namespace {

const QString kPatientPdf = u"patients/1/2/befund.pdf"_s;

struct ViewerWorld : StorageWorld {
    std::shared_ptr<RecordingPdfOutput> output = std::make_shared<RecordingPdfOutput>();
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    KitWindow window{1280, 800};
    // A plain pointer that dangles once a test deletes the screen; settle() does not touch it, so
    // settling stays possible afterwards.
    PdfViewerScreen* screen = nullptr;
    // Kept here as well, so that work the screen started can end after the screen went.
    std::shared_ptr<PdfViewerViewModel> viewModel;
    // Counts how often the screen asked to be closed. The callback does nothing else, so the
    // widget stays in place after such a request and can still be examined.
    int pops = 0;

    // The screen as it is right after construction, its document still loading.
    PdfViewerScreen* create(const QString& url, const QString& title, std::function<void()> onRename = {},
                            std::function<QCoro::Task<bool>()> onDelete = {})
    {
        // The callbacks are moved into the view model; an empty one means that the action is not
        // offered.
        viewModel = std::make_shared<PdfViewerViewModel>(
            PdfViewerViewModel::Dependencies{client, output, toasts},
            PdfViewerViewModel::Document{url, title, std::move(onRename), std::move(onDelete)});
        screen = window.add(new PdfViewerScreen(viewModel));
        screen->setPop([this] { ++pops; });
        window.show();
        return screen;
    }

    // Loads the document to its end, unlike create(), so results and errors can be read at once.
    PdfViewerScreen* open(const QString& url, const QString& title, std::function<void()> onRename = {},
                          std::function<QCoro::Task<bool>()> onDelete = {})
    {
        create(url, title, std::move(onRename), std::move(onDelete));
        settle();
        return screen;
    }

    // Passes 20 steps of 100 ms, two virtual seconds in all, which outlasts the one-second
    // deletion and the 200 ms download used below. Events are processed before each step because a
    // continuation may have to run before it sets its next timer; the last round handles what the
    // final step woke.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            KitWindow::settle();
            scheduler.advance(std::chrono::milliseconds(100));
        }
        KitWindow::settle();
    }
};

// Completes without waiting. The value is a parameter, so it is copied into the coroutine's frame;
// a lambda that was itself a coroutine would lose its captures once the lambda object was gone.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

// Completes only when the scheduler has been advanced by the wait. The scheduler is held by
// reference and has to outlive the task.
QCoro::Task<bool> answerAfter(Scheduler& scheduler, Scheduler::Duration wait, bool value)
{
    co_await scheduler.delay(wait);
    co_return value;
}

} // namespace

TEST(PdfViewer, ShowsTheDecryptedPagesAtMost900PixelsWide)
{
    ViewerWorld world;
    const QString url = world.store(u"images"_s, kPatientPdf, colouredPagesPdf({Qt::red, Qt::blue}));
    // Checked first, since the pages shown below prove decryption only if the stored bytes are
    // really encrypted.
    ASSERT_TRUE(FileCrypto::isEncrypted(world.await(world.client->download(u"images"_s, kPatientPdf))))
        << "stored encrypted";
    PdfViewerScreen* screen = world.open(url, u"Befund"_s);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->errorText(), QString());
    EXPECT_EQ(screen->shownPageCount(), 2);
    // The window is 1280 wide, so it is the limit and not the window that decides the width here.
    EXPECT_NEAR(screen->shownPageWidth(), PdfViewerScreen::kMaxPageWidth, 1);
    EXPECT_EQ(screen->detail()->id(), u"pdf_viewer_"_s + url);
    EXPECT_EQ(screen->detail()->title(), u"Befund"_s);

    // 700 is below the limit, so now the window has to decide.
    world.window.window.resize(700, 800);
    world.settle();
    EXPECT_LT(screen->shownPageWidth(), 700) << "narrower windows fit the page to their width";
}

// Two failures at different stages: a URL that cannot be parsed ends before any download, while a
// readable file with the wrong content fails only after its bytes have arrived.
TEST(PdfViewer, AnUnusableUrlOrNonPdfBytesShowTheError)
{
    ViewerWorld world;
    PdfViewerScreen* screen = world.open(u"https://example.de/storage/v1/images/x.pdf"_s, u"Befund"_s);
    EXPECT_EQ(screen->shownPageCount(), 0);
    EXPECT_EQ(screen->errorText(), u"Could not parse Supabase storage URL: https://example.de/storage/v1/images/x.pdf"_s);
    EXPECT_EQ(world.downloads(), 0);

    ViewerWorld other;
    const QString html = other.store(u"images"_s, kPatientPdf, "<html>kein PDF</html>");
    PdfViewerScreen* broken = other.open(html, u"Befund"_s);
    EXPECT_EQ(broken->errorText(), u"Das Dokument ist kein gültiges PDF."_s);
    // Printing after a failed load has to answer with a message of its own and must not reach the
    // output.
    broken->print();
    other.settle();
    EXPECT_TRUE(other.output->calls.empty()) << "nothing to print";
    ASSERT_EQ(other.toasts->shown.size(), 1u);
    EXPECT_EQ(other.toasts->shown[0], u"error: Das Dokument ist kein gültiges PDF und kann nicht gedruckt werden."_s);
}

// The slash in the title would separate folders in a file name, so "A/B" has to become "A-B.pdf"
// for both actions. Settling between them fixes the order of the recorded calls.
TEST(PdfViewer, DownloadAndPrintUseTheTitleAsFileName)
{
    ViewerWorld world;
    const QByteArray pdf = colouredPagesPdf({Qt::white});
    const QString url = world.store(u"images"_s, kPatientPdf, pdf);
    PdfViewerScreen* screen = world.open(url, u"A/B"_s);
    screen->download();
    world.settle();
    screen->print();
    world.settle();
    ASSERT_EQ(world.output->calls.size(), 2u);
    EXPECT_EQ(world.output->calls[0].kind, u"save"_s);
    EXPECT_EQ(world.output->calls[0].title, u"Dokument speichern"_s);
    EXPECT_EQ(world.output->calls[0].name, u"A-B.pdf"_s);
    EXPECT_EQ(world.output->calls[0].extensions, QStringList{u"pdf"_s});
    EXPECT_EQ(world.output->calls[0].bytes, pdf) << "decrypted";
    EXPECT_EQ(world.output->calls[1].kind, u"print"_s);
    EXPECT_EQ(world.output->calls[1].name, u"A-B.pdf"_s);
    EXPECT_TRUE(world.toasts->shown.empty());
}

TEST(PdfViewer, RenameAndDeleteOnlyWithTheirCallbacks)
{
    {
        ViewerWorld world;
        const QString url = world.store(u"images"_s, kPatientPdf, colouredPagesPdf({Qt::white}));
        const DetailScreen::Options& options = world.open(url, u"Befund"_s)->detail()->options();
        QStringList labels;
        // Walks the four button slots in order and keeps the visible ones, so the comparison
        // checks both which actions are offered and their order.
        for (const BarButton* button : {&options.a, &options.b, &options.c, &options.d}) {
            if (BarBottomBlurred::isShown(*button))
                labels << button->label;
        }
        EXPECT_EQ(labels, (QStringList{u"Drucken"_s, u"Herunterladen"_s}));
    }
    // Runs both answers of the owner's callback: it is called once either way, but only true may
    // lead to a close request.
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "kept");
        ViewerWorld world;
        const QString url = world.store(u"images"_s, kPatientPdf, colouredPagesPdf({Qt::white}));
        int renames = 0;
        int deletes = 0;
        PdfViewerScreen* screen = world.open(url, u"Befund"_s, [&renames] { ++renames; }, [&deletes, deleted] {
            ++deletes;
            return answer(deleted);
        });
        const DetailScreen::Options& options = screen->detail()->options();
        EXPECT_EQ(options.c.label, u"Umbenennen"_s);
        EXPECT_EQ(options.d.label, u"Löschen"_s);
        options.c.onPressed();
        options.d.onPressed();
        world.settle();
        EXPECT_EQ(renames, 1);
        EXPECT_EQ(deletes, 1);
        EXPECT_EQ(world.pops, deleted ? 1 : 0) << "closes only after a deletion";
    }
}

// Deletes the screen while a coroutine it started is still waiting, then lets that work finish.
// The view model survives in the world, so the late continuation really runs and has to notice
// that its screen is gone.
TEST(PdfViewer, AScreenClosedWhileItWaitsNeitherClosesAgainNorToasts)
{
    {
        SCOPED_TRACE("deleting");
        ViewerWorld world;
        const QString url = world.store(u"images"_s, kPatientPdf, colouredPagesPdf({Qt::white}));
        PdfViewerScreen* screen = world.open(url, u"Befund"_s, {}, [&world] {
            return answerAfter(world.scheduler, std::chrono::seconds(1), true);
        });
        screen->remove();
        delete screen;
        world.settle();
        EXPECT_EQ(world.pops, 0) << "the deletion ended after the screen had gone";
        EXPECT_FALSE(world.viewModel->hasDialogParent());
    }
    {
        SCOPED_TRACE("printing");
        ViewerWorld world;
        const QString html = world.store(u"images"_s, kPatientPdf, "<html>kein PDF</html>");
        // Set after storing and before the screen exists, so the download is still pending when
        // print() is called. With a live screen these bytes would lead to the error toast of the
        // earlier test.
        world.backend->controls().setAnswerDelay(std::chrono::milliseconds(200));
        PdfViewerScreen* screen = world.create(html, u"Befund"_s);
        ASSERT_TRUE(screen->isLoading());
        screen->print();
        delete screen;
        world.settle();
        EXPECT_TRUE(world.output->calls.empty());
        EXPECT_TRUE(world.toasts->shown.empty()) << "no screen left to tell it over";
    }
}

TEST(PdfThumbnail, ShowsTheFirstPageAt54DpiAndKeepsTheLast40)
{
    PdfThumbnail::clearCache();
    StorageWorld world;
    KitWindow window(300, 300);
    auto settle = [&] {
        for (int i = 0; i < 10; ++i) {
            KitWindow::settle();
            world.scheduler.advance(std::chrono::milliseconds(100));
        }
    };
    const QByteArray pdf = colouredPagesPdf({Qt::red, Qt::blue});
    // Downloads take (virtual) time, so what shows before they end can be seen.
    world.backend->controls().setAnswerDelay(std::chrono::milliseconds(200));
    QStringList urls;
    // Creates one URL more than the cache holds, 41 for a size of 40, so that exactly one picture
    // must be dropped.
    for (int i = 0; i <= PdfThumbnail::kCacheSize; ++i)
        urls << world.store(u"images"_s, u"patients/1/2/%1.pdf"_s.arg(i), pdf);

    auto* thumbnail = window.add(new PdfThumbnail(urls[0], world.client));
    window.show();
    settle();
    ASSERT_FALSE(thumbnail->image().isNull());
    // An A4 page is about 595 by 842 points; times 54/72 that gives about 446 by 631 pixels.
    EXPECT_NEAR(thumbnail->image().width(), 446, 1);
    EXPECT_NEAR(thumbnail->image().height(), 631, 1);
    EXPECT_EQ(QColor(thumbnail->image().pixel(200, 300)), QColor(Qt::red)) << "page 1";
    EXPECT_EQ(world.downloads(), 1);

    thumbnail->setUrl(urls[1]);
    // Read before settling, while the delayed download cannot have ended.
    EXPECT_TRUE(thumbnail->image().isNull()) << "a new URL clears the picture first";
    settle();
    EXPECT_FALSE(thumbnail->image().isNull());
    thumbnail->setUrl(urls[0]);
    EXPECT_FALSE(thumbnail->image().isNull()) << "from the cache at once";
    EXPECT_EQ(world.downloads(), 2);

    // Indexes 2 to 40 add 39 downloads to the first two, which makes 41.
    for (int i = 2; i <= PdfThumbnail::kCacheSize; ++i) {
        thumbnail->setUrl(urls[i]);
        settle();
    }
    EXPECT_EQ(world.downloads(), PdfThumbnail::kCacheSize + 1);
    EXPECT_EQ(PdfThumbnail::cachedCount(), PdfThumbnail::kCacheSize);
    // The first picture was shown again from the cache after the second had been loaded, yet it is
    // the one to go: eviction follows the order of insertion, not of last use.
    EXPECT_FALSE(PdfThumbnail::cachedPng(urls[0])) << "the 41st evicts the first";
    thumbnail->setUrl(urls[0]);
    settle();
    EXPECT_EQ(world.downloads(), PdfThumbnail::kCacheSize + 2) << "downloaded again";
    EXPECT_FALSE(thumbnail->image().isNull());
    PdfThumbnail::clearCache();
}

TEST(PdfThumbnail, AnUnparsableUrlKeepsThePlaceholderWithoutARequest)
{
    PdfThumbnail::clearCache();
    StorageWorld world;
    KitWindow window(120, 170);
    auto* thumbnail = window.add(new PdfThumbnail(u"https://example.de/no/storage/here.pdf"_s, world.client));
    window.show();
    for (int i = 0; i < 5; ++i) {
        KitWindow::settle();
        world.scheduler.advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(thumbnail->image().isNull());
    EXPECT_EQ(world.downloads(), 0);
    const QImage shown = thumbnail->grab().toImage();
    // A pixel near the corner, so the tint has to reach the edge of the widget and not just its
    // middle.
    const QColor corner = shown.pixelColor(2, 2);
    EXPECT_NE(corner, QColor(Qt::white)) << "the tinted placeholder box";
}
