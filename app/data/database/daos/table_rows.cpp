/*
 * Moves single fields between entities and SQL values, choosing the conversion by the column's
 * field kind. The mapping made by tableMapping calls localValue for each column it writes and
 * readLocal for each it reads. Columns with heldCall set go through a temporary KindValue, the
 * others straight through the field's address. Fields arrive as untyped pointers, so the declared
 * kind must match the real C++ type.
 */
#include "app/data/database/daos/table_rows.h"

#include "app/data/database/daos/column_values.h"

namespace {

SqlValue kindValue(FieldKind kind, const void* field)
{
    switch (kind) {
// Expands to one case per entry of LUMRIK_FIELD_KINDS, so a kind added there is handled here
// without an edit, while readKindValue needs a case written by hand.
#define LUMRIK_LOCAL_VALUE(name, type)                                                                         \
    case FieldKind::name:                                                                                      \
        return column::of(*static_cast<const type*>(field));
        LUMRIK_FIELD_KINDS(LUMRIK_LOCAL_VALUE)
#undef LUMRIK_LOCAL_VALUE
    }
    // Reached only when kind holds a value outside the listed cases.
    return SqlValue();
}

void readKindValue(const ColumnInfo& info, const SqlRow& row, void* field)
{
    const QString& column = info.local;
    // There is no default case, which lets the compiler warn when a kind is not handled.
    switch (info.field) {
    case FieldKind::Int:
        *static_cast<qint64*>(field) = column::integer(row, column);
        return;
    case FieldKind::OptInt:
        *static_cast<std::optional<qint64>*>(field) = column::optionalInteger(row, column);
        return;
    case FieldKind::Text:
        *static_cast<QString*>(field) = column::text(row, column);
        return;
    case FieldKind::OptText:
        *static_cast<std::optional<QString>*>(field) = column::optionalText(row, column);
        return;
    case FieldKind::Flag:
        *static_cast<bool*>(field) = column::flag(row, column);
        return;
    case FieldKind::OptFlag:
        *static_cast<std::optional<bool>*>(field) = column::optionalFlag(row, column);
        return;
    case FieldKind::Real:
        *static_cast<double*>(field) = column::real(row, column);
        return;
    // With localInUtc set, the moment stays the same and only its zone changes: 10:00 at +02:00
    // becomes 08:00 UTC.
    case FieldKind::Instant:
        *static_cast<DateTime*>(field) =
            info.localInUtc ? column::instant(row, column).toUtc() : column::instant(row, column);
        return;
    case FieldKind::OptInstant:
        *static_cast<std::optional<DateTime>*>(field) = column::optionalInstant(row, column);
        // An absent value is left absent; only a present one is converted to UTC.
        if (info.localInUtc && *static_cast<std::optional<DateTime>*>(field))
            **static_cast<std::optional<DateTime>*>(field) = (*static_cast<std::optional<DateTime>*>(field))->toUtc();
        return;
    case FieldKind::Time:
        *static_cast<TimeOfDay*>(field) = column::timeOfDay(row, column);
        return;
    case FieldKind::Json:
        *static_cast<Row*>(field) = column::jsonMap(row, column);
        return;
    case FieldKind::OptJson:
        *static_cast<std::optional<Row>*>(field) = column::optionalJsonMap(row, column);
        return;
    case FieldKind::TextList:
        *static_cast<QStringList*>(field) = column::stringList(row, column);
        return;
    }
}

} // namespace

SqlValue localValue(const ColumnInfo& column, const void* field)
{
    if (!column.heldCall)
        return kindValue(column.field, field);
    // Loads the field's value into a temporary of the column's kind. It is a named local so that
    // the address passed on stays valid during the conversion.
    const KindValue value(column, field);
    return kindValue(column.field, value.address());
}

void readLocal(const ColumnInfo& column, const SqlRow& row, void* field)
{
    if (!column.heldCall)
        return readKindValue(column, row, field);
    // Reads into the temporary first and hands it to the field afterwards; if the conversion
    // throws, giveTo is not reached and the field is left as it was.
    KindValue value(column.field);
    readKindValue(column, row, value.address());
    value.giveTo(column, field);
}
