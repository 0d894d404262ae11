#pragma once

#include <QColor>

// The colour scheme of the one (light) theme: a dark teal ground with white text, white cards with dark
// teal text on them. Members the design leaves unset take their fall-back here (outline and
// outlineVariant from onSurface), so every member is a concrete colour.
struct AppColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor shadow;
    QColor outline;
    QColor outlineVariant;

    static AppColorScheme light();
};
