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

#include "app/data/di/service_locator.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/entities/user_role.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/lock/lock_backdrop.h"
#include "app/ui/office/screens/lock/lock_screen.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/office/screens/lock/questionnaire_lock_view.h"
#include "app/ui/office/session/logout_utils.h"
#include "app/ui/shared/main/tracking_service.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/utils/auth_rate_limit.h"
#include "platform/async/detach.h"
#include "platform/reactive/first.h"

using namespace std::chrono_literals;

namespace {

QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

template<class T>
std::shared_ptr<T> registered(ServiceLocator& locator)
{
    return locator.isRegistered<T>() ? locator.getShared<T>() : nullptr;
}

QString cooldownRefusal(std::chrono::microseconds remaining)
{
    return QStringLiteral("Zu viele Fehlversuche. Bitte warte ") + remainingCooldownLabel(remaining) + u'.';
}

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
        while (QLayoutItem* item = row_->takeAt(0))
            delete item;
        row_->addStretch(1);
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

void dispose(QWidget* widget)
{
    if (!widget)
        return;
    // Later: the widget may be inside the call that led here.
    widget->hide();
    widget->deleteLater();
}

} // namespace

QString lockPinErrorMessage(PinVerificationResult result, const QString& missingPinMessage)
{
    switch (result) {
    case PinVerificationResult::missingPin:
        return missingPinMessage;
    case PinVerificationResult::invalidPin:
        return QStringLiteral("PIN ist nicht korrekt.");
    case PinVerificationResult::unavailable:
        return QStringLiteral("PIN konnte nicht geprüft werden.");
    case PinVerificationResult::forbidden:
        return QStringLiteral("Dafür fehlt die Berechtigung.");
    case PinVerificationResult::success:
        break;
    }
    return {};
}

QString lockPinSubtitle(bool isTestPractice, int pinLength)
{
    if (isTestPractice)
        return QStringLiteral("Testpraxis — PIN: ") + (pinLength == 6 ? QStringLiteral("294716") : QStringLiteral("0862"));
    return QStringLiteral("Bitte %1-stelligen PIN eingeben.").arg(pinLength);
}

std::optional<AppointmentWithDetails> appointmentAfterTherapistUnlock(const std::vector<AppointmentWithDetails>& appointments,
                                                                      qint64 therapistId, const DateTime& now)
{
    const DateTime soon = now.add(30min);
    std::optional<AppointmentWithDetails> best;
    for (const AppointmentWithDetails& row : appointments) {
        const Appointment& a = row.appointment;
        if (a.therapistId != therapistId || a.deleted || a.wasCanceled())
            continue;
        if (!a.start.isBefore(soon) || !a.end.isAfter(now))
            continue;
        if (!best || a.start.isBefore(best->appointment.start))
            best = row;
    }
    return best;
}

AppLockOverlay::AppLockOverlay(Dependencies dependencies, const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), clock_(clock), scheduler_(scheduler),
      lockCurve_(cubic(0.215, 0.61, 0.355, 1.0)), unlockEase_(cubic(0.165, 0.84, 0.44, 1.0)),
      unlockFade_(cubic(0.55, 0.055, 0.675, 0.19))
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
    qApp->installEventFilter(this);

    if (deps_.lock) {
        state_ = deps_.lock->state();
        if (state_.locked) {
            // Already locked at start: the lock screen shows at once.
            t_ = 1;
            showLockScreen();
        }
        subscription_ = deps_.lock->observeState().listen([this](const AppLockState& next) { onState(next); },
                                                          [](std::exception_ptr) {});
    }
    if (!lockScreenShown_)
        hide();
}

AppLockOverlay::~AppLockOverlay()
{
    alive_.expire();
    subscription_.cancel();
    animation_->stop();
}

AppLockOverlay::Dependencies AppLockOverlay::dependenciesFrom(ServiceLocator& locator, QWidget* page)
{
    Dependencies deps;
    deps.lock = registered<AppLockService>(locator);
    if (auto tracking = registered<TrackingService>(locator))
        deps.track = [tracking](const QString& event, Row properties) { tracking->track(event, std::move(properties)); };
    if (auto appointments = registered<AppointmentService>(locator)) {
        deps.appointments = [appointments]() -> QCoro::Task<std::vector<AppointmentWithDetails>> {
            return first(appointments->observeAppointmentsWithDetails());
        };
    }
    deps.popToFirstRoute = [] {
        if (AppRouter* router = AppRouter::root())
            router->popUntilRoot();
    };
    deps.openAppointment = [](const AppointmentWithDetails& appointment) {
        if (AppRouter* router = AppRouter::root())
            router->navigate(AppointmentDetailRoute(
                AppointmentDetailRouteArgs{.appointment = std::make_shared<const AppointmentWithDetails>(appointment)}));
    };
    deps.logout = [] { detach(logoutSupabase()); };
    deps.page = page;
    return deps;
}

