/*
 * Checks how a postal code leads to a German federal state, as a two-letter code or as an enum
 * value. One test covers each state and the edges of ranges, the other the inputs that must give
 * no state.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/services/office/german_federal_state.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(GermanFederalStateByPostalCode, OneCodePerState)
{
    struct Case {
        const char* postalCode;
        const char* code;
    };
    // Codes are text because the leading zero counts. "D-01067" and " 010 67 " both give the
    // result of 01067, so prefix and blanks don't matter.
    const Case cases[] = {
        {"70173", "BW"}, {"80331", "BY"}, {"10115", "BE"}, {"14467", "BB"}, {"28195", "HB"}, {"20095", "HH"},
        {"60311", "HE"}, {"30159", "NI"}, {"19053", "MV"}, {"40213", "NW"}, {"55116", "RP"}, {"66111", "SL"},
        {"01067", "SN"}, {"39104", "ST"}, {"24103", "SH"}, {"99084", "TH"},
        // Range edges.
        {"14199", "BE"}, {"14400", "BB"}, {"03999", "BB"}, {"04000", "SN"}, {"89999", "BW"}, {"99999", "TH"},
        {"D-01067", "SN"}, {" 010 67 ", "SN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.postalCode);
        EXPECT_EQ(federalStateCodeForPostalCode(QString::fromUtf8(c.postalCode)), QString::fromLatin1(c.code));
    }
    EXPECT_EQ(germanFederalStateForPostalCode(u"01067"_s), GermanFederalState::saxony);
}

TEST(GermanFederalStateByPostalCode, CodesInNoState)
{
    // 14200 and 14399 enclose the gap between Berlin's 14199 and Brandenburg's 14400. Four or six
    // digits are neither padded nor cut to five.
    for (const std::optional<QString>& postalCode :
         {std::optional<QString>(), std::optional(u""_s), std::optional(u"00999"_s), std::optional(u"05000"_s),
          std::optional(u"14200"_s), std::optional(u"14399"_s), std::optional(u"0106"_s), std::optional(u"010671"_s),
          std::optional(u"PLZ"_s)}) {
        SCOPED_TRACE(postalCode.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(federalStateCodeForPostalCode(postalCode), std::nullopt);
    }
}
