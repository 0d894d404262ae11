#pragma once

#include <memory>

#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "platform/launch/url_launcher.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class CircularProgressIndicator;
class ForceUpdateService;
class PracticeIcon;
class TextTitleMedium;

// The full-width bar over the main scaffold's content while a newer version is available but not required
// (a required one shows the forced-update screen instead). A click opens the download page; for 30 seconds
// the bar then says the download runs and takes no further click.
class UpdateAvailableBanner final : public ClickableSurface {
    Q_OBJECT
public:
    static constexpr Scheduler::Duration kDownloadingFor = std::chrono::seconds(30);
    static inline const QString kDownloading
        = QStringLiteral("Download gestartet – bitte im Browser abwarten und danach den Installer ausführen");

    // Hidden for good without a service. The launcher and scheduler must outlive the banner.
    UpdateAvailableBanner(std::shared_ptr<ForceUpdateService> service, QString downloadPage,
                          UrlLauncher& urls = UrlLauncher::system(), Scheduler& scheduler = Scheduler::system(),
                          QWidget* parent = nullptr);

    bool isDownloading() const { return downloading_; }
    QString text() const;
    // Whether a click now would open the download page.
    bool isTappable() const { return shown_ && !downloading_; }
    // Whether the rule shows the banner now (it takes space only inside a parent).
    bool isShown() const { return shown_; }

    // "Neue Version 2.5.0 verfügbar – jetzt herunterladen", without a known latest version "Neue Version
    // verfügbar – jetzt herunterladen".
    static QString availableText(const std::optional<QString>& latestVersion);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void tap();

    std::shared_ptr<ForceUpdateService> service_;
    QString downloadPage_;
    UrlLauncher& urls_;
    Scheduler& scheduler_;
    bool shown_ = false;
    bool downloading_ = false;
    Subscription downloadTimer_;
    PracticeIcon* icon_;
    CircularProgressIndicator* progress_;
    TextTitleMedium* label_;
};
