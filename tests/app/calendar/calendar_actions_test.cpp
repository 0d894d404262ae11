// The calendar's appointment actions over the embedded backend: guards, status, cancelling, bulk
// completion, moves and resizes, blockers, booking from a slot and the change e-mails.
#include <gtest/gtest.h>

#include "app/data/services/mail/mail_failure.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/main/help_tab_request.h"
#include "tests/app/calendar/calendar_view_model_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using calendar_test::CalendarViewModelWorld;
using scheduling_test::wall;

namespace {

// Anna works Monday to Friday 08:00-16:00; Vera Brandt (with an e-mail address) has appointments with her.
// "Now" is Thursday 15 May 2025, 12:00.
struct ActionWorld : CalendarViewModelWorld {
    // Created with the world, before a test adds its appointments, and not visible to the view
    // model until open() has loaded the rows.
    qint64 anna = addTherapist("Anna");
    qint64 vera = addPatient("Brandt", "vera@example.org");
    // Empty until open() is called. As the last member it is destroyed first, while the world it
    // works on still exists.
    std::unique_ptr<CalendarViewModel> viewModel;

    // To be called once the test's rows are added: it loads them, sets the office access and only
    // then builds the view model. Toasts from this start are cleared, so that tests can compare
    // the complete list.
    void open()
    {
        load();
        setOffice();
        viewModel = makeViewModel();
        toasts->shown.clear();
    }

    // The status in the local rows, which changes at once on a tap. remoteStatus() reads the
    // backend instead, and comparing the two shows whether a write arrived or was taken back.
    QString status(qint64 id) { return local(id).status; }
    // Takes the therapist from the view model's own columns, as a click in the calendar would, and
    // throws if there is no such column.
    Therapist column(qint64 id)
    {
        for (const Therapist& therapist : viewModel->state().therapists) {
            if (therapist.id == id)
                return therapist;
        }
        throw std::runtime_error("no such column");
    }
    QString remoteStatus(qint64 id) { return QString::fromStdString(remote(id)["status"].get<std::string>()); }

    // Marks a prescription as billed by adding an issued invoice for it, then lets the listeners
    // catch up. The invoice id is fixed at 1, so it is meant for one call per world.
    void bill(qint64 prescription)
    {
        Invoice invoice;
        invoice.id = 1;
        invoice.prescriptionId = prescription;
        invoice.status = u"issued"_s;
        invoices.add({invoice});
        settle();
    }
};

// The day after the world's "now" and inside Anna's working hours, so neither the past nor the
// working time gets in the way of a test.
const DateTime kFridayTen = DateTime::local(2025, 5, 16, 10);

} // namespace

