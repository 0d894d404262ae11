/*
 * Edits one service block in memory and writes it through the services. Construction starts two
 * independent loads, the stored positions and the fee catalogue, and each puts its result into the
 * shared state through update(). The edit methods change that state only; saveBlock() stores the
 * block before the positions, because every position row needs the block's id. Each coroutine
 * takes a life token before its first co_await and checks it after each one, since the view model
 * may be destroyed while it is suspended.
 */
#include "app/ui/office/screens/office/serviceblock/service_block_editor_view_model.h"

#include <QSet>

#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

const QString kBlockNotSaved = u"Leistungsblock konnte nicht gespeichert werden."_s;

} // namespace

bool ServiceBlockEditorState::operator==(const ServiceBlockEditorState& other) const
{
    // Once has_value() agrees and this block is set, the other is set too and may be dereferenced.
    // Two states without a block count as the same.
    const bool sameBlock = block.has_value() == other.block.has_value()
                           && (!block || block->toJson() == other.block->toJson());
    return sameBlock && items == other.items && catalog == other.catalog && isLoadingCatalog == other.isLoadingCatalog
           && isSaving == other.isSaving;
}

ServiceBlockEditorViewModel::ServiceBlockEditorViewModel(Dependencies dependencies,
                                                         std::optional<HeilpraktikerServiceBlock> block, QObject* parent)
    : StateViewModel<ServiceBlockEditorState>(ServiceBlockEditorState{.block = block}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies))
{
    if (block)
        nameController->setText(block->name);
    // The loads are detached, so neither waits for the other. loadItems() takes the block from the
    // state, which the base class initialiser has already filled.
    detach(loadItems());
    detach(loadCatalog());
}

ServiceBlockEditorViewModel::~ServiceBlockEditorViewModel() = default;

QCoro::Task<void> ServiceBlockEditorViewModel::loadItems()
{
    // A new block, or one without an id, has no parent key to read rows by, so the positions stay
    // empty.
    const std::optional<qint64> id = state().block ? state().block->id : std::nullopt;
    if (!id || !dependencies_.children)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    QCoro::Task<std::vector<HeilpraktikerServiceBlockItem>> reading =
        dependencies_.children->getAllForParent<HeilpraktikerServiceBlockItem>(*id);
    Outcome<std::vector<HeilpraktikerServiceBlockItem>> rows = co_await outcomeOf(std::move(reading));
    if (!alive)
        co_return;
    if (rows.error) {
        devLog(u"❌ loadItems failed: "_s + describeError(rows.error));
        co_return;
    }
    // In the order the local store answers; the stored order is what the last save wrote.
    std::vector<ServiceBlockItemDraft> items;
    for (const HeilpraktikerServiceBlockItem& row : *rows.value)
        items.push_back({.id = row.id,
                         .type = row.type,
                         .code = row.code,
                         .name = row.name,
                         .priceCents = row.priceCents,
                         .isAnalog = row.isAnalog});
    update([&items](ServiceBlockEditorState& s) { s.items = std::move(items); });
}

QCoro::Task<void> ServiceBlockEditorViewModel::loadCatalog()
{
    if (!dependencies_.loadCatalog)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    update([](ServiceBlockEditorState& s) { s.isLoadingCatalog = true; });
    QCoro::Task<QList<HeilpraktikerCatalogEntry>> loading = dependencies_.loadCatalog();
    Outcome<QList<HeilpraktikerCatalogEntry>> loaded = co_await outcomeOf(std::move(loading));
    if (!alive)
        co_return;
    if (loaded.error) {
        devLog(u"❌ loadCatalog failed: "_s + describeError(loaded.error));
        // The flag has to be cleared on failure as well, or the state would report loading for
        // good; the catalogue stays as it was.
        update([](ServiceBlockEditorState& s) { s.isLoadingCatalog = false; });
        co_return;
    }
    update([&loaded](ServiceBlockEditorState& s) {
        s.catalog = std::move(*loaded.value);
        s.isLoadingCatalog = false;
    });
}

QSet<QString> ServiceBlockEditorViewModel::itemKeys() const
{
    QSet<QString> keys;
    for (const ServiceBlockItemDraft& item : state().items)
        keys.insert(item.key());
    return keys;
}

std::optional<HeilpraktikerCatalogEntry> ServiceBlockEditorViewModel::catalogEntry(const QString& key) const
{
    for (const HeilpraktikerCatalogEntry& entry : state().catalog) {
        if (entry.key() == key)
            return entry;
    }
    return std::nullopt;
}

void ServiceBlockEditorViewModel::addCatalogEntries(const QList<HeilpraktikerCatalogEntry>& entries)
{
    QSet<QString> keys = itemKeys();
    std::vector<ServiceBlockItemDraft> items = state().items;
    for (const HeilpraktikerCatalogEntry& entry : entries) {
        if (keys.contains(entry.key()))
            continue;
        // The new key joins the set at once, so a key repeated within the entries is added once
        // too: with B present, picking A, B, A appends a single A.
        keys.insert(entry.key());
        items.push_back({.type = entry.type,
                         .code = entry.code,
                         .name = entry.name,
                         .priceCents = entry.priceMaxCents,
                         .isAnalog = false});
    }
    update([&items](ServiceBlockEditorState& s) { s.items = std::move(items); });
}

void ServiceBlockEditorViewModel::removeItem(int index)
{
    if (index < 0 || std::size_t(index) >= state().items.size())
        return;
    // Later positions move up by one: after removing index 0 of three, the former index 1 is 0.
    // Indexes taken before a removal must not be used afterwards.
    update([index](ServiceBlockEditorState& s) { s.items.erase(s.items.begin() + index); });
}

