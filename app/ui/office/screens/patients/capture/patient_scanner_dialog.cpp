/*
 * Shows the capture tabs in a dialog card and hands the captured picture, or the result of a card
 * read, to the caller. showPatientScannerDialog builds the dialog and wires its callbacks: back
 * closes it at once, a captured picture is passed on together with a close function, and a card
 * read closes it when it succeeds. In between, the scanner switches its body from the tabs to the
 * analysis view and has the picture's mirroring corrected. It recognises nothing itself; that is
 * left to the caller.
 */
#include "app/ui/office/screens/patients/capture/patient_scanner_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/capture/scanner_frame.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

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
        // The card has no parent when it is constructed, so the filter can only be installed once
        // it is shown. The flag keeps later shows from installing it again.
        if (parentWidget() && !filtering_) {
            filtering_ = true;
            parentWidget()->installEventFilter(this);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only presses and releases that reach the parent itself are swallowed; the card's own
        // children are not watched, so buttons and tabs keep working.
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
    // Both functions are parameters by value and so live in this coroutine's frame while the card
    // is read. If the read throws, close is not reached and the exception goes to whoever awaits
    // the task.
    QCoro::Task<bool> reading = read();
    if (co_await reading)
        close();
}

} // namespace

PatientScannerScanner::PatientScannerScanner(Settings settings, PatientScannerDependencies dependencies, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)), dependencies_(std::move(dependencies))
{
    setObjectName(u"PatientScannerScanner"_s);
    // A callback is always passed here, so the frame always gets a back button, even when
    // settings_.onBack is empty and a click does nothing.
    const ScannerFrame frame = buildScannerFrame(this, u"Ausweis oder Visitenkarte scannen"_s, [this, alive = alive_.token()] {
        if (alive && settings_.onBack)
            settings_.onBack();
    });
    message_ = frame.message;
    message_->setText(messageText());
    body_ = frame.body;

    CaptureTabsSettings capture;
    // The life token keeps a late picture from reaching a destroyed scanner.
    capture.onImage = [this, alive = alive_.token()](QByteArray bytes) {
        if (alive)
            detach(onCapture(std::move(bytes)));
    };
    // Passed on as given, an empty function included; showPatientScannerDialog leaves it empty
    // when its caller has no card reading.
    capture.onCardRead = settings_.onCardRead;
    capture.showPrivacyNotice = true;
    capture.showUploadButton = true;
    tabs_ = new CaptureTabs(std::move(capture), dependencies_.capture);
    body_->addWidget(tabs_);
    analysis_ = new ScannerAnalysisView(u"PatientScannerAnalysis"_s, [this, alive = alive_.token()] {
        if (alive)
            toggleMirrored();
    });
    body_->addWidget(analysis_);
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
    // Flips the view only; the bytes given to onCaptured stay as they were.
    mirrored_ = !mirrored_;
    analysis_->setImage(image_, mirrored_);
}

void PatientScannerScanner::showAnalysis(const QByteArray& bytes)
{
    // image_ is set first because messageText depends on it through isAnalysing.
    image_ = bytes;
    analysis_->setImage(image_, mirrored_);
    body_->setCurrentWidget(analysis_);
    message_->setText(messageText());
}

QCoro::Task<void> PatientScannerScanner::onCapture(QByteArray bytes)
{
    const LifeGuard::Token alive = alive_.token();
    showAnalysis(bytes);
    // Presets "unchanged", so corrected.bytes is valid below whether or not a correction function
    // is set.
    FlippedImage corrected{bytes, false};
    if (dependencies_.correctMirroring) {
        QCoro::Task<FlippedImage> correcting = dependencies_.correctMirroring(bytes);
        corrected = co_await correcting;
    }
    // One check covers both ways here; it has to come before any member is used, since the dialog
    // may have been closed during the correction.
    if (!alive)
        co_return;
    if (corrected.changed)
        showAnalysis(corrected.bytes);
    // This comes last on purpose of safety in order: the callback receives a close function and
    // may end the dialog, and nothing of the scanner is read afterwards.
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
    // The coroutine lambda captures nothing and gets everything as parameters. Parameters are kept
    // in the coroutine's frame, whereas captures would die with the temporary lambda at the first
    // suspension. The frame lives until the dialog has ended, which is why the builder below may
    // capture by reference.
    detach([](QWidget* context, PatientScannerDependencies dependencies,
              std::function<void(QByteArray, std::function<void()>)> onCaptured,
              std::function<QCoro::Task<bool>()> onCardRead) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bool>> showing = showDialog<bool>(
            context, [&dependencies, &onCaptured, &onCardRead](DialogClose<bool> close) -> QWidget* {
                // The value true carries no meaning, because the dialog's result is discarded
                // after the await. The callbacks copy this function, so they do not depend on the
                // builder's locals.
                const auto closeDialog = [close] {
                    if (close)
                        close(true);
                };
                PatientScannerScanner::Settings settings;
                settings.onBack = closeDialog;
                // A capture does not close the dialog by itself: the analysis view stays up until
                // the caller calls the close function it is given.
                settings.onCaptured = [onCaptured, closeDialog](QByteArray image) {
                    if (onCaptured)
                        onCaptured(std::move(image), closeDialog);
                };
                if (onCardRead)
                    settings.onCardRead = [onCardRead, closeDialog]() -> QCoro::Task<void> {
                        // This lambda is not a coroutine itself; it copies both functions into
                        // readAndClose, so the running read does not depend on the lambda staying
                        // alive.
                        return readAndClose(onCardRead, closeDialog);
                    };
                return new ScannerCard(new PatientScannerScanner(std::move(settings), dependencies), u"PatientScannerDialog"_s);
            });
        co_await showing;
    }(context, std::move(dependencies), std::move(onCaptured), std::move(onCardRead)));
}
