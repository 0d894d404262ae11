/*
 * Shows the fee positions of an appointment as a table, or a hint text while there are none.
 * setItems replaces the whole list and switches between the two views. User changes only go
 * outwards: removing calls onRemove and a finished edit calls onUpdate, both with the row index,
 * while items_ stays untouched. The owner therefore has to pass the changed list back through
 * setItems for the table to show it.
 */
#include "app/ui/office/screens/appointments/detail/heilpraktiker_tab.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/appointments/detail/heilpraktiker_item_dialog.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kFeeIcon{0xE8F1};

// The price right-aligned in its cell.
TableBodyColumn priceCell(const QString& text)
{
    // The text is set on the cell and also copied into the paint function, which runs later and
    // draws it right-aligned. The width of 90 equals that of the price column below.
    TableBodyColumn cell;
    cell.text = text;
    TableCellPaint paint;
    paint.paint = [text](QPainter& painter, const QRectF& rect, bool) {
        painter.setPen(ThemeHelpers::onSurface());
        painter.setFont(ThemeHelpers::bodyMedium().font);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, text);
    };
    paint.width = 90;
    cell.custom = paint;
    return cell;
}

} // namespace

HeilpraktikerTab::HeilpraktikerTab(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks))
{
    // Filling in the default once lets editItem call the callback without testing it; a caller can
    // pass its own function to replace the dialog.
    if (!callbacks_.editItem)
        callbacks_.editItem = HeilpraktikerItemDialog::show;
    using Item = ServiceBlockItemDraft;
    using CatalogueCells::over;
    const TableColumns columns{
        over({.title = u"Ziffer"_s, .flex = 2}, items_, [](const Item& item, int) { return CatalogueCells::text(codeLabel(item)); }),
        over({.title = u"Bezeichnung"_s, .flex = 3}, items_, [](const Item& item, int) { return CatalogueCells::text(item.name); }),
        over({.title = u"Preis"_s, .flex = 1, .width = 90}, items_,
             [](const Item& item, int) { return priceCell(formatPriceListCents(item.priceCents)); }),
        over({.flex = 1, .width = CatalogueCells::kActionWidth}, items_, [this](const Item&, int row) {
            return CatalogueCells::deleteAction([this, row] {
                if (callbacks_.onRemove)
                    callbacks_.onRemove(row);
            });
        })};
    table_ = new CatalogueTable({.columns = columns,
                                 .onRowTap = [this](int row) { detach(editItem(row)); },
                                 .emptyText = QString(),
                                 .emptyIcon = kFeeIcon},
                                this);
    empty_ = new QLabel(u"Noch keine Positionen. Füge über die Aktionen Blöcke oder einzelne GebüH/GOÄ-Ziffern hinzu."_s, this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    layout->addWidget(empty_);
    // Starts in the empty state, with the hint visible and the table hidden, until the owner
    // delivers items.
    setItems({});
}

QString HeilpraktikerTab::codeLabel(const ServiceBlockItemDraft& item)
{
    // For type "GOÄ" and code "1" this gives "GOÄ 1", or "GOÄ 1a" when the position is analogous.
    return item.type + u" "_s + item.code + (item.isAnalog ? u"a"_s : QString());
}

void HeilpraktikerTab::setItems(std::vector<ServiceBlockItemDraft> items)
{
    items_ = std::move(items);
    // The rows are refreshed after items_ has its new content, so the row count and the list
    // agree.
    table_->showRows(int(items_.size()), QString());
    table_->setVisible(!items_.empty());
    empty_->setVisible(items_.empty());
}

QCoro::Task<void> HeilpraktikerTab::editItem(int index)
{
    // The sign is tested before the cast, because a negative index would turn into a huge
    // std::size_t.
    if (index < 0 || std::size_t(index) >= items_.size())
        co_return;
    // The tab can be destroyed while the dialog is open, so the guard is checked before any member
    // is used after the wait. The item is copied because setItems may replace the list in the
    // meantime.
    QPointer<HeilpraktikerTab> self(this);
    const ServiceBlockItemDraft item = items_[std::size_t(index)];
    const std::optional<ServiceBlockItemDraft> edited = co_await callbacks_.editItem(this, item);
    if (!self || !edited)
        co_return;
    if (callbacks_.onUpdate)
        callbacks_.onUpdate(index, edited->isAnalog, edited->priceCents);
}
