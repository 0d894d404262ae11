// The photo and video capture of a patient's media: on a machine without a camera the views say so and
// offer no button; a stand-in view that delivers closes the dialog with what it took, which the
// appointment page's capture hook hands on.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/appointments/detail/appointment_detail_tabs.h"
#include "app/ui/office/screens/appointments/detail/overview_tab.h"
#include "app/ui/office/screens/shared/capture/camera/unified_camera_view.h"
#include "app/ui/office/screens/shared/capture/camera_capture_dialog.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/ui_audit.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Collects the text of every BaseText below root, at any depth and whether visible or not. The
// root's own text is not included.
QStringList textsIn(const QWidget* root)
{
    QStringList texts;
    for (const BaseText* text : root->findChildren<BaseText*>())
        texts << text->text();
    return texts;
}

// Stands in for a camera: a button that delivers fixed bytes.
struct StandInCamera {
    // Counts how often the dialog asked for a view; the test expects one view for each dialog.
    int made = 0;
    // Turns null by itself when the dialog deletes the button, so the test can check it before
    // clicking.
    QPointer<QAbstractButton> shutter;

    CameraViewFactory factory()
    {
        // The returned function keeps a pointer to this object, so the StandInCamera has to
        // outlive the dialog that uses it.
        return [this](bool video, std::function<void(CameraCapture)> deliver) -> QWidget* {
            ++made;
            auto* button = new QPushButton(u"Auslösen"_s);
            // deliver and video are copied into the connection because the click comes after this
            // call has returned. The button is also the context object, so the connection ends
            // with it.
            QObject::connect(button, &QPushButton::clicked, button, [deliver, video] {
                CameraCapture capture{.bytes = QByteArray("taken")};
                // Only a video names an extension. A photo leaves it unset, which is how the
                // receiver tells the two apart and what the cases below compare.
                if (video)
                    capture.videoExtension = u"mp4"_s;
                deliver(capture);
            });
            shutter = button;
            return button;
        };
    }
};

} // namespace

TEST(CameraViews, WithoutACameraTheViewsSaySoAndOfferNoButton)
{
    KitWindow window(800, 600);
    int delivered = 0;
    // Both views report into the same counter, so a single zero at the end covers photo and video.
    auto* photo = window.add(new UnifiedCameraViewImpl([&](QByteArray) { ++delivered; }));
    auto* video = window.add(new UnifiedVideoCameraViewImpl([&](QByteArray, QString) { ++delivered; }));
    window.show();
    if (photo->hasCamera())
        GTEST_SKIP() << "this machine has a camera";
    // The casts give both list elements the same type; without them the braced list of two
    // different pointer types would not compile in a range-for.
    for (UnifiedCameraView* view : {static_cast<UnifiedCameraView*>(photo), static_cast<UnifiedCameraView*>(video)}) {
        EXPECT_EQ(view->failureText(), camera_texts::noCamera());
        EXPECT_TRUE(textsIn(view).contains(camera_texts::noCamera()));
        QList<QAbstractButton*> visibleButtons;
        for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) {
            // Asks whether the button would show if the view itself were shown, so the state of
            // the window around it does not matter. Buttons may exist as long as they are hidden.
            if (button->isVisibleTo(view))
                visibleButtons << button;
        }
        EXPECT_TRUE(visibleButtons.isEmpty());
    }
    EXPECT_FALSE(video->isRecording());
    EXPECT_EQ(delivered, 0);
}

TEST(CameraCaptureDialog, TheFirstCaptureClosesTheDialogAndIsItsAnswer)
{
    KitWindow window(1000, 800);
    window.show();
    struct Case {
        const char* name;
        bool video;
        std::optional<QString> extension;
    };
    const Case cases[] = {{"photo", false, std::nullopt}, {"video", true, u"mp4"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInCamera camera;
        const auto capture = appointmentCameraCapture(camera.factory());
        // The task starts at once and runs until it waits for the dialog. It is kept here
        // unawaited so that the test can press the shutter in the meantime.
        QCoro::Task<std::optional<AppointmentDetailPage::Capture>> answer = capture(&window.window, c.video);
        KitWindow::settle();
        ASSERT_EQ(camera.made, 1);
        ASSERT_FALSE(DialogHost::openHosts(&window.window).isEmpty());
        ASSERT_TRUE(camera.shutter);
        camera.shutter->click();
        // Closing the dialog and resuming the waiting task may need further turns of the event
        // loop, so these run before the answer is read.
        lumrik::test::drainEvents();
        KitWindow::settle();
        // Checked before waitFor, which would block the test for good if the dialog had stayed
        // open.
        ASSERT_TRUE(answer.isReady());
        const std::optional<AppointmentDetailPage::Capture> taken = QCoro::waitFor(answer);
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->bytes, QByteArray("taken"));
        EXPECT_EQ(taken->videoExtension, c.extension);
        EXPECT_TRUE(DialogHost::openHosts(&window.window).isEmpty()) << "the dialog closed";
    }

    // The real views on this machine: the dialog shows why nothing can be taken, and closing it answers none.
    QCoro::Task<std::optional<CameraCapture>> none = showCameraCaptureDialog(&window.window, false);
    KitWindow::settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window.window);
    ASSERT_EQ(hosts.size(), 1);
    // The views carry no meta-object of their own: found by name.
    auto* view = dynamic_cast<UnifiedCameraView*>(hosts.first()->findChild<QWidget*>(u"UnifiedCameraView"_s));
    ASSERT_NE(view, nullptr);
    // Only the message depends on the machine. The picture and the closing by Escape are checked
    // with or without a camera.
    if (!view->hasCamera()) {
        EXPECT_TRUE(textsIn(hosts.first()).contains(camera_texts::noCamera()));
    }
    const QString screenshots = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    // Creates the folder and its parents when needed and succeeds if they already exist, so the
    // save below has a place to write to.
    QDir().mkpath(screenshots);
    EXPECT_TRUE(lumrik::test::saveAudited(window.window.grab().toImage(), &window.window, screenshots + u"/camera_capture_dialog.png"_s));
    // The key goes to the dialog host itself, so the test does not depend on which child has the
    // focus.
    QTest::keyClick(hosts.first(), Qt::Key_Escape);
    lumrik::test::drainEvents();
    KitWindow::settle();
    ASSERT_TRUE(none.isReady());
    // Closing without a capture answers no value, not a capture with empty bytes.
    EXPECT_FALSE(QCoro::waitFor(none).has_value());
}
