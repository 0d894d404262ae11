/*
 * Plays a stored video in a widget, and fetches single frames of videos without one. Both paths
 * load the bytes, write them to a temporary file and give that file to a QMediaPlayer, whose
 * signals drive the rest. The item shows a progress ring until the media is loaded, then the
 * frames with the controls below, or a broken symbol after an error. FrameGrabber waits for one
 * usable frame, puts it into a cache shared by the process, reports it and deletes itself.
 */
#include "app/ui/office/screens/patients/viewer/video/video_player_item.h"

#include <QAudioOutput>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include "app/data/services/storage/supabase_image_bytes.h"
#include "app/ui/office/screens/patients/viewer/rounded_video_progress.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "platform/async/detach.h"
#include "platform/async/life_guard.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPlaySymbol{0xE037};
constexpr Symbol kPauseSymbol{0xE034};
constexpr Symbol kVolumeSymbol{0xE050};
constexpr Symbol kMutedSymbol{0xE04F};
constexpr Symbol kBrokenSymbol{0xE000};
// A symbol of 48 with 16 around it on each side makes 80; paintEvent and mouseReleaseEvent both
// build the button from it.
constexpr int kPlayButton = 48 + 2 * 16;

VideoPlayerItem::LoadBytes defaultLoader()
{
    return [](QString url) -> QCoro::Task<QByteArray> { return SupabaseImageBytes::shared().load(std::move(url)); };
}

// The bytes in a temporary file the player can open; null when it cannot be written.
std::unique_ptr<QTemporaryFile> playableFile(const QByteArray& bytes, const QString& url)
{
    // The suffix is what follows the last dot, up to a question mark: "clip.MOV?x=1" gives "mov".
    // An empty one, or one longer than four characters, as when the last dot belongs to an earlier
    // part of the address, falls back to mp4.
    const qsizetype dot = url.lastIndexOf(u'.');
    QString suffix = dot >= 0 ? url.mid(dot + 1).section(u'?', 0, 0).toLower() : QString();
    if (suffix.isEmpty() || suffix.size() > 4)
        suffix = u"mp4"_s;
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/lumrik-video-XXXXXX."_s + suffix);
    // A short write counts as a failure too; returning drops the file object, which removes the
    // partial file.
    if (!file->open() || file->write(bytes) != bytes.size())
        return nullptr;
    // Writes are buffered, and the player opens the file by its name, so the bytes must have left
    // the buffer before that.
    file->flush();
    return file;
}

// A speed choice: bold on white at 24 % while active.
class SpeedChoice final : public ClickableSurface {
public:
    SpeedChoice(const QString& text, std::function<void()> onClick)
        : ClickableSurface(std::move(onClick)), label_(new QLabel(text, this))
    {
        setObjectName(u"speedChoice"_s);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // The rounded background comes from the style sheet, which a button paints only when told.
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 4, 12, 4);
        layout->addWidget(label_);
        setActive(false);
    }
    void setActive(bool active)
    {
        const QString background = active ? u"rgba(255,255,255,61)"_s : u"transparent"_s;
        const QString weight = active ? u"bold"_s : u"normal"_s;
        // The object name limits the background and the round corners to this surface, while the
        // QLabel rule styles the text inside it.
        setStyleSheet(u"#speedChoice { border-radius: 12px; background: %1; } QLabel { color: white; font-weight: %2; }"_s
                          .arg(background, weight));
    }
    QString text() const { return label_->text(); }

private:
    QLabel* label_;
};

} // namespace

// Members are destroyed in reverse order, so the player is gone before its temporary file is
// removed. The plain pointers are widgets that belong to the item's widget tree and are not
// deleted here.
struct VideoPlayerItem::Private {
    QString url;
    LoadBytes load;
    std::unique_ptr<QTemporaryFile> file;
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QAudioOutput> audio;
    std::unique_ptr<QVideoSink> sink;
    QImage frame;
    bool ready = false;
    bool error = false;
    double speed = 1.0;
    CircularProgressIndicator* progressIndicator = nullptr;
    QWidget* controls = nullptr;
    RoundedVideoProgress* bar = nullptr;
    ButtonIcon* playPause = nullptr;
    ButtonIcon* playIcon = nullptr;
    ButtonIcon* pauseIcon = nullptr;
    ButtonIcon* volumeIcon = nullptr;
    ButtonIcon* mutedIcon = nullptr;
    SpeedChoice* slow = nullptr;
    SpeedChoice* normal = nullptr;
    LifeGuard alive;
};

