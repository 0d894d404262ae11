// The appointment data service over the real generic services: the joined list and its indicators, the
// shared stream, the calendar's event window and store, and the planner's upcoming queries.
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/entities/complaint_mapper.h"
#include "platform/reactive/first.h"
#include "platform/reactive/subjects.h"
#include "tests/app/calendar/calendar_world.h"

using namespace Qt::StringLiterals;
using calendar_test::CalendarWorld;
using calendar_test::idsOf;
using scheduling_test::localMicros;

namespace {

// Shorthand for a local time in May 2025, the month of the test world's clock unless a test sets
// another. May(20, 9) is 20 May, 09:00, which lies inside the default calendar window from 1 April
// up to 1 September.
DateTime may(int day, int hour, int minute = 0)
{
    return DateTime::local(2025, 5, day, hour, minute);
}

// Counts how often the event store tells its listeners while the action runs. The subscription
// ends with this function, so later changes aren't counted; an action whose effect arrives
// asynchronously must therefore settle the world itself before it returns.
int storeNotifications(CalendarWorld& world, const std::function<void()>& action)
{
    int told = 0;
    // Declared after the counter, so the subscription is released first on return and the listener
    // can't write to a counter that is already gone.
    const Subscription listening = world.calendar->mainEventStore.addListener([&told] { ++told; });
    action();
    return told;
}

} // namespace

