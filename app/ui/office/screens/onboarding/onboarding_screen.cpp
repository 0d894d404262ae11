/*
 * Builds the onboarding screen: a brand row, a progress bar, a scrollable area for the current
 * step and a footer whose buttons depend on that step. The view model holds the state. Its changed
 * signal runs render, which updates the progress bar, then the page, then the footer. Footer
 * buttons call back into the view model, so a press reaches the widgets only through the next
 * render. Both page and footer keep a text key of what they show and rebuild only when it differs,
 * which preserves focus and presses while state changes often. Callbacks that may outlive the
 * screen check a lifetime token or guarded pointers first.
 */
#include "app/ui/office/screens/onboarding/onboarding_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/screens/onboarding/onboarding_steps.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/brand.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_progress_bar.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxPageWidth = 680;
constexpr int kLogoSize = 28;
constexpr Symbol kDemoIcon{0xE1C4, SymbolStyle::rounded};
constexpr Symbol kLaunchIcon{0xEB9B, SymbolStyle::rounded};
constexpr Symbol kUploadIcon{0xF09B, SymbolStyle::rounded};
constexpr Symbol kBankIcon{0xE84F, SymbolStyle::rounded};
constexpr Symbol kDomainIcon{0xE0E6, SymbolStyle::rounded};

// The logo label keeps its fixed size even when the picture is null, so the wordmark stays at the
// same place without it.
QWidget* brandBar()
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* logo = new QLabel;
    logo->setObjectName(u"OnboardingLogo"_s);
    logo->setFixedSize(kLogoSize, kLogoSize);
    const QImage picture = modulated(assetPicture(TitleLogo::kLogoAsset), ThemeHelpers::onPrimary());
    if (!picture.isNull())
        logo->setPixmap(QPixmap::fromImage(
            picture.scaled(kLogoSize, kLogoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(logo, 0, Qt::AlignVCenter);
    TextStyle style = ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary());
    style.font.setWeight(QFont::DemiBold);
    auto* word = new BaseText(kProductName, style, style);
    layout->addWidget(new BrandWordmark(word, false, ThemeHelpers::onPrimary()), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return bar;
}

} // namespace

// The names go into the page key and the footer signature, so they must stay distinct: two steps
// sharing a name could be taken for the same page. There is no default label, which lets compilers
// that check enum switches point out a step added without a name.
QString onboardingStepName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return u"welcome"_s;
    case OnboardingStep::privacy: return u"privacy"_s;
    case OnboardingStep::startMode: return u"startMode"_s;
    case OnboardingStep::practice: return u"practice"_s;
    case OnboardingStep::salutation: return u"salutation"_s;
    case OnboardingStep::billing: return u"billing"_s;
    case OnboardingStep::deadlines: return u"deadlines"_s;
    case OnboardingStep::duration: return u"duration"_s;
    case OnboardingStep::slotLength: return u"slotLength"_s;
    case OnboardingStep::team: return u"team"_s;
    case OnboardingStep::therapists: return u"therapists"_s;
    case OnboardingStep::workingHours: return u"workingHours"_s;
    case OnboardingStep::pin: return u"pin"_s;
    case OnboardingStep::import: return u"import"_s;
    case OnboardingStep::calendarImport: return u"calendarImport"_s;
    case OnboardingStep::bankConnect: return u"bankConnect"_s;
    case OnboardingStep::domainConnect: return u"domainConnect"_s;
    case OnboardingStep::done: return u"done"_s;
    }
    return {};
}

