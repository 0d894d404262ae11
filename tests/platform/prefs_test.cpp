/*
 * Holds the Preferences backends to one contract: what is written through writer() must read back
 * the same through reader(), including which typed getters answer and which return nothing. The
 * fixture picks the backend from the test parameter, and the suite at the end runs each contract
 * test for all three choices. Writes have to come before the reader() call, because in the restart
 * variant it copies the settings file as it stands at that moment. A separate test covers a file
 * that cannot be created.
 */
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/errors/errors.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/qsettings_preferences.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Both file variants write through the same class; they differ in what reader() returns.
enum class Backend { InMemory, SettingsFile, SettingsFileAfterRestart };

// The result becomes part of the test name, so it must be unique for each value and consist of
// letters, digits or underscores.
std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    switch (info.param) {
    case Backend::InMemory:
        return "InMemory";
    case Backend::SettingsFile:
        return "SettingsFile";
    case Backend::SettingsFileAfterRestart:
        return "SettingsFileAfterRestart";
    }
    return "unknown";
}

// Writes through one Preferences object and reads through reopen(): the same object, or, for the settings
// file "after a restart", a fresh object on a copy of the file (a new path, so no in-process cache of
// QSettings hands back the typed values).
class PreferencesContract : public ::testing::TestWithParam<Backend> {
protected:
    // A failed assertion here makes the test body be skipped, so writer_ is set whenever a test
    // runs. The folders config/lumrik do not exist yet, which leaves it to the first write to
    // create them.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (GetParam() == Backend::InMemory)
            writer_ = std::make_unique<InMemoryPreferences>();
        else
            writer_ = std::make_unique<QSettingsPreferences>(dir_.filePath(u"config/lumrik/preferences.ini"_s));
    }

    Preferences& writer() { return *writer_; }

    // In the restart variant each call replaces reader_, so a reference from an earlier call must
    // not be used any more. Take a new one after further writes.
    Preferences& reader()
    {
        if (GetParam() != Backend::SettingsFileAfterRestart)
            return *writer_;
        // The counter gives each copy a fresh name; QFile::copy refuses to overwrite an existing
        // file.
        const QString copy = dir_.filePath(u"restart-%1.ini"_s.arg(++restarts_));
        // No flush is requested before copying, so this also demands that a write has reached the
        // file by the time its setter returns.
        EXPECT_TRUE(QFile::copy(dir_.filePath(u"config/lumrik/preferences.ini"_s), copy));
        reader_ = std::make_unique<QSettingsPreferences>(copy);
        return *reader_;
    }

private:
    // Declared first and so destroyed last: the preferences objects are gone before their folder
    // is deleted.
    QTemporaryDir dir_;
    std::unique_ptr<Preferences> writer_;
    std::unique_ptr<Preferences> reader_;
    int restarts_ = 0;
};

} // namespace

