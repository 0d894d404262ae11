#pragma once

#include <QLabel>
#include <QString>

#include "app/ui/shared/theme/text_style.h"

// A wrapping QLabel in `style`'s font and colour, its colour's opacity scaled by `opacity`, on no background
// of its own: for the explanatory texts of the settings cards, which read them back as labels.
QLabel* styledLabel(const QString& text, const TextStyle& style, double opacity = 1.0);
