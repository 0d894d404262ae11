/*
 * Derives changed copies of a text style and puts a style on a widget.
 */
#include "app/ui/shared/theme/text_style.h"

#include <QPalette>
#include <QWidget>

TextStyle TextStyle::withColor(const QColor& newColor) const
{
    TextStyle copy = *this;
    copy.color = newColor;
    return copy;
}

TextStyle TextStyle::withPixelSize(int pixelSize) const
{
    TextStyle copy = *this;
    copy.font.setPixelSize(pixelSize);
    return copy;
}

void TextStyle::applyTo(QWidget& widget) const
{
    widget.setFont(font);
    // Starts from the widget's own palette so that its other roles survive; setting a role without
    // a group covers the active, inactive and disabled states alike.
    QPalette palette = widget.palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget.setPalette(palette);
}