TEST(CalendarActionsTz, GuardsRefuseAMoveInOrderAndChangeNothing)
{
    struct Case {
        const char* name;
        bool noRight;
        bool billed;
        const char* status;
        const char* want;
    };
    // The first case has all three obstacles, the second two and the third one. The single toast
    // therefore shows which guard comes first: the right, then the invoice, then the status.
    const Case cases[] = {
        {"no right first", true, true, "completed", "blocked: Keine Berechtigung"},
        {"then billed", false, true, "completed",
         "blocked: Das Rezept wurde bereits abgerechnet – der Termin kann nicht mehr geändert werden."},
        {"then concluded", false, false, "completed", "blocked: Termine mit Status \"Stattgefunden\" können nicht verschoben werden."},
        {"late cancellation", false, false, "canceledLate",
         "blocked: Termine mit Status \"Zu spät abgesagt\" können nicht verschoben werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionWorld world;
        const qint64 prescription = world.addPrescription(world.vera, 10);
        const qint64 id = world.addAppointment(world.vera, world.anna, kFridayTen, 30, c.status, prescription);
        world.open();
        if (c.billed)
            world.bill(prescription);
        // The text set here is the reason the toast shows after "blocked: ".
        if (c.noRight)
            world.timeChangeBlock = u"Keine Berechtigung"_s;
        // A move and a resize go through the same guards, so each case expects the same message
        // twice.
        world.run(world.viewModel->rescheduleAppointment(world.details(id), kFridayTen.add(2h), world.details(id).therapist));
        world.run(world.viewModel->resizeAppointment(world.details(id), kFridayTen, kFridayTen.add(1h)));
        EXPECT_EQ(world.toasts->shown, (std::vector<QString>{QString::fromUtf8(c.want), QString::fromUtf8(c.want)}));
        EXPECT_EQ(wall(world.local(id).start), wall(kFridayTen));
        // The refusal comes before any write: the appointment table receives no request at all.
        EXPECT_TRUE(world.requestsTo(u"appointment"_s).empty());
    }
}

TEST(CalendarActionsTz, TheStatusCircleCompletesOptimisticallyAndAsksForANoShow)
{
    ActionWorld world;
    const qint64 planned = world.addAppointment(world.vera, world.anna, kFridayTen);
    const qint64 done = world.addAppointment(world.vera, world.anna, kFridayTen.add(1h), 30, "completed");
    world.open();

    // From planned the circle goes to completed without asking. No status answer is queued at this
    // point, and the list of shown dialogs checked further down contains only the later question.
    world.viewModel->cycleAppointmentStatus(world.details(planned));
    world.settle();
    EXPECT_EQ(world.status(planned), u"completed"_s);
    EXPECT_EQ(world.remoteStatus(planned), u"completed"_s);
    EXPECT_TRUE(world.calendar->statusBusyAppointmentIds.value().isEmpty()) << "the busy mark is cleared after";
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Status erfolgreich geändert."_s});

    // From completed the next step is a no-show, which needs a dialog. The reason is given with
    // spaces around it to show that it is trimmed before it is stored.
    world.dialogs->statusAnswers.push_back(CalendarDialogs::StatusChoice{AppointmentStatus::didNotShowUp, u"  krank "_s});
    world.viewModel->cycleAppointmentStatus(world.details(done));
    world.settle();
    EXPECT_EQ(world.dialogs->shown, QStringList{u"status: Nicht erschienen"_s});
    EXPECT_EQ(world.remoteStatus(done), u"didNotShowUp"_s);
    EXPECT_EQ(world.local(done).statusReason, std::optional<QString>(u"krank"_s));
}

TEST(CalendarActionsTz, AFailedStatusWriteRestoresTheRow)
{
    ActionWorld world;
    const qint64 id = world.addAppointment(world.vera, world.anna, kFridayTen);
    world.open();
    // Set after open(), so that the one failure hits the status write and not the loading of the
    // appointments.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
    world.viewModel->cycleAppointmentStatus(world.details(id));
    world.settle();
    EXPECT_EQ(world.status(id), u"planned"_s);
    // The success message is shown together with the optimistic change, before the backend
    // answers, so the error can only follow it. The row goes back to planned and its busy mark is
    // removed.
    EXPECT_EQ(world.toasts->shown,
              (std::vector<QString>{u"info: Status erfolgreich geändert."_s, u"error: Status konnte nicht geändert werden."_s}));
    EXPECT_TRUE(world.calendar->statusBusyAppointmentIds.value().isEmpty());
}

// Leaving the cancelled group through the circle asks the same as the status dialog.
TEST(CalendarActionsTz, ReactivatingACancelledAppointmentNeedsTheRightAndAPlaceOnThePrescription)
{
    struct Case {
        const char* name;
        int numberOfAppointments;
        bool noRight;
        const char* wantStatus;
        const char* wantToast;
    };
    // One planned appointment already takes a place, and the cancelled one takes none. With a size
    // of 1 the prescription is full, with 2 one place is left, and 0 means no limit. The last case
    // has a free place, so only the missing right can stop it.
    const Case cases[] = {
        {"full prescription", 1, false, "canceledLate",
         "blocked: Das Rezept ist bereits voll — der abgesagte Termin kann nicht reaktiviert werden."},
        {"number 0: no limit", 0, false, "planned", "info: Status erfolgreich geändert."},
        {"free place", 2, false, "planned", "info: Status erfolgreich geändert."},
        {"without the right", 2, true, "canceledLate", "blocked: Keine Berechtigung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionWorld world;
        const qint64 prescription = world.addPrescription(world.vera, c.numberOfAppointments);
        world.addAppointment(world.vera, world.anna, kFridayTen, 30, "planned", prescription);
        const qint64 cancelled = world.addAppointment(world.vera, world.anna, kFridayTen.add(1h), 30, "canceledLate", prescription);
        world.open();
        if (c.noRight)
            world.timeChangeBlock = u"Keine Berechtigung"_s;
        world.viewModel->cycleAppointmentStatus(world.details(cancelled));
        world.settle();
        // Read from the backend: a refused reactivation leaves "canceledLate", an accepted one
        // leads back to "planned" and not straight to "completed".
        EXPECT_EQ(world.remoteStatus(cancelled), QString::fromUtf8(c.wantStatus));
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{QString::fromUtf8(c.wantToast)});
    }
}

TEST(CalendarActionsTz, ASecondTapOnTheDaysLastPastPlannedAppointmentOffersTheBulkHint)
{
    ActionWorld world;
    // All three end before noon and are still planned, so they are the ones the day's bulk
    // completion would cover.
    const qint64 first = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 15, 8));
    const qint64 second = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 15, 9));
    const qint64 third = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 15, 10));
    world.open();
    world.viewModel->cycleAppointmentStatus(world.details(first));
    world.settle();
    // The clock counts in microseconds: 10'000'000 are ten seconds, inside the 45 seconds in which
    // two taps belong together.
    world.now.advanceMicros(10'000'000);
    world.viewModel->cycleAppointmentStatus(world.details(second));
    world.settle();
    EXPECT_FALSE(world.calendar->bulkStatusHintDay.value()) << "another past planned one remains";
    // Now nothing planned remains in the day's past, but 50 seconds have gone by, so this tap
    // counts as a first one again and gives no hint.
    world.now.advanceMicros(50'000'000);
    world.viewModel->cycleAppointmentStatus(world.details(third));
    world.settle();
    EXPECT_FALSE(world.calendar->bulkStatusHintDay.value()) << "more than 45 seconds later the count restarts";
    world.dialogs->statusAnswers.push_back(std::nullopt);
    // Puts the third one back to planned without using the circle, so it is once more the last
    // open appointment of the day.
    Appointment back = world.local(third).copyWith({.status = u"planned"_s});
    world.run(world.entities.update(back));
    world.settle();
    world.now.advanceMicros(10'000'000);
    // Ten seconds after the previous tap, and no planned one is left behind it: both conditions
    // hold, and the hint appears for this day.
    world.viewModel->cycleAppointmentStatus(world.details(third));
    world.settle();
    EXPECT_EQ(world.calendar->bulkStatusHintDay.value(), std::optional<QDate>(QDate(2025, 5, 15)));
}

