/*
 * Converts service blocks to and from backend rows through one column list shared by both
 * directions, and makes renamed copies.
 */
#include "app/data/entities/heilpraktiker_service_block.h"

#include "app/data/entities/entity_tables.h"
#include "app/data/entities/table_spec.h"

template<>
const TableSpec<HeilpraktikerServiceBlock>& tableOf<HeilpraktikerServiceBlock>()
{
    // name and office_id have no fallback, so a row lacking either is rejected; only deleted may
    // be left out, and then reads as false.
    static const TableSpec<HeilpraktikerServiceBlock> description{QStringLiteral("heilpraktiker_service_block"), {
        col(&HeilpraktikerServiceBlock::id, "id", u"id", ReadAs::optionalInt),
        col(&HeilpraktikerServiceBlock::name, "name", u"name", ReadAs::strictText),
        col(&HeilpraktikerServiceBlock::officeId, "office_id", u"office_id", ReadAs::strictInt),
        col(&HeilpraktikerServiceBlock::deleted, "deleted", u"deleted", ReadAs::flagOr(false)),
    }};
    return description;
}

HeilpraktikerServiceBlock HeilpraktikerServiceBlock::fromJson(const Row& row)
{
    return tableOf<HeilpraktikerServiceBlock>().fromJson(row);
}

Row HeilpraktikerServiceBlock::toJson() const
{
    return tableOf<HeilpraktikerServiceBlock>().toJson(*this);
}

// The copy keeps the id, so it still stands for the same row; the original is untouched.
HeilpraktikerServiceBlock HeilpraktikerServiceBlock::copyWith(const QString& newName) const
{
    HeilpraktikerServiceBlock b = *this;
    b.name = newName;
    return b;
}
