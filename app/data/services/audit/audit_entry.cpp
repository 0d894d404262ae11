/*
 * Turns a row of the audit log into an AuditEntry and decrypts what the row holds encrypted.
 * Reading is strict where decrypting is lenient: fromJson throws on a column it cannot accept,
 * while decryptAuditChanges walks the change map and keeps a value that fails to decrypt.
 */
#include "app/data/services/audit/audit_entry.h"

#include "app/data/crypto/entity_json_crypto.h"
#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/row_rules.h"

using namespace Qt::StringLiterals;

namespace {

Row decryptAuditValue(const Row& value)
{
    if (!FieldCrypto::isEncrypted(value))
        return value;
    try {
        return rowValue(FieldCrypto::instance()->decrypt(rowString(value)));
    } catch (...) {
        // Swallowing the failure keeps one undecryptable value from failing the entry, and with it
        // the page being fetched.
        return value;
    }
}

} // namespace

std::optional<Row> decryptAuditChanges(const std::optional<Row>& changes)
{
    if (!changes)
        return std::nullopt;
    if (!changes->is_object())
        return changes;
    // The references taken below write into this copy, so the caller's map stays as it was.
    Row decrypted = *changes;
    for (auto& entry : decrypted.items()) {
        Row& change = entry.value();
        if (!change.is_object())
            continue;
        for (const char* side : {"old", "new"}) {
            // Without the check, [] would add the absent key: a change holding just "new" would
            // gain an "old" of null.
            if (change.contains(side))
                change[side] = decryptAuditValue(change[side]);
        }
    }
    return decrypted;
}

AuditEntry AuditEntry::fromJson(const Row& row, const Clock& clock)
{
    AuditEntry entry;
    entry.id = rd::strictNumericInt(row, "id");
    entry.tableName = rd::anyText(row, "table_name").orDefault(QString());
    entry.recordId = rd::numericInt(row, "record_id").get();
    entry.operation = rd::anyText(row, "operation").orDefault(u"update"_s);
    if (const std::optional<QString> label = rd::optionalText(row, "subject_label").get())
        entry.subjectLabel = decryptEmbedded(*label);
    // A missing column and a JSON null both end as null here and leave the changes none; a list or
    // a text throws.
    const Row changes = row.is_object() ? row.value("changes", Row()) : Row();
    if (!changes.is_null() && !changes.is_object())
        throw RowReadError(u"changes"_s, u"not a map"_s);
    if (changes.is_object())
        entry.changes = decryptAuditChanges(changes);
    entry.actorName = rd::optionalText(row, "actor_name").get();
    entry.actorRole = rd::optionalText(row, "actor_role").get();
    entry.source = rd::optionalText(row, "source").get();
    entry.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(DateTime::now(clock));
    return entry;
}
