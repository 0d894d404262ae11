#pragma once

// Saving an edited row without losing what another device changed meanwhile. An editor sends only the
// columns its user changed, on condition that the row is still the version just read; the user's changes
// are compared with the row as the editor loaded it and with the row as it is now:
// - a column the user changed that nobody else changed is written;
// - a column only the other device changed is left alone (merged silently);
// - a column both changed, to different values, stops the save: the user chooses per column.
// These are the pure rules; UniversalEntityService::saveChanges reads and writes.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/values/row.h"

struct FieldConflict {
    QString column;
    Row mine;   // what the user entered
    Row theirs; // what the other device stored
    bool operator==(const FieldConflict&) const = default;
};

template<class T>
struct SaveResult {
    enum class Kind {
        saved,    // the user's changes are stored (or there were none)
        merged,   // stored, beside changes of another device to other columns
        conflict, // nothing written: `conflicts` were changed on another device too
        failed,   // nothing written: the row is gone, out of reach or refused
    };
    Kind kind = Kind::failed;
    std::optional<T> stored; // saved / merged: the row as stored now
    // conflict: the row as the other device left it (plain values), the base of the next attempt, and the
    // user's changes.
    Row latest;
    Row changes;
    std::vector<FieldConflict> conflicts;

    bool isStored() const { return kind == Kind::saved || kind == Kind::merged; }
};

namespace edit_merge {

// The columns of `edited` whose values differ from `loaded`, with the edited values. The row's id and
// time stamps never count; an empty text where the loaded row had none is no change, so a field the user
// did not touch stays NULL.
Row changedColumns(const Row& loaded, const Row& edited);
// The changed columns whose value on the other device (`latest`) differs both from `loaded` and from the
// user's value, in the order of `changes`.
std::vector<FieldConflict> conflictsOf(const Row& loaded, const Row& latest, const Row& changes);
// The changes `latest` does not already hold.
Row pendingChanges(const Row& latest, const Row& changes);
// Whether another device changed any column since `loaded` (time stamps aside).
bool changedElsewhere(const Row& loaded, const Row& latest);
// `changes` without the columns the user chose to take from the other device.
Row withoutColumns(Row changes, const QStringList& columns);

} // namespace edit_merge
