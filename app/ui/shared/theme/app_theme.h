#pragma once

// The one visual theme, as data: the colour scheme, the text theme and the settings of the few framework
// parts the design restyles. install() hands it to Qt (application palette, style sheet, default font);
// widgets that draw themselves read it through ThemeHelpers, so no screen names a colour or font itself.

#include <QColor>
#include <QPalette>
#include <QString>

#include "app/ui/shared/theme/app_color_scheme.h"
#include "app/ui/shared/theme/text_theme.h"

struct AppTheme {
    struct NavigationBar {
        int height = 0;
        QColor background;
        int elevation = 0;
        QColor indicator;
        int labelPixelSize = 0;
        QColor icon;
        QColor pressedOverlay;
    };
    struct NavigationRail {
        int labelPixelSize = 0;
        QColor icon;
        bool showAllLabels = true;
        bool showIndicator = true;
        QColor indicator;
        int minWidth = 0;
    };
    struct TimePicker {
        QColor background;
        QColor dialBackground;
        QColor dialHand;
        QColor dialText;
        QColor hourMinuteBackground;
        QColor hourMinuteText;
        int hourMinuteRadius = 0;
        QColor dayPeriodBackground;
        QColor dayPeriodText;
        int dayPeriodRadius = 0;
        QColor dayPeriodBorder;
        int dayPeriodBorderWidth = 0;
        QColor entryModeIcon;
        QColor buttonText;
    };
    struct DatePicker {
        QColor headerText;
        QColor weekdayText;
        QColor dayText;
        QColor yearText;
        QColor selectedDayText;
        QColor selectedDayBackground;
        QColor todayText;
        QColor buttonText;
        // The typed entry's error text and error outline.
        QColor inputError;
    };

    AppColorScheme colorScheme;
    TextTheme textTheme;
    QColor scaffoldBackground;
    QColor canvas;
    QColor progressIndicator;
    NavigationBar navigationBar;
    NavigationRail navigationRail;
    TimePicker timePicker;
    DatePicker datePicker;

    QPalette palette() const;
    // Sets the application's palette (tooltips included) and default font (body medium). Needs the
    // application object.
    void install() const;
};