// Checks the window as a half-open range of whole months: the start belongs to it, the end
// doesn't. An anchor in May gives 1 April up to, but not including, 1 September. The rows sit
// right at such edges, so a shift of an hour at a clock change or an inclusive end would alter the
// ids shown.
TEST(AppointmentServiceTz, TheWindowRunsFromTheMonthBeforeTheAnchorToTheFourthMonthAfter)
{
    CalendarWorld world;
    world.put(std::vector<Patient>{CalendarWorld::patient(1)});
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2)});
    // For the default window, 10 starts half an hour too early, 11 on the first instant, 12 in the
    // last half hour and 13 exactly on the excluded end. Rows 14 and 15 matter for the windows
    // that reach back to March and forward to October.
    world.put(std::vector<Appointment>{
        CalendarWorld::appointment(10, 1, 2, DateTime::local(2025, 3, 31, 23, 30)),
        CalendarWorld::appointment(11, 1, 2, DateTime::local(2025, 4, 1)),
        CalendarWorld::appointment(12, 1, 2, DateTime::local(2025, 8, 31, 23, 30)),
        CalendarWorld::appointment(13, 1, 2, DateTime::local(2025, 9, 1)),
        CalendarWorld::appointment(14, 1, 2, DateTime::local(2025, 3, 30, 0, 0)),
        CalendarWorld::appointment(15, 1, 2, DateTime::local(2025, 10, 26, 0, 0)),
    });
    // The rows are stored before the start, so the first join already finds patient, therapist and
    // appointments together.
    world.start();
    using Window = std::pair<DateTime, DateTime>;
    EXPECT_EQ(world.appointments->calendarEventWindow(), (Window{DateTime::local(2025, 4, 1), DateTime::local(2025, 9, 1)}));
    // Reads the ids in the order of the store, so the comparisons below check the order as well as
    // the selection. An event without an appointment id would show up as 0.
    const auto shownIds = [&world] {
        std::vector<qint64> ids;
        for (const AppointmentEvent& event : world.calendar->mainEventStore.events())
            ids.push_back(event.payload->appointment.id.value_or(0));
        return ids;
    };
    EXPECT_EQ(shownIds(), (std::vector<qint64>{11, 12}));

    world.log.clear();
    // The last minute of 31 May is still an anchor in May, so it leads to the window already set.
    // The store must stay silent; a rebuild here would make the views redraw each time the user
    // moves within one month.
    EXPECT_EQ(storeNotifications(world, [&] {
                  world.appointments->setCalendarEventWindowForAnchor(may(31, 23, 59));
                  world.settle();
              }),
              0);
    EXPECT_TRUE(world.linesStartingWith(u"🗓️"_s).isEmpty()) << "the same window rebuilds nothing";

    struct Case {
        const char* name;
        DateTime anchor;
        Window window;
        std::vector<qint64> shown;
    };
    // The January anchor crosses into the previous year: one month back is 1 December 2024, and
    // the excluded end is 1 May 2025. In the spring case row 14 starts on 30 March, before 10 and
    // 11, yet it is expected last, so the store isn't sorted by start time.
    const Case cases[] = {
        {"15 January", DateTime::local(2025, 1, 15), {DateTime::local(2024, 12, 1), DateTime::local(2025, 5, 1)}, {10, 11, 14}},
        {"over the spring change", DateTime::local(2025, 4, 20, 1), {DateTime::local(2025, 3, 1), DateTime::local(2025, 8, 1)},
         {10, 11, 14}},
        {"over the autumn change", DateTime::local(2025, 11, 10), {DateTime::local(2025, 10, 1), DateTime::local(2026, 3, 1)}, {15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log per case lets the check at the end of the loop demand exactly one
        // rebuild line for this anchor, not the sum of the earlier ones.
        world.log.clear();
        // The window's own query delivers: the store is rebuilt once, when the new window's rows are there.
        EXPECT_EQ(storeNotifications(world, [&] {
                      world.appointments->setCalendarEventWindowForAnchor(c.anchor);
                      world.settle();
                  }),
                  1);
        const Window window = world.appointments->calendarEventWindow();
        EXPECT_EQ(window, c.window);
        // Both edges must be local midnight even when the clock changes between them. Edges worked
        // out by adding multiples of 24 hours would land on 23:00 or 01:00 and let in or drop
        // appointments at the month's border.
        EXPECT_EQ(window.first.hour(), 0);
        EXPECT_EQ(window.second.hour(), 0);
        EXPECT_EQ(shownIds(), c.shown);
        EXPECT_EQ(world.linesStartingWith(u"🗓️ Calendar events rebuilt: "_s),
                  QStringList{u"🗓️ Calendar events rebuilt: %1 events."_s.arg(c.shown.size())});
    }

    // The default window comes from the current date, not from the last anchor: after the November
    // anchor it returns to April up to September.
    world.appointments->resetCalendarEventWindowToDefault();
    world.settle();
    EXPECT_EQ(world.appointments->calendarEventWindow(), (Window{DateTime::local(2025, 4, 1), DateTime::local(2025, 9, 1)}));
    EXPECT_EQ(shownIds(), (std::vector<qint64>{11, 12}));
}

// Separates two steps of selection. The window query drops rows by time, and the building of
// events then drops deleted, cancelled and zero-length ones. The shared list may therefore hold
// rows that have no event in the store.
TEST(AppointmentService, TheStoreHoldsTheShownAppointmentsAsEventsIntoTheJoinedList)
{
    CalendarWorld world;
    world.put(std::vector<Patient>{CalendarWorld::patient(1)});
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2)});
    struct Case {
        const char* name;
        Appointment row;
        bool shown;
    };
    Appointment deleted = CalendarWorld::appointment(10, 1, 2, may(20, 8));
    deleted.deleted = true;
    Appointment instant = CalendarWorld::appointment(13, 1, 2, may(20, 11));
    // A start equal to the end gives an appointment without length. It passes the window query but
    // gets no event.
    instant.end = instant.start;
    // Both plain cancellations free the slot and vanish from the calendar, while a late
    // cancellation and a missed appointment stay visible. The statuses must be told apart one by
    // one; treating each kind of cancellation alike would hide row 15.
    const Case cases[] = {
        {"deleted", deleted, false},
        {"cancelled by the practice", CalendarWorld::appointment(11, 1, 2, may(20, 9), 30, "canceledByOffice"), false},
        {"cancelled by the patient", CalendarWorld::appointment(12, 1, 2, may(20, 10), 30, "canceledByPatient"), false},
        {"starting where it ends", instant, false},
        {"starting at the window's end", CalendarWorld::appointment(14, 1, 2, DateTime::local(2025, 9, 1)), false},
        {"cancelled late, with a fee", CalendarWorld::appointment(15, 1, 2, may(20, 12), 30, "canceledLate"), true},
        {"not come", CalendarWorld::appointment(16, 1, 2, may(20, 13), 30, "didNotShowUp"), true},
        {"planned", CalendarWorld::appointment(17, 1, 2, may(20, 14)), true},
        {"a blocker", CalendarWorld::blocker(18, 2, may(20, 15)), true},
    };
    std::vector<Appointment> rows;
    for (const Case& c : cases)
        rows.push_back(c.row);
    world.put(rows);
    world.start();

    ASSERT_EQ(world.joined()->size(), std::size(cases)) << "the joined list keeps every row";
    const SharedAppointments joined = world.appointments->calendarAppointments();
    ASSERT_TRUE(joined);
    // Nine rows go in and eight remain, because 14 starts exactly on the excluded end. The
    // deleted, cancelled and zero-length rows are still among the eight.
    EXPECT_EQ(joined->size(), std::size(cases) - 1) << "the window's list: all but the one at the window's end";
    std::vector<qint64> shown;
    for (const AppointmentEvent& event : world.calendar->mainEventStore.events()) {
        shown.push_back(event.payload->appointment.id.value_or(0));
        // The payload's address must lie within the list's array, which shows that events refer to
        // the joined rows instead of carrying copies. Whoever changes how events are built has to
        // keep that list alive for as long as an event points into it.
        EXPECT_GE(event.payload.get(), joined->data()) << "points into the window's shared list";
        EXPECT_LT(event.payload.get(), joined->data() + joined->size());
        EXPECT_EQ(event.date, event.payload->appointment.start);
        EXPECT_EQ(event.end, event.payload->appointment.end);
    }
    std::vector<qint64> want;
    // The expected ids are derived from the table in its own order, so a new case needs no second
    // list to be kept in step: here 15, 16, 17 and 18.
    for (const Case& c : cases) {
        if (c.shown)
            want.push_back(*c.row.id);
    }
    EXPECT_EQ(shown, want);
    EXPECT_EQ(world.events(), (QStringList{u"Anna Berg | Behandlung mit Tina Kraft"_s, u"Anna Berg | Behandlung mit Tina Kraft"_s,
                                          u"Anna Berg | Behandlung mit Tina Kraft"_s,
                                          u"Freier Termin | Freier Termin bei Tina Kraft"_s}));
    // The blocker has the highest id and comes last in the table, so its event is the last in the
    // store.
    const AppointmentEvent blocker = world.calendar->mainEventStore.events().back();
    EXPECT_EQ(blocker.payload->patient.firstName, u"Freier"_s);
    EXPECT_FALSE(blocker.payload->patient.id.has_value()) << "the placeholder patient";
    EXPECT_TRUE(blocker.payload->treatments.empty());
    // The whole start, with several tables delivering their rows, may lead to one rebuild only. A
    // second line would mean that the calendar was built from a half-filled join.
    EXPECT_EQ(world.linesStartingWith(u"Data changed. Rebuilding calendar events..."_s).size(), 1);
    EXPECT_EQ(world.linesStartingWith(u"🗓️ Calendar events rebuilt: 4 events."_s).size(), 1);
}

