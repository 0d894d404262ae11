// Field encryption of a patient-like row against raw OpenSSL AES-256-GCM over the same plaintext bytes,
// so the overhead of the row handling (lookups, text conversion, nonce HMAC, Base64) is visible.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "app/data/crypto/encrypted_columns.h"
#include "app/data/crypto/entity_json_crypto.h"
#include "platform/values/row.h"

namespace {

// 40 columns: the 17 encrypted ones of "patient" plus 23 plain ones.
Row patientLikeRow()
{
    // Each text column that encryptedColumnsFor() lists for "patient" needs a string here, because
    // encryptedPlaintexts() reads it as one. The nulls, numbers and booleans therefore belong to
    // columns outside that list.
    return Row{
        {"id", 4711},
        {"office_id", 12},
        {"title", "Dr."},
        {"gender", "weiblich"},
        {"first_name", "Erika"},
        {"last_name", "Mustermann-Schmidt"},
        {"birth_date", "1980-05-07"},
        {"street", "Hauptstraße"},
        {"house_number", "12a"},
        {"city", "Berlin"},
        {"zip", "10115"},
        {"location", "Praxis Mitte"},
        {"phone_number", "+49 30 1234567"},
        {"email", "erika.mustermann@example.de"},
        {"insurance_company", "AOK Nordost"},
        {"insurance_number", "A123456789"},
        {"insured_person", "Erika Mustermann-Schmidt"},
        {"doctor", "Dr. med. Hans Müller"},
        {"notes", "Knie links, Schmerzen bei Belastung; Termine bevorzugt vormittags, nicht mittwochs."},
        {"availability", "Mo–Fr 8–12 Uhr"},
        {"previous_names", Row::array({"Mustermann", "Schmidt"})},
        {"salutation", "Frau"},
        {"insurance_type", "gkv"},
        {"co_payment_exempt", false},
        {"co_payment_exempt_until", nullptr},
        {"postal_dispatch", true},
        {"email_dispatch", false},
        {"sms_reminder", true},
        {"therapist_id", 5},
        {"room_id", nullptr},
        {"patient_number", 1024},
        {"balance", 0.0},
        {"avatar_path", "patients/4711/avatar.jpg"},
        {"blocked", false},
        {"archived", false},
        {"source", "praxis"},
        {"recall_months", 6},
        {"deleted", false},
        {"created_at", "2024-03-07T08:15:00.000Z"},
        {"updated_at", "2024-11-02T16:40:12.345Z"},
    };
}

// The UTF-8 texts field encryption encrypts for this row (JSON columns as their compact JSON).
std::vector<std::string> encryptedPlaintexts(const Row& row)
{
    // The lists are looked up under the same entity name that the benchmarks pass to
    // encryptEntityJson(), so the byte count follows the columns of that entity.
    const EncryptedColumns& columns = encryptedColumnsFor(QStringLiteral("patient"));
    std::vector<std::string> texts;
    // Values are taken as strings without conversion, so a null or a number in one of these
    // columns does not fit.
    for (const std::string& column : columns.columns)
        texts.push_back(row[column].get<std::string>());
    // A structured value counts with the length of its serialized form: the array in
    // previous_names, written as ["Mustermann","Schmidt"], is 24 bytes.
    for (const std::string& column : columns.jsonColumns)
        texts.push_back(compactJson(row[column]).toStdString());
    return texts;
}

// Adds up bytes, not characters: "Hauptstraße" has 11 characters but counts 12, since ß takes two
// bytes in UTF-8. An empty list gives 0.
std::int64_t totalSize(const std::vector<std::string>& texts)
{
    std::int64_t size = 0;
    for (const std::string& text : texts)
        size += std::int64_t(text.size());
    return size;
}

// Times the full round trip. The row and its byte count are prepared before the loop, and the row
// is const, so each iteration starts from the same plaintext.
void BM_FieldEncryptDecryptPatientRow(benchmark::State& state)
{
    const Row row = patientLikeRow();
    const std::int64_t bytes = totalSize(encryptedPlaintexts(row));
    for (auto _ : state) {
        Row encrypted = encryptEntityJson(QStringLiteral("patient"), row);
        // The encrypted row is moved in because nothing needs it afterwards, which avoids asking
        // for a copy inside the timed part.
        Row decrypted = decryptEntityJson(QStringLiteral("patient"), std::move(encrypted));
        benchmark::DoNotOptimize(decrypted);
    }
    // The plaintext is counted once per iteration although it passes through both encryption and
    // decryption. The raw baseline counts the same way, so the two throughputs can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * bytes);
    // Reports all columns of the row, plain ones included, whereas the "fields" counter of the
    // baseline covers just the encrypted texts.
    state.counters["columns"] = double(row.size());
}
BENCHMARK(BM_FieldEncryptDecryptPatientRow);

// Times encryption alone. The gap to the round trip benchmark shows roughly what decryption costs.
void BM_FieldEncryptPatientRow(benchmark::State& state)
{
    const Row row = patientLikeRow();
    const std::int64_t bytes = totalSize(encryptedPlaintexts(row));
    for (auto _ : state)
        benchmark::DoNotOptimize(encryptEntityJson(QStringLiteral("patient"), row));
    // Same byte count as in the round trip but half the work, so this throughput should not be set
    // against the raw baseline, which also decrypts.
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_FieldEncryptPatientRow);

// Baseline: one AES-256-GCM encryption and decryption per encrypted column, with a fresh cipher context
// each, straight through EVP and without any text or JSON handling.
void BM_RawAesGcmPatientRowBytes(benchmark::State& state)
{
    // The texts are extracted before the loop, which keeps column lookups and JSON serialization
    // out of the baseline.
    const std::vector<std::string> texts = encryptedPlaintexts(patientLikeRow());
    const std::int64_t bytes = totalSize(texts);
    // Key and nonce are constants, so the baseline spends no time deriving them. The nonce has 12
    // bytes, the default length for GCM, so no call has to set a length.
    const unsigned char key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    const unsigned char nonce[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    // Shared by all fields to keep allocation out of the loop. GCM output is as long as its input,
    // so a text may have at most 4096 bytes; the longest in the sample row stays below 100.
    std::vector<unsigned char> sealed(4096), opened(4096);
    for (auto _ : state) {
        for (const std::string& text : texts) {
            const auto* in = reinterpret_cast<const unsigned char*>(text.data());
            const int length = int(text.size());
            int produced = 0;
            unsigned char tag[16];

            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
            EVP_EncryptUpdate(ctx, sealed.data(), &produced, in, length);
            // GCM does not pad, so the final call adds no bytes and sets produced to 0. That is
            // why the decryption below takes its input size from length and not from produced.
            EVP_EncryptFinal_ex(ctx, sealed.data() + produced, &produced);
            // The tag exists only once encryption has been finalized, so this must follow the
            // final call and precede freeing the context.
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
            EVP_CIPHER_CTX_free(ctx);

            ctx = EVP_CIPHER_CTX_new();
            EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce);
            EVP_DecryptUpdate(ctx, opened.data(), &produced, sealed.data(), length);
            // The expected tag has to be set before the final call, which compares it with the one
            // computed during decryption.
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
            const int verified = EVP_DecryptFinal_ex(ctx, opened.data() + produced, &produced);
            EVP_CIPHER_CTX_free(ctx);
            benchmark::DoNotOptimize(verified);
            benchmark::DoNotOptimize(opened.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["fields"] = double(texts.size());
}
BENCHMARK(BM_RawAesGcmPatientRowBytes);

} // namespace
