// The calendar's small widgets around the tiles: the blocker label prompt, the day note editor, the quick
// view's list, hints, dialog and panel, the panel's place, and the cancel drop zone under a real drag.
#include <chrono>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_dialog.h"
#include "app/ui/office/screens/shared/appointment_quick_view_hints.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_list.h"
#include "app/ui/office/screens/calendar/appointment_quick_view_panel.h"
#include "app/ui/office/screens/calendar/calendar_blocker_label_dialog.h"
#include "app/ui/office/screens/calendar/slot_action_dialog.h"
#include "app/ui/office/screens/calendar/calendar_day_note_dialog.h"
#include "app/ui/office/screens/calendar/calendar_drop_zone.h"
#include "app/ui/office/screens/calendar/calendar_quick_view_overlay.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "platform/reactive/subjects.h"
#include "platform/time/fake_scheduler.h"
#include "tests/app/views/kit_support.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumrik::test::KitWindow;

namespace quick_view_widgets_test {

DateTime march(int day, int hour = 0, int minute = 0)
{
    return DateTime::local(2025, 3, day, hour, minute);
}

Therapist therapistNamed(qint64 id, const QString& first, const QString& last, int color = 0)
{
    Therapist therapist;
    therapist.id = id;
    therapist.firstName = first;
    therapist.lastName = last;
    therapist.color = color;
    return therapist;
}

// Lasts 30 minutes and belongs to prescription 7, the id the fixture gives its own prescription.
// status is the stored word, such as "canceledByPatient".
Appointment appointmentAt(qint64 id, qint64 therapist, const DateTime& start, const char* status = "planned",
                          bool deleted = false)
{
    Appointment appointment;
    appointment.id = id;
    appointment.therapistId = therapist;
    appointment.start = start;
    appointment.end = start.add(30min);
    appointment.status = QString::fromLatin1(status);
    appointment.deleted = deleted;
    appointment.prescriptionId = 7;
    return appointment;
}

// The card of the last open dialog over the window, as the type asked for; null when no dialog is
// open or the card is of another type, so callers assert on it before use.
template<class Card>
Card* openCard(QWidget& window)
{
    const QList<DialogHost*> hosts = DialogHost::openHosts(&window);
    return hosts.isEmpty() ? nullptr : qobject_cast<Card*>(hosts.last()->card());
}

// Anna's prescription of 1 March with three appointments (one cancelled, one deleted), the one of 5 March
// shown.
struct QuickViewFixture {
    // Fixed at noon on 20 March, so the fixture's own appointments, 5 to 12 March, all lie in the
    // past.
    FakeClock clock{march(20, 12).microsecondsSinceEpoch()};
    Therapist anna = therapistNamed(1, u"Anna"_s, u"Berg"_s, 3);
    Therapist ben = therapistNamed(2, u"Ben"_s, u"Ott"_s);
    PrescriptionWithDetails prescription;
    AppointmentWithDetails shown;

    // The appointments are given out of order (12, 5, 8, 9) so that the list has to sort them.
    // Index 1 is id 5, which is copied into shown: changing shown later leaves the prescription as
    // it is.
    QuickViewFixture()
    {
        prescription.prescription.id = 7;
        prescription.prescription.date = march(1);
        prescription.prescription.numberOfAppointments = 10;
        prescription.prescription.therapyType = u"physiotherapie"_s;
        prescription.appointments = {appointmentAt(12, 2, march(12, 9)), appointmentAt(5, 1, march(5, 9)),
                                     appointmentAt(8, 1, march(8, 9), "canceledByPatient"),
                                     appointmentAt(9, 1, march(9, 9), "planned", true)};
        shown.appointment = prescription.appointments[1];
        shown.therapist = anna;
        shown.patient.firstName = u"Erika"_s;
        // The trailing blank is needed: the dialog test expects the name as "Erika Muster" without
        // it.
        shown.patient.lastName = u"Muster "_s;
    }

