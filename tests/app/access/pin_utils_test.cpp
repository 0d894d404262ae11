/*
 * Checks the PIN helpers: hashing with a salt, making salts, and judging a PIN by format and by
 * weakness. A stored hash shows its form in its own text, so verifyPin() can read both the chained
 * and the scrypt form, and needsRehash() decides from the stored text alone whether it is to be
 * replaced. The case tables fix that behaviour row by row, including the exact texts shown to the
 * user.
 */
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "app/data/services/access/pin_utils.h"
#include "platform/crypto/pin_hash.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

TEST(PinUtils, HashesMemoryHardAndStillVerifiesTheChainedHashesOfBefore)
{
    const QString salt = u"AAAAAAAAAAAAAAAAAAAAAA=="_s;
    const QString otherSalt = u"AAAAAAAAAAAAAAAAAAAAAQ=="_s;
    // The chained form: SHA-256 over salt + ":" + PIN, 12 000 digests.
    const QString chained = pin_hash::hash(u"4821"_s, salt);
    // A literal value instead of a second calculation: hashes of this form are already stored, so
    // any change in the number of rounds or in the order of salt and PIN must fail here.
    EXPECT_EQ(chained, u"w_mJFy1O6330bkEdkuTkyoLpnL5qPd1b6QwFE3QLTA0="_s);
    const QString hash = PinUtils::hashPin(u"4821"_s, salt);
    EXPECT_TRUE(hash.startsWith(u"scrypt$17$8$1$"_s)) << hash.toStdString();
    EXPECT_EQ(PinUtils::hashPin(u"4821"_s, salt), hash) << "the same salt, the same hash";
    EXPECT_NE(PinUtils::hashPin(u"4821"_s, otherSalt), hash);
    EXPECT_NE(PinUtils::hashPin(u"4822"_s, salt), hash);

    // The prefix "scrypt$17$8$1$" is 14 characters long, so index 14 is the first character of the
    // key. It becomes B if it was A and A otherwise, which is certain to differ and keeps the
    // length and the alphabet.
    const QString stretched = hash.left(14) + hash.mid(14).replace(0, 1, hash[14] == u'A' ? u"B"_s : u"A"_s);
    struct Case {
        const char* name;
        QString stored;
        QString pin;
        QString salt;
        bool verifies;
        bool needsRehash;
    };
    // needsRehash stays the same for a right and a wrong PIN, because it depends on the stored
    // text only; a caller has to verify before it acts on it. Foreign or missing parameters do not
    // verify although the key part is unchanged, and they count as hashes to replace. A blank
    // after the PIN is not trimmed away.
    const Case cases[] = {
        {"chained, right PIN", chained, u"4821"_s, salt, true, true},
        {"chained, wrong PIN", chained, u"4822"_s, salt, false, true},
        {"chained, other salt", chained, u"4821"_s, otherSalt, false, true},
        {"memory-hard, right PIN", hash, u"4821"_s, salt, true, false},
        {"memory-hard, wrong PIN", hash, u"4822"_s, salt, false, false},
        {"memory-hard, PIN with a blank", hash, u"4821 "_s, salt, false, false},
        {"memory-hard, other salt", hash, u"4821"_s, otherSalt, false, false},
        {"memory-hard, another key", stretched, u"4821"_s, salt, false, false},
        {"parameters beyond ours", u"scrypt$30$8$1$"_s + hash.mid(14), u"4821"_s, salt, false, true},
        {"no parameters", u"scrypt$"_s + hash.mid(14), u"4821"_s, salt, false, true},
        {"empty", QString(), u"4821"_s, salt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PinUtils::verifyPin(c.stored, c.pin, c.salt), c.verifies);
        EXPECT_EQ(PinUtils::needsRehash(c.stored), c.needsRehash);
    }
}

TEST(PinUtils, SaltsAreSixteenRandomBytesInUrlSafeBase64)
{
    // Base64 carries 6 bits a character, so 16 bytes or 128 bits need 22 characters, and two
    // equals signs fill up the last group to 24.
    static const QRegularExpression urlSafe(u"^[A-Za-z0-9_-]{22}==$"_s);
    QSet<QString> salts;
    for (int i = 0; i < 100; ++i) {
        const QString salt = PinUtils::generateSalt();
        EXPECT_TRUE(urlSafe.match(salt).hasMatch()) << salt.toStdString();
        salts.insert(salt);
    }
    // A set drops duplicates, so it reaches 100 only if no salt came twice.
    EXPECT_EQ(salts.size(), 100);
}

// The rules are tried in a fixed order: three equal digits, then a run, then a year. The first
// that applies supplies the text, and std::nullopt means the PIN is not weak.
TEST(PinUtils, WeakPinsAreRefusedForTheFirstRuleThatApplies)
{
    const QString threeEqual = u"Keine drei gleichen Ziffern hintereinander."_s;
    const QString run = u"Keine fortlaufende Zahlenfolge."_s;
    const QString year = u"Keine Jahreszahlen."_s;
    struct Case {
        const char* pin;
        std::optional<QString> want;
    };
    // A run takes the same step of one all the way and wraps round: 8901 goes 8, 9, 0, 1. In 1212
    // the direction changes, so it is none. 1899 and 2100 lie just outside the years that are
    // refused.
    const Case cases[] = {
        {"1112", threeEqual},
        {"1999", threeEqual}, // also a year: the first rule wins
        {"3456", run},
        {"8901", run},        // 9 is followed by 0
        {"2109", run},        // down, 0 is followed by 9
        {"567890", run},
        {"1987", year},
        {"351984", year},     // the last four digits
        {" 2024 ", year},     // trimmed
        {"1899", std::nullopt},
        {"2100", std::nullopt},
        {"1425", std::nullopt},
        {"1212", std::nullopt}, // up and down alternately
        {"258147", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        EXPECT_EQ(PinUtils::weakPinReason(QString::fromLatin1(c.pin)), c.want);
    }
}

TEST(PinUtils, AValidPinIsExactlyItsLengthInDigitsAndNotWeak)
{
    struct Case {
        const char* pin;
        int length;
        bool format;
        bool valid;
    };
    // The line break makes "4821\n" five characters long; a regular expression ending in $ would
    // accept it, since $ also matches before a final line break. In the same way QChar::isDigit()
    // would accept the digits of another script.
    const Case cases[] = {
        {"4821", 4, true, true},
        {"0815", 4, true, true},     // leading zeros count
        {" 123", 4, false, false},   // nothing is trimmed
        {"12345", 4, false, false},
        {"48a1", 4, false, false},
        {"4821\n", 4, false, false},
        {"١٢٣٤", 4, false, false},   // digits of another script
        {"258147", 4, false, false}, // the default length is 4
        {"258147", 6, true, true},
        {"123456", 6, true, false},  // a run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        // Read as Latin-1, the four foreign digits would become eight characters and fail by their
        // length, so the case would no longer test the digits.
        const QString pin = QString::fromUtf8(c.pin);
        EXPECT_EQ(PinUtils::hasValidFormat(pin, c.length), c.format);
        // Length 4 goes through the overload without a length, so these rows also check the
        // default.
        EXPECT_EQ(c.length == 4 ? PinUtils::isValidPin(pin) : PinUtils::isValidPin(pin, c.length), c.valid);
    }
}
