/*
 * Exercises the conversion of whole JSON rows between plain and encrypted form, where the table
 * name decides which columns are touched. The fixture sets the configured master key and also
 * holds a FieldCrypto under that key, so a test can call the row functions, which take no key, and
 * then check single cells on its own. Rows go in through encryptEntityJson or encryptFieldUpdate
 * and come back through decryptEntityJson or decryptedColumns. Where key order or number form
 * counts, the tests compare dump() texts. The column counts and the date formatting at the end
 * need no key.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/data/crypto/encrypted_columns.h"
#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "platform/errors/errors.h"
#include "platform/values/date_time.h"
#include "tests/app/crypto/key_config_guard.h"

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

class EntityJsonCrypto : public ::testing::Test {
protected:
    // Must live as long as the test runs, because the row functions find their key through the
    // configuration it sets. It holds the same key as crypto_, so either side can open what the
    // other sealed.
    KeyConfigGuard config_{kTestMasterKey};
    FieldCrypto crypto_ = FieldCrypto::fromHex(kTestMasterKey);

    // Opens one cell directly with the fixture's key instead of through decryptEntityJson, so the
    // encrypting side is checked apart from the decrypting one.
    QString decryptText(const Row& value) const { return crypto_.decrypt(rowString(value)); }
};

TEST_F(EntityJsonCrypto, PatientRowRoundTripsWithOnlyItsColumnsEncrypted)
{
    // Most entries stand for one rule: a number in a text column (zip), an empty text (notes), a
    // null (city), an address that brings a hash along (email), a JSON column (previous_names),
    // and columns that stay readable (id, title, co_payment).
    const Row row = {
        {"id", 7},
        {"office_id", 3},
        {"title", "Dr."},
        {"first_name", "Erika"},
        {"last_name", "Müller"},
        {"zip", 12345},
        {"notes", ""},
        {"city", nullptr},
        {"email", "Erika@Example.de"},
        {"previous_names", Row::array({"Mustermann", "Schmidt"})},
        {"co_payment", 12.0},
    };

    const Row encrypted = encryptEntityJson(QStringLiteral("patient"), row);
    EXPECT_EQ(encrypted["id"], 7);
    EXPECT_EQ(encrypted["title"], "Dr.");
    EXPECT_TRUE(encrypted["co_payment"].is_number_float());
    EXPECT_EQ(decryptText(encrypted["first_name"]), QStringLiteral("Erika"));
    // The number 12345 is turned into the text "12345" before it is sealed, so its type is lost
    // and decrypting gives a string.
    EXPECT_EQ(decryptText(encrypted["zip"]), QStringLiteral("12345")) << "other values go by their text form";
    EXPECT_EQ(encrypted["notes"], "");
    EXPECT_TRUE(encrypted["city"].is_null());
    // A JSON column is sealed as its compact JSON text, brackets and quotes included, so that
    // decrypting can parse it back into an array.
    EXPECT_EQ(decryptText(encrypted["previous_names"]), QStringLiteral(R"(["Mustermann","Schmidt"])"));
    EXPECT_EQ(encrypted["email_hash"], rowValue(*crypto_.emailHash(QStringLiteral("erika@example.de"))));
    EXPECT_EQ(row["first_name"], "Erika") << "the caller's row stays as it was";

    const Row decrypted = decryptEntityJson(QStringLiteral("patient"), encrypted);
    // The round trip differs from the input in two places: zip stays a string, and the added
    // email_hash is not taken out again but stands as the last key.
    Row expected = row;
    expected["zip"] = "12345";
    expected["email_hash"] = encrypted["email_hash"];
    EXPECT_EQ(decrypted.dump(), expected.dump()) << "same values, same key order";
}

TEST_F(EntityJsonCrypto, JsonColumnsKeepStructureAndNumberFormStably)
{
    // Chosen to show careless serializing: sorted keys would put "a" before "z", and a shortened
    // 12.0 would come back as an integer. The value 1e21 is written as 1e+21.
    const Row data = Row::parse(R"({"z":1,"a":12.0,"list":[1.5,"x",{"b":null,"a":true}],"big":1e21})");
    const Row row = {{"id", 1}, {"description", "Knie"}, {"data", data}, {"pain_character", "stechend"}};

    const Row encrypted = encryptEntityJson(QStringLiteral("pain_areas"), row);
    EXPECT_EQ(decryptText(encrypted["data"]),
              QStringLiteral(R"({"z":1,"a":12.0,"list":[1.5,"x",{"b":null,"a":true}],"big":1e+21})"));
    EXPECT_EQ(decryptText(encrypted["pain_character"]), QStringLiteral(R"("stechend")"))
        << "a plain text as a JSON string";
    // Holds because the nonce is derived from the text itself. With a random nonce the two results
    // would differ in each sealed cell.
    EXPECT_EQ(encryptEntityJson(QStringLiteral("pain_areas"), row), encrypted) << "equal rows encrypt equally";

    const Row decrypted = decryptEntityJson(QStringLiteral("pain_areas"), encrypted);
    EXPECT_EQ(decrypted.dump(), row.dump());
    EXPECT_TRUE(decrypted["data"]["a"].is_number_float());
    EXPECT_TRUE(decrypted["data"]["z"].is_number_integer());
}

TEST_F(EntityJsonCrypto, PatientEmailHash)
{
    const QString encryptedEmail = crypto_.encrypt(QStringLiteral("Max@Example.de"));
    struct Case {
        const char* name;
        Row row;
        // Row(nullptr) is a third state: the key is there and holds null.
        std::optional<Row> wantHash; // nullopt: no "email_hash" key at all
    };
    const Row hash = rowValue(*crypto_.emailHash(QStringLiteral("max@example.de")));
    // The second case hands in an address that is already sealed. It has to be opened before
    // hashing, or the hash would cover the "enc1:" text and not match the first case.
    const Case cases[] = {
        {"plain address", {{"email", " Max@Example.DE "}}, hash},
        {"address already encrypted", {{"email", rowValue(encryptedEmail)}}, hash},
        {"empty address", {{"email", ""}}, Row(nullptr)},
        {"null address", {{"email", nullptr}}, Row(nullptr)},
        {"no e-mail key", {{"first_name", "Max"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Row encrypted = encryptEntityJson(QStringLiteral("patient"), c.row);
        EXPECT_EQ(encrypted.contains("email_hash"), c.wantHash.has_value());
        if (c.wantHash) {
            EXPECT_EQ(encrypted["email_hash"], *c.wantHash);
        }
    }
    // The hash belongs to the patient table; an email column alone, as in therapist, does not
    // bring one.
    EXPECT_FALSE(encryptEntityJson(QStringLiteral("therapist"), Row{{"email", "a@b.de"}}).contains("email_hash"));

    // The hash needs the plain address, so a value sealed under another key makes the encrypting
    // call throw, rather than give back a row without a usable hash.
    const FieldCrypto otherKey = FieldCrypto::fromHex(QString(64, u'f'));
    const Row foreign = {{"email", rowValue(otherKey.encrypt(QStringLiteral("a@b.de")))}};
    EXPECT_THROW(encryptEntityJson(QStringLiteral("patient"), foreign), FormatError);
}

TEST_F(EntityJsonCrypto, FieldUpdatesAreEncryptedLikeRows)
{
    // An update that leaves out the address must not gain an email_hash entry, hence exactly one
    // key in the result.
    const Row notes = encryptFieldUpdate(QStringLiteral("patient"), Row{{"notes", "Termin verlegt"}});
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(decryptText(notes["notes"]), QStringLiteral("Termin verlegt"));

    // An update of the address carries the new hash with it, so the two columns stay in step.
    const Row email = encryptFieldUpdate(QStringLiteral("patient"), Row{{"email", "neu@example.de"}});
    EXPECT_EQ(email["email_hash"], rowValue(*crypto_.emailHash(QStringLiteral("neu@example.de"))));
}

TEST_F(EntityJsonCrypto, TablesWithoutEncryptedColumnsComeBackUnchanged)
{
    // The notes value has the prefix but is no real ciphertext. Any attempt to decrypt it would
    // throw, so an unchanged row shows that the cell was left alone.
    const Row row = {{"name", "Raum 1"}, {"id", 4}, {"notes", "enc1:kein.Wert"}};
    // A name that is not known gets the same empty column set as "room", not an error.
    for (const char* table : {"room", "treatment", "no_such_table"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(encryptedColumnsFor(QString::fromLatin1(table)).isEmpty());
        EXPECT_EQ(encryptEntityJson(QString::fromLatin1(table), row).dump(), row.dump());
        EXPECT_EQ(decryptEntityJson(QString::fromLatin1(table), row).dump(), row.dump());
    }
}

TEST_F(EntityJsonCrypto, DecryptLeavesPlainValuesAndReportsBrokenOnes)
{
    // Cells without the prefix pass through with their type: zip stays a number here, and the
    // array in the JSON column is not parsed again.
    const Row plain = {{"first_name", "Alt"}, {"zip", 12345}, {"city", nullptr}, {"previous_names", Row::array({"x"})}};
    EXPECT_EQ(decryptEntityJson(QStringLiteral("patient"), plain).dump(), plain.dump());

    struct Case {
        const char* name;
        Row row;
    };
    // The cases fail at different stages: the first has no dot to split at, the second fails the
    // authentication check, the third decrypts well but its plaintext is not JSON. All of them
    // must surface as FormatError.
    const Case cases[] = {
        {"malformed text column", {{"first_name", "enc1:ohne-punkt"}}},
        {"text column under another key",
         {{"first_name", rowValue(FieldCrypto::fromHex(QString(64, u'f')).encrypt(QStringLiteral("Erika")))}}},
        {"JSON column holding no JSON", {{"previous_names", rowValue(crypto_.encrypt(QStringLiteral("Mustermann")))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decryptEntityJson(QStringLiteral("patient"), c.row), FormatError);
    }
}

TEST_F(EntityJsonCrypto, DecryptedColumnsHoldOnlyTheEncryptedColumnsAsDecrypted)
{
    // The title looks encrypted but is not in the patient column list, so it has to be left out
    // without being opened.
    const Row row = {
        {"id", 7},
        {"title", "enc1:bleibt.liegen"},
        {"first_name", rowValue(crypto_.encrypt(QStringLiteral("Erika")))},
        {"zip", 12345},
        {"city", nullptr},
        {"previous_names", rowValue(crypto_.encrypt(QStringLiteral(R"([{"first_name":"Erika"}])")))},
    };
    const Row columns = decryptedColumns(QStringLiteral("patient"), row);
    // The row has zip before city, the result city before zip, as the column list orders them.
    // Listed columns that the row lacks, such as notes, are not filled in with null.
    EXPECT_EQ(columns.dump(), Row::parse(R"({"first_name":"Erika","city":null,"zip":12345,)"
                                         R"("previous_names":[{"first_name":"Erika"}]})")
                                  .dump())
        << "in column-list order, plain values as they are, other columns left out";
    EXPECT_EQ(decryptedColumns(QStringLiteral("room"), row), Row::object());

    const Row broken = {{"first_name", "enc1:ohne-punkt"}};
    EXPECT_THROW(decryptedColumns(QStringLiteral("patient"), broken), FormatError);
}

TEST_F(EntityJsonCrypto, DecryptEmbeddedReplacesOnlyWholeTokensThatDecrypt)
{
    const QString name = crypto_.encrypt(QStringLiteral("Erika Müller"));
    struct Case {
        const char* name;
        QString text;
        QString want;
    };
    // A value counts only when blanks or the text's ends set it off, so "Name:" directly before it
    // keeps it sealed. One that cannot be opened stays as it stands, where decryptEntityJson would
    // throw. Blanks are kept one by one, so the text around a value does not change.
    const Case cases[] = {
        {"no value", QStringLiteral("Termin verschoben"), QStringLiteral("Termin verschoben")},
        {"one value", QStringLiteral("Name: ") + name + QStringLiteral(" geändert"),
         QStringLiteral("Name: Erika Müller geändert")},
        {"undecryptable value", QStringLiteral("Name: enc1:kaputt.AAAA geändert"),
         QStringLiteral("Name: enc1:kaputt.AAAA geändert")},
        {"value glued to punctuation", QStringLiteral("Name:") + name, QStringLiteral("Name:") + name},
        {"double blanks kept", QStringLiteral("a  ") + name, QStringLiteral("a  Erika Müller")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decryptEmbedded(c.text), c.want);
    }
}

TEST(EncryptedColumns, EveryTableHasItsColumnCounts)
{
    struct Case {
        const char* table;
        // Text and JSON columns are counted apart because they are sealed differently. For
        // pain_areas the two JSON columns are the data and pain_character used above.
        size_t columns;
        size_t jsonColumns;
    };
    // Adding or removing an encrypted column means changing its count here too. The counts do not
    // say which columns are meant.
    const Case cases[] = {
        {"patient", 16, 1},           {"prescription", 17, 0},   {"pain_areas", 1, 2},
        {"appointment", 4, 0},        {"patient_images", 2, 0},  {"patient_signature", 0, 1},
        {"patient_referral", 3, 0},   {"patient_review_feedback", 1, 0}, {"waitlist_entries", 2, 1},
        {"sent_email", 4, 1},         {"invoice", 1, 0},         {"invoice_item", 1, 0},
        {"letter_dispatch", 1, 0},    {"pending_booking", 5, 1}, {"calendar_day_note", 1, 0},
        {"therapist_absence", 1, 0},  {"therapist", 3, 0},       {"office", 13, 0},
        {"office_signup_request", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const EncryptedColumns& columns = encryptedColumnsFor(QString::fromLatin1(c.table));
        EXPECT_EQ(columns.columns.size(), c.columns);
        EXPECT_EQ(columns.jsonColumns.size(), c.jsonColumns);
    }
}

TEST(FormatDateOnlyTz, WritesTheValuesOwnCalendarDate)
{
    struct Case {
        const char* name;
        std::optional<DateTime> date;
        std::optional<QString> want;
    };
    // The date is printed as the value itself carries it, with no change of time zone: 1980-05-06
    // 23:30 UTC is already 7 May in Berlin but must still give 1980-05-06. Years are padded to
    // four digits, and a missing date stays missing.
    const Case cases[] = {
        {"three-digit year padded to four", DateTime::local(987, 3, 5), QStringLiteral("0987-03-05")},
        {"year one", DateTime::local(1, 1, 1), QStringLiteral("0001-01-01")},
        {"two-digit month and day", DateTime::local(2024, 3, 7), QStringLiteral("2024-03-07")},
        {"late evening stays on its day", DateTime::local(1980, 5, 7, 23, 59, 59), QStringLiteral("1980-05-07")},
        {"UTC value keeps its own date", DateTime::utc(1980, 5, 6, 23, 30), QStringLiteral("1980-05-06")},
        {"December", DateTime::local(1999, 12, 31), QStringLiteral("1999-12-31")},
        {"no date", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDateOnly(c.date), c.want);
    }
}

} // namespace
