/*
 * Shows the view model's current step between a title bar and a footer, and turns buttons and the
 * Enter key into calls on the view model. Its change signal leads to render(), which updates
 * progress, step and footer and may start the finish. Finishing and leaving are coroutines that
 * can wait on a dialog, so they take a life token first and test it before they use the screen
 * again. The router is looked up when it is needed, not in the constructor, because the page may
 * be placed under it only later.
 */
#include "app/ui/office/screens/patients/wizard/patient_wizard_screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/fields/editable_text_focus.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_progress_bar.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTitleIcon{0xE7FE, SymbolStyle::rounded};
constexpr int kMaxStepWidth = 680;

} // namespace

// Neither the view model nor the scheduler may be null, as both are dereferenced here. fade_ is
// built from dependencies_, so dependencies_ must stay declared before it in the class.
PatientWizardScreen::PatientWizardScreen(std::shared_ptr<PatientWizardViewModel> viewModel, Dependencies dependencies,
                                         Navigation navigation, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      dependencies_(std::move(dependencies)),
      navigation_(std::move(navigation)),
      fade_(*dependencies_.scheduler)
{
    // Only the callbacks the caller left empty get a router default. Each default looks up the
    // router when it is called, and does nothing if there is none.
    if (!navigation_.pop) {
        navigation_.pop = [this] {
            if (AppRouter* router = AppRouter::of(this); router && router->canPop())
                router->pop();
        };
    }
    if (!navigation_.navigate) {
        navigation_.navigate = [this](PageRouteInfo route) {
            if (AppRouter* router = AppRouter::of(this))
                router->navigate(std::move(route));
        };
    }
    if (!navigation_.replace) {
        navigation_.replace = [this](PageRouteInfo route) {
            if (AppRouter* router = AppRouter::of(this))
                router->replace(std::move(route));
        };
    }
    if (!navigation_.isCurrent) {
        navigation_.isCurrent = [this] {
            AppRouter* router = AppRouter::of(this);
            // Without a router nothing can lie on top, so the wizard counts as current and Enter
            // keeps working.
            if (!router)
                return true;
            // The router's page may be this widget itself or a wrapper around it.
            QWidget* top = router->topPage();
            return top && (top == this || top->isAncestorOf(this));
        };
    }

    PatientWizardViewModel& vm = *viewModel_;
    vm.setDialogParent(this);
    if (vm.isNewPatient())
        titleText_ = u"Patient anlegen"_s;
    else
        titleText_ = vm.hasSlot() ? u"Termin erstellen"_s : u"Termine vorbereiten"_s;
    const QString progressLabel = vm.isNewPatient() ? u"Neuer Patient"_s
                                                    : (vm.hasSlot() ? u"Termin erstellen"_s : u"Termine planen"_s);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 48, 16, 16);
    column->setSpacing(16);

    auto* titleBar = new QHBoxLayout;
    titleBar->setSpacing(0);
    auto* icon = new QLabel;
    icon->setFont(ThemeHelpers::symbolFont(kTitleIcon.style, 24));
    icon->setText(QString::fromUcs4(&kTitleIcon.codePoint, 1));
    icon->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::onPrimary().name()));
    titleBar->addWidget(icon, 0, Qt::AlignVCenter);
    titleBar->addSpacing(8);
    titleBar->addWidget(new TextTitleMedium(titleText_, {.color = ThemeHelpers::onPrimary()}), 1, Qt::AlignVCenter);
    auto* cancelHolder = new QWidget;
    auto* cancelLayout = new QHBoxLayout(cancelHolder);
    cancelLayout->setContentsMargins(0, 0, 0, 0);
    cancel_ = cancelHolder;
    titleBar->addWidget(cancelHolder);
    column->addLayout(titleBar);

    progress_ = new WizardProgressBar(vm.progressFraction(), progressLabel, *dependencies_.scheduler);
    column->addWidget(progress_);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* scrolled = new QWidget;
    auto* centre = new QHBoxLayout(scrolled);
    centre->setContentsMargins(0, 0, 0, 0);
    stepHolder_ = new QWidget;
    stepHolder_->setMaximumWidth(kMaxStepWidth);
    // A click beside the fields takes the focus off a text field, after which Enter is handled by
    // the wizard again.
    stepHolder_->setFocusPolicy(Qt::ClickFocus);
    stepColumn_ = new QVBoxLayout(stepHolder_);
    stepColumn_->setContentsMargins(0, 0, 0, 0);
    auto* section = new Section(stepHolder_, {.padding = QMargins(), .dark = false});
    section->setMaximumWidth(kMaxStepWidth);
    centre->addStretch(1);
    // The stretches of 1, 100 and 1 give the section nearly the whole width until it reaches its
    // maximum. Of 1020 pixels its share would be 1000, but it stops at 680 and the other 340 are
    // split into about 170 on each side.
    centre->addWidget(section, 100, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(scrolled);
    // The page shows through; setWidget turned the content's own fill on.
    scrolled->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    footer_ = new QWidget;
    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(footer_);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new SystemUiOverlayThemed(content, {.lightIcons = true}));

    connect(&vm, &ViewModelBase::changed, this, [this] { render(); });
    // Installed on the application, so that Enter is seen whichever widget of the page has the
    // focus. eventFilter() therefore has to sort out keys meant for other windows.
    qApp->installEventFilter(this);
    render();
}