TEST_P(PreferencesContract, ReadsWhatWasWrittenAsEachType)
{
    // A member left empty is an expectation too: that getter must return std::nullopt for the
    // stored value.
    struct Reads {
        std::optional<QString> string;
        std::optional<qint64> integer;
        std::optional<bool> boolean;
        std::optional<double> number;
        std::optional<QStringList> list;
    };
    struct Case {
        const char* name;
        std::function<void(Preferences&, const QString&)> write;
        Reads want;
    };
    // An ini file stores text without types, so what counts is whether the text can be read as the
    // type asked for. "-17" answers as string, integer, double and one-item list, but not as a
    // bool; 3.0 is stored as "3" and also reads as an integer, while 0.1 does not. A list of one
    // behaves like its element, whereas lists of three or of none read as lists alone. The
    // in-memory backend has to follow the same rules.
    const Case cases[] = {
        {"device key",
         [](Preferences& p, const QString& k) { p.setString(k, u"a7f3-Gerät, Empfang=1; #2"_s); },
         {.string = u"a7f3-Gerät, Empfang=1; #2"_s, .list = QStringList{u"a7f3-Gerät, Empfang=1; #2"_s}}},
        {"empty text", [](Preferences& p, const QString& k) { p.setString(k, QString()); },
         {.string = u""_s, .list = QStringList{u""_s}}},
        {"text that is a number", [](Preferences& p, const QString& k) { p.setString(k, u"-17"_s); },
         {.string = u"-17"_s, .integer = -17, .number = -17.0, .list = QStringList{u"-17"_s}}},
        {"large int", [](Preferences& p, const QString& k) { p.setInt(k, 1'099'511'627'776); },
         {.string = u"1099511627776"_s, .integer = 1'099'511'627'776, .number = 1099511627776.0,
          .list = QStringList{u"1099511627776"_s}}},
        {"smallest int", [](Preferences& p, const QString& k) { p.setInt(k, std::numeric_limits<qint64>::min()); },
         {.string = u"-9223372036854775808"_s, .integer = std::numeric_limits<qint64>::min(),
          .number = -9223372036854775808.0, .list = QStringList{u"-9223372036854775808"_s}}},
        {"true", [](Preferences& p, const QString& k) { p.setBool(k, true); },
         {.string = u"true"_s, .boolean = true, .list = QStringList{u"true"_s}}},
        {"false", [](Preferences& p, const QString& k) { p.setBool(k, false); },
         {.string = u"false"_s, .boolean = false, .list = QStringList{u"false"_s}}},
        {"fraction", [](Preferences& p, const QString& k) { p.setDouble(k, 0.1); },
         {.string = u"0.1"_s, .number = 0.1, .list = QStringList{u"0.1"_s}}},
        {"whole double", [](Preferences& p, const QString& k) { p.setDouble(k, 3.0); },
         {.string = u"3"_s, .integer = 3, .number = 3.0, .list = QStringList{u"3"_s}}},
        {"tiny double", [](Preferences& p, const QString& k) { p.setDouble(k, 1e-300); },
         {.string = u"1e-300"_s, .number = 1e-300, .list = QStringList{u"1e-300"_s}}},
        {"list", [](Preferences& p, const QString& k) { p.setStringList(k, {u"a"_s, u"b, c"_s, u""_s}); },
         {.list = QStringList{u"a"_s, u"b, c"_s, u""_s}}},
        {"one-element list", [](Preferences& p, const QString& k) { p.setStringList(k, {u"42"_s}); },
         {.string = u"42"_s, .integer = 42, .number = 42.0, .list = QStringList{u"42"_s}}},
        {"empty list", [](Preferences& p, const QString& k) { p.setStringList(k, {}); }, {.list = QStringList{}}},
        {"overwritten with another type",
         [](Preferences& p, const QString& k) {
             // The second write must replace both value and type: afterwards getInt has to return
             // nothing, not the old 5.
             p.setInt(k, 5);
             p.setString(k, u"fünf"_s);
         },
         {.string = u"fünf"_s, .list = QStringList{u"fünf"_s}}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One key per case in one file: neighbouring values must not disturb each other either.
        const QString key = u"case_%1"_s.arg(index++);
        c.write(writer(), key);
        Preferences& p = reader();
        // Checked apart from the getters, because an empty text or an empty list still counts as
        // present.
        EXPECT_TRUE(p.contains(key));
        EXPECT_EQ(p.getString(key), c.want.string);
        EXPECT_EQ(p.getInt(key), c.want.integer);
        EXPECT_EQ(p.getBool(key), c.want.boolean);
        // Compared exactly, with no tolerance: 0.1 and 1e-300 must survive the way through text
        // without losing a bit.
        EXPECT_EQ(p.getDouble(key), c.want.number);
        EXPECT_EQ(p.getStringList(key), c.want.list);
    }
}

TEST_P(PreferencesContract, RemoveAndClearLeaveNothingBehind)
{
    writer().setString(u"office_device_key"_s, u"k1"_s);
    writer().setInt(u"sync/last_run"_s, 17);
    writer().setBool(u"one_time_hint_calendar"_s, true);
    writer().remove(u"office_device_key"_s);
    // Removing a key that does not exist must pass without an exception.
    writer().remove(u"never_written"_s);

    Preferences& afterRemove = reader();
    EXPECT_FALSE(afterRemove.contains(u"office_device_key"_s));
    EXPECT_EQ(afterRemove.getString(u"office_device_key"_s), std::nullopt);
    EXPECT_EQ(afterRemove.getStringList(u"office_device_key"_s), std::nullopt);
    EXPECT_EQ(afterRemove.getInt(u"sync/last_run"_s), 17);
    EXPECT_EQ(afterRemove.getBool(u"one_time_hint_calendar"_s), true);
    QStringList keys = afterRemove.keys();
    // The order of keys() is not part of the contract, so the list is sorted before comparing.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{u"one_time_hint_calendar"_s, u"sync/last_run"_s})) << "the keys left, slashes kept";

    // This acts on the writer's own store, not on the copy that afterRemove may refer to, so a new
    // reader() is needed to see the effect.
    writer().clear();
    Preferences& afterClear = reader();
    EXPECT_FALSE(afterClear.contains(u"sync/last_run"_s));
    EXPECT_FALSE(afterClear.contains(u"one_time_hint_calendar"_s));
    EXPECT_EQ(afterClear.getBool(u"one_time_hint_calendar"_s), std::nullopt);
    EXPECT_TRUE(afterClear.keys().isEmpty());
}

// TEST_P bodies run only through an instantiation such as this one: two tests times three backends
// gives six runs.
INSTANTIATE_TEST_SUITE_P(Preferences,
                         PreferencesContract,
                         ::testing::Values(Backend::InMemory, Backend::SettingsFile, Backend::SettingsFileAfterRestart),
                         backendName);

TEST(PreferencesFile, AFileThatCannotBeWrittenMakesTheWriteFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where the folder should be: no permission setting stops root, this does.
    QFile blocker(dir.filePath(u"config"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettingsPreferences prefs(dir.filePath(u"config/preferences.ini"_s));
    // The setter itself has to report the failure, so the caller learns at this point that the
    // value was not stored.
    EXPECT_THROW(prefs.setString(u"office_device_key"_s, u"k1"_s), StateError);
}
