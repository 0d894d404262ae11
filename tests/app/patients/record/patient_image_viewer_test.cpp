// The media viewer: its view model over the embedded backend (the index kept inside the list, paging, the
// live list taking items away, rename and delete), the screen's keyboard paging, and a real two-second clip
// made with GStreamer at set-up that plays, restarts at its end and gives the tiles their first frame.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStandardPaths>
#include <QTest>

#include "app/ui/office/screens/patients/viewer/patient_image_viewer_screen.h"
#include "app/ui/office/screens/patients/viewer/rounded_video_progress.h"
#include "tests/app/patients/generated_clip.h"
#include "tests/app/patients/record/patient_record_media_world.h"
#include "tests/app/views/kit_support.h"

using namespace patient_record_test;
using lumrik::test::KitWindow;

namespace {

// The seed decides the noise, so pictures with different seeds have different contents.
QByteArray pictureBytes(int seed)
{
    return media_test::encoded(media_test::noiseImage(40, 30, QImage::Format_RGB32, quint32(seed)), "JPEG");
}

// The record's media service with `count` photos of Mia stored.
struct ViewerWorld : MediaRecordWorld {
    std::vector<PatientImage> stored;
    // Every call to the pager as page number and whether it was animated, in order of arrival.
    std::vector<std::pair<int, bool>> paged;

    explicit ViewerWorld(int count)
    {
        for (int i = 0; i < count; ++i)
            run(images->createImage(pictureBytes(i), *mia.id));
        settleAll();
        // A snapshot taken after all uploads have settled; viewers start from this list and then
        // follow the live one.
        stored = storedMedia();
    }

    std::unique_ptr<PatientImageViewerViewModel> viewer(int index)
    {
        auto model = std::make_unique<PatientImageViewerViewModel>(
            PatientImageViewerViewModel::Dependencies{.toasts = toasts, .images = images}, mia.id, stored, index);
        // The recorder captures this world, so the world must outlive the model; the tests declare
        // it first for that reason. Calls made while the viewer opens are cleared below, so a test
        // sees only the paging it causes itself.
        model->attachPager([this](int page, bool animate) { paged.emplace_back(page, animate); });
        settleAll();
        paged.clear();
        return model;
    }
};

// The path is ignored: whatever video is asked for, the generated clip comes back.
QCoro::Task<QByteArray> clipBytes(QString)
{
    co_return media_test::generatedClip();
}

} // namespace

TEST(PatientImageViewer, KeepsTheIndexInsideTheListAndPages)
{
    ViewerWorld world(3);
    auto viewer = world.viewer(10);
    EXPECT_EQ(viewer->state().currentIndex, 2) << "beyond the list: the last item";
    EXPECT_FALSE(viewer->canGoNext());
    viewer->goNext();
    EXPECT_EQ(viewer->state().currentIndex, 2);
    viewer->goPrevious();
    viewer->goPrevious();
    viewer->goPrevious();
    EXPECT_EQ(viewer->state().currentIndex, 0);
    EXPECT_FALSE(viewer->canGoPrevious());
    // From index 2 the three steps back lead to 1 and 0, and the third does nothing. Together with
    // the refused step forward at the end, only two calls reach the pager.
    EXPECT_EQ(world.paged, (std::vector<std::pair<int, bool>>{{1, true}, {0, true}}));
}

TEST(PatientImageViewer, TheLiveListTakingTheShownLastItemMovesWithoutAnimation)
{
    ViewerWorld world(3);
    auto viewer = world.viewer(2);
    world.paged.clear();
    // The item is deleted through the service and not through the viewer, so the viewer can learn
    // of it only from the live list. Index 2 no longer exists in a list of two and becomes 1.
    world.await(world.images->deleteImage(viewer->state().images[2]));
    world.settleAll();
    EXPECT_EQ(viewer->state().images.size(), 2u);
    EXPECT_EQ(viewer->state().currentIndex, 1);
    ASSERT_FALSE(world.paged.empty());
    EXPECT_EQ(world.paged.back(), std::make_pair(1, false));
}

