/*
 * Covers a page with a lock screen or a questionnaire view while the view model reports a lock,
 * and shows the PIN or password prompt on top. onState() compares the old and new state: locking
 * builds the content and animates it in, unlocking frees the page and animates it out, and a
 * change while locked refreshes the content. During an animation the live content is hidden and
 * paintEvent() draws a picture of it, driven by t_, which runs from 0 to 1 for locking and back
 * for unlocking. Prompts follow the view model's signals, and a filter on the whole application
 * reports user activity to it.
 */
#include "app/ui/office/screens/lock/app_lock_overlay.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/data/entities/user_role.h"
#include "app/ui/office/screens/lock/lock_backdrop.h"
#include "app/ui/office/screens/lock/lock_screen.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/office/screens/lock/password_unlock_dialog.h"
#include "app/ui/office/screens/lock/questionnaire_lock_view.h"
#include "app/ui/shared/views/calendar/slide_curve.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "platform/async/detach.h"

using namespace std::chrono_literals;

namespace {

// Dims the page behind the PIN prompt; a press beside the prompt closes it.
class PromptLayer final : public QWidget {
public:
    PromptLayer(QWidget* parent, std::function<void()> onOutside) : QWidget(parent), onOutside_(std::move(onOutside))
    {
        setObjectName(QStringLiteral("LockPromptLayer"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addStretch(1);
        row_ = new QHBoxLayout;
        layout->addLayout(row_);
        layout->addStretch(1);
    }

    void setDialog(QWidget* dialog)
    {
        dialog_ = dialog;
        dialog->setMaximumWidth(520);
        dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Deletes the layout items, not the widgets in them; the previous dialog is destroyed by
        // removePrompt().
        while (QLayoutItem* item = row_->takeAt(0))
            delete item;
        row_->addStretch(1);
        // With stretch 100 against 1 on either side the dialog takes nearly the whole width until
        // it reaches its maximum of 520; the rest is shared equally and keeps it centred.
        row_->addWidget(dialog, 100);
        row_->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.18)));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        // A press that the dialog itself does not handle travels up to this layer, and must not
        // count as a press beside it.
        if (dialog_ && dialog_->geometry().contains(event->position().toPoint()))
            return;
        if (onOutside_)
            onOutside_();
    }

private:
    std::function<void()> onOutside_;
    QHBoxLayout* row_ = nullptr;
    QPointer<QWidget> dialog_;
};

// Null is allowed. The widget lives on until the event loop deletes it, so callers replace or
// clear their pointer right after.
void dispose(QWidget* widget)
{
    if (!widget)
        return;
    // Later: the widget may be inside the call that led here.
    widget->hide();
    widget->deleteLater();
}

} // namespace

AppLockOverlay::AppLockOverlay(std::shared_ptr<AppLockViewModel> viewModel, QPointer<QWidget> page, const Clock& clock,
                               Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), page_(std::move(page)), clock_(clock), scheduler_(scheduler),
      lockCurve_(cubicCurve(0.215, 0.61, 0.355, 1.0)), unlockEase_(cubicCurve(0.165, 0.84, 0.44, 1.0)),
      unlockFade_(cubicCurve(0.55, 0.055, 0.675, 0.19))
{
    setObjectName(QStringLiteral("AppLockOverlay"));
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        t_ = value.toReal();
        update();
    });
    connect(animation_, &QAbstractAnimation::finished, this, [this] { onAnimationFinished(); });
    promptLayer_ = new PromptLayer(this, [this] { closePrompt(); });
    promptLayer_->hide();
    // Installed on the application, so input to the page and to the dialogs counts as activity
    // too, not just input to this widget.
    qApp->installEventFilter(this);

    AppLockViewModel* vm = viewModel_.get();
    connect(vm, &AppLockViewModel::lockStateChanged, this, [this](const AppLockState& previous) { onState(previous); });
    connect(vm, &AppLockViewModel::attemptsChanged, this, [this] { refreshTiles(); });
    connect(vm, &AppLockViewModel::promptOpened, this, [this] { showPrompt(); });
    connect(vm, &AppLockViewModel::promptClosed, this, [this] { removePrompt(); });
    connect(vm, &AppLockViewModel::promptErrorChanged, this, [this](const QString& text) {
        if (dialog_)
            dialog_->setErrorText(text);
        if (passwordDialog_)
            passwordDialog_->setErrorText(text);
    });
    connect(vm, &AppLockViewModel::promptBusyChanged, this, [this](bool busy) {
        if (passwordDialog_)
            passwordDialog_->setBusy(busy);
    });
    if (vm->hasLock() && lockState().locked) {
        // Already locked at start: the lock screen shows at once.
        t_ = 1;
        showLockScreen();
    }
    // An explicitly hidden child stays hidden when its parent is shown, so the page remains usable
    // until the first lock.
    if (!lockScreenShown_)
        hide();
}

