/*
 * Checks that a newly built main window carries the program's title.
 */
#include <gtest/gtest.h>

#include "app/app_main_window.h"

TEST(AppMainWindow, CarriesTheProgramName)
{
    AppMainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("lumrik"));
}
