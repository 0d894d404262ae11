#include "runner/main_window.h"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScreen>

#include "runner/card_reader/card_reader_plugin.h"
#include "runner/scanner/scanner_plugin.h"
#include "runner/splash_image.h"
#include "runner/text_recognition/text_recognition_plugin.h"

namespace {

const QColor kBackground(0x06, 0x67, 0x5F);

void paintBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kBackground);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

MainWindow::MainWindow(const AppEntry& startApp, Scheduler& scheduler, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("lumrik"));
    // Starting the engine view starts the application; its first channel calls arrive on the event loop,
    // so the handlers set below are in place by then.
    engineView_ = new EngineView(startApp, this);
    setCentralWidget(engineView_);
    fillScreen();
    paintBackground(this);
    paintBackground(engineView_);
    showSplash();
    registerPlugins(scheduler);

    splashChannel_ = std::make_unique<MethodChannel>(engineView_->messenger(), kSplashChannel);
    // Every call is answered null at once, whatever the method; only "dismiss" has an effect.
    splashChannel_->setMethodCallHandler([window = QPointer<MainWindow>(this)](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("dismiss") && window)
            window->hideSplash();
        result.success();
    });
    splashFallback_ = scheduler.singleShot(kSplashFallback, [window = QPointer<MainWindow>(this)] {
        if (window)
            window->hideSplash();
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::fillScreen()
{
    // QWidget::screen() falls back to the primary screen; with no screen at all the window keeps its frame.
    if (QScreen* target = screen()) {
        screenArea_ = target->availableGeometry();
        setGeometry(*screenArea_);
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The area is for the whole frame, title bar included; its size is known once the window is shown.
    if (auto area = std::exchange(screenArea_, std::nullopt)) {
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        const QMargins decoration(client.left() - frame.left(), client.top() - frame.top(),
                                  frame.right() - client.right(), frame.bottom() - client.bottom());
        if (!decoration.isNull())
            setGeometry(area->marginsRemoved(decoration));
    }
}

void MainWindow::showSplash()
{
    auto* splash = new QLabel(engineView_);
    splash->setObjectName(QStringLiteral("SplashLogo"));
    splash->setAlignment(Qt::AlignCenter);
    splash->setFixedSize(kSplashSize, kSplashSize);
    splash->setPixmap(splashPixmap(kSplashAsset, QApplication::windowIcon(), QSize(kSplashSize, kSplashSize),
                                   devicePixelRatioF()));
    splash->setAttribute(Qt::WA_TransparentForMouseEvents);
    splash->raise();
    splashImageView_ = splash;
    engineView_->installEventFilter(this);
    centreSplash();
}

void MainWindow::registerPlugins(Scheduler& scheduler)
{
    // The published plug-ins of other platforms (secure storage, preferences, crash reporting, package
    // info, ...) are libraries the application links directly here; none of them has a runner half.
    PluginRegistry& registry = engineView_->registry();
    ScannerPlugin::registerWithRegistrar(registry.registrarForPlugin(QStringLiteral("ScannerPlugin")), scheduler);
    CardReaderPlugin::registerWithRegistrar(registry.registrarForPlugin(QStringLiteral("CardReaderPlugin")));
    TextRecognitionPlugin::registerWithRegistrar(registry.registrarForPlugin(QStringLiteral("TextRecognitionPlugin")));
}

void MainWindow::centreSplash()
{
    // Also while it fades: the fading label is no longer in splashImageView_.
    if (auto* splash = engineView_->findChild<QLabel*>(QStringLiteral("SplashLogo"), Qt::FindDirectChildrenOnly))
        splash->move((engineView_->width() - splash->width()) / 2, (engineView_->height() - splash->height()) / 2);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == engineView_ && event->type() == QEvent::Resize)
        centreSplash();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::hideSplash()
{
    QLabel* splash = splashImageView_.data();
    if (!splash)
        return;
    splashImageView_.clear();
    auto* effect = new QGraphicsOpacityEffect(splash);
    effect->setOpacity(1.0);
    splash->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", splash);
    fade->setDuration(kFadeOutMs);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, splash, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
