/*
 * Runs a table of IBANs through the validity check and through the check for the payment code, and
 * expects the same answer from both.
 */
#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/iban_utils.h"
#include "app/data/billing/invoice_payment_qr_utils.h"

using namespace Qt::StringLiterals;

// Each IBAN alone and as the payment code's account: a code is only printed for an IBAN that passes.
TEST(Iban, ValidOnlyWithCheckDigitsLengthAndAccountOfItsCountry)
{
    struct Case {
        const char* name;
        QString iban;
        bool valid;
    };
    // The cases with fitting check digits break one other rule each, such as length, characters or
    // country, so a bare remainder check would let them pass. Check digits 01 and 98 leave the
    // same remainder modulo 97, since 98 - 97 = 1, so the range of the digits has to be tested as
    // well. Blanks and lower case are accepted; a hyphen or a tab is not.
    const Case cases[] = {
        {"German", u"DE02120300000000202051"_s, true},
        {"German in groups of four", u"DE02 1203 0000 0000 2020 51"_s, true},
        {"German in lower case", u"de02 1203 0000 0000 2020 51"_s, true},
        {"Austrian", u"AT61 1904 3002 3457 3201"_s, true},
        {"Dutch, letters in the bank code", u"NL91ABNA0417164300"_s, true},
        {"Swiss", u"CH93 0076 2011 6238 5295 7"_s, true},
        {"French, a letter in the account", u"FR14 2004 1010 0505 0001 3M02 606"_s, true},
        {"Belgian", u"BE68 5390 0754 7034"_s, true},
        {"check digits changed", u"DE03 1203 0000 0000 2020 51"_s, false},
        {"two account digits swapped", u"DE02 1203 0000 0000 2020 15"_s, false},
        {"German of 20 with fitting check digits", u"DE31 1203 0000 0000 2020"_s, false},
        {"German of 21 with fitting check digits", u"DE45 1203 0000 0000 2020 5"_s, false},
        {"letters in the German account with fitting check digits", u"DE48 1203 0000 0000 2020 AB"_s, false},
        {"check digits 01 that the remainder takes for 98", u"DE01 1203 0000 0000 2000 32"_s, false},
        {"Austrian of 21", u"AT61 1904 3002 3457 3201 0"_s, false},
        {"empty", u""_s, false},
        {"blanks only", u"    "_s, false},
        {"country only", u"DE"_s, false},
        {"unknown country", u"XX00 1203 0000 0000 2020 51"_s, false},
        {"unknown country with fitting check digits", u"XX56 1203 0000 0000 2020 51"_s, false},
        {"outside the SEPA schemes", u"SA03 8000 0000 6080 1016 7519"_s, false},
        {"a hyphen inside", u"DE02-1203-0000-0000-2020-51"_s, false},
        {"a tab inside", u"DE02\t120300000000202051"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidIban(c.iban), c.valid);
        // The other arguments stay the same for all cases, and the valid IBANs show that they are
        // acceptable, so the IBAN alone decides the result.
        EXPECT_EQ(sepaPaymentQrIsValid(12340, u"GENODEF1"_s, c.iban, u"Praxis"_s, u"RE-7"_s), c.valid);
    }
}
