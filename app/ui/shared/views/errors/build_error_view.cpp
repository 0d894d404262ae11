/*
 * Paints a whole fallback panel by hand and tests clicks against the button rectangle recorded by
 * the last paint. heightForWidth and paintEvent add up the same icon area, text blocks, gaps and
 * button height separately, so a change to the one needs the same change in the other. A release
 * on the button sends a warning if a crash reporter exists and then asks for the application to be
 * restarted.
 */
#include "app/ui/shared/views/errors/build_error_view.h"

#include <algorithm>

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "app/ui/shared/main/app_rebirth.h"
#include "platform/crash/crash_reporting.h"

namespace {

constexpr int kPadding = 24;
constexpr int kMaxContentWidth = 420;
// The widest content plus the padding on both sides: 420 + 2 * 24.
constexpr int kUnboundedWidth = 468;
constexpr int kIconArea = 56;
constexpr int kButtonHeight = 44;

QFont fontOfSize(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

// The height of `text` wrapped to `width` at 1.3 times the font size per line.
qreal textHeight(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    // The rectangle is far taller than the texts need, so only its width decides where they wrap.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 10'000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    // Dividing the measured height by the font's own line spacing gives back the number of lines,
    // which is then priced at 1.3 times the font size: two lines at 16 px take 41.6. The font must
    // have a pixel size, as fontOfSize sets it, because pixelSize() is -1 otherwise.
    const int lines = std::max(1, qRound(bounds.height() / metrics.lineSpacing()));
    return lines * font.pixelSize() * 1.3;
}

} // namespace

BuildErrorView::BuildErrorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BuildErrorView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int BuildErrorView::contentWidth(int width) const
{
    // A width of 400 leaves 352 for the content; from 468 upwards it stays at 420.
    return std::min(width - 2 * kPadding, kMaxContentWidth);
}

int BuildErrorView::heightForWidth(int width) const
{
    const qreal content = contentWidth(width);
    // With both texts on one line this is 56 + 8 + 20.8 + 16.9 + 16 + 44 = 161.7, rounded up to
    // 162, and 210 with the padding.
    const qreal height = kIconArea + 8 + textHeight(kTitle, fontOfSize(16), content)
                         + textHeight(kSubtitle, fontOfSize(13), content) + 16 + kButtonHeight;
    return qCeil(height) + 2 * kPadding;
}

QSize BuildErrorView::sizeHint() const
{
    return {kUnboundedWidth, heightForWidth(kUnboundedWidth)};
}

void BuildErrorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x13, 0x32, 0x2D));

    const qreal content = contentWidth(width());
    const qreal left = (width() - content) / 2.0;
    qreal y = kPadding;

    const QColor white(Qt::white);
    QColor dimmed = white;
    dimmed.setAlphaF(0.7);
    QColor outline = white;
    outline.setAlphaF(0.38);

    // The icon: a ring with an exclamation mark, centred in its area.
    const QPointF centre(width() / 2.0, y + kIconArea / 2.0);
    painter.setPen(QPen(dimmed, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 18, 18);
    painter.drawLine(QPointF(centre.x(), centre.y() - 9), QPointF(centre.x(), centre.y() + 3));
    painter.drawPoint(QPointF(centre.x(), centre.y() + 8));
    y += kIconArea + 8;

    // Each call moves y down by the height it used, so the order of the calls is the order on the
    // panel.
    const auto drawText = [&](const QString& text, int pixelSize, const QColor& colour) {
        const QFont font = fontOfSize(pixelSize);
        const qreal height = textHeight(text, font, content);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(left, y, content, height), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text);
        y += height;
    };
    drawText(kTitle, 16, white);
    drawText(kSubtitle, 13, dimmed);
    y += 16;

    // mouseReleaseEvent relies on this rectangle. Until the first paint it is empty and contains
    // no point, so no click can trigger a reload.
    buttonRect_ = QRectF(left, y, content, kButtonHeight);
    painter.setPen(QPen(outline, 2));
    // Drawn one pixel further in, so that the pen of width 2 stays within the rectangle.
    painter.drawRoundedRect(buttonRect_.adjusted(1, 1, -1, -1), kButtonHeight / 2.0, kButtonHeight / 2.0);
    painter.setFont(fontOfSize(14));
    painter.setPen(white);
    painter.drawText(buttonRect_, Qt::AlignCenter, kButtonLabel);
}

void BuildErrorView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only where the pointer comes up counts, wherever it went down.
    if (!buttonRect_.contains(event->position()))
        return;
    // The reporter may be null; the restart is requested either way.
    if (const std::shared_ptr<CrashReporting> reporter = CrashReporting::instance())
        reporter->captureMessage(QStringLiteral("Fehlerfläche: Anwendung neu geladen"), CrashReporting::Level::Warning,
                                 {{QStringLiteral("source"), QStringLiteral("error_surface")}});
    requestAppRebirth();
}
