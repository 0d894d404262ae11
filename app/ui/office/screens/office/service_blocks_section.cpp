#include "app/ui/office/screens/office/service_blocks_section.h"

#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/office/catalogue_table.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kBlockIcon{0xE8F1}; // a list of entries
constexpr int kPositionsMinWidth = 700;

QCoro::Task<void> askThenDelete(QPointer<QWidget> context, QString message, std::function<void()> onConfirmed)
{
    const bool confirmed = co_await confirmCatalogueDelete(context.data(), u"Leistungsblock löschen"_s, std::move(message));
    if (confirmed && context && onConfirmed)
        onConfirmed();
}

} // namespace

ServiceBlocksSection::ServiceBlocksSection(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    TableHeaderColumn total = CatalogueCells::title(u"Gesamtpreis"_s);
    total.width = 120;
    table_ = new CatalogueTable(
        {.columns = {CatalogueCells::title(u"Leistungsblöcke"_s), CatalogueCells::title(u"Positionen"_s, 3, kPositionsMinWidth),
                     total, CatalogueCells::actions()},
         .cells =
             [this](int row) {
                 QList<TableBodyColumn> cells;
                 if (row < 0 || row >= int(blocks_.size()))
                     return cells;
                 const HeilpraktikerServiceBlock& block = blocks_[std::size_t(row)];
                 const std::vector<HeilpraktikerServiceBlockItem> positions = positionsOf(block, items_);
                 TableBodyColumn price = CatalogueCells::text(formatPriceListCents(totalCents(positions)));
                 price.width = 120;
                 cells << CatalogueCells::text(block.name)
                       << CatalogueCells::text(positionNames(positions), 3, kPositionsMinWidth) << price
                       << CatalogueCells::deleteAction([this, block] { askDelete(block); });
                 return cells;
             },
         .onRowTap =
             [this](int row) {
                 if (row >= 0 && row < int(blocks_.size()) && options_.onOpen)
                     options_.onOpen(blocks_[std::size_t(row)]);
             },
         .emptyText = options_.emptyText,
         .emptyIcon = kBlockIcon},
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
}

void ServiceBlocksSection::setBlocks(std::vector<HeilpraktikerServiceBlock> blocks,
                                     std::vector<HeilpraktikerServiceBlockItem> items, const QString& emptyText)
{
    blocks_ = std::move(blocks);
    items_ = std::move(items);
    table_->showRows(int(blocks_.size()), emptyText);
}

std::vector<HeilpraktikerServiceBlockItem>
ServiceBlocksSection::positionsOf(const HeilpraktikerServiceBlock& block,
                                  const std::vector<HeilpraktikerServiceBlockItem>& items)
{
    std::vector<HeilpraktikerServiceBlockItem> positions;
    if (!block.id)
        return positions;
    for (const HeilpraktikerServiceBlockItem& item : items) {
        if (!item.deleted && item.blockId == *block.id)
            positions.push_back(item);
    }
    return positions;
}

QString ServiceBlocksSection::positionNames(const std::vector<HeilpraktikerServiceBlockItem>& positions)
{
    QStringList names;
    for (const HeilpraktikerServiceBlockItem& item : positions) {
        if (!item.name.isEmpty())
            names << item.name;
    }
    return names.join(u", "_s);
}

qint64 ServiceBlocksSection::totalCents(const std::vector<HeilpraktikerServiceBlockItem>& positions)
{
    qint64 total = 0;
    for (const HeilpraktikerServiceBlockItem& item : positions)
        total += item.priceCents;
    return total;
}

QString ServiceBlocksSection::deleteMessage(const QString& name)
{
    return u"Möchtest du den Leistungsblock "_s + name + u" wirklich löschen?"_s;
}

void ServiceBlocksSection::askDelete(const HeilpraktikerServiceBlock& block)
{
    std::function<void(const HeilpraktikerServiceBlock&)> onDelete = options_.onDelete;
    detach(askThenDelete(this, deleteMessage(block.name), [onDelete, block] {
        if (onDelete)
            onDelete(block);
    }));
}