TEST(CalendarActionsTz, MovesUndoAndRefusals)
{
    ActionWorld world;
    // The half hour from 8:00 to 8:30 is the one being moved. Of the other two, one blocks Anna
    // from 9:00 to 9:30 and the other keeps Vera with Ben from 14:00 to 14:30.
    const qint64 id = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 16, 8));
    world.addAppointment(world.addPatient("Kurz"), world.anna, DateTime::local(2025, 5, 16, 9));
    world.addAppointment(world.vera, world.addTherapist("Ben"), DateTime::local(2025, 5, 16, 14));
    world.open();

    // 9:15 to 9:45 overlaps Anna's appointment from 9:00 to 9:30, so the move is refused because
    // of the therapist.
    world.run(world.viewModel->rescheduleAppointment(world.details(id), DateTime::local(2025, 5, 16, 9, 15), world.details(id).therapist));
    EXPECT_EQ(world.toasts->shown,
              std::vector<QString>{u"error: Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten."_s});
    // The target at 11:00 is free for both, so the injected failure is the only reason this move
    // cannot succeed. Its text is appended to the error message.
    world.controls.failNext(1, BackendError(u"Zeitüberschreitung"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
    world.run(world.viewModel->rescheduleAppointment(world.details(id), DateTime::local(2025, 5, 16, 11), world.details(id).therapist));
    EXPECT_EQ(world.toasts->shown.back(), u"error: Fehler beim Verschieben des Termins: Zeitüberschreitung"_s);
    EXPECT_EQ(wall(DateTime::parse(QString::fromStdString(world.remote(id)["start"].get<std::string>()))),
              wall(DateTime::local(2025, 5, 16, 8)))
        << "nothing changed";
    EXPECT_EQ(wall(world.local(id).start), wall(DateTime::local(2025, 5, 16, 8)));

    // Anna is free from 14:15 to 14:45, but the patient sits with Ben until 14:30. The check has
    // to look at the patient's appointments with other therapists too.
    world.run(world.viewModel->rescheduleAppointment(world.details(id), DateTime::local(2025, 5, 16, 14, 15), world.details(id).therapist));
    EXPECT_EQ(world.toasts->shown.back(),
              u"error: Der Patient hat zu dieser Zeit bereits einen Termin — auch bei einem anderen Therapeuten."_s);

    world.toasts->shown.clear();
    world.run(world.viewModel->rescheduleAppointment(world.details(id), DateTime::local(2025, 5, 16, 13), world.details(id).therapist));
    world.settle();
    EXPECT_EQ(wall(world.local(id).start), wall(DateTime::local(2025, 5, 16, 13)));
    // A move shifts the end along with the start, so the half hour keeps its length.
    EXPECT_EQ(wall(world.local(id).end), wall(DateTime::local(2025, 5, 16, 13, 30)));
    EXPECT_EQ(world.toasts->shown,
              std::vector<QString>{u"action: Termin verschoben.\nKeine E-Mail an den Patienten vorbereitet: "_s + kNoMailServer})
        << "the embedded backend prepares no e-mail, and the user reads why";
    // The request for a change e-mail is sent once even here; its outcome decides the toast's text
    // and whether it offers "Zur E-Mail".
    EXPECT_EQ(world.changeMailRequests(), 1);
    ASSERT_TRUE(world.toasts->lastActions.count(u"Rückgängig"_s));
    EXPECT_FALSE(world.toasts->lastActions.count(u"Zur E-Mail"_s));
    // Undo goes back to 8:00, where the appointment was before the successful move, not to one of
    // the refused targets.
    world.toasts->lastActions[u"Rückgängig"_s]();
    world.settle();
    EXPECT_EQ(wall(world.local(id).start), wall(DateTime::local(2025, 5, 16, 8)));
    EXPECT_EQ(world.toasts->shown.size(), 1u) << "the undo toast names only a prepared e-mail";
}

TEST(CalendarActionsTz, APreparedChangeMailIsNamedWithItsButton)
{
    ActionWorld world;
    // Replaces the answer that makes the embedded backend prepare no e-mail: with a success the
    // toasts name the waiting message.
    world.backend.registerServerFunction(u"send_appointment_change_emails"_s,
                                         [](FunctionContext&, const Row&) { return FunctionResponse{200, Row{{"ok", true}}}; });
    const qint64 moved = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 16, 8));
    const qint64 cancelled = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 16, 10));
    world.open();
    world.run(world.viewModel->rescheduleAppointment(world.details(moved), DateTime::local(2025, 5, 16, 13), world.details(moved).therapist));
    world.viewModel->cancelAppointment(world.details(cancelled));
    world.settle();
    EXPECT_EQ(world.toasts->shown,
              (std::vector<QString>{u"action: Termin verschoben. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s,
                                    u"action: Termin abgesagt. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."_s}));
    // The move and the cancellation each send their own request rather than sharing one.
    EXPECT_EQ(world.changeMailRequests(), 2) << "one request per flush";
    EXPECT_TRUE(world.flags->heldMailTriggeredByUser->value());

    ASSERT_TRUE(world.toasts->lastActions.count(u"Zur E-Mail"_s));
    // Stands in for an open quick view. It removes itself when called, and the count shows that
    // the button closes it exactly once.
    int closed = 0;
    world.session->setActiveQuickViewCloser([&] {
        ++closed;
        world.session->clearActiveQuickViewCloser();
    });
    // The button does three things that are checked next: it closes the quick view, goes to the
    // communication page and leaves a request for the tab to open there.
    world.toasts->lastActions[u"Zur E-Mail"_s]();
    world.settle();
    EXPECT_EQ(closed, 1);
    ASSERT_FALSE(world.routes.empty());
    EXPECT_EQ(world.routes.back().name, CommunicationRoute().name);
    ASSERT_TRUE(HelpTabRequest::pending().value());
    // The pending request is reached through static functions, not through this world, so it would
    // still be set in later tests if it stayed.
    HelpTabRequest::clear();
}

