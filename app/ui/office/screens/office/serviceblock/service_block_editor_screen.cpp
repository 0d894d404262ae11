/*
 * Shows one service block with its name, a table of positions and a bar for saving and adding. The
 * view model holds the data: edits in a row go to it by index, and its changed signal leads back
 * to render, which updates the bar and the table. Rows are rebuilt only when the list of keys
 * changes, so typing in a price field is not interrupted. Saving and picking from the catalogue
 * are coroutines that can outlast the page, so they keep the view model alive themselves and check
 * a life token before touching the page again.
 */
#include "app/ui/office/screens/office/serviceblock/service_block_editor_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/data/billing/euro_input_utils.h"
#include "app/data/billing/price_list.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/shared/service_block_catalog_dialog.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveIcon{0xE161};   // save
constexpr Symbol kAddIcon{0xE145};    // add
constexpr Symbol kRemoveIcon{0xE92E}; // delete, outlined
constexpr Symbol kEmptyIcon{0xE873};  // description
constexpr int kFormWidth = 1100;
constexpr int kRowPadding = 16;
constexpr int kRowGap = 4;

// One position: a widget per column, placed like the header's titles; columns the window is too narrow
// for are hidden.
class ItemRow final : public QWidget {
public:
    // Takes the cells over as children; there must be one for each column, in the same order. The
    // tallest size hint is only a first height, until place() knows the real column widths.
    ItemRow(QList<TableHeaderColumn> columns, QList<QWidget*> cells, QWidget* parent = nullptr)
        : QWidget(parent), columns_(std::move(columns)), cells_(std::move(cells))
    {
        int height = 0;
        for (QWidget* cell : cells_) {
            cell->setParent(this);
            height = std::max(height, cell->sizeHint().height());
        }
        setFixedHeight(height);
    }

    QWidget* cell(int index) const { return index >= 0 && index < cells_.size() ? cells_[index] : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    // Places again on showing, because the window whose width decides on the columns may not be
    // known before.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        place();
    }

private:
    // Picks the columns that fit the window, asks TableLayout for their spans, adjusts the row
    // height and then sets the geometry of the cells. It can run again through the resize that its
    // own height change causes.
    void place()
    {
        const int screenWidth = TableLayout::screenWidthOf(this);
        QList<int> shown;
        QList<TableLayout::Slot> columnSlots;
        for (int i = 0; i < columns_.size(); ++i) {
            // The window's width decides here, not the row's. At 800 the column with a minimum of
            // 900 is left out, so `shown` skips index 2 and spans[2] then belongs to cell 3. From
            // here on spans are indexed by place in `shown`, cells by shown[i].
            if (columns_[i].minScreenWidth <= screenWidth) {
                shown << i;
                columnSlots << TableLayout::slotOf(columns_[i]);
            }
        }
        // The spans are laid out inside the padding: a row 1000 wide shares out 968, and the left
        // 16 are added back when the geometry is set.
        const QList<std::pair<int, int>> spans = TableLayout::spans(columnSlots, width() - 2 * kRowPadding);
        // A name that wraps at its column's width makes the row taller.
        const auto heightIn = [](QWidget* cell, int width) {
            return cell->hasHeightForWidth() ? cell->heightForWidth(width) : cell->sizeHint().height();
        };
        int needed = 0;
        for (int i = 0; i < shown.size(); ++i)
            needed = std::max(needed, heightIn(cells_[shown[i]], spans[i].second));
        // The comparison with the current minimum ends the recursion: the nested call finds the
        // height already set and goes on to place the cells.
        if (needed > 0 && needed != minimumHeight()) {
            // Placed again by the resize this brings.
            setFixedHeight(needed);
            if (height() == needed)
                return;
        }
        // Hiding all cells first removes those whose column no longer fits; the loop below shows
        // the rest.
        for (QWidget* cell : cells_)
            cell->hide();
        for (int i = 0; i < shown.size(); ++i) {
            QWidget* cell = cells_[shown[i]];
            const int cellHeight = std::min(height(), heightIn(cell, spans[i].second));
            // Centres the cell vertically: in a row 48 high, a cell of 20 starts at 14. A cell
            // never gets more than the row's height.
            cell->setGeometry(kRowPadding + spans[i].first, (height() - cellHeight) / 2, spans[i].second, cellHeight);
            cell->show();
        }
    }

    QList<TableHeaderColumn> columns_;
    QList<QWidget*> cells_;
};

// The cast relies on rows_ holding nothing but ItemRow objects, which buildItemsTable ensures.
ItemRow* rowAt(const QList<QWidget*>& rows, int index)
{
    return index >= 0 && index < rows.size() ? static_cast<ItemRow*>(rows[index]) : nullptr;
}

