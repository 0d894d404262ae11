/*
 * Wraps a small cake icon in a tooltip and lets color() choose one colour for both the icon and
 * the tooltip's background.
 */
#include "app/ui/shared/views/icons/icon_birthday.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/pad.h"

IconBirthday::IconBirthday(bool onPrimary, Scheduler& scheduler, QWidget* parent) : QWidget(parent), onPrimary_(onPrimary)
{
    // color() reads onPrimary_, which the initialiser list has set by now; the colour is taken
    // here once and is not renewed later by this class.
    tooltip_ = new TooltipDefault(new PaddingLeftS(new IconM(Symbols::cake, color())), QStringLiteral("Hat heute Geburtstag"),
                                  {.backgroundColor = color(), .onContainer = !onPrimary_, .radius = 24}, scheduler, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tooltip_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor IconBirthday::color() const
{
    return onPrimary_ ? ThemeHelpers::primaryColor() : ThemeHelpers::tertiary();
}
