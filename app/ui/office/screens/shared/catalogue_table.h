#pragma once

// The painted table the catalogue and invoice lists show, in a section card: a header over the rows, both made
// from one column list, or the empty text (with its symbol and an optional action button) in their place.

#include <functional>
#include <iterator>
#include <optional>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/table/table_column.h"

class ButtonPrimary;
class ShrinkableTableSection;
class TableBody;
class TableHeader;
class TextEmptyList;
class QVBoxLayout;

// Only the number of rows: the entries stay with the list that shows them, and the columns read them by row.
class CatalogueRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows `count` rows from now on.
    void reset(int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int count_ = 0;
};

struct CatalogueTableOptions {
    // The one column list the header and the rows are made from.
    TableColumns columns;
    // A tap on a title with a sort key.
    std::function<void(const QString& sortKey, bool ascending)> onSort;
    std::function<void(int row)> onRowTap;
    QString emptyText;
    Symbol emptyIcon;
    // The primary button under the empty text; none without a label.
    QString emptyActionLabel;
    std::function<void()> onEmptyAction;
    // Room above the first row (the portrait list leaves some for its toolbar).
    int topPadding = 0;
    int bottomPadding = 8;
};

class CatalogueTable final : public QWidget {
    Q_OBJECT
public:
    using Options = CatalogueTableOptions;

    explicit CatalogueTable(Options options, QWidget* parent = nullptr);

    // Shows `count` rows, or the empty text with this wording when there are none.
    void showRows(int count, const QString& emptyText);

    TableHeader* header() const { return header_; }
    TableBody* body() const { return body_; }
    CatalogueRowsModel* model() const { return model_; }
    ShrinkableTableSection* section() const { return section_; }
    ButtonPrimary* emptyAction() const { return emptyAction_; }
    // The empty text shown now; empty while rows show.
    QString emptyText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitCard();

    QVBoxLayout* column_;
    TableHeader* header_;
    ShrinkableTableSection* section_;
    CatalogueRowsModel* model_;
    TableBody* body_;
    QWidget* empty_;
    TextEmptyList* emptyLabel_;
    ButtonPrimary* emptyAction_ = nullptr;
};

// The header over the painted rows on primary, as every catalogue-style table shows them, added to `column`
// (the rows with `bodyStretch`). Takes the columns and the tap handler out of `options`.
struct CatalogueHeaderAndRows {
    TableHeader* header;
    CatalogueRowsModel* model;
    TableBody* body;
};
CatalogueHeaderAndRows addCatalogueHeaderAndRows(QVBoxLayout* column, CatalogueTableOptions& options, QObject* owner,
                                                 int bottomPadding, int bodyStretch);

// Cells and columns of the catalogue tables.
namespace CatalogueCells {
// One line of text.
TableBodyColumn text(const QString& text);
TableBodyColumn deleteAction(std::function<void()> onDelete);
// An icon button with its tooltip.
TableBodyColumn iconAction(Symbol icon, const QString& tooltip, std::function<void()> action);
// A column of `rows` (kept by the caller, alive as long as the table): the cell `cell(entry, row)` makes for
// the entry of each row; a row outside `rows` stays empty.
template<class Rows, class Cell>
TableColumn over(TableColumn column, const Rows& rows, Cell cell)
{
    column.cell = [&rows, cell](const QModelIndex& index) -> TableBodyColumn {
        const int row = index.row();
        if (row < 0 || row >= int(std::size(rows)))
            return {};
        return cell(rows[row], row);
    };
    return column;
}
// The width of a column of icon buttons.
inline constexpr int kActionWidth = TableLayout::kIconButtonWidth;
} // namespace CatalogueCells

// The delete question of a catalogue entry ("Löschen" / "Abbrechen"); true only for "Löschen".
QCoro::Task<bool> confirmCatalogueDelete(QWidget* context, QString title, QString message);
// Asks the delete question and runs `onConfirmed` after "Löschen", while `context` still lives.
void askCatalogueDelete(QWidget* context, QString title, QString message, std::function<void()> onConfirmed);