// Places of the cells in a row. They must match the order in columns() and in the cell list
// buildItemsTable passes, because the accessors cast by these numbers.
enum Cell { kCode, kName, kFrame, kPrice, kAnalog, kRemove };

} // namespace

// --- Price field ---

ServiceBlockPriceField::ServiceBlockPriceField(qint64 cents, std::function<void(qint64)> onChanged, QWidget* parent)
    : QWidget(parent), text_(std::make_shared<TextController>())
{
    // The text is set from the cents only here; a later change of the price in the view model does
    // not reach the field.
    text_->setText(formatCentsToEuroInput(cents));
    // Removes everything except digits, comma and dot, so a pasted "12,50 €" becomes "12,50"
    // before it is parsed to cents.
    const QRegularExpression notAmount(u"[^0-9,\\.]"_s);
    FieldText::Options options;
    options.label = u"Preis (€)"_s;
    options.controller = text_;
    options.keyboardType = Qt::ImhFormattedNumbersOnly;
    options.inputFormatters = {[notAmount](const QString& typed) { return QString(typed).remove(notAmount); }};
    options.onChanged = [onChanged = std::move(onChanged)](const QString& text) {
        if (onChanged)
            onChanged(parseEuroToCents(text));
    };
    field_ = new FieldText(std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
}

ServiceBlockPriceField::~ServiceBlockPriceField() = default;

// --- Page ---

QString ServiceBlockEditorScreen::heroTagFor(const std::optional<HeilpraktikerServiceBlock>& block)
{
    // A block with id 7 gives "service_block_7"; a new block, or one without an id, gives
    // "service_block_null".
    return u"service_block_"_s + (block && block->id ? QString::number(*block->id) : u"null"_s);
}

QString ServiceBlockEditorScreen::titleFor(const std::optional<HeilpraktikerServiceBlock>& block)
{
    // The presence of a block decides, not its id, so a block handed over without an id is also
    // titled as being edited.
    return block ? u"Leistungsblock bearbeiten"_s : u"Leistungsblock erstellen"_s;
}

QString ServiceBlockEditorScreen::feeFrame(const std::optional<HeilpraktikerCatalogEntry>& entry)
{
    // There is no entry when the catalogue does not hold the position's key, for example before it
    // has been loaded.
    if (!entry)
        return u"–"_s;
    return formatPriceListCents(entry->priceMinCents) + u" – "_s + formatPriceListCents(entry->priceMaxCents);
}

// Shared by the header and every row, which keeps titles and cells aligned. The last column has no
// title and holds the remove button.
QList<TableHeaderColumn> ServiceBlockEditorScreen::columns()
{
    return {
        {.title = u"Ziffer"_s, .flex = 2},
        {.title = u"Bezeichnung"_s, .flex = 3, .minScreenWidth = 700},
        {.title = u"Rahmen"_s, .flex = 1, .width = 120, .minScreenWidth = 900},
        {.title = u"Preis"_s, .flex = 1, .width = 120},
        {.title = u"Analog"_s, .flex = 1, .width = 70},
        {.title = QString(), .flex = 1},
    };
}

ServiceBlockEditorScreen::ServiceBlockEditorScreen(std::shared_ptr<ServiceBlockEditorViewModel> viewModel,
                                                   QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), pickEntries_(ServiceBlockCatalogDialog::show)
{
    setObjectName(u"ServiceBlockEditorScreen"_s);
    viewModel_->setDialogParent(this);

    auto* host = new QWidget;
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    QWidget* body = buildBody();
    body->setMaximumWidth(kFormWidth);
    hostLayout->addStretch(1);
    // With a stretch of 100 against 1 on each side, the form takes nearly all the width until it
    // reaches its maximum of 1100; beyond that the outer stretches share the rest and centre it.
    hostLayout->addWidget(body, 100, Qt::AlignTop);
    hostLayout->addStretch(1);

    const std::optional<HeilpraktikerServiceBlock>& block = viewModel_->state().block;
    DetailScreen::Options options;
    const QString tag = heroTagFor(block);
    options.registrationId = tag;
    if (block)
        options.subtitle = block->name;
    frame_ = new DetailScreen(tag, titleFor(block), host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // Changes made before this connection are not signalled again, so the first render is called
    // by hand.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &ServiceBlockEditorScreen::render);
    render();
}

// The order matters: expiring the token first stops waiting coroutines and bar callbacks from
// using the page, and disconnecting before dispose keeps a late changed signal from calling render
// during destruction. dispose is called explicitly because a running save may still share
// ownership of the view model.
ServiceBlockEditorScreen::~ServiceBlockEditorScreen()
{
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

QWidget* ServiceBlockEditorScreen::buildBody()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    Section::Options sectionOptions;
    sectionOptions.dark = false;
    sectionOptions.padding = QMargins(16, 16, 16, 16);

    FieldText::Options name;
    name.label = u"Name (z. B. Erstbehandlung Akupunktur)"_s;
    name.controller = viewModel_->nameController;
    name_ = new FieldText(std::move(name));
    name_->setObjectName(u"blockName"_s);
    column->addWidget(new Section(name_, sectionOptions));

    itemsHost_ = new QWidget;
    itemsLayout_ = new QVBoxLayout(itemsHost_);
    itemsLayout_->setContentsMargins(0, 0, 0, 0);
    itemsLayout_->setSpacing(kRowGap);
    // The hint and the header both stay in the layout for good; buildItemsTable shows one or the
    // other.
    empty_ = new TextEmptyList(u"Noch keine Positionen. Füge über „Positionen hinzufügen“ GebüH/GOÄ-Ziffern hinzu."_s,
                               kEmptyIcon);
    itemsLayout_->addWidget(empty_);
    header_ = new TableHeader(columns());
    itemsLayout_->addWidget(header_);
    column->addWidget(new Section(itemsHost_, sectionOptions));
    return body;
}

// Brings the table in line with the view model in one of two ways: new rows when the keys or their
// order differ, otherwise an update of fee frame and switch in the existing rows.
void ServiceBlockEditorScreen::buildItemsTable()
{
    ServiceBlockEditorViewModel& vm = *viewModel_;
    const std::vector<ServiceBlockItemDraft>& items = vm.state().items;
    QStringList keys;
    for (const ServiceBlockItemDraft& item : items)
        keys << item.key();

    empty_->setVisible(items.empty());
    header_->setVisible(!items.empty());
    if (keys != shownKeys_) {
        // Rows are keyed by their position: a list of other keys gets new rows (and price fields set
        // once from the new positions); a changed price or flag keeps them.
        for (QWidget* row : std::as_const(rows_))
            row->deleteLater();
        // The old rows go through deleteLater because a click on a row's own remove button can
        // lead here, and the button must survive its handler. Clearing the list at once keeps the
        // accessors away from them.
        rows_.clear();
        shownKeys_ = keys;
        // The row callbacks share ownership of the view model, so it exists as long as they do.
        const std::shared_ptr<ServiceBlockEditorViewModel> shared = viewModel_;
        for (int index = 0; index < int(items.size()); ++index) {
            const ServiceBlockItemDraft& item = items[std::size_t(index)];
            auto* code = new TextBodyMedium(item.type + u" "_s + item.code, TextOptions{.dark = true});
            auto* itemName = new TextBodySmall(item.name, TextOptions{.maxLines = 2, .dark = true});
            auto* fee = new TextBodySmall(feeFrame(vm.catalogEntry(item.key())), TextOptions{.dark = true});
            // The captured index stays right because adding, removing or reordering positions
            // changes the keys, and that replaces all rows with fresh indexes.
            auto* price = new ServiceBlockPriceField(
                item.priceCents, [shared, index](qint64 cents) { shared->updateItemPrice(index, cents); });
            price->setObjectName(u"price_"_s + item.key());
            auto* analogHost = new QWidget;
            auto* analogLine = new QHBoxLayout(analogHost);
            analogLine->setContentsMargins(0, 0, 0, 0);
            auto* analog = new SwitchDefault(item.isAnalog, [shared, index](bool on) { shared->updateItemAnalog(index, on); });
            analog->setAccessibleName(u"Analog"_s);
            analogLine->addWidget(analog, 0, Qt::AlignLeft | Qt::AlignVCenter);
            auto* removeHost = new QWidget;
            auto* removeLine = new QHBoxLayout(removeHost);
            removeLine->setContentsMargins(0, 0, 0, 0);
            removeLine->addStretch(1);
            auto* remove = new ButtonIcon(kRemoveIcon, [shared, index] { shared->removeItem(index); });
            remove->setAccessibleName(u"Entfernen"_s);
            removeLine->addWidget(remove);
            auto* row = new ItemRow(columns(), {code, itemName, fee, price, analogHost, removeHost});
            row->setObjectName(item.key());
            itemsLayout_->addWidget(row);
            rows_ << row;
        }
        return;
    }
    // The keys are unchanged, so row and item numbers still agree. The fee frame can change when
    // the catalogue arrives. Values are written only if they differ, and the price is left out so
    // that text being typed is not overwritten.
    for (int index = 0; index < int(items.size()); ++index) {
        const ServiceBlockItemDraft& item = items[std::size_t(index)];
        if (BaseText* fee = feeFrameLabel(index); fee && fee->text() != feeFrame(vm.catalogEntry(item.key())))
            fee->setText(feeFrame(vm.catalogEntry(item.key())));
        if (SwitchDefault* analog = analogSwitch(index); analog && analog->value() != item.isAnalog)
            analog->setValue(item.isAnalog);
    }
}

BaseText* ServiceBlockEditorScreen::codeLabel(int index) const
{
    ItemRow* row = rowAt(rows_, index);
    return row ? static_cast<BaseText*>(row->cell(kCode)) : nullptr;
}

BaseText* ServiceBlockEditorScreen::feeFrameLabel(int index) const
{
    ItemRow* row = rowAt(rows_, index);
    return row ? static_cast<BaseText*>(row->cell(kFrame)) : nullptr;
}

ServiceBlockPriceField* ServiceBlockEditorScreen::priceField(int index) const
{
    ItemRow* row = rowAt(rows_, index);
    return row ? static_cast<ServiceBlockPriceField*>(row->cell(kPrice)) : nullptr;
}

SwitchDefault* ServiceBlockEditorScreen::analogSwitch(int index) const
{
    ItemRow* row = rowAt(rows_, index);
    // The switch sits inside a host widget that aligns it in its cell, so it has to be searched
    // for there; the remove button is found the same way.
    return row ? row->cell(kAnalog)->findChild<SwitchDefault*>() : nullptr;
}

QWidget* ServiceBlockEditorScreen::removeButton(int index) const
{
    ItemRow* row = rowAt(rows_, index);
    return row ? row->cell(kRemove)->findChild<ButtonIcon*>() : nullptr;
}

void ServiceBlockEditorScreen::render()
{
    renderBar();
    buildItemsTable();
}

void ServiceBlockEditorScreen::renderBar()
{
    const bool loading = viewModel_->state().isLoadingCatalog;
    // The bar depends only on the loading flag, so other changes leave it alone. If there is no
    // bar yet, the flag is not remembered, and the next render tries again.
    if (barLoading_ == loading || !frame_->bottomBar())
        return;
    barLoading_ = loading;
    // The bar's callbacks carry a token, so a press that arrives after the page is gone does
    // nothing.
    const LifeGuard::Token alive = life_.token();
    BarButton save{u"Speichern"_s,
                   [this, alive] {
                       if (alive)
                           detach(handleSave());
                   },
                   kSaveIcon,
                   {}};
    BarButton add{loading ? u"Lade Katalog…"_s : u"Positionen hinzufügen"_s,
                  [this, alive] {
                      if (alive)
                          detach(openCatalogDialog());
                  },
                  kAddIcon,
                  {}};
    if (loading)
        add.disabledHint = u"Der Katalog wird geladen."_s;
    frame_->bottomBar()->setButtons(save, {}, {}, {}, add);
}

// Saves through the view model and closes the page only after success; otherwise it stays open
// with the entries.
QCoro::Task<void> ServiceBlockEditorScreen::handleSave()
{
    const LifeGuard::Token alive = life_.token();
    // The view model outlives this page while the save runs.
    const std::shared_ptr<ServiceBlockEditorViewModel> vm = viewModel_;
    QCoro::Task<bool> saving = vm->saveBlock();
    const bool saved = co_await saving;
    // `alive` has to be tested before isVisible(), which already needs the page. A page hidden in
    // the meantime is not closed, since something else may be in front by then.
    if (saved && alive && isVisible())
        close();
}

QCoro::Task<void> ServiceBlockEditorScreen::openCatalogDialog()
{
    // Checked here too, so that the dialog does not open with a half-loaded catalogue, whatever
    // the button shows.
    if (viewModel_->state().isLoadingCatalog || !pickEntries_)
        co_return;
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<ServiceBlockEditorViewModel> vm = viewModel_;
    // The dialog also receives the keys already in the block, along with the catalogue.
    QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> picking =
        pickEntries_(this, vm->state().catalog, vm->itemKeys());
    const std::optional<QList<HeilpraktikerCatalogEntry>> chosen = co_await picking;
    // The dialog may stay open for long, so both page and view model are checked again. The local
    // shared pointer makes the second check possible even after the page has been destroyed.
    if (!alive || vm->isDisposed())
        co_return;
    // A dialog closed without a choice gives no list, and neither that nor an empty list changes
    // the block.
    if (chosen && !chosen->isEmpty())
        vm->addCatalogEntries(*chosen);
}

void ServiceBlockEditorScreen::close()
{
    // A close_ function that has been set replaces the router entirely.
    if (close_) {
        close_();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}
