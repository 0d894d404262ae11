/*
 * Builds a fixed-height toolbar in two layers: the constructor makes a blurred backdrop once, and
 * rebuild() fills it with a fresh content widget when the crumbs, the title's width limit or the
 * window's orientation change. rebuild() reads its input from options_, so the setters store a
 * value first and then call it. The first build may run before the widget is in its final window,
 * so showEvent() checks the orientation again and eventFilter() follows later resizes. The back
 * button, crumbs and built title are replaced by a rebuild, so callers should not hold on to them.
 */
#include "app/ui/shared/views/bars/toolbar_blurred.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/configuration_utils.h"

namespace {

// A box at most `maxWidth` wide holding its child centred.
QWidget* limited(QWidget* child, double maxWidth)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(child, 0, Qt::AlignCenter);
    // The default limit is infinity, and converting that to int is undefined, so it leaves the box
    // unlimited; a negative limit becomes 0.
    if (std::isfinite(maxWidth))
        box->setMaximumWidth(std::max(0, int(maxWidth)));
    return box;
}

// The title, with the subtitle under it when there is one.
QWidget* titleBlock(const QString& title, const QString& subtitle, Qt::Alignment alignment)
{
    // Without a subtitle the title goes back bare, with no wrapper, so `alignment` has no effect
    // then.
    if (subtitle.isEmpty())
        return new TextPageTitle(title);
    auto* block = new QWidget;
    block->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!title.isEmpty())
        column->addWidget(new TextPageTitle(title), 0, alignment);
    auto* line = new TextBodyMedium(subtitle, TextOptions{.maxLines = 1, .overflow = TextOverflow::ellipsis,
                                                          .color = ThemeHelpers::white()});
    line->setObjectName(QStringLiteral("ToolbarSubtitle"));
    column->addWidget(line, 0, alignment);
    return block;
}

} // namespace