// The life guard expires first, so that waiting coroutines and button callbacks find a dead token,
// and so that a change signalled during dispose() is stopped at the top of render(). The view
// model is disposed here even if someone else still holds a share of it.
PatientWizardScreen::~PatientWizardScreen()
{
    life_.expire();
    clearActiveDiscardGuard(discardGuard_);
    qApp->removeEventFilter(this);
    viewModel_->dispose();
}

PatientWizardStepView* PatientWizardScreen::stepView() const
{
    return stepView_.data();
}

bool PatientWizardScreen::isCurrentRoute() const
{
    return isVisible() && navigation_.isCurrent && navigation_.isCurrent();
}

// Asks isHidden() rather than isVisible(), so the answer is also right before the page itself is
// shown.
bool PatientWizardScreen::showsProgressIndicator() const
{
    return indicator_ && !indicator_->isHidden();
}

QString PatientWizardScreen::finishLabel() const
{
    const PatientWizardViewModel& vm = *viewModel_;
    if (vm.state().saving)
        return vm.isNewPatient() ? u"Wird angelegt …"_s : u"Wird übernommen …"_s;
    if (vm.isNewPatient())
        return vm.hasSlot() ? u"Patient und Termin erstellen"_s : u"Anlegen und Termine planen"_s;
    return vm.hasSlot() ? u"Termin erstellen"_s : u"Termine planen"_s;
}

// isVisibleTo() leaves out replaced buttons that are hidden but not yet deleted, and it works
// while the page is not on screen.
QList<std::pair<QString, bool>> PatientWizardScreen::footerButtons() const
{
    QList<std::pair<QString, bool>> buttons;
    for (KitButton* button : footer_->findChildren<KitButton*>()) {
        if (button->isVisibleTo(footer_))
            buttons << std::pair{button->text(), button->isEnabled()};
    }
    return buttons;
}

void PatientWizardScreen::render()
{
    if (life_.expired())
        return;
    progress_->setProgress(viewModel_->progressFraction());
    renderStep();
    renderFooter();
    maybeFinishByItself();
}

void PatientWizardScreen::renderStep()
{
    PatientWizardViewModel& vm = *viewModel_;
    // No steps means either that the data is still loading or that there is nothing to ask. Both
    // show the indicator; maybeFinishByItself() tells them apart.
    if (vm.activeSteps().isEmpty()) {
        if (stepView_) {
            stepView_->deleteLater();
            stepView_ = nullptr;
            // Forgetting the step makes the next render build a new view even if the same step
            // comes back.
            shownStep_.reset();
        }
        if (!indicator_) {
            auto* box = new QWidget;
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(32, 32, 32, 32);
            layout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 24, 2, *dependencies_.scheduler), 0,
                              Qt::AlignCenter);
            indicator_ = box;
            stepColumn_->addWidget(box);
        }
        return;
    }
    if (indicator_) {
        indicator_->deleteLater();
        indicator_ = nullptr;
    }
    const PatientWizardStep step = vm.state().step;
    // A change within the same step refreshes the existing view. Rebuilding it would take the
    // focus out of the field being typed in.
    if (stepView_ && shownStep_ == step) {
        stepView_->refresh();
        return;
    }
    if (stepView_) {
        stepView_->hide();
        stepColumn_->removeWidget(stepView_);
        // Deletion is deferred because the change may have been triggered from inside this very
        // view.
        stepView_->deleteLater();
    }
    // Lets the step itself start the finish; the token turns the call into nothing once the screen
    // is gone.
    stepView_ = makePatientWizardStep(step, vm, *dependencies_.scheduler, [alive = life_.token(), this] {
        if (alive)
            detach(runFinish());
    });
    shownStep_ = step;
    stepColumn_->addWidget(stepView_);
    // The new step fades in from 0 to 1 over 250 ms, so it is at about 0.5 after 125 ms. The
    // callbacks hold a QPointer because the view can be replaced in the middle of a fade, and the
    // effect is removed at the end so that the step is painted directly again.
    auto* effect = new QGraphicsOpacityEffect(stepView_);
    effect->setOpacity(0);
    stepView_->setGraphicsEffect(effect);
    QPointer<PatientWizardStepView> view = stepView_;
    fade_.start(0, 1, kSwitchDuration, QEasingCurve(QEasingCurve::Linear),
                [view](qreal value) {
                    if (view && view->graphicsEffect())
                        static_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())->setOpacity(value);
                },
                [view] {
                    if (view)
                        view->setGraphicsEffect(nullptr);
                });
    if (QWidget* field = stepView_->firstField()) {
        // Runs in the next pass of the event loop. With the field as context, the call is dropped
        // if the field is deleted before that.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    } else {
        // Off the old step's text field, so that Enter reaches the wizard.
        stepHolder_->setFocus();
    }
}

