#pragma once

// Several consecutive weeks side by side (the nine-week view): each a fixed-width week view pinned to its
// week under a title, in one horizontal list with an always visible scrollbar; the blocks scroll vertically
// in step.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/ui/office/screens/calendar/practice_week_view.h"
#include "app/ui/office/screens/calendar/week_view_layout.h"

class QScrollArea;

class PracticeMultiWeekView : public QWidget {
    Q_OBJECT
public:
    // `mondays`: the first day of every shown week.
    PracticeMultiWeekView(const QList<DateTime>& mondays, PracticeWeekViewSettings shared, CalendarGlobals& globals,
                          AppointmentDragController* drag, QWidget* parent = nullptr);

    const QList<PracticeWeekView*>& blocks() const { return blocks_; }
    QList<QString> titles() const;
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void blockScrolled(int index);

    QScrollArea* scroll_ = nullptr;
    QList<PracticeWeekView*> blocks_;
    QList<QWidget*> titleLabels_;
    week_view::ScrollSync sync_;
};
