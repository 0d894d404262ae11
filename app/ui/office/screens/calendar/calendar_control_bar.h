#pragma once

// The row above the calendar: the today button, the page arrows around the period title and the view-mode
// selector. It shows what it is given and reports taps; the screen decides.

#include <functional>
#include <vector>

#include <QWidget>

#include "app/data/services/calendar/calendar_view_mode.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

class BaseText;
class QHBoxLayout;
class ButtonIcon;
class ButtonOutlined;
class ButtonPrimary;
class CalendarTurningIcon;

class CalendarControlBar final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onToday;
        std::function<void()> onPrevious;
        std::function<void()> onNext;
        std::function<void(CalendarViewMode)> onMode;
        // Portrait: the expand icon beside the title opens or closes the mini calendar's panel.
        std::function<void()> onExpand;
    };
    struct Values {
        // "Heute", or "Wochenstart" when hidden weekends move today's target to Monday.
        QString todayLabel = QStringLiteral("Heute");
        // The selected date is already the today button's target: filled, else outlined.
        bool isOnTarget = true;
        QString title;
        CalendarViewMode mode = CalendarViewMode::week;
        // Icons only and no nine weeks.
        bool compact = false;
        // The nine weeks exist in the wide layout only.
        bool offerNineWeeks = true;
        // The today button as an icon alone (very narrow screens).
        bool iconOnlyToday = false;
        bool showArrows = true;
        bool showExpand = false;
        // The mini calendar's panel is open: the expand icon stands turned by half a turn.
        bool expanded = false;
        // Portrait on screens at least 300 px wide: a tap on the title expands too.
        bool titleExpands = false;

        bool operator==(const Values&) const = default;
    };

    explicit CalendarControlBar(Callbacks callbacks, Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    void setValues(const Values& values);
    const Values& values() const { return values_; }

    // For tests: the buttons a user taps.
    QWidget* todayButton() const;
    QWidget* modeButton(CalendarViewMode mode) const;
    QWidget* previousButton() const;
    QWidget* nextButton() const;
    // The expand icon; null unless shown.
    QWidget* expandButton() const;
    QString titleText() const;
    QWidget* titleWidget() const;
    // The expand icon's turn now: 0 closed, 0.5 open, in between while it turns.
    qreal expandTurns() const { return expandTurns_; }
    static constexpr auto kTurnTime = std::chrono::milliseconds(200);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ModeButtons {
        CalendarViewMode mode;
        ButtonPrimary* selected;
        ButtonOutlined* unselected;
    };

    Callbacks callbacks_;
    Values values_;
    bool hasValues_ = false;
    ButtonPrimary* todayFilled_ = nullptr;
    ButtonOutlined* todayOutlined_ = nullptr;
    ButtonIcon* todayIcon_ = nullptr;
    ButtonIcon* todayIconDim_ = nullptr;
    ButtonIcon* previous_ = nullptr;
    ButtonIcon* next_ = nullptr;
    ButtonIcon* expand_ = nullptr;
    CalendarTurningIcon* expandIcon_ = nullptr;
    TimedTransition expandTurn_;
    qreal expandTurns_ = 0;
    BaseText* title_ = nullptr;
    std::vector<ModeButtons> modes_;
    QString shownTodayLabel_;
    Scheduler& scheduler_;
    QHBoxLayout* todayHolder_ = nullptr;
};
