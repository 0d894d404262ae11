// The calendar's remembered choices, read back at once and after the settings file is opened again.
#include <memory>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/data/services/calendar/calendar_preferences_service.h"
#include "platform/prefs/qsettings_preferences.h"
#include "platform/reactive/first.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_time.h"

using namespace Qt::StringLiterals;

namespace {

// Runs a task to its end on a fake clock and scheduler made anew for this call, so no timer
// carries over to the next one. The clock is declared first because the scheduler is built on it.
// It serves the setters too, whose tasks return nothing.
template<class T>
T await(QCoro::Task<T> task)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    return lumrik::test::runOnFakeTime(scheduler, std::move(task));
}

// A settings file in a fresh folder; reopen() reads it anew, as after a restart.
struct SettingsFile {
    // The member order matters: the path is made from the folder and the preferences from the
    // path, and members are initialised as declared. The folder and its file go away with the
    // struct.
    QTemporaryDir dir;
    QString path = dir.filePath(u"preferences.ini"_s);
    std::shared_ptr<QSettingsPreferences> preferences = std::make_shared<QSettingsPreferences>(path);

    void reopen() { preferences = std::make_shared<QSettingsPreferences>(path); }
};

} // namespace

TEST(CalendarPreferences, StoredIdsReadAsTheIntegersAmongThem)
{
    struct Case {
        const char* name;
        QStringList stored;
        std::optional<QList<qint64>> want;
    };
    const Case cases[] = {
        {"letters among them", {u"3"_s, u"x"_s, u"7"_s}, QList<qint64>{3, 7}},
        {"an empty list", {}, QList<qint64>{}},
        {"one id", {u"5"_s}, QList<qint64>{5}},
    };
    // Runs each case against the live object and a newly read file. QSettings writes one-entry and
    // empty lists in forms of their own to an INI file, so those two cases can differ after
    // reopening.
    for (const bool reopened : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reopened ? ", reopened" : ""));
            SettingsFile file;
            // Written past the service, whose setter takes integers and could not store the "x".
            file.preferences->setStringList(CalendarPreferencesService::kSelectedTherapistsKey, c.stored);
            if (reopened)
                file.reopen();
            CalendarPreferencesService service(file.preferences);
            EXPECT_EQ(await(service.getSelectedTherapistIds()), c.want);
        }
    }
    // A key never written reads as no value, unlike the stored empty list above. The calendar
    // treats the two differently.
    SettingsFile empty;
    CalendarPreferencesService service(empty.preferences);
    EXPECT_EQ(await(service.getSelectedTherapistIds()), std::nullopt) << "nothing stored";
}

TEST(CalendarPreferences, ViewModeAndWeekendFilterRoundTripAndUnknownModesReadAsNone)
{
    SettingsFile file;
    {
        // Lives in its own block, so the values read after reopening cannot come from this
        // service's memory.
        CalendarPreferencesService service(file.preferences);
        EXPECT_EQ(await(service.getViewMode()), std::nullopt);
        EXPECT_EQ(await(service.getWeekendFilterEnabled()), std::nullopt);
        await(service.setViewMode(CalendarViewMode::weeks));
        await(service.setWeekendFilterEnabled(false));
    }
    file.reopen();
    CalendarPreferencesService service(file.preferences);
    EXPECT_EQ(await(service.getViewMode()), CalendarViewMode::weeks);
    EXPECT_EQ(file.preferences->getString(CalendarPreferencesService::kViewModeKey), u"weeks"_s);
    // A stored false must not read like a missing value.
    EXPECT_EQ(await(service.getWeekendFilterEnabled()), false);

    // The key is spelled out here, which pins the name in the file: changing the constant would
    // lose choices already stored. The same service then sees "month" and "day" in turn, so the
    // mode is read from the preferences on each call.
    file.preferences->setString(u"calendar_main_view_mode"_s, u"month"_s);
    EXPECT_EQ(await(service.getViewMode()), std::nullopt);
    file.preferences->setString(u"calendar_main_view_mode"_s, u"day"_s);
    EXPECT_EQ(await(service.getViewMode()), CalendarViewMode::day);
}

TEST(CalendarPreferences, SettingTheIdsStoresDecimalTextsInOrderAndPublishesThem)
{
    SettingsFile file;
    CalendarPreferencesService service(file.preferences);
    EXPECT_EQ(service.selectedTherapistIds().value(), std::nullopt) << "none at first";

    // Descending ids show that the order given is kept and not sorted.
    await(service.setSelectedTherapistIds({5, 2}));
    file.reopen();
    EXPECT_EQ(file.preferences->getStringList(u"calendar_main_selected_therapist_ids"_s), (QStringList{u"5"_s, u"2"_s}));
    // This service was built before the reopening, so it answers with the value it published
    // itself, while the line above checks the file.
    EXPECT_EQ(service.selectedTherapistIds().value(), (QList<qint64>{5, 2}));
    lumrik::test::drainEvents(); // a new listener gets the latest value that has gone out
    // Finishes with the first value the stream delivers, which must be the latest ids and not the
    // initial empty state.
    EXPECT_EQ(await(first(Stream<std::optional<QList<qint64>>>(service.selectedTherapistIds()))), (QList<qint64>{5, 2}));
}
