/*
 * Draws a row of icon tabs, keeps it in step with a stack of views and lets a pending help request
 * switch the tab. The TabController is the hub: a change in the tab bar goes to its animateTo, and
 * its indexChanged comes back to the bar, the stack and the TabIndexListener. HelpTabJumpListener
 * drives the same controller from HelpTabRequest. DetailTabBody puts the stack, an optional tab
 * bar in a BarBlurred panel and the painted card together, and must place them again each time the
 * bar is switched on or off.
 */
#include "app/ui/shared/views/bars/detail_tabs.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>

#include "app/ui/shared/main/help_tab_request.h"
#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/table/table_columns.h"

namespace {

constexpr int kIconSize = 24;
constexpr int kIconLabelGap = 10;

// The QTabBar in the kit's look; the items give icons and badges.
class KitTabBar final : public QTabBar {
public:
    KitTabBar(const QList<DetailTabItem>& tabs, bool scrollable, QWidget* parent) : QTabBar(parent), tabs_(tabs)
    {
        setDrawBase(false);
        // Either the tabs share the whole width or they keep their own widths and scroll;
        // minimumTabSizeHint relies on this flag.
        setExpanding(!scrollable);
        setUsesScrollButtons(scrollable);
        setElideMode(Qt::ElideNone);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        // QTabBar itself gets only the labels; icons and badges are read from tabs_ by index while
        // painting.
        for (const DetailTabItem& tab : tabs_)
            addTab(tab.label);
    }

protected:
    TextStyle labelStyle() const { return DetailTabBar::labelStyleFor(TableLayout::screenWidthOf(this)); }

    // The wider of label and icon, plus 32. A label of 61.3 gives 62 + 32 = 94, one of 10 gives 24
    // + 32 = 56.
    QSize tabSizeHint(int index) const override
    {
        const qreal label = QFontMetricsF(labelStyle().font).horizontalAdvance(tabText(index));
        return {int(std::ceil(std::max<qreal>(label, kIconSize))) + 32, DetailTabBar::kTabHeight};
    }

    // Tabs that share the width may shrink below their labels (which are then cut).
    QSize minimumTabSizeHint(int index) const override
    {
        return expanding() ? QSize(kIconSize + 16, DetailTabBar::kTabHeight) : tabSizeHint(index);
    }

    // Replaces QTabBar's own painting completely, so the selection, the badge and the cut label
    // are all drawn here. It indexes tabs_ up to count(), so tabs_ must never be shorter than the
    // bar's tabs.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const TextStyle style = labelStyle();
        const QFontMetricsF metrics(style.font);
        const qreal lineHeight = style.font.pixelSize() * style.height;
        for (int i = 0; i < count(); ++i) {
            const QRect tab = tabRect(i);
            const bool selected = i == currentIndex();
            const QColor color = selected ? ThemeHelpers::onPrimary() : ThemeHelpers::onSecondary();
            const qreal contentHeight = kIconSize + kIconLabelGap + lineHeight;
            // Icon, gap and label are centred as one block: with a line height of 20 in a tab 72
            // tall, the block is 24 + 10 + 20 = 54 and starts 9 below the top.
            const qreal top = tab.top() + (tab.height() - contentHeight) / 2;
            // QRect::center() is a whole pixel, hence the extra half: a tab from 0 with a width of
            // 101 has its centre at 50, but its true middle at 50.5.
            const QRectF icon(tab.center().x() - kIconSize / 2.0 + 0.5, top, kIconSize, kIconSize);
            PracticeIcon::paint(painter, icon, tabs_[i].icon, kIconSize, color);
            if (const std::optional<MainNavBadge> badge = DetailTabBar::badgeOf(tabs_[i]))
                NavigationBadge::paintIndicator(painter, icon, *badge);
            painter.setFont(style.font);
            painter.setPen(color);
            const QRectF label(tab.left() + 4, top + kIconSize + kIconLabelGap, tab.width() - 8, lineHeight);
            // An expanding bar can shrink a tab to 40, which leaves the label 32; it is then cut
            // with an ellipsis.
            const QString text = metrics.elidedText(tabText(i), Qt::ElideRight, label.width());
            painter.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, text);
            if (selected) {
                // As wide as the text actually shown, at least the icon and at most the tab.
                // QRect::bottom() is the last row inside the tab, so the 1 px line is not clipped.
                const qreal width = std::min<qreal>(std::max<qreal>(metrics.horizontalAdvance(text), kIconSize), tab.width());
                painter.fillRect(QRectF(tab.center().x() + 0.5 - width / 2, tab.bottom(), width, 1), ThemeHelpers::onPrimary());
            }
        }
    }

public:
    // Updates the existing tabs in place and neither adds nor removes one, so the current index
    // stays.
    void setItems(const QList<DetailTabItem>& tabs)
    {
        tabs_ = tabs;
        for (int i = 0; i < count() && i < tabs_.size(); ++i) {
            setTabText(i, tabs_[i].label);
            const std::optional<MainNavBadge> badge = DetailTabBar::badgeOf(tabs_[i]);
            // The empty text takes away the tooltip of a badge that has gone.
            setTabToolTip(i, badge ? badge->hint.value_or(QString()) : QString());
        }
        // Needed for a change of icon or badge, which QTabBar knows nothing about.
        update();
    }