TEST(CalendarActionsTz, ACancellationWithoutAMailServerSaysWhyNoMailWaits)
{
    ActionWorld world;
    const qint64 id = world.addAppointment(world.vera, world.anna, kFridayTen);
    world.open();
    // Cancelling from the calendar records the patient as the one who cancelled, unlike the
    // office's bulk cancellation in the absence flow.
    world.viewModel->cancelAppointment(world.details(id));
    world.settle();
    EXPECT_EQ(world.remoteStatus(id), u"canceledByPatient"_s);
    EXPECT_EQ(world.changeMailRequests(), 1);
    // The appointment is cancelled all the same; only the kind of toast changes to a warning, with
    // the reason why no e-mail waits.
    EXPECT_EQ(world.toasts->shown,
              std::vector<QString>{u"warning: Termin abgesagt.\nKeine E-Mail an den Patienten vorbereitet: "_s + kNoMailServer});
}

TEST(CalendarActionsTz, CancellingWithoutAnEMailOrAfterTheEndAsksForNone)
{
    struct Case {
        const char* name;
        const char* email;
        DateTime start;
    };
    // The first two lack a usable address, and spaces alone count as none. The third has a valid
    // address, but its appointment ended at 9:30, before the world's noon, so there is nothing
    // left to tell the patient.
    const Case cases[] = {
        {"no address", nullptr, kFridayTen},
        {"blank address", "  ", kFridayTen},
        {"already over", "vera@example.org", DateTime::local(2025, 5, 15, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionWorld world;
        const qint64 id = world.addAppointment(world.addPatient("Ohne", c.email), world.anna, c.start);
        world.open();
        world.viewModel->cancelAppointment(world.details(id));
        world.settle();
        EXPECT_EQ(world.remoteStatus(id), u"canceledByPatient"_s);
        // A plain message without a reason: no e-mail was wanted here, so its absence is not
        // reported as a problem.
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Termin abgesagt."_s});
        EXPECT_EQ(world.changeMailRequests(), 0);
        EXPECT_FALSE(world.flags->heldMailTriggeredByUser->value());
    }
}

TEST(CalendarActionsTz, ResizesStayInsideTheWorkingDay)
{
    ActionWorld world;
    const qint64 id = world.addAppointment(world.vera, world.anna, kFridayTen);
    world.open();
    // A copy with the original times from 10:00 to 10:30. It stays valid for the later calls
    // because the attempts before the last one write nothing.
    const AppointmentWithDetails item = world.details(id);
    world.run(world.viewModel->resizeAppointment(item, item.appointment.start, item.appointment.end));
    world.run(world.viewModel->resizeAppointment(item, kFridayTen, kFridayTen));
    EXPECT_TRUE(world.toasts->shown.empty()) << "same times or no length: nothing";
    EXPECT_TRUE(world.requestsTo(u"appointment"_s).empty());

    // The end at 16:30 lies past Anna's working day, which ends at 16:00, so the resize is refused
    // although the start is still inside it.
    world.run(world.viewModel->resizeAppointment(item, DateTime::local(2025, 5, 16, 15, 30), DateTime::local(2025, 5, 16, 16, 30)));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"blocked: Termindauer: Keine Arbeitszeit"_s});
    world.run(world.viewModel->resizeAppointment(item, kFridayTen, kFridayTen.add(1h)));
    world.settle();
    EXPECT_EQ(world.toasts->shown.back(), u"action: Termindauer angepasst."_s);
    EXPECT_EQ(wall(world.local(id).end), wall(kFridayTen.add(1h)));
    // Undo restores the old end at 10:30, half an hour after the start.
    world.toasts->lastActions[u"Rückgängig"_s]();
    world.settle();
    EXPECT_EQ(wall(world.local(id).end), wall(kFridayTen.add(30min)));
    EXPECT_EQ(world.changeMailRequests(), 0) << "resizing prepares no e-mail";
}

