// The kit's time picker: typed times, wrong ones, the dial and cancelling.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

TEST(ThemedTimePicker, ReadsTypedTimes)
{
    struct Case {
        QString text;
        std::optional<TimeOfDay> want;
    };
    const Case cases[] = {
        {u"07:30"_s, TimeOfDay{7, 30}}, {u"7:05"_s, TimeOfDay{7, 5}},  {u"23:59"_s, TimeOfDay{23, 59}},
        {u"25:00"_s, std::nullopt},     {u"12:60"_s, std::nullopt},    {u"1230"_s, std::nullopt},
        {u""_s, std::nullopt},          {u"ab:cd"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ThemedTimePicker::parseTypedTime(c.text), c.want);
    }
}

TEST(ThemedTimePicker, AnswersTheTimeAnErrorOrNone)
{
    lumrik::test::registerKitFonts();
    std::vector<std::optional<TimeOfDay>> answers;
    const auto close = [&](std::optional<TimeOfDay> time) { answers.push_back(time); };

    ThemedTimePicker typed({9, 0}, close);
    EXPECT_EQ(typed.entry()->text(), u"09:00"_s);
    typed.entry()->setText(u"25:00"_s);
    typed.confirm();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(typed.entryError(), u"Ungültige Uhrzeit."_s);
    typed.entry()->setText(u"07:30"_s);
    typed.confirm();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (TimeOfDay{7, 30}));

    ThemedTimePicker dial({9, 0}, close);
    dial.setMode(ThemedTimePicker::Mode::dial);
    dial.pickHour(14);
    EXPECT_EQ(dial.dialStage(), ThemedTimePicker::DialStage::minute);
    dial.pickMinute(45);
    dial.confirm();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (TimeOfDay{14, 45}));

    ThemedTimePicker cancelled({9, 0}, close);
    cancelled.cancelButton()->click();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], std::nullopt);
}
