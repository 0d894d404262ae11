#pragma once

#include "app/ui/shared/theme/app_theme.h"
#include "app/ui/shared/theme/text_theme.h"

// Makes the application's theme from a text theme (usually createTextTheme()). There is only a light
// theme.
class MaterialTheme {
public:
    explicit MaterialTheme(TextTheme textTheme) : textTheme_(std::move(textTheme)) {}

    const TextTheme& textTheme() const { return textTheme_; }
    AppTheme light() const;

private:
    TextTheme textTheme_;
};
