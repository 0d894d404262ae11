#include "app/data/services/universal/edit_merge.h"

namespace edit_merge {

namespace {

bool isBookkeeping(const std::string& column)
{
    return column == "id" || column == "created_at" || column == "updated_at";
}

bool isBlank(const Row& value)
{
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

// Equal values, an empty text and NULL counting alike: the forms write one where the row had the other.
bool sameValue(const Row& a, const Row& b)
{
    return a == b || (isBlank(a) && isBlank(b));
}

Row valueOf(const Row& row, const std::string& column)
{
    const auto found = row.find(column);
    return found == row.end() ? Row() : *found;
}

} // namespace

Row changedColumns(const Row& loaded, const Row& edited)
{
    Row changes = Row::object();
    if (!edited.is_object())
        return changes;
    for (const auto& [column, value] : edited.items()) {
        if (isBookkeeping(column))
            continue;
        const auto before = loaded.is_object() ? loaded.find(column) : loaded.end();
        if (loaded.is_object() && before != loaded.end() && sameValue(*before, value))
            continue;
        if ((!loaded.is_object() || before == loaded.end()) && isBlank(value))
            continue;
        changes[column] = value;
    }
    return changes;
}

std::vector<FieldConflict> conflictsOf(const Row& loaded, const Row& latest, const Row& changes)
{
    std::vector<FieldConflict> conflicts;
    for (const auto& [column, mine] : changes.items()) {
        const Row theirs = valueOf(latest, column);
        if (sameValue(theirs, valueOf(loaded, column)) || sameValue(theirs, mine))
            continue;
        conflicts.push_back(FieldConflict{QString::fromStdString(column), mine, theirs});
    }
    return conflicts;
}

Row pendingChanges(const Row& latest, const Row& changes)
{
    Row pending = Row::object();
    for (const auto& [column, mine] : changes.items()) {
        if (!sameValue(valueOf(latest, column), mine))
            pending[column] = mine;
    }
    return pending;
}

bool changedElsewhere(const Row& loaded, const Row& latest)
{
    for (const auto& [column, value] : latest.items()) {
        if (!isBookkeeping(column) && !sameValue(valueOf(loaded, column), value))
            return true;
    }
    return false;
}

Row withoutColumns(Row changes, const QStringList& columns)
{
    for (const QString& column : columns)
        changes.erase(column.toStdString());
    return changes;
}

} // namespace edit_merge