OnboardingScreen::OnboardingScreen(std::shared_ptr<OnboardingViewModel> viewModel, Scheduler& scheduler,
                                   QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), scheduler_(scheduler), fade_(scheduler)
{
    setObjectName(u"OnboardingScreen"_s);
    // The constructor argument has been moved from by now, so everything below goes through the
    // member.
    OnboardingViewModel& vm = *viewModel_;
    vm.setDialogParent(this);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 48, 16, 16);
    column->setSpacing(0);
    column->addWidget(brandBar());
    column->addSpacing(16);

    // The holder owns the 16 pixel gap below the bar, so hiding it removes the gap together with
    // the bar.
    progressHolder_ = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressHolder_);
    progressLayout->setContentsMargins(0, 0, 0, 16);
    progress_ = new WizardProgressBar(vm.progressFraction(), vm.progressLabel(), scheduler_);
    progressLayout->addWidget(progress_);
    column->addWidget(progressHolder_);

    auto* scroll = new QScrollArea;
    // Lets the content grow to the viewport height; the stretches above and below the page need
    // that to centre a short one.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* scrolled = new QWidget;
    auto* middle = new QVBoxLayout(scrolled);
    middle->setContentsMargins(0, 0, 0, 0);
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    switcher_ = new QWidget;
    // A click that lands here rather than on a control takes the focus away from a text field.
    switcher_->setFocusPolicy(Qt::ClickFocus);
    stack_ = new QStackedLayout(switcher_);
    // StackAll keeps both pages visible at once, which the cross-fade needs. The default mode
    // would hide the old page as soon as the new one becomes current.
    stack_->setStackingMode(QStackedLayout::StackAll);
    auto* section = new Section(switcher_, {.padding = QMargins(), .dark = false});
    section->setMaximumWidth(kMaxPageWidth);
    centre->addStretch(1);
    // The weight of 100 against 1 and 1 gives the section nearly the whole width until its maximum
    // applies. With 510 pixels it gets about 500; with 1020 it stops at 680 and each side takes
    // about 170.
    centre->addWidget(section, 100);
    centre->addStretch(1);
    middle->addStretch(1);
    middle->addLayout(centre);
    middle->addStretch(1);
    scroll->setWidget(scrolled);
    // The page background shows through; setWidget turned the content's own fill on.
    scrolled->setAutoFillBackground(false);
    // The scroll area is the only stretching item in the column, so it absorbs spare height and
    // the footer stays at the bottom.
    column->addWidget(scroll, 1);
    column->addSpacing(16);

    footer_ = new QWidget;
    footer_->setObjectName(u"OnboardingFooter"_s);
    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(footer_);
    spinner_ = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinner_);
    spinnerLayout->setContentsMargins(0, 8, 0, 8);
    spinnerLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 24, 2, scheduler_), 0,
                             Qt::AlignCenter);
    column->addWidget(spinner_);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new SystemUiOverlayThemed(content, {.lightIcons = true}));

    connect(&vm, &ViewModelBase::changed, this, [this] { render(); });
    // The signal reports later changes only, so the first state has to be drawn by hand.
    render();
}

// The token expires first, so a changed signal raised during dispose finds render returning early,
// and button actions still held somewhere do nothing. The signal connection itself ends only
// later, in the QObject destructor. The view model is shared, so it is disposed explicitly rather
// than with its last reference.
OnboardingScreen::~OnboardingScreen()
{
    life_.expire();
    fade_.cancel();
    viewModel_->dispose();
}

// Null until a render has found steps and built a page.
OnboardingStepView* OnboardingScreen::currentPage() const
{
    return page_.data();
}

// Asks for visibility relative to this screen, so the answer is also right while the screen itself
// is not shown.
bool OnboardingScreen::showsSpinner() const
{
    return spinner_->isVisibleTo(this);
}

// Lists each visible button's label and whether it is enabled. Replaced buttons remain children
// until the event loop deletes them, but they are hidden, so the visibility test leaves them out.
QList<std::pair<QString, bool>> OnboardingScreen::footerButtons() const
{
    QList<std::pair<QString, bool>> buttons;
    if (footer_->isHidden())
        return buttons;
    for (KitButton* button : footer_->findChildren<KitButton*>()) {
        if (button->isVisibleTo(footer_))
            buttons << std::pair{button->text(), button->isEnabled()};
    }
    return buttons;
}

// Returns true only if a click was sent; an unknown label, a disabled button or a hidden footer
// gives false. It returns right after the click, because the action can render again and replace
// the buttons being walked.
bool OnboardingScreen::pressFooterButton(const QString& label)
{
    if (footer_->isHidden())
        return false;
    for (KitButton* button : footer_->findChildren<KitButton*>()) {
        if (button->isVisibleTo(footer_) && button->isEnabled() && button->text() == label) {
            button->click();
            return true;
        }
    }
    return false;
}

void OnboardingScreen::render()
{
    if (life_.expired())
        return;
    OnboardingViewModel& vm = *viewModel_;
    progressHolder_->setVisible(vm.showProgress());
    progress_->setProgress(vm.progressFraction());
    // The bar receives its label text only at construction, so later changes are written into its
    // text child, and only when the text differs.
    if (auto* label = progress_->findChild<BaseText*>(); label && label->text() != vm.progressLabel())
        label->setText(vm.progressLabel());
    renderPage();
    renderFooter();
}