    // Ben is left out of the therapists, though appointment 12 is his, so that a row without a
    // known therapist is covered.
    AppointmentQuickViewList::Values values() const { return {shown, prescription, {anna}}; }
};


// Each case drives the dialog as a coroutine: start it, let it show, fill in the field, click,
// then wait for the answer. An empty label is an answer with a value and cancelling gives none, so
// a caller can tell the two apart.
TEST(CalendarDialogWidgets, TheBlockerPromptAnswersTheLabelAsTyped)
{
    struct Case {
        const char* name;
        QString typed;
        bool create;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"empty label still creates", u""_s, true, u""_s},
        {"kept as typed, the caller trims", u"  Teamrunde "_s, true, u"  Teamrunde "_s},
        {"cancelled", u"Teamrunde"_s, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window(900, 700);
        window.show();
        const Therapist anna = therapistNamed(1, u"Anna"_s, u"Berg"_s);
        // A QCoro task starts running at the call, so the dialog is up once the window has
        // settled; the task is kept because it carries the answer.
        QCoro::Task<std::optional<QString>> answer = showBlockerLabelDialog(&window.window, anna, march(5, 9), march(5, 9, 30));
        KitWindow::settle();
        auto* frame = openCard<DialogAlertContent>(window.window);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), u"Freier Termin"_s);
        auto* content = frame->findChild<BlockerLabelDialogContent*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->labelField()->options().label, u"Beschriftung (optional)"_s);
        // Typed in the cancelled case too, to show that the text is dropped there.
        content->labelField()->controller().setText(c.typed);
        (c.create ? content->createButton() : content->cancelButton())->button()->click();
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), c.want);
    }
    EXPECT_EQ(slotDescription(therapistNamed(1, u"Anna"_s, u"Berg"_s), march(5, 9), march(5, 9, 30)),
              u"Anna Berg · 05.03.2025, 09:00 – 09:30 Uhr"_s);
}

TEST(CalendarDialogWidgets, TheDayNoteShowsTheHolidayFirstAndAnswersTheText)
{
    // A time of day is passed although the title has no place for it: 14:00 on 5 March must leave
    // just the date.
    EXPECT_EQ(dayNoteDialogTitle(march(5, 14)), u"Tagesnotiz 05.03.2025"_s);
    struct Case {
        const char* name;
        std::optional<QString> holiday;
        bool save;
        std::optional<QString> want;
    };
    const Case cases[] = {
        {"a holiday, saved", u"Karfreitag"_s, true, u"Praxis zu\n"_s},
        {"a normal day, saved empty", std::nullopt, true, u""_s},
        {"cancelled", std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitWindow window(900, 700);
        window.show();
        QCoro::Task<std::optional<QString>> answer = showDayNoteDialog(&window.window, march(5), u"alt"_s, c.holiday);
        KitWindow::settle();
        auto* frame = openCard<DialogAlertContent>(window.window);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), u"Tagesnotiz 05.03.2025"_s);
        auto* content = frame->findChild<DayNoteDialogContent*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->noteField()->toPlainText(), u"alt"_s);
        EXPECT_EQ(content->noteField()->placeholderText(), u"Tagesnotiz eingeben"_s);
        // The holiday's block exists only for a day that has one; it must then end above the
        // note's top edge.
        if (c.holiday) {
            ASSERT_NE(content->holidayBlock(), nullptr);
            EXPECT_LT(content->holidayBlock()->geometry().bottom(), content->noteField()->geometry().top());
        } else {
            EXPECT_EQ(content->holidayBlock(), nullptr);
        }
        // Cancelling has no wanted text, so "verworfen" is typed as a marker that must not come
        // back. In the first case the newline at the end shows that the note is returned
        // untrimmed.
        content->noteField()->setPlainText(c.want.value_or(u"verworfen"_s));
        (c.save ? content->saveButton() : content->cancelButton())->button()->click();
        EXPECT_EQ(QCoro::waitFor(std::move(answer)), c.want);
    }
}

