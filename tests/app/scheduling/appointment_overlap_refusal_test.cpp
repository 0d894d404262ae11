/*
 * Checks that a practice cannot double-book a therapist or a patient, and that the app's German
 * message names the right one of the two. SetUp creates the people; the tests then book a first
 * appointment through the practice's client and try further writes against it, by insert, update
 * or batch. The service client works beside it to prepare the people, clear appointments between
 * cases and read back a stored row. Refused writes are also checked for leaving nothing behind.
 */
#include <exception>
#include <optional>

#include <gtest/gtest.h>

#include "app/data/services/appointmentfinder/appointment_conflict.h"
#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// Two therapists of practice A (one may be booked in parallel) and two patients; appointments are written
// through the practice's own client, as the app writes them. Both backends refuse alike.
class AppointmentOverlapRefusal : public ConformanceTest {
protected:
    qint64 physio = 0;
    qint64 sport = 0;
    qint64 erika = 0;
    qint64 max = 0;

    void SetUp() override
    {
        physio = world.insert(*world.service, u"therapist"_s,
                              Row{{"office_id", world.officeA}, {"first_name", "Anna"}, {"roles", "physiotherapist"}})["id"]
                     .get<qint64>();
        sport = world.insert(*world.service, u"therapist"_s,
                             Row{{"office_id", world.officeA}, {"first_name", "Sven"}, {"roles", "physiotherapist, sport_therapist"}})["id"]
                    .get<qint64>();
        erika = world.insert(*world.service, u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "Erika"}})["id"]
                    .get<qint64>();
        max = world.insert(*world.service, u"patient"_s, Row{{"office_id", world.officeA}, {"first_name", "Max"}})["id"]
                  .get<qint64>();
    }

    // The default status "planned" occupies its slot. Times go into the row as the strings given,
    // so each test decides which zone notation the backend gets to read.
    Row appointment(qint64 therapist, qint64 patient, const char* start, const char* end, const char* status = "planned")
    {
        return Row{{"office_id", world.officeA}, {"therapist_id", therapist}, {"patient_id", patient},
                   {"start", start},           {"end", end},                  {"status", status}};
    }

    // Deletes every appointment whose id differs from the given one. Passing 0 empties the table
    // as long as no row has that id.
    void removeAllBut(qint64 id)
    {
        world.await(world.service->from(u"appointment"_s).deleteRows().neq(u"id"_s, id).list());
    }

    qint64 book(Row row) { return world.insert(world.a, u"appointment"_s, std::move(row))["id"].get<qint64>(); }

    // The German message the app shows for the error a write ends with; "written" when it succeeded.
    QString outcomeOfInsert(Row rows)
    {
        try {
            world.await(world.a.from(u"appointment"_s).insert(std::move(rows)).list());
        } catch (const BackendError&) {
            // current_exception() is null outside a handler, so the lookup has to stay inside the
            // catch block. An error without an overlap message becomes "other error", which no
            // test expects, so a write refused for a different reason cannot pass as an overlap.
            return appointmentOverlapMessage(std::current_exception()).value_or(u"other error"_s);
        }
        return u"written"_s;
    }
};

// Both texts are compared word for word with the app's message, so a new wording there has to be
// repeated here.
const QString patientBusy = u"Der Patient hat zu dieser Zeit bereits einen Termin — auch bei einem anderen Therapeuten."_s;
const QString therapistBusy = u"Der Zielzeitpunkt überschneidet sich mit einem anderen Termin dieses Therapeuten."_s;

} // namespace

LUMRIK_BACKEND_CONFORMANCE(AppointmentOverlapRefusal);

TEST_P(AppointmentOverlapRefusal, RefusesThePatientAndTheTherapistCaseAndLetsTheRestThrough)
{
    // Erika with Anna 09:00–09:45 (UTC); the new appointments are written in other zone notations too. Each
    // case starts from that one appointment.
    const qint64 taken = book(appointment(physio, erika, "2025-03-05T09:00:00.000Z", "2025-03-05T09:45:00.000Z"));
    // The first case is 09:30–10:00 in UTC, so it overlaps the taken slot by fifteen minutes and
    // shares only the patient. The second starts one millisecond before that slot ends and shares
    // only the therapist. An end equal to the other's start is no overlap, which leaves 09:45 and
    // 09:00 free as edges. Sven with Max shares neither person with the taken row and may have the
    // very same time.
    const struct {
        const char* name;
        Row row;
        QString expected;
    } cases[] = {
        {"same patient, other therapist", appointment(sport, erika, "2025-03-05T10:30:00+01:00", "2025-03-05T11:00:00+01:00"),
         patientBusy},
        {"same therapist, other patient", appointment(physio, max, "2025-03-05T09:44:59.999Z", "2025-03-05T10:30:00.000Z"),
         therapistBusy},
        {"touching at the end", appointment(physio, max, "2025-03-05T09:45:00.000Z", "2025-03-05T10:30:00.000Z"),
         u"written"_s},
        {"touching at the start", appointment(physio, erika, "2025-03-05T08:15:00Z", "2025-03-05T09:00:00Z"),
         u"written"_s},
        {"a sport therapist in parallel", appointment(sport, max, "2025-03-05T09:00:00.000Z", "2025-03-05T09:45:00.000Z"),
         u"written"_s},
        {"a cancelled one over it", appointment(physio, max, "2025-03-05T09:15:00Z", "2025-03-05T09:30:00Z", "canceledByPatient"),
         u"written"_s},
        {"a requested one counts", appointment(physio, max, "2025-03-05T09:15:00Z", "2025-03-05T09:30:00Z", "requested"),
         therapistBusy},
        {"the next day", appointment(physio, erika, "2025-03-06T09:00:00Z", "2025-03-06T09:45:00Z"), u"written"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOfInsert(c.row), c.expected);
        // A case that was written leaves its row behind, which could otherwise collide with a
        // later case.
        removeAllBut(taken);
    }
}

