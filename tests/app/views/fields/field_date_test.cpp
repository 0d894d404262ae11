/*
 * Checks the date picker and the field that opens it, from typed text to the reported date. A
 * field opens the picker as the card of a dialog; the entry or the calendar supplies a date, and
 * the confirm button passes it back if it exists and lies in range. Because the picker belongs to
 * a dialog and not to the field, either can go before the other, which the last test covers. Today
 * comes from a FakeClock fixed at 15 June 2024, so ages, limits and initial dates do not depend on
 * the machine.
 */
#include <optional>
#include <vector>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/icons/icon_birthday.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// 15 June 2024, 10:00 in Berlin.
constexpr qint64 kNow = 1'718'438'400'000'000;

// The order of the members matters. The scheduler is built on the clock, and the window comes last
// so that it is destroyed first, taking the fields with it while the clock and scheduler they
// point to still exist.
struct DateWorld {
    FakeClock clock{kNow};
    FakeScheduler scheduler{clock};
    KitWindow window{900, 760};

    FieldDate* show(FieldDate::Options options)
    {
        auto* field = window.add(new FieldDate(std::move(options), {.scheduler = &scheduler, .clock = &clock}), Qt::AlignTop);
        // Another widget that can take the focus, so the field is not the sole candidate when it
        // lets go.
        window.add(new QLineEdit);
        window.show();
        QApplication::setActiveWindow(&window.window);
        KitWindow::settle();
        return field;
    }

    // Dialogs whose card is something else are skipped, so a test that must rule out other dialogs
    // has to count the hosts itself.
    QList<ThemedDatePicker*> pickers()
    {
        QList<ThemedDatePicker*> open;
        for (DialogHost* host : DialogHost::openHosts(&window.window)) {
            if (auto* picker = qobject_cast<ThemedDatePicker*>(host->card()))
                open << picker;
        }
        return open;
    }
};

// Has to name the same day as kNow, as the expected limits and initial dates are worked out from
// it.
QDate today()
{
    return QDate(2024, 6, 15);
}

} // namespace

TEST(KitDatePicker, ReadsTypedGermanDatesAndRefusesOnesThatDoNotExist)
{
    struct Case { const char* typed; std::optional<QDate> want; };
    // Eight digits without dots are read as day, month and year, so "12031988" is 12 March 1988.
    // Seven digits are refused, since "1231988" does not say where the day ends. A day that does
    // not exist is refused and not rolled over: 31.02.2024 must not become 2 March.
    const Case cases[] = {
        {"05.03.1980", QDate(1980, 3, 5)},
        {"5.3.1980", QDate(1980, 3, 5)},
        {"12.03.1988", QDate(1988, 3, 12)},
        {"12.3.1988", QDate(1988, 3, 12)},
        {"12031988", QDate(1988, 3, 12)},
        {" 12.03.1988 ", QDate(1988, 3, 12)},
        {"31.02.2024", std::nullopt},
        {"31022024", std::nullopt},
        {"1231988", std::nullopt},
        {"1980-03-05", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ThemedDatePicker::parseTypedDate(QString::fromUtf8(c.typed)), c.want);
    }
}

TEST(KitDatePicker, OpensOnTheCalendarWhenAskedAndMarksTheClocksToday)
{
    DateWorld world;
    world.window.show();
    QCoro::Task<std::optional<QDate>> picking =
        showThemedDatePicker(&world.window.window, QDate(2024, 7, 3), {.startInCalendar = true, .clock = &world.clock});
    KitWindow::settle();
    // value(0) gives a null pointer for an empty list, which the assertion catches; first() would
    // not be allowed there.
    ThemedDatePicker* picker = world.pickers().value(0);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), ThemedDatePicker::Mode::calendar);
    EXPECT_EQ(picker->grid(), ThemedDatePicker::Grid::days);
    ASSERT_TRUE(picker->calendar()->isVisible());
    EXPECT_EQ(picker->calendar()->monthShown(), 7) << "the month of the initial day";
    EXPECT_TRUE(picker->calendar()->dateTextFormat(today()).fontUnderline()) << "today is the clock's";
    // On a machine whose date is this very day both dates are the same, and the check would
    // contradict the one above.
    if (QDate::currentDate() != today()) {
        EXPECT_FALSE(picker->calendar()->dateTextFormat(QDate::currentDate()).fontUnderline()) << "not the machine's";
    }
    // The calendar's signal is sent directly, without a mouse. It selects the day; the dialog is
    // answered by the confirm button.
    emit picker->calendar()->clicked(QDate(2024, 7, 9));
    picker->confirmButton()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(picking)), QDate(2024, 7, 9));
}

