/*
 * Reads patients' review answers directly from the backend and hides single ones. Loading filters
 * out rows flagged as deleted, decrypts each remaining row and maps it leniently to an entry;
 * dismissing sets that same flag, so the row is gone from the next load but still stored.
 */
#include "app/data/services/communication/patient_review_feedback.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/entities/row_rules.h"
#include "platform/backend/backend_client.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::vector<PatientReviewFeedbackEntry>> loadPatientReviewFeedback(std::shared_ptr<BackendClient> client)
{
    // Sorting descending by creation time matters together with the limit: it makes the 100 rows
    // kept the newest ones.
    QCoro::Task<std::vector<Row>> query = client->from(u"patient_review_feedback"_s)
                                              .select(u"id,created_at,message"_s)
                                              .eq(u"deleted"_s, Row(false))
                                              .order(u"created_at"_s, false)
                                              .limit(100)
                                              .list();
    const std::vector<Row> rows = co_await query;
    std::vector<PatientReviewFeedbackEntry> entries;
    entries.reserve(rows.size());
    for (const Row& stored : rows) {
        // Decryption comes before any column is read. If it throws for one row, the whole load
        // fails and no partial list is returned.
        const Row row = decryptEntityJson(u"patient_review_feedback"_s, stored);
        PatientReviewFeedbackEntry entry;
        entry.id = rd::lenientInt(row, "id").get().value_or(0);
        const Row created = row.value("created_at", Row());
        // Without a date string, `createdAt` keeps its default and the entry is still listed.
        if (created.is_string())
            entry.createdAt = DateTime::parse(rowString(created)).toLocal();
        const Row message = row.value("message", Row());
        entry.message = message.is_string() ? rowString(message) : QString();
        entries.push_back(std::move(entry));
    }
    co_return entries;
}

QCoro::Task<void> dismissPatientReviewFeedback(std::shared_ptr<BackendClient> client, qint64 id)
{
    QCoro::Task<TableResult> write =
        client->from(u"patient_review_feedback"_s).update(Row{{"deleted", true}}).eq(u"id"_s, Row(id)).execute();
    co_await write;
}
