/*
 * Dims a control, takes mouse and focus away from it, and puts it inside a tap-triggered tooltip,
 * so the click the control no longer receives can open the hint instead.
 */
#include "app/ui/shared/views/buttons/button_disabled_hint.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"

ButtonDisabledHint::ButtonDisabledHint(const QString& hint, QWidget* child, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), hint_(hint)
{
    if (child) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        child->setFocusPolicy(Qt::NoFocus);
        auto* opacity = new QGraphicsOpacityEffect(child);
        opacity->setOpacity(kOpacity);
        child->setGraphicsEffect(opacity);
    }
    tooltip_ = new TooltipDefault(child, hint,
                                  {.backgroundColor = ThemeHelpers::secondaryColor(),
                                   .triggerMode = TooltipTrigger::tap,
                                   .radius = 24},
                                  scheduler, this);
    tooltip_->setCursor(Qt::ArrowCursor);
    // Copied so a layout treats the wrapper as it would the bare child; place() in buttons.cpp
    // reads this policy in turn.
    if (child)
        setSizePolicy(child->sizePolicy());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tooltip_);
}
