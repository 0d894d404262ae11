// The appointment planner's view model: plans from open prescriptions, the choices and their defaults, the
// typed availability, the searches with their extension and auto-confirm, the confirmed slots, an overtaken
// search, and the series written all-or-nothing against the embedded backend.
#include <ranges>

#include <gtest/gtest.h>

#include "app/data/entities/waitlist_entry.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/first.h"
#include "tests/app/appointments/planner_world.h"

using namespace planner_test;

namespace {

using Args = AddAppointmentViewModel::Arguments;

// Unsaved prescriptions count as 0. The ids keep the order of state.plans, so one list comparison
// checks both the grouping into plans and their order.
QList<qint64> planIds(const AddAppointmentState& state)
{
    QList<qint64> ids;
    for (const FinderPlan& plan : state.plans)
        ids << plan.prescription.prescription.id.value_or(0);
    return ids;
}

// Keeps the order and the kind prefix, as in "info: …" or "error: …". Comparing the whole list
// therefore also fails on an extra toast, not just on a missing one.
QStringList toastsOf(const PlannerWorld& world)
{
    QStringList shown;
    for (const QString& toast : world.toasts->shown)
        shown << toast;
    return shown;
}

// Steps back to this week's Monday and adds seven days: on Wednesday the 10th that is 10 - 2 + 7 =
// 15. On a Monday it gives the one a week later, so slots built on it lie in the future. The day
// number can run past the end of the month, which DateTime::local has to carry over.
DateTime nextMonday(const PlannerWorld& world)
{
    const DateTime now = DateTime::now(world.clock).toLocal();
    return DateTime::local(now.year(), now.month(), now.day() - (now.weekday() - 1) + 7);
}

// The day must be a local midnight, since hour and minute are added to it as an offset. For 9, 30,
// 45 the range is 09:30–10:15.
DateTimeRange rangeAt(const DateTime& day, int hour, int minute, int minutes)
{
    const DateTime start = day.add(std::chrono::hours(hour)).add(std::chrono::minutes(minute));
    return DateTimeRange{start, start.add(std::chrono::minutes(minutes))};
}

} // namespace

TEST(PlannerPlans, OnePlanPerTherapyTypeInChosenOrder)
{
    PlannerWorld world;
    Therapist sport = world.addNamedTherapist(u"Sven"_s, u"Sport"_s, u"sport_therapist"_s);
    world.therapists.add({PlannerWorld::withHours(world.anna), PlannerWorld::withHours(sport)});
    AddAppointmentViewModel& planner = world.open();
    // 11 and 12 share a therapy type, so they make one plan: 11 leads it and 12 is left as its
    // alternative. 13 has a type of its own and opens the second plan.
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6, {world.massage}, 30),
                   PlannerWorld::prescription(12, u"physiotherapie"_s, 6, {}, 20),
                   PlannerWorld::prescription(13, u"sporttherapie"_s, 4, {}, 10)});

    ASSERT_EQ(planIds(world.state()), (QList<qint64>{11, 13}));
    EXPECT_EQ(world.state().activePrescriptionId(), 11);
    const std::vector<PrescriptionWithDetails> alternatives = planner.alternativePrescriptionsFor(world.state().plans[0]);
    // An ASSERT rather than an EXPECT, because the next line indexes the vector and must not run
    // on an empty one.
    ASSERT_EQ(alternatives.size(), 1u);
    EXPECT_EQ(alternatives[0].prescription.id, 12);
    EXPECT_TRUE(planner.alternativePrescriptionsFor(world.state().plans[1]).empty());
    // The sport plan got the sport therapist, the physiotherapy plan Mia's own.
    EXPECT_EQ(world.state().plans[1].selectedTherapists.at(0).id, sport.id);
    // The selected fields directly on the state mirror the active plan, here 11. The other plan's
    // choices are read from its own entry in plans.
    EXPECT_EQ(world.state().selectedTherapist->id, world.anna.id);
    // Each plan starts with the amount left on its prescription, the active one too.
    EXPECT_EQ(world.state().plans[1].selectedAmount, AppointmentsAmount::fourTimes);
    EXPECT_EQ(world.state().selectedAmount, AppointmentsAmount::sixTimes);

    // Both plans have a therapist: one column each.
    const std::vector<FinderColumnPlan> columns = planner.columnPlans();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].therapist.id, sport.id);

    // Moving the second plan up activates it and remembers the order.
    planner.movePlan(1, -1);
    world.settle();
    EXPECT_EQ(planIds(world.state()), (QList<qint64>{13, 11}));
    EXPECT_EQ(world.state().activePrescriptionId(), 13);
    EXPECT_EQ(world.state().planOrder, (QList<qint64>{13, 11}));
    // The therapist on the state has to follow the newly active plan. Otherwise the next search
    // would pair the sport prescription with Anna.
    EXPECT_EQ(world.state().selectedTherapist->id, sport.id);
    // Moving the active first plan down keeps it active and searches again.
    const std::size_t calls = world.finder->calls.size();
    planner.movePlan(0, 1);
    world.settle();
    EXPECT_EQ(planIds(world.state()), (QList<qint64>{11, 13}));
    // Position and activity are separate after this move: 13 now stands second but is still the
    // active plan.
    EXPECT_EQ(world.state().activePrescriptionId(), 13);
    // Compared with greater than, because the point is that a search ran, not how many finder
    // calls it took.
    EXPECT_GT(world.finder->calls.size(), calls);
    // A new delivery keeps the chosen order.
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6, {world.massage}, 30),
                   PlannerWorld::prescription(13, u"sporttherapie"_s, 4, {}, 10)});
    EXPECT_EQ(planIds(world.state()), (QList<qint64>{11, 13}));
}