// Pins down which rows the join keeps. A row whose patient or therapist can't be found is left out
// until that row arrives, whereas a deleted therapist or treatment still counts as found, so that
// old appointments keep their details.
TEST(AppointmentService, TheJoinFollowsTheRowsAndKeepsTheListsOrder)
{
    CalendarWorld world;
    Therapist gone = CalendarWorld::therapist(3, "Gerd", "Alt");
    gone.deleted = true;
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2), gone});
    Patient anna = CalendarWorld::patient(1);
    world.put(std::vector<Patient>{anna});
    Treatment kg;
    kg.id = 40;
    kg.name = u"KG"_s;
    Treatment mt = kg;
    mt.id = 41;
    mt.name = u"MT"_s;
    mt.deleted = true;
    world.put(std::vector<Treatment>{kg, mt});
    Room room;
    room.id = 50;
    room.name = u"Raum 1"_s;
    world.put(std::vector<Room>{room});
    // The three complaints differ in their creation time against appointment 12, which starts on
    // 20 May at 09:00. 60 is weeks old, 61 is written at 09:10 during the treatment, and 62 at
    // 09:40 after its end. The join has to choose 61.
    const auto complaint = [](qint64 id, const DateTime& created, const char* region) {
        Complaint row;
        row.id = id;
        row.patientId = 1;
        row.createdAt = created;
        row.data = Row{{"region", region}};
        return row;
    };
    world.put(std::vector<Complaint>{complaint(60, may(1, 8), "Knie"), complaint(61, may(20, 9, 10), "Schulter"),
                                     complaint(62, may(20, 9, 40), "Rücken")});
    Appointment deleted = CalendarWorld::appointment(13, 1, 3, may(22, 9));
    deleted.deleted = true;
    Appointment withRoom = CalendarWorld::appointment(12, 1, 2, may(20, 9));
    withRoom.roomId = 50;
    // Stored with 12 ahead of 11, and 11 starts a day later than 12. The order 11, 12, 13, 15
    // expected at the end can thus come neither from the order of insertion nor from the start
    // times.
    world.put(std::vector<Appointment>{
        withRoom,
        CalendarWorld::appointment(11, 5, 2, may(21, 9)), // its patient arrives later
        deleted,                                          // of the deleted therapist
        CalendarWorld::blocker(14, 9, may(20, 11)),       // its therapist is missing
        CalendarWorld::blocker(15, 2, may(20, 12)),
    });
    // The links name treatment 41 before 40, so sorting by treatment id would give the wrong
    // order. Link 71 points to a treatment that doesn't exist, and link 73 hangs on a blocker,
    // which must ignore it.
    world.putLinks({AppointmentTreatment{.id = 70, .officeId = 1, .appointmentId = 12, .treatmentId = 41},
                    AppointmentTreatment{.id = 71, .officeId = 1, .appointmentId = 12, .treatmentId = 99},
                    AppointmentTreatment{.id = 72, .officeId = 1, .appointmentId = 12, .treatmentId = 40},
                    AppointmentTreatment{.id = 73, .officeId = 1, .appointmentId = 15, .treatmentId = 40}});
    world.start();

    // Falls back to an empty list when no join has been delivered, so the size assertion below
    // fails cleanly instead of a null pointer being read.
    std::vector<AppointmentWithDetails> list = world.joined() ? *world.joined() : std::vector<AppointmentWithDetails>{};
    // 11 waits for patient 5 and 14 has no therapist 9, so both are left out. 13 stays although it
    // and its therapist are deleted.
    EXPECT_EQ(idsOf(list), (std::vector<qint64>{12, 13, 15}));
    ASSERT_EQ(list.size(), 3u);
    QStringList treatments;
    for (const Treatment& treatment : list[0].treatments)
        treatments << treatment.name;
    EXPECT_EQ(treatments, (QStringList{u"MT"_s, u"KG"_s})) << "link order; the deleted one kept, the missing one skipped";
    ASSERT_TRUE(list[0].painArea);
    EXPECT_EQ(list[0].painArea->data, (Row{{"region", "Schulter"}})) << "the newest complaint up to the end";
    // Appointment 12 names room 50 and that room exists, but the join fills it in only when the
    // office has room management switched on. No office row is stored yet.
    EXPECT_FALSE(list[0].room) << "no room management";
    EXPECT_EQ(list[1].therapist.lastName, u"Alt"_s);
    EXPECT_TRUE(list[2].treatments.empty()) << "a blocker has none";
    EXPECT_FALSE(list[2].painArea);

    // Through the row reader, so that the columns the table requires get their defaults.
    world.put(std::vector<Office>{Office::fromJson(Row{{"id", 1}, {"room_management_enabled", true}})});
    // Patient 5 is what appointment 11 was waiting for. Neither the appointment nor its links are
    // touched, so the row can appear only because the join also listens to the patients.
    world.put(std::vector<Patient>{CalendarWorld::patient(5, "Ben", "Ufer")});
    world.settle();
    list = *world.joined();
    EXPECT_EQ(idsOf(list), (std::vector<qint64>{11, 12, 13, 15})) << "in the appointment table's order";
    ASSERT_TRUE(list[1].room);
    EXPECT_EQ(list[1].room->name, u"Raum 1"_s);
    // The joined list has four rows, but 13 is deleted, which leaves events for 11, 12 and 15.
    EXPECT_EQ(world.events().size(), 3) << "the deleted appointment stays out of the calendar";
}