TEST(PatientImageViewer, RenameAndDeleteTheShownItem)
{
    ViewerWorld world(2);
    auto viewer = world.viewer(0);
    world.await(viewer->renameCurrentImage(u"  Schulter  "_s));
    EXPECT_EQ(viewer->currentImage()->title, u"Schulter"_s);
    // Titles are trimmed, and one of blanks alone removes the title instead of storing an empty
    // text. Both cases count as saved, hence two equal toasts.
    world.await(viewer->renameCurrentImage(u"   "_s));
    EXPECT_FALSE(viewer->currentImage()->title.has_value());
    EXPECT_EQ(world.shownToasts(), (QStringList{u"info: Titel gespeichert."_s, u"info: Titel gespeichert."_s}));

    world.clearToasts();
    EXPECT_TRUE(world.await(viewer->deleteCurrentImage()));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Bild gelöscht."_s});
    EXPECT_EQ(viewer->state().images.size(), 1u);

    world.clearToasts();
    // One picture is left, and the backend is told to fail before it is deleted. The viewer must
    // then return false and show the error instead of the success toast.
    world.controls.failNext(3, BackendError{u"kaputt"_s});
    EXPECT_FALSE(world.await(viewer->deleteCurrentImage()));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Löschen fehlgeschlagen."_s});
}

TEST(PatientImageViewer, HeldArrowKeysPageToTheEndAndTheTitleFollows)
{
    ViewerWorld world(4);
    auto viewer = std::shared_ptr<PatientImageViewerViewModel>(world.viewer(0).release());
    // The recorder from viewer() is taken off, as the screen brings its own pager, whose index is
    // checked at the end.
    viewer->detachPager();
    KitWindow window(900, 700);
    auto* screen = window.add(new PatientImageViewerScreen(viewer));
    window.show();
    EXPECT_TRUE(screen->titleText().startsWith(u"Bild 1 / 4 — "_s)) << screen->titleText().toStdString();
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(screen->keyboard(), &pageUp);
    EXPECT_EQ(viewer->state().currentIndex, 0) << "page up on the first item";
    for (int i = 0; i < 6; ++i) {
        // The last argument marks auto-repeat: the first event is the real press, the other five
        // are repeats of the held key. Three of the six reach index 3, and the rest must stay
        // there.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(screen->keyboard(), &held);
    }
    KitWindow::settle();
    EXPECT_EQ(viewer->state().currentIndex, 3);
    EXPECT_TRUE(screen->titleText().startsWith(u"Bild 4 / 4"_s));
    EXPECT_EQ(screen->pager()->index(), 3);
}

TEST(PatientVideo, TheGeneratedClipPlaysRestartsAtItsEndAndGivesItsFirstFrame)
{
    const QByteArray clip = media_test::generatedClip();
    ASSERT_FALSE(clip.isEmpty()) << "gst-launch-1.0 with x264enc and mp4mux is needed";
    KitWindow window(640, 480);
    auto* player = window.add(new VideoPlayerItem(u"patients/1/7/clip.mp4"_s, &clipBytes));
    window.show();
    // Waiting for ready or error ends the wait early when the clip cannot be played, instead of
    // using up the 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() || player->hasError(); }, 20000));
    ASSERT_FALSE(player->hasError());
    EXPECT_FALSE(player->isPlaying());
    // The length may be known later than the ready state, so it is awaited separately. It is in
    // milliseconds, with 10 percent tolerance around two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->duration() > 0; }, 10000));
    EXPECT_NEAR(double(player->duration()), 2000.0, 200.0);

    player->togglePlayback();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->currentFrame().isNull(); }, 10000));
    // 0.98 of about 2000 ms is 1960 ms, so some 40 ms are left and the clip soon stops by itself.
    player->progress()->seekToRelative(0.98);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, 10000)) << "the clip ends";
    player->togglePlayback();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, 10000));
    // Without a restart the position would still be near 2000 ms; the limit of 1000 leaves room
    // for the time spent waiting.
    EXPECT_LT(player->position(), 1000) << "restarted from the beginning";

    player->setSpeed(VideoPlayerItem::kSlowMotion);
    EXPECT_DOUBLE_EQ(player->speed(), 0.25);

    // With the cache emptied, the request has to produce the frame anew. The callback writes into
    // a local variable, so the wait below must end before the test does.
    video_frames::clearCache();
    QImage frame;
    video_frames::request(u"patients/1/7/clip.mp4"_s, [&](const QImage& image) { frame = image; }, &clipBytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.isNull(); }, 20000));
    EXPECT_EQ(video_frames::cached(u"patients/1/7/clip.mp4"_s).size(), frame.size());
}
