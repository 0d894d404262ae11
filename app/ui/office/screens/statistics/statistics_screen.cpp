/*
 * Shows the statistics tabs over one view model and queues their rebuilding. The screen's
 * constructor fills in callbacks left empty, creates the pages with their build functions, hands
 * pages and tab items to the tab bar, then listens to the view model and the messaging switch.
 * Either signal runs through scheduleRender to scheduleRebuild on the pages, whose timer calls
 * rebuildNow to build the content and put it into the scroll area. A changed width takes the same
 * path from resizeEvent, for that page alone.
 */
#include "app/ui/office/screens/statistics/statistics_screen.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/statistics/finance_stats_tab.h"
#include "app/ui/office/screens/statistics/operations_stats_tab.h"
#include "app/ui/office/screens/statistics/selection_email_view_model.h"
#include "app/ui/office/screens/statistics/statistics_overview_tab.h"
#include "app/ui/office/screens/statistics/statistics_view_model.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_bar_swap.h"
#include "app/ui/shared/views/help/open_help_chat.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "platform/async/detach.h"

using namespace Qt::Literals::StringLiterals;

StatisticsTabPage::StatisticsTabPage(std::function<QWidget*(int width)> build, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea), build_(std::move(build))
{
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content would each paint over the screen's background
    // image, so all three are made transparent.
    scroll_->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
}

// Reserves the bar's width whether or not it is showing, so its appearance never alters the
// result. With a 14 px bar, 1000 px gives 986, while 300 px gives the floor of 320 instead of 286.
int StatisticsTabPage::availableWidth() const
{
    // The vertical scroll bar may take its share.
    return std::max(contentsRect().width() - scroll_->verticalScrollBar()->sizeHint().width(), 320);
}

void StatisticsTabPage::scheduleRebuild()
{
    if (pending_)
        return;
    pending_ = true;
    // With this as the timer's context, the call is dropped if the page is destroyed first.
    // pending_ is checked again because a direct rebuildNow in between has already done the work.
    QTimer::singleShot(0, this, [this] {
        if (pending_)
            rebuildNow();
    });
}

void StatisticsTabPage::rebuildNow()
{
    pending_ = false;
    const int width = availableWidth();
    // Read before setWidget, which deletes the old content, and restored at the end so that a
    // rebuild does not throw the reader back to the top; the bar clamps the value if the new
    // content is shorter.
    const int scrolled = scroll_->verticalScrollBar()->value();
    QWidget* content = build_(width);
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->setWidget(content);
    builtWidth_ = width;
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void StatisticsTabPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A change in height alone needs no rebuild. builtWidth_ starts at -1, which availableWidth
    // never returns, so the first resize before any build always schedules one.
    if (availableWidth() != builtWidth_)
        scheduleRebuild();
}

StatisticsScreen::StatisticsScreen(std::shared_ptr<StatisticsViewModel> viewModel, Options options, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), options_(std::move(options))
{
    setObjectName(u"statisticsScreen"_s);
    viewModel_->setDialogParent(this);
    auto* content = new QWidget;
    frame_ = new QVBoxLayout(content);
    frame_->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemUiOverlayThemed(
        content, {.lightIcons = true, .imageAsset = u"assets/images/background/therapist_male.webp"_s}));

    StatisticsViewModel& vm = *viewModel_;
    // A callback given by the caller wins. With neither callback nor page factory,
    // openSelectionEmail stays empty.
    if (!options_.openSelectionEmail && options_.selectionEmailPage) {
        options_.openSelectionEmail = [this] {
            StatisticsViewModel& model = *viewModel_;
            // Collected when the callback runs, so the page gets the selection of that moment. The
            // inner lambda holds copies of the factory and the arguments and depends on nothing
            // local here.
            SelectionEmailArgs args{.patientIds = model.selectedPatientIdsForDirectEmail(),
                                    .ageGroupLabel = model.selectedAgeGroupLabel(),
                                    .genderLabel = model.selectedGenderLabel(),
                                    .timeRangeLabel = model.selectedTimeRangeLabel()};
            args.selectionCount = int(args.patientIds.size());
            detach(pushPage(this, u"selectionEmail"_s, [build = options_.selectionEmailPage, args] { return build(args); }));
        };
    }
    if (!options_.openFeedback)
        options_.openFeedback = [this] { openHelpChat(this, {.feedbackMode = true}); };
    // The order of pages_, items and tabKeys() must agree, since the tab bar receives them as
    // parallel lists: two entries each, or three with canSeeFinance. A new tab needs its entry at
    // the same position in all three.
    pages_.push_back(new StatisticsTabPage([this, &vm](int width) { return buildOverviewTab(vm, context(), width); }));
    pages_.push_back(new StatisticsTabPage([this, &vm](int width) { return new OperationsStatsTab(vm, context(), width); }));
    if (options_.canSeeFinance)
        pages_.push_back(new StatisticsTabPage([&vm](int width) { return new FinanceStatsTab(vm, width); }));

    QList<DetailTabItem> items{{Symbol{0xE7EF}, u"Beschwerden & Auslastung"_s, std::nullopt},
                               {Symbol{0xE8B5}, u"Praxisbetrieb"_s, std::nullopt}};
    if (options_.canSeeFinance) {
        DetailTabItem finance{Symbol{0xE227}, u"Finanzen"_s, std::nullopt};
        if (vm.smallBusinessUsage().warning()) {
            finance.badgeCount = 1;
            finance.badgeTone = MainNavBadgeTone::error;
            finance.badgeHint = u"Kleinunternehmergrenze fast erreicht — Details im Finanzen-Tab."_s;
        }
        items << finance;
    }
    QList<QWidget*> views(pages_.begin(), pages_.end());
    auto* next = new TabBarBlurredLayout(items, views,
                                         {.illustrationAsset = u"assets/images/background/therapist_male.webp"_s,
                                          .helpScreenKey = kHelpScreenKey,
                                          .helpTabKeys = tabKeys(),
                                          .barRadius = 44});
    next->setObjectName(u"statisticsTabs"_s);
    swapTabBarLayout(frame_, tabs_, next, views);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &StatisticsScreen::scheduleRender);
    if (options_.messagingEnabled)
        messagingSubscription_ = options_.messagingEnabled->addListener([this] { scheduleRender(); });
    scheduleRender();
}

// The messaging notifier is shared and can outlive the screen, so its listener, which captures
// this, is cancelled first. The screen also disposes of the view model, so other holders of the
// pointer must not expect to go on using it.
StatisticsScreen::~StatisticsScreen()
{
    messagingSubscription_.cancel();
    viewModel_->dispose();
}

QStringList StatisticsScreen::tabKeys() const
{
    QStringList keys{u"auslastung"_s, u"betrieb"_s};
    if (options_.canSeeFinance)
        keys << u"finanzen"_s;
    return keys;
}

// Made afresh for each build of the first two tabs, so they see the messaging switch's current
// value.
StatisticsScreenContext StatisticsScreen::context() const
{
    return {.canSeeFinance = options_.canSeeFinance,
            .messagingEnabled = !options_.messagingEnabled || options_.messagingEnabled->value(),
            .openSelectionEmail = options_.openSelectionEmail,
            .openFeedback = options_.openFeedback};
}

void StatisticsScreen::scheduleRender()
{
    for (StatisticsTabPage* page : pages_)
        page->scheduleRebuild();
}

void StatisticsScreen::renderNow()
{
    for (StatisticsTabPage* page : pages_)
        page->rebuildNow();
}