// Shared path of the price and analog edits, holding their bounds check: with three positions, 0
// to 2 are accepted, -1 and 3 are ignored.
void ServiceBlockEditorViewModel::replaceItem(int index, const ServiceBlockItemDraft::Changes& changes)
{
    if (index < 0 || std::size_t(index) >= state().items.size())
        return;
    update([index, &changes](ServiceBlockEditorState& s) {
        s.items[std::size_t(index)] = s.items[std::size_t(index)].copyWith(changes);
    });
}

void ServiceBlockEditorViewModel::updateItemAnalog(int index, bool isAnalog)
{
    replaceItem(index, {.isAnalog = isAnalog});
}

void ServiceBlockEditorViewModel::updateItemPrice(int index, qint64 priceCents)
{
    replaceItem(index, {.priceCents = priceCents});
}

// Ends a save. While the view model lives, saveBlock() must come through here on each way out once
// it has set isSaving, or later saves would be turned away at its first check. With none given the
// state keeps the block it had.
void ServiceBlockEditorViewModel::finishSaving(std::optional<HeilpraktikerServiceBlock> stored)
{
    update([&stored](ServiceBlockEditorState& s) {
        if (stored)
            s.block = std::move(stored);
        s.isSaving = false;
    });
}

QCoro::Task<bool> ServiceBlockEditorViewModel::saveBlock()
{
    if (state().isSaving)
        co_return false;
    // Trimmed once for the check, the row and the toast: "  Massage " is stored as "Massage", and
    // a name of blanks is refused.
    const QString name = nameController->text().trimmed();
    if (name.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte einen Namen für den Block eingeben."_s);
        co_return false;
    }
    if (state().items.empty()) {
        toastService().logError(dialogParent(), u"Bitte mindestens eine Position ergänzen."_s);
        co_return false;
    }
    const LifeGuard::Token alive = lifeToken();
    update([](ServiceBlockEditorState& s) { s.isSaving = true; });
    // The positions as they were when "Speichern" was pressed.
    const std::vector<ServiceBlockItemDraft> items = state().items;
    // Decides between add and update. After an earlier save that stored the block but not its
    // positions, finishSaving() has put that block into the state, so it is found here.
    const std::optional<HeilpraktikerServiceBlock> given = state().block;
    // Declared outside the try so that the code after the catch can see how far the save came: if
    // getOfficeId() throws it is still empty, if replaceAllForParent() throws it holds the block.
    std::optional<HeilpraktikerServiceBlock> saved;
    std::exception_ptr failure;
    try {
        QCoro::Task<qint64> reading = dependencies_.office->getOfficeId();
        const qint64 officeId = co_await reading;
        if (!alive)
            co_return false;

        if (!given) {
            HeilpraktikerServiceBlock row;
            row.name = name;
            row.officeId = officeId;
            row.deleted = false;
            QCoro::Task<std::optional<HeilpraktikerServiceBlock>> adding =
                dependencies_.entities->add<HeilpraktikerServiceBlock>(std::move(row));
            saved = co_await adding;
        } else {
            HeilpraktikerServiceBlock renamed = given->copyWith(name);
            QCoro::Task<bool> updating = dependencies_.entities->update<HeilpraktikerServiceBlock>(renamed);
            if (co_await updating)
                saved = std::move(renamed);
        }
        if (!alive)
            co_return false;
        // A row without an id counts as not stored, since the positions below need it as their
        // blockId.
        if (!saved || !saved->id) {
            toastService().logError(dialogParent(), kBlockNotSaved);
            finishSaving(std::nullopt);
            co_return false;
        }

        std::vector<HeilpraktikerServiceBlockItem> rows;
        rows.reserve(items.size());
        // Rows are built from scratch, without the draft's id, and numbered by their place: after
        // the middle of three positions is removed, the remaining two get sortOrder 0 and 1.
        for (std::size_t index = 0; index < items.size(); ++index) {
            const ServiceBlockItemDraft& item = items[index];
            HeilpraktikerServiceBlockItem row;
            row.blockId = *saved->id;
            row.officeId = officeId;
            row.type = item.type;
            row.code = item.code;
            row.name = item.name;
            row.priceCents = item.priceCents;
            row.isAnalog = item.isAnalog;
            row.sortOrder = qint64(index);
            row.deleted = false;
            rows.push_back(std::move(row));
        }
        QCoro::Task<bool> replacing =
            dependencies_.children->replaceAllForParent<HeilpraktikerServiceBlockItem>(*saved->id, std::move(rows));
        const bool replaced = co_await replacing;
        if (!alive)
            co_return false;
        if (!replaced) {
            toastService().logError(dialogParent(), u"Positionen konnten nicht gespeichert werden."_s);
            // The block is stored: a retry updates it instead of adding another.
            finishSaving(saved);
            co_return false;
        }
        toastService().logInfo(dialogParent(), u"Leistungsblock „"_s + name + u"“ gespeichert."_s);
        finishSaving(saved);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception can also arrive after a suspension, so the token is checked before the toast
    // and the state are touched.
    if (!alive)
        co_return false;
    devLog(u"❌ saveBlock failed: "_s + describeError(failure));
    toastService().logError(dialogParent(), kBlockNotSaved);
    // A block stored before the failure stays the one a retry updates.
    finishSaving(saved && saved->id ? saved : std::nullopt);
    co_return false;
}