TEST(KitFieldDate, BirthDateOpensOnTheYearGrid35YearsBackAndPlainOnesOnToday)
{
    for (const bool birth : {true, false}) {
        SCOPED_TRACE(birth ? "birth date" : "plain");
        DateWorld world;
        FieldDate* field = world.show({.label = u"Geburtsdatum"_s, .isBirthDate = birth});
        lumrik::test::clickAt(field);
        KitWindow::settle();
        ASSERT_EQ(world.pickers().size(), 1);
        ThemedDatePicker* picker = world.pickers().first();
        // 12775 is 35 times 365, so leap days are not counted. From 15 June 2024 this leads to 24
        // June 1989, nine days later than the same day 35 years back.
        const QDate expected = birth ? today().addDays(-12775) : today();
        EXPECT_EQ(picker->initialDate(), expected);
        EXPECT_EQ(picker->options().lastDate, today()) << "no future dates";
        EXPECT_EQ(picker->options().firstDate, QDate(1900, 1, 1));
        EXPECT_EQ(picker->mode(), ThemedDatePicker::Mode::input) << "typed entry first";
        EXPECT_EQ(picker->entry()->text(), expected.toString(u"dd.MM.yyyy"_s));
        picker->setMode(ThemedDatePicker::Mode::calendar);
        EXPECT_EQ(picker->grid(), birth ? ThemedDatePicker::Grid::years : ThemedDatePicker::Grid::days);
        if (birth) {
            // The year grid starts with 1900, so 1989 is button 89. The last button is 2024,
            // because the last allowed date is today.
            const int index = expected.year() - 1900;
            ASSERT_LT(index, picker->yearButtons().size());
            EXPECT_TRUE(picker->yearButtons()[index]->isChecked());
            EXPECT_EQ(picker->yearButtons().last()->text(), u"2024"_s);
        }
        // Closes the picker before the window of this pass is destroyed.
        QTest::keyClick(DialogHost::openHosts(&world.window.window).last(), Qt::Key_Escape);
        KitWindow::settle();
    }
}

TEST(KitFieldDate, TypedDatesAreCheckedAndOnlyANewDateIsReported)
{
    DateWorld world;
    std::vector<QDate> changes;
    FieldDate* field = world.show({.label = u"Datum"_s,
                                   .value = QDate(2024, 6, 1),
                                   .onChanged = [&changes](QDate date) { changes.push_back(date); }});
    // Uses EXPECT_NE because an ASSERT cannot return from a lambda that yields a value. The
    // returned picker is of use only if the date was refused and the dialog stayed open, so the
    // later call ignores it.
    const auto pick = [&](const QString& typed) {
        lumrik::test::clickAt(field);
        KitWindow::settle();
        ThemedDatePicker* picker = world.pickers().value(0);
        EXPECT_NE(picker, nullptr);
        picker->entry()->setText(typed);
        picker->confirmButton()->click();
        KitWindow::settle();
        return picker;
    };
    // A date that does not exist stays in the picker with its message.
    QPointer<ThemedDatePicker> refused = pick(u"31.02.2024"_s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->entryError(), u"Ungültiges Format. Bitte als TT.MM.JJJJ eingeben, z. B. 12.03.1988."_s);
    // A real date this time, but after the clock's today, so it passes the parser and fails the
    // range check with a different message. The picker stays open again, and the third entry is
    // accepted in the same dialog.
    refused->entry()->setText(u"05.03.2025"_s);
    refused->confirmButton()->click();
    KitWindow::settle();
    EXPECT_EQ(refused->entryError(), u"Außerhalb des Bereichs."_s);
    refused->entry()->setText(u"05.03.1980"_s);
    refused->confirmButton()->click();
    KitWindow::settle();
    EXPECT_EQ(changes, std::vector<QDate>{QDate(1980, 3, 5)});
    EXPECT_TRUE(world.pickers().isEmpty());
    EXPECT_FALSE(field->hasFocus());

    // The shown date again, or cancelling: no report, and the field lets go of the focus.
    pick(u"01.06.2024"_s);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_FALSE(field->hasFocus());
    lumrik::test::clickAt(field);
    KitWindow::settle();
    ASSERT_EQ(world.pickers().size(), 1);
    world.pickers().first()->cancelButton()->click();
    KitWindow::settle();
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(world.pickers().isEmpty());
}

