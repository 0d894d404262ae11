/*
 * Shows the capture tabs and, once an image arrives, switches to the analysis view and hands the
 * bytes to the owner's coroutine. Whether a picture is held in `image_` decides both the state and
 * the message. Nothing here leads back to the tabs, so after the processing the owner closes the
 * view. Handlers given to other objects carry a life token, and the dialog function at the end
 * wires the scanner to a dialog and its close function.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_scanner.h"

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include "app/ui/office/screens/patients/capture/patient_scanner_dialog.h"
#include "app/ui/office/screens/patients/capture/scanner_frame.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

PrescriptionScanner::PrescriptionScanner(OnCaptured onCaptured, CaptureTabsDependencies capture, std::function<void()> onBack,
                                         QWidget* parent)
    : QWidget(parent), onCaptured_(std::move(onCaptured))
{
    setObjectName(u"PrescriptionScanner"_s);
    // Stays empty without `onBack`, so the frame gets an empty function rather than one that does
    // nothing.
    std::function<void()> back;
    if (onBack) {
        back = [onBack, alive = alive_.token()] {
            if (alive)
                onBack();
        };
    }
    const ScannerFrame frame = buildScannerFrame(this, u"Rezept scannen"_s, std::move(back));
    message_ = frame.message;
    message_->setObjectName(u"PrescriptionScannerMessage"_s);
    message_->setText(messageText());
    body_ = frame.body;

    CaptureTabsSettings settings;
    // The capture callback is not a coroutine, so the processing is detached and runs on without
    // being awaited. The token is checked before `this` is used.
    settings.onImage = [this, alive = alive_.token()](QByteArray bytes) {
        if (alive)
            detach(onCapturedImage(std::move(bytes)));
    };
    settings.showPrivacyNotice = true;
    settings.showUploadButton = true;
    tabs_ = new CaptureTabs(std::move(settings), std::move(capture));
    body_->addWidget(tabs_);
    analysis_ = new ScannerAnalysisView(u"PrescriptionScannerAnalysis"_s, [this, alive = alive_.token()] {
        if (alive)
            toggleMirrored();
    });
    body_->addWidget(analysis_);
}

QWidget* PrescriptionScanner::analysisView() const
{
    return analysis_;
}

// Expiring the guard turns the handlers that still hold a token into no-ops.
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
    analysis_->setImage(image_, mirrored_);
}

// `image_` has to be set before messageText() is read, since the text depends on it. After the
// await no member is touched, because the processing may have closed the dialog and with it this
// widget.
QCoro::Task<void> PrescriptionScanner::onCapturedImage(QByteArray bytes)
{
    image_ = bytes;
    analysis_->setImage(image_, mirrored_);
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
    // The lambda captures nothing and takes everything as parameters: those are moved into the
    // coroutine frame, while captures would end with the temporary lambda at the first suspension.
    detach([](QWidget* context, CaptureTabsDependencies capture,
              std::function<QCoro::Task<void>(QByteArray, QWidget*, std::function<void()>)> process) -> QCoro::Task<void> {
        // The references in the builder are valid because `capture` and `process` live in this
        // coroutine's frame, which waits below until the dialog is done.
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
                        // Without a `process` an empty task is returned, so the scanner can await
                        // the result in either case.
                        if (!process)
                            return []() -> QCoro::Task<void> { co_return; }();
                        // The QPointer gives null once the dialog's widget is destroyed, not a
                        // dangling pointer.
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
