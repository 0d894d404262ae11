/*
 * Checks which statuses an appointment can be given, how the status dialog reports a choice, and
 * that the text dialog saves what was typed. A fake clock decides what is past and future, so the
 * real date plays no part. The dialog tests start the task, settle, act on the content found
 * through the open hosts, and then wait for the task. Reports are gathered in a vector, so a
 * missing or a double report shows as clearly as a wrong one.
 */
#include <optional>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/appointment_status_dialog.h"
#include "app/ui/shared/views/dialogs/dialog_text_input.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "platform/time/clock.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

namespace {

// The end lies 3,600,000,000 microseconds after the start, so the appointment lasts one hour.
Appointment appointmentAt(qint64 startMicros)
{
    Appointment appointment;
    appointment.start = DateTime::fromMicrosecondsSinceEpoch(startMicros);
    appointment.end = DateTime::fromMicrosecondsSinceEpoch(startMicros + 3'600'000'000);
    return appointment;
}

// Null when no dialog is open or when the last one holds other content.
AppointmentStatusDialogContent* openContent(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : hosts.last()->findChild<AppointmentStatusDialogContent*>();
}

// Pairs status and reason, so that a whole list of reports can be compared at once; a missing
// reason is not equal to an empty one.
struct Report {
    AppointmentStatus status;
    std::optional<QString> reason;
    bool operator==(const Report&) const = default;
};

} // namespace

TEST(KitStatusDialog, AFutureAppointmentOffersOnlyWhatCanStillHappen)
{
    FakeClock clock;
    // 86,400,000,000 microseconds are one day, which puts the appointment clearly on one side of
    // the clock's present.
    const QList<AppointmentStatus> future =
        AppointmentStatusDialogContent::offeredStatuses(appointmentAt(clock.nowMicros() + 86'400'000'000), clock);
    QStringList labels;
    for (const AppointmentStatus status : future)
        labels << label(status);
    EXPECT_EQ(labels, (QStringList{u"Geplant"_s, u"Abgesagt durch Praxis"_s, u"Abgesagt durch Patient"_s,
                                   u"Zu spät abgesagt"_s}));
    const QList<AppointmentStatus> past =
        AppointmentStatusDialogContent::offeredStatuses(appointmentAt(clock.nowMicros() - 86'400'000'000), clock);
    // A past appointment has six choices against the four of a future one, and "requested" is not
    // among them.
    EXPECT_EQ(past.size(), 6);
    EXPECT_FALSE(past.contains(AppointmentStatus::requested));
}

// Plays three dialogs over one window: a change of mind back to planned, a cancellation with a
// reason, and a dialog that is given up.
TEST(KitStatusDialog, CancellingAsksForAReasonAndPlannedReportsAtOnce)
{
    FakeClock clock;
    KitWindow window(900, 800);
    window.show();
    QApplication::setActiveWindow(&window.window);
    std::vector<Report> reports;
    // Captures `reports` by reference and serves all three dialogs, so the list is cleared between
    // them.
    const auto record = [&reports](AppointmentStatus status, std::optional<QString> reason) {
        reports.push_back({status, std::move(reason)});
    };
    const Appointment appointment = appointmentAt(clock.nowMicros() + 86'400'000'000);

    QCoro::Task<void> first = showAppointmentStatusDialog(&window.window, appointment, std::nullopt, record, clock);
    KitWindow::settle();
    AppointmentStatusDialogContent* content = openContent(window.window);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->selected(), AppointmentStatus::planned);
    // The planned status needs no reason, so the field does not exist yet and appears only with a
    // cancelling one.
    EXPECT_EQ(content->reasonField(), nullptr);
    lumrik::test::clickAt(content->tile(AppointmentStatus::canceledByPatient));
    KitWindow::settle();
    ASSERT_NE(content->reasonField(), nullptr);
    EXPECT_TRUE(content->reasonField()->isVisible());
    EXPECT_EQ(content->reasonField()->options().label, u"Grund"_s);
    // Choosing a cancelling status is not yet a report; it waits for the reason and the primary
    // button.
    EXPECT_TRUE(reports.empty());
    // Back to "Geplant": reported at once without a reason, and closed.
    lumrik::test::clickAt(content->tile(AppointmentStatus::planned));
    // No button was pressed, so the task finishes only because the planned tile closes the dialog
    // itself.
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(reports, (std::vector<Report>{{AppointmentStatus::planned, std::nullopt}}));
    KitWindow::settle();
    EXPECT_TRUE(DialogHost::openHosts(&window.window).isEmpty());

    reports.clear();
    QCoro::Task<void> second = showAppointmentStatusDialog(&window.window, appointment, std::nullopt, record, clock);
    KitWindow::settle();
    // Fetched again, because the content of the first dialog went with its host.
    content = openContent(window.window);
    ASSERT_NE(content, nullptr);
    content->tap(AppointmentStatus::canceledLate);
    KitWindow::settle();
    // The typed text has to arrive as the reason once the primary button confirms the chosen
    // status.
    QTest::keyClicks(content->reasonField()->editor(), u"Krank"_s);
    auto* frame = qobject_cast<DialogAlertContent*>(DialogHost::openHosts(&window.window).last()->card());
    ASSERT_NE(frame, nullptr);
    frame->primaryButton()->button()->click();
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(reports, (std::vector<Report>{{AppointmentStatus::canceledLate, u"Krank"_s}}));

    reports.clear();
    QCoro::Task<void> third = showAppointmentStatusDialog(&window.window, appointment, std::nullopt, record, clock);
    KitWindow::settle();
    frame = qobject_cast<DialogAlertContent*>(DialogHost::openHosts(&window.window).last()->card());
    // The last outlined button is "Abbrechen": it ends the task without calling `record`.
    frame->outlinedButtons().last()->button()->click();
    QCoro::waitFor(std::move(third));
    EXPECT_TRUE(reports.empty()) << "Abbrechen reports nothing";
}

TEST(KitDialogTextInput, SavesTheTypedTitle)
{
    KitWindow window(800, 600);
    window.show();
    // The window has to be active, or the editor could not have the keyboard focus checked below.
    QApplication::setActiveWindow(&window.window);
    std::vector<QString> saved;
    QCoro::Task<void> shown = DialogTextInput::show(
        &window.window, {.title = u"Vorlage umbenennen"_s,
                         .initialText = u"Befund"_s,
                         .onSave = [&saved](const QString& text) { saved.push_back(text); }});
    KitWindow::settle();
    auto* dialog = qobject_cast<DialogTextInput*>(DialogHost::openHosts(&window.window).last()->card());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->field(), nullptr);
    EXPECT_EQ(dialog->field()->options().label, u"Titel"_s);
    EXPECT_TRUE(dialog->field()->editor()->hasFocus());
    // Typed without a click first: the field already has the focus, and the text goes behind the
    // initial "Befund".
    QTest::keyClicks(dialog->field()->editor(), u"bericht"_s);
    dialog->primaryButton()->button()->click();
    QCoro::waitFor(std::move(shown));
    // One entry with the joined text, so saving happened once and with the current content, not
    // the initial one.
    EXPECT_EQ(saved, std::vector<QString>{u"Befundbericht"_s});
}