TEST(PlannerPlans, ColumnPlansNeedTwoPlansWithTherapists)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});
    // One plan gives no columns, even though it has a therapist.
    EXPECT_TRUE(planner.columnPlans().empty());
    // No sport therapist in the practice: the sport plan stays without one.
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6),
                   PlannerWorld::prescription(13, u"sporttherapie"_s, 4)});
    ASSERT_EQ(world.state().plans.size(), 2u);
    EXPECT_TRUE(world.state().plans[1].selectedTherapists.empty());
    // Two plans exist, but just one of them has a therapist, and one column would not be worth
    // showing.
    EXPECT_TRUE(planner.columnPlans().empty());
}

TEST(PlannerPlans, GenderPreferenceNeverOffersAnotherTherapist)
{
    PlannerWorld world;
    Therapist tom = world.addNamedTherapist(u"Tom"_s, u"Acker"_s, u"physiotherapist"_s);
    tom.gender = u"male"_s;
    Therapist anna = world.anna;
    anna.gender = u"female"_s;
    // Tom comes first in the list and his surname sorts before Anna's, so a fallback to the first
    // therapist would show up as Tom.
    world.therapists.add({PlannerWorld::withHours(tom), PlannerWorld::withHours(anna)});
    world.mia.preferredTherapistGender = u"female"_s;
    // Anna is Mia's own therapist. With the id left in place she would be chosen for that reason,
    // and the gender rule would not be tested.
    world.mia.therapistId.reset();
    Args args;
    // Taken after the changes to world.mia, since the assignment copies the patient as she is at
    // this point.
    args.selectedPatient.patient = world.mia;
    AddAppointmentViewModel& planner = world.open(args);
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 6)});

    ASSERT_EQ(world.state().therapists.size(), 1u);
    EXPECT_EQ(world.state().therapists[0].id, anna.id);
    EXPECT_EQ(world.state().selectedTherapist->id, anna.id);
    EXPECT_EQ(world.state().plans.at(0).selectedTherapists.at(0).id, anna.id);
    // The preference also limits the list to choose from, not just the preselection.
    EXPECT_EQ(planner.selectableTherapistsFor(world.state().plans[0]).size(), 1u);
}