TEST(QuickViewList, SummaryLineCountsTheAppointmentsNotCancelled)
{
    struct Case {
        const char* name;
        std::optional<qint64> number;
        bool dated;
        int listed;
        int cancelled;
        QString want;
    };
    // The count is listed less cancelled, 11 − 2 = 9, and that part is left out when the
    // prescribed number is 0 or missing. Without a date the line starts at the therapy type, which
    // no case sets: its default is what shows.
    const Case cases[] = {
        {"eleven listed, two cancelled", 10, true, 11, 2, u"Rezept vom 01.03.2025 · Physiotherapie · 9 von 10 Terminen"_s},
        {"number 0: no count", 0, true, 3, 0, u"Rezept vom 01.03.2025 · Physiotherapie"_s},
        {"no number", std::nullopt, true, 3, 1, u"Rezept vom 01.03.2025 · Physiotherapie"_s},
        {"no date", 4, false, 2, 0, u"Physiotherapie · 2 von 4 Terminen"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrescriptionWithDetails prescription;
        prescription.prescription.numberOfAppointments = c.number;
        if (c.dated)
            prescription.prescription.date = march(1);
        // The first rows, as many as the case cancels, get "canceledLate" and the rest
        // "completed", on successive days from 2 March; with 11 rows the last is on the 12th.
        for (int i = 0; i < c.listed; ++i)
            prescription.appointments.push_back(
                appointmentAt(i + 1, 1, march(2 + i, 9), i < c.cancelled ? "canceledLate" : "completed"));
        EXPECT_EQ(AppointmentQuickViewList::summaryLine(prescription), c.want);
    }
}

TEST(QuickViewList, RowsInStartOrderOpenOrChangeTheirAppointment)
{
    QuickViewFixture fixture;
    QStringList calls;
    KitWindow window(500, 400);
    auto* list = window.add(new AppointmentQuickViewList(
        fixture.values(),
        {.open = [&](const AppointmentWithDetails& d) { calls << u"open %1 %2"_s.arg(*d.appointment.id).arg(d.therapist.firstName); },
         .status = [&](const AppointmentWithDetails& d) { calls << u"status %1"_s.arg(*d.appointment.id); },
         .beforeOpen = [&] { calls << u"before"_s; }},
        fixture.clock));
    window.show();

    const auto& rows = list->rows();
    // Sorted by start the rows are 5, 8 and 12, so row 0 is the shown one, row 1 the cancelled one
    // and row 2 Ben's.
    ASSERT_EQ(rows.size(), 3u) << "the deleted one is left out";
    EXPECT_EQ(rows[0].when, u"05.03.2025 09:00"_s);
    EXPECT_TRUE(rows[0].current);
    EXPECT_TRUE(rows[1].cancelled);
    EXPECT_FALSE(rows[2].current);
    EXPECT_EQ(rows[0].therapistName, std::optional<QString>(u"Anna Berg"_s));
    EXPECT_EQ(rows[0].therapistColor, QColor(0x46, 0x64, 0x95)) << "the darker palette";
    EXPECT_EQ(rows[2].therapistName, std::nullopt) << "Ben is not in the therapists' list";

    // A tap on a row opens it after the before-open action; Ben's row carries the shown one's therapist.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(2).topLeft().toPoint() + QPoint(30, 6));
    // A click on the pill reports the status of row 1, id 8, and neither opens the row nor runs
    // beforeOpen: "before" stands in calls just once, from the click above.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->statusPillRect(1).center().toPoint());
    EXPECT_EQ(calls, (QStringList{u"before"_s, u"open 12 Anna"_s, u"status 8"_s}));

    // New values replace the rows at once; with none left the list still asks for height, because
    // a sentence takes their place.
    list->setValues({fixture.shown, PrescriptionWithDetails{}, {}});
    EXPECT_TRUE(list->rows().empty());
    EXPECT_GT(list->heightForWidth(300), 0) << "room for \"Keine Termine zu diesem Rezept.\"";
}

TEST(QuickViewHints, CriticalHintsComeFirstOnlyWhenBothKindsShow)
{
    struct Case {
        const char* name;
        bool homeVisit;
        bool anamnesisMissing;
        bool unsignedDocuments;
        QList<AppointmentIndicatorIcon> want;
    };
    using enum AppointmentIndicatorIcon;
    // anamnesis and documents are the critical kind, homeVisit the normal one. With both kinds
    // present homeVisit goes last; with one kind there is nothing to reorder.
    const Case cases[] = {
        {"normal, critical, critical", true, true, true, {anamnesis, documents, homeVisit}},
        {"only critical", false, true, true, {anamnesis, documents}},
        {"only normal", true, false, false, {homeVisit}},
    };
    QuickViewFixture fixture;
    const IndicatorMoment now(fixture.clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that no flag carries over to the next. Its times move to
        // 21 March, after the clock's noon of the 20th, so the appointment is still to come.
        AppointmentWithDetails details = fixture.shown;
        details.appointment.start = march(21, 9);
        details.appointment.end = march(21, 9, 30);
        details.appointment.homeVisit = c.homeVisit;
        details.anamnesisMissing = c.anamnesisMissing;
        details.patientHasUnsignedDocuments = c.unsignedDocuments;
        QList<AppointmentIndicatorIcon> icons;
        for (const AppointmentIndicator& hint : AppointmentQuickViewHints::hintsFor(details, now))
            icons << hint.icon;
        EXPECT_EQ(icons, c.want);
    }
}

TEST(QuickViewHints, TheHeldMailHintOffersItsRelease)
{
    QuickViewFixture fixture;
    AppointmentWithDetails details = fixture.shown;
    details.appointment.start = march(21, 9);
    details.appointment.end = march(21, 9, 30);
    QStringList released;
    KitWindow window(500, 400);
    // Built before the mail flag is set: with nothing to say it has no hints and no button, and it
    // stays hidden even when the window is shown.
    auto* none = window.add(new AppointmentQuickViewHints(details, {}, {}, fixture.clock));
    EXPECT_TRUE(none->hints().isEmpty());
    EXPECT_EQ(none->releaseButton(), nullptr);

    details.hasHeldMail = true;
    auto* hints = window.add(new AppointmentQuickViewHints(
        details, {}, {.releaseMail = [&](const AppointmentWithDetails& d) { released << QString::number(*d.appointment.id); }},
        fixture.clock));
    window.show();
    EXPECT_FALSE(none->isVisible()) << "nothing shows without a hint";
    ASSERT_NE(hints->releaseButton(), nullptr);
    EXPECT_EQ(hints->releaseButton()->button()->text(), u"Zur Freigabe"_s);
    hints->releaseButton()->button()->click();
    EXPECT_EQ(released, QStringList{u"5"_s});
}

TEST(QuickViewDialog, FollowsThePrescriptionAndOpensTheShownAppointment)
{
    QuickViewFixture fixture;
    KitWindow window(1000, 800);
    window.show();
    // Starts without a value, so the dialog first shows what it was opened with; the first add()
    // replaces that.
    BehaviorSubject<PrescriptionWithDetails> live;
    QStringList opened;
    const auto open = [&](const AppointmentWithDetails& d) { opened << QString::number(*d.appointment.id); };

    QCoro::Task<void> shown = showAppointmentQuickViewDialog(&window.window, fixture.values(), live, open, {}, fixture.clock);
    KitWindow::settle();
    auto* frame = openCard<DialogAlertContent>(window.window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), u"Termine des Rezepts"_s);
    auto* content = frame->findChild<AppointmentQuickViewDialog*>();
    ASSERT_NE(content, nullptr);
    // Of the four appointments the cancelled 8 is taken off here: 12, 5 and the deleted 9 make 3.
    // The list leaves the deleted one out but keeps the cancelled one, so its rows and this count
    // follow different rules.
    EXPECT_EQ(content->shownSummary(), u"Rezept vom 01.03.2025 · Physiotherapie · 3 von 10 Terminen"_s);
    EXPECT_EQ(AppointmentQuickViewDialog::patientName(fixture.shown.patient), u"Erika Muster"_s);
    ASSERT_EQ(frame->outlinedButtons().size(), 1);
    EXPECT_EQ(frame->outlinedButtons()[0]->button()->text(), u"Schließen"_s);

    // A new value of the prescription replaces the one of the opening.
    PrescriptionWithDetails changed = fixture.prescription;
    changed.appointments.push_back(appointmentAt(20, 1, march(19, 9)));
    live.add(changed);
    KitWindow::settle();
    EXPECT_EQ(content->shownSummary(), u"Rezept vom 01.03.2025 · Physiotherapie · 4 von 10 Terminen"_s);
    // The rows are now 5, 8, 12 and 20, while the count above comes from 5, 9, 12 and 20: four
    // both times, but of different appointments.
    EXPECT_EQ(content->list()->rows().size(), 4u);

    EXPECT_EQ(frame->primaryButton()->button()->text(), u"Termin öffnen"_s);
    frame->primaryButton()->button()->click();
    // Waits until the dialog's coroutine has ended, so that the checks below see the state after
    // closing.
    QCoro::waitFor(std::move(shown));
    EXPECT_EQ(opened, QStringList{u"5"_s});
    EXPECT_TRUE(DialogHost::openHosts(&window.window).isEmpty());

    // Opening a row closes the dialog first.
    QCoro::Task<void> again = showAppointmentQuickViewDialog(&window.window, fixture.values(), live, open, {}, fixture.clock);
    KitWindow::settle();
    frame = openCard<DialogAlertContent>(window.window);
    ASSERT_NE(frame, nullptr);
    AppointmentQuickViewList* list = frame->findChild<AppointmentQuickViewDialog*>()->list();
    // Row 2 is id 12 whether the list holds the three rows of the opening or also 20, whose date
    // of 19 March puts it last.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(2).topLeft().toPoint() + QPoint(40, 6));
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(opened, (QStringList{u"5"_s, u"12"_s}));
}