// Builds one large world and reads each indicator from a single joined list. Patients are kept
// apart by purpose: 1 to 4 for signatures and complaints, 5 to 7 for first and last appointments,
// 8 and 9 for held mails. A new appointment for one of 5 to 7 can change who is first or last.
TEST(AppointmentService, IndicatorsOfTheJoinedList)
{
    CalendarWorld world;
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2)});
    // Patients 1 ... 9, each with what one case needs.
    std::vector<Patient> patients;
    for (qint64 id = 1; id <= 9; ++id) {
        Patient row = CalendarWorld::patient(id);
        // Patient 8 gets an address made of spaces, which must count as no address when held mails
        // are looked up.
        row.email = id == 8 ? u"  "_s : u"p%1@example.de"_s.arg(id);
        patients.push_back(row);
    }
    world.put(patients);

    // The current versions are asked for instead of written out, so the signatures stay current
    // when the documents' texts change. The two old versions below only need to differ from them.
    const QString privacy = practiceDocumentVersionFor(u"datenschutz"_s, {}, std::nullopt);
    const QString consent = practiceDocumentVersionFor(u"einwilligung"_s, {}, std::nullopt);
    const auto signature = [](qint64 id, qint64 patient, const char* type, const QString& version, int day,
                              bool deleted = false) {
        PatientSignature row;
        row.id = id;
        row.patientId = patient;
        row.documentType = QString::fromUtf8(type);
        row.documentVersion = version;
        row.signedAt = may(day, 9);
        row.deleted = deleted;
        return row;
    };
    // The latest signature that isn't deleted decides for each document type. Patient 3 signed the
    // current privacy version on the 1st and an old one on the 2nd, so the old one wins and the
    // document counts as unsigned. Patient 4's later old signature is deleted, so the one of the
    // 1st still holds.
    world.put(std::vector<PatientSignature>{
        signature(80, 1, "datenschutz", privacy, 1), signature(81, 1, "einwilligung", consent, 1), // signed
        signature(82, 2, "datenschutz", u"ds-alt"_s, 1), signature(83, 2, "einwilligung", consent, 1),
        signature(84, 3, "datenschutz", privacy, 1), signature(85, 3, "datenschutz", u"ds-alt"_s, 2),
        signature(86, 3, "einwilligung", consent, 1),
        signature(87, 4, "datenschutz", privacy, 1), signature(88, 4, "einwilligung", consent, 1),
        signature(89, 4, "einwilligung", u"ew-alt"_s, 3, true), // a deleted later one is ignored
    });

    Complaint open;
    open.id = 90;
    open.patientId = 1;
    Complaint done = open;
    done.id = 91;
    done.patientId = 2;
    done.isCompleted = true;
    // Copied from the open complaint, not from the completed one, so deletion is the sole reason
    // why this one doesn't count.
    Complaint removed = open;
    removed.id = 92;
    removed.patientId = 3;
    removed.deleted = true;
    world.put(std::vector<Complaint>{open, done, removed});

    // A null text leaves the field unset, while an empty or blank one is stored as such. The join
    // has to treat both as no scan, and that is why they can be given separately here.
    const auto prescription = [](qint64 id, const char* url, const char* path, bool dated, const char* type = nullptr) {
        Prescription row;
        row.id = id;
        row.patientId = 1;
        if (url)
            row.scanImageUrl = QString::fromUtf8(url);
        if (path)
            row.scanImagePath = QString::fromUtf8(path);
        if (dated)
            row.date = DateTime::local(2025, 4, 1);
        if (type)
            row.type = QString::fromUtf8(type);
        return row;
    };
    // 100 has a scan link and a date and is complete. 101 lacks the scan, 102 has a scan path but
    // no date, and 103 has nothing but blanks. 104 lacks both too, yet its type exempts it from
    // the check.
    world.put(std::vector<Prescription>{prescription(100, "https://scan", nullptr, true),
                                        prescription(101, nullptr, nullptr, true),
                                        prescription(102, nullptr, " scans/1.jpg ", false),
                                        prescription(103, "", " ", false),
                                        prescription(104, nullptr, nullptr, false, "orphan")});

    const auto held = [](qint64 id, Row metadata, const char* status = "pending", const char* provider = "resend") {
        SentEmail row;
        row.id = id;
        row.status = QString::fromUtf8(status);
        row.provider = QString::fromUtf8(provider);
        row.metadata = std::move(metadata);
        return row;
    };
    SentEmail deletedMail = held(114, Row{{"hold_kind", "appointment_changes"}, {"appointment_ids", Row::array({36})}});
    deletedMail.deleted = true;
    // Appointment ids in the metadata may be numbers or texts, so 31 and "32" must both be found.
    // Ids also count under the key for cancelled appointments, as with 35. A letter, a payment
    // reminder and a deleted mail name an appointment without marking it.
    world.put(std::vector<SentEmail>{
        held(110, Row{{"hold_kind", "appointment_changes"}, {"appointment_ids", Row::array({31, "32"})}}),
        held(111, Row{{"hold_kind", "appointment_changes"}, {"appointment_ids", Row::array({33})}}, "pending", "letter"),
        held(112, Row{{"hold_kind", "payment_reminder"}, {"appointment_ids", Row::array({34})}}),
        held(113, Row{{"hold_kind", "new_appointments"}, {"cancelled_appointment_ids", Row::array({35})}}),
        deletedMail,
    });

    const auto counted = [](qint64 id, qint64 patient, int day, const char* status = "planned") {
        return CalendarWorld::appointment(id, patient, 2, may(day, 9), 30, status);
    };
    const auto onPrescription = [](qint64 id, std::optional<qint64> prescriptionId) {
        Appointment row = CalendarWorld::appointment(id, 1, 2, may(25, 9));
        row.prescriptionId = prescriptionId;
        return row;
    };
    // Lies two days before appointment 3 of the same patient. If deleted rows were counted, 3
    // would no longer be the first.
    Appointment removedAppointment = counted(4, 6, 1);
    removedAppointment.deleted = true;
    // Patient 6 keeps just appointment 3, which is then both first and last. For patient 7, 6 and
    // 7 start at the same moment, so the lower id makes 6 the first, and 8 a day later is the
    // last. Patient 5 shows that even a late cancellation isn't counted, though the calendar shows
    // it.
    world.put(std::vector<Appointment>{
        counted(1, 5, 1, "canceledByPatient"), counted(2, 5, 2, "canceledLate"), // patient 5: only cancelled
        counted(3, 6, 3), removedAppointment, counted(5, 6, 4, "canceledByOffice"), // patient 6: one counted
        counted(6, 7, 5), counted(7, 7, 5), counted(8, 7, 6),                  // patient 7: tie by id
        CalendarWorld::blocker(9, 2, may(5, 9)),
        onPrescription(20, std::nullopt), onPrescription(21, 999), onPrescription(22, 100), onPrescription(23, 101),
        onPrescription(24, 102), onPrescription(25, 103), onPrescription(26, 104),
        counted(31, 9, 10), counted(32, 9, 11), counted(33, 9, 12), counted(34, 9, 13), counted(35, 9, 14),
        counted(36, 9, 15), counted(37, 8, 16),
        counted(41, 1, 17), counted(42, 2, 17), counted(43, 3, 17), counted(44, 4, 17),
    });
    Prescription deletedPrescription = prescription(105, nullptr, nullptr, false);
    // Without scan and date this prescription would be incomplete; being deleted, it must not
    // raise the warning on appointment 27.
    deletedPrescription.deleted = true;
    world.put(std::vector<Prescription>{deletedPrescription});
    world.put(std::vector<Appointment>{onPrescription(27, 105)});
    SentEmail toBlank = held(115, Row{{"hold_kind", "appointment_changes"}, {"appointment_ids", Row::array({37})}});
    world.put(std::vector<SentEmail>{toBlank});
    world.start();

    // Held here: the list is the only owner of its rows once nobody listens to the whole list any more.
    const SharedAppointments joined = world.joined();
    // Lookup by id keeps the checks below independent of the list's order, and a missing row makes
    // the lookup throw instead of comparing the wrong appointment.
    std::map<qint64, AppointmentWithDetails> byId;
    for (const AppointmentWithDetails& details : *joined)
        byId.emplace(*details.appointment.id, details);
    struct FirstLast {
        qint64 id;
        bool first;
        bool last;
    };
    const FirstLast order[] = {{1, false, false}, {2, false, false}, {3, true, true}, {4, false, false}, {5, false, false},
                               {6, true, false},  {7, false, false}, {8, false, true}, {9, false, false}};
    for (const FirstLast& c : order) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(byId.at(c.id).isFirstAppointment, c.first);
        EXPECT_EQ(byId.at(c.id).isLastAppointment, c.last);
    }
    struct Flag {
        const char* name;
        qint64 id;
        bool value;
    };
    // Takes the indicator as a pointer to a member, so one loop serves the four tables below. The
    // trace joins indicator and case name, because a failing comparison of two booleans says
    // little by itself.
    const auto check = [&](const char* what, bool AppointmentWithDetails::*flag, std::initializer_list<Flag> cases) {
        for (const Flag& c : cases) {
            SCOPED_TRACE(std::string(what) + ": " + c.name);
            EXPECT_EQ(byId.at(c.id).*flag, c.value);
        }
    };
    // Blocker 9 has no patient who could sign, so it must stay without a warning, as it does for
    // the complaint below. Appointment 31 belongs to patient 9, who has no signature at all.
    check("unsigned", &AppointmentWithDetails::patientHasUnsignedDocuments,
          {{"both current", 41, false}, {"older privacy version", 42, true}, {"the later of two is old", 43, true},
           {"a deleted later signature is ignored", 44, false}, {"nothing signed", 31, true}, {"a blocker", 9, false}});
    check("anamnesis missing", &AppointmentWithDetails::anamnesisMissing,
          {{"an open complaint", 41, false}, {"only a completed one", 42, true}, {"only a deleted one", 43, true},
           {"a blocker", 9, false}});
    // A warning needs a known prescription that isn't deleted. With no id, or with 999 which isn't
    // stored, there is nothing to complete and the indicator stays off.
    check("prescription incomplete", &AppointmentWithDetails::prescriptionIncomplete,
          {{"no id", 20, false}, {"unknown", 21, false}, {"scanned and dated", 22, false}, {"no scan", 23, true},
           {"scan without date", 24, true}, {"blank scan texts", 25, true}, {"orphan", 26, false}, {"deleted", 27, false}});
    check("held mail", &AppointmentWithDetails::hasHeldMail,
          {{"named as integer", 31, true}, {"named as text", 32, true}, {"a letter", 33, false},
           {"a payment reminder", 34, false}, {"cancelled in new appointments", 35, true}, {"a deleted mail", 36, false},
           {"blank e-mail address", 37, false}, {"named nowhere", 41, false}});
}

