#include "app/ui/office/main/macos_splash.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/async/detach.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"

namespace {

QCoro::Task<void> sendDismiss(QPointer<BinaryMessenger> messenger)
{
    if (!messenger)
        co_return;
    try {
        const MethodChannel channel(*messenger, QStringLiteral("de.lumrik/macos_splash"));
        co_await channel.invokeMethod(QStringLiteral("dismiss"));
    } catch (...) {
        // Ignored on purpose: the splash falls back to its own timer.
    }
}

// Watches for the next frame and sends "dismiss" once after it. A frame shows as a paint of the widget
// itself, or as the update request of its window (the widget may be covered by opaque children).
class SplashDismissal final : public QObject {
public:
    SplashDismissal(BinaryMessenger& messenger, QWidget* frameWidget)
        : QObject(frameWidget), messenger_(&messenger), window_(frameWidget->window())
    {
        frameWidget->installEventFilter(this);
        if (window_ != frameWidget)
            window_->installEventFilter(this);
        frameWidget->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool isFrame = event->type() == QEvent::Paint
                             || (watched == window_ && event->type() == QEvent::UpdateRequest);
        if (isFrame && !seen_) {
            seen_ = true;
            // Queued: the frame is finished by the time this runs.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    detach(sendDismiss(messenger_));
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<BinaryMessenger> messenger_;
    QPointer<QWidget> window_;
    bool seen_ = false;
};

} // namespace

void dismissMacOsSplash(BinaryMessenger& messenger, QWidget* frameWidget)
{
    if (frameWidget)
        new SplashDismissal(messenger, frameWidget);
}
