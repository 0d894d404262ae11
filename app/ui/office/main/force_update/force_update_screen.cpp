/*
 * Shows the update notice with a button that opens the download page, then swaps that button for a
 * progress section. A click goes through openDownload() to the view model, whose changed signal
 * brings render() to set the visible parts from its state. The screen holds no download state of
 * its own.
 */
#include "app/ui/office/main/force_update/force_update_screen.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/ui/office/main/force_update/force_update_view_model.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/text/base_text.h"

ForceUpdateScreen::ForceUpdateScreen(const std::optional<QString>& message, QString downloadPage,
                                     Dependencies dependencies, QWidget* parent)
    : QWidget(parent), bodyText_(bodyTextFor(message)), downloadPage_(std::move(downloadPage))
{
    setObjectName(QStringLiteral("ForceUpdateScreen"));
    // Filled in before the view model is built, because that receives the toast service.
    if (!dependencies.toasts)
        dependencies.toasts = std::make_shared<ToastServiceImpl>();
    viewModel_ = new ForceUpdateViewModel(*dependencies.urls, *dependencies.scheduler, dependencies.toasts, this);

    QPalette background = palette();
    background.setColor(QPalette::Window, ThemeHelpers::primaryColor());
    // A plain QWidget paints its palette's window colour only with auto-fill switched on, so both
    // settings are needed.
    setPalette(background);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(new TextTitleLarge(kTitle, {.textAlign = Qt::AlignHCenter}));
    auto* body = new TextBodyLarge(bodyText_, {.textAlign = Qt::AlignHCenter});
    body->setObjectName(QStringLiteral("ForceUpdateMessage"));
    layout->addWidget(body);

    update_ = new ButtonPrimary(QStringLiteral("Jetzt aktualisieren"),
                                {.onPressed = [this] { openDownload(); }, .icon = Symbols::download},
                                *dependencies.scheduler);
    layout->addWidget(update_, 0, Qt::AlignHCenter);

    // Has no parent yet; adding it to the layout below hands its ownership to the screen.
    started_ = new QWidget;
    auto* startedLayout = new QVBoxLayout(started_);
    startedLayout->setContentsMargins(0, 0, 0, 0);
    startedLayout->setSpacing(16);
    startedLayout->addWidget(new TextBodyLarge(kDownloadStarted, {.textAlign = Qt::AlignHCenter}));
    startedLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 24, 2, *dependencies.scheduler),
                             0, Qt::AlignHCenter);
    retry_ = new ButtonOutlined(QStringLiteral("Erneut herunterladen"),
                                {.onPressed = [this] { openDownload(); }, .icon = Symbols::download},
                                *dependencies.scheduler);
    startedLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    layout->addWidget(started_);
    layout->addStretch();

    connect(viewModel_, &ViewModelBase::changed, this, &ForceUpdateScreen::render);
    // Brings the widgets into line with the initial state, since no signal has been sent for it.
    render();
}

ForceUpdateScreen::~ForceUpdateScreen()
{
    // The view model is a child object and is deleted only in the base class destructor, after
    // this class's members are gone. It is therefore disposed here, while the screen is still
    // whole.
    viewModel_->dispose();
}

QString ForceUpdateScreen::bodyTextFor(const std::optional<QString>& message)
{
    const QString trimmed = message ? message->trimmed() : QString();
    // A message of only spaces counts as none: "  " gives the standard text, " Bitte laden " gives
    // "Bitte laden".
    return trimmed.isEmpty() ? kDefaultMessage : trimmed;
}

void ForceUpdateScreen::render()
{
    const ForceUpdateState& state = viewModel_->state();
    // Before a click only the update button shows; after it, the progress section without retry;
    // once retry is allowed, the same section with it. The retry button lies inside that section,
    // so it needs both flags to be seen.
    update_->setVisible(!state.downloadStarted);
    started_->setVisible(state.downloadStarted);
    retry_->setVisible(state.retryAllowed);
}

void ForceUpdateScreen::openDownload()
{
    viewModel_->openDownload(QUrl(downloadPage_));
}

void ForceUpdateScreen::keyPressEvent(QKeyEvent* event)
{
    // The back action stays here: nothing below may be used.
    if (event->key() == Qt::Key_Escape) {
        // An accepted key event is not passed on to the parent widget; the base class would ignore
        // it and let it travel upwards.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