bool AppLockOverlay::isAnimating() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

qreal AppLockOverlay::layerOpacity() const
{
    if (!unlocking_)
        return lockCurve_.valueForProgress(t_);
    const qreal e = unlockEase_.valueForProgress(1 - t_);
    return 1 - unlockFade_.valueForProgress(std::clamp((e - 0.42) / 0.58, 0.0, 1.0));
}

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

LockScreen* AppLockOverlay::lockScreen() const
{
    return contentIsQuestionnaire_ ? nullptr : qobject_cast<LockScreen*>(content_.data());
}

QuestionnaireLockView* AppLockOverlay::questionnaireView() const
{
    return contentIsQuestionnaire_ ? qobject_cast<QuestionnaireLockView*>(content_.data()) : nullptr;
}

// --- State ---

void AppLockOverlay::onState(const AppLockState& next)
{
    const bool wasLocked = state_.locked;
    state_ = next;
    if (!wasLocked && next.locked) {
        showLockScreen();
        runAnimation(true);
        return;
    }
    if (wasLocked && !next.locked) {
        closePrompt();
        setPageBlocked(false);
        runAnimation(false);
        if (next.effectiveRole() == UserRole::therapist) {
            const std::optional<qint64> therapistId = next.activeTherapistId;
            // After the frame: the lock has let go of the page first.
            QMetaObject::invokeMethod(this, [this, therapistId] {
                if (deps_.popToFirstRoute)
                    deps_.popToFirstRoute();
                if (therapistId)
                    detach(openTherapistAppointment(this, *therapistId));
            }, Qt::QueuedConnection);
        }
        return;
    }
    if (!next.locked)
        closePrompt();
    else if (lockScreenShown_)
        renderContent();
}

void AppLockOverlay::showLockScreen()
{
    backdrop_ = QImage();
    takeBackdrop();
    lockScreenShown_ = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setPageBlocked(true);
    renderContent();
    if (parentWidget()) {
        show();
        raise();
    }
}

void AppLockOverlay::renderContent()
{
    const bool questionnaire = state_.questionnaireLock;
    if (content_ && questionnaire == contentIsQuestionnaire_) {
        if (auto* screen = lockScreen())
            screen->setState(state_, attempts_);
        return;
    }
    dispose(content_);
    contentIsQuestionnaire_ = questionnaire;
    if (questionnaire) {
        auto* view = new QuestionnaireLockView(
            [lock = deps_.lock](const QString& pin) {
                return lock ? lock->unlockQuestionnaireWithPin(pin) : PinVerificationResult::unavailable;
            },
            this);
        view->setBackdrop(backdrop_);
        content_ = view;
    } else {
        auto* screen = new LockScreen(state_, attempts_,
                                      {.unlockAuthenticatedUser = [this] { openAuthenticatedUserPrompt(); },
                                       .unlockTherapist = [this](const Therapist& t) { openTherapistPrompt(t); },
                                       .unlockLocalUser = [this](const UserProfile& u) { openLocalUserPrompt(u); },
                                       .logout =
                                           [this] {
                                               if (deps_.logout)
                                                   deps_.logout();
                                           }},
                                      clock_, scheduler_, this);
        screen->setBackdrop(backdrop_);
        content_ = screen;
    }
    content_->setGeometry(rect());
    content_->setVisible(!isAnimating());
    promptLayer_->raise();
}

void AppLockOverlay::takeBackdrop()
{
    if (deps_.page && deps_.page->isVisible())
        backdrop_ = blurredLockBackdrop(deps_.page->grab().toImage(), 24);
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
    if (deps_.page)
        deps_.page->setEnabled(!blocked);
}

// --- Animation ---

void AppLockOverlay::runAnimation(bool locking)
{
    animation_->stop();
    unlocking_ = !locking;
    if (content_) {
        content_->setGeometry(rect());
        content_->show();
        if (QLayout* layout = content_->layout())
            layout->activate();
        frame_ = content_->grab();
        content_->hide();
    }
    if (!locking) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        promptLayer_->hide();
    }
    animation_->setDuration(locking ? kLockMillis : kUnlockMillis);
    animation_->setDirection(locking ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    t_ = locking ? 0 : 1;
    animation_->start();
    update();
}