// Builds all buttons anew on each change, so their labels and callbacks always match the state at
// hand.
void PatientWizardScreen::renderFooter()
{
    PatientWizardViewModel& vm = *viewModel_;
    const bool saving = vm.state().saving;
    // The buttons call back only while this screen lives.
    const auto act = [alive = life_.token(), this](void (PatientWizardScreen::*action)()) {
        return std::function<void()>([alive, this, action] {
            if (alive)
                (this->*action)();
        });
    };
    Scheduler& scheduler = *dependencies_.scheduler;

    // Old buttons go after the event that may come from one of them.
    for (QWidget* old : cancel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // While saving, the button gets an empty callback, so it cannot leave the wizard in the middle
    // of a save. The patient form and finish buttons do the same.
    auto* cancel = new ButtonOutlined(u"Abbrechen"_s,
                                      {.onPressed = saving ? std::function<void()>() : act(&PatientWizardScreen::pop),
                                       .icon = Symbols::close},
                                      scheduler);
    cancel_->layout()->addWidget(cancel);

    for (QWidget* old : footer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden at once, because deleteLater() keeps the button a child of the footer for a while
        // and footerButtons() would still list it.
        old->hide();
        old->deleteLater();
    }
    QList<QWidget*> buttons;
    if (vm.canGoBack()) {
        buttons << new ButtonOutlined(u"Zurück"_s, {.onPressed = act(&PatientWizardScreen::back),
                                                    .icon = Symbols::arrowBack},
                                      scheduler);
    }
    if (vm.canSkip()) {
        buttons << new ButtonOutlined(u"Ohne Rezept"_s, {.onPressed = act(&PatientWizardScreen::skipPrescriptions)},
                                      scheduler);
    }
    buttons << new ButtonOutlined(u"Zur Patientenmaske"_s,
                                  {.onPressed = saving ? std::function<void()>() : act(&PatientWizardScreen::openPatientForm)},
                                  scheduler);
    // With no steps there is nothing to move on to, so the finish button takes the place of the
    // next button here too.
    const bool last = vm.isLastStep() || vm.activeSteps().isEmpty();
    if (last) {
        buttons << new ButtonPrimary(finishLabel(), {.onPressed = saving ? std::function<void()>() : act(&PatientWizardScreen::startFinish),
                                                     .backgroundColor = ThemeHelpers::onPrimary(),
                                                     .foregroundColor = ThemeHelpers::primaryColor()},
                                     scheduler);
    } else {
        // The same canProceed() test decides in eventFilter() whether Enter moves on.
        buttons << new ButtonPrimary(vm.nextLabel(), {.onPressed = vm.canProceed() ? act(&PatientWizardScreen::next) : std::function<void()>(),
                                                      .backgroundColor = ThemeHelpers::onPrimary(),
                                                      .foregroundColor = ThemeHelpers::primaryColor(),
                                                      .icon = Symbols::arrowForward},
                                     scheduler);
    }
    auto* wrap = new WrapBox(buttons, 12, 8);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(wrap);
    centred->addStretch(1);
    footer_->layout()->addWidget(holder);
}

// Starts the finish once when there is nothing to ask. Therapists and practice must be loaded
// first, since an empty step list means nothing before that.
void PatientWizardScreen::maybeFinishByItself()
{
    PatientWizardViewModel& vm = *viewModel_;
    if (finishedByItself_ || !vm.therapistsLoaded() || !vm.practiceLoaded() || !vm.activeSteps().isEmpty())
        return;
    // Set before the call is queued, so that another render in between does not queue a second
    // one. The call is queued because render() also runs inside the constructor, before the page
    // can be placed under a router.
    finishedByItself_ = true;
    QTimer::singleShot(0, this, [this] { startFinish(); });
}

void PatientWizardScreen::pop()
{
    detach(leave());
}

// A dialog closed without an answer counts as staying. After the wait only the local answer is
// used, so the screen may be gone by then.
QCoro::Task<bool> PatientWizardScreen::mayLeave()
{
    if (!viewModel_->hasEntries())
        co_return true;
    QCoro::Task<std::optional<bool>> asking = DialogDiscardChanges::show(this);
    const std::optional<bool> discard = co_await asking;
    co_return discard.value_or(false);
}

QCoro::Task<void> PatientWizardScreen::leave()
{
    // The token lives in the coroutine's frame and can be tested even if the screen was deleted
    // while the question was open.
    const LifeGuard::Token alive = life_.token();
    const bool leaving = co_await mayLeave();
    if (alive && leaving)
        navigation_.pop();
}

void PatientWizardScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is set only once a router was found. Until then each showing makes a new guard and
    // looks for the router again.
    if (popHookSet_)
        return;
    // The shortcuts that open another area ask the same question.
    discardGuard_ = std::make_shared<const DiscardGuard>([this, alive = life_.token()]() -> QCoro::Task<bool> {
        // A dead wizard has nothing to protect and answers true. The inner lambda captures
        // nothing, so its task does not depend on the temporary closure.
        if (!alive)
            return []() -> QCoro::Task<bool> { co_return true; }();
        return mayLeave();
    });
    setActiveDiscardGuard(discardGuard_);
    // Escape and the crumbs ask first as well when something was typed.
    if (AppRouter* router = AppRouter::of(this)) {
        popHookSet_ = true;
        // The hook must answer at once and cannot wait for a dialog. With entries it answers false
        // and starts leave(), which asks and then pops by itself.
        router->setPopHook(this, [this, alive = life_.token()] {
            if (!alive || !viewModel_->hasEntries())
                return true;
            detach(leave());
            return false;
        });
    }
}

