/*
 * Builds two bars that pair a search box with an add button. The floating one keeps its options
 * because its add button is rebuilt when the window crosses the width limit: construction, showing
 * and each resize of the watched window lead to placeAddButton, which checks the wanted form
 * against labelled_. The plain one is laid out once and moves its callbacks into its children.
 */
#include "app/ui/shared/views/bars/search_add_bars.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/layout/window_watch.h"
#include "app/utils/configuration_utils.h"

ToolbarFloatingSearchAdd::ToolbarFloatingSearchAdd(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    search_ = new FieldOutlinedSearch({.controller = options_.searchController,
                                       .showFilterButton = bool(options_.onFilter),
                                       .onFilter = options_.onFilter,
                                       .autofocus = false,
                                       .onSubmitted = options_.onSearchSubmitted});
    rowLayout->addWidget(search_, 1);
    // The holder fixes the add button's place between the search box and the help button, so a
    // replacement lands in the same spot.
    addHolder_ = new QWidget;
    auto* holderLayout = new QHBoxLayout(addHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    addHolder_->setVisible(bool(options_.onAdd));
    rowLayout->addWidget(addHolder_);
    if (options_.showHelp)
        rowLayout->addWidget(new HelpButton);
    toolbar_ = new ToolbarFloating(row);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 0, 16);
    outer->addWidget(toolbar_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeAddButton();
}

void ToolbarFloatingSearchAdd::placeAddButton()
{
    if (!options_.onAdd)
        return;
    const bool labelled = isScreenWidthBigger(this, kLabelledAbove);
    // labelled_ starts empty, so the first call gets past this check; later a resize from 900 to
    // 800 stops here, while one from 900 to 600 swaps the button.
    if (labelled_ == labelled)
        return;
    labelled_ = labelled;
    if (add_) {
        addHolder_->layout()->removeWidget(add_);
        // Deletion waits for the event loop, so the old button is hidden at once to keep it from
        // showing beside the new one.
        add_->hide();
        add_->deleteLater();
    }
    if (labelled)
        add_ = new ButtonIconText(Symbols::add, options_.addLabel, options_.onAdd);
    else
        add_ = new ButtonIcon(Symbols::add, options_.onAdd);
    addHolder_->layout()->addWidget(add_);
}

void ToolbarFloatingSearchAdd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchOwnWindow(this, watchedWindow_);
    // The constructor may have run before the bar was in its window, so the width is read again.
    placeAddButton();
}

bool ToolbarFloatingSearchAdd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        placeAddButton();
    return QWidget::eventFilter(watched, event);
}

ControlBarSearchAdd::ControlBarSearchAdd(Options options, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(16);
    search_ = new FieldOutlinedSearch(std::move(options.search));
    row->addWidget(search_, 1);
    add_ = new ButtonPrimary(options.addLabel, {.onPressed = std::move(options.onAdd), .icon = Symbols::add});
    row->addWidget(add_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
