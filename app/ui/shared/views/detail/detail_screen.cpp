/*
 * Assembles a page from a toolbar, a bottom bar and either a content widget or a tab body, and
 * keeps the page's entry in the breadcrumb trail. The parts have no common layout: resizing,
 * showing and rebuilt bars lead to relayout, which settles the tabs first, because they decide the
 * toolbar and the toolbar's height can decide where the content starts. The trail is joined in the
 * constructor if the options name one, otherwise in attach, which runs from the event loop and
 * also registers the page. After that a change of the trail comes back through refreshBreadcrumbs.
 */
#include "app/ui/shared/views/detail/detail_screen.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/bars/toolbar_blurred.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/utils/configuration_utils.h"

namespace {

constexpr Symbol kScrollToBottomSymbol{0xE258};

// The button is returned without a parent, so the caller has to give it one.
KitButton* scrollButton(std::function<void()> onPressed)
{
    KitButtonStyle style;
    style.background = ThemeHelpers::primaryContainer();
    style.foreground = ThemeHelpers::onPrimaryContainer();
    style.hoverOverlay = ThemeHelpers::withAlpha(ThemeHelpers::onPrimaryContainer(), 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(ThemeHelpers::onPrimaryContainer(), 26);
    style.padding = QMargins(8, 8, 8, 8);
    style.iconSize = 24;
    style.textStyle = ThemeHelpers::titleMedium();
    style.minimumWidth = DetailScreen::kScrollButtonSize;
    style.minimumHeight = DetailScreen::kScrollButtonSize;
    return new KitButton(QString(), kScrollToBottomSymbol, style, std::move(onPressed));
}

} // namespace

// Puts together the root crumb, the entries before this screen's own and last the screen's label,
// which has no target. With entries A, B and C and the registration id B, the result is root, A,
// label. An id that is not in the list leaves found at -1, and no entry is added.
QList<BreadcrumbItem> DetailScreen::resolveBreadcrumbs(const std::optional<QString>& rootTitle,
                                                       const std::function<void()>& toRoot,
                                                       const QList<DetailNavEntry>& entries,
                                                       const std::optional<QString>& registrationId,
                                                       const QString& label)
{
    QList<BreadcrumbItem> crumbs;
    if (rootTitle && !rootTitle->isEmpty())
        crumbs << BreadcrumbItem{*rootTitle, toRoot};
    if (registrationId) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].id == *registrationId) {
                found = i;
                break;
            }
        }
        for (qsizetype i = 0; i < found; ++i)
            crumbs << BreadcrumbItem{entries[i].title, entries[i].returnTo};
    }
    // Without a crumb to go back to, the label alone would make no trail, so the list stays empty.
    if (crumbs.isEmpty())
        return crumbs;
    if (!label.isEmpty())
        crumbs << BreadcrumbItem{label, {}};
    return crumbs;
}

// Pops pages until `depth` of them are left; a stack that is already that low, or a null router,
// is left alone.
void DetailScreen::popToDepth(AppRouter* router, int depth)
{
    // Checked again before each round, in case a pop destroys the router.
    const QPointer<AppRouter> alive(router);
    // A page that refuses (unsaved changes it keeps) ends the walk: asking it again would never end.
    while (alive && alive->stack().size() > depth) {
        if (!alive->maybePop())
            return;
    }
}

