#pragma once

// The positions table on one paper page of the invoice editor: the page's positions as painted rows with
// edit and delete on hover (a lock for the dunning fee the dunning run booked), and on the page where a
// new position lands the inline add row with its autocomplete.
//
// Decided: the rows are a small list model painted by a delegate, not a widget per row; the add row is a
// form of three line edits whose Tab/Enter flow runs in an event filter; the autocomplete is a list view
// laid over the window below the description field, so typing never loses the focus to a popup.

#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include "app/ui/office/screens/invoice/invoice_editor/invoice_line_draft.h"

class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class ButtonIcon;

class InvoiceItemsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DescriptionRole = Qt::UserRole + 1, QuantityRole, UnitPriceRole, AmountRole, LockedRole };

    using QAbstractListModel::QAbstractListModel;
    void setItems(std::vector<InvoiceLineDraft> items, std::function<QString(qint64)> money);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<InvoiceLineDraft> items_;
    std::function<QString(qint64)> money_;
};

// Paints a row: description, quantity, unit price, amount, and at the end the lock or (on hover) the edit
// and delete icons. A click on an icon calls back with the row.
class InvoiceItemsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;
    // The number columns, shared with the table head above the rows.
    static constexpr int kQuantityWidth = 90;
    static constexpr int kPriceWidth = 120;
    static constexpr int kAmountWidth = 110;
    static constexpr int kTrailingWidth = 80;
    static constexpr int kIconCell = 40;
    static constexpr int kLockCell = 80;

    std::function<void(int row)> onEdit;
    std::function<void(int row)> onRemove;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The column boxes of a row, shared by the head and the rows so that they line up.
    static QRect descriptionRect(const QRect& row);
    static QRect quantityRect(const QRect& row);
    static QRect unitPriceRect(const QRect& row);
    static QRect amountRect(const QRect& row);
    static QRect editRect(const QRect& row);
    static QRect removeRect(const QRect& row);
};

class InvoiceItemsEditor final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::vector<InvoiceLineDraft> items;
        std::vector<InvoiceItemSuggestion> suggestions;
        int startIndex = 0;
        bool showInlineAdd = false;
        bool isFirstPage = false;
    };
    struct Callbacks {
        std::function<void(int index)> edit;
        std::function<void(int index)> remove;
        std::function<void(const QString& description, qint64 quantity, qint64 unitPriceCents)> add;
        std::function<void(const HeilpraktikerServiceBlock& block)> insertServiceBlock;
        std::function<QString(qint64 cents)> formatMoney;
        std::function<qint64(const QString& text)> parseEuroToCents;
    };

    explicit InvoiceItemsEditor(Callbacks callbacks, QWidget* parent = nullptr);
    ~InvoiceItemsEditor() override;

    void setValues(Values values);
    const Values& values() const { return values_; }

    bool isAdding() const { return adding_; }
    void startAdding();
    void cancelAdding();
    // The add row's amount as shown ("37,50").
    QString liveAmountText() const;
    // The matches the autocomplete lists now (at most 8).
    std::vector<InvoiceItemSuggestion> currentAutocompleteMatches() const;
    void applySuggestion(const InvoiceItemSuggestion& suggestion);

    QListView* rowsView() const { return rows_; }
    InvoiceItemsModel* rowsModel() const { return model_; }
    InvoiceItemsDelegate* rowsDelegate() const { return delegate_; }
    QLabel* emptyLabel() const { return empty_; }
    QLineEdit* descriptionField() const { return description_; }
    QLineEdit* quantityField() const { return quantity_; }
    QLineEdit* unitPriceField() const { return unitPrice_; }
    ButtonIcon* addButton() const { return addButton_; }
    ButtonIcon* confirmButton() const { return confirm_; }
    QListView* suggestionsView() const { return suggestionsView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void resetFields();
    void focusDescriptionAfterFrame();
    void addDraft(bool keepAdding);
    void updateLiveAmount();
    void updateSuggestions();
    QString amountText(qint64 cents) const;

    Callbacks callbacks_;
    Values values_;
    bool adding_ = false;
    InvoiceItemsModel* model_ = nullptr;
    InvoiceItemsDelegate* delegate_ = nullptr;
    QListView* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* addRow_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* unitPrice_ = nullptr;
    QLabel* liveAmount_ = nullptr;
    ButtonIcon* confirm_ = nullptr;
    ButtonIcon* cancel_ = nullptr;
    ButtonIcon* addButton_ = nullptr;
    QPointer<QListView> suggestionsView_;
    QStandardItemModel* suggestionsModel_ = nullptr;
    std::vector<InvoiceItemSuggestion> shownMatches_;
};