// Carries the item from its address to a player with a source. Success only sets the source; ready
// comes later, through mediaStatusChanged. A failed load, empty bytes and an unwritable file all
// end in the error state.
static QCoro::Task<void> startPlayer(VideoPlayerItem* self, VideoPlayerItem::Private* d, LifeGuard::Token alive)
{
    QByteArray bytes;
    bool failed = false;
    try {
        QCoro::Task<QByteArray> loading = d->load(d->url);
        bytes = co_await loading;
    } catch (...) {
        failed = true;
    }
    // The item may have been destroyed during the wait, and self and d with it, so nothing of them
    // is read before this test.
    if (!alive)
        co_return;
    if (!failed && !bytes.isEmpty())
        d->file = playableFile(bytes, d->url);
    if (failed || !d->file) {
        d->error = true;
        d->progressIndicator->hide();
        self->update();
        emit self->stateChanged();
        co_return;
    }
    d->player->setSource(QUrl::fromLocalFile(d->file->fileName()));
}

// Widgets and connections come first and the load last, because the handlers and startPlayer reach
// into the progress ring, the controls and the bar.
VideoPlayerItem::VideoPlayerItem(QString storedUrl, LoadBytes load, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Private>())
{
    setObjectName(u"VideoPlayerItem"_s);
    Private* d = d_.get();
    d->url = std::move(storedUrl);
    d->load = load ? std::move(load) : defaultLoader();
    d->player = std::make_unique<QMediaPlayer>();
    d->audio = std::make_unique<QAudioOutput>();
    d->sink = std::make_unique<QVideoSink>();
    d->player->setAudioOutput(d->audio.get());
    d->player->setVideoSink(d->sink.get());
    // One pass only, so the video comes to rest at its end and togglePlayback has to rewind it.
    d->player->setLoops(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    d->progressIndicator = new CircularProgressIndicator(QColor(Qt::white), 40, 3);
    column->addStretch(1);
    column->addWidget(d->progressIndicator, 0, Qt::AlignCenter);
    column->addStretch(1);

    d->controls = new QWidget;
    d->controls->setObjectName(u"VideoControls"_s);
    auto* controls = new QVBoxLayout(d->controls);
    controls->setContentsMargins(16, 0, 16, 16);
    // The bar reaches the player through these three callbacks only. They capture d, whose address
    // stays the same for the item's whole life.
    d->bar = new RoundedVideoProgress({.position = [d] { return d->player->position(); },
                                       .duration = [d] { return d->player->duration(); },
                                       .seek = [d](qint64 position) { d->player->setPosition(position); }});
    controls->addWidget(d->bar);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Play and pause are two buttons with the same action, as are the two volume buttons; refresh
    // shows one of each pair at a time.
    d->playIcon = new ButtonIcon(kPlaySymbol, [this] { togglePlayback(); }, QColor(Qt::white));
    d->pauseIcon = new ButtonIcon(kPauseSymbol, [this] { togglePlayback(); }, QColor(Qt::white));
    d->volumeIcon = new ButtonIcon(kVolumeSymbol, [this] { toggleMute(); }, QColor(Qt::white));
    d->mutedIcon = new ButtonIcon(kMutedSymbol, [this] { toggleMute(); }, QColor(Qt::white));
    d->slow = new SpeedChoice(u"Zeitlupe (25%)"_s, [this] { setSpeed(kSlowMotion); });
    d->normal = new SpeedChoice(u"Normal"_s, [this] { setSpeed(1.0); });
    for (QWidget* widget : {static_cast<QWidget*>(d->playIcon), static_cast<QWidget*>(d->pauseIcon),
                            static_cast<QWidget*>(d->volumeIcon), static_cast<QWidget*>(d->mutedIcon)})
        row->addWidget(widget);
    row->addStretch(1);
    row->addWidget(d->slow);
    row->addWidget(d->normal);
    controls->addLayout(row);
    column->addWidget(d->controls);
    // Hidden until the media is loaded, so nobody can seek or change the speed of a player without
    // a source.
    d->controls->hide();

    // Derives the buttons from the player, the audio output and the stored speed, so it can run
    // after any signal and in any order. The exact comparison of doubles works because the slow
    // choice passes this very constant to setSpeed.
    const auto refresh = [this, d] {
        const bool playing = d->player->playbackState() == QMediaPlayer::PlayingState;
        d->playIcon->setVisible(!playing);
        d->pauseIcon->setVisible(playing);
        d->volumeIcon->setVisible(!d->audio->isMuted());
        d->mutedIcon->setVisible(d->audio->isMuted());
        d->slow->setActive(d->speed == kSlowMotion);
        d->normal->setActive(d->speed != kSlowMotion);
        d->bar->update();
        update();
        emit stateChanged();
    };
    // Run once by hand, since no signal has come yet and all four icon buttons would otherwise
    // show.
    refresh();
    connect(d->sink.get(), &QVideoSink::videoFrameChanged, this, [this, d](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        // A frame without an image is passed over, so the last good picture stays on screen.
        if (!image.isNull()) {
            d->frame = image;
            update();
        }
    });
    connect(d->player.get(), &QMediaPlayer::mediaStatusChanged, this, [this, d, refresh](QMediaPlayer::MediaStatus status) {
        // ready is set once and never taken back; later status changes, for instance at the end of
        // the video, leave the controls visible.
        if (!d->ready && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
            d->ready = true;
            d->progressIndicator->hide();
            d->controls->show();
        }
        if (status == QMediaPlayer::InvalidMedia) {
            d->error = true;
            d->progressIndicator->hide();
            d->controls->hide();
        }
        refresh();
    });
    connect(d->player.get(), &QMediaPlayer::errorOccurred, this, [this, d, refresh](QMediaPlayer::Error error, const QString&) {
        if (error == QMediaPlayer::NoError)
            return;
        d->error = true;
        d->progressIndicator->hide();
        d->controls->hide();
        refresh();
    });
    connect(d->player.get(), &QMediaPlayer::playbackStateChanged, this, refresh);
    // Position changes come often during playback, so they repaint the bar alone and do not emit
    // stateChanged.
    connect(d->player.get(), &QMediaPlayer::positionChanged, this, [d] { d->bar->update(); });
    connect(d->audio.get(), &QAudioOutput::mutedChanged, this, refresh);
    // Started last because a QCoro task runs at once up to its first suspension: a loader that
    // answers immediately would already set the source or report an error here.
    detach(startPlayer(this, d, d->alive.token()));
}

VideoPlayerItem::~VideoPlayerItem()
{
    // Expired first, so a load still under way returns after its wait instead of writing into the
    // freed Private. Stopping comes second, while the members that refresh reads still exist.
    d_->alive.expire();
    d_->player->stop();
}

bool VideoPlayerItem::isReady() const { return d_->ready; }
bool VideoPlayerItem::hasError() const { return d_->error; }
bool VideoPlayerItem::isPlaying() const { return d_->player->playbackState() == QMediaPlayer::PlayingState; }
bool VideoPlayerItem::isMuted() const { return d_->audio->isMuted(); }
double VideoPlayerItem::speed() const { return d_->speed; }
qint64 VideoPlayerItem::position() const { return d_->player->position(); }
qint64 VideoPlayerItem::duration() const { return d_->player->duration(); }
QImage VideoPlayerItem::currentFrame() const { return d_->frame; }
RoundedVideoProgress* VideoPlayerItem::progress() const { return d_->bar; }

void VideoPlayerItem::togglePlayback()
{
    if (!d_->ready)
        return;
    if (isPlaying()) {
        d_->player->pause();
        return;
    }
    // A video that has ended starts again from the beginning.
    const qint64 duration = d_->player->duration();
    // Both tests are needed to catch the end: the status may have moved on while the position
    // still stands at the duration. An unknown duration of 0 must not count, or 0 >= 0 would look
    // like the end.
    if (d_->player->mediaStatus() == QMediaPlayer::EndOfMedia || (duration > 0 && d_->player->position() >= duration))
        d_->player->setPosition(0);
    d_->player->play();
}

void VideoPlayerItem::toggleMute()
{
    d_->audio->setMuted(!d_->audio->isMuted());
    // The volume follows the mute flag, so unmuting comes back at full volume.
    d_->audio->setVolume(d_->audio->isMuted() ? 0.0f : 1.0f);
}

// The two choices are set here directly, as no signal of the player's rate is connected to
// refresh. The speed may be chosen while paused and does not start playback.
void VideoPlayerItem::setSpeed(double speed)
{
    d_->speed = speed;
    d_->player->setPlaybackRate(speed);
    d_->slow->setActive(speed == kSlowMotion);
    d_->normal->setActive(speed != kSlowMotion);
    emit stateChanged();
}

void VideoPlayerItem::seek(qint64 position)
{
    d_->player->setPosition(position);
}

// Paints from back to front: black, the frame fitted inside, then the play button while paused. An
// error ends it early, so an old frame does not show behind the broken symbol.
void VideoPlayerItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);
    if (d_->error) {
        PracticeIcon::paint(painter, QRectF(rect()), kBrokenSymbol, 48, QColor(Qt::gray));
        return;
    }
    if (!d_->frame.isNull())
        paintFittedImage(painter, d_->frame, QRectF(rect()), ImageFit::contain);
    if (d_->ready && !isPlaying()) {
        // Centred: at 640 by 360 the square of 80 starts at (280, 140).
        const QRectF button(width() / 2.0 - kPlayButton / 2.0, height() / 2.0 - kPlayButton / 2.0, kPlayButton, kPlayButton);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(button);
        PracticeIcon::paint(painter, button, kPlaySymbol, 48, QColor(Qt::white));
    }
}

void VideoPlayerItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Must stay the same rectangle as in paintEvent, or clicks would miss the drawn button. The
    // whole square counts, its corners outside the circle included. During playback a click here
    // does nothing; pausing is left to the controls.
    const QRectF button(width() / 2.0 - kPlayButton / 2.0, height() / 2.0 - kPlayButton / 2.0, kPlayButton, kPlayButton);
    if (event->button() == Qt::LeftButton && d_->ready && !isPlaying() && button.contains(event->position()))
        togglePlayback();
    event->accept();
}

// --- First frames ---

namespace video_frames {

namespace {

// Built on first use and keyed by the stored address. It has no lock, so its users have to stay on
// one thread.
QHash<QString, QImage>& cache()
{
    static QHash<QString, QImage> frames;
    return frames;
}

// One paused player per decode; it deletes itself with its first frame or its failure.
class FrameGrabber final : public QObject {
public:
    // Connected before the load starts, since a loader that answers at once leads straight to
    // setSource or finish.
    FrameGrabber(QString url, std::function<void(const QImage&)> done, LoadBytes load)
        : url_(std::move(url)), done_(std::move(done)), load_(load ? std::move(load) : defaultLoader())
    {
        player_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            const QImage image = frame.toImage();
            if (!image.isNull())
                finish(image);
        });
        connect(&player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
            if (error != QMediaPlayer::NoError)
                finish({});
        });
        connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia)
                finish({});
            // Paused on the first frame: the sink gets it without the video running.
            if (status == QMediaPlayer::LoadedMedia)
                player_.pause();
        });
        detach(start(this, alive_.token()));
    }

