#pragma once

// A stored video played in the viewer, and the first frames the tiles show. Neither backend serves storage
// over HTTP, so the object is fetched (and decrypted) like a picture, kept in a temporary file and played
// from there; frames are painted by the widget itself, so playing works without a native window. Qt
// Multimedia stays inside this file's library: this header names none of it.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

class RoundedVideoProgress;

class VideoPlayerItem final : public QWidget {
    Q_OBJECT
public:
    // The stored object's bytes; the process's picture store when none.
    using LoadBytes = std::function<QCoro::Task<QByteArray>(QString url)>;
    static constexpr double kSlowMotion = 0.25;

    explicit VideoPlayerItem(QString storedUrl, LoadBytes load = {}, QWidget* parent = nullptr);
    ~VideoPlayerItem() override;

    bool isReady() const;
    bool hasError() const;
    bool isPlaying() const;
    bool isMuted() const;
    double speed() const;
    qint64 position() const;
    qint64 duration() const;
    QImage currentFrame() const;
    RoundedVideoProgress* progress() const;

    void togglePlayback();
    void toggleMute();
    void setSpeed(double speed);
    void seek(qint64 position);

    struct Private;

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Private> d_;
};

namespace video_frames {

using LoadBytes = VideoPlayerItem::LoadBytes;

// The first frame of a stored video, decoded once per process; null until it is there (or when it cannot
// be decoded).
QImage cached(const QString& url);
// Decodes it when not cached; `done` gets the frame (null on failure).
void request(const QString& url, std::function<void(const QImage&)> done, LoadBytes load = {});
void clearCache();

} // namespace video_frames
