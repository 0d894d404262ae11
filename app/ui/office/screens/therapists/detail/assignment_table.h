#pragma once

// A table of things a therapist is assigned to (service blocks, treatments): one painted row per entry
// with a check box and its name, under a header with the table's title; a tap on a row asks for the
// opposite of its tick while the table is editable. Without entries, the empty text and its button.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

class CatalogueTable;

namespace therapist_detail {

class AssignmentTable final : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        qint64 id = 0;
        QString name;
        bool checked = false;
    };
    struct Values {
        std::vector<Entry> entries;
        // Rows react to taps.
        bool interactive = false;
    };
    struct Options {
        QString title;
        QString emptyText;
        QString emptyActionLabel;
        std::function<void()> onEmptyAction;
        std::function<void(const Entry& entry, bool selected)> onToggle;
    };

    AssignmentTable(Options options, Values values, QWidget* parent = nullptr);

    void setValues(Values values);
    const Values& values() const { return values_; }
    CatalogueTable* table() const { return table_; }
    // Taps row `row` as a user would.
    void tapRow(int row);

private:
    Options options_;
    Values values_;
    CatalogueTable* table_ = nullptr;
};

} // namespace therapist_detail
