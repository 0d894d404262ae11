#include "app/ui/office/main/force_update/update_available_banner.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/office/main/force_update/force_update_screen.h"
#include "app/ui/office/main/force_update/force_update_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/log/dev_log.h"

UpdateAvailableBanner::UpdateAvailableBanner(std::shared_ptr<ForceUpdateService> service, QString downloadPage,
                                             UrlLauncher& urls, Scheduler& scheduler, QWidget* parent)
    : ClickableSurface(parent), service_(std::move(service)), downloadPage_(std::move(downloadPage)), urls_(urls),
      scheduler_(scheduler)
{
    setObjectName(QStringLiteral("UpdateAvailableBanner"));
    setOnClick([this] {
        if (!downloading_)
            tap();
    });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addStretch();
    icon_ = new PracticeIcon(Symbols::download, 20, ThemeHelpers::onPrimary());
    progress_ = new CircularProgressIndicator(ThemeHelpers::onPrimary(), 16, 2, scheduler_);
    label_ = new TextTitleMedium(QString(), {.color = ThemeHelpers::onPrimary()});
    layout->addWidget(icon_);
    layout->addWidget(progress_);
    layout->addWidget(label_);
    layout->addStretch();
    if (service_)
        connect(service_.get(), &ForceUpdateService::changed, this, &UpdateAvailableBanner::render);
    render();
}

QString UpdateAvailableBanner::availableText(const std::optional<QString>& latestVersion)
{
    if (!latestVersion || latestVersion->isEmpty())
        return QStringLiteral("Neue Version verfügbar – jetzt herunterladen");
    return QStringLiteral("Neue Version %1 verfügbar – jetzt herunterladen").arg(*latestVersion);
}

QString UpdateAvailableBanner::text() const
{
    if (downloading_)
        return kDownloading;
    return availableText(service_ ? service_->latestVersion() : std::nullopt);
}

void UpdateAvailableBanner::render()
{
    shown_ = service_ && service_->updateAvailable() && !service_->updateRequired();
    // Never shown as a window of its own before it has its place.
    if (parentWidget())
        setVisible(shown_);
    icon_->setVisible(!downloading_);
    progress_->setVisible(downloading_);
    label_->setText(text());
    setCursor(downloading_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void UpdateAvailableBanner::tap()
{
    downloading_ = true;
    render();
    downloadTimer_ = scheduler_.singleShot(kDownloadingFor, [this] {
        downloading_ = false;
        render();
    });
    if (!urls_.open(QUrl(downloadPage_), UrlLauncher::Mode::externalApplication))
        devLog(QStringLiteral("Could not launch update URL"));
}

bool UpdateAvailableBanner::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        render();
    return ClickableSurface::event(event);
}

void UpdateAvailableBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::primaryColor());
}