TEST_P(AppointmentOverlapRefusal, CancelledDeletedAndNotShownAppointmentsFreeTheirSlot)
{
    // "completed" frees its slot too, although it is neither cancelled nor missed. The second
    // appointment repeats therapist, patient and times, so it would break both rules if the first
    // one counted.
    const char* statuses[] = {"canceledByOffice", "canceledByPatient", "canceledLate", "didNotShowUp", "completed"};
    for (const char* status : statuses) {
        SCOPED_TRACE(status);
        book(appointment(physio, erika, "2025-03-10T09:00:00Z", "2025-03-10T09:45:00Z", status));
        EXPECT_EQ(outcomeOfInsert(appointment(physio, erika, "2025-03-10T09:00:00Z", "2025-03-10T09:45:00Z")), u"written"_s);
        removeAllBut(0);
    }
    Row deleted = appointment(physio, erika, "2025-03-11T09:00:00Z", "2025-03-11T09:45:00Z");
    // The row stays in the table and is only marked, unlike after removeAllBut. The new
    // appointment is for Max, so the therapist is the only possible clash.
    deleted["deleted"] = true;
    book(deleted);
    EXPECT_EQ(outcomeOfInsert(appointment(physio, max, "2025-03-11T09:00:00Z", "2025-03-11T09:45:00Z")), u"written"_s);
}

TEST_P(AppointmentOverlapRefusal, MovingOntoATakenSlotIsRefusedAndChangesNothing)
{
    book(appointment(physio, erika, "2025-03-05T09:00:00Z", "2025-03-05T09:45:00Z"));
    const qint64 other = book(appointment(physio, max, "2025-03-05T11:00:00Z", "2025-03-05T11:45:00Z"));
    // Updates Max's 11:00 appointment alone and returns the error, or an empty optional when the
    // write went through.
    const auto move = [&](Row fields) {
        return world.errorOf(world.a.from(u"appointment"_s).update(std::move(fields)).eq(u"id"_s, other).list());
    };
    const std::optional<BackendError> refused = move(Row{{"start", "2025-03-05T09:30:00Z"}, {"end", "2025-03-05T10:15:00Z"}});
    ASSERT_TRUE(refused);
    // 23P01 is PostgreSQL's code for a violated exclusion constraint. The move to 09:30 runs into
    // Erika's appointment until 09:45 with the same therapist.
    EXPECT_EQ(refused->code, u"23P01"_s);
    EXPECT_TRUE(refused->message().contains(u"Overlapping"_s));
    const Row stored = world.await(world.service->from(u"appointment"_s).select().eq(u"id"_s, other).single());
    EXPECT_EQ(stored["start"], "2025-03-05T11:00:00Z");

    // An edit that leaves time, people and status alone is not checked; cancelling is always possible.
    EXPECT_FALSE(move(Row{{"note", "Bitte Handtuch mitbringen"}}));
    // These are the times refused above. They pass because the status changes in the same update,
    // so the row counts as it will be afterwards, not as it was.
    EXPECT_FALSE(move(Row{{"start", "2025-03-05T09:30:00Z"}, {"end", "2025-03-05T10:15:00Z"}, {"status", "canceledByOffice"}}));
}

TEST_P(AppointmentOverlapRefusal, ABatchWithOneCollisionIsRefusedWhole)
{
    book(appointment(physio, erika, "2025-03-05T09:00:00Z", "2025-03-05T09:45:00Z"));
    Row batch = Row::array();
    batch.push_back(appointment(physio, max, "2025-03-12T09:00:00Z", "2025-03-12T09:45:00Z"));
    batch.push_back(appointment(physio, max, "2025-03-19T09:00:00Z", "2025-03-19T09:45:00Z"));
    batch.push_back(appointment(physio, max, "2025-03-05T09:30:00Z", "2025-03-05T10:15:00Z"));
    EXPECT_EQ(outcomeOfInsert(batch), therapistBusy);
    // Only the third row collides, at 09:30 on 5 March. A count of one shows that the free dates
    // of 12 and 19 March were not written either.
    EXPECT_EQ(world.rowsOf(u"appointment"_s).size(), 1u);

    // Two rows of one batch that collide with each other are refused as well.
    Row pair = Row::array();
    // The therapists differ and Max is in both rows, which overlap from 09:30 to 09:45, so the
    // patient's message is expected.
    pair.push_back(appointment(sport, max, "2025-04-01T09:00:00Z", "2025-04-01T09:45:00Z"));
    pair.push_back(appointment(physio, max, "2025-04-01T09:30:00Z", "2025-04-01T10:15:00Z"));
    EXPECT_EQ(outcomeOfInsert(pair), patientBusy);
    EXPECT_EQ(world.rowsOf(u"appointment"_s).size(), 1u);
}
