// Every test executable runs inside a QApplication (offscreen in CI) so that queued stream delivery,
// timers and widgets work as in the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/fixtures_dir.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the virtual scanners, also when the executable is started by hand (ctest sets it too).
    if (qEnvironmentVariableIsEmpty("SANE_CONFIG_DIR"))
        qputenv("SANE_CONFIG_DIR", LUMRIK_FIXTURES_DIR "/sane");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