// The toast sits on the window and outlives a calendar that is rebuilt meanwhile.
TEST(CalendarActionsTz, AnUndoButtonOfAGoneCalendarDoesNothing)
{
    struct Case {
        const char* name;
        bool resize;
    };
    const Case cases[] = {{"move", false}, {"resize", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionWorld world;
        const qint64 id = world.addAppointment(world.vera, world.anna, kFridayTen);
        world.open();
        // Holds the times before the change, which both kinds of change start from.
        const AppointmentWithDetails item = world.details(id);
        if (c.resize)
            world.run(world.viewModel->resizeAppointment(item, kFridayTen, kFridayTen.add(1h)));
        else
            world.run(world.viewModel->rescheduleAppointment(item, DateTime::local(2025, 5, 16, 13), item.therapist));
        world.settle();
        ASSERT_TRUE(world.toasts->lastActions.count(u"Rückgängig"_s));
        // The function is copied out, as the button keeps it while the calendar goes away.
        const std::function<void()> undo = world.toasts->lastActions[u"Rückgängig"_s];
        const Appointment changed = world.local(id);
        // Counted after the first change has settled, so that any further request can only come
        // from the undo.
        const std::size_t requests = world.requestsTo(u"appointment"_s).size();

        // The view model is destroyed while its undo is still held. Calling it then must neither
        // reach into the destroyed object nor send a write.
        world.viewModel.reset();
        undo();
        world.settle();
        EXPECT_EQ(world.requestsTo(u"appointment"_s).size(), requests);
        EXPECT_EQ(wall(world.local(id).start), wall(changed.start));
        EXPECT_EQ(wall(world.local(id).end), wall(changed.end));
    }
}

// Faulty reading mended: one update per target, and only the failed ones are taken back and counted.
TEST(CalendarActionsTz, BulkCompletionCountsAndRevertsOnlyTheFailedRows)
{
    ActionWorld world;
    const qint64 billedPrescription = world.addPrescription(world.vera, 10);
    std::vector<qint64> targets;
    // These three have ended by noon and are the only ones the bulk completion may touch.
    for (int hour : {8, 9, 10})
        targets.push_back(world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 15, hour)));
    // Past and planned like the targets, but its prescription is billed below, which has to keep
    // it out.
    const qint64 billed = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 15, 7), 30, "planned", billedPrescription);
    // Runs from 11:45 to 12:15 and is not over at noon. Having started is not enough; the end has
    // to lie in the past.
    const qint64 unfinished = world.addAppointment(world.vera, world.anna, DateTime::local(2025, 5, 15, 11, 45));
    world.open();
    world.bill(billedPrescription);
    // One of the three updates fails. Had they been sent as a single request, all three would have
    // been lost.
    world.controls.failNext(1, BackendError(u"offline"_s), RequestMatch{RequestKind::Table, u"appointment"_s});
    world.run(world.viewModel->markAllAppointmentsCompletedForDay(DateTime::local(2025, 5, 15)));
    world.settle();
    EXPECT_EQ(world.toasts->shown, (std::vector<QString>{u"info: 2 Termine als stattgefunden markiert."_s,
                                                         u"error: 1 Termin konnte nicht aktualisiert werden."_s}));
    // Which of the three fails is left open. Each local row must equal its stored one, so the
    // failed one was taken back and the other two were kept.
    for (const qint64 id : targets)
        EXPECT_EQ(world.status(id), world.remoteStatus(id)) << "local rows equal the backend's";
    EXPECT_EQ(world.status(billed), u"planned"_s);
    EXPECT_EQ(world.status(unfinished), u"planned"_s);
    // Using the bulk action also marks its hint as seen.
    EXPECT_TRUE(world.hints->hasSeen(u"day_head_bulk_status"_s));
    EXPECT_TRUE(world.calendar->statusBusyAppointmentIds.value().isEmpty());

    world.toasts->shown.clear();
    // The day before has no appointments, so the user gets a message instead of silence.
    world.run(world.viewModel->markAllAppointmentsCompletedForDay(DateTime::local(2025, 5, 14)));
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Keine geplanten Termine an diesem Tag."_s});
}

