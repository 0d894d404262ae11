// Absences from a calendar slot: who may create or request them, the form's checks, and what becomes of
// the appointments an absence would strand.
#include <gtest/gtest.h>

#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "tests/app/calendar/calendar_view_model_world.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using calendar_test::CalendarViewModelWorld;

namespace {

// Midnight at the start of the day; the tests add hours to it to get times of day.
const DateTime kMonday = DateTime::local(2025, 5, 19);

// Anna with three appointments on Monday 19 May at 9, 10 and 11; Ben works too, and Cara, when asked, only
// until 10:00.
struct AbsenceWorld : CalendarViewModelWorld {
    // Member initialisers run in the order of declaration, after the base world is built and
    // before the constructor's body. The therapists and the patient therefore exist when the body
    // adds appointments for them.
    qint64 anna = addTherapist("Anna");
    qint64 ben = addTherapist("Ben");
    qint64 patient = addPatient();
    // Ids of Anna's appointments in the order 9, 10, 11 o'clock, not ids of therapists.
    std::vector<qint64> annas;
    // Stays 0 unless the world was built with Cara.
    qint64 cara = 0;

    explicit AbsenceWorld(bool withCara = false)
    {
        // Cara makes a second possible substitute, and her day ending at 10:00 leaves only the 9
        // o'clock appointment inside her hours.
        if (withCara)
            cara = addTherapist("Cara", "08:00:00", "10:00:00");
        for (int hour : {9, 10, 11})
            annas.push_back(addAppointment(patient, anna, kMonday.add(std::chrono::hours(hour))));
        // Comes after the rows are added. A test that later changes a row directly in the backend
        // has to call it again.
        load();
        setOffice();
    }

    // Reads the therapist from the first list the stream delivers. An unknown id throws, so a
    // wrong setup stops the test instead of running on with an empty therapist.
    Therapist row(qint64 id)
    {
        for (const TherapistWithDetails& entry : run(first(therapists->observeTherapistsWithDetails()))) {
            if (entry.therapist.id == id)
                return entry.therapist;
        }
        throw std::runtime_error("no such therapist");
    }

    // The window from 8:00 to 16:00 covers all three appointments. It is asked anew on each call,
    // so a second resolve() works with whatever the first one left behind.
    std::vector<AppointmentWithDetails> conflicts()
    {
        return run(reassignment->conflictsForAbsence(anna, kMonday.add(8h), kMonday.add(16h)));
    }

    // Runs the whole conflict flow against the answers queued in conflictDialogs. True means the
    // change that caused the conflicts may go ahead, false that it is dropped.
    bool resolve() { return run(resolveAppointmentConflictsFlow(screen.get(), conflicts(), row(anna), conflictFlow())); }

    std::vector<Row> absences() { return run(service.from(u"therapist_absence"_s).select().list()); }
    qint64 therapistOf(qint64 appointment) { return remote(appointment)["therapist_id"].get<qint64>(); }
};

} // namespace

