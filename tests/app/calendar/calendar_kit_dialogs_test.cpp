// The calendar's and the conflict flow's dialogs as the kit shows them: what each answers for its buttons.
#include <QCoro/QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/office/screens/calendar/kit_calendar_dialogs.h"
#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/office/screens/shared/kit_appointment_conflict_dialogs.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// Takes the card of the last open host and casts it. Null means either that no dialog is open or
// that the card has another type, so callers assert on it before pressing a button.
template<class Card>
Card* openCard(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : qobject_cast<Card*>(hosts.last()->card());
}

Therapist namedTherapist(qint64 id, const char* first)
{
    Therapist row;
    row.id = id;
    row.firstName = QString::fromUtf8(first);
    row.lastName = u"Therapeut"_s;
    return row;
}

} // namespace

TEST(CalendarKitDialogs, AlertsAnswerByTheirButtons)
{
    KitWindow window(900, 700);
    window.show();
    KitCalendarDialogs dialogs;

    // The task is kept, not awaited yet. Its answer depends on a click further down, so waiting
    // here would never end. Each dialog below follows the same order: start, settle, find the
    // card, click, then wait.
    QCoro::Task<bool> confirmed = dialogs.confirm(&window.window, u"Anderer Therapeut"_s, u"Trotzdem?"_s, u"Ja, erstellen"_s);
    KitWindow::settle();
    auto* alert = openCard<DialogAlert>(window.window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->primaryButton()->button()->text(), u"Ja, erstellen"_s);
    alert->primaryButton()->button()->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(confirmed)));

    // The second dialog has a card of its own, so the pointer is looked up again after settling
    // instead of reusing the confirmed alert.
    QCoro::Task<bool> removed = dialogs.showBlockerDialog(&window.window, u"Anna · 16.05.2025"_s);
    KitWindow::settle();
    alert = openCard<DialogAlert>(window.window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->cancelButton()->button()->text(), u"Schließen"_s);
    // Closing is an answer too: the task finishes with false rather than staying open.
    alert->cancelButton()->button()->click();
    EXPECT_FALSE(QCoro::waitFor(std::move(removed)));
}

TEST(CalendarKitDialogs, TheAbsenceFormAnswersWithItsRange)
{
    KitWindow window(900, 700);
    window.show();
    KitCalendarDialogs dialogs;
    // The range passed in fills the form. Nothing below edits it, so its end of 11:30 must come
    // back unchanged.
    QCoro::Task<std::optional<CalendarDialogs::AbsenceInput>> answer = dialogs.editAbsence(
        &window.window, u"Abwesenheit für Anna"_s,
        DateTimeRange{DateTime::local(2025, 5, 19, 10), DateTime::local(2025, 5, 19, 11, 30)});
    KitWindow::settle();
    auto* frame = openCard<DialogAlertContent>(window.window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), u"Abwesenheit für Anna"_s);
    // The save button belongs to the form inside the frame, not to the frame's own buttons, hence
    // the search among its children.
    auto* form = frame->findChild<AddOrUpdateAbsence*>();
    ASSERT_NE(form, nullptr);
    // Goes in as an enumerator and comes back as the German text "Urlaub".
    form->setReason(AbsenceReason::vacation);
    form->saveButton()->button()->click();
    const std::optional<CalendarDialogs::AbsenceInput> input = QCoro::waitFor(std::move(answer));
    // An empty optional would mean that nothing was saved, so this has to hold before the fields
    // are read.
    ASSERT_TRUE(input);
    EXPECT_EQ(input->reason, u"Urlaub"_s);
    // Converted to local time before formatting, so the check holds whichever zone the range is
    // returned in.
    EXPECT_EQ(input->range.end.toLocal().toQDateTime().toString(u"dd.MM. HH:mm"_s), u"19.05. 11:30"_s);
}

TEST(ConflictKitDialogs, TheChosenActionAndTargetComeBack)
{
    KitWindow window(900, 700);
    window.show();
    KitAppointmentConflictDialogs dialogs;

    AppointmentTransferPlan plan;
    // Two default entries are enough, as the checks look at the buttons and the returned action,
    // not at the appointments.
    plan.remaining.resize(2);
    QCoro::Task<std::optional<AppointmentConflictAction>> action =
        dialogs.showAppointmentConflictDialog(&window.window, plan, namedTherapist(1, "Anna"), AppointmentConflictCause::period);
    KitWindow::settle();
    auto* frame = openCard<DialogAlertContent>(window.window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->primaryButton()->button()->text(), u"An andere übergeben"_s);
    // Guards the index below: "Ignorieren" is the middle of three outlined buttons beside the
    // primary one.
    ASSERT_EQ(frame->outlinedButtons().size(), 3);
    EXPECT_EQ(frame->outlinedButtons()[1]->button()->text(), u"Ignorieren"_s);
    frame->outlinedButtons()[1]->button()->click();
    EXPECT_EQ(QCoro::waitFor(std::move(action)), std::optional(AppointmentConflictAction::ignore));

    QCoro::Task<std::optional<Therapist>> target =
        dialogs.showTransferTargetDialog(&window.window, namedTherapist(1, "Anna"), 2, {namedTherapist(2, "Ben"), namedTherapist(3, "Cara")});
    KitWindow::settle();
    // Looked up again, because the frame from the first dialog has already given its answer.
    frame = openCard<DialogAlertContent>(window.window);
    ASSERT_NE(frame, nullptr);
    const QList<TransferTargetRow*> rows = frame->findChildren<TransferTargetRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isSelected()) << "the first starts selected";
    // A row is pressed with a mouse event on the widget itself. Choosing the second one must also
    // release the first, so one target is selected at a time.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_FALSE(rows[0]->isSelected());
    frame->primaryButton()->button()->click();
    const std::optional<Therapist> chosen = QCoro::waitFor(std::move(target));
    ASSERT_TRUE(chosen);
    // Cara is the second row. An answer of 2 would mean that the preselected Ben was returned
    // despite the click.
    EXPECT_EQ(chosen->id, std::optional<qint64>(3));
}
