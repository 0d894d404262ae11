#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_scanner.h"

#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/capture/patient_scanner_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPrescriptionMirrorSymbol{0xE8D4};

// The captured form covering the view (mirrored on demand), the busy mark over it.
class PrescriptionAnalysisView final : public QWidget {
public:
    explicit PrescriptionAnalysisView(std::function<void()> onMirror)
    {
        setObjectName(u"PrescriptionScannerAnalysis"_s);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 56, 4), 0, 0, Qt::AlignCenter);
        auto* mirror = new ButtonIcon(kPrescriptionMirrorSymbol, std::move(onMirror), QColor(Qt::white));
        mirror->setObjectName(u"Spiegeln"_s);
        mirror->setToolTip(u"Spiegeln"_s);
        mirror->button()->setToolTip(u"Spiegeln"_s);
        grid->addWidget(mirror, 0, 0, Qt::AlignTop | Qt::AlignRight);
    }

    void setImage(const QByteArray& bytes, bool mirrored)
    {
        image_ = QImage::fromData(bytes);
        if (mirrored)
            image_ = image_.mirrored(true, false);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 32, 32);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Qt::black);
        if (!image_.isNull())
            paintFittedImage(painter, image_, QRectF(rect()), ImageFit::cover);
        // The mirror button's round backdrop: black at 45 %.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(QRectF(width() - 16 - 44, 14, 44, 44));
    }

private:
    QImage image_;
};

} // namespace

PrescriptionScanner::PrescriptionScanner(OnCaptured onCaptured, CaptureTabsDependencies capture, std::function<void()> onBack,
                                         QWidget* parent)
    : QWidget(parent), onCaptured_(std::move(onCaptured))
{
    setObjectName(u"PrescriptionScanner"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (onBack) {
        header->addWidget(new ButtonIconBack([onBack, alive = alive_.token()] {
            if (alive)
                onBack();
        }));
    }
    header->addWidget(new TextTitleLarge(u"Rezept scannen"_s, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
    column->addLayout(header);
    column->addSpacing(16);
    message_ = new QLabel;
    message_->setObjectName(u"PrescriptionScannerMessage"_s);
    message_->setWordWrap(true);
    message_->setStyleSheet(u"color: %1;"_s.arg(ThemeHelpers::onPrimary().name()));
    message_->setText(messageText());
    column->addWidget(message_);
    column->addSpacing(16);

    body_ = new QStackedWidget;
    CaptureTabsSettings settings;
    settings.onImage = [this, alive = alive_.token()](QByteArray bytes) {
        if (alive)
            detach(onCapturedImage(std::move(bytes)));
    };
    settings.showPrivacyNotice = true;
    settings.showUploadButton = true;
    tabs_ = new CaptureTabs(std::move(settings), std::move(capture));
    body_->addWidget(tabs_);
    analysis_ = new PrescriptionAnalysisView([this, alive = alive_.token()] {
        if (alive)
            toggleMirrored();
    });
    body_->addWidget(analysis_);
    column->addWidget(body_, 1);
}

PrescriptionScanner::~PrescriptionScanner()
{
    alive_.expire();
}

QString PrescriptionScanner::messageText() const
{
    return isAnalysing() ? u"Rezept wird analysiert."_s
                         : u"Halte das Rezept vor die Kamera und klicke den Button zum Fotografieren — oder lade ein "
                           "vorhandenes Bild oder PDF hoch."_s;
}

void PrescriptionScanner::toggleMirrored()
{
    mirrored_ = !mirrored_;
    static_cast<PrescriptionAnalysisView*>(analysis_)->setImage(image_, mirrored_);
}

QCoro::Task<void> PrescriptionScanner::onCapturedImage(QByteArray bytes)
{
    image_ = bytes;
    static_cast<PrescriptionAnalysisView*>(analysis_)->setImage(image_, mirrored_);
    body_->setCurrentWidget(analysis_);
    message_->setText(messageText());
    if (onCaptured_) {
        QCoro::Task<void> processing = onCaptured_(std::move(bytes));
        co_await processing;
    }
}

void showPrescriptionScannerDialog(QWidget* context, CaptureTabsDependencies capture,
                                   std::function<QCoro::Task<void>(QByteArray, QWidget*, std::function<void()>)> process)
{
    detach([](QWidget* context, CaptureTabsDependencies capture,
              std::function<QCoro::Task<void>(QByteArray, QWidget*, std::function<void()>)> process) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bool>> showing =
            showDialog<bool>(context, [&capture, &process](DialogClose<bool> close) -> QWidget* {
                const auto closeDialog = [close] {
                    if (close)
                        close(true);
                };
                // The card is made around the scanner, so the scanner learns its dialog afterwards.
                auto dialog = std::make_shared<QPointer<QWidget>>();
                auto* scanner = new PrescriptionScanner(
                    [process, dialog, closeDialog](QByteArray image) -> QCoro::Task<void> {
                        if (!process)
                            return []() -> QCoro::Task<void> { co_return; }();
                        return process(std::move(image), dialog->data(), closeDialog);
                    },
                    capture, closeDialog);
                QWidget* card = makeScannerDialogCard(scanner, u"PrescriptionScannerDialog"_s);
                *dialog = card;
                return card;
            });
        co_await showing;
    }(context, std::move(capture), std::move(process)));
}
