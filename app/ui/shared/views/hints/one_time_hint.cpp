#include "app/ui/shared/views/hints/one_time_hint.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/main/one_time_hint_gate.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/reactive/change_notifier.h"

namespace {

QPointer<OneTimeHint>& currentHint()
{
    static QPointer<OneTimeHint> hint;
    return hint;
}

// The shade over the window. It takes no click: a press anywhere but on the bubble puts the bubble aside
// and still reaches the control beneath, so the first click on a page under a hint is never lost.
// A class of its own, so that whatever walks the widget tree sees a layer that draws, not an empty holder.
class HintShade final : public QWidget {
    Q_OBJECT
public:
    explicit HintShade(QWidget* window) : QWidget(window)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ThemeHelpers::black(0.35));
    }
};

} // namespace

OneTimeHint::OneTimeHint(QWidget* target, Options options, Services services, QWidget* parent)
    : QWidget(parent), target_(target), options_(std::move(options)), services_(std::move(services)),
      side_(options_.preferredSide)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(target_);
    target_->installEventFilter(this);

    revision_ = OneTimeHintGate::addRevisionListener([this] { tryLater(); });
    // A block hides the bubble; the opening gate raises the revision above.
    gate_ = OneTimeHintGate::addListener([this] {
        if (OneTimeHintGate::isBlocked())
            removeEntry();
    });
    if (services_.appLock) {
        lastLocked_ = services_.appLock->state().locked;
        // Only a change counts: the lock state is published again on other changes (activity, the person),
        // and each unlocked one would put the next try off by another second, for ever.
        lock_ = services_.appLock->observeState().listen(
            [this](const AppLockState& state) {
                if (state.locked == lastLocked_)
                    return;
                lastLocked_ = state.locked;
                if (state.locked)
                    removeEntry();
                else
                    tryLater(kUnlockDelay);
            },
            [](std::exception_ptr) {});
    }
    if (services_.syncProgress) {
        lastSyncActive_ = services_.syncProgress->state().isActive;
        sync_ = services_.syncProgress->addListener([this] {
            const bool active = services_.syncProgress->state().isActive;
            if (active == lastSyncActive_)
                return;
            lastSyncActive_ = active;
            if (active)
                removeEntry();
            else
                tryLater();
        });
    }
    tryLater();
}

OneTimeHint::~OneTimeHint()
{
    revision_.cancel();
    gate_.cancel();
    lock_.cancel();
    sync_.cancel();
    pendingTry_.cancel();
    removeEntry();
}

HintBubbleSide OneTimeHint::resolveSide(HintBubbleSide preferred, const QRect& targetGlobal, int screenWidth)
{
    const int right = targetGlobal.x() + targetGlobal.width();
    const int left = targetGlobal.x();
    if (preferred == HintBubbleSide::rightOfTarget && right + kSideRoom > screenWidth && left - kSideRoom > 0)
        return HintBubbleSide::leftOfTarget;
    if (preferred == HintBubbleSide::leftOfTarget && left - kSideRoom < 0 && right + kSideRoom <= screenWidth)
        return HintBubbleSide::rightOfTarget;
    return preferred;
}

OneTimeHint* OneTimeHint::current()
{
    return currentHint().data();
}

int OneTimeHint::dismissRevision()
{
    return OneTimeHintGate::dismissRevision();
}

HintBubble* OneTimeHint::bubble() const
{
    return bubble_.data();
}

void OneTimeHint::setHintEnabled(bool enabled)
{
    const bool was = options_.enabled;
    options_.enabled = enabled;
    if (!enabled)
        removeEntry();
    else if (!was)
        tryLater();
}

void OneTimeHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    steppedAside_ = false;
    tryLater();
}

