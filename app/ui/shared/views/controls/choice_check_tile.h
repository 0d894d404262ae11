#pragma once

#include <chrono>
#include <functional>

#include <QColor>
#include <QPainter>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

// The round tick of the choice tiles and cards: a 22 × 22 circle, filled with the primary colour and
// holding a tick in on-primary when selected (1), else an empty ring in on-primary-container at 30 % (0);
// values between are the way from one to the other.
void paintChoiceTick(QPainter& painter, const QRectF& circle, qreal selected);

// The colour `t` of the way from `from` to `to` (exactly the ends at 0 and 1).
QColor mixColor(const QColor& from, const QColor& to, qreal t);

// A selectable tile: the label (weight 600 when selected, else 500) and the round tick, on the primary
// colour at 10 % with a 2-pixel primary border when selected, else on on-primary at 55 % with a faint
// border; corners of 16. A click calls onTap.
class ChoiceCheckTile final : public ClickableSurface {
    Q_OBJECT
public:
    // The box and the tick move to a new selection over this time.
    static constexpr std::chrono::milliseconds kSelectionChange{140};

    ChoiceCheckTile(const QString& label, bool selected, std::function<void()> onTap,
                    Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    // The owner's new choice; the colours move to it.
    void setSelected(bool selected);
    // The background now (on its way while the selection changes).
    QColor backgroundColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool selected_;
    // 0 unselected … 1 selected, as painted now.
    qreal shown_;
    TimedTransition change_;
};
