/*
 * Shows a list as a header with rows, or a panel with a text and an optional button when there are
 * none. The model keeps a row count and a function that makes a row's cells on demand, so the data
 * itself stays with the owner. After a change of the data the owner calls showRows(), which resets
 * the model and switches between table and panel. The helpers at the end build matching cells and
 * header columns and ask for confirmation before a deletion.
 */
#include "app/ui/office/screens/office/catalogue_table.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

void CatalogueRowsModel::reset(int count)
{
    // The full reset makes attached views read the rows again even when the count is unchanged and
    // only the contents differ.
    beginResetModel();
    count_ = count;
    endResetModel();
}

int CatalogueRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count_;
}

QVariant CatalogueRowsModel::data(const QModelIndex& index, int role) const
{
    // The check against count_ keeps cells_ from being asked for a row that is gone, such as row 5
    // after a reset to 3.
    if (!index.isValid() || index.row() >= count_ || role != TableRoles::cells)
        return {};
    return QVariant::fromValue(cells_(index.row()));
}

CatalogueTable::CatalogueTable(Options options, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, options.topPadding, 0, 0);
    column->setSpacing(0);
    header_ = new TableHeader(options.columns, {.dark = true});
    column->addWidget(header_);
    model_ = new CatalogueRowsModel(std::move(options.cells), this);
    // The tap callback gets its own variable so that the lambda below can copy it; options does
    // not outlive the constructor.
    std::function<void(int)> onRowTap = std::move(options.onRowTap);
    body_ = new TableBody(model_, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                   .onRowTap = [onRowTap](const QModelIndex& index) {
                                       if (onRowTap)
                                           onRowTap(index.row());
                                   },
                                   .bottomPadding = options.bottomPadding});
    column->addWidget(body_, 1);

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 16, 0, 16);
    emptyColumn->setSpacing(16);
    emptyLabel_ = new TextEmptyListOnPrimary(options.emptyText, options.emptyIcon);
    emptyColumn->addWidget(emptyLabel_, 0, Qt::AlignHCenter);
    // Without a label there is no button, and the callback for it is not used.
    if (!options.emptyActionLabel.isEmpty()) {
        emptyAction_ = new ButtonPrimary(options.emptyActionLabel, {.onPressed = std::move(options.onEmptyAction)});
        emptyColumn->addWidget(emptyAction_, 0, Qt::AlignHCenter);
    }
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);
    // Until the owner reports rows, the table shows its empty state.
    showRows(0, options.emptyText);
}

void CatalogueTable::showRows(int count, const QString& emptyText)
{
    model_->reset(count);
    emptyLabel_->label()->setText(emptyText);
    const bool empty = count == 0;
    // Body and panel sit in one column with the same stretch, so one must be hidden while the
    // other shows: a count of 0 shows the panel alone, a count of 3 the header and the body.
    header_->setVisible(!empty);
    body_->setVisible(!empty);
    empty_->setVisible(empty);
}

QString CatalogueTable::emptyText() const
{
    // isVisibleTo(this) tells whether the panel would show along with the table, so the answer is
    // right even while the table is not on screen; isVisible() would be false then.
    return empty_->isVisibleTo(this) ? emptyLabel_->label()->text() : QString();
}

namespace CatalogueCells {

TableBodyColumn text(const QString& text, double flex, int minScreenWidth)
{
    TableBodyColumn cell;
    cell.text = text;
    cell.flex = flex;
    cell.minScreenWidth = minScreenWidth;
    cell.maxLines = 1;
    return cell;
}

TableBodyColumn deleteAction(std::function<void()> onDelete)
{
    TableBodyColumn cell;
    cell.deleteIcon = true;
    // The same fixed width as in actions(), so that the icon column lines up with its header.
    cell.width = TableLayout::kIconButtonWidth;
    cell.iconCallback = std::move(onDelete);
    cell.actionTooltip = u"Löschen"_s;
    return cell;
}

TableHeaderColumn title(const QString& title, double flex, int minScreenWidth)
{
    TableHeaderColumn column;
    column.title = title;
    column.flex = flex;
    column.minScreenWidth = minScreenWidth;
    return column;
}

TableHeaderColumn actions()
{
    TableHeaderColumn column;
    column.width = TableLayout::kIconButtonWidth;
    return column;
}

} // namespace CatalogueCells

QCoro::Task<bool> confirmCatalogueDelete(QWidget* context, QString title, QString message)
{
    DialogAlert::Options options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    // The optional equals true only if it holds true, so a dialog closed without an answer counts
    // as a refusal, just like false.
    co_return answer == true;
}
