#pragma once

#include <array>

#include <QByteArray>
#include <QImage>

// The layout of one frame as a scanner announces it before sending its data.
struct FrameFormat {
    enum class Kind { gray, rgb, red, green, blue };
    Kind kind = Kind::gray;
    int depth = 8;          // bits per sample: 1, 8 or 16 (16-bit samples in the machine's byte order)
    int pixelsPerLine = 0;
    int bytesPerLine = 0;
    int lines = -1;         // -1: not known before the end of the data (hand-held scanners)
};

// Puts the frames of one scanned page together into an image: one gray or colour frame, or the three
// single-colour frames of a three-pass scanner in any order. 16-bit samples keep their upper 8 bits; in
// 1-bit gray frames a set bit is black. Only complete lines count; a frame whose height is unknown is as
// tall as its data.
class FrameAssembler {
public:
    // False when the format cannot be read (another depth, a line shorter than its pixels).
    bool addFrame(const FrameFormat& format, const QByteArray& data);

    // The page (8-bit gray or RGB), or a null image when no line arrived. Missing bands of a three-pass
    // page stay black.
    QImage image() const;

private:
    QImage gray_;
    QImage rgb_;
    std::array<QImage, 3> bands_;
};