TEST(PlannerChoices, AmountAndDurationFromTheStart)
{
    struct Case {
        const char* name;
        int appointments;
        int booked;
        int canceled;
        bool autoConfirm;
        const char* preset;
        // nullopt means that no amount is preselected, which is the case when nothing is left on
        // the prescription.
        std::optional<AppointmentsAmount> wantAmount;
        int wantDuration;
    };
    // Cancelled appointments don't use up the prescription: 10 ordered, 3 booked and 1 of them
    // cancelled leaves 10 - 2 = 8. 25 left stops at twentyTimes. Auto-confirm overrides the
    // remaining amount with one. The 45 minutes of treatment round up to two 30-minute slots, 60,
    // unless the preset fixes half an hour.
    const Case cases[] = {
        {"10 with 2 not cancelled", 10, 3, 1, false, nullptr, AppointmentsAmount::eightTimes, 60},
        {"25 left", 25, 0, 0, false, nullptr, AppointmentsAmount::twentyTimes, 60},
        {"none left", 2, 2, 0, false, nullptr, std::nullopt, 60},
        {"auto-confirm", 10, 0, 0, true, nullptr, AppointmentsAmount::oneTime, 60},
        {"always half an hour", 10, 0, 0, false, "always_half_hour", AppointmentsAmount::tenTimes, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerWorld world;
        if (c.preset) {
            // Changes a copy of the current office row and emits it before the planner opens, so
            // the duration default is worked out with the preset in place.
            Office row = *world.officeRow.value();
            row.appointmentDurationPreset = QString::fromLatin1(c.preset);
            world.officeRow.add(row);
        }
        // Massage 20 + Lymphdrainage 25 = 45 minutes on 30-minute slots.
        PrescriptionWithDetails prescription
            = PlannerWorld::prescription(11, u"physiotherapie"_s, c.appointments, {world.massage, world.lymph});
        // The first c.canceled appointments are cancelled and the rest planned. With 3 booked and
        // 1 cancelled, index 0 is cancelled while 1 and 2 count as used.
        for (int i = 0; i < c.booked; ++i) {
            Appointment appointment;
            appointment.status = i < c.canceled ? u"canceledByPatient"_s : u"planned"_s;
            prescription.appointments.push_back(appointment);
        }
        Args args;
        args.selectedPrescription = prescription;
        args.autoConfirmFirstSuggestion = c.autoConfirm;
        world.open(args);
        EXPECT_EQ(world.state().selectedAmount, c.wantAmount);
        EXPECT_EQ(world.state().selectedDuration, c.wantDuration);
        // Both treatments of the prescription are preselected, even where the preset or
        // auto-confirm overrides another default.
        EXPECT_EQ(world.state().selectedTreatments.size(), 2u);
    }
}

TEST(PlannerChoices, FrequencyIsRememberedPerPatient)
{
    const QString key = u"add_appt_frequency_"_s;
    // The first pair is read back as stored. The second holds a name that is not taken over, and
    // the planner falls back to weeklyOnce.
    for (const auto& [stored, want] : {std::pair{u"weeklyTwice"_s, AppointmentFrequency::weeklyTwice},
                                       std::pair{u"monthly"_s, AppointmentFrequency::weeklyOnce}}) {
        SCOPED_TRACE(stored.toStdString());
        PlannerWorld world;
        // Stored before the planner opens, under a key that ends in the patient's id, so another
        // patient's choice stays separate.
        world.preferences->setString(key + QString::number(*world.mia.id), stored);
        AddAppointmentViewModel& planner = world.open();
        EXPECT_EQ(world.state().selectedFrequency, want);
        planner.selectFrequency(AppointmentFrequency::weeklyThrice);
        // Read without settling first: the choice must be in the preferences as soon as
        // selectFrequency returns.
        EXPECT_EQ(world.preferences->getString(key + QString::number(*world.mia.id)), u"weeklyThrice"_s);
    }
}

TEST(PlannerChoices, CalendarHoursFollowWorkingHoursAndThePatientsAppointments)
{
    PlannerWorld world;
    world.open();
    // 08:00–17:30 → 8 to 18.
    EXPECT_EQ(world.state().openingHour, 8);
    EXPECT_EQ(world.state().closingHour, 18);

    PlannerWorld late;
    Appointment evening;
    // 18:00 plus 75 minutes ends at 19:15, which rounds up to 20. The appointment lies inside the
    // day at its start, so the opening hour stays at 8.
    evening.start = nextMonday(late).add(18h);
    evening.end = evening.start.add(75min);
    // Set before open, because the hours are checked right after it without another delivery.
    late.appointments->patientRows = {evening};
    late.open();
    EXPECT_EQ(late.state().openingHour, 8);
    EXPECT_EQ(late.state().closingHour, 20);
}

TEST(PlannerChoices, StreamErrorsShowTheirToasts)
{
    struct Case {
        const char* name;
        std::function<void(PlannerWorld&)> fail;
        QString want;
    };
    // One exception object serves the three cases. The lambdas capture it by reference, which
    // holds because it outlives the loop that calls them.
    const auto error = std::make_exception_ptr(StateError(u"kaputt"_s));
    const Case cases[] = {
        {"therapists", [&](PlannerWorld& w) { w.therapists.addError(error); }, u"error: Fehler beim Laden der Therapeuten."_s},
        {"practice", [&](PlannerWorld& w) { w.officeRow.addError(error); }, u"error: Fehler beim Laden der Praxisdaten."_s},
        {"treatments", [&](PlannerWorld& w) { w.treatments.addError(error); }, u"error: Fehler beim Laden der Behandlungen."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerWorld world;
        world.open();
        // Drops whatever opening the planner has shown, so the comparison below covers just the
        // failing stream.
        world.toasts->shown.clear();
        c.fail(world);
        world.settle();
        EXPECT_EQ(toastsOf(world), QStringList{c.want});
    }
}

TEST(PlannerAvailability, TypingParsesLocalTextsAfterAPauseAndAiTextsOnSubmit)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    TextController& text = planner.availabilityController();

    // Keys in quick succession: one parse 0.35 s after the last.
    text.setText(u"mo"_s);
    world.pass(200ms);
    text.setText(u"mo vormittags"_s);
    // 500 ms have now passed since the first text but 300 ms since the second. A timer that the
    // second text had not restarted would already have fired at 350 ms.
    world.pass(300ms);
    EXPECT_TRUE(world.suggestions->parsed.isEmpty());
    // 400 ms after the last change, so the pause is over. The list must hold the final text alone,
    // without the half-typed "mo".
    world.pass(100ms);
    EXPECT_EQ(world.suggestions->parsed, QStringList{u"mo vormittags"_s});
    ASSERT_TRUE(world.state().availableSlots.has_value());
    // The windows in the state and those sent to the finder must agree, otherwise the calendar
    // would show one availability and search with another.
    const QList<DateTimeRange> lastWindows = world.finder->calls.back().query.patientAvailability;
    EXPECT_EQ(lastWindows, *world.state().availableSlots);

    // A text only the AI reads waits for submit.
    world.suggestions->parsed.clear();
    text.setText(u"nicht montags, alle zwei Wochen"_s);
    // Nearly three times the typing pause, so an empty list means the text was held back and not
    // just still waiting.
    world.pass(1000ms);
    EXPECT_TRUE(world.suggestions->parsed.isEmpty());
    world.run(planner.submitAvailability());
    world.settle();
    EXPECT_EQ(world.suggestions->parsed, QStringList{u"nicht montags, alle zwei Wochen"_s});
    // Submitting does three things beyond parsing: it marks the text as committed, ends the
    // loading state and writes the text to the patient, both in the state and in the local
    // database read below.
    EXPECT_TRUE(world.state().availabilityCommited);
    EXPECT_FALSE(world.state().loading);
    EXPECT_EQ(world.state().selectedPatient->availability, u"nicht montags, alle zwei Wochen"_s);
    std::vector<qint64> ids{*world.mia.id};
    const std::vector<Patient> local = world.run(world.database.db->patientsDao().getByIds(ids));
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].availability, u"nicht montags, alle zwei Wochen"_s);

    // Clearing parses nothing, forgets the windows and searches again.
    const std::size_t calls = world.finder->calls.size();
    // An emptied field goes through the same pause as typed text, hence the 400 ms before the
    // check.
    text.setText(QString());
    world.pass(400ms);
    EXPECT_FALSE(world.state().availableSlots.has_value());
    EXPECT_GT(world.finder->calls.size(), calls);
}