// Refreshes the page in place while its key is unchanged; otherwise builds a new page and
// cross-fades from the old one. Without steps it leaves everything as it is and does not ask for
// the current step.
void OnboardingScreen::renderPage()
{
    OnboardingViewModel& vm = *viewModel_;
    const OnboardingState& state = vm.state();
    if (state.steps.empty())
        return;
    const OnboardingStep step = vm.currentStep();
    // Each index counts only on its own step, so moving to another therapist rebuilds the page
    // there and nowhere else. Index 2 on the working hours step gives
    // "onboarding-step-workingHours-0-2".
    const int therapist = step == OnboardingStep::therapists ? state.therapistIndex : 0;
    const int hours = step == OnboardingStep::workingHours ? state.hoursTherapistIndex : 0;
    const QString key = u"onboarding-step-"_s + onboardingStepName(step) + u'-' + QString::number(therapist) + u'-'
                        + QString::number(hours);
    // The pointer is tested as well as the key, since a matching key is no use if the page has
    // been destroyed.
    if (page_ && key == pageKey_) {
        page_->refresh();
        return;
    }
    pageKey_ = key;

    // A page still fading out from an earlier switch goes at once.
    fade_.cancel();
    if (leaving_) {
        stack_->removeWidget(leaving_);
        leaving_->deleteLater();
    }
    leaving_ = page_.data();
    if (leaving_) {
        // A click on the old page must not act while it fades.
        leaving_->setAttribute(Qt::WA_TransparentForMouseEvents);
        leaving_->setFocusPolicy(Qt::NoFocus);
        // Installing an effect makes Qt delete the widget's previous one, so a page caught halfway
        // through fading in begins its fade-out at full opacity.
        auto* effect = new QGraphicsOpacityEffect(leaving_);
        effect->setOpacity(1);
        leaving_->setGraphicsEffect(effect);
    }

    page_ = makeOnboardingStep(step, vm, scheduler_);
    auto* effect = new QGraphicsOpacityEffect(page_);
    // The first page has nothing to fade from and starts opaque.
    effect->setOpacity(leaving_ ? 0 : 1);
    page_->setGraphicsEffect(effect);
    stack_->addWidget(page_);
    // In StackAll mode this raises the new page above the old one.
    stack_->setCurrentWidget(page_);

    // The fade callbacks run later, when either page may already be gone; these pointers turn null
    // in that case.
    QPointer<QWidget> entering = page_.data();
    QPointer<QWidget> leaving = leaving_;
    // The cast relies on pages carrying no graphics effect other than the opacity effect installed
    // here.
    const auto setOpacity = [](QWidget* widget, qreal opacity) {
        if (widget && widget->graphicsEffect())
            static_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())->setOpacity(opacity);
    };
    if (leaving) {
        QStackedLayout* stack = stack_;
        // The two opacities always add up to 1: at value 0.25 the new page is at 0.25 and the old
        // one at 0.75.
        fade_.start(0, 1, kSwitchDuration, QEasingCurve(QEasingCurve::Linear),
                    [entering, leaving, setOpacity](qreal value) {
                        setOpacity(entering, value);
                        setOpacity(leaving, 1 - value);
                    },
                    [this, entering, leaving, stack] {
                        // Removing the effect lets the finished page paint directly instead of
                        // through an offscreen pass.
                        if (entering)
                            entering->setGraphicsEffect(nullptr);
                        if (leaving) {
                            // Taking a widget out of the layout does not delete it, so the
                            // deletion is separate.
                            stack->removeWidget(leaving);
                            leaving->deleteLater();
                        }
                        leaving_ = nullptr;
                    });
    } else {
        page_->setGraphicsEffect(nullptr);
    }

    if (QWidget* field = page_->firstField()) {
        QPointer<QWidget> target = field;
        // Focus moves on the next turn of the event loop, after the event that caused this render
        // has been handled. With the field as context, the timer call is dropped if the field is
        // destroyed first.
        QTimer::singleShot(0, field, [target] {
            if (target)
                target->setFocus();
        });
    } else {
        // Off the old page's text field.
        switcher_->setFocus();
    }
}

