#include "app/ui/shared/theme/theme_helpers.h"

#include "app/ui/shared/theme/material_theme.h"

const AppTheme& ThemeHelpers::theme()
{
    static const AppTheme theme = MaterialTheme(createTextTheme()).light();
    return theme;
}
