#include "app/data/entities/anamnesis_form.h"

#include "app/data/entities/anamnesis_json.h"
#include "app/data/entities/row_rules.h"

namespace {

QString fieldsOf(const Row& row)
{
    const auto it = row.find("fields");
    if (it == row.end() || it->is_null())
        return QStringLiteral("[]");
    if (it->is_string())
        return rowString(*it);
    return jsonEncodeSafe(*it);
}

} // namespace

AnamnesisForm AnamnesisForm::fromJson(const Row& row, const Clock& clock)
{
    const DateTime now = DateTime::now(clock);
    AnamnesisForm f;
    f.id = rd::optionalInt(row, "id").get();
    // Integer or integer text, nothing else: the lenient rule made mandatory.
    f.officeId = rd::lenientInt(row, "office_id").required();
    f.name = rd::anyText(row, "name").orDefault(QString());
    f.fields = fieldsOf(row);
    f.showComplaints = rd::flagWithDefault(row, "show_complaints", true);
    f.defaultForType = rd::anyText(row, "default_for_type").get();
    f.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(now);
    f.updatedAt = rd::lenientTimestamp(row, "updated_at").orDefaultAlsoWhenUnparsable(now);
    f.deleted = rd::flagWithDefault(row, "deleted", false);
    return f;
}

Row AnamnesisForm::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["name"] = wr::asIs(name);
    row["fields"] = jsonDecodeSafe(fields);
    row["show_complaints"] = wr::asIs(showComplaints);
    row["default_for_type"] = wr::asIs(defaultForType);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["updated_at"] = wr::utcTimestamp(updatedAt);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

AnamnesisForm AnamnesisForm::copyWith(const DateTime& newUpdatedAt, const Changes& c) const
{
    AnamnesisForm f = *this;
    f.fields = keepOnNull(fields, c.fields);
    f.name = keepOnNull(name, c.name);
    f.officeId = keepOnNull(officeId, c.officeId);
    f.showComplaints = keepOnNull(showComplaints, c.showComplaints);
    f.defaultForType = c.defaultForType.applyTo(defaultForType);
    f.updatedAt = newUpdatedAt;
    return f;
}