private:
    // A load that throws leaves the bytes empty and so ends like an empty answer: no file, and
    // finish with a null image. The token is tested before self is used again.
    static QCoro::Task<void> start(FrameGrabber* self, LifeGuard::Token alive)
    {
        QByteArray bytes;
        try {
            QCoro::Task<QByteArray> loading = self->load_(self->url_);
            bytes = co_await loading;
        } catch (...) {
        }
        if (!alive)
            co_return;
        if (!bytes.isEmpty())
            self->file_ = playableFile(bytes, self->url_);
        if (!self->file_) {
            self->finish({});
            co_return;
        }
        self->player_.setSource(QUrl::fromLocalFile(self->file_->fileName()));
    }

    // Frame, error and invalid status can each lead here, even one after another; the first one
    // wins. Failures are reported with a null image and not cached, so a later request tries
    // again.
    void finish(const QImage& frame)
    {
        if (finished_)
            return;
        // Set before the callback and stop(), as both may cause further signals that come back
        // here.
        finished_ = true;
        // Cached before done_ runs, so the callback already finds the frame through cached().
        if (!frame.isNull())
            cache().insert(url_, frame);
        if (done_)
            done_(frame);
        player_.stop();
        // Deferred because finish runs inside signals of the sink and the player, which are
        // members and must outlive the call.
        deleteLater();
    }

    QString url_;
    std::function<void(const QImage&)> done_;
    LoadBytes load_;
    // Declared ahead of the sink and the player, so on destruction the player goes first, then the
    // sink it draws to, then the file it reads.
    std::unique_ptr<QTemporaryFile> file_;
    QVideoSink sink_;
    QMediaPlayer player_;
    bool finished_ = false;
    LifeGuard alive_;
};

} // namespace

QImage cached(const QString& url)
{
    // An unknown address gives a null image, which request takes as a miss.
    return cache().value(url);
}

// On a hit, done runs before this returns, so the caller must be ready for it by then. On a miss
// it runs once the grabber finishes, with a null image if no frame could be had.
void request(const QString& url, std::function<void(const QImage&)> done, LoadBytes load)
{
    if (const QImage hit = cached(url); !hit.isNull()) {
        if (done)
            done(hit);
        return;
    }
    // Nobody holds the pointer: the grabber lives until its own finish. Two requests for an
    // address not yet cached each decode it.
    new FrameGrabber(url, std::move(done), std::move(load));
}

void clearCache()
{
    // Grabbers still at work are not stopped and add their frame afterwards.
    cache().clear();
}

} // namespace video_frames
