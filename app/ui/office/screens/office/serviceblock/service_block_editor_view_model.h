#pragma once

// The editor of one service block: its name (a text controller) and its ordered fee positions, each with
// the practice's price and the analog flag. Loading reads the stored positions and, at the same time, the
// fee catalogue the positions are picked from. Saving writes the block first, then all its positions in
// one call; a failed positions write keeps the stored block so that a retry updates it.
//
// Decided: any failure after the block was stored (not only a refused positions write) keeps that block,
// so no retry adds a second one.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/ui/office/screens/shared/service_block_item_draft.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"

class OfficeService;
class UniversalEntityService;
class UniversalOneToManyService;

struct ServiceBlockEditorState {
    // The stored block; none while the block is new.
    std::optional<HeilpraktikerServiceBlock> block;
    // In display and storage order.
    std::vector<ServiceBlockItemDraft> items;
    QList<HeilpraktikerCatalogEntry> catalog;
    bool isLoadingCatalog = false;
    bool isSaving = false;

    // The block has no ==: rows compare by their stored form.
    bool operator==(const ServiceBlockEditorState& other) const;
};

class ServiceBlockEditorViewModel final : public StateViewModel<ServiceBlockEditorState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalOneToManyService> children;
        std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> loadCatalog;
        std::shared_ptr<ToastService> toasts;
    };

    // Fills the name from the block and starts loading.
    ServiceBlockEditorViewModel(Dependencies dependencies, std::optional<HeilpraktikerServiceBlock> block,
                                QObject* parent = nullptr);
    ~ServiceBlockEditorViewModel() override;

    const std::shared_ptr<TextController> nameController = std::make_shared<TextController>();

    // Appends the entries whose key is not among the positions yet, at their maximum price, not analog.
    void addCatalogEntries(const QList<HeilpraktikerCatalogEntry>& entries);
    // An index outside the positions does nothing.
    void removeItem(int index);
    void updateItemAnalog(int index, bool isAnalog);
    void updateItemPrice(int index, qint64 priceCents);

    // The keys of the current positions.
    QSet<QString> itemKeys() const;
    // The catalogue entry with that key; none when the catalogue has no such position.
    std::optional<HeilpraktikerCatalogEntry> catalogEntry(const QString& key) const;

    // True once the block and its positions are stored; false (with its toast) otherwise, and while a save
    // runs.
    QCoro::Task<bool> saveBlock();

private:
    QCoro::Task<void> loadItems();
    QCoro::Task<void> loadCatalog();
    void replaceItem(int index, const ServiceBlockItemDraft::Changes& changes);
    void finishSaving(std::optional<HeilpraktikerServiceBlock> stored);

    Dependencies dependencies_;
};
