#pragma once

// A two-second video-only MP4 (320×240 at 25 frames a second) made with GStreamer's tools, once per run;
// empty when they are missing. H.264 through x264enc: this platform's avenc_mpeg4 stamps every frame with
// the same time, so its files last a single frame.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace media_test {

inline QByteArray generatedClip()
{
    static const QByteArray clip = [] {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
                  QStringLiteral("-q videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 "
                                 "! videoconvert ! x264enc ! mp4mux ! filesink")
                          .split(u' ')
                      + QStringList{QStringLiteral("location=") + path});
        if (!gst.waitForFinished(60000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0)
            return QByteArray();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return clip;
}

} // namespace media_test