bool OneTimeHint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && overlay_ && watched->isWidgetType()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const bool onBubble =
            bubble_ && bubble_->isVisible()
            && QRect(bubble_->mapToGlobal(QPoint(0, 0)), bubble_->size()).contains(press->globalPosition().toPoint());
        // The press was meant for something else: the bubble steps aside until its page shows again,
        // and the press goes on to its control. Only "Verstanden" ends the hint.
        if (!onBubble) {
            steppedAside_ = true;
            removeEntry();
        }
        return false;
    }
    const bool fromTarget = watched == target_;
    const bool fromWindow = overlay_ && watched == overlay_->parentWidget();
    // Its page went under another one: the shade must not stay over the window; the hint returns with it.
    if (fromTarget && event->type() == QEvent::Hide && overlay_) {
        removeEntry();
        return QWidget::eventFilter(watched, event);
    }
    if ((fromTarget || fromWindow) && overlay_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: placeBubble(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool OneTimeHint::isCovered() const
{
    if (OneTimeHintGate::count() > 0)
        return true;
    if (!target_->isVisible())
        return true;
    // A modal dialog (the help chat, a print dialog) or a kit dialog over the window.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window())
        return true;
    if (!DialogHost::openHosts(window()).isEmpty())
        return true;
    // Another page on top of the target's own.
    if (const AppRouter* router = AppRouter::of(target_)) {
        const QWidget* top = router->topPage();
        if (top && !top->isAncestorOf(target_))
            return true;
    }
    return false;
}

bool OneTimeHint::mustWait() const
{
    if (!options_.enabled)
        return true;
    if (current() && current() != this)
        return true;
    if (services_.appLock && services_.appLock->state().locked)
        return true;
    if (services_.syncProgress && services_.syncProgress->state().isActive)
        return true;
    return isCovered();
}

void OneTimeHint::tryLater(Scheduler::Duration delay)
{
    // After the frame: layouts settle first, so the target has its place.
    pendingTry_ = services_.scheduler->singleShot(delay, [this] { maybeShow(); });
}

void OneTimeHint::maybeShow()
{
    if (overlay_ || closedByUser_ || steppedAside_ || mustWait() || !services_.memory)
        return;
    if (services_.memory->hasSeen(options_.hintId))
        return;
    QWidget* host = window();
    if (!host || host == this)
        return;
    const QRect targetGlobal(target_->mapToGlobal(QPoint(0, 0)), target_->size());
    side_ = resolveSide(options_.preferredSide, targetGlobal, host->width() + host->mapToGlobal(QPoint(0, 0)).x());
    currentHint() = this;
    overlay_ = new HintShade(host);
    // Beside the shade, not in it: the shade lets clicks through, and so would its children.
    bubble_ = new HintBubble({.title = options_.title,
                              .message = options_.message,
                              .icon = options_.icon,
                              .side = side_,
                              .onDismiss = [this] { dismiss(); }},
                             host);
    host->installEventFilter(this);
    qApp->installEventFilter(this);
    placeBubble();
    overlay_->show();
    overlay_->raise();
    bubble_->raise();
    if (options_.markSeenOnShow)
        services_.memory->markSeen(options_.hintId);
}

void OneTimeHint::placeBubble()
{
    if (!overlay_ || !bubble_)
        return;
    QWidget* host = overlay_->parentWidget();
    overlay_->setGeometry(host->rect());
    bubble_->adjustSize();
    const QRect target(target_->mapTo(host, QPoint(0, 0)), target_->size());
    const QSize size = bubble_->sizeHint();
    QPoint topLeft;
    switch (side_) {
    case HintBubbleSide::rightOfTarget:
        topLeft = QPoint(target.right() + 1 + 4, target.center().y() - size.height() / 2);
        break;
    case HintBubbleSide::leftOfTarget:
        topLeft = QPoint(target.left() - 4 - size.width(), target.center().y() - size.height() / 2);
        break;
    case HintBubbleSide::belowTarget:
        topLeft = QPoint(target.center().x() - size.width() / 2, target.bottom() + 1 + 4);
        break;
    case HintBubbleSide::aboveTarget:
        topLeft = QPoint(target.center().x() - size.width() / 2, target.top() - 4 - size.height());
        break;
    case HintBubbleSide::centerOfTarget:
        topLeft = target.center() - QPoint(size.width() / 2, size.height() / 2);
        break;
    }
    bubble_->setGeometry(QRect(topLeft, size));
    // Off screen with its target.
    bubble_->setVisible(target_->isVisible());
}

void OneTimeHint::dismiss()
{
    const auto onDismissed = options_.onDismissed;
    // Closed by the user: this hint is done for as long as it lives.
    closedByUser_ = true;
    removeEntry();
    if (onDismissed)
        onDismissed();
}

void OneTimeHint::removeEntry()
{
    if (overlay_) {
        if (QWidget* host = overlay_->parentWidget())
            host->removeEventFilter(this);
        qApp->removeEventFilter(this);
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
        if (bubble_) {
            bubble_->hide();
            bubble_->deleteLater();
        }
        bubble_ = nullptr;
    }
    if (currentHint() == this) {
        currentHint() = nullptr;
        OneTimeHintGate::raiseDismissRevision();
    }
}

#include "one_time_hint.moc"