TEST(PlannerAvailability, FailedSaveIsShownAndTheTextStillSearched)
{
    PlannerWorld world;
    Args args;
    args.selectedPatient.patient = world.mia;
    args.selectedPatient.patient.id = 999999; // not stored: the save changes no row
    AddAppointmentViewModel& planner = world.open(args);
    // Opening with an unknown patient may have shown toasts of its own; the check below is about
    // the save.
    world.toasts->shown.clear();
    planner.availabilityController().setText(u"Mo-Fr vormittags"_s);
    world.run(planner.submitAvailability());
    world.settle();
    EXPECT_EQ(toastsOf(world),
              QStringList{u"error: Fehler beim Aktualisieren der Verfügbarkeit. Bitte versuche es erneut."_s});
    // Saving and searching are independent: the parsed windows stay in use although the text could
    // not be stored.
    EXPECT_TRUE(world.state().availableSlots.has_value());
}

TEST(PlannerAvailability, InputLogWaitsThreeSecondsOrIsWrittenOnDispose)
{
    // Reads the logged inputs in row order. A row without the field shows up as an empty string
    // and so breaks the comparison.
    const auto logged = [](PlannerWorld& world) {
        QStringList inputs;
        for (const Row& row : world.rowsOf(u"ai_field_input"_s))
            inputs << QString::fromStdString(row.value("input", std::string()));
        return inputs;
    };
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    planner.availabilityController().setText(u"Di nachmittags"_s);
    world.pass(2000ms);
    EXPECT_TRUE(logged(world).isEmpty());
    // Together 3100 ms since the text was set, just past the three seconds.
    world.pass(1100ms);
    EXPECT_EQ(logged(world), QStringList{u"Di nachmittags"_s});

    planner.availabilityController().setText(u"Mi nachmittags"_s);
    world.pass(500ms);
    // Closes the planner with about 2.5 s still to wait, so the pending input has to be written by
    // dispose itself.
    planner.dispose();
    world.settle();
    // 100 ms gives the write time to arrive but is far too short for the three-second timer, so
    // the second row can't come from there.
    world.pass(100ms);
    EXPECT_EQ(logged(world), (QStringList{u"Di nachmittags"_s, u"Mi nachmittags"_s}));
}

TEST(PlannerSearch, TooFewSuggestionsExtendTheSearchUpToSixtyWeeks)
{
    for (const bool weeksGiven : {false, true}) {
        SCOPED_TRACE(weeksGiven ? "weeks given" : "default weeks");
        PlannerWorld world;
        // Eight suggestions can't cover the twelve appointments chosen below, so the search keeps
        // a reason to extend.
        world.finder->suggestionsPerTherapist[*world.anna.id] = 8;
        Args args;
        if (weeksGiven)
            args.initialShowWeeks = 20;
        AddAppointmentViewModel& planner = world.open(args);
        planner.selectAmount(AppointmentsAmount::twelveTimes);
        world.settle();
        // A number of weeks given by the caller is kept, even with too few suggestions. The
        // default range grows until it reaches 60 weeks and then stops.
        EXPECT_EQ(world.state().showWeeks, weeksGiven ? 20 : 60);
        // Still being short of suggestions at the limit must not leave the planner loading.
        EXPECT_FALSE(world.state().loading);
        const CalendarEntriesQuery& last = world.finder->calls.back().query;
        // Counts calendar days between local dates, so a clock change inside the range can't shift
        // the result: 20 * 7 = 140 and 60 * 7 = 420.
        EXPECT_EQ(last.dateRange.start.toLocal().toQDateTime().date().daysTo(last.dateRange.end.toLocal().toQDateTime().date()),
                  weeksGiven ? 140 : 420);
    }
}

TEST(PlannerSearch, AutoConfirmTakesTheEarliestSuggestionBeforePublishing)
{
    PlannerWorld world;
    Args args;
    args.autoConfirmFirstSuggestion = true;
    AddAppointmentViewModel& planner = world.open(args);
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    EXPECT_EQ(world.state().selectedAmount, AppointmentsAmount::oneTime);
    // 09:00 on the next Monday is the first start the scripted finder offers here.
    const DateTime earliest = nextMonday(world).add(9h);
    EXPECT_EQ(world.state().confirmedSlots[0].range.start, earliest);
    // The confirming run published nothing; the search it started did.
    EXPECT_FALSE(planner.eventStore().events().isEmpty());
    // Counts suggestion events, not confirmed slots. They must come from the search that followed
    // the automatic confirmation.
    const auto confirmed = std::ranges::count_if(planner.eventStore().events(), [](const auto& event) {
        return event.payload.type == CalendarEntryType::appointmentSuggestion;
    });
    EXPECT_GT(confirmed, 0);
}

