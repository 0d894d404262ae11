/*
 * Builds a wrapping label without a parent, for the caller to place.
 */
#include "app/ui/shared/views/text/styled_label.h"

using namespace Qt::StringLiterals;

QLabel* styledLabel(const QString& text, const TextStyle& style, double opacity)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(style.font);
    QColor color = style.color;
    color.setAlphaF(color.alphaF() * opacity);
    // HexArgb carries the alpha computed above; the default name format drops it.
    label->setStyleSheet(u"color: %1; background: transparent"_s.arg(color.name(QColor::HexArgb)));
    return label;
}
