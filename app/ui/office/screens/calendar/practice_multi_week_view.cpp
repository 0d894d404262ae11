/*
 * Lays the given weeks side by side in a horizontally scrolling row and keeps their vertical
 * positions in step. The constructor gives each Monday its own copy of the shared settings, pinned
 * to that week, and connects the block's offset signal to blockScrolled. That handler gathers the
 * offsets and limits of all blocks, asks sync_ which ones deviate, and moves those. The signal
 * handlers, sync_ and blocks_ share the same indices, so the order of blocks_ has to stay as
 * built.
 */
#include "app/ui/office/screens/calendar/practice_multi_week_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"

using namespace Qt::StringLiterals;

PracticeMultiWeekView::PracticeMultiWeekView(const QList<DateTime>& mondays, PracticeWeekViewSettings shared,
                                             CalendarGlobals& globals, AppointmentDragController* drag, QWidget* parent)
    : QWidget(parent)
{
    // One white sheet behind the blocks, so the titles read as the week pages' headings.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ThemeHelpers::white());
    pal.setColor(QPalette::Base, ThemeHelpers::white());
    setPalette(pal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->horizontalScrollBar()->setStyleSheet(
        u"QScrollBar:horizontal { height: 10px; background: transparent; }"
        "QScrollBar::handle:horizontal { background: %1; border-radius: 5px; min-width: 40px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"_s.arg(ThemeHelpers::primaryColor().name()));
    outer->addWidget(scroll_);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const DateTime& monday : mondays) {
        auto* block = new QWidget;
        block->setFixedWidth(int(week_view::blockWidth));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(4, 8, 4, 0);
        column->setSpacing(8);
        auto* title = new QLabel(week_view::blockTitle(monday, shared.showWeekends));
        title->setAlignment(Qt::AlignCenter);
        ThemeHelpers::titleLargeOnPrimaryContainer().applyTo(*title);
        column->addWidget(title);
        titleLabels_.append(title);

        PracticeWeekViewSettings settings = shared;
        settings.focusedDate = monday;
        settings.minDate = monday;
        // The day number may run past the end of the month, so this relies on DateTime::local
        // carrying over: Monday 28 April asks for day 34, meaning 4 May.
        settings.maxDate = DateTime::local(monday.year(), monday.month(), monday.day() + 6);
        settings.headerRadius = 0;
        settings.compact = true;
        auto* view = new PracticeWeekView(settings, globals, drag, block);
        column->addWidget(view, 1);
        blocks_.append(view);
        layout->addWidget(block);
    }
    // The row is stretched to the viewport when the blocks are narrower; the stretch takes the
    // surplus and keeps them at the left.
    layout->addStretch(1);
    scroll_->setWidget(row);

    // Connected only after all blocks exist, so a scroll signal finds the complete list.
    for (int i = 0; i < blocks_.size(); ++i) {
        connect(blocks_[i]->timeline(), &TimelineCalendarViewBase::verticalOffsetChanged, this,
                [this, i](double) { blockScrolled(i); });
    }
}

QList<QString> PracticeMultiWeekView::titles() const
{
    QList<QString> out;
    for (QWidget* w : titleLabels_)
        out << static_cast<QLabel*>(w)->text();
    return out;
}

void PracticeMultiWeekView::blockScrolled(int index)
{
    QList<double> offsets, maxima;
    for (PracticeWeekView* block : blocks_) {
        offsets << block->timeline()->verticalOffset();
        maxima << block->timeline()->maxVerticalOffset();
    }
    const QList<week_view::ScrollSync::Jump> jumps = sync_.scrolled(index, offsets, maxima);
    if (jumps.isEmpty())
        return;
    // Moving a block can emit its offset signal and re-enter this method. While the flag is set,
    // scrolled() returns no jumps; otherwise a block stopped early by its smaller maximum would
    // pull the others back to it.
    sync_.setSyncing(true);
    for (const auto& jump : jumps)
        blocks_[jump.block]->timeline()->setVerticalOffset(jump.offset);
    sync_.setSyncing(false);
}