TEST(PlannerSearch, PlansSeeOwnPairsForeignRangesAndPairing)
{
    PlannerWorld world;
    Therapist sport = world.addNamedTherapist(u"Sven"_s, u"Sport"_s, u"sport_therapist"_s);
    world.therapists.add({PlannerWorld::withHours(world.anna), PlannerWorld::withHours(sport)});
    AddAppointmentViewModel& planner = world.open();
    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 1)});
    const DateTimeRange own = rangeAt(nextMonday(world), 9, 0, 30);
    // Confirmed while the physiotherapy plan is the active one, so the slot belongs to
    // prescription 11. The checks on the sport plan below depend on that.
    planner.addToConfirmed(own);
    world.settle();
    // One plan: every confirmed slot is the plan's own.
    EXPECT_EQ(world.finder->calls.back().query.confirmedSlots.size(), 1);

    world.deliver({PlannerWorld::prescription(11, u"physiotherapie"_s, 1),
                   PlannerWorld::prescription(13, u"sporttherapie"_s, 1)});
    // Starts a new search, now with two plans and with the slot from before still confirmed.
    planner.selectDuration(30);
    world.settle();
    // Two plans: the sport plan's search sees the physiotherapy slot as taken, not as its own.
    const auto sportCall = std::ranges::find_if(world.finder->calls | std::views::reverse,
                                                [&](const ScriptedFinder::Call& call) { return call.therapistId == *sport.id; });
    // Searching from the back finds the latest call for the sport therapist, as older searches
    // left calls too. The iterator is used before the next search, which may grow the list and
    // invalidate it.
    ASSERT_NE(sportCall, (world.finder->calls | std::views::reverse).end());
    EXPECT_TRUE(sportCall->query.confirmedSlots.isEmpty());
    // Mia can't be in two places at once, so the slot blocks the sport therapist as well, although
    // it was confirmed with Anna.
    EXPECT_TRUE(sportCall->query.therapistBusy.contains(own));

    // Pairing on: the sport slot sits right after a physiotherapy suggestion; off: on its own suggestion.
    ASSERT_FALSE(world.state().pairedSuggestions.empty());
    const PlannerSlot paired = world.state().pairedSuggestions.front();
    EXPECT_EQ(paired.therapist.id, sport.id);
    EXPECT_EQ(paired.prescriptionId(), 13);
    // A paired slot needs a suggestion of the active plan that ends exactly where it starts: for
    // one starting at 10:00, that is 09:30–10:00.
    EXPECT_TRUE(world.state().suggestions.contains(DateTimeRange{paired.range.start.subtract(30min), paired.range.start}));
    planner.setPairAppointments(false);
    world.settle();
    ASSERT_FALSE(world.state().pairedSuggestions.empty());
    // Unpaired, the slot keeps the 9 o'clock hour of the sport therapist's own suggestion. It may
    // still not start at the same moment as the confirmed physiotherapy slot.
    EXPECT_EQ(world.state().pairedSuggestions.front().range.start.toLocal().hour(), 9);
    EXPECT_NE(world.state().pairedSuggestions.front().range.start, own.start);
}

TEST(PlannerSearch, UnchangedResultsLeaveTheCalendarDaysAlone)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    ASSERT_FALSE(planner.eventStore().events().isEmpty());
    int dayChanges = 0;
    // Holds the subscriptions through both searches. It is declared after dayChanges, which the
    // callbacks write to, and so is destroyed before it.
    std::vector<Subscription> listening;
    for (const auto& event : planner.eventStore().events())
        listening.push_back(planner.eventStore().listenableForDay(event.date).addListener([&] { ++dayChanges; }));
    // Same inputs, same results: publishing must compare them with what is there, or the days
    // would be redrawn after each search. Two events on one day mean two listeners, so just zero
    // or more than zero is checked.
    world.run(planner.updateSuggestions());
    EXPECT_EQ(dayChanges, 0);
    // The control: 45-minute ranges differ from the former ones, which proves that the listeners
    // do report.
    planner.selectDuration(45);
    world.settle();
    EXPECT_GT(dayChanges, 0);
}

TEST(PlannerSearch, AnOvertakenSearchDropsItsResults)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    world.finder->hourPerCall = true;
    // Forgets the calls made while opening, so the size below counts just the two overlapping
    // searches.
    world.finder->calls.clear();
    // The first search waits for its read; the second, started meanwhile, finishes first.
    world.appointments->patientDelays = {std::chrono::milliseconds(5000), std::chrono::milliseconds(0)};
    planner.selectDuration(30);
    // Lets the first search reach its read and take the 5-second delay. Otherwise the second might
    // take it and the order would turn round.
    world.settle();
    planner.selectDuration(45);
    world.settle();
    // Goes past the 5 seconds, so the overtaken search gets its rows and has every chance to
    // publish them.
    world.pass(5100ms);
    // Only the second search asked the finder (its first call: 09:00); its 45 minutes stand.
    ASSERT_EQ(world.finder->calls.size(), 1u);
    ASSERT_FALSE(world.state().suggestions.isEmpty());
    EXPECT_EQ(world.state().suggestions.front().start.toLocal().hour(), 9);
    EXPECT_EQ(world.state().suggestions.front().start.add(45min), world.state().suggestions.front().end);
    // With hourPerCall a second finder call would answer with 10:00, so that hour in the calendar
    // would give away the old search.
    for (const auto& event : planner.eventStore().events())
        EXPECT_NE(event.start.toLocal().hour(), 10);
}