AppLockOverlay::~AppLockOverlay()
{
    // The view model is shared and may outlive the overlay. QObject would drop the connections
    // only after this class's members are destroyed, so they are cut here first.
    disconnect(viewModel_.get(), nullptr, this, nullptr);
    animation_->stop();
}

bool AppLockOverlay::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

// Unlocking runs t_ from 1 to 0, hence 1 - t_ as its progress. The layer stays opaque until the
// eased progress e passes 0.42 and fades over the remaining 0.58: e = 0.71 feeds 0.5 into the fade
// curve, and e = 1 gives opacity 0.
qreal AppLockOverlay::layerOpacity() const
{
    if (!unlocking_)
        return lockCurve_.valueForProgress(t_);
    const qreal e = unlockEase_.valueForProgress(1 - t_);
    return 1 - unlockFade_.valueForProgress(std::clamp((e - 0.42) / 0.58, 0.0, 1.0));
}

// Locking shrinks the picture from 1.02 to 1.0, unlocking from 1.0 to 0.988. Both meet the resting
// state at exactly 1.0, so the change between picture and live content does not jump.
qreal AppLockOverlay::layerScale() const
{
    if (!unlocking_)
        return 1.02 + (1.0 - 1.02) * lockCurve_.valueForProgress(t_);
    const qreal e = unlockEase_.valueForProgress(1 - t_);
    return 1.0 + (0.988 - 1.0) * lockCurve_.valueForProgress(e);
}

PinEntryDialog* AppLockOverlay::promptDialog() const
{
    return dialog_.data();
}

PasswordUnlockDialog* AppLockOverlay::passwordDialog() const
{
    return passwordDialog_.data();
}

// At most one of lockScreen() and questionnaireView() gives a widget, and neither does while there
// is no content, so callers test the result.
LockScreen* AppLockOverlay::lockScreen() const
{
    return contentIsQuestionnaire_ ? nullptr : qobject_cast<LockScreen*>(content_.data());
}

QuestionnaireLockView* AppLockOverlay::questionnaireView() const
{
    return contentIsQuestionnaire_ ? qobject_cast<QuestionnaireLockView*>(content_.data()) : nullptr;
}

// --- State ---

void AppLockOverlay::onState(const AppLockState& previous)
{
    const bool wasLocked = previous.locked;
    const AppLockState& next = lockState();
    // The content has to be built before the animation starts, because runAnimation() takes its
    // picture from it.
    if (!wasLocked && next.locked) {
        showLockScreen();
        runAnimation(true);
        return;
    }
    if (wasLocked && !next.locked) {
        // The page is enabled before the animation, not after it, so it can be used while the lock
        // is still fading.
        closePrompt();
        setPageBlocked(false);
        runAnimation(false);
        if (next.effectiveRole() == UserRole::therapist) {
            // Copied now, because the state may have changed by the time the queued call runs.
            const std::optional<qint64> therapistId = next.activeTherapistId;
            // After the frame: the lock has let go of the page first.
            QMetaObject::invokeMethod(
                this, [this, therapistId] { viewModel_->afterTherapistUnlock(therapistId); }, Qt::QueuedConnection);
        }
        return;
    }
    // The lock itself did not change here. While unlocked no prompt may stay open; while locked
    // the content may have to switch between lock screen and questionnaire.
    if (!next.locked)
        closePrompt();
    else if (lockScreenShown_)
        renderContent();
}

void AppLockOverlay::showLockScreen()
{
    // Cleared first, so an earlier lock's picture is not reused and showEvent() can tell from the
    // null image that it still has to take one.
    backdrop_ = QImage();
    // Taken before the page is disabled, otherwise the picture would show its widgets in their
    // disabled look.
    takeBackdrop();
    lockScreenShown_ = true;
    // A lock can arrive during the unlock animation, which lets the mouse through; that run is
    // then broken off before onAnimationFinished() could reset this.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setPageBlocked(true);
    renderContent();
    // Without a parent the overlay would open as a window of its own.
    if (parentWidget()) {
        show();
        raise();
    }
}

