/*
 * Turns one row of the name history into a value, running both names through the same decrypting
 * helper, and joins them on request.
 */
#include "app/data/entities/previous_name.h"

#include "app/data/crypto/field_crypto.h"
#include "app/data/entities/row_rules.h"
#include "platform/errors/errors.h"

namespace {

QString nameOf(const Row& entry, const char* key)
{
    const QString text = rd::anyText(entry, key).orDefault(QString());
    if (!FieldCrypto::isEncrypted(text))
        return text;
    try {
        return FieldCrypto::instance()->decrypt(text);
    } catch (const FormatError& error) {
        // Told apart by the message text alone, so a change of that wording would make malformed
        // values throw instead of being kept.
        if (error.message() == u"malformed encrypted field")
            return text;
        throw;
    }
}

} // namespace

PreviousName PreviousName::fromJson(const Row& entry)
{
    return PreviousName{
        .firstName = nameOf(entry, "first_name"),
        .lastName = nameOf(entry, "last_name"),
        .changedAt = rd::lenientZonedTimestamp(entry, "changed_at").get(),
    };
}

QString PreviousName::fullName() const
{
    return (firstName + u' ' + lastName).trimmed();
}