private:
    QList<DetailTabItem> tabs_;
};

QColor luminanceBorder(const QColor& accent)
{
    const QColor line = relativeLuminance(accent) > 0.5 ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    return ThemeHelpers::withAlpha(line, qRound(0.18 * 255));
}

} // namespace

// The same rule as KitTabBar::tabSizeHint, without its rounding up: labels of 61.3 and 10 give
// 93.3 + 56 = 149.3.
double DetailTabBar::measureWidth(const QList<DetailTabItem>& tabs, const TextStyle& style)
{
    const QFontMetricsF metrics(style.font);
    double width = 0;
    for (const DetailTabItem& tab : tabs)
        width += std::max<double>(metrics.horizontalAdvance(tab.label), 24) + 32;
    return width;
}

TextStyle DetailTabBar::labelStyleFor(int screenWidth)
{
    return screenWidth < 600 ? ThemeHelpers::bodySmall() : ThemeHelpers::titleSmall();
}

std::optional<MainNavBadge> DetailTabBar::badgeOf(const DetailTabItem& item)
{
    // A count of zero or less means no badge, not a badge showing 0.
    if (!item.badgeCount || *item.badgeCount <= 0)
        return std::nullopt;
    return MainNavBadge{.tone = item.badgeTone, .count = item.badgeCount, .hint = item.badgeHint};
}