void AppLockOverlay::renderContent()
{
    const bool questionnaire = lockState().questionnaireLock;
    // Content of the same kind is kept: the lock screen gets the new state, and a questionnaire
    // view is left as it is. Only a change of kind replaces the widget.
    if (content_ && questionnaire == contentIsQuestionnaire_) {
        if (auto* screen = lockScreen())
            screen->setState(lockState(), attempts());
        return;
    }
    dispose(content_);
    contentIsQuestionnaire_ = questionnaire;
    if (questionnaire) {
        auto* view = new QuestionnaireLockView(
            [vm = viewModel_.get()](const QString& pin) {
                return vm->hasLock() ? vm->lock()->unlockQuestionnaireWithPin(pin) : PinVerificationResult::unavailable;
            },
            this);
        view->setBackdrop(backdrop_);
        content_ = view;
    } else {
        AppLockViewModel* vm = viewModel_.get();
        auto* screen = new LockScreen(lockState(), attempts(),
                                      {.unlockAuthenticatedUser = [vm] { vm->openAuthenticatedUserPrompt(); },
                                       .unlockTherapist = [vm](const Therapist& t) { vm->openTherapistPrompt(t); },
                                       .unlockLocalUser = [vm](const UserProfile& u) { vm->openLocalUserPrompt(u); },
                                       .logout = [vm] { vm->logout(); }},
                                      clock_, scheduler_, this);
        screen->setBackdrop(backdrop_);
        content_ = screen;
    }
    content_->setGeometry(rect());
    // During an animation the picture stands in for the content, and onAnimationFinished() shows
    // the real widget.
    content_->setVisible(!isAnimating());
    // A newly created child lies above its siblings and would cover an open prompt.
    promptLayer_->raise();
}

void AppLockOverlay::takeBackdrop()
{
    // If the page is gone or not visible the backdrop stays as it was, which leaves it null for a
    // lock set at start.
    if (page_ && page_->isVisible())
        backdrop_ = blurredLockBackdrop(page_->grab().toImage(), 24);
}

void AppLockOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Locked from the start, before the page was on screen.
    if (backdrop_.isNull() && lockScreenShown_) {
        takeBackdrop();
        if (auto* screen = lockScreen())
            screen->setBackdrop(backdrop_);
        else if (auto* view = questionnaireView())
            view->setBackdrop(backdrop_);
    }
}

void AppLockOverlay::setPageBlocked(bool blocked)
{
    // Keys must not reach the page behind the lock either.
    if (page_)
        page_->setEnabled(!blocked);
}

// --- Animation ---

void AppLockOverlay::runAnimation(bool locking)
{
    // Stopping midway emits no finished signal, so the clean-up of the broken-off run does not
    // interfere with the new one.
    animation_->stop();
    unlocking_ = !locking;
    if (content_) {
        content_->setGeometry(rect());
        // Shown and laid out just for the grab: new content may not have had its layout applied
        // yet. It is hidden again before control returns to the event loop.
        content_->show();
        if (QLayout* layout = content_->layout())
            layout->activate();
        frame_ = content_->grab();
        content_->hide();
    }
    if (!locking) {
        // Clicks reach the page while the lock fades out; onAnimationFinished() takes this back.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        promptLayer_->hide();
    }
    animation_->setDuration(locking ? kLockMillis : kUnlockMillis);
    animation_->setDirection(locking ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // A broken-off run is not continued from where it stood: locking starts at 0 and unlocking at
    // 1, the end from which a backward animation begins.
    t_ = locking ? 0 : 1;
    animation_->start();
    update();
}

void AppLockOverlay::onAnimationFinished()
{
    frame_ = QPixmap();
    if (unlocking_) {
        unlocking_ = false;
        // The overlay is taken down only if the state is still unlocked. The content goes with it,
        // so the next lock builds a new one.
        if (!lockState().locked) {
            lockScreenShown_ = false;
            t_ = 0;
            dispose(content_);
            content_ = nullptr;
            setAttribute(Qt::WA_TransparentForMouseEvents, false);
            hide();
        }
        return;
    }
    t_ = 1;
    if (content_)
        content_->show();
    promptLayer_->raise();
    update();
}

void AppLockOverlay::paintEvent(QPaintEvent*)
{
    // At rest there is nothing to paint, as the content widget covers the whole area.
    if (!isAnimating() || frame_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(layerOpacity());
    const QPointF centre = QRectF(rect()).center();
    const qreal scale = layerScale();
    // Moving the centre to the origin and back makes the scaling work around the centre. At 1.02 a
    // picture 1000 wide reaches 10 beyond either side.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const qreal e = unlocking_ ? unlockEase_.valueForProgress(1 - t_) : 0;
    // Locking has no hole, and neither has the very start of unlocking, where the radius would
    // already be 0.12 of the shorter side.
    if (!unlocking_ || e <= 0) {
        painter.drawPixmap(rect(), frame_);
        return;
    }
    // A hole opening from the centre.
    QImage masked(size(), QImage::Format_ARGB32_Premultiplied);
    // The mask is applied in a separate image, because erasing directly on the widget would also
    // clear what is already painted beneath.
    masked.fill(Qt::transparent);
    QPainter mask(&masked);
    mask.drawPixmap(rect(), frame_);
    // Grows from 0.12 to 1.35 times the shorter side. For 800 x 600 and e = 0.5 it is 0.735 * 600
    // = 441: fully clear up to 28 % of that, about 123, and fully kept from 78 %, about 344. At e
    // = 1 the corners are still partly covered, but layerOpacity() has reached 0 by then. The
    // lower bound of 1 keeps the gradient valid for an empty widget.
    const qreal radius = std::min(width(), height()) * (0.12 + (1.35 - 0.12) * e);
    QRadialGradient gradient(QRectF(rect()).center(), std::max<qreal>(radius, 1));
    gradient.setColorAt(0.0, Qt::transparent);
    gradient.setColorAt(0.28, Qt::transparent);
    gradient.setColorAt(0.78, Qt::white);
    gradient.setColorAt(1.0, Qt::white);
    // Multiplies the picture by the gradient's alpha: transparent stops cut the hole, white ones
    // keep the picture, and beyond the radius the last stop goes on. The colour itself has no
    // effect.
    mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mask.fillRect(masked.rect(), gradient);
    mask.end();
    painter.drawImage(rect(), masked);
}

void AppLockOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content and the prompt layer are in no layout, so their size has to follow by hand.
    if (content_)
        content_->setGeometry(rect());
    promptLayer_->setGeometry(rect());
}

bool AppLockOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        // An event passed on from a child to its parents comes through here again, so one key
        // press may register more than once.
        viewModel_->registerActivity();
        break;
    case QEvent::MouseMove:
        // A pointer moved while pressed; hovering is no activity.
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            viewModel_->registerActivity();
        break;
    default:
        break;
    }
    // The base returns false, so watched events go on to their receivers and are not swallowed.
    return QWidget::eventFilter(watched, event);
}

