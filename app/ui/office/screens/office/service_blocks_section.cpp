/*
 * Shows the blocks in a table and works out names and totals from the positions that belong to
 * each block. setBlocks replaces both lists and then has the table show its rows, while the cell
 * builders look into items_ whenever they run. A tap on a row goes to onOpen, and the delete
 * action goes through askDelete to onDelete. The section never removes a block itself; the row
 * goes when the owner calls setBlocks with a new list.
 */
#include "app/ui/office/screens/office/service_blocks_section.h"

#include <QStringList>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/office/screens/shared/catalogue_table.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kBlockIcon{0xE8F1}; // a list of entries
constexpr int kPositionsMinWidth = 700;

} // namespace

ServiceBlocksSection::ServiceBlocksSection(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    using Block = HeilpraktikerServiceBlock;
    using CatalogueCells::over;
    const TableColumns columns{
        over({.title = u"Leistungsblöcke"_s}, blocks_, [](const Block& block, int) { return CatalogueCells::text(block.name); }),
        over({.title = u"Positionen"_s, .flex = 3, .minScreenWidth = kPositionsMinWidth}, blocks_,
             [this](const Block& block, int) { return CatalogueCells::text(positionNames(positionsOf(block, items_))); }),
        over({.title = u"Gesamtpreis"_s, .width = 120}, blocks_,
             [this](const Block& block, int) {
                 return CatalogueCells::text(formatPriceListCents(totalCents(positionsOf(block, items_))));
             }),
        over({.width = CatalogueCells::kActionWidth}, blocks_, [this](const Block& block, int) {
            // The action keeps its own copy of the block, so it still names the right one after
            // setBlocks has replaced the vector.
            return CatalogueCells::deleteAction([this, block] { askDelete(block); });
        })};
    table_ = new CatalogueTable(
        {.columns = columns,
         .onRowTap =
             [this](int row) {
                 // The row number comes from the table, so it is checked against the current list
                 // before it is used as an index.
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
    // Both lists must be in place before showRows, since the cells for the new row count read
    // them.
    blocks_ = std::move(blocks);
    items_ = std::move(items);
    table_->showRows(int(blocks_.size()), emptyText);
}

std::vector<HeilpraktikerServiceBlockItem>
ServiceBlocksSection::positionsOf(const HeilpraktikerServiceBlock& block,
                                  const std::vector<HeilpraktikerServiceBlockItem>& items)
{
    std::vector<HeilpraktikerServiceBlockItem> positions;
    // Positions refer to their block by id, so a block without one has none, and the id below can
    // be dereferenced.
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
        // Unnamed positions are skipped so that no empty place appears between commas, though
        // totalCents still counts their price.
        if (!item.name.isEmpty())
            names << item.name;
    }
    return names.join(u", "_s);
}

qint64 ServiceBlocksSection::totalCents(const std::vector<HeilpraktikerServiceBlockItem>& positions)
{
    // Adds whole cents, so nothing is rounded: 1250 and 800 give 2050. No positions give 0.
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
    // The confirmation holds copies of the callback and the block instead of `this`, so it does
    // not depend on the section while the question is open.
    std::function<void(const HeilpraktikerServiceBlock&)> onDelete = options_.onDelete;
    askCatalogueDelete(this, u"Leistungsblock löschen"_s, deleteMessage(block.name), [onDelete, block] {
        if (onDelete)
            onDelete(block);
    });
}
