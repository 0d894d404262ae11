#pragma once

// Colours brought to where what is drawn with them reads: translucent text over the light teal ground falls
// below 4.5 : 1 under about 96 % opacity, a field's underline below 3 : 1 under about 60 %, and the
// design's light colours (a therapist's) carry white text too faintly. Defined with the theme's helpers.

#include <QColor>

class ReadableColors {
public:
    // Text is drawn at least this opaque; an invisible colour stays invisible.
    static constexpr qreal kMinTextOpacity = 0.96;
    // The same for the boundary of an input (a field's underline).
    static constexpr qreal kMinLineOpacity = 0.7;

    static QColor text(const QColor& color);
    static QColor line(const QColor& color);
    // Of white and the dark teal, the text colour that reads better on `background`.
    static QColor textOn(const QColor& background);
    // `fill` darkened just enough, in its own hue, for white text on it to read (4.5 : 1): a colour the
    // user chose keeps its family.
    static QColor fillUnderWhiteText(const QColor& fill);
    // `color` darkened just enough, in its own hue, to read (4.5 : 1) on the light `background`: dark text
    // of a chosen colour's family on its own light tint.
    static QColor darkenedToReadOn(const QColor& color, const QColor& background);
};