// --- PIN prompt ---

void AppLockOverlay::showPrompt()
{
    // Takes down just the widgets of an earlier prompt. closePrompt() would also close the request
    // in the view model that is about to be read.
    removePrompt();
    const std::optional<PinPromptRequest>& request = viewModel_->prompt();
    if (!request)
        return;
    AppLockViewModel* vm = viewModel_.get();
    // The two dialog kinds have separate pointers, of which one at most is set. Error texts go to
    // whichever is open, the busy state to the password dialog alone.
    if (request->asksPassword()) {
        auto* dialog = new PasswordUnlockDialog({.title = request->title,
                                                 .subtitle = request->subtitle,
                                                 .errorText = request->errorText,
                                                 .onSubmit = [vm](const QString& password) { detach(vm->submitPassword(password)); },
                                                 .onCancel = [vm] { vm->closePrompt(); }});
        passwordDialog_ = dialog;
        // The dialog was made without a parent; adding it to the layer's row makes it a child of
        // the layer.
        static_cast<PromptLayer*>(promptLayer_)->setDialog(dialog);
        promptLayer_->setGeometry(rect());
        promptLayer_->show();
        promptLayer_->raise();
        return;
    }
    auto* dialog = new PinEntryDialog({.title = request->title,
                                       .subtitle = request->subtitle,
                                       .errorText = request->errorText,
                                       .backgroundColor = request->backgroundColor,
                                       .buttonColor = request->buttonColor,
                                       .onSubmit = [vm](const QString& pin) { vm->submitPin(pin); },
                                       .onCancel = [vm] { vm->closePrompt(); },
                                       .pinLength = request->pinLength,
                                       .legacyPinLength = request->legacyPinLength,
                                       .onLegacySubmit = [vm](const QString& pin) { vm->submitLegacyPin(pin); },
                                       .showCancel = true});
    // Passes on how many characters were entered, not the characters themselves.
    connect(dialog->field(), &QLineEdit::textChanged, this,
            [vm](const QString& text) { vm->entryChanged(int(text.size())); });
    dialog_ = dialog;
    static_cast<PromptLayer*>(promptLayer_)->setDialog(dialog);
    promptLayer_->setGeometry(rect());
    promptLayer_->show();
    promptLayer_->raise();
}

void AppLockOverlay::closePrompt()
{
    // The view model may answer with promptClosed, which already runs removePrompt(). The call
    // below then finds both pointers null and just hides the layer again.
    viewModel_->closePrompt();
    removePrompt();
}

void AppLockOverlay::removePrompt()
{
    if (dialog_) {
        dispose(dialog_);
        // Cleared at once, because the dialog lives until the event loop deletes it and should get
        // no further error text.
        dialog_ = nullptr;
    }
    if (passwordDialog_) {
        dispose(passwordDialog_);
        passwordDialog_ = nullptr;
    }
    promptLayer_->hide();
}

void AppLockOverlay::refreshTiles()
{
    // Attempt changes concern the lock screen alone; with a questionnaire or no content nothing
    // happens.
    if (auto* screen = lockScreen())
        screen->setState(lockState(), attempts());
}
