/*
 * Turns a grabbed page image into a soft background and paints it under the lock screen.
 * blurredLockBackdrop does the costly work once, on a copy shrunk by kScale, and paintLockBackdrop
 * then only scales and darkens the result at each paint. A null image passes through the first
 * function as null and makes the second fill with the primary colour instead.
 */
#include "app/ui/office/screens/lock/lock_backdrop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/ui/shared/theme/theme_helpers.h"

namespace {

constexpr int kScale = 4;

// One horizontal box pass of radius r over premultiplied ARGB rows, written transposed so that two calls
// blur both directions.
QImage boxPassTransposed(const QImage& source, int radius)
{
    // The target swaps width and height because source row y becomes target column y.
    const int w = source.width();
    const int h = source.height();
    QImage target(h, w, QImage::Format_ARGB32_Premultiplied);
    const int window = 2 * radius + 1;
    std::vector<int> sums(4);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        std::fill(sums.begin(), sums.end(), 0);
        // Reads beyond the row repeat its edge pixel, so borders neither darken nor turn
        // transparent.
        auto at = [&](int x) { return row[std::clamp(x, 0, w - 1)]; };
        for (int x = -radius; x <= radius; ++x) {
            const QRgb p = at(x);
            sums[0] += qAlpha(p), sums[1] += qRed(p), sums[2] += qGreen(p), sums[3] += qBlue(p);
        }
        for (int x = 0; x < w; ++x) {
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(x));
            out[y] = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            // The sums slide along the row: the pixel at x - radius leaves and the one at x +
            // radius + 1 enters. The cost per pixel therefore stays the same for every radius.
            const QRgb leaving = at(x - radius);
            const QRgb entering = at(x + radius + 1);
            sums[0] += qAlpha(entering) - qAlpha(leaving);
            sums[1] += qRed(entering) - qRed(leaving);
            sums[2] += qGreen(entering) - qGreen(leaving);
            sums[3] += qBlue(entering) - qBlue(leaving);
        }
    }
    return target;
}

} // namespace

QImage blurredLockBackdrop(const QImage& image, qreal sigma)
{
    if (image.isNull())
        return {};
    // At least one pixel each way, since an image under 4 pixels wide would otherwise scale to an
    // empty one.
    QImage small = image
                       .scaled(std::max(1, image.width() / kScale), std::max(1, image.height() / kScale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of width w approximate a Gaussian with sigma² = (w² − 1) / 4.
    const qreal scaledSigma = sigma / kScale;
    // Solves that formula for the radius with w = 2 * radius + 1. A sigma of 24 becomes 6 here,
    // the root is about 12.04, and the radius 5.52 rounds to 6.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * scaledSigma * scaledSigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass)
        small = boxPassTransposed(boxPassTransposed(small, radius), radius);
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void paintLockBackdrop(QPainter& painter, const QRect& rect, const QImage& backdrop, qreal darken)
{
    if (!backdrop.isNull()) {
        // Expanding fills the rect without distortion: 1000 x 500 over 800 x 800 becomes 1600 x
        // 800, and centring leaves 400 pixels over on each side.
        const QSize covering = backdrop.size().scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(0, 0), covering);
        target.moveCenter(rect.center());
        painter.drawImage(target, backdrop);
    } else {
        // Nothing of the page may show through.
        painter.fillRect(rect, ThemeHelpers::primaryColor());
    }
    // At least dark enough that white text reads (4.5 : 1) on the backdrop's brightest part: a light page
    // blurred is a light grey.
    int brightest = 0;
    // Every eighth pixel is enough because the blur leaves neighbours almost equal. A null
    // backdrop has no pixels, so darken stays as given.
    for (int y = 0; y < backdrop.height(); y += 8) {
        for (int x = 0; x < backdrop.width(); x += 8) {
            const QRgb c = backdrop.pixel(x, y);
            brightest = std::max({brightest, qRed(c), qGreen(c), qBlue(c)});
        }
    }
    constexpr int kBrightestUnderWhiteText = 0x6A;
    // The caller's darken is a minimum. A brightest value of 212 needs 1 - 106 / 212 = 0.5, which
    // brings it down to 106.
    if (brightest > kBrightestUnderWhiteText)
        darken = std::max(darken, 1.0 - qreal(kBrightestUnderWhiteText) / brightest);
    painter.fillRect(rect, QColor(0, 0, 0, qRound(255 * darken)));
}