// Several listeners share one join, and a failure in one source table must not end it. The test
// takes the e-mail source into its own hands, because an error can then be sent through it on
// purpose.
TEST(AppointmentService, OneJoinServesEverySubscriberAndErrorsOnlyGetLogged)
{
    CalendarWorld world;
    world.put(std::vector<Patient>{CalendarWorld::patient(1), CalendarWorld::patient(4, "Ben", "Ufer")});
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2)});
    Appointment onPrescription = CalendarWorld::appointment(11, 4, 2, may(20, 10));
    onPrescription.prescriptionId = 7;
    world.put(std::vector<Appointment>{CalendarWorld::appointment(10, 1, 2, may(20, 9)), onPrescription});

    // Starts with an empty list, since the join waits for a first value from each of its sources;
    // without one nothing would be delivered.
    BehaviorSubject<std::vector<SentEmail>> mails{std::vector<SentEmail>{}};
    // The other sources remain those of the world, so rows put into it still reach the join. From
    // here on mails arrive through the subject alone.
    world.start([&world, &mails] {
        AppointmentSources sources = AppointmentSources::of(world.entities, world.links);
        sources.sentEmails = mails;
        return sources;
    });

    std::vector<std::vector<AppointmentWithDetails>> first;
    std::vector<std::vector<AppointmentWithDetails>> second;
    std::vector<std::vector<AppointmentWithDetails>> ofPatient;
    std::vector<std::vector<AppointmentWithDetails>> ofPrescription;
    const Subscription a = world.collect(world.appointments->observeAppointmentsWithDetails(), first);
    const Subscription b = world.collect(world.appointments->observeAppointmentsWithDetails(), second);
    // The two narrower streams are filtered from the same joined list: patient 4 and prescription
    // 7 both lead to appointment 11.
    const Subscription c = world.collect(world.appointments->observeAppointmentsForPatient(4), ofPatient);
    const Subscription d = world.collect(world.appointments->observeAppointmentsForPrescriptionForPatient(7), ofPrescription);
    world.settle();
    ASSERT_EQ(first.size(), 1u) << "one list once joined, not one per table";
    EXPECT_EQ(idsOf(first.back()), (std::vector<qint64>{10, 11}));
    EXPECT_EQ(idsOf(ofPatient.back()), std::vector<qint64>{11});
    EXPECT_EQ(idsOf(ofPrescription.back()), std::vector<qint64>{11});

    world.log.clear();
    world.put(std::vector<Appointment>{CalendarWorld::appointment(12, 4, 2, may(20, 11))});
    world.settle();
    // One join of the whole list for its four listeners, and one of the calendar's window.
    EXPECT_EQ(world.linesStartingWith(u"📦 Combining streams to build list of "_s).size(), 2) << "one join per list and change";
    EXPECT_EQ(idsOf(second.back()), (std::vector<qint64>{10, 11, 12}));
    EXPECT_EQ(idsOf(ofPatient.back()), (std::vector<qint64>{11, 12}));
    // The new appointment has no prescription, but this listener is told again all the same. The
    // filtered stream passes on each new joined list, even if its own part is unchanged.
    EXPECT_EQ(ofPrescription.size(), 2u);

    // A failing table is logged, and the service goes on with the next change.
    world.log.clear();
    // The error goes through the subject without closing it, so the same subject can deliver a
    // proper list further down.
    mails.addError(std::make_exception_ptr(StateError(u"Tabelle gesperrt"_s)));
    world.settle();
    EXPECT_EQ(world.linesStartingWith(u"Error observing data streams: "_s).size(), 1);
    SentEmail mail;
    mail.id = 1;
    mail.status = u"pending"_s;
    mail.metadata = Row{{"hold_kind", "appointment_changes"}, {"appointment_ids", Row::array({10})}};
    // Patient 1 needs a usable address, because a held mail is flagged only for patients who have
    // one.
    world.put(std::vector<Patient>{[] {
        Patient row = CalendarWorld::patient(1);
        row.email = u"anna@example.de"_s;
        return row;
    }()});
    // The patient's change and the new mail are sent before a single settle. They must be gathered
    // into one rebuild, which the count at the end checks.
    mails.add({mail});
    world.settle();
    EXPECT_TRUE(first.back().front().hasHeldMail);
    EXPECT_EQ(world.linesStartingWith(u"Data changed. Rebuilding calendar events..."_s).size(), 1);
}

