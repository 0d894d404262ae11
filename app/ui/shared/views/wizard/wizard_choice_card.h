#pragma once

#include <chrono>
#include <functional>

#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

// A selectable card of a wizard step: the symbol in a tinted square, the title and description, and the
// round tick; the primary colour marks the selected one. A click calls onTap.
class WizardChoiceCard final : public ClickableSurface {
    Q_OBJECT
public:
    // A new selection: the surface's colour moves over 200 ms, the border and the tick over 140 ms.
    static constexpr std::chrono::milliseconds kSurfaceChange{200};
    static constexpr std::chrono::milliseconds kBoxChange{140};

    WizardChoiceCard(Symbol icon, const QString& title, const QString& subtitle, bool selected, std::function<void()> onTap,
                     Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    // The owner's new choice; the colours move to it.
    void setSelected(bool selected);
    // The colours now (on their way while the selection changes).
    QColor backgroundColor() const;
    QColor borderColor() const;
    QString title() const { return title_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol icon_;
    QString title_;
    QString subtitle_;
    bool selected_;
    // 0 unselected … 1 selected, as painted now.
    qreal surfaceShown_;
    qreal boxShown_;
    TimedTransition surfaceChange_;
    TimedTransition boxChange_;
};
