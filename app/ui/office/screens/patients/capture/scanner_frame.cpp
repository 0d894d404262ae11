/*
 * Builds the layout that a capture scanner fills and paints the picture that is shown while it is
 * being read. buildScannerFrame returns the message label and the stacked body, and the scanner
 * adds its pages and sets the text. ScannerAnalysisView is one such page: setImage decodes the
 * picture and asks for a repaint, and paintEvent draws it beneath the busy mark and the mirror
 * button.
 */
#include "app/ui/office/screens/patients/capture/scanner_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kMirrorSymbol{0xE8D4};

} // namespace

ScannerFrame buildScannerFrame(QWidget* scanner, const QString& title, std::function<void()> onBack)
{
    // Installs the layout on `scanner`, which must not have one yet. The widgets become its
    // children, so the returned pointers are valid only as long as the scanner lives.
    auto* column = new QVBoxLayout(scanner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (onBack)
        header->addWidget(new ButtonIconBack(std::move(onBack)));
    header->addWidget(new TextTitleLarge(title, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
    column->addLayout(header);
    column->addSpacing(16);
    ScannerFrame frame;
    frame.message = new QLabel;
    frame.message->setWordWrap(true);
    frame.message->setStyleSheet(u"color: %1;"_s.arg(ThemeHelpers::onPrimary().name()));
    column->addWidget(frame.message);
    column->addSpacing(16);
    frame.body = new QStackedWidget;
    column->addWidget(frame.body, 1);
    return frame;
}

ScannerAnalysisView::ScannerAnalysisView(const QString& objectName, std::function<void()> onMirror, int inset)
    : inset_(inset)
{
    setObjectName(objectName);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(inset, inset, inset, inset);
    // The busy mark and the mirror button share one grid cell and are kept apart by their
    // alignment alone.
    grid->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 56, 4), 0, 0, Qt::AlignCenter);
    auto* mirror = new ButtonIcon(kMirrorSymbol, std::move(onMirror), QColor(Qt::white));
    mirror->setObjectName(u"Spiegeln"_s);
    mirror->setToolTip(u"Spiegeln"_s);
    mirror->button()->setToolTip(u"Spiegeln"_s);
    grid->addWidget(mirror, 0, 0, Qt::AlignTop | Qt::AlignRight);
}

void ScannerAnalysisView::setImage(const QByteArray& bytes, bool mirrored)
{
    // Decoded afresh from the bytes each time, so `mirrored` is absolute and flips do not add up.
    // Bytes that cannot be decoded give a null image, which paintEvent leaves out, showing plain
    // black.
    image_ = QImage::fromData(bytes);
    if (mirrored)
        image_ = image_.mirrored(true, false);
    update();
}

void ScannerAnalysisView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 32, 32);
    // The clip must be set before anything is drawn, or the black ground and the picture would
    // fill the round corners. Child widgets are painted after this, so they lie on top.
    painter.setClipPath(clip);
    painter.fillRect(rect(), Qt::black);
    if (!image_.isNull())
        paintFittedImage(painter, image_, QRectF(rect()), ImageFit::cover);
    // The mirror button's round backdrop: black at 45 %.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 115));
    // Follows the same inset as the grid margins, so circle and button move together: at width 400
    // and inset 16 it spans x 340 to 384 and y 14 to 58.
    painter.drawEllipse(QRectF(width() - inset_ - 44, inset_ - 2, 44, 44));
}
