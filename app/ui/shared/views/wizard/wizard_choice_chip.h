#pragma once

#include <chrono>
#include <functional>

#include <QColor>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

// A selectable pill of a wizard step: the label on the primary colour at 12 % with a primary border when
// selected, else on on-primary at 55 % with a faint border. A click calls onTap.
class WizardChoiceChip final : public ClickableSurface {
    Q_OBJECT
public:
    // A new selection moves the surface's colour over this time.
    static constexpr std::chrono::milliseconds kSurfaceChange{200};

    WizardChoiceChip(const QString& label, bool selected, std::function<void()> onTap,
                     Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    // The owner's new choice; the surface's colour moves to it.
    void setSelected(bool selected);
    // The surface's colour now.
    QColor backgroundColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool selected_;
    // 0 unselected … 1 selected, as painted now.
    qreal surfaceShown_;
    TimedTransition surfaceChange_;
};
