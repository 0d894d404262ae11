#pragma once

// The fee positions of a non-medical practitioner's appointment: a table of code, name and price with a
// remove action, or a hint while there are none. A tap on a row edits the position's price and flag.

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/shared/service_block_item_draft.h"

class CatalogueTable;
class QLabel;

struct HeilpraktikerTabCallbacks {
    std::function<void(int index)> onRemove;
    std::function<void(int index, bool isAnalog, qint64 priceCents)> onUpdate;
    // The item dialog; the kit's by default.
    std::function<QCoro::Task<std::optional<ServiceBlockItemDraft>>(QWidget* parent, ServiceBlockItemDraft item)> editItem;
};

class HeilpraktikerTab final : public QWidget {
    Q_OBJECT
public:
    using Callbacks = HeilpraktikerTabCallbacks;

    explicit HeilpraktikerTab(Callbacks callbacks, QWidget* parent = nullptr);

    void setItems(std::vector<ServiceBlockItemDraft> items);
    const std::vector<ServiceBlockItemDraft>& items() const { return items_; }
    // "GebüH 9.1", with "a" behind the code of an analogous position.
    static QString codeLabel(const ServiceBlockItemDraft& item);

    CatalogueTable* table() const { return table_; }
    QLabel* emptyText() const { return empty_; }
    // Opens the item dialog for the row and applies its answer.
    QCoro::Task<void> editItem(int index);

private:
    Callbacks callbacks_;
    std::vector<ServiceBlockItemDraft> items_;
    CatalogueTable* table_ = nullptr;
    QLabel* empty_ = nullptr;
};