// Covers the planner's queries, which read the appointments once instead of listening. The times
// lie around the edges of the range: now is included, now plus two weeks isn't.
TEST(AppointmentServiceTz, UpcomingAppointmentsOfATherapistAndOfAPatient)
{
    CalendarWorld world;
    // Thursday 20 March 2025, 12:00; two weeks of 24-hour days end 336 hours later.
    world.now.setMicros(localMicros(2025, 3, 20, 12));
    const DateTime now = DateTime::now(world.now);
    // The end is counted in elapsed hours, not calendar days. In a zone that moves its clocks
    // forward on 30 March it falls on 3 April at 13:00, not 12:00, so a query adding fourteen
    // calendar days would lose appointment 1.
    const DateTime end = now.add(std::chrono::hours(336));
    const DateTime monday = DateTime::local(2025, 3, 17);
    Appointment removed = CalendarWorld::appointment(5, 1, 2, now.add(std::chrono::hours(3)));
    removed.deleted = true;
    // Given out of time order, so the sorting by start has to come from the query. 1 and 3 stand
    // on either side of the end, 6 and 2 on either side of now, and 9 and 8 on either side of
    // Monday's midnight.
    world.put(std::vector<Appointment>{
        CalendarWorld::appointment(1, 1, 2, end.subtract(std::chrono::minutes(1))),
        CalendarWorld::appointment(2, 1, 2, now, 30, "requested"),
        CalendarWorld::appointment(3, 1, 2, end),
        CalendarWorld::appointment(4, 1, 2, now.add(std::chrono::hours(2)), 30, "completed"),
        removed,
        CalendarWorld::appointment(6, 1, 2, now.subtract(std::chrono::minutes(1))),
        CalendarWorld::appointment(7, 1, 8, now.add(std::chrono::hours(1))),
        CalendarWorld::appointment(8, 1, 2, monday),
        CalendarWorld::appointment(9, 1, 2, monday.subtract(std::chrono::minutes(1))),
        CalendarWorld::appointment(10, 3, 2, now.add(std::chrono::hours(4)), 30, "canceledLate"),
    });
    world.start();
    const auto ids = [](const std::vector<Appointment>& rows) {
        std::vector<qint64> list;
        for (const Appointment& row : rows)
            list.push_back(row.id.value_or(0));
        return list;
    };
    // For the therapist, 2 starts exactly now and counts, even as a mere request. The completed,
    // deleted and late-cancelled rows drop out, as do those before now, and 7 belongs to another
    // therapist.
    EXPECT_EQ(ids(world.run(world.appointments->getUpcomingAppointmentsForTherapist(2, 2))), (std::vector<qint64>{2, 1}));
    // The patient's query reaches back to Monday, 17 March, 00:00, so 8 and 6 join although they
    // are past. It goes across therapists, which brings in 7. Completed rows stay out here too.
    EXPECT_EQ(ids(world.run(world.appointments->getUpcomingAppointmentsForPatientIncludingTheCurrentWeek(1, 2))),
              (std::vector<qint64>{8, 6, 2, 7, 1}));

    // Several therapists in one read: per therapist the same appointments, as the time they take.
    const std::map<qint64, QList<DateTimeRange>> busy =
        world.run(world.appointments->getUpcomingBusyRangesForTherapists({2, 8, 4}, 2));
    std::map<qint64, QList<DateTimeRange>> expected;
    for (const qint64 therapist : {2, 8, 4}) {
        // Creates the entry even if the therapist has no appointment. The comparison therefore
        // demands that the service also returns an empty list for therapist 4 instead of leaving
        // the key out.
        QList<DateTimeRange>& ranges = expected[therapist];
        for (const Appointment& row : world.run(world.appointments->getUpcomingAppointmentsForTherapist(therapist, 2)))
            ranges.append(DateTimeRange{row.start, row.end});
    }
    EXPECT_EQ(busy, expected);
    EXPECT_EQ(busy.at(2).size(), 2);
    EXPECT_TRUE(busy.at(4).isEmpty());
}

