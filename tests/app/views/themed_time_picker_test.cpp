// The kit's time picker: typed times, wrong ones, the dial (also as the first page) and cancelling.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;

// The hour may have one digit, but the colon is required and both parts must be in range: 23:59
// passes, 25:00 and 12:60 do not. Whatever cannot be read, the empty text included, gives nullopt
// instead of a nearest time.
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

// Three pickers share one callback, so the number of answers grows from 1 to 3 and shows that each
// picker answered exactly once.
TEST(ThemedTimePicker, AnswersTheTimeAnErrorOrNone)
{
    lumrik::test::registerKitFonts();
    std::vector<std::optional<TimeOfDay>> answers;
    // Captures the list by reference, so the list has to outlive the pickers.
    const auto close = [&](std::optional<TimeOfDay> time) { answers.push_back(time); };

    ThemedTimePicker typed({9, 0}, close);
    // The start time is shown with two digits each, 9 as "09".
    EXPECT_EQ(typed.entry()->text(), u"09:00"_s);
    typed.entry()->setText(u"25:00"_s);
    typed.confirm();
    // A wrong time is not answered, not even as nullopt: the caller would take that for a cancel.
    // The picker stays usable, and the same one is corrected below.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(typed.entryError(), u"Ungültige Uhrzeit."_s);
    typed.entry()->setText(u"07:30"_s);
    typed.confirm();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (TimeOfDay{7, 30}));

    ThemedTimePicker dial({9, 0}, close);
    dial.setMode(ThemedTimePicker::Mode::dial);
    // Choosing the hour moves the dial on to the minutes by itself; the minute has to follow in
    // that stage.
    dial.pickHour(14);
    EXPECT_EQ(dial.dialStage(), ThemedTimePicker::DialStage::minute);
    dial.pickMinute(45);
    dial.confirm();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (TimeOfDay{14, 45}));

    ThemedTimePicker cancelled({9, 0}, close);
    cancelled.cancelButton()->click();
    // The count tells a cancel, which answers nullopt, from no answer at all.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], std::nullopt);
}

TEST(ThemedTimePicker, OpensOnTheDialWhenAskedAndPicksHoursFromBothRings)
{
    using lumrik::test::KitWindow;
    KitWindow window(800, 700);
    window.show();
    // The coroutine starts at once and suspends while its dialog is open. The task is kept, as its
    // result is collected at the end.
    QCoro::Task<std::optional<TimeOfDay>> picking =
        showThemedTimePicker(&window.window, TimeOfDay{9, 30}, ThemedTimePicker::Mode::dial);
    KitWindow::settle();
    // last() needs a list that is not empty, so the dialog must have opened during the settling
    // above. The cast gives null if the card is another widget.
    auto* picker = qobject_cast<ThemedTimePicker*>(DialogHost::openHosts(&window.window).last()->card());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), ThemedTimePicker::Mode::dial);
    EXPECT_EQ(picker->dialStage(), ThemedTimePicker::DialStage::hour);
    EXPECT_EQ(picker->selectedTime(), (TimeOfDay{9, 30}));
    ASSERT_TRUE(picker->dial()->isVisible());

    // The dial is 256 wide: the outer ring 102 from its centre holds 1 … 12, the inner one 64 from it 13 … 23, 0.
    const QPoint centre = picker->dial()->rect().center();
    struct Case {
        const char* name;
        QPoint offset;
        int hour;
    };
    // Each hour is 30 degrees clockwise from the top, and y grows downwards, so {0, -102} is the
    // top. A quarter turn to the right is 3 on the outer ring and 3 + 12 = 15 on the inner one;
    // the inner top is 0, not 24. The 9 has to stay last, because the minute checks below build on
    // it.
    const Case cases[] = {
        {"outer top", {0, -102}, 12}, {"inner top", {0, -64}, 0},     {"outer right", {102, 0}, 3},
        {"inner right", {64, 0}, 15}, {"inner bottom", {0, 64}, 18}, {"outer left", {-102, 0}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the typed entry and onto the dial again: the hours stage anew.
        picker->setMode(ThemedTimePicker::Mode::input);
        picker->setMode(ThemedTimePicker::Mode::dial);
        lumrik::test::clickAt(picker->dial(), centre + c.offset);
        EXPECT_EQ(picker->selectedTime().hour, c.hour);
        EXPECT_EQ(picker->dialStage(), ThemedTimePicker::DialStage::minute);
    }
    // Then the minutes in steps of five, and "OK" answers the time.
    lumrik::test::clickAt(picker->dial(), centre + QPoint(0, 102));
    // The bottom is half a turn, so 30 minutes; the hour is still the 9 of the last case.
    EXPECT_EQ(picker->selectedTime(), (TimeOfDay{9, 30}));
    // A quarter turn is 15 minutes. The dial is still on the minutes, so this click replaces the
    // 30.
    lumrik::test::clickAt(picker->dial(), centre + QPoint(102, 0));
    picker->confirmButton()->click();
    // Runs the event loop until the coroutine has returned. A task can only be moved, hence
    // std::move.
    EXPECT_EQ(QCoro::waitFor(std::move(picking)), (TimeOfDay{9, 15}));
}
