#pragma once

// The narrow calendar's own parts: the row of therapist chips under the control bar and the floating
// toolbar that slides in once the calendar is scrolled away from its top.

#include <functional>
#include <memory>

#include <QWidget>

#include "app/data/entities/therapist.h"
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

// Search, back and next, and the AI scanner, floating 4 px above the bottom edge.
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

    CalendarFloatingToolbar(Callbacks callbacks, Scheduler& scheduler, QWidget* parent = nullptr);

    // Shown once the calendar lies more than 4 px below its top.
    static bool shownAt(double verticalOffset) { return verticalOffset > kShowBelow; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Callbacks callbacks_;
    std::shared_ptr<TextController> search_;
};