// The calendar's events come from a query of their window only: a change outside the window reaches neither
// the join nor the store, one inside does, and the query moves with the window.
TEST(AppointmentService, TheCalendarReadsItsWindowOnlyAndFollowsChangesInsideIt)
{
    // The cases below run one after another on this one world and build on each other: 13 is
    // added, then cancelled, then left behind by the moved window. Reordering them changes the
    // expected ids.
    CalendarWorld world;
    world.put(std::vector<Patient>{CalendarWorld::patient(1)});
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2)});
    const DateTime december = DateTime::local(2025, 12, 10, 9);
    world.put(std::vector<Appointment>{CalendarWorld::appointment(10, 1, 2, may(20, 9)),
                                       CalendarWorld::appointment(11, 1, 2, december)});
    world.start();
    // Reads the window's joined list, where cancelled rows are still present, in contrast to the
    // ids of the store below. It needs a started world, because the list is read without a check
    // for null.
    const auto heldIds = [&world] {
        std::vector<qint64> ids;
        for (const AppointmentWithDetails& details : *world.appointments->calendarAppointments())
            ids.push_back(details.appointment.id.value_or(0));
        return ids;
    };
    const auto shownIds = [&world] {
        std::vector<qint64> ids;
        for (const AppointmentEvent& event : world.calendar->mainEventStore.events())
            ids.push_back(event.payload->appointment.id.value_or(0));
        return ids;
    };
    EXPECT_EQ(heldIds(), std::vector<qint64>{10}) << "December lies outside April to August";

    struct Case {
        const char* name;
        std::function<void()> change;
        int rebuilds;
        std::vector<qint64> shown;
    };
    // The changes are stored as functions and run inside the loop, after the log has been cleared.
    // Run while the table is built, they would all hit the world before the first check.
    const Case cases[] = {
        {"a new one outside the window",
         [&] { world.put(std::vector<Appointment>{CalendarWorld::appointment(12, 1, 2, DateTime::local(2025, 10, 1, 9))}); },
         0, {10}},
        {"one outside the window moved",
         [&] { world.put(std::vector<Appointment>{CalendarWorld::appointment(11, 1, 2, december.addCalendarDays(1))}); }, 0,
         {10}},
        {"a new one inside", [&] { world.put(std::vector<Appointment>{CalendarWorld::appointment(13, 1, 2, may(21, 9))}); },
         1, {10, 13}},
        {"one inside cancelled",
         [&] {
             // The row stays in the window and keeps its time, so the query delivers it again and
             // causes one rebuild; its new status then removes the event.
             world.put(std::vector<Appointment>{CalendarWorld::appointment(13, 1, 2, may(21, 9), 30, "canceledByOffice")});
         },
         1, {10}},
        {"the window moved to December", [&] { world.appointments->setCalendarEventWindowForAnchor(december); }, 1, {11}},
        {"then a new one in May is outside",
         [&] { world.put(std::vector<Appointment>{CalendarWorld::appointment(14, 1, 2, may(22, 9))}); }, 0, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.log.clear();
        c.change();
        world.settle();
        // Changes outside the window must cause no rebuild at all, not just an unchanged store.
        // Comparing the ids alone would miss a needless join.
        EXPECT_EQ(world.linesStartingWith(u"Data changed. Rebuilding calendar events..."_s).size(), c.rebuilds);
        EXPECT_EQ(shownIds(), c.shown);
    }
    EXPECT_EQ(heldIds(), std::vector<qint64>{11}) << "the window's list holds December only";
}

