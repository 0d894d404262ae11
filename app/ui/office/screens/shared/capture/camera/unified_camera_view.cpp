/*
 * Shows the live camera picture and hands the bytes of a photo or a recorded video to a callback.
 * Both views rest on CameraFrame: its open() attaches the default camera to the capture session
 * and stacks preview, progress indicator and button overlay. Only when that succeeds does the
 * constructor add buttons and start the camera, as its last step. A photo is encoded in memory,
 * while a video is recorded to a temporary file and read back once the recorder has stopped. An
 * error at any point swaps the preview and buttons for a text.
 */
#include "app/ui/office/screens/shared/capture/camera/unified_camera_view.h"

#include <utility>

#include <QBuffer>
#include <QCamera>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kShutterSymbol{0xE412};   // photo_camera
constexpr Symbol kRecordSymbol{0xE061};    // fiber_manual_record
constexpr Symbol kStopSymbol{0xE047};      // stop
constexpr Symbol kNoCameraSymbol{0xE3AD};  // no_photography

// What both views share: the preview with a progress indicator until the camera runs and the button 32
// above the bottom edge, or the failure text.
struct CameraFrame {
    QWidget* view = nullptr;
    std::unique_ptr<QCamera> camera;
    // Preview, progress indicator, overlay and failure panel all go into cell (0, 0), so they lie
    // on top of one another rather than side by side.
    QGridLayout* grid = nullptr;
    QVideoWidget* preview = nullptr;
    CircularProgressIndicator* progress = nullptr;
    QVBoxLayout* controls = nullptr;
    QWidget* failure = nullptr;
    // Doubles as the failure flag: empty means nothing has gone wrong.
    QString failureText;

    explicit CameraFrame(QWidget* owner) : view(owner), grid(new QGridLayout(owner))
    {
        grid->setContentsMargins(0, 0, 0, 0);
    }
    // Stops the camera while the frame's members still exist, since stopping can emit
    // activeChanged into the lambda that reads them. The pointer is null when no camera was found.
    ~CameraFrame()
    {
        if (camera)
            camera->stop();
    }

    // A camera that failed keeps its object, so the pointer alone is not enough and the text is
    // checked as well.
    bool hasCamera() const { return camera != nullptr && failureText.isEmpty(); }

    // The default camera in `session` with its preview; false (and the text) without a camera.
    bool open(QMediaCaptureSession& session)
    {
        // Returns before anything is built, so camera, preview, progress and controls stay null;
        // callers must not touch them after a false result.
        if (QMediaDevices::videoInputs().isEmpty()) {
            fail(camera_texts::noCamera());
            return false;
        }
        camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        session.setCamera(camera.get());
        showPreview(session);
        // The indicator goes when the camera reports itself active, not when start() is called,
        // because starting takes time.
        QObject::connect(camera.get(), &QCamera::activeChanged, view, [this](bool active) {
            if (active && progress)
                progress->hide();
        });
        // The text is set before the camera stops. The activeChanged(false) that follows changes
        // nothing, as the handler above reacts only to true.
        QObject::connect(camera.get(), &QCamera::errorOccurred, view, [this](QCamera::Error, const QString& message) {
            failWith(message);
            camera->stop();
        });
        return true;
    }

    void failWith(const QString& message)
    {
        // The device's message goes on a second line below the general sentence; with an empty
        // message that sentence stands alone, without a trailing line break.
        fail(camera_texts::cameraFailed() + (message.isEmpty() ? QString() : u"\n"_s + message));
    }