// Builds the buttons for the current state, describes them in a signature, and swaps them in only
// if it differs from the one on show. While saving, the spinner takes the footer's place.
void OnboardingScreen::renderFooter()
{
    OnboardingViewModel& vm = *viewModel_;
    const OnboardingState& state = vm.state();
    const bool saving = state.saving;
    spinner_->setVisible(saving);
    footer_->setVisible(!saving);

    const auto dropOldButtons = [this] {
        // Only direct children are taken, as deleting a holder deletes the buttons inside it.
        for (QWidget* old : footer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The old buttons go after the click that may come from one of them.
            old->hide();
            old->deleteLater();
        }
    };
    if (saving || state.steps.empty()) {
        dropOldButtons();
        // Without clearing, the render after saving could match the old signature, discard its new
        // buttons and leave the footer empty.
        footerSignature_.clear();
        return;
    }

    // Wraps an action so that it runs only while the screen is alive. The token is tested before
    // the captured this pointer is used.
    const auto act = [this](std::function<void(OnboardingViewModel&)> action) {
        return [alive = life_.token(), this, action] {
            if (alive)
                action(*viewModel_);
        };
    };
    const auto outlined = [&](const QString& label, std::function<void(OnboardingViewModel&)> action,
                              std::optional<Symbol> icon = std::nullopt) -> QWidget* {
        return new ButtonOutlined(label, {.onPressed = act(std::move(action)), .icon = icon}, scheduler_);
    };
    const auto primary = [&](const QString& label, std::function<void(OnboardingViewModel&)> action, bool enabled = true,
                             std::optional<Symbol> icon = Symbols::arrowForward) -> QWidget* {
        // A disabled button is expressed as an empty onPressed; no separate flag is passed.
        return new ButtonPrimary(label,
                                 {.onPressed = enabled ? act(std::move(action)) : std::function<void()>(),
                                  .backgroundColor = ThemeHelpers::onPrimary(),
                                  .foregroundColor = ThemeHelpers::primaryColor(),
                                  .icon = icon},
                                 scheduler_);
    };
    const auto next = [](OnboardingViewModel& m) { m.next(); };

    // The order here is the order on screen: back, skip, then the buttons of the step. They have
    // no parent yet, so the end of this method must either delete them or place them in the
    // footer.
    QList<QWidget*> buttons;
    if (vm.canGoBack())
        buttons << outlined(u"Zurück"_s, [](OnboardingViewModel& m) { m.back(); }, Symbols::arrowBack);
    if (vm.canSkip())
        buttons << outlined(vm.skipLabel(), [](OnboardingViewModel& m) { m.skipStep(); });

    switch (vm.currentStep()) {
    case OnboardingStep::welcome:
        if (vm.showLoginOption())
            buttons << outlined(u"Anmelden"_s, [](OnboardingViewModel& m) { m.continueToLogin(); });
        buttons << primary(u"Einrichtung starten"_s, next);
        break;
    case OnboardingStep::privacy:
        buttons << primary(u"Zustimmen"_s, [](OnboardingViewModel& m) { detach(m.acceptPrivacy()); }, true,
                           Symbols::check);
        break;
    case OnboardingStep::startMode: {
        // Demo mode changes the label along with the icon. The label matters, because the
        // signature does not contain icons.
        const bool demo = state.startMode == StartMode::demo;
        buttons << primary(demo ? u"Demo-Praxis öffnen"_s : u"Weiter"_s,
                           [](OnboardingViewModel& m) { detach(m.advanceStartMode()); }, vm.canProceed(),
                           demo ? kDemoIcon : Symbols::arrowForward);
        break;
    }
    case OnboardingStep::therapists:
        buttons << primary(u"Weiter"_s, [](OnboardingViewModel& m) { m.advanceTherapists(); });
        break;
    case OnboardingStep::workingHours:
        buttons << outlined(u"Später einstellen"_s, [](OnboardingViewModel& m) { m.skipWorkingHoursStep(); });
        buttons << primary(u"Weiter"_s, [](OnboardingViewModel& m) { m.advanceWorkingHours(); });
        break;
    case OnboardingStep::import:
        switch (state.importPhase) {
        case OnboardingImportPhase::idle:
            buttons << outlined(u"Ohne Import fortfahren"_s, next);
            buttons << primary(u"Datei auswählen"_s, [](OnboardingViewModel& m) { detach(m.pickImportFile()); }, true,
                               kUploadIcon);
            break;
        case OnboardingImportPhase::mapping: {
            // While the mapping loads, the preview is not read and the count is 0, which gives a
            // disabled "0 Patienten importieren". A count of 1 selects the singular label, and 12
            // gives "12 Patienten importieren".
            const int count = state.mappingLoading ? 0 : static_cast<int>(vm.importPreview().patients.size());
            buttons << outlined(u"Andere Datei wählen"_s, [](OnboardingViewModel& m) { m.resetImportFile(); }, kUploadIcon);
            buttons << primary(count == 1 ? u"1 Patient importieren"_s : QString::number(count) + u" Patienten importieren"_s,
                               [](OnboardingViewModel& m) { detach(m.runImport()); }, count > 0, Symbols::check);
            break;
        }
        // No step buttons while the import runs; back and skip still follow the view model.
        case OnboardingImportPhase::importing:
            break;
        case OnboardingImportPhase::finished:
            buttons << primary(u"Weiter"_s, next);
            break;
        }
        break;
    case OnboardingStep::calendarImport:
        if (state.calendarLoading)
            break;
        if (!state.calendarFileName) {
            buttons << outlined(u"Ohne Kalender fortfahren"_s, next);
            buttons << primary(u"Kalender-Datei auswählen"_s, [](OnboardingViewModel& m) { detach(m.pickCalendarFile()); },
                               true, Symbols::calendar);
        } else {
            buttons << outlined(u"Andere Datei wählen"_s, [](OnboardingViewModel& m) { m.resetCalendarFile(); },
                                Symbols::calendar);
            buttons << primary(u"Weiter"_s, next);
        }
        break;
    case OnboardingStep::bankConnect:
        buttons << outlined(u"Später verbinden"_s, next);
        // Once connecting has started, the main button only moves on, and the postpone button
        // stays beside it.
        if (state.bankConnectStarted)
            buttons << primary(u"Weiter"_s, next);
        else
            buttons << primary(u"Bank verbinden"_s, [](OnboardingViewModel& m) { detach(m.startBankConnect()); }, true,
                               kBankIcon);
        break;
    case OnboardingStep::domainConnect:
        buttons << outlined(u"Später verbinden"_s, next);
        // A running connection attempt disables the main button in both branches, while postponing
        // remains possible.
        if (state.domainConnected)
            buttons << primary(u"Weiter"_s, next, !state.domainConnecting);
        else
            buttons << primary(u"Adresse verbinden"_s, [](OnboardingViewModel& m) { detach(m.startDomainConnect()); },
                               !state.domainConnecting, kDomainIcon);
        break;
    case OnboardingStep::done:
        buttons << primary(u"Jetzt loslegen"_s, [](OnboardingViewModel& m) { m.finish(); }, true, kLaunchIcon);
        break;
    // Serves the steps that need a single continue button, enabled once the view model allows it.
    // A new step without its own case also ends up here.
    default:
        buttons << primary(u"Weiter"_s, next, vm.canProceed());
        break;
    }

    // Every keystroke renders; the same buttons stay, so a press or hover on them is not lost.
    QString signature = onboardingStepName(vm.currentStep());
    for (QWidget* button : buttons) {
        // The button may be a KitButton itself or contain one, so both are tried.
        auto* kit = qobject_cast<KitButton*>(button);
        if (!kit)
            kit = button->findChild<KitButton*>();
        signature += u'|' + QString::fromLatin1(button->metaObject()->className());
        // A disabled button labelled Weiter adds ":Weiter-", an enabled one ":Weiter+". Icons and
        // actions are not recorded, so a change in either must come with a new label, class,
        // enabled state or step, or the old button stays.
        if (kit)
            signature += u':' + kit->text() + (kit->isEnabled() ? u"+"_s : u"-"_s);
    }
    if (signature == footerSignature_) {
        // These buttons were never shown or given a parent, so no event can be pending from a
        // click on them and they can be deleted at once.
        qDeleteAll(buttons);
        return;
    }
    footerSignature_ = signature;
    dropOldButtons();

    auto* wrap = new WrapBox(buttons, 12, 8);
    // One holder per set keeps the whole row a single direct child of the footer, and its
    // stretches centre the row.
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addStretch(1);
    centred->addWidget(wrap);
    centred->addStretch(1);
    footer_->layout()->addWidget(holder);
    // Shown now rather than on the next turn of the event loop, so the new buttons answer at once.
    holder->show();
}