// What stays open for the badges: the appointments of the last weeks and later, and every open request;
// and the appointments' changes as their row count.
TEST(AppointmentService, TheCurrentAppointmentsAreTheRecentWeeksAndEveryOpenRequest)
{
    // The reach goes back 22 days from today: from 15 May to 23 April. Rows 11 and 12 lie on the
    // two sides of that day.
    CalendarWorld world; // now: Thursday 15 May 2025, 12:00
    world.put(std::vector<Patient>{CalendarWorld::patient(1)});
    world.put(std::vector<Therapist>{CalendarWorld::therapist(2)});
    Appointment deletedRequest = CalendarWorld::appointment(16, 1, 2, DateTime::local(2025, 1, 11, 9), 30, "requested");
    // An old request is kept even when deleted, so the selection doesn't look at that mark.
    // Whoever counts from this list has to leave deleted rows out.
    deletedRequest.deleted = true;
    struct Case {
        const char* name;
        Appointment row;
        bool held;
    };
    const Case cases[] = {
        {"completed a month ago", CalendarWorld::appointment(10, 1, 2, DateTime::local(2025, 4, 14, 9), 30, "completed"),
         false},
        {"ended the day before the reach", CalendarWorld::appointment(11, 1, 2, DateTime::local(2025, 4, 22, 23)), false},
        {"ended 22 days before today", CalendarWorld::appointment(12, 1, 2, DateTime::local(2025, 4, 23, 9)), true},
        {"on Monday two weeks back", CalendarWorld::appointment(13, 1, 2, DateTime::local(2025, 4, 28, 9)), true},
        {"next month", CalendarWorld::appointment(14, 1, 2, DateTime::local(2025, 6, 20, 9)), true},
        {"an open request of January", CalendarWorld::appointment(15, 1, 2, DateTime::local(2025, 1, 10, 9), 30, "requested"),
         true},
        {"a deleted request, as stored", deletedRequest, true},
    };
    // The rows and the expected ids are taken from the same table in one pass. Its ids ascend,
    // which matches the order in which the list is delivered.
    std::vector<Appointment> rows;
    std::vector<qint64> want;
    for (const Case& c : cases) {
        rows.push_back(c.row);
        if (c.held)
            want.push_back(*c.row.id);
    }
    world.put(rows);
    world.start();

    std::vector<std::vector<AppointmentWithDetails>> current;
    std::vector<qint64> counts;
    const Subscription listening = world.collect(world.appointments->observeCurrentAppointmentsWithDetails(), current);
    const Subscription changes = world.collect(world.appointments->observeAppointmentChanges(), counts);
    // Comparing the streams of two calls shows that both lead to the same source. A new one per
    // call would run the query and the join again for each badge.
    EXPECT_TRUE(world.appointments->observeCurrentAppointmentsWithDetails()
                == world.appointments->observeCurrentAppointmentsWithDetails())
        << "one shared list";
    world.settle();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(idsOf(current.back()), want);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), qint64(std::size(cases)));

    // A completed appointment of March 2024 is far outside the reach and no request. It raises the
    // count from seven to eight, while the current list keeps its ids.
    world.put(std::vector<Appointment>{CalendarWorld::appointment(17, 1, 2, DateTime::local(2024, 3, 1, 9), 30, "completed")});
    world.settle();
    EXPECT_EQ(counts.back(), qint64(std::size(cases)) + 1) << "every change counts, also an old row's";
    EXPECT_EQ(idsOf(current.back()), want);
}
