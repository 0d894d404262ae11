/*
 * Turns a captured picture or a picked file into form fields, while a stacked widget shows the
 * capture tabs, the picture under moving lines, or a spinner. pickFile() and onCaptured() are the
 * two ways in: each refuses to start while analysing_ is set, calls showAnalysing(), awaits the
 * helper and passes the outcome to handleResult(). That either hands the result to close_ or
 * returns to showIdle(), which clears analysing_. Both coroutines take a life token before their
 * first await and test it before they touch members again, because the dialog may be destroyed
 * while they are suspended.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_import_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

const QString AnamnesisFormImportDialog::kIdleText =
    u"Bestehenden Anamnesebogen fotografieren, scannen oder als Datei hochladen — die Felder werden übernommen."_s;
const QString AnamnesisFormImportDialog::kAnalysingText =
    u"Der Bogen wird ausgelesen — die Felder erscheinen gleich im Editor."_s;
const QString AnamnesisFormImportDialog::kFailedText = u"Bogen konnte nicht ausgelesen werden. Bitte erneut versuchen."_s;
const QString AnamnesisFormImportDialog::kNothingFoundText =
    u"Auf der Datei wurden keine Fragen erkannt. Ist es ein Anamnesebogen?"_s;

AnamnesisScanSweep::AnamnesisScanSweep(QWidget* parent) : QWidget(parent)
{
    // The sweep shares its grid cell with the picture, so mouse input passes through to what lies
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AnamnesisScanSweep::showEvent(QShowEvent*)
{
    // Zero means no timer is running. A second show event without a hide in between keeps the
    // running timer instead of starting another one.
    if (!timer_)
        timer_ = startTimer(40);
}

void AnamnesisScanSweep::hideEvent(QHideEvent*)
{
    if (timer_)
        killTimer(timer_);
    // The next showEvent() needs the zero to start a timer again. phase_ is kept, so the line goes
    // on from where it stopped.
    timer_ = 0;
}

void AnamnesisScanSweep::timerEvent(QTimerEvent*)
{
    // A hundred steps of 40 ms make one cycle of about four seconds; after 99 the phase wraps to
    // 0.
    phase_ = (phase_ + 1) % 100;
    update();
}

void AnamnesisScanSweep::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Down and up again over two seconds.
    const qreal share = phase_ < 50 ? phase_ / 50.0 : (100 - phase_) / 50.0;
    // Phases 25 and 75 both give a share of 0.5, so on a widget 400 pixels high the line is at y =
    // 200 on the way down and again on the way up.
    const qreal y = share * height();
    // The glow fills the 40 pixels above the line, from alpha 0 at its top to alpha 90 at the
    // line. It stays above the line while the line moves up, too.
    QLinearGradient glow(0, y - 40, 0, y);
    glow.setColorAt(0, ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 0));
    glow.setColorAt(1, ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 90));
    painter.fillRect(QRectF(0, y - 40, width(), 40), glow);
    painter.fillRect(QRectF(0, y - 1.5, width(), 3), ThemeHelpers::primaryColor());
}

AnamnesisFormImportDialog::AnamnesisFormImportDialog(Dependencies dependencies, AnamnesisFormImportHelper::IdFor idFor,
                                                     bool skipComplaintQuestions,
                                                     DialogClose<AnamnesisFormImportResult> close, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), idFor_(std::move(idFor)),
      skipComplaintQuestions_(skipComplaintQuestions), close_(std::move(close))
{
    setObjectName(u"AnamnesisFormImportDialog"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // Going back closes with no result. It does not cancel a running analysis; the life token
    // makes the coroutine drop a late answer once the dialog is destroyed.
    head->addWidget(new ButtonIconBack([this] {
        if (close_)
            close_(std::nullopt);
    }));
    head->addWidget(new TextTitleLarge(u"Bogen importieren"_s), 1);
    column->addLayout(head);
    headText_ = new TextBodyMedium(kIdleText);
    headText_->setObjectName(u"importHeadText"_s);
    column->addWidget(headText_);

    // The idle page must be added first, because showIdle() selects index 0; the two analysing
    // pages are selected by pointer.
    stack_ = new QStackedWidget;
    // Idle: the capture tabs.
    auto* idle = new QWidget;
    auto* idleLayout = new QVBoxLayout(idle);
    idleLayout->setContentsMargins(16, 16, 16, 16);
    // The callbacks given to the tabs carry this token next to the raw this pointer, so a call
    // after the destructor does nothing.
    const LifeGuard::Token alive = life_.token();
    CaptureTabsSettings settings;
    // This callback cannot await, so the coroutine is detached. onCaptured() takes the image by
    // value, which keeps the bytes in its own frame across its awaits.
    settings.onImage = [this, alive](QByteArray image) {
        if (alive)
            detach(onCaptured(std::move(image)));
    };
    settings.onPickFile = [this, alive]() -> QCoro::Task<void> {
        // The outer lambda is no coroutine, it only returns a task. The caller still needs
        // something to await when the dialog is gone, so it gets a task that completes at once.
        if (!alive)
            return []() -> QCoro::Task<void> { co_return; }();
        return pickFile();
    };
    tabs_ = new CaptureTabs(std::move(settings), dependencies_.capture);
    idleLayout->addWidget(tabs_);
    stack_->addWidget(idle);

    // Analysing a picture: the picture with two sweeps side by side over it.
    analysingImage_ = new QWidget;
    auto* imageLayout = new QVBoxLayout(analysingImage_);
    imageLayout->setContentsMargins(16, 16, 16, 16);
    auto* imageHost = new QWidget;
    auto* imageGrid = new QGridLayout(imageHost);
    imageGrid->setContentsMargins(0, 0, 0, 0);
    picture_ = new QLabel;
    picture_->setObjectName(u"importPicture"_s);
    picture_->setAlignment(Qt::AlignCenter);
    // The tiny minimum and the ignored size policy keep the pixmap from dictating the layout: the
    // label takes the room it is given, and a large photo cannot force the dialog to grow.
    picture_->setMinimumSize(1, 1);
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imageGrid->addWidget(picture_, 0, 0, 1, 2);
    // Both sweeps are added after the picture, so as later siblings they are drawn on top of it.
    imageGrid->addWidget(new AnamnesisScanSweep, 0, 0);
    imageGrid->addWidget(new AnamnesisScanSweep, 0, 1);
    imageLayout->addWidget(imageHost);
    stack_->addWidget(analysingImage_);

    // Analysing a PDF: a spinner and the text.
    analysingPdf_ = new QWidget;
    auto* pdfLayout = new QVBoxLayout(analysingPdf_);
    pdfLayout->addStretch(1);
    pdfLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::primaryColor(), 40, 3), 0, Qt::AlignHCenter);
    pdfLayout->addSpacing(16);
    pdfLayout->addWidget(new TextBodyMedium(u"Bogen wird ausgelesen…"_s, TextOptions{.textAlign = Qt::AlignHCenter}));
    pdfLayout->addStretch(1);
    stack_->addWidget(analysingPdf_);

    column->addWidget(stack_, 1);
    // This has to come last, since it uses the head text and the filled stack.
    showIdle();
}

AnamnesisFormImportDialog::~AnamnesisFormImportDialog()
{
    // From here on the tokens test false, so a coroutine that resumes later returns before it
    // reaches a member.
    life_.expire();
}

QCoro::Task<std::optional<AnamnesisFormImportResult>> AnamnesisFormImportDialog::show(QWidget* context,
                                                                                       Dependencies dependencies,
                                                                                       AnamnesisFormImportHelper::IdFor idFor,
                                                                                       bool skipComplaintQuestions)
{
    // The builder captures the parameters by reference. They live in this coroutine's frame, which
    // lasts until the dialog has answered. The answer is empty after the back button.
    QCoro::Task<std::optional<AnamnesisFormImportResult>> showing = showDialog<AnamnesisFormImportResult>(
        context, [&](DialogClose<AnamnesisFormImportResult> close) -> QWidget* {
            auto* dialog = new AnamnesisFormImportDialog(dependencies, idFor, skipComplaintQuestions, std::move(close));
            return new DialogFullResponsive(dialog);
        });
    co_return co_await showing;
}

QString AnamnesisFormImportDialog::headText() const
{
    return headText_->text();
}

void AnamnesisFormImportDialog::showIdle()
{
    analysing_ = false;
    // Dropping the picture makes shownImage() null again.
    image_ = QImage();
    headText_->setText(kIdleText);
    stack_->setCurrentIndex(0);
}

void AnamnesisFormImportDialog::showAnalysing(const QByteArray& image)
{
    analysing_ = true;
    headText_->setText(kAnalysingText);
    // Empty bytes stand for a PDF. Picture bytes that QImage cannot decode give a null image as
    // well, so they also get the spinner page while the analysis goes on.
    image_ = image.isEmpty() ? QImage() : QImage::fromData(image);
    if (image_.isNull()) {
        stack_->setCurrentWidget(analysingPdf_);
        return;
    }
    // Before its page has been laid out the label may have no useful size; a width of 10 pixels or
    // less counts as that, and 900 x 600 is used instead. A picture of 3000 x 1000 then becomes
    // 900 x 300.
    const QSize room = picture_->size().isValid() && picture_->width() > 10 ? picture_->size() : QSize(900, 600);
    picture_->setPixmap(QPixmap::fromImage(image_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    stack_->setCurrentWidget(analysingImage_);
}

QCoro::Task<void> AnamnesisFormImportDialog::pickFile()
{
    if (analysing_ || !dependencies_.files)
        co_return;
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<std::optional<PickedImageFile>> picking =
        dependencies_.files->pickFile({u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s});
    const std::optional<PickedImageFile> picked = co_await picking;
    // The token is tested first, as the lines below use members. Without a choice the idle page
    // simply stays, with no toast.
    if (!alive || !picked || picked->name.isEmpty())
        co_return;
    // showAnalysing() has not run yet, so the idle page is still showing and needs no reset after
    // the toast.
    if (!picked->bytes || picked->bytes->isEmpty()) {
        if (dependencies_.toasts)
            dependencies_.toasts->logError(this, u"Datei konnte nicht gelesen werden."_s);
        co_return;
    }
    const QByteArray bytes = *picked->bytes;
    // The local copy keeps the helper alive during the await, even if the dialog and its
    // dependencies_ are destroyed meanwhile.
    const std::shared_ptr<AnamnesisFormImportHelper> helper = dependencies_.helper;
    std::optional<AnamnesisFormImportResult> result;
    // The name's ending decides, regardless of case: "Bogen.PDF" goes to analyzePdf(), any other
    // name to analyzeImage().
    if (picked->name.toLower().endsWith(u".pdf"_s)) {
        showAnalysing({});
        QCoro::Task<std::optional<AnamnesisFormImportResult>> reading =
            helper->analyzePdf(bytes, idFor_, skipComplaintQuestions_);
        result = co_await reading;
    } else {
        showAnalysing(bytes);
        QCoro::Task<std::optional<AnamnesisFormImportResult>> reading =
            helper->analyzeImage(bytes, idFor_, skipComplaintQuestions_);
        result = co_await reading;
    }
    if (!alive)
        co_return;
    handleResult(result);
}

QCoro::Task<void> AnamnesisFormImportDialog::onCaptured(QByteArray image)
{
    if (analysing_)
        co_return;
    const LifeGuard::Token alive = life_.token();
    // Called before the mirroring check, so that the picture is visible and analysing_ already
    // blocks another capture while that check runs.
    showAnalysing(image);
    QByteArray corrected = image;
    if (dependencies_.correctMirroring) {
        QCoro::Task<FlippedImage> correcting = dependencies_.correctMirroring(image);
        const FlippedImage flipped = co_await correcting;
        if (!alive)
            co_return;
        // The picture is shown again only if its bytes changed, so that the display matches what
        // the helper reads.
        if (flipped.changed) {
            corrected = flipped.bytes;
            showAnalysing(corrected);
        }
    }
    const std::shared_ptr<AnamnesisFormImportHelper> helper = dependencies_.helper;
    QCoro::Task<std::optional<AnamnesisFormImportResult>> reading =
        helper->analyzeImage(corrected, idFor_, skipComplaintQuestions_);
    const std::optional<AnamnesisFormImportResult> result = co_await reading;
    if (!alive)
        co_return;
    handleResult(result);
}

bool AnamnesisFormImportDialog::handleResult(const std::optional<AnamnesisFormImportResult>& result)
{
    // No value means the reading failed; a value with both lists empty means that nothing was
    // recognised, which has its own message. No fields but three skipped questions still counts as
    // a result and closes the dialog, so the caller receives the notes.
    if (!result) {
        if (dependencies_.toasts)
            dependencies_.toasts->logError(this, kFailedText);
        showIdle();
        return false;
    }
    if (result->fields.isEmpty() && result->skipped.isEmpty()) {
        if (dependencies_.toasts)
            dependencies_.toasts->logError(this, kNothingFoundText);
        showIdle();
        return false;
    }
    // analysing_ stays true after a success, so no further capture starts while the dialog is
    // closing.
    if (close_)
        close_(*result);
    return true;
}
