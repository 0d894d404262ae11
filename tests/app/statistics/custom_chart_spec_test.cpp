// The strict reading of the assistant's chart description: what is rejected, what is repaired.
#include <gtest/gtest.h>

#include "app/data/statistics/custom_chart_spec.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the smallest description that fromJson can accept, then merges the case's own keys over
// it. A key in extra that repeats source or dimension would replace it. The default is an empty
// object rather than null, so merging it adds nothing.
Row specWith(const char* source, const char* dimension, Row extra = Row::object())
{
    Row json{{"source", source}, {"dimension", dimension}};
    json.update(extra);
    return json;
}

} // namespace

TEST(CustomChartSpec, RejectsAnAnswerWithoutAUsableSourceAndDimension)
{
    struct Case {
        const char* name;
        Row json;
    };
    // Each row breaks one thing. "age" is accepted for patients further down but refused here for
    // prescriptions, so the allowed dimensions depend on the source. "month" is accepted for
    // appointments, which leaves "rooms" as the reason in the fourth row. "Age" fails because
    // names are compared with their case.
    const Case cases[] = {
        {"no source", Row{{"dimension", "age"}}},
        {"no dimension", Row{{"source", "patients"}}},
        {"source not text", Row{{"source", 1}, {"dimension", "age"}}},
        {"foreign source", specWith("rooms", "month")},
        {"dimension of another source", specWith("prescriptions", "age")},
        {"dimension in another case", specWith("patients", "Age")},
        {"not an object", Row::array({1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An unusable answer comes back as an empty optional, not as an exception.
        EXPECT_FALSE(CustomChartSpec::fromJson(c.json).has_value());
    }
}

TEST(CustomChartSpec, ReadsAgeThresholdsAsRoundedSortedNumbersWithinRange)
{
    struct Case {
        const char* name;
        Row value;
        std::vector<int> want;
    };
    // The range 1 to 120 is tested before rounding: 0.5 and 0.99 would round to 1 and 120.4 to
    // 120, yet all three are dropped. In "mixed", 121 and the text "30" go as well, 65.4 becomes
    // 65, and sorting gives 18, 40, 65. Since duplicates stay, a wrongly kept 120.4 would show as
    // a second 120.
    const Case cases[] = {
        {"mixed", Row::array({0.5, 18, 65.4, 121, "30", 40}), {18, 40, 65}},
        {"duplicates stay", Row::array({30, 30}), {30, 30}},
        {"half rounds up", Row::array({17.5}), {18}},
        {"bounds", Row::array({120, 1, 120.4, 0.99}), {1, 120}},
        {"not a list", Row(18), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dimension is "hour", so the thresholds are read even when the chart does not group
        // by age.
        const auto spec = CustomChartSpec::fromJson(specWith("appointments", "hour", Row{{"ageThresholds", c.value}}));
        // Stops the test before an empty optional is dereferenced.
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->ageThresholds, c.want);
    }
}

TEST(CustomChartSpec, KeepsOnlyTheStatusesAndTypesOfItsSource)
{
    struct Case {
        const char* name;
        const char* source;
        const char* dimension;
        Row statuses;
        Row types;
        QStringList wantStatuses;
        QStringList wantTypes;
    };
    // "canceled" is translated per source: for invoices it becomes "cancelled", for appointments
    // it expands to three statuses. The last of them, canceledLate, is also named in the input and
    // still appears once. Unknown names such as "yoga", and names the source does not have, are
    // dropped silently. A bare text instead of a list gives an empty filter and does not reject
    // the chart.
    const Case cases[] = {
        {"invoice cancellations", "invoices", "status", Row::array({"canceled", "paid", "paid", "open"}),
         Row::array({"physiotherapie"}), {u"cancelled"_s, u"paid"_s}, {}},
        {"appointment cancellations", "appointments", "status", Row::array({"completed", "canceled", "canceledLate"}),
         Row::array({"sporttherapie", "yoga", "sporttherapie", "heilpraktiker"}),
         {u"completed"_s, u"canceledByOffice"_s, u"canceledByPatient"_s, u"canceledLate"_s},
         {u"sporttherapie"_s, u"heilpraktiker"_s}},
        {"patients have none", "patients", "city", Row::array({"completed", "paid"}), Row::array({"heilpraktiker"}), {}, {}},
        {"not lists", "appointments", "month", Row("completed"), Row("heilpraktiker"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spec = CustomChartSpec::fromJson(
            specWith(c.source, c.dimension, Row{{"statusFilter", c.statuses}, {"typeFilter", c.types}}));
        ASSERT_TRUE(spec);
        // Comparing the lists also checks their order, not just their members.
        EXPECT_EQ(spec->statusFilter, c.wantStatuses);
        EXPECT_EQ(spec->typeFilter, c.wantTypes);
    }
}

TEST(CustomChartSpec, RepairsMonthsTitleMeasureAndChartType)
{
    struct Case {
        const char* name;
        const char* source;
        const char* dimension;
        Row extra;
        // Empty means that no usable number was given, which stays distinct from a number pulled
        // up to 1.
        std::optional<int> months;
        QString title;
        QString measure;
        QString chartType;
    };
    // Numeric months are rounded and held within 1 to 120, so 0 becomes 1, 500 becomes 120 and 2.5
    // becomes 3, while the text "12" is ignored. A measure that does not fit the source falls back
    // to count, as sumEuro does for appointments. avgAppointments overrides a requested pie with
    // bars, and the unknown chart type "line" becomes pie.
    const Case cases[] = {
        {"months 0", "patients", "age", Row{{"monthsBack", 0}}, 1, u"KI-Chart"_s, u"count"_s, u"pie"_s},
        {"months 500", "patients", "age", Row{{"monthsBack", 500}}, 120, u"KI-Chart"_s, u"count"_s, u"pie"_s},
        {"months 2.5", "patients", "age", Row{{"monthsBack", 2.5}}, 3, u"KI-Chart"_s, u"count"_s, u"pie"_s},
        {"months as text", "patients", "age", Row{{"monthsBack", "12"}}, std::nullopt, u"KI-Chart"_s, u"count"_s,
         u"pie"_s},
        {"blank title", "patients", "age", Row{{"title", "   "}}, std::nullopt, u"KI-Chart"_s, u"count"_s, u"pie"_s},
        {"padded title", "patients", "age", Row{{"title", "  Alter  "}, {"chartType", "bar"}}, std::nullopt,
         u"Alter"_s, u"count"_s, u"bar"_s},
        {"euros of appointments", "appointments", "therapist", Row{{"measure", "sumEuro"}}, std::nullopt,
         u"KI-Chart"_s, u"count"_s, u"pie"_s},
        {"euros of invoices", "invoices", "status", Row{{"measure", "sumEuro"}, {"chartType", "bar"}}, std::nullopt,
         u"KI-Chart"_s, u"sumEuro"_s, u"bar"_s},
        {"average forces bars", "prescriptions", "month", Row{{"measure", "avgAppointments"}, {"chartType", "pie"}},
         std::nullopt, u"KI-Chart"_s, u"avgAppointments"_s, u"bar"_s},
        {"line reads as pie", "appointments", "hour", Row{{"chartType", "line"}}, std::nullopt, u"KI-Chart"_s,
         u"count"_s, u"pie"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spec = CustomChartSpec::fromJson(specWith(c.source, c.dimension, c.extra));
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->monthsBack, c.months);
        EXPECT_EQ(spec->title, c.title);
        EXPECT_EQ(spec->measure, c.measure);
        EXPECT_EQ(spec->chartType, c.chartType);
    }
}
