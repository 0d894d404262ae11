/*
 * Tests the server function that stores a series of appointments together with their treatment
 * links in a single call. The fixture seeds two practices through the service client, and the
 * tests then call the function as practice A. Its two arguments run in parallel: the treatment
 * list at position n belongs to the appointment at position n. One test compares the returned rows
 * with the links in the database; the other sends series with one flaw each and checks that
 * nothing of them was stored.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/backend/conformance_world.h"

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

// A therapist, a patient and two treatments of practice A, a patient and a treatment of practice B; the
// series is written through practice A's own client.
class AppointmentSeriesFunction : public ConformanceTest {
protected:
    qint64 anna = 0;
    qint64 erika = 0;
    qint64 massage = 0;
    qint64 fango = 0;
    // These two rows really exist, so when a series naming them is refused, the cause is the
    // practice they belong to and not an unknown id.
    qint64 foreignPatient = 0;
    qint64 foreignTreatment = 0;

    void SetUp() override
    {
        anna = seed(u"therapist"_s, world.officeA, Row{{"first_name", "Anna"}, {"roles", "physiotherapist"}});
        erika = seed(u"patient"_s, world.officeA, Row{{"first_name", "Erika"}});
        massage = seed(u"treatment"_s, world.officeA, Row{{"name", "Massage"}, {"duration", 20}});
        fango = seed(u"treatment"_s, world.officeA, Row{{"name", "Fango"}, {"duration", 20}});
        foreignPatient = seed(u"patient"_s, world.officeB, Row{{"first_name", "Bodo"}});
        foreignTreatment = seed(u"treatment"_s, world.officeB, Row{{"name", "KG"}, {"duration", 30}});
    }

    // Sets the office itself and writes through the service client, so that one helper can fill
    // both practices. Returns the new row's id.
    qint64 seed(const QString& table, qint64 office, Row row)
    {
        row["office_id"] = office;
        return world.insert(*world.service, table, std::move(row))["id"].get<qint64>();
    }

    // Every appointment has the same therapist, so times that overlap collide. A patient of 0
    // stands for Erika.
    Row appointment(const char* start, const char* end, qint64 patient = 0) const
    {
        return Row{{"office_id", world.officeA}, {"therapist_id", anna}, {"patient_id", patient ? patient : erika},
                   {"start", start},           {"end", end},             {"status", "planned"}};
    }

    Row series(Row appointments, Row treatmentIds)
    {
        return world.await(world.a.rpc(u"create_appointment_series"_s,
                                       Row{{"p_appointments", std::move(appointments)}, {"p_treatment_ids", std::move(treatmentIds)}}));
    }

    // Makes the same call as series but expects it to fail: returns the error, or no value if the
    // call went through.
    std::optional<BackendError> refusal(Row appointments, Row treatmentIds)
    {
        return world.errorOf(world.a.rpc(u"create_appointment_series"_s,
                                         Row{{"p_appointments", std::move(appointments)}, {"p_treatment_ids", std::move(treatmentIds)}}));
    }
};

} // namespace

LUMRIK_BACKEND_CONFORMANCE(AppointmentSeriesFunction);

TEST_P(AppointmentSeriesFunction, StoresTheAppointmentsAndTheirLinksTogether)
{
    // The first appointment gets massage and fango, the second just fango, which makes three links
    // in total.
    const Row stored = series(Row::array({appointment("2025-03-11T09:00:00Z", "2025-03-11T09:40:00Z"),
                                          appointment("2025-03-13T09:00:00Z", "2025-03-13T09:40:00Z")}),
                              Row::array({Row::array({massage, fango}), Row::array({fango})}));
    ASSERT_TRUE(stored.is_array());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["start"], "2025-03-11T09:00:00Z");
    EXPECT_EQ(stored[1]["start"], "2025-03-13T09:00:00Z");

    std::vector<std::pair<qint64, qint64>> links;
    for (const Row& link : world.rowsOf(u"appointment_treatment"_s)) {
        EXPECT_EQ(link["office_id"], world.officeA);
        links.emplace_back(link["appointment_id"].get<qint64>(), link["treatment_id"].get<qint64>());
    }
    // Rows come back in no promised order, so the pairs are sorted. The expected list is in that
    // order because the first appointment and the massage were stored earlier and have the smaller
    // ids.
    std::ranges::sort(links);
    const qint64 first = stored[0]["id"].get<qint64>();
    const qint64 second = stored[1]["id"].get<qint64>();
    EXPECT_EQ(links, (std::vector<std::pair<qint64, qint64>>{{first, massage}, {first, fango}, {second, fango}}));
    // An empty series is no error; it answers with an empty list.
    EXPECT_EQ(series(Row::array(), Row::array()), Row::array());
}

TEST_P(AppointmentSeriesFunction, ARefusedSeriesStoresNothing)
{
    // The appointment that the overlap case runs into: it lasts until 9:45, and the series wants
    // 9:30 on the same day.
    world.insert(world.a, u"appointment"_s, appointment("2025-03-12T09:00:00Z", "2025-03-12T09:45:00Z"));
    // Valid by itself and first in each case. A function that stored rows one by one before
    // meeting the flaw would leave this one behind.
    const Row fine = appointment("2025-03-10T09:00:00Z", "2025-03-10T09:40:00Z");
    const struct {
        const char* name;
        Row appointments;
        Row treatmentIds;
        const char* message; // a part of the refusal's text
    } cases[] = {
        {"overlap", Row::array({fine, appointment("2025-03-12T09:30:00Z", "2025-03-12T10:00:00Z")}),
         Row::array({Row::array({massage}), Row::array({massage})}), "Overlapping"},
        {"foreign patient", Row::array({fine, appointment("2025-03-14T09:00:00Z", "2025-03-14T09:40:00Z", foreignPatient)}),
         Row::array({Row::array(), Row::array()}), "patient"},
        {"foreign treatment", Row::array({fine}), Row::array({Row::array({massage, foreignTreatment})}), "treatment"},
        {"lists of different lengths", Row::array({fine, appointment("2025-03-14T09:00:00Z", "2025-03-14T09:40:00Z")}),
         Row::array({Row::array({massage})}), "p_treatment_ids"},
    };
    for (const auto& c : cases) {
        const std::optional<BackendError> error = refusal(c.appointments, c.treatmentIds);
        ASSERT_TRUE(error) << c.name;
        EXPECT_TRUE(error->message().contains(QString::fromUtf8(c.message))) << c.name << ": " << error->message().toStdString();
        // The one row is the appointment inserted above. The cases share a world, so a row left by
        // one case would also upset the counts of those after it.
        EXPECT_EQ(world.rowsOf(u"appointment"_s).size(), 1u) << c.name;
        EXPECT_TRUE(world.rowsOf(u"appointment_treatment"_s).empty()) << c.name;
    }
}
