// The assistant's chart computed from the held lists, and the e-mail selection of the filter bar.
#include <gtest/gtest.h>

#include "app/data/statistics/custom_chart_data.h"
#include "tests/app/statistics/statistics_rows.h"

using namespace Qt::Literals::StringLiterals;
using namespace statistics_test;

namespace {

// Month windows and ages are counted from this fixed moment, so moving it changes the expected
// labels below.
const DateTime kNow = in2025(3, 17, 12); // a Monday

// Keys in `extra` are merged last and win over the two given here. The parsed result is
// dereferenced at once, so the JSON has to be one that fromJson() accepts.
CustomChartSpec specOf(const char* source, const char* dimension, Row extra = Row::object())
{
    Row json{{"source", source}, {"dimension", dimension}};
    json.update(extra);
    return *CustomChartSpec::fromJson(json);
}

// Holds the lists a chart is computed from. CustomChartInputs only points to them, so they live
// here and can grow between two calls of data().
struct ChartWorld {
    AppointmentBook book;
    AppointmentRefs all;
    std::vector<Patient> patients;
    std::vector<Invoice> invoices;
    std::vector<Prescription> prescriptions;
    StatisticsTimeRange range = StatisticsTimeRange::all;

    std::vector<CustomChartPoint> data(const CustomChartSpec& spec)
    {
        // Taken anew on each call, so appointments added since the last one are included.
        all = book.refs();
        CustomChartInputs inputs;
        inputs.allAppointments = &all;
        // The full and the active list are the same here, so these tests don't show which of the
        // two a chart reads.
        inputs.activeAppointments = &all;
        inputs.patients = &patients;
        inputs.invoices = &invoices;
        inputs.prescriptions = &prescriptions;
        inputs.operationsTimeRange = range;
        return statistics::customChartData(spec, inputs, kNow);
    }

    void appointmentAt(const DateTime& start, const QString& status = u"completed"_s, const Therapist& who = {})
    {
        // The id is the number of entries so far plus one, so ids run from 1 without duplicates.
        auto entry = appointment(qint64(book.entries.size() + 1), start, start.add(std::chrono::minutes(30)), status);
        entry.therapist = who;
        book.add(entry);
    }

    void invoice(qint64 cents, const QString& status, const DateTime& created = in2025(3, 1))
    {
        Invoice row;
        row.totalCents = cents;
        row.status = status;
        row.createdAt = created;
        invoices.push_back(row);
    }
};

QStringList labelsOf(const std::vector<CustomChartPoint>& points)
{
    QStringList labels;
    for (const CustomChartPoint& point : points)
        labels << point.label;
    return labels;
}

std::vector<double> valuesOf(const std::vector<CustomChartPoint>& points)
{
    std::vector<double> values;
    for (const CustomChartPoint& point : points)
        values.push_back(point.value);
    return values;
}

Patient bornOn(std::optional<DateTime> birthDate)
{
    Patient p;
    p.birthDate = birthDate;
    return p;
}

} // namespace

TEST(CustomChartData, GroupsTheTwelveBusiestTherapistsAndTheRestAsOthers)
{
    ChartWorld world;
    for (int t = 0; t < 13; ++t) {
        Therapist therapist;
        therapist.firstName = u"T"_s + QString::number(t);
        therapist.lastName = u"Muster"_s;
        // T0 and T1 get colour numbers past the end and before the start of the palette, so
        // wrapping is tested in both directions.
        therapist.color = t == 0 ? 12 : (t == 1 ? -1 : t);
        // T0 and T1 get 20 appointments each, T2 gets 14 - 2 = 12, and so on down to T12 with 2.
        // T0 to T11 are therefore the twelve busiest, and T12 alone ends up among the others.
        for (int n = 0; n < (t < 2 ? 20 : 14 - t); ++n)
            world.appointmentAt(in2025(3, 3, 9), u"completed"_s, therapist);
    }
    const auto points = world.data(specOf("appointments", "therapist"));
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points[0].label, u"T0 Muster"_s) << "equal counts keep their first-seen order";
    EXPECT_EQ(points[0].colorRgb, 0x007AA4u) << "colour 12 wraps to the palette's third entry";
    EXPECT_EQ(points[1].colorRgb, 0x9B5B8Fu) << "colour -1 wraps to the last entry";
    EXPECT_EQ(points[11].label, u"T11 Muster"_s);
    EXPECT_EQ(points[12].label, u"Andere"_s);
    EXPECT_EQ(points[12].value, 2.0) << "the quietest therapist's two appointments";
    EXPECT_EQ(points[12].colorRgb, 0x8C8C8Cu);
}