TEST(QuickViewPanel, PrintingBlocksASecondPrint)
{
    QuickViewFixture fixture;
    QStringList calls;
    KitWindow window(600, 800);
    AppointmentQuickViewPanel::Values values{fixture.shown, fixture.prescription, {fixture.anna}, false, {}};
    auto* panel = window.add(new AppointmentQuickViewPanel(
        values,
        {.open = [&](const AppointmentWithDetails& d) { calls << u"open %1"_s.arg(*d.appointment.id); },
         .status = [&](const AppointmentWithDetails& d) { calls << u"status %1"_s.arg(*d.appointment.id); },
         .close = [&] { calls << u"close"_s; },
         .print = [&] { calls << u"print"_s; }},
        fixture.clock));
    window.show();
    EXPECT_EQ(panel->shownName(), u"Erika Muster"_s);
    EXPECT_EQ(panel->closeButton()->toolTip(), u"Schließen (Esc) · Pfeiltasten wechseln"_s);
    EXPECT_EQ(panel->printButton()->button()->text(), u"Termine drucken"_s);
    panel->printButton()->button()->click();

    // A running print is reported to the panel through this flag; the panel then renames and
    // disables its button. The click that follows must leave no second "print" in calls.
    values.printing = true;
    panel->setValues(values);
    KitWindow::settle();
    EXPECT_EQ(panel->printButton()->button()->text(), u"Druckt..."_s);
    EXPECT_FALSE(panel->printButton()->button()->isEnabled());
    QTest::mouseClick(panel->printButton()->button(), Qt::LeftButton);

    panel->statusButton()->button()->click();
    // Opening closes the panel first, so "close" stands before "open 5"; the status button reports
    // without closing.
    panel->openButton()->button()->click();
    EXPECT_EQ(calls, (QStringList{u"print"_s, u"status 5"_s, u"close"_s, u"open 5"_s}));
}