TEST(PlannerConfirmed, AddMoveRemoveAndConfirmAll)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    const DateTime monday = nextMonday(world);
    std::size_t calls = world.finder->calls.size();

    // Moving a slot that is not confirmed adds the new one.
    const DateTimeRange moved = rangeAt(monday, 10, 0, 30);
    planner.rescheduleConfirmed(rangeAt(monday, 7, 0, 30), moved);
    world.settle();
    ASSERT_EQ(world.state().confirmedSlots.size(), 1u);
    EXPECT_EQ(world.state().confirmedSlots[0].range, moved);
    // The new slot takes the therapist selected at the time.
    EXPECT_EQ(world.state().confirmedSlots[0].therapist.id, world.anna.id);

    // Removing an unknown range keeps the list and still searches.
    calls = world.finder->calls.size();
    planner.removeFromConfirmed(rangeAt(monday, 15, 0, 30));
    world.settle();
    EXPECT_EQ(world.state().confirmedSlots.size(), 1u);
    EXPECT_GT(world.finder->calls.size(), calls);
    // Slots are found by their range, so the range they were moved to is the one to remove.
    planner.removeFromConfirmed(moved);
    world.settle();
    EXPECT_TRUE(world.state().confirmedSlots.empty());

    world.toasts->shown.clear();
    // With true the suggestions are taken over without a toast; the call without an argument
    // further down reports it.
    planner.confirmAll(true);
    world.settle();
    EXPECT_EQ(world.state().confirmedSlots.size(), 3u);
    EXPECT_TRUE(world.toasts->shown.empty());
    planner.confirmAll();
    world.settle();
    EXPECT_EQ(toastsOf(world), QStringList{u"info: Terminvorschläge übernommen."_s});
}

// --- Creating the series ---

namespace {

struct CreateCase {
    const char* name;
    bool noRight = false;
    bool sport = false;
    std::vector<std::pair<int, int>> ranges; // start hour*60+minute, minutes
    // May hold %1 for the day, which is filled in when compared. Texts without it stay as they
    // are.
    QString wantToast;
    // Also decides the expected return value: createAppointments must return true exactly when
    // rows are expected.
    std::size_t wantStored = 0;
};

} // namespace

TEST(PlannerCreate, ChecksBeforeWriting)
{
    // 09:00–09:45 and 09:30–10:00 share a quarter of an hour, so nothing is stored, not even the
    // first slot. 09:00–09:30 and 09:30–10:00 just touch at the border and both go through.
    const CreateCase cases[] = {
        {"no right", true, false, {{9 * 60, 30}}, u"blocked: Termine erstellen — dafür fehlt dieser Rolle das Recht."_s, 0},
        {"no slot", false, false, {}, u"error: Keine Termine ausgewählt."_s, 0},
        {"overlapping slots", false, false, {{9 * 60, 45}, {9 * 60 + 30, 30}}, u"blocked: 🚫 %1, 09:30–10:00 ist bei Anna Berg schon belegt. Bitte einen anderen Zeitraum wählen."_s, 0},
        {"touching slots", false, false, {{9 * 60, 30}, {9 * 60 + 30, 30}, {11 * 60, 30}}, u"info: 3 Termine erstellt."_s, 3},
        {"one slot", false, false, {{9 * 60, 30}}, u"info: 1 Termin erstellt."_s, 1},
        {"a sport therapist may overlap", false, true, {{9 * 60, 30}}, u"info: 1 Termin erstellt."_s, 1},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerWorld world;
        const DateTime day = nextMonday(world);
        Therapist sport = world.addNamedTherapist(u"Sven"_s, u"Sport"_s, u"sport_therapist"_s);
        world.therapists.add({PlannerWorld::withHours(world.anna), PlannerWorld::withHours(sport)});
        AddAppointmentViewModel& planner = world.open();
        if (c.sport) {
            // Another patient's appointment with the sport therapist at the same time.
            const Patient other = world.addPatient(u"Olaf"_s, u"Ohm"_s);
            world.addAppointment(*other.id, *sport.id, day.add(9h));
            // Must come before the slots are added, because a confirmed slot keeps the therapist
            // selected at that moment.
            planner.selectTherapist(sport);
            world.settle();
        }
        // The start is split back into hour and minute: 9 * 60 + 30 = 570 gives 570 / 60 = 9 and
        // 570 % 60 = 30.
        for (const auto& [start, minutes] : c.ranges)
            planner.addToConfirmed(rangeAt(day, start / 60, start % 60, minutes));
        world.settle();
        // The right is withdrawn after the slots are chosen, so the refusal comes from
        // createAppointments and not from an earlier step.
        if (c.noRight) {
            world.appLock->setState(AppLockState{});
            world.settle();
        }
        world.toasts->shown.clear();
        const bool created = world.run(planner.createAppointments());
        world.settle();
        EXPECT_EQ(created, c.wantStored > 0);
        EXPECT_EQ(toastsOf(world), QStringList{c.wantToast.arg(day.toLocal().toQDateTime().toString(u"dd.MM.yyyy"_s))});
        // Olaf's appointment in the sport case is not among these rows, so the count covers the
        // new series alone.
        EXPECT_EQ(world.patientAppointmentRows().size(), c.wantStored);
        // The flag must be reset on the refused paths too, otherwise a later attempt would be
        // turned away.
        EXPECT_FALSE(planner.isCreating());
    }
}

