/*
 * Shows a table whose model carries only a row count; the cells come from column callbacks that
 * look an entry up by its row index. The caller therefore updates its own list first and then
 * calls showRows, which resets the model, swaps the rows for the empty text or back, and refits
 * the card. The header and the rows are built by a free function, so other tables can use them
 * without the card. The delete question at the end runs as a coroutine and guards its callback
 * against a context widget that has gone.
 */
#include "app/ui/office/screens/shared/catalogue_table.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

// The model reset makes attached views read all rows anew, so it also serves when entries changed
// but their number did not.
void CatalogueRowsModel::reset(int count)
{
    beginResetModel();
    count_ = count;
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int CatalogueRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

// Empty for every role, because the column callbacks make the cells from the row index alone.
QVariant CatalogueRowsModel::data(const QModelIndex&, int) const
{
    return {};
}

// Leaves `options.columns` and `options.onRowTap` moved from; the remaining fields stay usable,
// and the CatalogueTable constructor reads the empty text and its action from them afterwards.
CatalogueHeaderAndRows addCatalogueHeaderAndRows(QVBoxLayout* column, CatalogueTableOptions& options, QObject* owner,
                                                 int bottomPadding, int bodyStretch)
{
    auto* header = new TableHeader(options.columns, options.onSort,
                                   {.titleColor = ThemeHelpers::onPrimary(), .dividerColor = Section::defaultBorderColor()});
    column->addWidget(header);
    auto* model = new CatalogueRowsModel(owner);
    std::function<void(int)> onRowTap = std::move(options.onRowTap);
    auto* body = new TableBody(model, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                       .onRowTap = [onRowTap](const QModelIndex& index) {
                                           if (onRowTap)
                                               onRowTap(index.row());
                                       },
                                       .bottomPadding = bottomPadding});
    // Moved only now: the header above is made from the same list and would have no columns if the
    // body took them first.
    body->setColumns(std::move(options.columns));
    column->addWidget(body, bodyStretch);
    return {header, model, body};
}

CatalogueTable::CatalogueTable(Options options, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    // The room above the card is the portrait toolbar's.
    outer->setContentsMargins(0, options.topPadding, 0, 0);
    outer->setSpacing(0);
    auto* table = new QWidget;
    column_ = new QVBoxLayout(table);
    auto* column = column_;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const CatalogueHeaderAndRows rows = addCatalogueHeaderAndRows(column, options, this, options.bottomPadding, 1);
    header_ = rows.header;
    model_ = rows.model;
    body_ = rows.body;

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(16);
    emptyLabel_ = new TextEmptyListOnPrimary(options.emptyText, options.emptyIcon);
    emptyColumn->addWidget(emptyLabel_, 0, Qt::AlignHCenter);
    if (!options.emptyActionLabel.isEmpty()) {
        emptyAction_ = new ButtonPrimary(options.emptyActionLabel, {.onPressed = std::move(options.onEmptyAction)});
        emptyColumn->addWidget(emptyAction_, 0, Qt::AlignHCenter);
    }
    // The rows and the empty block both have stretch 1, but showRows leaves only one of them
    // visible, so that one gets the free height.
    column->addWidget(empty_, 1);
    // The card hugs a short list and fills the height for a long one.
    section_ = new ShrinkableTableSection(table, nullptr, 0);
    outer->addWidget(section_, 1);
    // Comes last because showRows touches the model, header, body, empty block and section, which
    // must all exist by then.
    showRows(0, options.emptyText);
}

void CatalogueTable::showRows(int count, const QString& emptyText)
{
    model_->reset(count);
    emptyLabel_->label()->setText(emptyText);
    const bool empty = count == 0;
    header_->setVisible(!empty);
    body_->setVisible(!empty);
    empty_->setVisible(empty);
    fitCard();
}

// Works from the inside out: the body's size hint, then the column's cached sizes, then the card
// that measures them.
void CatalogueTable::fitCard()
{
    // A new row count is a new height for the card. A hidden table passes no geometry change on, so this
    // runs again when it shows.
    body_->updateGeometry();
    column_->invalidate();
    section_->relayout();
}

void CatalogueTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitCard();
}

// isVisibleTo ignores whether the table itself is on screen, so the answer also holds while the
// table sits in a hidden parent.
QString CatalogueTable::emptyText() const
{
    return empty_->isVisibleTo(this) ? emptyLabel_->label()->text() : QString();
}

namespace CatalogueCells {

TableBodyColumn text(const QString& text)
{
    TableBodyColumn cell;
    cell.text = text;
    cell.maxLines = 1;
    return cell;
}

TableBodyColumn deleteAction(std::function<void()> onDelete)
{
    TableBodyColumn cell;
    cell.deleteIcon = true;
    cell.iconCallback = std::move(onDelete);
    cell.actionTooltip = u"Löschen"_s;
    return cell;
}

TableBodyColumn iconAction(Symbol icon, const QString& tooltip, std::function<void()> action)
{
    TableBodyColumn cell;
    cell.actionIcon = icon;
    cell.actionTooltip = tooltip;
    cell.iconCallback = std::move(action);
    return cell;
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
    // A dialog that closes without an answer gives an empty optional, which is not equal to true
    // and so counts as no.
    co_return answer == true;
}

namespace {

// Takes everything by value, since the coroutine outlives the call that started it.
QCoro::Task<void> askThenRun(QPointer<QWidget> context, QString title, QString message, std::function<void()> onConfirmed)
{
    const bool confirmed = co_await confirmCatalogueDelete(context.data(), std::move(title), std::move(message));
    // The context may have been destroyed while the dialog was open; the QPointer is null then and
    // the callback is dropped.
    if (confirmed && context && onConfirmed)
        onConfirmed();
}

} // namespace

void askCatalogueDelete(QWidget* context, QString title, QString message, std::function<void()> onConfirmed)
{
    detach(askThenRun(context, std::move(title), std::move(message), std::move(onConfirmed)));
}
