#pragma once

// The narrow calendar's own parts: the row of therapist chips under the control bar, the mini calendar's
// panel that opens under them and the floating toolbar that slides in once the calendar is scrolled away
// from its top.

#include <functional>
#include <memory>

#include <QWidget>

#include "app/data/entities/therapist.h"
#include "app/ui/office/screens/calendar/mini_calendar.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

class QHBoxLayout;
class TextController;
class SelectableTherapist;

// Horizontally scrolling chips, shown only with two or more therapists; a tap toggles the filter.
class CalendarTherapistChips final : public QWidget {
    Q_OBJECT
public:
    explicit CalendarTherapistChips(std::function<void(const Therapist&, bool)> onToggled, QWidget* parent = nullptr);

    void setTherapists(const QList<Therapist>& therapists, const QList<qint64>& selectedIds);
    QList<SelectableTherapist*> chips() const;

private:
    std::function<void(const Therapist&, bool)> onToggled_;
    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    QList<qint64> shownIds_;
    QList<qint64> shownSelected_;
};

// The mini calendar under the control bar while the title is expanded: 240 px high with the month in
// 200 px, its bottom corners rounded. It grows open and shrinks closed in 250 ms. An upward swipe over it
// faster than 200 px/s asks to close it; a drag that far is no tap on the day it ends on.
class CalendarMiniPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 240;
    static constexpr int kContentHeight = 200;
    static constexpr auto kResizeTime = std::chrono::milliseconds(250);
    // Pixels per second, upwards.
    static constexpr double kCloseSwipeSpeed = 200;
    // Less vertical travel than this is a tap, not a swipe.
    static constexpr double kSwipeSlop = 18;

    CalendarMiniPanel(MiniCalendarOptions options, std::function<void()> onSwipeClose, const Clock& clock,
                      Scheduler& scheduler, QWidget* parent = nullptr);

    // Grows open or shrinks closed; nothing when already heading there.
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    // The height shown now: 0 closed, 240 open, in between while it moves.
    int shownHeight() const { return shown_; }
    MiniCalendar* miniCalendar() const { return calendar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Sample {
        QPointF at;
        qint64 micros = 0;
    };
    void setShownHeight(int height);
    // Upward speed in px/s over the last 100 ms of the drag (negative: downwards).
    double upwardSpeed() const;

    MiniCalendar* calendar_ = nullptr;
    std::function<void()> onSwipeClose_;
    const Clock& clock_;
    TimedTransition resize_;
    QList<Sample> samples_;
    int shown_ = 0;
    bool expanded_ = false;
    bool tracking_ = false;
};

// Search, back and next, and the AI scanner, floating 4 px above the bottom edge. It slides up into place
// and back down out of view; on its way out it already lets pointers through to the calendar.
class CalendarFloatingToolbar final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString&)> onSearch;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
        std::function<void()> onAiScanner;
    };
    static constexpr double kShowBelow = 4;
    static constexpr int kBottomGap = 4;
    static constexpr auto kSlideTime = std::chrono::milliseconds(200);

    CalendarFloatingToolbar(Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);

    // Shown once the calendar lies more than 4 px below its top.
    static bool shownAt(double verticalOffset) { return verticalOffset > kShowBelow; }

    // Where the toolbar rests when shown, in its parent.
    void setRestingGeometry(const QRect& rect);
    // Slides in or out; nothing when already heading there.
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    // 0 out of view … 1 resting.
    qreal slideProgress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    Callbacks callbacks_;
    std::shared_ptr<TextController> search_;
    TimedTransition slide_;
    QRect resting_;
    qreal progress_ = 0;
    bool shown_ = false;
};