void AppLockOverlay::onAnimationFinished()
{
    frame_ = QPixmap();
    if (unlocking_) {
        unlocking_ = false;
        if (!state_.locked) {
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
    if (!isAnimating() || frame_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(layerOpacity());
    const QPointF centre = QRectF(rect()).center();
    const qreal scale = layerScale();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const qreal e = unlocking_ ? unlockEase_.valueForProgress(1 - t_) : 0;
    if (!unlocking_ || e <= 0) {
        painter.drawPixmap(rect(), frame_);
        return;
    }
    // A hole opening from the centre.
    QImage masked(size(), QImage::Format_ARGB32_Premultiplied);
    masked.fill(Qt::transparent);
    QPainter mask(&masked);
    mask.drawPixmap(rect(), frame_);
    const qreal radius = std::min(width(), height()) * (0.12 + (1.35 - 0.12) * e);
    QRadialGradient gradient(QRectF(rect()).center(), std::max<qreal>(radius, 1));
    gradient.setColorAt(0.0, Qt::transparent);
    gradient.setColorAt(0.28, Qt::transparent);
    gradient.setColorAt(0.78, Qt::white);
    gradient.setColorAt(1.0, Qt::white);
    mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mask.fillRect(masked.rect(), gradient);
    mask.end();
    painter.drawImage(rect(), masked);
}

void AppLockOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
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
        if (deps_.lock)
            deps_.lock->registerActivity();
        break;
    case QEvent::MouseMove:
        // A pointer moved while pressed; hovering is no activity.
        if (deps_.lock && static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            deps_.lock->registerActivity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- PIN prompt ---

void AppLockOverlay::openAuthenticatedUserPrompt()
{
    const std::optional<UserProfile>& user = state_.authenticatedUser;
    if (!user || attempts_.value(kAuthenticatedUserEntityKey).isInCooldown(clock_))
        return;
    const int length = userRoleFromValue(user->role) == UserRole::admin ? 6 : 4;
    openPrompt({.entityKey = kAuthenticatedUserEntityKey,
                .title = QStringLiteral("PIN von ") + user->email,
                .subtitle = lockPinSubtitle(state_.isTestPractice, length),
                .unlock = [lock = deps_.lock](const QString& pin) { return lock->unlockAuthenticatedUserWithPin(pin); },
                .missingPinMessage = QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte zuerst "
                                                    "im Profil einen PIN anlegen."),
                .pinLength = length,
                .legacyPinLength = length > 4 ? std::optional<int>(4) : std::nullopt});
}

void AppLockOverlay::openLocalUserPrompt(const UserProfile& user)
{
    const QString key = userProfileEntityKey(user.id);
    if (attempts_.value(key).isInCooldown(clock_))
        return;
    const int length = userRoleFromValue(user.role) == UserRole::admin ? 6 : 4;
    openPrompt({.entityKey = key,
                .title = QStringLiteral("PIN von ") + user.formattedName(),
                .subtitle = lockPinSubtitle(state_.isTestPractice, length),
                .unlock = [lock = deps_.lock, user](const QString& pin) { return lock->unlockLocalUserWithPin(user, pin); },
                .missingPinMessage = QStringLiteral("Für diesen Benutzer wurde noch kein PIN generiert. Bitte im "
                                                    "Praxis-Bereich einen PIN vergeben."),
                .pinLength = length,
                .legacyPinLength = length > 4 ? std::optional<int>(4) : std::nullopt});
}

void AppLockOverlay::openTherapistPrompt(const Therapist& therapist)
{
    const QString key = therapistEntityKey(therapist.id);
    if (attempts_.value(key).isInCooldown(clock_))
        return;
    openPrompt({.entityKey = key,
                .title = QStringLiteral("PIN von ") + therapist.formattedName(),
                .subtitle = lockPinSubtitle(state_.isTestPractice, 4),
                .unlock = [lock = deps_.lock, therapist](const QString& pin) {
                    return lock->unlockTherapistWithPin(therapist, pin);
                },
                .missingPinMessage = QStringLiteral("Für diesen Therapeuten wurde noch kein PIN generiert."),
                .backgroundColor = lockTherapistDarkColor(therapist.color),
                .buttonColor = lockTherapistColor(therapist.color),
                .pinLength = 4});
}

void AppLockOverlay::openPrompt(PinPromptRequest request)
{
    if (!deps_.lock)
        return;
    closePrompt();
    prompt_ = std::move(request);
    pendingLegacyFailure_ = false;
    auto* dialog = new PinEntryDialog({.title = prompt_->title,
                                       .subtitle = prompt_->subtitle,
                                       .errorText = prompt_->errorText,
                                       .backgroundColor = prompt_->backgroundColor,
                                       .buttonColor = prompt_->buttonColor,
                                       .onSubmit = [this](const QString& pin) { submitPin(pin); },
                                       .onCancel = [this] { closePrompt(); },
                                       .pinLength = prompt_->pinLength,
                                       .legacyPinLength = prompt_->legacyPinLength,
                                       .onLegacySubmit = [this](const QString& pin) { submitLegacyPin(pin); },
                                       .showCancel = true});
    // An erased entry whose older 4-digit try failed counts now.
    connect(dialog->field(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (pendingLegacyFailure_ && prompt_ && prompt_->legacyPinLength && text.size() < *prompt_->legacyPinLength)
            countPendingLegacyFailure();
    });
    dialog_ = dialog;
    static_cast<PromptLayer*>(promptLayer_)->setDialog(dialog);
    promptLayer_->setGeometry(rect());
    promptLayer_->show();
    promptLayer_->raise();
}

void AppLockOverlay::closePrompt()
{
    if (pendingLegacyFailure_)
        countPendingLegacyFailure();
    prompt_.reset();
    if (dialog_) {
        dispose(dialog_);
        dialog_ = nullptr;
    }
    promptLayer_->hide();
}

void AppLockOverlay::submitPin(const QString& pin)
{
    if (!prompt_)
        return;
    const PinPromptRequest request = *prompt_;
    const LockAttemptInfo before = attempts_.value(request.entityKey);
    if (before.isInCooldown(clock_)) {
        showPromptError(cooldownRefusal(before.remaining(clock_)));
        return;
    }
    // This entry is decided now, its older 4-digit try included.
    const bool legacyFailed = std::exchange(pendingLegacyFailure_, false);
    const PinVerificationResult result = request.unlock ? request.unlock(pin) : PinVerificationResult::unavailable;
    if (result == PinVerificationResult::success) {
        if (deps_.track)
            deps_.track(QStringLiteral("unlocked"), Row{{"role", unlockedRoleForEntityKey(request.entityKey).toStdString()}});
        attempts_.remove(request.entityKey);
        refreshTiles();
        closePrompt();
        return;
    }
    if (result == PinVerificationResult::invalidPin || legacyFailed)
        recordFailure(request.entityKey);
    if (prompt_ && prompt_->entityKey == request.entityKey)
        showPromptError(lockPinErrorMessage(result, request.missingPinMessage));
}

void AppLockOverlay::submitLegacyPin(const QString& pin)
{
    if (!prompt_ || !prompt_->legacyPinLength)
        return;
    const PinPromptRequest request = *prompt_;
    const LockAttemptInfo before = attempts_.value(request.entityKey);
    if (before.isInCooldown(clock_)) {
        showPromptError(cooldownRefusal(before.remaining(clock_)));
        return;
    }
    const PinVerificationResult result = request.unlock ? request.unlock(pin) : PinVerificationResult::unavailable;
    if (result == PinVerificationResult::success) {
        pendingLegacyFailure_ = false;
        attempts_.remove(request.entityKey);
        refreshTiles();
        closePrompt();
        return;
    }
    // Silent: the person may be typing a 6-digit PIN.
    if (result == PinVerificationResult::invalidPin && prompt_ && prompt_->entityKey == request.entityKey)
        pendingLegacyFailure_ = true;
}

void AppLockOverlay::showPromptError(const QString& text)
{
    if (!prompt_)
        return;
    prompt_->errorText = text;
    if (dialog_)
        dialog_->setErrorText(text);
}

void AppLockOverlay::countPendingLegacyFailure()
{
    pendingLegacyFailure_ = false;
    if (prompt_)
        recordFailure(prompt_->entityKey);
}

void AppLockOverlay::recordFailure(const QString& key)
{
    attempts_[key] = attempts_.value(key).afterFailure(DateTime::now(clock_));
    refreshTiles();
}

void AppLockOverlay::refreshTiles()
{
    if (auto* screen = lockScreen())
        screen->setState(state_, attempts_);
}

QCoro::Task<void> AppLockOverlay::openTherapistAppointment(QPointer<AppLockOverlay> self, qint64 therapistId)
{
    if (!self || !self->deps_.appointments)
        co_return;
    const auto fetch = self->deps_.appointments;
    std::vector<AppointmentWithDetails> appointments;
    try {
        appointments = co_await fetch();
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    const std::optional<AppointmentWithDetails> found =
        appointmentAfterTherapistUnlock(appointments, therapistId, DateTime::now(self->clock_));
    if (found && self->deps_.openAppointment)
        self->deps_.openAppointment(*found);
}
