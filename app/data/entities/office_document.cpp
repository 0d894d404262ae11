/*
 * Converts practice documents to and from rows and builds edited copies, all from one column
 * table. Unlike its sibling entities here, the table names no encryption, so title and content are
 * written as plain values.
 */
#include "app/data/entities/office_document.h"

#include "app/data/entities/clearable.h"
#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<OfficeDocument>& tableOf<OfficeDocument>()
{
    // The title, content, version and updated_at columns have a copiedFrom entry; the others, such
    // as type and file_url, keep their value in copyWith. A missing version reads as "1.0", the
    // same text as the struct's initialiser.
    static const TableSpec<OfficeDocument> description{QStringLiteral("office_document"), {
        col(&OfficeDocument::id, "id", u"id", ReadAs::lenientInt),
        col(&OfficeDocument::officeId, "office_id", u"office_id", ReadAs::lenientInt.required()),
        col(&OfficeDocument::type, "type", u"type", ReadAs::anyText.orEmpty()),
        col(&OfficeDocument::title, "title", u"title", ReadAs::anyText.orEmpty(),
            copiedFrom<&OfficeDocument::Changes::title>),
        col(&OfficeDocument::fileUrl, "file_url", u"file_url", ReadAs::anyText),
        col(&OfficeDocument::content, "content", u"content", ReadAs::anyText,
            copiedFrom<&OfficeDocument::Changes::content>),
        col(&OfficeDocument::version, "version", u"version", ReadAs::anyText.orText(u"1.0"),
            copiedFrom<&OfficeDocument::Changes::version>),
        col(&OfficeDocument::createdAt, "created_at", u"created_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp),
        col(&OfficeDocument::updatedAt, "updated_at", u"updated_at", ReadAs::lenientTimestamp.orNow().alsoWhenUnparsable(), WriteAs::utcTimestamp,
            copiedFrom<&OfficeDocument::Changes::updatedAt>),
        col(&OfficeDocument::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

OfficeDocument OfficeDocument::fromJson(const Row& row, const Clock& clock)
{
    return tableOf<OfficeDocument>().fromJson(row, clock);
}

Row OfficeDocument::toJson() const
{
    return tableOf<OfficeDocument>().toJson(*this);
}

// Does not advance updatedAt by itself: a caller that changes the content must pass the new time
// too, or the copy keeps the old one.
OfficeDocument OfficeDocument::copyWith(const Changes& c) const
{
    return tableOf<OfficeDocument>().copyWith(*this, c);
}
