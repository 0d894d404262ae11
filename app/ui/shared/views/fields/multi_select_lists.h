#pragma once

// The check lists behind the multi-select widgets, by position in the item list; the generic widgets
// (FieldMultiSelectDialog<T>, MultiSelectDialogContent<T>) keep the chosen items and answer which
// positions are ticked.

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class CheckboxDefault;
class FieldOutlinedSearch;
class TextController;

// The searchable check list of the multi-select dialog: a search box, then the items whose label or
// search terms contain the query (lower case, trimmed), or "Keine Treffer.".
class MultiSelectSearchList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxListHeight = 360;

    // Positions whose tiles are shown now.
    QList<int> shownItems() const { return shown_; }
    QString query() const { return query_; }
    FieldOutlinedSearch* search() const { return search_; }
    // The shown tiles' check boxes, in the order of shownItems().
    QList<CheckboxDefault*> checkBoxes() const;
    // Ticks or unticks the item at `position`, as a click on its tile does.
    void toggle(int position);

protected:
    MultiSelectSearchList(QStringList labels, std::optional<QList<QStringList>> searchTerms,
                          std::function<bool(int)> isChecked, std::function<void(int, bool)> onToggle,
                          QWidget* parent = nullptr);

private:
    void setQuery(const QString& text);
    void rebuild();

    QStringList labels_;
    std::optional<QList<QStringList>> searchTerms_;
    std::function<bool(int)> isChecked_;
    std::function<void(int, bool)> onToggle_;
    std::shared_ptr<TextController> searchText_;
    FieldOutlinedSearch* search_ = nullptr;
    QWidget* area_ = nullptr;
    QWidget* list_ = nullptr;
    QString query_;
    QList<int> shown_;
};

// A plain check list: one tile per item, its check box (in the primary colour) and its label in the dark
// body-large style on at most two lines. A click on the tile or the box reports the item's new state.
class MultiSelectCheckList : public QWidget {
    Q_OBJECT
public:
    QList<CheckboxDefault*> checkBoxes() const { return boxes_; }
    void toggle(int position);

protected:
    MultiSelectCheckList(QStringList labels, std::function<bool(int)> isChecked, std::function<void(int, bool)> onToggle,
                         QWidget* parent = nullptr);

private:
    std::function<bool(int)> isChecked_;
    std::function<void(int, bool)> onToggle_;
    QList<CheckboxDefault*> boxes_;
};
