#include "app/data/entities/office_document.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/row_rules.h"

OfficeDocument OfficeDocument::fromJson(const Row& row, const Clock& clock)
{
    const DateTime now = DateTime::now(clock);
    OfficeDocument d;
    d.id = rd::lenientInt(row, "id").get();
    // An integer or integer text, nothing else: the lenient rule made mandatory.
    d.officeId = rd::lenientInt(row, "office_id").required();
    d.type = rd::anyText(row, "type").orDefault(QString());
    d.title = rd::anyText(row, "title").orDefault(QString());
    d.fileUrl = rd::anyText(row, "file_url").get();
    d.content = rd::anyText(row, "content").get();
    d.version = rd::anyText(row, "version").orDefault(QStringLiteral("1.0"));
    d.createdAt = rd::lenientTimestamp(row, "created_at").orDefaultAlsoWhenUnparsable(now);
    d.updatedAt = rd::lenientTimestamp(row, "updated_at").orDefaultAlsoWhenUnparsable(now);
    d.deleted = rd::flagWithDefault(row, "deleted", false);
    return d;
}

Row OfficeDocument::toJson() const
{
    Row row = Row::object();
    row["id"] = wr::asIs(id);
    row["office_id"] = wr::asIs(officeId);
    row["type"] = wr::asIs(type);
    row["title"] = wr::asIs(title);
    row["file_url"] = wr::asIs(fileUrl);
    row["content"] = wr::asIs(content);
    row["version"] = wr::asIs(version);
    row["created_at"] = wr::utcTimestamp(createdAt);
    row["updated_at"] = wr::utcTimestamp(updatedAt);
    row["deleted"] = wr::asIs(deleted);
    return row;
}

OfficeDocument OfficeDocument::copyWith(const Changes& c) const
{
    OfficeDocument d = *this;
    d.content = keepOnNull(content, c.content);
    d.title = keepOnNull(title, c.title);
    d.updatedAt = keepOnNull(updatedAt, c.updatedAt);
    d.version = keepOnNull(version, c.version);
    return d;
}
