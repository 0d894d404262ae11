#pragma once

// The service blocks table of the practice settings and the service catalogue: each block with the names of
// its positions (in wide windows) and their total price. Rows open the block editor; deleting asks first.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"

class CatalogueTable;

struct ServiceBlocksSectionOptions {
    QString emptyText;
    // Called after the user confirmed.
    std::function<void(const HeilpraktikerServiceBlock&)> onDelete;
    std::function<void(const HeilpraktikerServiceBlock&)> onOpen;
};

class ServiceBlocksSection final : public QWidget {
    Q_OBJECT
public:
    using Options = ServiceBlocksSectionOptions;

    explicit ServiceBlocksSection(Options options, QWidget* parent = nullptr);

    void setBlocks(std::vector<HeilpraktikerServiceBlock> blocks, std::vector<HeilpraktikerServiceBlockItem> items,
                   const QString& emptyText);
    const std::vector<HeilpraktikerServiceBlock>& shownBlocks() const { return blocks_; }
    CatalogueTable* table() const { return table_; }

    // The positions of a block that are not deleted, in the given order.
    static std::vector<HeilpraktikerServiceBlockItem> positionsOf(const HeilpraktikerServiceBlock& block,
                                                                  const std::vector<HeilpraktikerServiceBlockItem>& items);
    // Their non-empty names joined by ", ", and the sum of their prices.
    static QString positionNames(const std::vector<HeilpraktikerServiceBlockItem>& positions);
    static qint64 totalCents(const std::vector<HeilpraktikerServiceBlockItem>& positions);
    static QString deleteMessage(const QString& name);

    void askDelete(const HeilpraktikerServiceBlock& block);

private:
    Options options_;
    std::vector<HeilpraktikerServiceBlock> blocks_;
    std::vector<HeilpraktikerServiceBlockItem> items_;
    CatalogueTable* table_;
};