TEST(QuickViewPanel, LiesAwayFromWhereItWasOpened)
{
    struct Case {
        const char* name;
        std::optional<double> anchorX;
        int wantX;
    };
    // A calendar area of 1000 × 800 on a screen 1300 wide: the left edge from x 800 on.
    const Case cases[] = {
        {"opened in the right half: left", 1000, 4},
        {"opened in the left half: right", 300, 1000 - 400 - 4},
        {"no anchor: right", std::nullopt, 596},
        {"on the border: right", 800, 596},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is 400 wide, 40 % of the area's 1000, and keeps 4 pixels free at its side and
        // below: 800 − 4 = 796 high, at x = 4 or 1000 − 400 − 4 = 596. The anchor is measured on
        // the screen: an area of 1000 at the right end of 1300 starts at 300, so its middle is
        // 800. An anchor of exactly 800 still puts the panel right; 1000 puts it left.
        EXPECT_EQ(calendar_quick_view::panelRect(QSize(1000, 800), 1300, c.anchorX), QRect(c.wantX, 0, 400, 796));
    }
}

// A real drag through the calendar's drag controller: the zones slide in with it, light up under the
// pointer, and a drop on "Absagen" cancels while one on "Abbrechen" leaves the appointment alone.
TEST(CalendarDropZoneTest, CancelsOnlyOnAbsagen)
{
    FakeClock clock(march(20, 12).microsecondsSinceEpoch());
    FakeScheduler scheduler(clock);
    CalendarGlobals globals(clock);
    // Declared ahead of the window, so it is destroyed after the window and the zone in it, which
    // is attached to this controller.
    AppointmentDragController drag(globals, scheduler);
    QStringList cancelled;
    KitWindow window(800, 300);
    // The top margin of 200 keeps the zones in the lower part of the 300 high window, leaving room
    // above them where a drag can begin outside both.
    window.window.layout()->setContentsMargins(0, 200, 0, 0);
    auto* zone = window.add(new CalendarCancelDropZone(
        [&](const AppointmentWithDetails& d) { cancelled << QString::number(*d.appointment.id); }, globals, scheduler));
    zone->attach(&drag);
    window.show();
    EXPECT_EQ(zone->abortZone()->slideOffset(), -CalendarDropZone::kHeight) << "out of view without a drag";

    QuickViewFixture fixture;
    struct Case {
        const char* name;
        CalendarDropZone* target;
        QStringList want;
    };
    // The list of cancelled ids is not cleared between cases, so "Abbrechen" has to come first: it
    // expects an empty list, which would fail once "Absagen" had added "5".
    const Case cases[] = {
        {"Abbrechen", zone->abortZone(), {}},
        {"Absagen", zone->cancelZone(), {u"5"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF outside = window.window.mapToGlobal(QPointF(10, 10));
        drag.press(fixture.shown, QRectF(0, 0, 100, 40), QPointF(10, 10), outside);
        // The press has to be held this long to become a drag; after that the zones need their
        // slide time and one frame more to reach offset 0.
        scheduler.advance(AppointmentDragController::holdTime);
        ASSERT_TRUE(drag.dragging());
        scheduler.advance(CalendarDropZone::kSlideTime + TimedTransition::kFrame);
        EXPECT_EQ(c.target->slideOffset(), 0);
        EXPECT_FALSE(c.target->isActive());

        const QPointF over = c.target->mapToGlobal(QPointF(c.target->rect().center()));
        drag.move(over);
        scheduler.advance(CalendarDropZone::kColorTime + TimedTransition::kFrame);
        EXPECT_TRUE(c.target->isActive());
        // "Absagen" lights up in the error colour and "Abbrechen" in the primary one, both at
        // alpha 230 of 255. The comparison is exact, so the colour change must have finished,
        // hence kColorTime and a frame above.
        QColor accent = c.target == zone->cancelZone() ? ThemeHelpers::error() : ThemeHelpers::primaryColor();
        accent.setAlpha(230);
        EXPECT_EQ(c.target->background().rgba(), accent.rgba());

        drag.release(over);
        // Checked without advancing the scheduler: the zone is inactive and the callback has run
        // by the time release() returns.
        EXPECT_FALSE(c.target->isActive());
        EXPECT_EQ(cancelled, c.want);
        // Lets the zone slide out, so that the next case starts from the hidden position as the
        // first one did.
        scheduler.advance(CalendarDropZone::kSlideTime + TimedTransition::kFrame);
        EXPECT_EQ(c.target->slideOffset(), -CalendarDropZone::kHeight) << "slides out when the drag ends";
    }
}

} // namespace quick_view_widgets_test
