#pragma once

// The painted table both catalogue sections show: a header over the rows a cell function answers, or the
// empty text (with its symbol and an optional action button) in their place.

#include <functional>
#include <optional>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/table/table_columns.h"

class ButtonPrimary;
class TableBody;
class TableHeader;
class TextEmptyList;
class QVBoxLayout;

class CatalogueRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using Cells = std::function<QList<TableBodyColumn>(int row)>;

    explicit CatalogueRowsModel(Cells cells, QObject* parent = nullptr) : QAbstractListModel(parent), cells_(std::move(cells)) {}

    // Shows `count` rows from now on.
    void reset(int count);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Cells cells_;
    int count_ = 0;
};

struct CatalogueTableOptions {
    QList<TableHeaderColumn> columns;
    CatalogueRowsModel::Cells cells;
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
    ButtonPrimary* emptyAction() const { return emptyAction_; }
    // The empty text shown now; empty while rows show.
    QString emptyText() const;

private:
    TableHeader* header_;
    CatalogueRowsModel* model_;
    TableBody* body_;
    QWidget* empty_;
    TextEmptyList* emptyLabel_;
    ButtonPrimary* emptyAction_ = nullptr;
};

// Row helpers of the catalogue tables.
namespace CatalogueCells {
TableBodyColumn text(const QString& text, double flex = 1, int minScreenWidth = 0);
TableBodyColumn deleteAction(std::function<void()> onDelete);
TableHeaderColumn title(const QString& title, double flex = 1, int minScreenWidth = 0);
TableHeaderColumn actions();
} // namespace CatalogueCells

// The delete question of a catalogue entry ("Löschen" / "Abbrechen"); true only for "Löschen".
QCoro::Task<bool> confirmCatalogueDelete(QWidget* context, QString title, QString message);