    void showPreview(QMediaCaptureSession& session)
    {
        // Created without a parent: adding it to the grid makes the owner its parent, which then
        // deletes it. The same goes for the other widgets here.
        preview = new QVideoWidget;
        // Fills the whole area and crops what sticks out, instead of leaving bars beside the
        // picture.
        preview->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        session.setVideoOutput(preview);
        grid->addWidget(preview, 0, 0);
        progress = new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32);
        grid->addWidget(progress, 0, 0, Qt::AlignCenter);
        auto* overlay = new QWidget;
        overlay->setAttribute(Qt::WA_TranslucentBackground);
        controls = new QVBoxLayout(overlay);
        controls->setContentsMargins(0, 0, 0, 32);
        controls->setSpacing(8);
        // The stretch comes first and pushes everything added later down to the bottom margin of
        // 32.
        controls->addStretch(1);
        grid->addWidget(overlay, 0, 0);
    }

    void fail(const QString& text)
    {
        failureText = text;
        // Null when open() fails for want of a camera, because showPreview() has not run then.
        if (preview)
            preview->hide();
        if (progress)
            progress->hide();
        // The parent is the overlay, so hiding it takes all the buttons away at once.
        if (controls && controls->parentWidget())
            controls->parentWidget()->hide();
        // A second error replaces the panel of the first; on the first error this deletes null,
        // which does nothing.
        delete failure;
        failure = new QWidget;
        auto* column = new QVBoxLayout(failure);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        column->addStretch(1);
        auto* icon = new PracticeIcon(kNoCameraSymbol, 48, ThemeHelpers::onPrimary());
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addWidget(new TextBodyMedium(text, TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()}));
        column->addStretch(1);
        grid->addWidget(failure, 0, 0);
    }
};

} // namespace

QStringList systemCameraNames()
{
    QStringList names;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        names << device.description();
    return names;
}

// --- Photos ---

// The frame holds the camera: declared last, it goes first, before the session the camera is attached to.
struct UnifiedCameraViewImpl::Private {
    explicit Private(QWidget* owner) : frame(owner) {}

    QMediaCaptureSession session;
    std::unique_ptr<QImageCapture> capture;
    CameraFrame frame;
    ButtonPrimary* shutter = nullptr;
    std::function<void(QByteArray)> onImageCaptured;
};

// The lambdas below capture the raw Private pointer, which stays valid because the view owns it.
// Without a camera the constructor ends early: the shutter stays null and no capture signal is
// connected.
UnifiedCameraViewImpl::UnifiedCameraViewImpl(std::function<void(QByteArray)> onImageCaptured, QWidget* parent)
    : UnifiedCameraView(parent), d_(std::make_unique<Private>(this))
{
    setObjectName(u"UnifiedCameraView"_s);
    d_->onImageCaptured = std::move(onImageCaptured);
    Private* d = d_.get();
    d->capture = std::make_unique<QImageCapture>();
    d->session.setImageCapture(d->capture.get());
    if (!d->frame.open(d->session))
        return;
    d->shutter = new ButtonPrimary(QString(), {.onPressed = [d] {
                                                   // Presses are ignored until the camera is ready and
                                                   // while an earlier photo is still being taken.
                                                   if (d->capture->isReadyForCapture())
                                                       d->capture->capture();
                                               },
                                               .icon = kShutterSymbol});
    d->shutter->setCursor(Qt::PointingHandCursor);
    d->frame.controls->addWidget(d->shutter, 0, Qt::AlignHCenter);
    QObject::connect(d->capture.get(), &QImageCapture::imageCaptured, this, [d](int, const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encodes as JPEG with quality 92 into `bytes`. A null image or a failed encoding is
        // dropped without calling the owner, so the callback never receives an empty array.
        if (!image.isNull() && image.save(&buffer, "JPEG", 92) && !bytes.isEmpty() && d->onImageCaptured)
            d->onImageCaptured(bytes);
    });
    d->frame.camera->start();
}

UnifiedCameraViewImpl::~UnifiedCameraViewImpl() = default;

bool UnifiedCameraViewImpl::hasCamera() const
{
    return d_->frame.hasCamera();
}

QString UnifiedCameraViewImpl::failureText() const
{
    return d_->frame.failureText;
}

// --- Videos ---

struct UnifiedVideoCameraViewImpl::Private {
    explicit Private(QWidget* owner) : frame(owner) {}

    QMediaCaptureSession session;
    std::unique_ptr<QMediaRecorder> recorder;
    CameraFrame frame;
    // Deleted together with its contents when the view goes, so the recorded file does not outlive
    // it.
    QTemporaryDir folder;
    QWidget* recordingMark = nullptr;
    ButtonPrimary* record = nullptr;
    ButtonPrimary* stop = nullptr;
    // True from the press on record until the recorder has stopped or failed; the state handler
    // uses it to tell a stop worth delivering from the others.
    bool recording = false;
    std::function<void(QByteArray, QString)> onVideoCaptured;

