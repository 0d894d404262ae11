/*
 * Turns raw scanner frames into one 8-bit image. addFrame checks a frame's format and converts the
 * data into rgb_, gray_ or one of three colour bands, replacing what an earlier frame of that kind
 * left there. image() prefers rgb_, then gray_, and joins the bands only when both are null.
 */
#include "runner/scanner/frame_assembler.h"

#include <algorithm>
#include <cstring>

namespace {

int bitsPerPixel(const FrameFormat& format)
{
    return format.depth * (format.kind == FrameFormat::Kind::rgb ? 3 : 1);
}

// The value of sample `index` of a line, scaled to 8 bits.
quint8 sampleAt(const uchar* line, int index, int depth)
{
    switch (depth) {
    case 1:
        // The leftmost pixel is the highest bit: index 10 is in byte 1, shifted right by 7 - 2 =
        // 5.
        return (line[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
    case 16: {
        quint16 value = 0;
        // Copied because the line may not be aligned for a quint16. The high byte is kept: 0x1234
        // becomes 0x12.
        std::memcpy(&value, line + 2 * index, sizeof value);
        return quint8(value >> 8);
    }
    default:
        return line[index];
    }
}

// One band (gray, or one colour of a three-pass page) as an 8-bit gray image.
QImage bandImage(const FrameFormat& format, const QByteArray& data, int height, bool setBitIsBlack)
{
    QImage band(format.pixelsPerLine, height, QImage::Format_Grayscale8);
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (int y = 0; y < height; ++y) {
        const uchar* line = bytes + qsizetype(y) * format.bytesPerLine;
        uchar* out = band.scanLine(y);
        for (int x = 0; x < format.pixelsPerLine; ++x) {
            const quint8 value = sampleAt(line, x, format.depth);
            out[x] = setBitIsBlack && format.depth == 1 ? quint8(255 - value) : value;
        }
    }
    return band;
}

} // namespace

bool FrameAssembler::addFrame(const FrameFormat& format, const QByteArray& data)
{
    // Ten 1-bit pixels need 10 bits, so 2 bytes per line pass and 1 is refused. This also keeps
    // the divisor below above zero and sampleAt inside its line.
    if ((format.depth != 1 && format.depth != 8 && format.depth != 16) || format.pixelsPerLine <= 0
        || qint64(format.bytesPerLine) * 8 < qint64(format.pixelsPerLine) * bitsPerPixel(format))
        return false;
    // Whole lines only: 250 bytes at 100 a line give 2. A negative format.lines sets no limit.
    int height = int(data.size() / format.bytesPerLine);
    if (format.lines >= 0)
        height = std::min(height, format.lines);
    if (height == 0)
        return true;

    switch (format.kind) {
    case FrameFormat::Kind::gray:
        // In 1-bit gray a set bit means black, so the values are inverted; in a colour band it
        // means full colour.
        gray_ = bandImage(format, data, height, true);
        break;
    case FrameFormat::Kind::rgb: {
        rgb_ = QImage(format.pixelsPerLine, height, QImage::Format_RGB888);
        const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
        for (int y = 0; y < height; ++y) {
            const uchar* line = bytes + qsizetype(y) * format.bytesPerLine;
            uchar* out = rgb_.scanLine(y);
            for (int sample = 0; sample < 3 * format.pixelsPerLine; ++sample)
                out[sample] = sampleAt(line, sample, format.depth);
        }
        break;
    }
    case FrameFormat::Kind::red:
    case FrameFormat::Kind::green:
    case FrameFormat::Kind::blue:
        // Relies on red, green and blue being consecutive: indexes 0, 1 and 2 are the byte offsets
        // image() writes in an RGB888 pixel.
        bands_[int(format.kind) - int(FrameFormat::Kind::red)] = bandImage(format, data, height, false);
        break;
    }
    return true;
}

QImage FrameAssembler::image() const
{
    if (!rgb_.isNull())
        return rgb_;
    if (!gray_.isNull())
        return gray_;
    int width = 0;
    int height = 0;
    for (const QImage& band : bands_) {
        width = std::max(width, band.width());
        height = std::max(height, band.height());
    }
    if (width == 0 || height == 0)
        return {};
    // Bands may differ in size or be absent; where one does not reach, its channel stays 0.
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(Qt::black);
    for (int channel = 0; channel < 3; ++channel) {
        const QImage& band = bands_[channel];
        for (int y = 0; y < band.height(); ++y) {
            const uchar* in = band.constScanLine(y);
            uchar* out = page.scanLine(y);
            for (int x = 0; x < band.width(); ++x)
                out[3 * x + channel] = in[x];
        }
    }
    return page;
}