TEST(PlannerCreate, ASecondCallWhileOneRunsIsRefusedSilently)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    planner.addToConfirmed(rangeAt(nextMonday(world), 9, 0, 30));
    world.settle();
    world.toasts->shown.clear();
    // A QCoro task starts running at the call and not at the await, so the creating flag is
    // already set on the next line.
    QCoro::Task<bool> firstCall = planner.createAppointments();
    EXPECT_TRUE(planner.isCreating());
    EXPECT_FALSE(world.run(planner.createAppointments()));
    // A task can't be copied, so the pending first call is moved into run and finished there.
    EXPECT_TRUE(world.run(std::move(firstCall)));
    EXPECT_EQ(toastsOf(world), QStringList{u"info: 1 Termin erstellt."_s});
    EXPECT_EQ(world.patientAppointmentRows().size(), 1u);
}

TEST(PlannerCreate, RowsLinksAndThePrescriptionsTheyBelongTo)
{
    PlannerWorld world;
    PrescriptionWithDetails physio = PlannerWorld::prescription(0, u"physiotherapie"_s, 6, {world.massage});
    Prescription stored = physio.prescription;
    // Without the id the database assigns one. The stored row then replaces the original in
    // physio, so the planner works with a prescription that really exists.
    stored.id.reset();
    stored.officeId = world.officeA;
    stored.patientId = world.mia.id;
    physio.prescription = world.added(stored);
    Args args;
    args.selectedPrescription = physio;
    AddAppointmentViewModel& planner = world.open(args);
    planner.addToConfirmed(rangeAt(nextMonday(world), 9, 0, 30));
    planner.addToConfirmed(rangeAt(nextMonday(world).addCalendarDays(2), 9, 0, 30));
    world.settle();
    EXPECT_TRUE(world.run(planner.createAppointments()));
    // Only real prescriptions: neither an orphan nor the small-business usage was looked up.
    EXPECT_EQ(world.orphanLookups, 0);
    EXPECT_EQ(world.smallBusinessReads, 0);
    // One usage event for the whole series, carrying its size, and not one event per appointment.
    EXPECT_EQ(world.tracked, std::vector<int>{2});
    const std::vector<Row> rows = world.patientAppointmentRows();
    ASSERT_EQ(rows.size(), 2u);
    // Row() is the fallback for a missing column, so a column that was not written fails the
    // comparison.
    for (const Row& row : rows) {
        EXPECT_EQ(row.value("prescription_id", Row()), *physio.prescription.id);
        EXPECT_EQ(row.value("therapist_id", Row()), *world.anna.id);
        EXPECT_EQ(row.value("status", Row()), "planned");
        EXPECT_EQ(row.value("type", Row()), "physiotherapie");
    }
    const std::vector<Row> links = world.rowsOf(u"appointment_treatment"_s);
    // One link per appointment and treatment: 2 appointments with 1 treatment make 2.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].value("treatment_id", Row()), *world.massage.id);
    // Mirrored locally at once.
    world.settle();
    // Read from the local store, so the new rows are there without waiting for a later
    // synchronisation.
    EXPECT_EQ(world.run(world.entities.getAll<Appointment>()).size(), 2u);
}

TEST(PlannerCreate, ASeriesIsWrittenAllOrNothing)
{
    PlannerWorld world;
    AddAppointmentViewModel& planner = world.open();
    const DateTime monday = nextMonday(world);
    // The backend knows an appointment of Anna's the local mirror has not seen yet.
    const Patient other = world.addPatient(u"Olaf"_s, u"Ohm"_s);
    world.seed(u"appointment"_s, Row{{"office_id", world.officeA},
                                     {"patient_id", *other.id},
                                     {"therapist_id", *world.anna.id},
                                     {"status", "planned"},
                                     {"start", monday.addCalendarDays(2).add(9h).toUtc().toIso8601String().toStdString()},
                                     {"end", monday.addCalendarDays(2).add(10h).toUtc().toIso8601String().toStdString()}});
    // Monday to Friday at 09:00. The slot for day 2, Wednesday, falls into Olaf's 09:00–10:00 with
    // Anna, which just the backend can notice.
    for (int day = 0; day < 5; ++day)
        planner.addToConfirmed(rangeAt(monday.addCalendarDays(day), 9, 0, 30));
    // There is no prescription to bring treatments along, so one is picked by hand. Without it no
    // links would be written and their rollback could not be checked.
    planner.selectTreatment(world.massage, true);
    world.settle();
    world.toasts->shown.clear();

    EXPECT_FALSE(world.run(planner.createAppointments()));
    EXPECT_EQ(toastsOf(world), QStringList{u"error: Termine konnten nicht erstellt werden — mindestens ein Zeitraum ist beim Therapeuten bereits belegt."_s});
    // The slots on Monday and Tuesday come before the clash, yet they must not remain, and neither
    // may their treatment links.
    EXPECT_TRUE(world.patientAppointmentRows().empty());
    EXPECT_TRUE(world.rowsOf(u"appointment_treatment"_s).empty());
    // The choice survives the failure, so the user can take out the blocked slot and try again.
    EXPECT_EQ(world.state().confirmedSlots.size(), 5u);

    // Without the refused slot: four rows with their links, on the orphan made by the first try; the usage
    // event failing afterwards changes nothing.
    world.trackCreated = [](int) { throw StateError(u"tracking down"_s); };
    planner.removeFromConfirmed(rangeAt(monday.addCalendarDays(2), 9, 0, 30));
    world.pass(200ms); // the orphan made by the first try reaches the live prescription list
    world.toasts->shown.clear();
    EXPECT_TRUE(world.run(planner.createAppointments()));
    EXPECT_EQ(toastsOf(world), QStringList{u"info: 4 Termine erstellt."_s});
    const std::vector<Row> rows = world.patientAppointmentRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(world.rowsOf(u"appointment_treatment"_s).size(), 4u);
    int orphans = 0;
    for (const Row& row : world.rowsOf(u"prescription"_s))
        orphans += row.value("type", Row()) == "orphan" ? 1 : 0;
    // The refused first try left its orphan prescription behind. The second try has to find and
    // reuse it instead of adding another.
    EXPECT_EQ(orphans, 1);
    // One lookup for each of the two tries; the same holds for the small-business read.
    EXPECT_EQ(world.orphanLookups, 2);
    EXPECT_EQ(world.smallBusinessReads, 2);
    // First and last row share one prescription, so the orphan is made for the series and not for
    // single appointments.
    EXPECT_EQ(rows[0].value("prescription_id", Row()), rows[3].value("prescription_id", Row()));
}

