/*
 * Runs one upload from button press to delivered image: pick a file, turn a PDF into an image of
 * its first page, pass the bytes to the callback. Picking and converting are injected functions,
 * with the file dialog and the scan helper as defaults. Both are awaited, so the widget may be
 * destroyed meanwhile; the life token is checked after each wait before members are used again.
 */
#include "app/ui/shared/views/capture/camera_image_upload_button.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>

#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/prescriptions/scan/scan_pdf_helper.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kUploadSymbol{0xE2C6};

QCoro::Task<std::optional<QByteArray>> firstPage(QByteArray pdf)
{
    co_return co_await ScanPdfHelper::firstPageAsImage(std::move(pdf));
}

} // namespace

CameraImageUploadButton::CameraImageUploadButton(std::function<void(QByteArray)> onImage,
                                                 std::shared_ptr<ToastService> toasts, PickFile pickFile,
                                                 PdfToImage pdfToImage, QWidget* parent)
    : QWidget(parent), onImage_(std::move(onImage)), toasts_(std::move(toasts)),
      pickFile_(pickFile ? std::move(pickFile) : PickFile(&CameraImageUploadButton::pickFileFromDevice)),
      pdfToImage_(pdfToImage ? std::move(pdfToImage) : PdfToImage(&firstPage))
{
    setObjectName(u"CameraImageUploadButton"_s);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new ButtonIcon(kUploadSymbol, [this, alive = alive_.token()] {
        if (alive)
            detach(press());
    }, ThemeHelpers::onPrimary());
    button_ = icon->button();
    icon->setToolTip(u"Bild oder PDF hochladen"_s);
    button_->setToolTip(u"Bild oder PDF hochladen"_s);
    layout->addWidget(icon);
}

CameraImageUploadButton::~CameraImageUploadButton() = default;

void CameraImageUploadButton::setBusy(bool busy)
{
    busy_ = busy;
    button_->setEnabled(!busy);
}

QCoro::Task<std::optional<QByteArray>> CameraImageUploadButton::pickFileFromDevice()
{
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                                      u"Bild oder PDF (*.pdf *.jpg *.jpeg *.png *.PDF *.JPG *.JPEG *.PNG)"_s);
    if (path.isEmpty())
        co_return std::nullopt;
    QFile file(path);
    // Empty bytes report a failed read, while no value means the dialog was cancelled; press()
    // shows an error only for the first.
    if (!file.open(QIODevice::ReadOnly))
        co_return QByteArray();
    co_return file.readAll();
}

QCoro::Task<void> CameraImageUploadButton::press()
{
    // The busy flag also stops direct calls to press(), which the disabled button alone would not.
    if (busy_)
        co_return;
    // The token is a local of the coroutine, so it can still be asked after the widget is gone.
    const LifeGuard::Token alive = alive_.token();
    setBusy(true);
    QCoro::Task<std::optional<QByteArray>> picking = pickFile_();
    const std::optional<QByteArray> picked = co_await picking;
    if (!alive)
        co_return;
    if (!picked) {
        setBusy(false);
        co_return;
    }
    if (picked->isEmpty()) {
        if (toasts_)
            toasts_->logError(this, u"Datei konnte nicht gelesen werden."_s);
        setBusy(false);
        co_return;
    }
    QByteArray image = *picked;
    // The content decides, not the file name, which the picker does not pass on. Anything not
    // recognised as a PDF is delivered unchanged.
    if (looksLikePdf(*picked)) {
        QCoro::Task<std::optional<QByteArray>> converting = pdfToImage_(*picked);
        const std::optional<QByteArray> page = co_await converting;
        if (!alive)
            co_return;
        // No page and an empty page both count as a failed conversion, and nothing is delivered.
        if (!page || page->isEmpty()) {
            if (toasts_)
                toasts_->logError(this, u"Das PDF konnte nicht gelesen werden. Bitte als Bild hochladen."_s);
            setBusy(false);
            co_return;
        }
        image = *page;
    }
    // Busy ends before delivery, so the button is enabled again while the callback runs.
    setBusy(false);
    if (onImage_)
        onImage_(image);
}