TEST(CustomChartData, OrdersHoursByTextAndWeekdaysByTheCalendar)
{
    ChartWorld world;
    world.appointmentAt(in2025(3, 14, 10)); // Friday
    world.appointmentAt(in2025(3, 14, 10));
    world.appointmentAt(in2025(3, 10, 7)); // Monday
    world.appointmentAt(in2025(3, 12, 16), u"canceledLate"_s); // Wednesday
    // The hours are padded to two digits, which makes text order equal to time order: 07:00 comes
    // first although 10:00 was added earlier and occurs more often. Weekdays can't be sorted as
    // text, since that would put Fr before Mo.
    EXPECT_EQ(labelsOf(world.data(specOf("appointments", "hour"))), (QStringList{u"07:00"_s, u"10:00"_s, u"16:00"_s}));
    EXPECT_EQ(labelsOf(world.data(specOf("appointments", "weekday"))), (QStringList{u"Mo"_s, u"Mi"_s, u"Fr"_s}));
    // The filter drops Wednesday's late cancellation and its bar with it: a weekday without
    // appointments gets no bar of height 0.
    const auto completedOnly =
        world.data(specOf("appointments", "weekday", Row{{"statusFilter", Row::array({"completed"})}}));
    EXPECT_EQ(labelsOf(completedOnly), (QStringList{u"Mo"_s, u"Fr"_s}));
    EXPECT_EQ(labelsOf(world.data(specOf("appointments", "status"))),
              (QStringList{u"Stattgefunden"_s, u"Zu spät abgesagt"_s}));
    world.patients.push_back(Patient{});
    // Filled in by hand, so this combination reaches customChartData() without passing through
    // fromJson(). Patients have no chart by status, and the result is empty even though a patient
    // exists.
    CustomChartSpec patientStatus;
    patientStatus.source = u"patients"_s;
    patientStatus.dimension = u"status"_s;
    EXPECT_TRUE(world.data(patientStatus).empty());
}

