/*
 * Checks how a patient signature reads its proposed data, which keys it writes, and how an
 * accepted proposal is derived from a pending one. The fixture holds the test master key for the
 * length of each test and supplies rows with the two ids, to which a test adds the keys it is
 * about. Written rows are decrypted before their values are compared.
 */
#include <gtest/gtest.h>

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/row_rules.h"
#include "platform/time/clock.h"
#include "tests/app/crypto/key_config_guard.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

using lumrik::test::KeyConfigGuard;
using lumrik::test::kTestMasterKey;

class PatientSignatureEntity : public ::testing::Test {
protected:
    KeyConfigGuard config_{kTestMasterKey};

    // Keys in extra replace the defaults, so a test can also put a bad or differently typed
    // office_id into the row.
    static Row rowWith(Row extra)
    {
        Row row{{"office_id", 12}, {"patient_id", 4711}};
        row.update(extra);
        return row;
    }
};

} // namespace

TEST_F(PatientSignatureEntity, ProposedDataIsAMapOrTheTextOfOne)
{
    struct Case {
        const char* name;
        Row value;
        std::optional<Row> want;
    };
    // A value that is neither a map nor text is ignored and reads as no proposal. Text is parsed
    // first, and the text "null" also means no proposal.
    const Case cases[] = {
        {"map", Row{{"city", "Berlin"}}, Row{{"city", "Berlin"}}},
        {"text of a map", "{\"city\":\"Berlin\"}", Row{{"city", "Berlin"}}},
        {"text of null", "null", std::nullopt},
        {"null", nullptr, std::nullopt},
        {"list", Row::array({1}), std::nullopt},
        {"number", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PatientSignature::fromJson(rowWith({{"proposed_data", c.value}})).proposedData, c.want);
    }
    // Text is held to a stricter rule than a direct value: the list [1] above reads as nothing,
    // while the text "[1,2]" throws. Empty text throws too, and so does a missing patient_id.
    const Row failing[] = {
        rowWith({{"proposed_data", "[1,2]"}}),
        rowWith({{"proposed_data", "Berlin"}}),
        rowWith({{"proposed_data", ""}}),
        rowWith({{"office_id", "12a"}}),
        Row{{"office_id", 12}},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.dump());
        EXPECT_THROW(PatientSignature::fromJson(row), RowReadError);
    }
}

TEST_F(PatientSignatureEntity, SignedDocumentsWriteNeitherProposalNorReviewState)
{
    const FakeClock clock(DateTime::utc(2025, 6, 1, 12).microsecondsSinceEpoch());
    // The practice id may be text here, and the missing signing time is taken from the clock.
    const PatientSignature signedDocument = PatientSignature::fromJson(
        rowWith({{"office_id", "12"}, {"document_type", "datenschutz"}, {"document_version", "2.1"},
                 {"storage_path", "12/4711/sig.png"}, {"document_pdf_path", nullptr}}),
        clock);
    EXPECT_EQ(signedDocument.officeId, 12);
    EXPECT_EQ(signedDocument.signedAt, DateTime::now(clock));
    const Row written = decryptEntityJson(u"patient_signature"_s, signedDocument.toJson());
    // Without a value these two keys are left out altogether, whereas document_pdf_path is written
    // as null.
    EXPECT_FALSE(written.contains("proposed_data"));
    EXPECT_FALSE(written.contains("review_status"));
    EXPECT_TRUE(written.contains("document_pdf_path") && written.at("document_pdf_path").is_null());

    EXPECT_EQ(PatientSignature::fromJson(rowWith(Row::object())).documentVersion, u"1.0"_s);
}

TEST_F(PatientSignatureEntity, CopyWithSetsTheReviewState)
{
    const PatientSignature proposal = PatientSignature::fromJson(rowWith({{"document_type", "questionnaire"},
                                                                          {"review_status", "pending"},
                                                                          {"proposed_data", Row{{"city", "Berlin"}}}}));
    // The copy changes the state alone: the proposed data goes along and the pending original
    // stays as it was.
    const PatientSignature accepted = proposal.copyWith(u"accepted"_s);
    EXPECT_EQ(accepted.reviewStatus, u"accepted"_s);
    EXPECT_EQ(accepted.proposedData, proposal.proposedData);
    EXPECT_EQ(proposal.reviewStatus, u"pending"_s);
    EXPECT_EQ(decryptEntityJson(u"patient_signature"_s, accepted.toJson()).at("review_status"), "accepted");
}