ToolbarBlurred::ToolbarBlurred(const QString& title, Options options, QWidget* parent)
    : QWidget(parent), title_(title), options_(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new BarBlurred(holder, {.padding = QMargins(0, options_.topPadding, 0, 0),
                                   .color = options_.color.value_or(ThemeHelpers::secondaryColor()),
                                   .alpha = BarBlurred::kBarAlpha,
                                   .blur = BarBlurred::kBarBlur});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

int ToolbarBlurred::barHeight() const
{
    return (options_.tabBar || options_.titleWidget) ? 96 : 72;
}

int ToolbarBlurred::totalHeight() const
{
    // With no top padding, crumbs over a tab bar give 0 + 26 + 96 = 122, and a plain title without
    // crumbs gives 72.
    return options_.topPadding + (options_.breadcrumbs.isEmpty() ? 0 : kCrumbRowHeight) + barHeight();
}

void ToolbarBlurred::setBreadcrumbs(QList<BreadcrumbItem> crumbs)
{
    options_.breadcrumbs = std::move(crumbs);
    rebuild();
}

void ToolbarBlurred::setTitleMaxWidth(double width)
{
    // Infinity equals itself, so setting the default again costs no rebuild. The limit is applied
    // in the tab bar layout alone.
    if (width == options_.titleMaxWidth)
        return;
    options_.titleMaxWidth = width;
    rebuild();
}

void ToolbarBlurred::rebuild()
{
    const bool portrait = isPortrait(this);
    builtPortrait_ = portrait;
    // The screen's own widgets outlive the rebuild.
    for (QWidget* kept : {options_.titleWidget, options_.tabBar}) {
        if (kept) {
            // They must leave the old content before its deferred deletion, which would take its
            // children along. Hidden here, they need the explicit show() in the branch that uses
            // them; when both are set the tab bar wins and the title widget stays hidden.
            kept->hide();
            kept->setParent(this);
        }
    }
    // Later: the rebuild may come from a click inside the old content.
    if (content_) {
        // The old content lives on until the event loop runs, so it has to leave the column now or
        // it would share the space with the new one.
        bar_->child()->layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // Cleared because the next layout may create neither, and the accessors would otherwise hand
    // out widgets awaiting deletion.
    back_ = nullptr;
    crumb_ = nullptr;
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!options_.breadcrumbs.isEmpty()) {
        auto* crumbs = new QWidget;
        auto* crumbRow = new QHBoxLayout(crumbs);
        crumbRow->setContentsMargins(80, 8, 16, 0);
        crumb_ = new BreadCrumb(options_.breadcrumbs);
        crumbRow->addWidget(crumb_, 1, Qt::AlignLeft | Qt::AlignTop);
        crumbs->setFixedHeight(kCrumbRowHeight);
        column->addWidget(crumbs);
    }
    auto* bar = new QWidget;
    bar->setFixedHeight(barHeight());
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(0);
    auto makeBack = [this] {
        // Recording the button here keeps back_ null in the layouts that do not ask for one. The
        // callback is copied, as the next rebuild needs it again.
        back_ = new ButtonIconBack(options_.onBack);
        return back_;
    };
    if (options_.tabBar) {
        row->setContentsMargins(0, 8, 0, 0);
        row->addSpacing(8);
        if (!portrait && !options_.hideBack)
            row->addWidget(makeBack(), 0, Qt::AlignVCenter);
        titleLabel_ = titleBlock(title_, options_.subtitle, Qt::AlignLeft);
        row->addWidget(limited(titleLabel_, options_.titleMaxWidth), 0, Qt::AlignVCenter);
        row->addSpacing(8);
        auto* tabs = new QWidget;
        auto* tabColumn = new QVBoxLayout(tabs);
        tabColumn->setContentsMargins(0, 0, 0, 0);
        // Pushes the tabs down onto the bar's bottom edge.
        tabColumn->addStretch(1);
        tabColumn->addWidget(options_.tabBar);
        options_.tabBar->show();
        row->addWidget(tabs, 1);
    } else if (options_.titleWidget) {
        row->setContentsMargins(0, 16, 0, 16);
        row->addSpacing(8);
        // Unlike the other two layouts, this one keeps the back button in portrait as well;
        // hideBack alone decides.
        if (!options_.hideBack)
            row->addWidget(makeBack(), 0, Qt::AlignVCenter);
        titleLabel_ = options_.titleWidget;
        row->addWidget(options_.titleWidget, 1);
        options_.titleWidget->show();
    } else {
        row->setContentsMargins(0, 0, 0, 0);
        titleLabel_ = titleBlock(title_, options_.subtitle, Qt::AlignHCenter);
        if (portrait) {
            row->addWidget(titleLabel_, 1, Qt::AlignCenter);
        } else {
            row->addSpacing(8);
            if (!options_.hideBack) {
                row->addWidget(makeBack(), 0, Qt::AlignVCenter);
                row->addSpacing(8);
            }
            row->addWidget(titleLabel_, 1, Qt::AlignCenter);
            if (!options_.hideBack) {
                row->addSpacing(8);
                // Offsets the back button on the left, so the title stays near the middle of the
                // bar.
                row->addWidget(new SpacerBox(48, 0));
            }
            row->addSpacing(8);
        }
    }
    column->addWidget(bar);
    static_cast<QVBoxLayout*>(bar_->child()->layout())->addWidget(content_);
    setFixedHeight(totalHeight());
}

void ToolbarBlurred::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchOwnWindow(this, watchedWindow_);
    if (builtPortrait_ != isPortrait(this))
        rebuild();
}

bool ToolbarBlurred::eventFilter(QObject* watched, QEvent* event)
{
    // A resize within the same orientation keeps the content, so dragging a window edge does not
    // rebuild it at each step.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize && builtPortrait_ != isPortrait(this))
        rebuild();
    return QWidget::eventFilter(watched, event);
}
