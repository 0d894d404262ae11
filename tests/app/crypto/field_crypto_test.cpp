/*
 * Pins down how FieldCrypto seals single texts: "enc1:", the nonce in Base64, a dot, then
 * ciphertext and tag in Base64. The nonce comes from the plaintext, so equal texts under one key
 * give equal values and can be compared with fixed ones. Helpers build or damage values by hand to
 * reach the error paths of decrypt, which reports them as FormatError, as fromHex does for bad
 * keys. The keyed hash of e-mail addresses is checked under the same two master keys.
 */
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/data/crypto/crypto_primitives.h"
#include "app/data/crypto/field_crypto.h"
#include "platform/errors/errors.h"
#include "tests/app/crypto/key_config_guard.h"

namespace {

using lumrik::test::kTestMasterKey;

// The bytes of the test key in reverse order: a valid key of the same length that differs from it
// at every position.
const QString kOtherMasterKey = QStringLiteral("1f165574c90426eab7f9e0b08e478fbab5d31cd5695187a22647cb6846d9590f");

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// An "enc1:" value around arbitrary plaintext bytes, built from the primitives as a foreign writer would.
QString sealRawBytes(const QByteArray& plaintext)
{
    // Needed because encrypt takes a QString and so cannot be made to seal bytes that are not
    // UTF-8.
    const QByteArray master = crypto::bytesFromHex(kTestMasterKey);
    // The nonce is the first 12 bytes of an HMAC over the plaintext. Its key is itself an HMAC of
    // a fixed label under the master key.
    const QByteArray nonce = crypto::hmacSha256(crypto::hmacSha256(master, "lumrik-field-iv-v1"), plaintext).first(12);
    // A different label gives a key separate from the one used for the nonce. Both labels must
    // match those of FieldCrypto, or decrypt would already fail at the tag check.
    const QByteArray key = crypto::hmacSha256(master, "lumrik-field-enc-v1");
    const QByteArray sealed = crypto::aesGcmEncrypt(key, nonce, plaintext);
    return QStringLiteral("enc1:") + QString::fromLatin1(nonce.toBase64()) + u'.'
        + QString::fromLatin1(sealed.toBase64());
}

// Changes one Base64 character of the payload at `index` (counted from its end when negative).
QString alterPayload(const QString& value, int index)
{
    // The payload is decoded, changed and encoded again, so the Base64 stays valid and decrypt
    // gets as far as the authentication check.
    const qsizetype dot = value.indexOf(u'.');
    QByteArray payload = QByteArray::fromBase64(value.mid(dot + 1).toLatin1());
    // Flips the lowest bit of one decoded byte. "Geheimnis" gives 9 bytes of ciphertext and 16 of
    // tag, so index 0 hits the ciphertext and -1 becomes 24, the last byte of the tag.
    payload[index < 0 ? payload.size() + index : index] ^= 0x01;
    return value.left(dot + 1) + QString::fromLatin1(payload.toBase64());
}

// Values produced independently (Python "cryptography" package) under the test master key 00..1f.
TEST(FieldCrypto, MatchesIndependentlyProducedValues)
{
    // A round trip would still pass if both directions changed together. These fixed values also
    // catch a changed label, nonce derivation or layout, which would make stored values
    // unreadable.
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    EXPECT_EQ(crypto.encrypt(QStringLiteral("Max Mustermann")),
              QStringLiteral("enc1:okR1UIMRiU3BXT+W.gRYvABu5vMQnvqrVCfmTZx/BmLG4GZDe72VYgm9a"));
    EXPECT_EQ(crypto.encrypt(QStringLiteral("Müller ✓")),
              QStringLiteral("enc1:rY+RGkgHq/WhTc4B.3lFH2pm8IVB3OTtbWEUn2YcSscgBqV0/dhtA"));
    EXPECT_EQ(crypto.emailHash(QStringLiteral("max@example.de")),
              QStringLiteral("e6418ba411121f60a33117253dd8ea774a6fbe527e4a737540202e48522eed69"));
    // The case of the hex digits must not matter, since both spellings stand for the same key
    // bytes.
    EXPECT_EQ(FieldCrypto::fromHex(kTestMasterKey.toUpper()).encrypt(QStringLiteral("Max Mustermann")),
              crypto.encrypt(QStringLiteral("Max Mustermann")));
}

TEST(FieldCrypto, EncryptsDeterministicallyAndRoundTrips)
{
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    // The texts cover a single character, umlauts, a line break, a character outside the 16-bit
    // range, a leading byte order mark that UTF-8 decoding must not swallow, and a long value.
    const QString texts[] = {
        QStringLiteral("a"),
        QStringLiteral("Müller-Lüdenscheidt"),
        QStringLiteral("Zeile 1\nZeile 2"),
        QStringLiteral("🙂 emoji"),
        QStringLiteral("\uFEFFmit Byte-Order-Mark"),
        QString(5000, u'x'),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        const QString value = crypto.encrypt(text);
        EXPECT_TRUE(FieldCrypto::isEncrypted(value));
        EXPECT_EQ(value, crypto.encrypt(text));
        // Five characters of prefix plus 16 for the 12 nonce bytes, which need no padding, put the
        // dot at index 21.
        EXPECT_EQ(value.indexOf(u'.'), 5 + 16) << "the nonce is 16 Base64 characters";
        EXPECT_EQ(crypto.decrypt(value), text);
    }
    const QString first = crypto.encrypt(QStringLiteral("Anna"));
    const QString second = crypto.encrypt(QStringLiteral("Anne"));
    // The first 21 characters are prefix and nonce. AES-GCM loses its protection when one key uses
    // a nonce for two different texts, so even a one-letter change must give a new one.
    EXPECT_NE(first.left(21), second.left(21)) << "different texts get different nonces";
}

TEST(FieldCrypto, PassesThroughWhatIsNotToBeTouched)
{
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    // An empty text stays empty, and a text that already has the prefix is not sealed again. The
    // prefix alone decides, as this sample is no real ciphertext.
    EXPECT_EQ(crypto.encrypt(QString()), QString());
    EXPECT_EQ(crypto.encrypt(QStringLiteral("enc1:schon.verschluesselt")), QStringLiteral("enc1:schon.verschluesselt"));
    EXPECT_EQ(crypto.decrypt(QStringLiteral("Klartext aus alten Zeilen")), QStringLiteral("Klartext aus alten Zeilen"));
    // The prefix is matched with its exact case, so this counts as plain text and comes back as it
    // is.
    EXPECT_EQ(crypto.decrypt(QStringLiteral("ENC1:abc.def")), QStringLiteral("ENC1:abc.def"));
    EXPECT_FALSE(FieldCrypto::isEncrypted(Row(17)));
    // Only a cell that is itself a string can count as encrypted, not an array that contains such
    // a string.
    EXPECT_FALSE(FieldCrypto::isEncrypted(Row::array({"enc1:x"})));
    EXPECT_TRUE(FieldCrypto::isEncrypted(Row("enc1:x")));
}

TEST(FieldCrypto, RejectsBrokenValuesWithFormatErrors)
{
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    const QString good = crypto.encrypt(QStringLiteral("Geheimnis"));
    const QString nonce = good.mid(5, 16);
    struct Case {
        const char* name;
        QString value;
        QString wantMessage;
        // Set where the authentication check fails; there only the start of the message is fixed.
        bool prefixOnly = false;
    };
    // Lengths are judged after decoding: 11 bytes also take 16 Base64 characters, yet are too
    // short for a nonce, and 15 bytes cannot hold the 16-byte tag. A second dot is no Base64
    // character. The two sealRawBytes cases pass the authentication check and fail only when the
    // plaintext is read as UTF-8.
    const Case cases[] = {
        {"no dot", QStringLiteral("enc1:abcdef"), QStringLiteral("malformed encrypted field")},
        {"dot right after the prefix", QStringLiteral("enc1:.abcdef"), QStringLiteral("malformed encrypted field")},
        {"nonce of 11 bytes", QStringLiteral("enc1:") + base64(QByteArray(11, 'n')) + good.mid(21),
         QStringLiteral("encrypted field: truncated")},
        {"payload of 15 bytes", QStringLiteral("enc1:") + nonce + u'.' + base64(QByteArray(15, 'p')),
         QStringLiteral("encrypted field: truncated")},
        {"empty payload", QStringLiteral("enc1:") + nonce + u'.', QStringLiteral("encrypted field: truncated")},
        {"invalid Base64", QStringLiteral("enc1:") + nonce + QStringLiteral(".ab$d"),
         QStringLiteral("invalid Base64 in encrypted field")},
        {"second dot", good + QStringLiteral(".AAAA"), QStringLiteral("invalid Base64 in encrypted field")},
        {"another master key", FieldCrypto::fromHex(kOtherMasterKey).encrypt(QStringLiteral("Geheimnis")),
         QStringLiteral("encrypted field: "), true},
        {"altered ciphertext", alterPayload(good, 0), QStringLiteral("encrypted field: "), true},
        {"altered tag", alterPayload(good, -1), QStringLiteral("encrypted field: "), true},
        {"plaintext is cut-off UTF-8", sealRawBytes("M\xC3"), QStringLiteral("invalid UTF-8 in encrypted field")},
        {"plaintext is not UTF-8", sealRawBytes("\xFF\xFE"), QStringLiteral("invalid UTF-8 in encrypted field")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const QString plaintext = crypto.decrypt(c.value);
            // Reached only if decrypt did not throw. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "decrypted to " << plaintext.toStdString();
        } catch (const FormatError& error) {
            if (c.prefixOnly)
                EXPECT_TRUE(error.message().startsWith(c.wantMessage)) << error.message().toStdString();
            else
                EXPECT_EQ(error.message(), c.wantMessage);
        }
    }
}

// The cipher contexts are kept per thread and key: values of two keys, interleaved on several threads, must
// each come out under their own key, and a failed check must not spoil the next value.
TEST(FieldCrypto, KeysStayApartAcrossInterleavedCallsAndThreads)
{
    const FieldCrypto ours = FieldCrypto::fromHex(kTestMasterKey);
    const FieldCrypto theirs = FieldCrypto::fromHex(kOtherMasterKey);
    const QString oursValue = ours.encrypt(QStringLiteral("Max Mustermann"));
    const QString theirsValue = theirs.encrypt(QStringLiteral("Max Mustermann"));
    ASSERT_NE(oursValue, theirsValue);

    // Each thread counts in its own slot, so no lock is needed, and the counts are read only after
    // the joins.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. The rest may be
        // captured by reference, since the threads are joined before those objects go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Neighbouring threads start with opposite keys and each swaps them every round,
                // so both keys are in use at the same time.
                const bool mixUp = (i + int(t)) % 2 == 0;
                const FieldCrypto& first = mixUp ? ours : theirs;
                const FieldCrypto& second = mixUp ? theirs : ours;
                const QString& firstValue = mixUp ? oursValue : theirsValue;
                const QString& secondValue = mixUp ? theirsValue : oursValue;
                if (first.encrypt(QStringLiteral("Max Mustermann")) != firstValue)
                    ++failures[t];
                try {
                    // Has to throw, as the value belongs to the other key. The decrypt that
                    // follows uses the right key on the same thread and would show any state left
                    // over from the failure.
                    first.decrypt(secondValue);
                    ++failures[t];
                } catch (const FormatError&) {
                }
                if (second.decrypt(secondValue) != QStringLiteral("Max Mustermann"))
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(FieldCrypto(ours).decrypt(oursValue), QStringLiteral("Max Mustermann")) << "a copy keeps its keys";
}

TEST(FieldCrypto, FromHexRejectsKeysThatAreNotHex)
{
    try {
        FieldCrypto::fromHex(kTestMasterKey.left(63));
        ADD_FAILURE() << "odd length accepted";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("odd hex length"));
    }
    // Replacing the first two digits keeps the length at 64, so the length check passes and the
    // sign itself must be refused. A lenient number parser would read "-1" as a value.
    const QString secretLooking = QStringLiteral("-1") + kTestMasterKey.mid(2);
    try {
        FieldCrypto::fromHex(secretLooking);
        ADD_FAILURE() << "sign accepted as a digit";
    } catch (const FormatError& error) {
        EXPECT_FALSE(error.message().contains(QStringLiteral("-1"))) << "the digits are key material";
    }
}

TEST(FieldCrypto, EmailHashIgnoresCaseAndSurroundingBlanks)
{
    const FieldCrypto crypto = FieldCrypto::fromHex(kTestMasterKey);
    const auto expected = crypto.emailHash(QStringLiteral("max@example.de"));
    ASSERT_TRUE(expected.has_value());
    // The 64 characters are the hex form of a 32-byte hash.
    EXPECT_EQ(expected->size(), 64);
    EXPECT_EQ(crypto.emailHash(QStringLiteral(" Max@Example.DE ")), expected);
    EXPECT_EQ(crypto.emailHash(QStringLiteral("\tMAX@EXAMPLE.DE\n")), expected);
    EXPECT_NE(crypto.emailHash(QStringLiteral("max@example.com")), expected);
    EXPECT_NE(FieldCrypto::fromHex(kOtherMasterKey).emailHash(QStringLiteral("max@example.de")), expected);
    // Trimming leaves nothing here, so blanks count as no address, just like an empty or missing
    // one, and do not all share one hash.
    EXPECT_EQ(crypto.emailHash(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(crypto.emailHash(QString()), std::nullopt);
    EXPECT_EQ(crypto.emailHash(std::nullopt), std::nullopt);
}

} // namespace
