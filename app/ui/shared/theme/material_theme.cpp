/*
 * Fills an AppTheme with the fixed colours and measures of the light design, joined with the text
 * theme given to the constructor. Each call builds a new value and leaves the held text theme as
 * it was.
 */
#include "app/ui/shared/theme/material_theme.h"

AppTheme MaterialTheme::light() const
{
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor teal(0x06, 0x67, 0x5F);
    const QColor lightTeal(0x08, 0x81, 0x77);

    AppTheme theme;
    theme.colorScheme = AppColorScheme::light();
    // Body and display styles both become white here, which replaces the dark colour that
    // createTextTheme() gives them.
    theme.textTheme = textTheme_.apply(white, white);
    theme.scaffoldBackground = lightTeal;
    theme.canvas = lightTeal;
    theme.progressIndicator = white;

    // The designated initialisers must follow the order in which the struct declares its fields. A
    // field left out compiles and keeps its default, for a colour an invalid QColor. The pressed
    // overlay is the light teal at alpha 100 of 255, about 39 %.
    theme.navigationBar = {.height = 72,
                           .background = Qt::transparent,
                           .elevation = 0,
                           .indicator = lightTeal,
                           .labelPixelSize = 11,
                           .icon = white,
                           .pressedOverlay = QColor(0x08, 0x81, 0x77, 100)};
    theme.navigationRail = {.labelPixelSize = 11,
                            .icon = white,
                            .showAllLabels = true,
                            .showIndicator = true,
                            .indicator = lightTeal,
                            .minWidth = 90};
    theme.timePicker = {.background = teal,
                        .dialBackground = lightTeal,
                        .dialHand = teal,
                        .dialText = white,
                        .hourMinuteBackground = lightTeal,
                        .hourMinuteText = white,
                        .hourMinuteRadius = 16,
                        .dayPeriodBackground = Qt::transparent,
                        .dayPeriodText = white,
                        .dayPeriodRadius = 16,
                        .dayPeriodBorder = white,
                        .dayPeriodBorderWidth = 1,
                        .entryModeIcon = white,
                        .buttonText = white};
    // The selected day swaps the colours of the others: teal text on a white ground instead of
    // white text.
    theme.datePicker = {.headerText = white,
                        .weekdayText = white,
                        .dayText = white,
                        .yearText = white,
                        .selectedDayText = teal,
                        .selectedDayBackground = white,
                        .todayText = white,
                        .buttonText = white,
                        .inputError = QColor(0xFF, 0xC9, 0xBF)};
    return theme;
}
