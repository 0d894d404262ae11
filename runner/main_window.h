#pragma once

#include <memory>
#include <optional>

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include "platform/channels/method_channel.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"
#include "runner/engine_view.h"

// The runner's window: hosts the engine view (and through it the application), fills the screen, shows
// the splash logo until the application says its first frame is up ("dismiss" on the splash channel) or
// 5 s have passed, and registers the plug-ins.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kSplashChannel = QStringLiteral("de.lumrik/macos_splash");
    static inline const QString kSplashAsset = QStringLiteral(":/runner/SplashLogo.svg");
    static constexpr int kSplashSize = 160;
    static constexpr int kFadeOutMs = 250;
    static constexpr Scheduler::Duration kSplashFallback = std::chrono::milliseconds(5000);

    explicit MainWindow(const AppEntry& startApp, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~MainWindow() override;

    EngineView* engineView() const { return engineView_; }

    // Fades the splash out and removes it; does nothing once it is gone or fading.
    void hideSplash();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillScreen();
    void showSplash();
    void registerPlugins(Scheduler& scheduler);
    void centreSplash();

    EngineView* engineView_ = nullptr;
    // The screen area the window's frame is to fill, until the frame's size is known at the first show.
    std::optional<QRect> screenArea_;
    // Set while the splash is shown; empty once it is fading or gone, so that hideSplash runs once.
    QPointer<QLabel> splashImageView_;
    std::unique_ptr<MethodChannel> splashChannel_;
    Subscription splashFallback_;
};
