#include <memory>
#include <vector>

#include <QDateTime>

#include <gtest/gtest.h>

#include "app/ui/office/main/force_update/force_update_service.h"
#include "app/ui/office/main/update_notice/update_notice_listener.h"
#include "app/ui/office/main/update_notice/update_notice_service.h"
#include "platform/errors/errors.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/event_loop.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_platform.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

TEST(UpdateNoticeService, KeysTheLocalDayAndShowsWhenTheKeyDiffers)
{
    EXPECT_EQ(UpdateNoticeService::dayKey(QDate(2024, 3, 7)), u"2024-03-07"_s);
    // Each part is padded with zeros, so the year 987 becomes 0987.
    EXPECT_EQ(UpdateNoticeService::dayKey(QDate(987, 12, 31)), u"0987-12-31"_s);
    EXPECT_TRUE(UpdateNoticeService::shouldShow(std::nullopt, u"2024-03-07"_s));
    EXPECT_TRUE(UpdateNoticeService::shouldShow(u"2024-03-06"_s, u"2024-03-07"_s));
    EXPECT_FALSE(UpdateNoticeService::shouldShow(u"2024-03-07"_s, u"2024-03-07"_s));
}

namespace {

// A policy whose answers the test sets; a check may be made to fail.
class ScriptedPolicy final : public ForceUpdateService {
public:
    bool required = false;
    bool available = true;
    std::optional<QString> latest = u"2.5.0"_s;
    std::optional<QString> text;
    // Number of coming checks that throw. It counts down, so a value of 1 fails once and the next
    // check works.
    int failingChecks = 0;
    // Counts every attempt, the failing ones included.
    int checks = 0;
    // Starts less stops. After two starts and one stop this is 1 while channelOpen is already
    // false, which is why both are kept.
    int watching = 0;
    // As the service has it: one channel however often started, gone with the first stop.
    bool channelOpen = false;

    bool updateRequired() const override { return required; }
    bool updateAvailable() const override { return available; }
    std::optional<QString> latestVersion() const override { return latest; }
    std::optional<QString> message() const override { return text; }
    // The exception is thrown inside a coroutine, so the caller meets it when awaiting the task. A
    // failed check does not emit changed().
    QCoro::Task<void> check() override
    {
        ++checks;
        if (failingChecks > 0) {
            --failingChecks;
            throw BackendError(u"offline"_s);
        }
        emit changed();
        co_return;
    }
    void startWatching() override
    {
        ++watching;
        channelOpen = true;
    }
    void stopWatching() override
    {
        --watching;
        channelOpen = false;
    }
};

// Records every alert and answers it as told.
struct AlertScript {
    std::vector<DialogAlert::Options> shown;
    // True stands for the primary button, "Herunterladen", and false for "Später".
    std::optional<bool> answer = false;

    // The returned function holds a pointer to this script, so the script must outlive the
    // listener that is given the function.
    AlertPresenter presenter()
    {
        // Not a coroutine itself: it records the options at once and leaves the answer to
        // answerNow, which has its own copy of the value. No capture is read after a suspension.
        return [this](QWidget*, DialogAlert::Options options) -> QCoro::Task<std::optional<bool>> {
            shown.push_back(std::move(options));
            return answerNow(answer);
        };
    }
    static QCoro::Task<std::optional<bool>> answerNow(std::optional<bool> value) { co_return value; }
};

struct NoticeWorld {
    // Nine o'clock in local time, so the day changes at the same step in whatever time zone the
    // tests run. The factor 1000 turns milliseconds into the clock's microseconds.
    FakeClock clock{QDateTime(QDate(2024, 3, 7), QTime(9, 0)).toMSecsSinceEpoch() * 1000};
    FakeScheduler scheduler{clock};
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<ScriptedPolicy> policy = std::make_shared<ScriptedPolicy>();
    RecordingUrlLauncher urls;
    AlertScript alerts;
    QWidget host;

    // The listener gets plain pointers to the clock, the scheduler and the launcher, so it must be
    // destroyed before this world. The policy and the preferences are shared, which lets a second
    // listener find what the first one stored.
    std::unique_ptr<UpdateNoticeListener> listener()
    {
        return std::make_unique<UpdateNoticeListener>(UpdateNoticeListener::Dependencies{
            .host = nullptr,
            .forceUpdate = policy,
            .preferences = preferences,
            .downloadPage = u"https://lumrik.example/download"_s,
            .clock = &clock,
            .scheduler = &scheduler,
            .urls = &urls,
            .showAlert = alerts.presenter(),
        });
    }

    // Runs the scheduler's due work first, then the events which that work has posted.
    void settle()
    {
        scheduler.flush();
        lumrik::test::drainEvents();
    }
};

} // namespace