    // Shows either the record button or the mark with the stop button. All three widgets must
    // exist, so it may run only after open() has succeeded.
    void setRecording(bool now)
    {
        recording = now;
        recordingMark->setVisible(now);
        record->setVisible(!now);
        stop->setVisible(now);
    }
};

UnifiedVideoCameraViewImpl::UnifiedVideoCameraViewImpl(std::function<void(QByteArray, QString)> onVideoCaptured,
                                                       QWidget* parent)
    : UnifiedVideoCameraView(parent), d_(std::make_unique<Private>(this))
{
    setObjectName(u"UnifiedVideoCameraView"_s);
    d_->onVideoCaptured = std::move(onVideoCaptured);
    Private* d = d_.get();
    d->recorder = std::make_unique<QMediaRecorder>();
    d->recorder->setMediaFormat(QMediaFormat(QMediaFormat::MPEG4));
    // The name is fixed, which is possible because each view has a folder of its own.
    d->recorder->setOutputLocation(QUrl::fromLocalFile(d->folder.filePath(u"aufnahme.mp4"_s)));
    d->session.setRecorder(d->recorder.get());
    if (!d->frame.open(d->session))
        return;

    d->recordingMark = new QWidget;
    auto* mark = new QHBoxLayout(d->recordingMark);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(4);
    mark->addStretch(1);
    mark->addWidget(new PracticeIcon(kRecordSymbol, 16, ThemeHelpers::error()));
    mark->addWidget(new TextBodyMedium(camera_texts::recording(), TextOptions{.color = QColor(Qt::white)}));
    mark->addStretch(1);
    d->frame.controls->addWidget(d->recordingMark);
    d->record = new ButtonPrimary(QString(), {.onPressed = [d] {
                                                  d->recorder->record();
                                                  d->setRecording(true);
                                              },
                                              .icon = kRecordSymbol});
    // Only asks the recorder to stop. The buttons change and the file is read later, when the
    // recorder reports StoppedState.
    d->stop = new ButtonPrimary(QString(), {.onPressed = [d] { d->recorder->stop(); },
                                            .backgroundColor = ThemeHelpers::error(),
                                            .icon = kStopSymbol});
    for (ButtonPrimary* button : {d->record, d->stop}) {
        button->setCursor(Qt::PointingHandCursor);
        d->frame.controls->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Sets the starting look, with the mark and the stop button hidden.
    d->setRecording(false);
    QObject::connect(d->recorder.get(), &QMediaRecorder::recorderStateChanged, this,
                     [d](QMediaRecorder::RecorderState state) {
                         if (state != QMediaRecorder::StoppedState || !d->recording)
                             return;
                         // The owner closes the view as soon as a video arrives; without one the view
                         // returns to the record button.
                         d->setRecording(false);
                         // Asks the recorder where it really wrote, since that may differ from the
                         // requested location.
                         QFile file(d->recorder->actualLocation().toLocalFile());
                         if (!file.open(QIODevice::ReadOnly))
                             return;
                         const QByteArray bytes = file.readAll();
                         // The extension is passed in lower case and without the dot:
                         // "aufnahme.mp4" gives "mp4".
                         if (!bytes.isEmpty() && d->onVideoCaptured)
                             d->onVideoCaptured(bytes, QFileInfo(file.fileName()).suffix().toLower());
                     });
    QObject::connect(d->recorder.get(), &QMediaRecorder::errorOccurred, this,
                     [d](QMediaRecorder::Error, const QString& message) {
                         // Clearing the flag first makes the state handler skip a stop that
                         // follows the error, so no partial file is delivered.
                         d->setRecording(false);
                         d->frame.failWith(message);
                     });
    d->frame.camera->start();
}

// The flag is cleared before stop(), so a StoppedState sent during the call finds it false and
// returns without reading the file or calling the owner.
UnifiedVideoCameraViewImpl::~UnifiedVideoCameraViewImpl()
{
    // A recording cut short by closing the view delivers nothing.
    if (d_->recorder && std::exchange(d_->recording, false))
        d_->recorder->stop();
}

bool UnifiedVideoCameraViewImpl::hasCamera() const
{
    return d_->frame.hasCamera();
}

QString UnifiedVideoCameraViewImpl::failureText() const
{
    return d_->frame.failureText;
}

bool UnifiedVideoCameraViewImpl::isRecording() const
{
    return d_->recording;
}