TEST(CalendarActionsTz, BlockersAreCreatedOpenedAndDeleted)
{
    ActionWorld world;
    world.open();
    const Therapist anna = world.column(world.anna);
    world.dialogs->labelAnswers.push_back(u"  Fortbildung  "_s);
    // Blocks 10:00 to 10:45 for Anna; the label is asked for first and stored without its
    // surrounding spaces.
    world.run(world.viewModel->createBlockerForSlot(kFridayTen, anna, 45));
    world.settle();
    EXPECT_EQ(world.toasts->shown, std::vector<QString>{u"info: Freier Termin erstellt."_s});
    // Read from the backend, because the call does not hand back the new id. A blocker is an
    // appointment row without patient and prescription.
    const std::vector<Row> rows = world.run(world.service.from(u"appointment"_s).select().list());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["blocker"], true);
    EXPECT_TRUE(rows[0]["patient_id"].is_null());
    EXPECT_TRUE(rows[0]["prescription_id"].is_null());
    const qint64 id = rows[0]["id"].get<qint64>();
    EXPECT_EQ(world.local(id).note, std::optional<QString>(u"Fortbildung"_s));

    world.dialogs->labelAnswers.push_back(u"Doppelt"_s);
    // 10:15 to 10:45 lies inside the first blocker, so the write is refused. The label had already
    // been asked for by then.
    world.run(world.viewModel->createBlockerForSlot(kFridayTen.add(15min), anna, 30));
    EXPECT_EQ(world.toasts->shown.back(),
              u"error: Freier Termin konnte nicht erstellt werden — der Zeitraum ist möglicherweise bereits belegt."_s);

    // The answer true stands for deleting the blocker from its dialog.
    world.dialogs->blockerAnswers.push_back(true);
    world.viewModel->openAppointment(world.details(id));
    world.settle();
    // Two label questions and then the blocker's own dialog. Opening a blocker leads there and not
    // to the detail page, which is why no route is recorded.
    ASSERT_EQ(world.dialogs->shown.size(), 3);
    EXPECT_TRUE(world.dialogs->shown[2].startsWith(u"blocker: "_s));
    EXPECT_EQ(world.toasts->shown.back(), u"info: Freier Termin gelöscht."_s);
    // Deleting only sets a flag; the row itself stays in the backend.
    EXPECT_EQ(world.remote(id)["deleted"], true);
    EXPECT_TRUE(world.routes.empty());
}

