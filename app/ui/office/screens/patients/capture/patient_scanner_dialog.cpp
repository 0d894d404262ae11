#include "app/ui/office/screens/patients/capture/patient_scanner_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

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

constexpr Symbol kMirrorSymbol{0xE8D4};

// The captured picture covering the view, mirrored on demand, with the busy mark over it.
class AnalysisView final : public QWidget {
public:
    explicit AnalysisView(std::function<void()> onMirror)
    {
        setObjectName(u"PatientScannerAnalysis"_s);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 56, 4), 0, 0, Qt::AlignCenter);
        auto* mirror = new ButtonIcon(kMirrorSymbol, std::move(onMirror), QColor(Qt::white));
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

// The dialog's card: the secondary colour with round corners; a click beside it is swallowed, so only the
// back button, a capture or a card read close it.
class ScannerCard final : public QWidget {
public:
    ScannerCard(QWidget* content, const QString& name)
    {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 16, 24, 24);
        layout->addWidget(content);
    }

    QSize sizeHint() const override { return {760, 640}; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (parentWidget() && !filtering_) {
            filtering_ = true;
            parentWidget()->installEventFilter(this);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget()
            && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 24, 24);
        painter.fillPath(path, ThemeHelpers::secondaryColor());
    }

private:
    bool filtering_ = false;
};

// A card read that succeeded closes the dialog; a failed one leaves it open with its message.
QCoro::Task<void> readAndClose(std::function<QCoro::Task<bool>()> read, std::function<void()> close)
{
    QCoro::Task<bool> reading = read();
    if (co_await reading)
        close();
}

} // namespace

PatientScannerScanner::PatientScannerScanner(Settings settings, PatientScannerDependencies dependencies, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), dependencies_(std::move(dependencies))
{
    setObjectName(u"PatientScannerScanner"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new ButtonIconBack([this, alive = alive_.token()] {
        if (alive && settings_.onBack)
            settings_.onBack();
    }));
    header->addWidget(new TextTitleLarge(u"Ausweis oder Visitenkarte scannen"_s, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
    column->addLayout(header);
    column->addSpacing(16);
    message_ = new QLabel;
    message_->setWordWrap(true);
    message_->setStyleSheet(u"color: %1;"_s.arg(ThemeHelpers::onPrimary().name()));
    message_->setText(messageText());
    column->addWidget(message_);
    column->addSpacing(16);

    body_ = new QStackedWidget;
    CaptureTabsSettings capture;
    capture.onImage = [this, alive = alive_.token()](QByteArray bytes) {
        if (alive)
            detach(onCapture(std::move(bytes)));
    };
    capture.onCardRead = settings_.onCardRead;
    capture.showPrivacyNotice = true;
    capture.showUploadButton = true;
    tabs_ = new CaptureTabs(std::move(capture), dependencies_.capture);
    body_->addWidget(tabs_);
    analysis_ = new AnalysisView([this, alive = alive_.token()] {
        if (alive)
            toggleMirrored();
    });
    body_->addWidget(analysis_);
    column->addWidget(body_, 1);
}

PatientScannerScanner::~PatientScannerScanner() = default;

QString PatientScannerScanner::messageText() const
{
    return isAnalysing() ? u"Ausweis oder Visitenkarte wird analysiert."_s
                         : u"Halte den Ausweis oder die Visitenkarte vor die Kamera und klicke den Button zum "
                           "Fotografieren — oder lade ein vorhandenes Bild oder PDF hoch."_s;
}

void PatientScannerScanner::toggleMirrored()
{
    mirrored_ = !mirrored_;
    static_cast<AnalysisView*>(analysis_)->setImage(image_, mirrored_);
}

void PatientScannerScanner::showAnalysis(const QByteArray& bytes)
{
    image_ = bytes;
    static_cast<AnalysisView*>(analysis_)->setImage(image_, mirrored_);
    body_->setCurrentWidget(analysis_);
    message_->setText(messageText());
}

QCoro::Task<void> PatientScannerScanner::onCapture(QByteArray bytes)
{
    const LifeGuard::Token alive = alive_.token();
    showAnalysis(bytes);
    FlippedImage corrected{bytes, false};
    if (dependencies_.correctMirroring) {
        QCoro::Task<FlippedImage> correcting = dependencies_.correctMirroring(bytes);
        corrected = co_await correcting;
    }
    if (!alive)
        co_return;
    if (corrected.changed)
        showAnalysis(corrected.bytes);
    if (settings_.onCaptured)
        settings_.onCaptured(corrected.bytes);
}

QWidget* makeScannerDialogCard(QWidget* content, const QString& objectName)
{
    return new ScannerCard(content, objectName);
}

void showPatientScannerDialog(QWidget* context, PatientScannerDependencies dependencies,
                              std::function<void(QByteArray, std::function<void()>)> onCaptured,
                              std::function<QCoro::Task<bool>()> onCardRead)
{
    detach([](QWidget* context, PatientScannerDependencies dependencies,
              std::function<void(QByteArray, std::function<void()>)> onCaptured,
              std::function<QCoro::Task<bool>()> onCardRead) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bool>> showing = showDialog<bool>(
            context, [&dependencies, &onCaptured, &onCardRead](DialogClose<bool> close) -> QWidget* {
                const auto closeDialog = [close] {
                    if (close)
                        close(true);
                };
                PatientScannerScanner::Settings settings;
                settings.onBack = closeDialog;
                settings.onCaptured = [onCaptured, closeDialog](QByteArray image) {
                    if (onCaptured)
                        onCaptured(std::move(image), closeDialog);
                };
                if (onCardRead)
                    settings.onCardRead = [onCardRead, closeDialog]() -> QCoro::Task<void> {
                        return readAndClose(onCardRead, closeDialog);
                    };
                return new ScannerCard(new PatientScannerScanner(std::move(settings), dependencies), u"PatientScannerDialog"_s);
            });
        co_await showing;
    }(context, std::move(dependencies), std::move(onCaptured), std::move(onCardRead)));
}
