#pragma once

// The service block editor page: the block's name, then its positions as a small form (code, name, the
// catalogue's fee frame, a price field and an analog switch per row, and a remove action). "Positionen
// hinzufügen" picks from the fee catalogue; "Speichern" stores the block and closes the page.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ui/office/screens/office/serviceblock/service_block_editor_view_model.h"
#include "app/ui/shared/views/table/table_columns.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class FieldText;
class BaseText;
class QVBoxLayout;
class Section;
class SwitchDefault;
class TableHeader;
class TextController;

// The price input of one position: its text is set once from the cents (zero as an empty field); every
// edit reports the typed amount in cents (0 for nothing or no amount).
class ServiceBlockPriceField final : public QWidget {
    Q_OBJECT
public:
    ServiceBlockPriceField(qint64 cents, std::function<void(qint64 cents)> onChanged, QWidget* parent = nullptr);
    ~ServiceBlockPriceField() override;

    FieldText* field() const { return field_; }

private:
    std::shared_ptr<TextController> text_;
    FieldText* field_ = nullptr;
};

class ServiceBlockEditorScreen final : public QWidget {
    Q_OBJECT
public:
    using Close = std::function<void()>;
    // The catalogue dialog: the chosen entries, none when dismissed.
    using PickEntries = std::function<QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>>(
        QWidget* context, QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys)>;

    // "service_block_<id>", with "null" for a block without id or none.
    static QString heroTagFor(const std::optional<HeilpraktikerServiceBlock>& block);
    static QString titleFor(const std::optional<HeilpraktikerServiceBlock>& block);
    // The fee frame of a position: "min – max" of its catalogue entry, "–" without one.
    static QString feeFrame(const std::optional<HeilpraktikerCatalogEntry>& entry);
    // The columns of the positions table, shared by the header and the rows.
    static QList<TableHeaderColumn> columns();

    ServiceBlockEditorScreen(std::shared_ptr<ServiceBlockEditorViewModel> viewModel, QWidget* parent = nullptr);
    ~ServiceBlockEditorScreen() override;

    void setClose(Close close) { close_ = std::move(close); }
    // The kit's catalogue dialog by default.
    void setPickEntries(PickEntries pick) { pickEntries_ = std::move(pick); }

    // "Speichern": the page closes once stored.
    QCoro::Task<void> handleSave();
    // "Positionen hinzufügen": the chosen entries become new positions.
    QCoro::Task<void> openCatalogDialog();

    ServiceBlockEditorViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    FieldText* nameField() const { return name_; }
    // The shown positions' rows (each a widget with its cells), in list order.
    QList<QWidget*> rows() const { return rows_; }
    TableHeader* tableHeader() const { return header_; }
    QWidget* emptyText() const { return empty_; }
    // The cells of row `index`.
    BaseText* codeLabel(int index) const;
    BaseText* feeFrameLabel(int index) const;
    ServiceBlockPriceField* priceField(int index) const;
    SwitchDefault* analogSwitch(int index) const;
    QWidget* removeButton(int index) const;

private:
    QWidget* buildBody();
    // Rebuilds the rows when the positions changed; else only the frames and switches follow the state.
    void buildItemsTable();
    void render();
    void renderBar();
    void close();

    std::shared_ptr<ServiceBlockEditorViewModel> viewModel_;
    Close close_;
    PickEntries pickEntries_;
    DetailScreen* frame_ = nullptr;
    FieldText* name_ = nullptr;
    QWidget* itemsHost_ = nullptr;
    QVBoxLayout* itemsLayout_ = nullptr;
    TableHeader* header_ = nullptr;
    QWidget* empty_ = nullptr;
    QList<QWidget*> rows_;
    QStringList shownKeys_;
    std::optional<bool> barLoading_;
    LifeGuard life_;
};