TEST(UpdateNoticeListener, ShowsAtMostOncePerLocalDayAlsoAcrossListeners)
{
    NoticeWorld world;
    auto listener = world.listener();
    // Watching begins in the constructor; the first check waits for settle().
    EXPECT_EQ(world.policy->watching, 1);
    world.settle();
    ASSERT_EQ(world.alerts.shown.size(), 1u) << "the first frame's check";
    // Refers into the vector, so it is good only until the next alert is recorded.
    const DialogAlert::Options& notice = world.alerts.shown.front();
    EXPECT_EQ(notice.title, u"Neue Version verfügbar"_s);
    EXPECT_EQ(notice.message,
              u"Version 2.5.0 von lumrik ist verfügbar. Aktualisiere die App, um alle Neuerungen zu erhalten."_s);
    EXPECT_EQ(notice.maxWidth, 380);
    EXPECT_EQ(notice.primaryLabel, u"Herunterladen"_s);
    EXPECT_EQ(notice.cancelLabel, u"Später"_s);
    // The day is stored although the answer was "Später": having seen the notice is what counts.
    EXPECT_EQ(world.preferences->getString(u"update_notice_last_shown"_s), u"2024-03-07"_s);
    EXPECT_TRUE(world.urls.opened.empty()) << "\"Später\"";

    listener.reset();
    EXPECT_EQ(world.policy->watching, 0);
    listener = world.listener();
    world.settle();
    EXPECT_EQ(world.alerts.shown.size(), 1u) << "a new listener on the same day";

    // The next tick falls on the next day: the notice comes back, and this time the download opens.
    world.alerts.answer = true;
    // Steps of six hours match the listener's ticks: 9:00, 15:00, 21:00, then 3:00 on 8 March, the
    // first tick with a new day key.
    world.scheduler.advance(6h);
    world.settle();
    ASSERT_EQ(world.alerts.shown.size(), 1u) << "15:00 is still the same day";
    world.scheduler.advance(6h);
    world.settle();
    ASSERT_EQ(world.alerts.shown.size(), 1u) << "21:00 is still the same day";
    world.scheduler.advance(6h);
    world.settle();
    ASSERT_EQ(world.alerts.shown.size(), 2u);
    EXPECT_EQ(world.preferences->getString(u"update_notice_last_shown"_s), u"2024-03-08"_s);
    ASSERT_EQ(world.urls.opened.size(), 1u);
    EXPECT_EQ(world.urls.opened.front().first, QUrl(u"https://lumrik.example/download"_s));
}

TEST(UpdateNoticeListener, OverlappingListenersKeepTheWatchUntilTheLastOneGoes)
{
    NoticeWorld world;
    auto leaving = world.listener();
    auto replacing = world.listener();
    // The policy closes its channel at the first stop, so the listeners have to share one watch. A
    // stop passed on here would cut off the listener that remains.
    leaving.reset();
    EXPECT_TRUE(world.policy->channelOpen) << "the scaffold that replaced the old one still follows the policy";
    replacing.reset();
    EXPECT_FALSE(world.policy->channelOpen);
}

TEST(UpdateNoticeListener, NeverShowsForARequiredUpdateOrWithoutANewerVersion)
{
    struct Case {
        const char* name;
        bool required;
        bool available;
    };
    // In the first case a newer version is available as well, which shows that a required update
    // takes precedence over the notice.
    const Case cases[] = {{"required", true, true}, {"nothing newer", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeWorld world;
        world.policy->required = c.required;
        world.policy->available = c.available;
        auto listener = world.listener();
        world.settle();
        EXPECT_TRUE(world.alerts.shown.empty());
        // Without an alert the day must stay unwritten, or a notice that becomes due later that
        // day would be held back.
        EXPECT_FALSE(world.preferences->contains(u"update_notice_last_shown"_s));
    }
}

TEST(UpdateNoticeListener, DropsAFailingCheckAndTriesAgainOnTheNextTick)
{
    NoticeWorld world;
    world.policy->failingChecks = 1;
    world.policy->text = u"  Bitte bald aktualisieren.  "_s;
    auto listener = world.listener();
    world.settle();
    EXPECT_EQ(world.policy->checks, 1);
    EXPECT_TRUE(world.alerts.shown.empty());

    // 15:00 on the same day. The notice can still appear because the failed check did not use up
    // the day.
    world.scheduler.advance(6h);
    world.settle();
    EXPECT_EQ(world.policy->checks, 2);
    ASSERT_EQ(world.alerts.shown.size(), 1u);
    // The policy's own text, trimmed, takes the place of the standard sentence with the version
    // number.
    EXPECT_EQ(world.alerts.shown.front().message, u"Bitte bald aktualisieren."_s);
}