TEST(KitFieldDate, TabbingInOpensExactlyOnePicker)
{
    DateWorld world;
    auto* before = new QLineEdit;
    world.window.add(before);
    FieldDate* field = world.show({.label = u"Datum"_s});
    before->setFocus();
    KitWindow::settle();
    // Focus arriving again and again while the picker is on its way.
    field->setFocus(Qt::TabFocusReason);
    // Together with setFocus the field gets up to three focus events before the picker is up, and
    // they must lead to one dialog. Counting the hosts as well rules out a second dialog of
    // another kind.
    for (int i = 0; i < 2; ++i) {
        QFocusEvent again(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(field, &again);
    }
    KitWindow::settle();
    EXPECT_EQ(world.pickers().size(), 1);
    EXPECT_EQ(DialogHost::openHosts(&world.window.window).size(), 1);
}

TEST(KitFieldDate, BirthDateReadFaceShowsTheAgeAndTheCakeOnlyOnTheBirthday)
{
    struct Case {
        QDate birth;
        QString text;
        bool cake;
    };
    // Both were born in 1980, but on 15 June 2024 the one born on the 16th has not had the
    // birthday yet: 43 years instead of 44, and no cake.
    for (const Case& c : {Case{QDate(1980, 6, 15), u"15.06.1980 (44 Jahre)"_s, true},
                          Case{QDate(1980, 6, 16), u"16.06.1980 (43 Jahre)"_s, false}}) {
        SCOPED_TRACE(c.text.toStdString());
        DateWorld world;
        FieldDate* field = world.show({.label = u"Geburtsdatum"_s, .value = c.birth, .readOnly = true, .isBirthDate = true});
        EXPECT_EQ(field->shownText(), c.text);
        EXPECT_EQ(field->birthdayIcon() != nullptr, c.cake);
        lumrik::test::clickAt(field);
        EXPECT_TRUE(world.pickers().isEmpty()) << "the read face reacts to nothing";
    }
    DateWorld empty;
    EXPECT_EQ(empty.show({.label = u"Geburtsdatum"_s, .readOnly = true, .isBirthDate = true})->shownText(), u"-"_s);
}

TEST(KitFieldDate, AFieldGoneWhileItsPickerIsOpenOrOnItsChangeIsNotTouchedAgain)
{
    for (const bool goneOnChange : {false, true}) {
        SCOPED_TRACE(goneOnChange ? "dropped by its owner on the change" : "gone while the picker is open");
        DateWorld world;
        // Declared before the field is created because the callback captures it by reference. It
        // turns null on deletion, which is what the final check reads.
        QPointer<FieldDate> field;
        int changes = 0;
        field = world.show({.label = u"Datum"_s, .onChanged = [&](QDate) {
                                ++changes;
                                // Deletes the field from inside its own callback, so the field
                                // must not touch its members once the callback returns.
                                if (goneOnChange)
                                    delete field.data();
                            }});
        lumrik::test::clickAt(field);
        KitWindow::settle();
        ASSERT_EQ(world.pickers().size(), 1);
        ThemedDatePicker* picker = world.pickers().first();
        // The picker outlives the field and can still be confirmed. Its date then has nobody to go
        // to, so no change is reported, but the dialog must close all the same.
        if (!goneOnChange)
            delete field.data();
        picker->entry()->setText(u"05.03.1980"_s);
        picker->confirmButton()->click();
        KitWindow::settle();
        EXPECT_TRUE(field.isNull());
        EXPECT_EQ(changes, goneOnChange ? 1 : 0);
        EXPECT_TRUE(world.pickers().isEmpty());
    }
}
