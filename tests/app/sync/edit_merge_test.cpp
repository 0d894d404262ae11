// The rules an editor's save merges by: which columns the user changed, which of them another device changed
// too, and what is still to send.
#include <gtest/gtest.h>

#include "app/data/services/universal/edit_merge.h"

using namespace Qt::StringLiterals;

namespace {

// The names come in the order the row yields them. The expected lists below are compared with that
// order too: email, city, notes is how the changes are written, not alphabetical.
QStringList mergeColumnsOf(const Row& row)
{
    QStringList columns;
    for (const auto& [column, value] : row.items())
        columns << QString::fromStdString(column);
    return columns;
}

} // namespace

TEST(EditMerge, ChangedColumnsLeaveUntouchedEmptyFieldsAndBookkeepingOut)
{
    // The row holds three kinds of blank, null, an empty text and false, so the cases can show
    // which of them count as equal.
    const Row loaded{{"id", 7}, {"updated_at", "2025-01-01T00:00:00Z"}, {"first_name", "Anna"}, {"doctor", nullptr},
                     {"notes", ""}, {"city", "Bonn"}, {"beihilfe", false}};
    struct Case {
        const char* name;
        Row edited;
        QStringList want;
    };
    // Null, an empty text and a missing column are the same to the comparison: doctor going from
    // null to "" and notes from "" to null give no column. Clearing city from "Bonn" to "" does
    // count, since a real value is lost. In the typed-value case city is sent along unchanged and
    // drops out, which leaves doctor.
    const Case cases[] = {
        {"nothing changed", loaded, {}},
        {"an empty text where the row had none", Row{{"doctor", ""}, {"notes", nullptr}}, {}},
        {"a column the row does not have, left empty", Row{{"street", ""}}, {}},
        {"a typed value", Row{{"doctor", "Dr. Weiß"}, {"city", "Bonn"}}, {u"doctor"_s}},
        {"a cleared value", Row{{"city", ""}}, {u"city"_s}},
        {"a flag", Row{{"beihilfe", true}}, {u"beihilfe"_s}},
        {"id and time stamps never count", Row{{"id", 8}, {"updated_at", "x"}, {"created_at", "y"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeColumnsOf(edit_merge::changedColumns(loaded, c.edited)), c.want);
    }
}

TEST(EditMerge, OnlyAFieldBothDevicesChangedToDifferentValuesConflicts)
{
    const Row loaded{{"email", "a@alt.de"}, {"phone_number", "030"}, {"city", "Bonn"}, {"notes", nullptr}};
    const Row changes{{"email", "a@neu.de"}, {"city", "Köln"}, {"notes", "Knie"}};
    struct Case {
        const char* name;
        Row latest;
        QStringList conflicts;
        QStringList pending;
        bool elsewhere;
    };
    const Case cases[] = {
        {"nobody else changed anything", loaded, {}, {u"email"_s, u"city"_s, u"notes"_s}, false},
        {"another field changed elsewhere", Row{{"email", "a@alt.de"}, {"phone_number", "040"}, {"city", "Bonn"}},
         {}, {u"email"_s, u"city"_s, u"notes"_s}, true},
        {"the same field to another value", Row{{"email", "a@alt.de"}, {"phone_number", "030"}, {"city", "Essen"}},
         {u"city"_s}, {u"email"_s, u"city"_s, u"notes"_s}, true},
        {"the same field to the same value", Row{{"email", "a@neu.de"}, {"phone_number", "030"}, {"city", "Bonn"}},
         {}, {u"city"_s, u"notes"_s}, true},
        {"an empty text for none is no change", Row{{"email", "a@alt.de"}, {"phone_number", "030"}, {"city", "Bonn"}, {"notes", ""}},
         {}, {u"email"_s, u"city"_s, u"notes"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList conflicts;
        for (const FieldConflict& conflict : edit_merge::conflictsOf(loaded, c.latest, changes)) {
            conflicts << conflict.column;
            // A conflict carries both values, the user's own and the one now on the server.
            EXPECT_EQ(conflict.mine, changes[conflict.column.toStdString()]);
            EXPECT_EQ(conflict.theirs, c.latest[conflict.column.toStdString()]);
        }
        EXPECT_EQ(conflicts, c.conflicts);
        // Pending is measured against the latest row, not the loaded one, so a value that the
        // server already has is not sent again.
        EXPECT_EQ(mergeColumnsOf(edit_merge::pendingChanges(c.latest, changes)), c.pending);
        EXPECT_EQ(edit_merge::changedElsewhere(loaded, c.latest), c.elsewhere);
    }
    // Naming a column the changes lack, here zip, has no effect.
    EXPECT_EQ(mergeColumnsOf(edit_merge::withoutColumns(changes, {u"city"_s, u"zip"_s})), (QStringList{u"email"_s, u"notes"_s}));
}
