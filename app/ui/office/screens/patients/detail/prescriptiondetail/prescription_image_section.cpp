#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_image_section.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/images/image_network.h"
#include "app/ui/shared/views/sections/section.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kScanCardSymbol{0xE3F4};
constexpr Symbol kPdfSymbol{0xE415};

// The captured picture cropped to fill its 4:3 box with rounded corners.
class ScanPicture final : public ClickableSurface {
public:
    ScanPicture(QImage image, std::function<void()> onTap)
        : ClickableSurface(std::move(onTap)), image_(std::move(image))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 3 / 4; }
    QSize sizeHint() const override { return {320, 240}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 16, 16);
        painter.setClipPath(clip);
        if (image_.isNull())
            return;
        const QSizeF cover = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

class ScanTapArea final : public ClickableSurface {
public:
    explicit ScanTapArea(std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

};

} // namespace

bool isPdfScan(const QString& url, bool hasCapturedBytes)
{
    return !hasCapturedBytes && url.toLower().endsWith(u".pdf"_s);
}

ScanImagePreview::ScanImagePreview(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image))
{
    setObjectName(u"ScanImagePreview"_s);
    setMinimumSize(320, 320);
}

void ScanImagePreview::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    update();
}

void ScanImagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_.isNull())
        return;
    const QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio) * zoom_;
    painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                             fitted.height()),
                      image_);
}

void ScanImagePreview::wheelEvent(QWheelEvent* event)
{
    setZoom(zoom_ * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
    event->accept();
}

PrescriptionImageSection::PrescriptionImageSection(PrescriptionDetailViewModel& viewModel,
                                                   PrescriptionCardContext context, QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"PrescriptionImageSection"_s);
}

QString PrescriptionImageSection::url() const
{
    const auto& shown = viewModel().state().prescription;
    return shown ? shown->prescription.scanImageUrl.value_or(QString()).trimmed() : QString();
}

bool PrescriptionImageSection::showsPdf() const
{
    return isPdfScan(url(), viewModel().pendingPrescriptionImage().has_value());
}

QString PrescriptionImageSection::key() const
{
    const auto& bytes = viewModel().pendingPrescriptionImage();
    return (editing() ? u"edit|"_s : u"read|"_s) + url() + u'|' + QString::number(bytes ? qHash(*bytes) : 0);
}

Section* PrescriptionImageSection::buildSection()
{
    auto* body = new QWidget;
    auto* rows = prescription_cards::rowsOf(body);
    const auto tap = [this] { open(); };
    if (showsPdf()) {
        auto* area = new ScanTapArea(tap);
        area->setObjectName(u"ScanPdf"_s);
        auto* line = new QVBoxLayout(area);
        auto* icon = new QLabel(QString::fromUcs4(&kPdfSymbol.codePoint, 1));
        icon->setFont(ThemeHelpers::symbolFont(kPdfSymbol.style, 64));
        icon->setStyleSheet(u"color: white;"_s);
        line->addWidget(icon, 0, Qt::AlignCenter);
        rows->addWidget(area);
    } else if (const auto& bytes = viewModel().pendingPrescriptionImage()) {
        auto* picture = new ScanPicture(QImage::fromData(*bytes), tap);
        picture->setObjectName(u"ScanPicture"_s);
        rows->addWidget(picture);
    } else {
        auto* picture = new ImageNetwork(url(), kScanCardSymbol);
        picture->setObjectName(u"ScanPicture"_s);
        picture->setCursor(Qt::PointingHandCursor);
        picture->setMinimumHeight(240);
        auto* area = new ScanTapArea(tap);
        auto* line = new QVBoxLayout(area);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(picture);
        rows->addWidget(area);
    }
    return frame(body, u"Rezeptbild"_s, u"Scan"_s, kScanCardSymbol);
}

void PrescriptionImageSection::open()
{
    if (showsPdf()) {
        if (context().navigate)
            context().navigate(this, PdfViewerRoute({.url = url(), .title = u"Rezept-Scan"_s}));
        return;
    }
    QImage image;
    if (const auto& bytes = viewModel().pendingPrescriptionImage())
        image = QImage::fromData(*bytes);
    else if (auto* network = findChild<ImageNetwork*>())
        image = network->grab().toImage();
    auto* preview = new ScanImagePreview(std::move(image));
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(preview);
    detach(DialogAlertContent::show(this, {.title = u"Rezeptbild"_s, .content = holder}));
}
