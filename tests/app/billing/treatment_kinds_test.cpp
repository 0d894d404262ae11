// How many units of a treatment a prescription names.

#include <gtest/gtest.h>

#include "app/data/billing/treatment_kinds.h"

TEST(TreatmentKinds, PrescribedCountIsOneUnlessTheCountsNameIt)
{
    struct Case {
        const char* name;
        std::optional<qint64> id;
        bool initial;
        qint64 want;
    };
    // The map goes from treatment id to prescribed units. Treatment 2 has 3 units here but is also
    // an initial consultation, which must win and give 1. Without an id, or with one the map
    // lacks, the count is 1 and not 0.
    const std::map<qint64, qint64> counts{{1, 6}, {2, 3}};
    const Case cases[] = {
        {"counted", 1, false, 6},
        {"an initial consultation is one unit", 2, true, 1},
        {"not in the counts", 3, false, 1},
        {"no id", std::nullopt, false, 1},
    };
    for (const Case& c : cases) {
        Treatment treatment;
        treatment.id = c.id;
        treatment.initialConsultation = c.initial;
        EXPECT_EQ(prescribedTreatmentCount(treatment, counts), c.want) << c.name;
    }
}