TEST(CustomChartData, BucketsAgesAndLeavesPatientsWithoutBirthDateOut)
{
    struct Case {
        const char* name;
        Row thresholds;
        std::vector<std::optional<DateTime>> births;
        QStringList labels;
        std::vector<double> values;
    };
    // The thresholds come unsorted as 65 and 18 and still give rising groups, each starting at its
    // threshold. On 17 March 2025 the ages are 15, 35 and 75, and the patient without a birth date
    // is in no group. With an empty list the steps of ten apply: the child born in June 2015 is
    // still 9, not 10, and whoever was born on 1 March 1935 has just turned 90. Groups without
    // patients stay in the chart with 0.
    const Case cases[] = {
        {"given thresholds", Row::array({65, 18}),
         {DateTime::local(2010, 1, 1), DateTime::local(1990, 1, 1), DateTime::local(1950, 1, 1), std::nullopt},
         {u"unter 18"_s, u"18-64"_s, u"65+"_s},
         {1, 1, 1}},
        {"defaults at the edges", Row::array(),
         {DateTime::local(2015, 6, 1), DateTime::local(1935, 3, 1)},
         {u"unter 10"_s, u"10-19"_s, u"20-29"_s, u"30-39"_s, u"40-49"_s, u"50-59"_s, u"60-69"_s, u"70-79"_s,
          u"80-89"_s, u"90+"_s},
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartWorld world;
        for (const auto& birth : c.births)
            world.patients.push_back(bornOn(birth));
        const auto points = world.data(specOf("patients", "age", Row{{"ageThresholds", c.thresholds}}));
        EXPECT_EQ(labelsOf(points), c.labels);
        EXPECT_EQ(valuesOf(points), c.values);
    }
}

TEST(CustomChartData, CountsMonthsOverTheAskedOrTheTabsWindow)
{
    ChartWorld world;
    world.appointmentAt(in2025(3, 2, 9));
    world.appointmentAt(in2025(10, 2, 9)); // outside: after now
    world.appointmentAt(in2025(1, 20, 9));
    world.appointmentAt(DateTime::local(2024, 10, 1, 9));
    world.appointmentAt(DateTime::local(2024, 9, 30, 9)); // one month too early

    // Six months include the current one, so the window runs from October 2024 to March 2025 and
    // 30 September misses it by a day. October 2025 must not be added to October 2024, whose value
    // stays 1. Empty months keep their place with 0.
    const auto sixMonths = world.data(specOf("appointments", "month", Row{{"monthsBack", 6}}));
    EXPECT_EQ(labelsOf(sixMonths), (QStringList{u"10/24"_s, u"11/24"_s, u"12/24"_s, u"01/25"_s, u"02/25"_s, u"03/25"_s}));
    EXPECT_EQ(valuesOf(sixMonths), (std::vector<double>{1, 0, 0, 1, 0, 1}));
    EXPECT_EQ(sixMonths[0].colorRgb, 0x4FA571u);

    // Without monthsBack in the spec the range of the tab decides, and here it leaves a single
    // month.
    world.range = StatisticsTimeRange::last30Days;
    const auto current = world.data(specOf("appointments", "month"));
    EXPECT_EQ(labelsOf(current), (QStringList{u"03/25"_s}));
}

TEST(CustomChartData, AveragesAppointmentsPerPrescriptionByMonth)
{
    ChartWorld world;
    auto prescription = [&](qint64 id, const DateTime& date) {
        Prescription row;
        row.id = id;
        row.date = date;
        world.prescriptions.push_back(row);
    };
    prescription(1, in2025(3, 1));
    prescription(2, in2025(3, 5));
    prescription(3, in2025(2, 5)); // no appointments
    // Prescription 1 gets three appointments and prescription 2 gets one, so March averages (3 +
    // 1) / 2 = 2. February has a prescription without appointments and January has no prescription
    // at all; both come out as 0.
    for (qint64 id : {1, 1, 1, 2}) {
        world.appointmentAt(in2025(3, 10, 9));
        // appointmentAt() takes no prescription, so the id is set on the entry it has just
        // appended. This line has to follow that call directly.
        world.book.entries.back().appointment.prescriptionId = id;
    }
    const auto points =
        world.data(specOf("prescriptions", "month", Row{{"measure", "avgAppointments"}, {"monthsBack", 3}}));
    EXPECT_EQ(valuesOf(points), (std::vector<double>{0, 0, 2}));
}

TEST(CustomChartData, SumsInvoicesInEurosAndReadsCanceledAsCancelled)
{
    ChartWorld world;
    // Amounts are in cents: 12345 becomes 123.45 euros. Both spellings of the cancelled status,
    // with blanks and capitals ignored, fall under one label, so 500 and 700 add up to 12.00.
    world.invoice(12345, u"paid"_s);
    world.invoice(500, u"canceled"_s);
    world.invoice(700, u" Cancelled "_s);
    world.invoice(100, u"open"_s);
    // An invoice of type storno is not counted as cancelled despite its status. With its 99 euros
    // the sum would be 111.00 instead of 12.00.
    Invoice storno;
    storno.type = u"storno"_s;
    storno.status = u"cancelled"_s;
    storno.totalCents = 9900;
    storno.createdAt = in2025(3, 1);
    world.invoices.push_back(storno);

    const auto sums = world.data(specOf("invoices", "status", Row{{"measure", "sumEuro"}}));
    EXPECT_EQ(labelsOf(sums), (QStringList{u"Bezahlt"_s, u"Storniert"_s, u"Sonstige"_s}));
    EXPECT_DOUBLE_EQ(sums[0].value, 123.45);
    EXPECT_DOUBLE_EQ(sums[1].value, 12.0);

    // The filter accepts either spelling too: "cancelled" here and "canceled" below both find the
    // same two invoices, and the storno is again left out.
    const auto cancelled = world.data(specOf("invoices", "status", Row{{"statusFilter", Row::array({"cancelled"})}}));
    EXPECT_EQ(labelsOf(cancelled), (QStringList{u"Storniert"_s}));
    EXPECT_EQ(valuesOf(cancelled), (std::vector<double>{2}));
    const auto perMonth = world.data(
        specOf("invoices", "month", Row{{"statusFilter", Row::array({"canceled"})}, {"monthsBack", 1}}));
    EXPECT_EQ(valuesOf(perMonth), (std::vector<double>{2}));
}

TEST(CustomChartData, SelectsEachPatientWithAnAddressOnceSortedByName)
{
    AppointmentBook book;
    auto person = [](qint64 id, const QString& last, const QString& email) {
        Patient p = patient(id);
        p.firstName = u"Eva"_s;
        p.lastName = last;
        p.email = email;
        return p;
    };
    book.add(appointment(1, kNow, kNow, u"completed"_s, person(1, u"Zeller"_s, u"z@example.org"_s)));
    // An address made of blanks counts as none, so this patient is not selected.
    book.add(appointment(2, kNow, kNow, u"completed"_s, person(2, u"Abel"_s, u"   "_s)));
    book.add(appointment(3, kNow, kNow, u"completed"_s, person(3, u"Berg"_s, u"b@example.org"_s)));
    // Patient 1 again, with a new address. Patients are told apart by id, so the result has two
    // entries and not three. Berg comes before Zeller by last name, although Zeller's appointment
    // was added first.
    book.add(appointment(4, kNow, kNow, u"completed"_s, person(1, u"Zeller"_s, u"neu@example.org"_s)));
    const std::vector<Patient> selected = statistics::selectedPatientsForDirectEmail(book.refs());
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].lastName, u"Berg"_s);
    EXPECT_EQ(selected[1].email, u"neu@example.org"_s) << "the later appointment's patient replaces the entry";
}