// The initializers build on each other: scheduler_ reads options_, and both transitions
// dereference scheduler_. The members have to be declared in that order, since C++ initializes
// them by declaration.
DetailScreen::DetailScreen(const QString& id, const QString& title, QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), id_(id), title_(title), child_(child), options_(std::move(options)),
      scheduler_(options_.scheduler ? options_.scheduler : &Scheduler::system()),
      scrollButtonFade_(*scheduler_),
      scrolling_(*scheduler_)
{
    setObjectName(QStringLiteral("DetailScreen"));
    // Tinted once here, so that paintEvent only has to scale it. Without an illustration the image
    // stays null and paintEvent stops after the page colour.
    if (options_.backgroundIllustration)
        illustration_ = modulated(assetPicture(options_.illustrationAsset),
                                  options_.accentColor.value_or(ThemeHelpers::primaryColor()));

    // The content, back to front.
    if (hasTabs()) {
        const int length = int(options_.tabs.size());
        tabController_ = new TabController(length, TabController::clampIndex(options_.initialTabIndex, length), this);
        tabBody_ = new DetailTabBody(options_.tabs, options_.tabViews, tabController_,
                                     {.onTabChanged = options_.onTabChanged,
                                      .illustrationAsset = options_.tabIllustrationAsset,
                                      .illustrationTint = options_.tabIllustrationTint,
                                      .showTabBar = true,
                                      .pageColor = options_.pageColor,
                                      .accentColor = options_.accentColor},
                                     this);
        // The tabs' views are the content; a child given beside them is not shown.
        if (child_) {
            // Taken over although it is not shown, so that it is destroyed together with the
            // screen.
            child_->setParent(this);
            child_->hide();
        }
    } else {
        content_ = new QWidget;
        contentLayout_ = new QVBoxLayout(content_);
        contentLayout_->setSpacing(0);
        // In a scrolling page the child keeps its own height and the stretch below takes the rest;
        // in a fixed page the child gets all the height.
        if (child_)
            contentLayout_->addWidget(child_, options_.scrollable ? 0 : 1);
        if (options_.scrollable) {
            contentLayout_->addStretch(1);
            scrollArea_ = new QScrollArea(this);
            scrollArea_->setFrameShape(QFrame::NoFrame);
            scrollArea_->setWidgetResizable(true);
            scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scrollArea_->viewport()->setAutoFillBackground(false);
            scrollArea_->setWidget(content_);
            // The page shows through; setWidget turned the content's own fill on.
            content_->setAutoFillBackground(false);
            scrollArea_->verticalScrollBar()->setStyleSheet(
                QStringLiteral("QScrollBar:vertical { background: %1; width: 6px; margin: 0; }"
                               "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }"
                               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                               "QScrollBar::add-page, QScrollBar::sub-page { background: %1; }")
                    .arg(ThemeHelpers::transparent().name(QColor::HexArgb), ThemeHelpers::white(0.35).name(QColor::HexArgb)));
            if (options_.scrollToBottomButton) {
                QScrollBar* bar = scrollArea_->verticalScrollBar();
                // Put off to the event loop, so that the evaluation sees the value and range after
                // the scroll area has finished changing them. Repeated calls cost little, as
                // evaluateScrollToBottom acts only on a change.
                const auto evaluateLater = [this] { QTimer::singleShot(0, this, [this] { evaluateScrollToBottom(); }); };
                connect(bar, &QScrollBar::valueChanged, this, evaluateLater);
                connect(bar, &QScrollBar::rangeChanged, this, evaluateLater);
            }
        } else {
            content_->setParent(this);
        }
    }

    // The tabs have not been measured yet; placeTabs builds the toolbar again if their placement
    // turns out different.
    if (!options_.hideToolbar)
        rebuildToolbar();
    bottomBar_ = new BarBottomBlurred({.a = options_.a,
                                       .b = options_.b,
                                       .c = options_.c,
                                       .d = options_.d,
                                       .primary = options_.primary,
                                       .barColor = options_.accentColor.value_or(ThemeHelpers::primaryColor()),
                                       .outlineColor = options_.pageColor.value_or(ThemeHelpers::theme().canvas),
                                       .hideBack = options_.hideBackButton,
                                       .middle = options_.bottomMiddle,
                                       .onBack = options_.onBack},
                                      this);
    // A rebuilt bar can have another preferred height, on which the tab body's lower edge depends.
    connect(bottomBar_, &BarBottomBlurred::rebuilt, this, [this] { relayout(); });
    if (options_.scrollToBottomButton && scrollArea_) {
        scrollButton_ = scrollButton([this] { scrollToBottom(); });
        scrollButton_->setParent(this);
        scrollButtonOpacity_ = new QGraphicsOpacityEffect(scrollButton_);
        scrollButtonOpacity_->setOpacity(0);
        scrollButton_->setGraphicsEffect(scrollButtonOpacity_);
        // Invisible through its opacity, but not hidden, the button would still catch clicks meant
        // for the content under it. setScrollButtonShown changes both together.
        scrollButton_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    followTrail(options_.navigation);
    // Comes after the parts are built, because it can lead to relayout, which uses bottomBar_
    // without a test.
    refreshBreadcrumbs();
    // Once the screen is in place (its route on the stack).
    QTimer::singleShot(0, this, [this] { attach(); });
}

// Keeps the first trail it gets: a manager given in the options is not replaced by the router's in
// attach, and the signal is connected once.
void DetailScreen::followTrail(DetailNavigationManager* trail)
{
    if (!trail || navigation_)
        return;
    navigation_ = trail;
    // Queued: the trail changes while screens go (a screen leaving it as its window closes must not make
    // its neighbours rebuild in the middle of that) and while a crumb's click is handled.
    connect(trail, &DetailNavigationManager::changed, this, [this] { refreshBreadcrumbs(); }, Qt::QueuedConnection);
}

void DetailScreen::attach()
{
    // The trail has to be known before maybeRegister, as registerNow does nothing without one.
    if (AppRouter* current = router())
        followTrail(current->detailNavigation());
    refreshBreadcrumbs();
    maybeRegister();
}

DetailScreen::~DetailScreen()
{
    // Comes first, so that a root crumb's callback that outlives the screen finds its token
    // expired and does not touch it.
    life_.expire();
    unregisterIfRegistered();
}

QString DetailScreen::registrationLabel() const
{
    return options_.breadcrumbLabel.value_or(title_);
}

// The result can still be null when there is no root router either; attach, registerNow and
// popToDepth each cope with that.
AppRouter* DetailScreen::router() const
{
    if (AppRouter* own = AppRouter::of(this))
        return own;
    return AppRouter::root();
}

// The breadcrumbs count here, so the content moves when the trail appears or goes: with a title
// widget and no tabs it starts at 112, with crumbs at 138.
int DetailScreen::topInset() const
{
    return DetailLayout::topInset({.toolbarHidden = options_.hideToolbar,
                                   .hasTabs = hasTabs(),
                                   .hasTitleWidget = options_.titleWidget != nullptr,
                                   .tabsInToolbar = placement_.tabsInToolbar,
                                   .hasBreadcrumbs = !crumbs_.isEmpty()});
}

void DetailScreen::maybeRegister()
{
    if (options_.registrationId)
        registerNow(*options_.registrationId, registrationLabel());
}

// Enters this screen into the trail or, when the id is already there, goes back to the instance
// that entered it. The depth is the stack size at this moment: registered with 3 pages and clicked
// with 5, the crumb pops two.
void DetailScreen::registerNow(const QString& id, const QString& label)
{
    if (!navigation_)
        return;
    AppRouter* current = router();
    depth_ = current ? int(current->stack().size()) : 0;
    // Has to be read before registering, since it tells a new entry from one that another instance
    // made.
    const bool known = navigation_->entryById(id).has_value();
    DetailNavEntry entry{id, label, [router = QPointer<AppRouter>(current), depth = depth_] { popToDepth(router, depth); }};
    const DetailNavEntry registered = navigation_->registerOrDedup(std::move(entry));
    // Only the instance that added the entry notes the id. A duplicate leaves registeredId_ empty,
    // so its end does not remove the earlier screen's entry.
    if (!known) {
        registeredId_ = id;
        return;
    }
    // Opened again: back to the earlier instance of this screen.
    QTimer::singleShot(0, this, [returnTo = registered.returnTo] {
        if (returnTo)
            returnTo();
    });
}

void DetailScreen::unregisterIfRegistered()
{
    // Uses the id that was really registered, since setRegistration has already overwritten the
    // one in the options. Clearing it makes a second call do nothing.
    if (registeredId_ && navigation_)
        navigation_->unregister(*registeredId_);
    registeredId_.reset();
}

void DetailScreen::setRegistration(std::optional<QString> registrationId, std::optional<QString> breadcrumbLabel)
{
    // Both comparisons need the old values, which the moves below overwrite.
    const bool newId = registrationId != options_.registrationId;
    const bool newLabel = breadcrumbLabel != options_.breadcrumbLabel;
    options_.registrationId = std::move(registrationId);
    options_.breadcrumbLabel = std::move(breadcrumbLabel);
    if (!newId && !newLabel)
        return;
    // The old entry goes first. Otherwise a new label under the same id would meet its own entry,
    // be taken for a screen opened again and trigger the way back.
    unregisterIfRegistered();
    maybeRegister();
    refreshBreadcrumbs();
}

void DetailScreen::setTitle(const QString& title)
{
    if (title == title_)
        return;
    // The label follows the title only while the options give no breadcrumb label; with one, the
    // entry in the trail stays as it is.
    const QString oldLabel = registrationLabel();
    title_ = title;
    // The toolbar takes its title at construction, so a new one is made. It gets its geometry from
    // the relayout at the end.
    rebuildToolbar();
    if (registeredId_ && registrationLabel() != oldLabel) {
        unregisterIfRegistered();
        maybeRegister();
    }
    refreshBreadcrumbs();
    relayout();
}

void DetailScreen::refreshBreadcrumbs()
{
    QList<BreadcrumbItem> crumbs;
    // The crumb can be clicked after the screen is gone, so the token is tested before `this` is
    // used. Depth 1 leaves just the first page.
    const auto toRoot = [this, alive = life_.token()] {
        if (alive)
            popToDepth(router(), 1);
    };
    if (navigation_)
        crumbs = resolveBreadcrumbs(navigation_->rootMenuTitle(), toRoot,
                                    navigation_->entries(), options_.registrationId, registrationLabel());
    const bool hadCrumbs = !crumbs_.isEmpty();
    crumbs_ = std::move(crumbs);
    if (toolbar_)
        toolbar_->setBreadcrumbs(crumbs_);
    // Only a change between no crumbs and some moves the content. Otherwise it is enough to give
    // the toolbar its height again.
    if (hadCrumbs != !crumbs_.isEmpty())
        relayout();
    else if (toolbar_)
        toolbar_->setGeometry(0, 0, width(), toolbar_->totalHeight());
}

void DetailScreen::rebuildToolbar()
{
    if (options_.hideToolbar)
        return;
    // Taken back before the old toolbar is deleted, which would destroy the title widget along
    // with it if it were still its child.
    if (options_.titleWidget)
        options_.titleWidget->setParent(this);
    if (toolbar_) {
        toolbar_->hide();
        // Deleted later, so that a rebuild set off by one of the toolbar's own handlers does not
        // destroy it while that handler runs. It is hidden at once, so the two do not show
        // together.
        toolbar_->deleteLater();
    }
    QWidget* tabBar = nullptr;
    // This tab bar and the tab body share tabController_, so replacing the toolbar leaves the
    // selected tab as it was.
    if (hasTabs() && placement_.tabsInToolbar)
        tabBar = new DetailTabBar(options_.tabs, tabController_, {}, placement_.toolbarTabsScrollable);
    toolbar_ = new ToolbarBlurred(title_, {.color = options_.accentColor.value_or(ThemeHelpers::secondaryColor()),
                                           .topPadding = 0,
                                           .hideBack = options_.hideBackButton,
                                           .onBack = options_.onBack,
                                           .breadcrumbs = crumbs_,
                                           .titleWidget = options_.titleWidget,
                                           .subtitle = options_.subtitle,
                                           .tabBar = tabBar,
                                           .titleMaxWidth = placement_.titleMaxWidth},
                                  this);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    toolbar_->show();
}

void DetailScreen::placeTabs()
{
    if (!hasTabs())
        return;
    const double tabsWidth = DetailTabBar::measureWidth(options_.tabs, ThemeHelpers::titleSmall());
    // Whether the tabs scroll is measured against the window, while the title's room comes from
    // the screen's own width.
    const int screenWidth = window() ? window()->width() : width();
    const DetailLayout::TabPlacement next = DetailLayout::placeTabs(tabsWidth, screenWidth, width(), !isPortrait(this));
    // relayout comes through here each time, so the toolbar is replaced only when something it was
    // built with differs. wideTabs needs no test, as it is set to the same value as tabsInToolbar.
    const bool changed = next.tabsInToolbar != placement_.tabsInToolbar
                         || next.toolbarTabsScrollable != placement_.toolbarTabsScrollable
                         || next.titleMaxWidth != placement_.titleMaxWidth;
    // Stored before the rebuild, because rebuildToolbar reads the placement from here.
    placement_ = next;
    tabBody_->setShowTabBar(!placement_.wideTabs);
    if (changed && toolbar_)
        rebuildToolbar();
}

void DetailScreen::relayout()
{
    placeTabs();
    // Below the toolbar as it is: its tabs may take a second line on a narrow window, which would lie over
    // the tab's header.
    const int inset = std::max(topInset(), toolbar_ && tabBody_ && !toolbar_->isHidden() ? toolbar_->totalHeight() : 0);
    const QRect area = rect();
    const int barHeight = bottomBar_->preferredHeight();
    if (tabBody_) {
        // The tabs end above the bar, so that what a tab shows last is never under it.
        tabBody_->setGeometry(area.adjusted(0, inset, 0, bottomBar_->isFloatingHelp() ? 0 : -barHeight));
    } else if (contentLayout_) {
        // The content widget or its scroll area fills the whole screen and runs behind both bars,
        // and these margins keep its contents clear of them. noContentPadding drops all four, the
        // top inset included.
        contentLayout_->setContentsMargins(options_.noContentPadding ? QMargins() : QMargins(16, inset, 16, 80));
        if (scrollArea_)
            scrollArea_->setGeometry(area);
        else
            content_->setGeometry(area);
    }
    if (toolbar_) {
        toolbar_->setGeometry(0, 0, width(), toolbar_->totalHeight());
        // Raised on each pass, since a rebuilt toolbar or bar changes the stacking: the content
        // lies lowest, then the toolbar, the bottom bar and the scroll button.
        toolbar_->raise();
    }
    bottomBar_->setGeometry(0, height() - barHeight, width(), barHeight);
    bottomBar_->raise();
    if (scrollButton_) {
        // The button ends 96 above the lower edge, 16 higher than the content's bottom margin of
        // 80.
        scrollButton_->setGeometry(width() - 16 - kScrollButtonSize, height() - 96 - kScrollButtonSize, kScrollButtonSize,
                                   kScrollButtonSize);
        scrollButton_->raise();
    }
    // The illustration starts below the inset, which can change without a resize and so without a
    // repaint.
    update();
}

void DetailScreen::evaluateScrollToBottom()
{
    if (!scrollButton_ || !scrollArea_)
        return;
    const QScrollBar* bar = scrollArea_->verticalScrollBar();
    // With a maximum of 500 the button shows up to the value 475 and goes at 476.
    const bool show = DetailLayout::showsScrollToBottom(bar->maximum(), bar->value());
    if (show != scrollButtonShown_)
        setScrollButtonShown(show);
}

void DetailScreen::setScrollButtonShown(bool shown)
{
    scrollButtonShown_ = shown;
    // Switched at the start of the fade, so a button that is fading out no longer takes clicks.
    scrollButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    scrollButton_->setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Starts at the opacity reached so far, so that turning round in the middle of a fade does not
    // jump.
    scrollButtonFade_.start(scrollButtonOpacity_->opacity(), shown ? 1.0 : 0.0, std::chrono::milliseconds(200),
                            QEasingCurve(QEasingCurve::Linear),
                            [this](qreal value) { scrollButtonOpacity_->setOpacity(value); });
}

void DetailScreen::scrollToBottom()
{
    if (!scrollArea_)
        return;
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // Moves quickly at first and settles gently at the end.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    // The target is the maximum at the time of the click; content that grows during the 300 ms is
    // not followed.
    scrolling_.start(bar->value(), bar->maximum(), std::chrono::milliseconds(300), easeOut,
                     [bar = QPointer<QScrollBar>(bar)](qreal value) {
                         if (bar)
                             bar->setValue(qRound(value));
                     });
}

void DetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on showing, when the screen sits in its window; eventFilter compares against the window
    // noted here.
    watchOwnWindow(this, watchedWindow_);
    relayout();
}

bool DetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The tabs' place follows the window's width and orientation.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void DetailScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), options_.pageColor.value_or(ThemeHelpers::theme().canvas));
    if (illustration_.isNull())
        return;
    // Set after the page colour is filled in, so that only the illustration is half transparent.
    painter.setOpacity(0.5);
    const int top = topInset() + 48;
    // With an inset of 88 and a height of 600 the room starts at 136 and is 464 high. In a very
    // low window its height stops at 0 and does not turn negative.
    const QRectF room(0, top, width(), std::max(0, height() - top));
    const auto [source, target] = fitImage(illustration_.size(), room, ImageFit::scaleDown);
    // Aligned to the bottom-right corner of its room.
    const QRectF placed(room.right() - target.width(), room.bottom() - target.height(), target.width(), target.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, illustration_, source);
}
