/*
 * Lays out and paints a tabbed section and a floating toolbar. In the section, one TabController
 * drives both the tab bar and the view stack, while strip_, worked out once from the number of
 * views, gives the heights that construction, resizing and painting share. The toolbar wraps a
 * child in a blurred bar and works out its side margins again when it is shown or its window
 * resizes.
 */
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/shared/main/help_tab_request.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/ui/shared/views/table/table_columns.h"

// options_ is declared before strip_, so it is already filled when strip_ reads it; the parameter
// has been moved from by then.
TabBarBlurredLayout::TabBarBlurredLayout(QList<DetailTabItem> tabs, QList<QWidget*> views, Options options,
                                         QWidget* parent)
    : QWidget(parent), options_(std::move(options)),
      strip_(BarLayout::tabStripFor(int(views.size()), options_.barHeight, options_.overlap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int length = int(views.size());
    // A tab found for the help request wins over initialIndex. The result is clamped on the next
    // line, so 5 with three views opens index 2.
    const int initial = HelpTabRequest::indexFor(options_.helpScreenKey, options_.helpTabKeys).value_or(options_.initialIndex);
    controller_ = new TabController(length, TabController::clampIndex(initial, length), this);
    new HelpTabJumpListener(options_.helpScreenKey, options_.helpTabKeys, controller_, options_.onTabChanged, this);

    stack_ = new QStackedWidget(this);
    for (QWidget* view : views)
        stack_->addWidget(view);
    // The controller sets its first index without a signal, so the stack is brought in line by
    // hand before it follows indexChanged.
    stack_->setCurrentIndex(controller_->index());
    connect(controller_, &TabController::indexChanged, stack_, &QStackedWidget::setCurrentIndex);
    new TabIndexListener(options_.onTabChanged, controller_, this);
    if (!options_.illustrationAsset.isEmpty())
        illustration_ = modulated(assetPicture(options_.illustrationAsset), ThemeHelpers::primaryColor());

    auto* barContent = new QWidget;
    auto* column = new QVBoxLayout(barContent);
    // The bottom margin keeps the tabs clear of the overlap: a bar of 72 with an overlap of 44 is
    // 116 high, with the tabs in the upper 72.
    column->setContentsMargins(0, 0, 0, strip_.overlap);
    column->setSpacing(0);
    if (strip_.showTabs) {
        tabBar_ = new DetailTabBar(tabs, controller_, {}, false);
        column->addWidget(tabBar_);
    } else {
        column->addStretch(1);
    }
    bar_ = new BarBlurred(barContent,
                          {.height = strip_.barHeight + strip_.overlap,
                           .alpha = BarBlurred::kBarAlpha,
                           .blur = BarBlurred::kBarBlur,
                           .radius = {options_.barRadius, options_.barRadius, 0, 0}},
                          this);
}

QRect TabBarBlurredLayout::cardRect() const
{
    return QRect(0, strip_.barHeight, width(), std::max(0, height() - strip_.barHeight));
}

void TabBarBlurredLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Leaves one pixel free at the left, top and right, where the border is painted.
    stack_->setGeometry(cardRect().adjusted(1, 1, -1, 0));
    bar_->setGeometry(0, 0, width(), strip_.barHeight + strip_.overlap);
    bar_->raise();
}

void TabBarBlurredLayout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel border line on whole pixels, which keeps it sharp
    // under antialiasing.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, 0);
    const QPainterPath shape = roundedRectPath(card, {44, 44, 0, 0});
    painter.fillPath(shape, ThemeHelpers::secondaryColor());
    if (!illustration_.isNull()) {
        // Saved so that the clip and the half opacity don't carry over to the border.
        painter.save();
        painter.setClipPath(shape);
        painter.setOpacity(0.5);
        const QSize room(int(card.width()), std::max(0, int(card.height()) - 48));
        // The picture shrinks to fit but never grows: 300 by 400 becomes 150 by 200 in a room of
        // 700 by 200, and keeps its own size in one of 700 by 600.
        const QSize size = illustration_.size().scaled(room, Qt::KeepAspectRatio).boundedTo(illustration_.size());
        painter.drawImage(QRectF(card.right() - size.width(), card.bottom() - size.height(), size.width(), size.height()),
                          illustration_);
        painter.restore();
    }
    if (strip_.border) {
        QColor line = ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(0.18 * 255));
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

ToolbarFloating::ToolbarFloating(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    bar_ = new BarBlurred(child, {.padding = QMargins(8, 8, 8, 8),
                                  .darken = true,
                                  .alpha = BarBlurred::kBarAlpha,
                                  .blur = BarBlurred::kBarBlur,
                                  .radius = BarBlurred::allCorners(44)});
    auto* row = new QHBoxLayout(this);
    row->addWidget(bar_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must follow the creation of the row layout, whose margins it sets.
    applyMargin();
}

int ToolbarFloating::margin() const
{
    return BarLayout::toolbarFloatingMargin(TableLayout::screenWidthOf(this));
}

void ToolbarFloating::applyMargin()
{
    const int side = margin();
    layout()->setContentsMargins(side, 0, side, 0);
}

void ToolbarFloating::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchOwnWindow(this, watchedWindow_);
    applyMargin();
}

bool ToolbarFloating::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        applyMargin();
    return QWidget::eventFilter(watched, event);
}
