#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "platform/launch/url_launcher.h"
#include "platform/time/scheduler.h"

class ButtonOutlined;
class ButtonPrimary;
class ForceUpdateViewModel;
class TextBodyLarge;
class ToastService;

namespace Symbols {
inline constexpr Symbol download{0xF090};
}

// The production ones when left out; each must outlive the screen.
struct ForceUpdateScreenDependencies {
    UrlLauncher* urls = &UrlLauncher::system();
    Scheduler* scheduler = &Scheduler::system();
    // A toast service of its own when none (the start-up gate runs before the services exist).
    std::shared_ptr<ToastService> toasts;
};

// The page that blocks the application while its version is below the backend's minimum: the title, the
// backend's message (or the standard text) and the way to the download page. It cannot be left.
class ForceUpdateScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Neue Version erforderlich");
    static inline const QString kDefaultMessage = QStringLiteral(
        "Diese Version von lumrik wird nicht mehr unterstützt. Bitte aktualisiere die App, um weiterzuarbeiten.");
    static inline const QString kDownloadStarted = QStringLiteral(
        "Download gestartet — bitte im Browser abwarten und danach die heruntergeladene Datei ausführen. lumrik "
        "kannst du währenddessen schließen.");

    using Dependencies = ForceUpdateScreenDependencies;

    ForceUpdateScreen(const std::optional<QString>& message, QString downloadPage, Dependencies dependencies = {},
                      QWidget* parent = nullptr);
    ~ForceUpdateScreen() override;

    // The trimmed message, or the standard text when there is none.
    static QString bodyTextFor(const std::optional<QString>& message);

    QString bodyText() const { return bodyText_; }
    QString downloadPage() const { return downloadPage_; }
    ForceUpdateViewModel& viewModel() const { return *viewModel_; }
    ButtonPrimary* updateButton() const { return update_; }
    ButtonOutlined* retryButton() const { return retry_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    void openDownload();

    QString bodyText_;
    QString downloadPage_;
    ForceUpdateViewModel* viewModel_;
    ButtonPrimary* update_;
    QWidget* started_;
    ButtonOutlined* retry_;
};