DetailTabBar::DetailTabBar(QList<DetailTabItem> tabs, TabController* controller, std::function<void(int)> onTabTapped,
                           bool scrollable, QWidget* parent)
    : QWidget(parent), tabs_(std::move(tabs))
{
    setAttribute(Qt::WA_TranslucentBackground);
    bar_ = new KitTabBar(tabs_, scrollable, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (scrollable) {
        // Scrolling tabs are centred in the room they have.
        row->addStretch(1);
        row->addWidget(bar_);
        row->addStretch(1);
    } else {
        row->addWidget(bar_, 1);
    }
    setFixedHeight(kTabHeight);
    // The tab bar's constructor adds labels only; this sets the badge tooltips.
    static_cast<KitTabBar*>(bar_)->setItems(tabs_);
    if (controller) {
        // Set before the signals are connected, so taking over the controller's index does not
        // send an animateTo back to it.
        bar_->setCurrentIndex(controller->index());
        connect(controller, &TabController::indexChanged, bar_, &QTabBar::setCurrentIndex);
        // The two connections form a circle that ends by itself: QTabBar does not emit
        // currentChanged when it is set to the index it already has.
        connect(bar_, &QTabBar::currentChanged, controller, &TabController::animateTo);
    }
    // tabBarClicked also comes for the tab that is already current, unlike currentChanged, and
    // with -1 for a click beside the tabs.
    connect(bar_, &QTabBar::tabBarClicked, this, [onTabTapped = std::move(onTabTapped)](int index) {
        if (onTabTapped && index >= 0)
            onTabTapped(index);
    });
}

void DetailTabBar::setTabs(QList<DetailTabItem> tabs)
{
    // A different number of tabs is ignored: the bar's tabs are created once, and painting needs
    // one item for each.
    if (tabs.size() != tabs_.size())
        return;
    tabs_ = std::move(tabs);
    static_cast<KitTabBar*>(bar_)->setItems(tabs_);
}

TabIndexListener::TabIndexListener(std::function<void(int)> onChanged, TabController* controller, QObject* parent)
    : QObject(parent), onChanged_(std::move(onChanged))
{
    setController(controller);
}

void TabIndexListener::setController(TabController* controller)
{
    if (controller == controller_)
        return;
    // Otherwise the former controller would go on calling onChanged_. The early return above keeps
    // the same controller from being connected twice.
    disconnect(connection_);
    controller_ = controller;
    if (controller_)
        connection_ = connect(controller_, &TabController::indexChanged, this, [this](int index) {
            if (onChanged_)
                onChanged_(index);
        });
}

HelpTabJumpListener::HelpTabJumpListener(std::optional<QString> screenKey, std::optional<QStringList> tabKeys,
                                         TabController* controller, std::function<void(int)> onTabChanged,
                                         QObject* parent)
    : QObject(parent), screenKey_(std::move(screenKey)), tabKeys_(std::move(tabKeys)), controller_(controller),
      onTabChanged_(std::move(onTabChanged))
{
    // Listens for later requests; the check() after it picks up one that was already waiting when
    // the screen was built.
    subscription_ = HelpTabRequest::pending().addListener([this] { check(); });
    check();
}

void HelpTabJumpListener::setController(TabController* controller)
{
    controller_ = controller;
    // A request that found no controller, or one with too few tabs, is still pending and gets
    // another try here.
    check();
}

void HelpTabJumpListener::check()
{
    const std::optional<int> index = HelpTabRequest::indexFor(screenKey_, tabKeys_);
    if (!index)
        return;
    // The jump runs from the event loop, not inside the notification or the constructor. With this
    // as context, it is dropped if the listener is destroyed first.
    QTimer::singleShot(0, this, [this, target = *index] { jump(target); });
}

void HelpTabJumpListener::jump(int index)
{
    // Returns without clearing, so the request stays pending for a later controller.
    if (!controller_ || index >= controller_->length())
        return;
    if (index != controller_->index()) {
        controller_->animateTo(index);
        if (onTabChanged_)
            onTabChanged_(index);
    }
    // Also reached when the tab is already the right one: the request counts as done, but
    // onTabChanged_ is not called.
    HelpTabRequest::clear();
}

DetailTabBody::DetailTabBody(QList<DetailTabItem> tabs, QList<QWidget*> views, TabController* controller, Options options,
                             QWidget* parent)
    : QWidget(parent), options_(std::move(options)), tabs_(std::move(tabs)), controller_(controller)
{
    setAttribute(Qt::WA_TranslucentBackground);
    stack_ = new QStackedWidget(this);
    // The views must come in the order of the tabs, since the controller's index is used for both.
    for (QWidget* view : views)
        stack_->addWidget(view);
    if (controller) {
        stack_->setCurrentIndex(controller->index());
        connect(controller, &TabController::indexChanged, stack_, &QStackedWidget::setCurrentIndex);
        new TabIndexListener(options_.onTabChanged, controller, this);
    }
    if (!options_.illustrationAsset.isEmpty())
        illustration_ = modulated(assetPicture(options_.illustrationAsset),
                                  options_.illustrationTint.value_or(ThemeHelpers::primaryColor()));
    const bool show = options_.showTabBar;
    // Set to the opposite first, because setShowTabBar returns early when nothing changes and
    // would skip the first build.
    options_.showTabBar = !show;
    setShowTabBar(show);
}

void DetailTabBody::setShowTabBar(bool show)
{
    if (show == options_.showTabBar)
        return;
    options_.showTabBar = show;
    // The tab bar is a child of the holder and is deleted with it, so both pointers are cleared
    // together.
    delete barHolder_;
    barHolder_ = nullptr;
    tabBar_ = nullptr;
    if (show) {
        // A new bar takes its current tab from the controller, so switching it off and on keeps
        // the selection.
        tabBar_ = new DetailTabBar(tabs_, controller_, {}, false);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        // The overlap is left free under the tabs: with a bar height of 72 and an overlap of 44
        // the panel is 116 tall and the tabs stay in the upper 72.
        layout->setContentsMargins(0, 0, 0, options_.overlap);
        layout->setSpacing(0);
        layout->addWidget(tabBar_);
        barHolder_ = new BarBlurred(column, {.color = options_.accentColor.value_or(ThemeHelpers::primaryColor()),
                                             .height = options_.tabBarHeight + options_.overlap,
                                             .alpha = BarBlurred::kBarAlpha,
                                             .blur = BarBlurred::kBarBlur},
                                    this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        barHolder_->show();
    }
    // The body's size has not changed, so Qt would send no resize event, yet the places of stack
    // and bar depend on showTabBar.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
    update();
}

QColor DetailTabBody::borderColorFor(const QColor& accent)
{
    return luminanceBorder(accent);
}

QRect DetailTabBody::cardRect() const
{
    const int top = options_.showTabBar ? options_.tabBarHeight : 0;
    // Never negative, even when the body is lower than its tab bar.
    return QRect(0, top, width(), std::max(0, height() - top));
}

void DetailTabBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With the body's own tab bar the views start below the bar's reach over the card: what a tab shows
    // first (a record's header) is never under the translucent bar.
    const QRect card = cardRect();
    // The 1 px inset keeps the views off the painted border. With a bar height of 72 and an
    // overlap of 44 they start at 72 + 1 + 44 = 117, just below the panel's 116.
    stack_->setGeometry(card.adjusted(1, 1 + (options_.showTabBar ? options_.overlap : 0), -1, -1));
    if (barHolder_) {
        barHolder_->setGeometry(0, 0, width(), options_.tabBarHeight + options_.overlap);
        barHolder_->raise();
    }
}

void DetailTabBody::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = options_.accentColor.value_or(ThemeHelpers::primaryColor());
    // Without the bar's panel, the body itself supplies the accent colour behind the card.
    if (!options_.showTabBar)
        painter.fillRect(rect(), accent);
    // Half a pixel inwards, so that the 1 px pen, centred on the path, stays within the widget.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    if (!illustration_.isNull()) {
        // Keeps the clip and the half opacity away from the border drawn afterwards.
        painter.save();
        painter.setClipPath(shape);
        painter.setOpacity(0.5);
        // Fitted into the card less 48 at the top, then set against its right edge: a box of 800 ×
        // 600 turns a picture of 1000 × 500 into 800 × 400.
        const QSize size = illustration_.size().scaled(card.size().toSize() - QSize(0, 48), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(card.right() - size.width(), card.top() + 48, size.width(), size.height()), illustration_);
        painter.restore();
    }
    painter.setPen(QPen(borderColorFor(accent), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