void PatientWizardScreen::back()
{
    viewModel_->back();
}

void PatientWizardScreen::next()
{
    viewModel_->next();
}

// A plain void method, as the footer's button callbacks take no coroutine.
void PatientWizardScreen::startFinish()
{
    detach(runFinish());
}

void PatientWizardScreen::openPatientForm()
{
    PatientWizardViewModel& vm = *viewModel_;
    if (vm.args().patient) {
        navigation_.navigate(
            PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*vm.args().patient)}));
        return;
    }
    // For a new patient the typed name goes along as the search name; an empty one is passed as no
    // value instead of an empty string.
    const QString name = vm.patientName();
    navigation_.navigate(PatientDetailRoute({.initialSearchName = name.isEmpty() ? std::nullopt : std::optional(name)}));
}

void PatientWizardScreen::skipPrescriptions()
{
    viewModel_->skipPrescriptions();
    // The change signal from skipping may already have run render() and queued the automatic
    // finish. The flag is then set and this branch is left out.
    if (viewModel_->activeSteps().isEmpty() && !finishedByItself_) {
        // The automatic finish must not run a second time.
        finishedByItself_ = true;
        detach(runFinish());
    }
}

// Returns true to consume the key. Only Return and Enter for this window, while the wizard is the
// current route, get past the first checks.
bool PatientWizardScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != window() || !isCurrentRoute())
        return false;
    // A key left to a text field travels on to its parents: decide once, at its first receiver.
    if (event == seenKey_)
        return false;
    seenKey_ = event;
    // Only the event's address is remembered. A later key press may get the same address and would
    // be ignored if this were not cleared.
    QTimer::singleShot(0, this, [this] { seenKey_ = nullptr; });
    // Enter in an editable text is left to that field.
    if (isEditableText(QApplication::focusWidget()))
        return false;
    PatientWizardViewModel& vm = *viewModel_;
    // Swallowed during a save, so that Enter neither starts a second finish nor presses a focused
    // button.
    if (vm.state().saving)
        return true;
    if (vm.isLastStep()) {
        detach(runFinish());
        return true;
    }
    if (vm.canProceed()) {
        vm.next();
        return true;
    }
    return false;
}

QCoro::Task<void> PatientWizardScreen::runFinish()
{
    // Counted before the postal code question, so a run that ends with "Korrigieren" counts as
    // well.
    ++finishRuns_;
    const LifeGuard::Token alive = life_.token();
    // A postal code in Germany has five digits; one from abroad may be kept on purpose.
    if (!viewModel_->postalCodeLooksGerman()) {
        DialogAlert::Options options;
        options.title = u"Postleitzahl prüfen"_s;
        options.message = u"„"_s + viewModel_->postalCode()->text().trimmed()
            + u"“ ist keine deutsche Postleitzahl: sie hat fünf Ziffern. Für eine Adresse im Ausland kannst du sie so "
              "übernehmen."_s;
        options.primaryLabel = u"So übernehmen"_s;
        options.cancelLabel = u"Korrigieren"_s;
        QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
        const std::optional<bool> keep = co_await asking;
        // The token is tested before anything else of the screen is used. Closing the dialog
        // without an answer stops the finish just like "Korrigieren".
        if (!alive || !keep.value_or(false))
            co_return;
    }
    const std::optional<PageRouteInfo> planner = co_await viewModel_->finishAndContinue();
    // Without a route from the view model the wizard is not replaced.
    if (alive && planner)
        navigation_.replace(*planner);
}
