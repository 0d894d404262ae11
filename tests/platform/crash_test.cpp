/*
 * Checks the path of an uncaught error and the log line written for a crash report.
 * reportUncaughtError writes the error to the development log and passes it to the installed
 * reporter, and it must not throw even when a custom handler does. Reporter and handler are shared
 * by the whole process, so the tests that change them run in a fixture that saves and restores
 * both.
 */
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/crash/logging_crash_reporting.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps each event in order of arrival for the test to inspect. capture is protected, so events
// arrive through the base class.
class RecordingReporter final : public CrashReporting {
public:
    std::vector<Event> events;

protected:
    void capture(const Event& event) override { events.push_back(event); }
};

// Leaves the process-wide reporter and handler as it found them.
class CrashReportingTest : public ::testing::Test {
protected:
    // Both setters return what they replace, so one call saves the old value and clears it for the
    // test.
    void SetUp() override
    {
        previousReporter_ = CrashReporting::setInstance(nullptr);
        previousHandler_ = setUncaughtErrorHandler({});
    }
    // googletest also runs this after a failed ASSERT, so a failing test does not leave its
    // reporter or handler behind for the next one.
    void TearDown() override
    {
        CrashReporting::setInstance(previousReporter_);
        setUncaughtErrorHandler(previousHandler_);
    }

private:
    std::shared_ptr<CrashReporting> previousReporter_;
    UncaughtErrorHandler previousHandler_;
};

} // namespace

TEST_F(CrashReportingTest, UncaughtErrorsAreLoggedAndReachTheInstalledReporter)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString want;
    };
    // An int can be thrown but has no message to read, so 42 falls back to "unknown error".
    const Case cases[] = {
        {"project error", std::make_exception_ptr(BackendError(u"Sync fehlgeschlagen: Zeile 3"_s, u"23505"_s)),
         u"Sync fehlgeschlagen: Zeile 3"_s},
        {"standard error", std::make_exception_ptr(std::runtime_error("disk full")), u"disk full"_s},
        {"not an exception class", std::make_exception_ptr(42), u"unknown error"_s},
    };
    // The test holds its own reference, so it can still read the events after the reporter is
    // uninstalled below.
    auto reporter = std::make_shared<RecordingReporter>();
    CrashReporting::setInstance(reporter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One reporter serves all rows, so the previous row's event must go before the count of
        // one is checked.
        reporter->events.clear();
        DevLogCapture log;
        reportUncaughtError(c.error);
        EXPECT_EQ(log.lines(), QStringList{u"❌ Uncaught error: "_s + c.want});
        // Fatal, since front() on an empty vector is undefined.
        ASSERT_EQ(reporter->events.size(), 1u);
        const auto& event = reporter->events.front();
        EXPECT_EQ(event.kind, CrashReporting::Event::Kind::Exception);
        EXPECT_EQ(event.level, CrashReporting::Level::Error);
        EXPECT_EQ(event.message, c.want);
        // Equal exception pointers refer to the same exception object, so this asks for more than
        // a matching text.
        EXPECT_EQ(event.error, c.error);
    }

    // Without a reporter the error must still reach the log.
    CrashReporting::setInstance(nullptr);
    reporter->events.clear();
    DevLogCapture log;
    reportUncaughtError(std::make_exception_ptr(StateError(u"ohne Reporter"_s)));
    EXPECT_TRUE(reporter->events.empty());
    EXPECT_EQ(log.lines(), QStringList{u"❌ Uncaught error: ohne Reporter"_s});
}

TEST_F(CrashReportingTest, AFailingHandlerIsLoggedNotThrown)
{
    // The expected log holds one line only, the handler's failure: with a custom handler in place
    // the original error "x" is not logged as well.
    setUncaughtErrorHandler([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    DevLogCapture log;
    EXPECT_NO_THROW(reportUncaughtError(std::make_exception_ptr(StateError(u"x"_s))));
    EXPECT_EQ(log.lines(), QStringList{u"❌ Uncaught error handler failed: handler broke"_s});
}

TEST(LoggingCrashReporting, WritesOneLinePerCaptureWithItsTags)
{
    struct Case {
        const char* name;
        std::function<void(CrashReporting&)> capture;
        QString want;
    };
    // The first row passes step before area and expects area first, so the output does not follow
    // the order of the call. The %1 in the second row must come out unchanged and not be taken for
    // a placeholder.
    const Case cases[] = {
        {"exception with tags and hint",
         [](CrashReporting& r) {
             r.captureException(std::make_exception_ptr(StateError(u"Tabelle fehlt"_s)),
                                {{u"step"_s, u"3"_s}, {u"area"_s, u"sync"_s}}, {{u"table"_s, u"patient"_s}});
         },
         u"🐞 Crash report: exception \"Tabelle fehlt\" [error] tags {area=sync, step=3} hint {table=patient}"_s},
        {"exception by message only",
         [](CrashReporting& r) { r.captureException(u"PDF konnte nicht erstellt werden %1"_s); },
         u"🐞 Crash report: exception \"PDF konnte nicht erstellt werden %1\" [error]"_s},
        {"message with level",
         [](CrashReporting& r) {
             r.captureMessage(u"Kartenleser antwortet nicht"_s, CrashReporting::Level::Warning,
                              {{u"device"_s, u"card_reader"_s}});
         },
         u"🐞 Crash report: message \"Kartenleser antwortet nicht\" [warning] tags {device=card_reader}"_s},
        {"message at the default level", [](CrashReporting& r) { r.captureMessage(u"Start"_s); },
         u"🐞 Crash report: message \"Start\" [info]"_s},
    };
    LoggingCrashReporting reporter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevLogCapture log;
        c.capture(reporter);
        EXPECT_EQ(log.lines(), QStringList{c.want});
    }
}
