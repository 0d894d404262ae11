/*
 * Converts questionnaires between rows and objects, with the question list held as JSON text in
 * between. fromJson passes a list through fieldsOf, which turns it into text; toJson turns that
 * text back into a list with jsonDecodeSafe. Both directions run through the column table, while
 * copyWith works on the fields directly.
 */
#include "app/data/entities/anamnesis_form.h"

#include "app/data/entities/anamnesis_json.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

namespace {

// A rule of this table's own: the questions are held as JSON text whether the row sends them as a list or
// as text, and a missing list is the empty one.
QString fieldsOf(const Row& row, const char* key)
{
    const auto it = row.find(key);
    // The end test has to come first, since a missing key leaves nothing to dereference.
    if (it == row.end() || it->is_null())
        return QStringLiteral("[]");
    // Text is kept as it came, without parsing, so whether it is valid JSON matters only on
    // decoding.
    if (it->is_string())
        return rowString(*it);
    return jsonEncodeSafe(*it);
}

} // namespace

template<>
const TableSpec<AnamnesisForm>& tableOf<AnamnesisForm>()
{
    static const TableSpec<AnamnesisForm> description{QStringLiteral("anamnesis_form"), {
        col(&AnamnesisForm::id, "id", u"id", ReadAs::optionalInt),
        col(&AnamnesisForm::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&AnamnesisForm::name, "name", u"name", ReadAs::anyText.orEmpty()),
        col(&AnamnesisForm::fields, "fields", u"fields", ReadAs::own(fieldsOf), WriteAs::own(jsonDecodeSafe)),
        col(&AnamnesisForm::showComplaints, "show_complaints", u"show_complaints", ReadAs::flagOr(true)),
        col(&AnamnesisForm::defaultForType, "default_for_type", u"default_for_type", ReadAs::anyText),
        col(&AnamnesisForm::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&AnamnesisForm::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&AnamnesisForm::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

AnamnesisForm AnamnesisForm::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<AnamnesisForm>().fromJson(row, clock);
}

Row AnamnesisForm::toJson() const
{
    return tableOf<AnamnesisForm>().toJson(*this);
}

AnamnesisForm AnamnesisForm::copyWith(const DateTime& newUpdatedAt, const Changes& c) const
{
    // No column above names a copiedFrom, so a new member of Changes takes effect only with a line
    // here. id, createdAt and deleted come over unchanged with this copy.
    AnamnesisForm f = *this;
    f.fields = keepOnNull(fields, c.fields);
    f.name = keepOnNull(name, c.name);
    f.officeId = keepOnNull(officeId, c.officeId);
    f.showComplaints = keepOnNull(showComplaints, c.showComplaints);
    f.defaultForType = c.defaultForType.applyTo(defaultForType);
    f.updatedAt = newUpdatedAt;
    return f;
}
