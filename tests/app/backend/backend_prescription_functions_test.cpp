// delete_prescription on both backends: the appointments are detached and the prescription marked deleted
// in one go, audited like ordinary writes; a prescription the caller cannot see, an unknown or a deleted
// one is refused with nothing changed.
#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

class BackendPrescriptionFunctions : public ConformanceTest {
protected:
    // The rows as the inserts returned them. They do not follow later changes; pass them to
    // stored() to see the current state.
    struct Practice {
        Row prescription;
        Row planned;
        Row cancelled;
    };

    // A patient of `office` with one prescription and two of its appointments, one of them cancelled.
    Practice seed(BackendClient& client, qint64 office)
    {
        // Patient and therapist come first because the prescription and the appointments refer to
        // their ids.
        const Row patient =
            world.insert(client, u"patient"_s, Row{{"first_name", "Mia"}, {"last_name", "Zorn"}, {"office_id", office}});
        const Row therapist = world.insert(
            client, u"therapist"_s, Row{{"first_name", "Tina"}, {"last_name", "T"}, {"color", 1}, {"office_id", office}});
        Practice practice;
        practice.prescription = world.insert(client, u"prescription"_s,
                                             Row{{"patient_id", patient["id"]}, {"office_id", office},
                                                 {"number_of_appointments", 6}, {"deleted", false}});
        // Captures practice by reference and reads the prescription's id when called, so it may
        // run only after practice.prescription is set. Both appointments share patient, therapist
        // and half hour and differ in status.
        auto appointment = [&](const char* status) {
            return world.insert(client, u"appointment"_s,
                                Row{{"office_id", office}, {"patient_id", patient["id"]},
                                    {"therapist_id", therapist["id"]}, {"prescription_id", practice.prescription["id"]},
                                    {"start", "2026-03-02T09:00:00Z"}, {"end", "2026-03-02T09:30:00Z"},
                                    {"status", status}});
        };
        practice.planned = appointment("planned");
        practice.cancelled = appointment("canceledByPatient");
        return practice;
    }

    Row stored(const QString& table, const Row& row)
    {
        // Reads through the service client, so what is checked does not depend on what the calling
        // user may see, such as a deleted prescription or another practice's row.
        return world.await(world.service->from(table).select().eq(u"id"_s, row["id"]).single());
    }

    std::size_t auditCount(const char* table)
    {
        // Counts the table's entries across practices, so a test compares differences and not
        // absolute numbers.
        return world.await(world.service->from(u"audit_log"_s).select().eq(u"table_name"_s, table).list()).size();
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(BackendPrescriptionFunctions);

TEST_P(BackendPrescriptionFunctions, DeletePrescriptionDetachesEveryAppointmentAndMarksThePrescriptionDeleted)
{
    const Practice own = seed(world.a, world.officeA);
    const Practice other = seed(*world.b, world.officeB);
    // Taken after both seeds, so entries caused by the seeding are already in the starting value.
    const std::size_t appointmentAudits = auditCount("appointment");
    const std::size_t prescriptionAudits = auditCount("prescription");

    const Row answer = world.await(world.a.rpc(u"delete_prescription"_s, Row{{"p_prescription_id", own.prescription["id"]}}));

    EXPECT_EQ(answer["id"], own.prescription["id"]);
    EXPECT_EQ(answer["deleted"], true);
    EXPECT_EQ(stored(u"prescription"_s, own.prescription)["deleted"], true);
    EXPECT_TRUE(stored(u"appointment"_s, own.planned)["prescription_id"].is_null());
    EXPECT_TRUE(stored(u"appointment"_s, own.cancelled)["prescription_id"].is_null()) << "cancelled ones too";
    // Practice B's rows are the control: a deletion reaching beyond the given prescription would
    // show here.
    EXPECT_EQ(stored(u"appointment"_s, other.planned)["prescription_id"], other.prescription["id"]);
    EXPECT_EQ(stored(u"prescription"_s, other.prescription)["deleted"], false);
    // One entry per changed row: the planned and the cancelled appointment make two, the
    // prescription one.
    EXPECT_EQ(auditCount("appointment"), appointmentAudits + 2);
    EXPECT_EQ(auditCount("prescription"), prescriptionAudits + 1);
}

TEST_P(BackendPrescriptionFunctions, DeletePrescriptionRefusesWhatTheCallerMayNotDeleteAndChangesNothing)
{
    const Practice own = seed(world.a, world.officeA);
    const Practice other = seed(*world.b, world.officeB);
    // A third set of rows, really deleted through the function, gives the case of a repeated
    // deletion. Only its id is used afterwards.
    const Row gone = seed(world.a, world.officeA).prescription;
    world.await(world.a.rpc(u"delete_prescription"_s, Row{{"p_prescription_id", gone["id"]}}));

    struct Case {
        const char* name;
        Row params;
        const char* code;
    };
    // Another practice's, an unknown and a deleted prescription share one code, so the caller
    // cannot tell them apart. A missing or unreadable id has a different code.
    const Case cases[] = {
        {"another practice's prescription", Row{{"p_prescription_id", other.prescription["id"]}}, "P0002"},
        {"an unknown id", Row{{"p_prescription_id", 987654}}, "P0002"},
        {"a deleted prescription", Row{{"p_prescription_id", gone["id"]}}, "P0002"},
        {"no id", Row::object(), "22023"},
        {"text that is no number", Row{{"p_prescription_id", "x"}}, "22023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Snapshots are taken anew for each case, so a change is reported under the case that made
        // it.
        const std::vector<Row> appointmentsBefore = world.rowsOf(u"appointment"_s);
        const std::vector<Row> prescriptionsBefore = world.rowsOf(u"prescription"_s);
        const auto error = world.errorOf(world.a.rpc(u"delete_prescription"_s, c.params));
        // Fatal, since the next line dereferences the optional error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, QString::fromLatin1(c.code));
        EXPECT_EQ(world.rowsOf(u"appointment"_s), appointmentsBefore);
        EXPECT_EQ(world.rowsOf(u"prescription"_s), prescriptionsBefore);
    }
    // No case names this prescription, so its appointment must still be attached to it.
    EXPECT_EQ(stored(u"appointment"_s, own.planned)["prescription_id"], own.prescription["id"]);
}