TEST(PlannerCreate, WaitlistEntryIsDroppedAfterTheSeriesOrByHand)
{
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "by hand" : "after the series");
        PlannerWorld world;
        WaitlistEntry entry;
        entry.officeId = world.officeA;
        entry.patientId = *world.mia.id;
        entry = world.added(entry);
        Args args;
        args.waitlistEntryId = entry.id;
        AddAppointmentViewModel& planner = world.open(args);
        // A slot is confirmed in both runs, so that deleting by hand has something to clear.
        planner.addToConfirmed(rangeAt(nextMonday(world), 9, 0, 30));
        world.settle();
        world.toasts->shown.clear();
        if (byHand) {
            EXPECT_TRUE(world.run(planner.deleteWaitlistEntry()));
            EXPECT_EQ(toastsOf(world), QStringList{u"info: Warteeintrag gelöscht."_s});
            EXPECT_TRUE(world.state().confirmedSlots.empty());
            // The planner forgets the id once the entry is gone, and so the second delete has
            // nothing to work on and returns false.
            EXPECT_FALSE(planner.waitlistEntryId().has_value());
            EXPECT_FALSE(world.run(planner.deleteWaitlistEntry()));
        } else {
            EXPECT_TRUE(world.run(planner.createAppointments()));
            // The order matters: the entry goes after the appointments exist, so a failed series
            // would not cost the patient the place on the waitlist.
            EXPECT_EQ(toastsOf(world), (QStringList{u"info: 1 Termin erstellt."_s, u"info: Warteeintrag gelöscht."_s}));
        }
        EXPECT_TRUE(world.run(world.entities.getAll<WaitlistEntry>()).empty());
    }
}

// --- Lifetime ---

namespace {

// As the program reads a therapist's rows: the next value of the therapist stream. A free coroutine, so the
// stream stays with the read when the planner drops its callback.
QCoro::Task<TherapistPlanRows> rowsFromTherapistStream(Stream<std::vector<TherapistWithDetails>> therapists, qint64 id)
{
    // Suspends until the next value. The stream is moved into the wait, so the read doesn't depend
    // on the caller's copy.
    const std::vector<TherapistWithDetails> all = co_await first(std::move(therapists));
    // Stays empty when no therapist has the id; the read then ends without an error.
    TherapistPlanRows rows;
    for (const TherapistWithDetails& details : all) {
        if (details.therapist.id == id)
            rows.workingHours = details.workingHours;
    }
    co_return rows;
}

} // namespace

TEST(PlannerLifetime, RowsFromTheThrottledStreamAfterThePlannerClosedReachNothing)
{
    enum class End { keptOpen, disposed, destroyed };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {{"kept open", End::keptOpen}, {"disposed", End::disposed}, {"destroyed", End::destroyed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerWorld world;
        // Holds a value back until its 500 ms window ends, which leaves time to close the planner
        // while the read is still waiting. The window runs on the world's scheduler, so pass
        // controls it.
        const Stream<std::vector<TherapistWithDetails>> throttled
            = world.therapists.throttleTrailing([] { return 500ms; }, world.scheduler);
        AddAppointmentViewModel::Dependencies dependencies = world.dependencies();
        // The lambda is no coroutine itself and just hands its stream on as a by-value parameter,
        // which lives in the coroutine's frame. A coroutine lambda would reach the stream through
        // its closure, which can be gone by the time the read resumes.
        dependencies.therapistRows = [throttled](qint64 id) { return rowsFromTherapistStream(throttled, id); };
        Args args;
        args.selectedPatient = world.miaWithDetails();
        // Built by hand instead of through world.open, so that the replaced therapistRows is in
        // place from the first search on.
        world.planner = std::make_unique<AddAppointmentViewModel>(std::move(dependencies), std::move(args));
        world.settle();
        // Every search waits for the rows.
        ASSERT_TRUE(world.finder->calls.empty());
        // dispose leaves the object alive but closed, while reset frees it with the read still
        // pending. In the second case the continuation must not touch the planner at all.
        if (c.end == End::disposed)
            world.planner->dispose();
        else if (c.end == End::destroyed)
            world.planner.reset();
        // Past the 500 ms window, so the rows are delivered after the planner was closed.
        world.pass(600ms);
        // Only an open planner goes on to the finder with the rows.
        EXPECT_EQ(world.finder->calls.empty(), c.end != End::keptOpen);
    }
}