TEST(CalendarActionsTz, OpeningAndBookingNavigate)
{
    ActionWorld world;
    const qint64 ben = world.addTherapist("Ben");
    const qint64 id = world.addAppointment(world.vera, world.anna, kFridayTen);
    world.open();
    world.viewModel->openAppointment(world.details(id));
    ASSERT_EQ(world.routes.size(), 1u);
    EXPECT_EQ(world.routes[0].name, AppointmentDetailRoute(AppointmentDetailRouteArgs{}).name);

    // Both columns are read while the office access is still active, before the switch to Anna's
    // own access below.
    const Therapist annaRow = world.column(world.anna);
    const Therapist benRow = world.column(ben);
    // The slot's time, length and therapist travel along as route arguments, so the booking starts
    // with them already chosen. The office may book for any column without being asked.
    world.viewModel->openPatientSelectionForSlot(kFridayTen, annaRow, 45);
    ASSERT_EQ(world.routes.size(), 2u);
    const auto* args = world.routes[1].argsAs<PatientSelectionRouteArgs>();
    ASSERT_TRUE(args);
    EXPECT_EQ(args->preSelectedDateTime, std::optional<DateTime>(kFridayTen));
    EXPECT_EQ(args->preSelectedDurationMinutes, std::optional<int>(45));
    EXPECT_EQ(args->preSelectedTherapistId, std::optional<qint64>(world.anna));
    // Remembers that the booking began at a calendar slot, before a patient has been chosen.
    EXPECT_EQ(world.tracking->pendingAppointmentSource, std::optional<QString>(u"calendar_slot"_s));

    // From here on Anna is the one logged in, so a slot in Ben's column belongs to another
    // therapist and needs a confirmation.
    world.useTherapistAccess(world.anna);
    // The first attempt is declined and must not navigate; the second is confirmed and adds the
    // third route.
    world.dialogs->confirmAnswers = {false, true};
    world.viewModel->openPatientSelectionForSlot(kFridayTen, benRow, 30);
    world.settle();
    EXPECT_EQ(world.routes.size(), 2u) << "cancelled";
    world.viewModel->openPatientSelectionForSlot(kFridayTen, benRow, 30);
    world.settle();
    EXPECT_EQ(world.routes.size(), 3u);
    EXPECT_EQ(world.dialogs->shown.back(),
              u"confirm: Anderer Therapeut | Du bist als anderer Therapeut eingeloggt. Möchtest du trotzdem einen Termin für "_s +
                  benRow.formattedName() + u" anlegen?"_s);
}