TEST(CalendarAbsenceTz, WhoMayCreateOrRequestAnAbsenceFromASlot)
{
    // wantStatus carries two meanings: null expects no absence row at all, and an empty text
    // expects a row whose status is null.
    struct Case {
        const char* name;
        bool manager;
        bool ownAccess;
        const char* reason;
        const char* wantToast;
        const char* wantStatus; // none: no row
        const char* wantReason;
    };
    const Case cases[] = {
        {"a colleague without the right", false, false, "Urlaub",
         "blocked: Abwesenheiten für Kollegen anlegen — dafür fehlt dieser Rolle das Recht.", nullptr, nullptr},
        {"own access without the right: a request", false, true, "Urlaub",
         "info: Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag.", "requested", "Urlaub"},
        {"a manager, empty reason", true, false, "  ", "info: Abwesenheit erstellt.", "", "Sonstiges"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own world, since rights, queued answers and stored rows would
        // otherwise carry over.
        AbsenceWorld world;
        if (!c.manager)
            world.rights.clear();
        if (c.ownAccess)
            world.useTherapistAccess(world.anna);
        auto viewModel = world.makeViewModel();
        // Cleared after the view model is made, so that the comparison below sees only the
        // messages of this one action.
        world.toasts->shown.clear();
        // The answers are queued for every case, even where no dialog may open. The counts of
        // shown dialogs then prove that none was asked for.
        world.conflictDialogs->actions.push_back(AppointmentConflictAction::ignore);
        world.dialogs->absenceAnswers.push_back(
            CalendarDialogs::AbsenceInput{{kMonday.add(8h), kMonday.add(16h)}, QString::fromUtf8(c.reason)});
        viewModel->openAbsenceDialogForSlot(kMonday.add(8h), kMonday.add(16h), world.row(world.anna));
        // The call returns before its work is done; settle() lets the dialogs and the write finish
        // before anything is checked.
        world.settle();
        EXPECT_EQ(world.toasts->shown, std::vector<QString>{QString::fromUtf8(c.wantToast)});
        const std::vector<Row> rows = world.absences();
        if (!c.wantStatus) {
            EXPECT_TRUE(rows.empty());
            EXPECT_TRUE(world.dialogs->shown.isEmpty()) << "no form for a refused slot";
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        // A manager's absence has a null status, read here as an empty text, while a therapist's
        // own one is stored as "requested".
        EXPECT_EQ(QString::fromStdString(rows[0]["status"].is_null() ? "" : rows[0]["status"].get<std::string>()),
                  QString::fromUtf8(c.wantStatus));
        EXPECT_EQ(world.dialogs->shown,
                  QStringList{c.manager ? u"absence: Abwesenheit für "_s + world.row(world.anna).formattedName()
                                        : u"absence: Abwesenheit beantragen"_s});
        EXPECT_EQ(world.conflictDialogs->shown.size(), c.manager ? 1 : 0) << "only a manager resolves collisions";
        for (const qint64 id : world.annas)
            EXPECT_EQ(world.therapistOf(id), world.anna) << "ignored: the appointments stay";
    }
}

// Differs from the manager's case above only in the missing answer to the conflict dialog: the
// form is filled in, but without a decision about the appointments the absence is not stored.
TEST(CalendarAbsenceTz, AManagersDismissedConflictDialogStoresNothing)
{
    AbsenceWorld world;
    auto viewModel = world.makeViewModel();
    world.dialogs->absenceAnswers.push_back(CalendarDialogs::AbsenceInput{{kMonday.add(8h), kMonday.add(16h)}, u"Urlaub"_s});
    viewModel->openAbsenceDialogForSlot(kMonday.add(8h), kMonday.add(16h), world.row(world.anna));
    world.settle();
    EXPECT_TRUE(world.absences().empty());
    // Shows that the dialog did open, so the empty table comes from its dismissal and not from a
    // form that was never sent.
    EXPECT_EQ(world.conflictDialogs->shown.size(), 1);
}

TEST(AppointmentConflictFlowTz, AllAssignableAppointmentsMoveWithoutFurtherQuestions)
{
    AbsenceWorld world;
    // Ben is the only other therapist and free at all three times, so a single answer is enough
    // and no target has to be picked.
    world.conflictDialogs->actions.push_back(AppointmentConflictAction::transfer);
    EXPECT_TRUE(world.resolve());
    ASSERT_EQ(world.conflictDialogs->shown.size(), 1);
    // All three appointments can move automatically, so the sentence about choosing someone by
    // hand is missing and the button reads "übertragen". The next test gets "übergeben", where the
    // user picks the person.
    EXPECT_EQ(world.conflictDialogs->shown[0],
              world.row(world.anna).formattedName() +
                  u" hat 3 zukünftige Termine in diesem Zeitraum. / 3 können automatisch an Therapeuten mit gleicher Rolle übertragen werden. / Mit „Ignorieren“ wird die Änderung trotzdem gespeichert und die Termine bleiben unverändert. [An andere übertragen]"_s);
    for (const qint64 id : world.annas)
        EXPECT_EQ(world.therapistOf(id), world.ben);
}

TEST(AppointmentConflictFlowTz, WithoutAFreeTherapistTheUserPicksOneAndConfirmsClashes)
{
    AbsenceWorld world(true); // two others: no automatic proposal
    // One action, one target and one clash answer for each of the two resolve() calls: the first
    // run refuses at the clash question, the second accepts.
    world.conflictDialogs->actions = {AppointmentConflictAction::transfer, AppointmentConflictAction::transfer};
    world.conflictDialogs->targets = {world.cara, world.cara};
    world.conflictDialogs->unfitAnswers = {false, true};

    EXPECT_FALSE(world.resolve()) << "\"Abbrechen\" at the clash question drops the change";
    // One run asks three things in this order: what to do with the appointments, who takes them,
    // and whether to go on despite clashes.
    ASSERT_EQ(world.conflictDialogs->shown.size(), 3);
    EXPECT_TRUE(world.conflictDialogs->shown[0].contains(u"3 können nicht automatisch übertragen werden (kein freier Therapeut mit gleicher Rolle) — du wählst anschließend, wer sie übernimmt. / Mit"_s))
        << world.conflictDialogs->shown[0].toStdString();
    EXPECT_TRUE(world.conflictDialogs->shown[0].endsWith(u"[An andere übergeben]"_s));
    EXPECT_TRUE(world.conflictDialogs->shown[1].startsWith(u"Für 3 Termine gibt es keinen freien Therapeuten"_s));
    EXPECT_TRUE(world.conflictDialogs->shown[1].endsWith(u"{Ben, Cara}"_s));
    // Cara works until 10:00, so the 9 o'clock appointment fits, while those at 10 and 11 lie
    // outside her hours: 2 of 3.
    EXPECT_EQ(world.conflictDialogs->shown[2],
              u"2 von 3 Terminen liegen bei "_s + world.row(world.cara).formattedName() +
                  u" außerhalb der Arbeitszeit, in einer Abwesenheit, in einem Meeting oder auf einem bestehenden Termin. Trotzdem übergeben?"_s);
    // Refusing leaves all three with Anna, including the one that would have fitted Cara; the
    // handover is all or nothing.
    for (const qint64 id : world.annas)
        EXPECT_EQ(world.therapistOf(id), world.anna);

    // Nothing moved in the first run, so the second finds the same three conflicts, and this time
    // the clashing ones are handed over too.
    EXPECT_TRUE(world.resolve()) << "\"Trotzdem übergeben\"";
    for (const qint64 id : world.annas)
        EXPECT_EQ(world.therapistOf(id), world.cara);
}

TEST(AppointmentConflictFlowTz, TheOtherAnswers)
{
    struct Case {
        const char* name;
        std::optional<AppointmentConflictAction> action;
        bool deactivateBen;
        bool want;
        const char* wantStatus;
        std::vector<QString> toasts;
    };
    // Only ignoring and cancelling all let the change go ahead. Closing the dialog counts the same
    // as aborting, and a transfer without anyone to take over ends with an error and drops the
    // change. Only "cancel all" touches the status of the appointments.
    const Case cases[] = {
        {"ignore", AppointmentConflictAction::ignore, false, true, "planned", {}},
        {"abort", AppointmentConflictAction::abort, false, false, "planned", {}},
        {"dismissed", std::nullopt, false, false, "planned", {}},
        {"cancel all", AppointmentConflictAction::cancelAll, false, true, "canceledByOffice", {}},
        {"nobody to hand over to", AppointmentConflictAction::transfer, true, false, "planned",
         {u"error: Kein anderer Therapeut für die Übergabe vorhanden."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbsenceWorld world;
        // Ben is switched off directly in the backend, so load() must run again before the flow
        // can see that nobody but Anna is left.
        if (c.deactivateBen) {
            world.run(world.service.from(u"therapist"_s).update(Row{{"active", false}}).eq(u"id"_s, world.ben).list());
            world.load();
        }
        world.conflictDialogs->actions.push_back(c.action);
        EXPECT_EQ(world.resolve(), c.want);
        for (const qint64 id : world.annas)
            EXPECT_EQ(QString::fromStdString(world.remote(id)["status"].get<std::string>()), QString::fromUtf8(c.wantStatus));
        EXPECT_EQ(world.toasts->shown, c.toasts);
    }
}

TEST(AbsenceFormTz, ChecksAndCombinesItsInput)
{
    using State = AddOrUpdateAbsenceState;
    // Formats a value as local wall time, with "-" for a side that has no date yet.
    const auto wall = [](const std::optional<DateTime>& value) {
        return value ? value->toLocal().toQDateTime().toString(u"dd.MM. HH:mm"_s) : u"-"_s;
    };
    // The state is filled in the order start date, start time, end date, end time, reason.
    // incomplete is the one hint expected, or null for a form that may be saved.
    struct Case {
        const char* name;
        State state;
        const char* start;
        const char* end;
        const char* incomplete; // none: complete
    };
    const QDate march3(2025, 3, 3);
    // A missing start time counts as 00:00 and a missing end time as 23:59, so a single day
    // without times is a valid range. Equal times are refused because the start has to lie
    // strictly before the end. A time without its date gives no value at all.
    const Case cases[] = {
        {"one day without times", {march3, std::nullopt, march3, std::nullopt, AbsenceReason::vacation}, "03.03. 00:00",
         "03.03. 23:59", nullptr},
        {"same times", {march3, TimeOfDay{12, 0}, march3, TimeOfDay{12, 0}, AbsenceReason::vacation}, "03.03. 12:00",
         "03.03. 12:00", "Start muss vor dem Ende liegen."},
        {"end time waits for its date", {march3, std::nullopt, std::nullopt, TimeOfDay{9, 0}, AbsenceReason::other},
         "03.03. 00:00", "-", "Bitte ein Enddatum wählen."},
        {"no reason", {march3, std::nullopt, march3, std::nullopt, std::nullopt}, "03.03. 00:00", "03.03. 23:59",
         "Bitte einen Grund auswählen."},
        {"no dates", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, AbsenceReason::other}, "-", "-",
         "Bitte Start- und Enddatum wählen."},
        {"no start", {std::nullopt, std::nullopt, march3, std::nullopt, AbsenceReason::other}, "-", "03.03. 23:59",
         "Bitte ein Startdatum wählen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wall(c.state.combinedStart()), QString::fromUtf8(c.start));
        EXPECT_EQ(wall(c.state.combinedEnd()), QString::fromUtf8(c.end));
        EXPECT_EQ(c.state.incompleteReason(), c.incomplete ? std::optional<QString>(QString::fromUtf8(c.incomplete)) : std::nullopt);
        // The hint and the completeness flag must agree, as the form offers saving by one and
        // explains itself by the other.
        EXPECT_EQ(c.state.isFormComplete(), c.incomplete == nullptr);
    }

    const State fromSlot = State::initial(DateTimeRange{DateTime::local(2025, 3, 3, 10), DateTime::local(2025, 3, 3, 11, 30)},
                                          std::nullopt);
    EXPECT_EQ(fromSlot.reason, AbsenceReason::other);
    EXPECT_EQ(wall(fromSlot.combinedStart()), u"03.03. 10:00"_s);
    EXPECT_EQ(wall(fromSlot.combinedEnd()), u"03.03. 11:30"_s);
    // A given reason is matched without regard to case or surrounding spaces; a text that matches
    // no known reason, such as "Kur", becomes other.
    EXPECT_EQ(State::initial(std::nullopt, u"  kRANKheit "_s).reason, AbsenceReason::sickness);
    EXPECT_EQ(State::initial(std::nullopt, u"Kur"_s).reason, AbsenceReason::other);
}

TEST(AbsenceFormTz, SavesOnlyAComplete)
{
    std::vector<QString> submitted;
    int closed = 0;
    // The form opens with an empty range, 12:00 to 12:00, so it starts out incomplete although
    // dates, times and a reason are present.
    AddOrUpdateAbsence form({.initialRange = DateTimeRange{DateTime::local(2025, 3, 3, 12), DateTime::local(2025, 3, 3, 12)},
                             .onSubmit = [&](const DateTimeRange& range, const QString& reason) {
                                 submitted.push_back(range.end.toLocal().toQDateTime().toString(u"HH:mm"_s) + u" "_s + reason);
                             },
                             .onClose = [&] { ++closed; }});
    EXPECT_EQ(form.hintText(), u"Start muss vor dem Ende liegen."_s);
    EXPECT_FALSE(form.saveButton()->button()->isEnabled());
    // Called directly, past the disabled button, because submit() has to check the input itself.
    form.submit();
    EXPECT_TRUE(submitted.empty());
    // Only the time changes; the end keeps its date, and 12:00 to 13:15 is now a valid range.
    form.setEndTime(TimeOfDay{13, 15});
    form.setReason(AbsenceReason::trainingPaid);
    EXPECT_TRUE(form.saveButton()->button()->isEnabled());
    form.saveButton()->button()->click();
    // onSubmit receives the reason as its German label, not as the enum value.
    EXPECT_EQ(submitted, std::vector<QString>{u"13:15 Fortbildung bezahlt"_s});
    // One close for one saved form. The refused submit() above must not have closed it, or the
    // count would be 2.
    EXPECT_EQ(closed, 1);
}
