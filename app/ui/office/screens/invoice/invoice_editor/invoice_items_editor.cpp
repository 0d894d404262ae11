/*
 * Shows the invoice positions of one page and collects new ones through an inline add row.
 * setValues() feeds a list model that the delegate paints, and clicks on a row's icons come back
 * through callbacks as invoice-wide indexes. The editor does not change the positions itself: add,
 * edit and remove go out through callbacks, and the rows change only with the next setValues().
 * The flag adding_ decides with showInlineAdd whether the add row shows, so code that changes
 * either calls render() afterwards. Typing in the description also drives a suggestion list that
 * is a child of the window and is therefore hidden and deleted by hand.
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_items_editor.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_rules.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/icons/symbol.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDeleteSymbol{0xE872};
constexpr Symbol kLockSymbol{0xE897};
constexpr Symbol kBlockSymbol{0xE8EF};
// Local names for the delegate's column widths, so the add row's fields are sized from the same
// numbers as the painted cells.
constexpr int kQuantityWidth = InvoiceItemsDelegate::kQuantityWidth;
constexpr int kPriceWidth = InvoiceItemsDelegate::kPriceWidth;
constexpr int kAmountWidth = InvoiceItemsDelegate::kAmountWidth;
constexpr int kTrailingWidth = InvoiceItemsDelegate::kTrailingWidth;
const QString kLockTooltip = u"Beim Mahnversand gebucht — nicht änderbar"_s;

// The body font; its digits are of one width already, so amounts line up without a font feature.
QFont tabularFont()
{
    return ThemeHelpers::bodyMedium().font;
}

// Draws one glyph of the symbol font centred in the box. Font and pen are restored afterwards, so
// the caller's text settings survive the call.
void paintSymbol(QPainter& painter, const QRect& box, Symbol symbol, const QColor& color, int size)
{
    painter.save();
    painter.setFont(ThemeHelpers::symbolFont(symbol.style, size));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&symbol.codePoint, 1));
    painter.restore();
}

} // namespace

// --- model ---

void InvoiceItemsModel::setItems(std::vector<InvoiceLineDraft> items, std::function<QString(qint64)> money)
{
    // Items and formatter are swapped between begin and end of the reset, so an attached view
    // drops its old indexes and reads no mix of old and new data.
    beginResetModel();
    items_ = std::move(items);
    money_ = std::move(money);
    endResetModel();
}

int InvoiceItemsModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children: a valid parent gets 0, as Qt expects of flat models.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant InvoiceItemsModel::data(const QModelIndex& index, int role) const
{
    // The int cast keeps the comparison signed; a row past the end yields an empty QVariant
    // instead of reading outside the vector.
    if (!index.isValid() || index.row() >= int(items_.size()))
        return {};
    const InvoiceLineDraft& line = items_[std::size_t(index.row())];
    // Formats cents without the euro sign. With no formatter set, the bare number of cents is
    // shown, so 3750 reads "3750".
    const auto plain = [this](qint64 cents) {
        QString text = money_ ? money_(cents) : QString::number(cents);
        text.remove(u" €"_s);
        return text;
    };
    switch (role) {
    // The display role answers with the description too, so generic Qt code that asks for an
    // item's text gets something useful.
    case Qt::DisplayRole:
    case DescriptionRole:
        return line.description;
    case QuantityRole:
        return QString::number(line.quantity);
    case UnitPriceRole:
        return plain(line.unitPriceCents);
    case AmountRole:
        return plain(line.totalCents());
    // Derived from the line's description on each call. The delegate uses this role to choose the
    // lock over the icons, to ignore clicks and to show the tooltip.
    case LockedRole:
        return line.isServerBooked();
    default:
        return {};
    }
}

// --- delegate ---

QRect InvoiceItemsDelegate::descriptionRect(const QRect& row)
{
    // The description takes what the fixed columns leave over, with 8 pixels of margin on both
    // sides. A row 800 wide gives 800 - 16 - 90 - 120 - 110 - 80 = 384. Below a width of 456 the
    // minimum of 40 applies, and the number columns then run into the space of the icons.
    return QRect(row.left() + 8, row.top(), std::max(40, row.width() - 16 - kQuantityWidth - kPriceWidth - kAmountWidth - kTrailingWidth),
                 row.height());
}

QRect InvoiceItemsDelegate::quantityRect(const QRect& row)
{
    const QRect d = descriptionRect(row);
    // QRect::right() is left + width - 1, so the next column starts at right() + 1. In a row from
    // 0 to 799 the description covers 8 to 391 and the quantity starts at 392.
    return QRect(d.right() + 1, row.top(), kQuantityWidth, row.height());
}

QRect InvoiceItemsDelegate::unitPriceRect(const QRect& row)
{
    const QRect q = quantityRect(row);
    return QRect(q.right() + 1, row.top(), kPriceWidth, row.height());
}

QRect InvoiceItemsDelegate::amountRect(const QRect& row)
{
    const QRect p = unitPriceRect(row);
    return QRect(p.right() + 1, row.top(), kAmountWidth, row.height());
}

QRect InvoiceItemsDelegate::editRect(const QRect& row)
{
    // Measured from the right edge, unlike the number columns. For a row from 0 to 799, edit
    // starts at 799 - 8 - 80 + 1 = 712 and remove at 752, which together fill the 80 pixels of the
    // trailing column. paint() and editorEvent() both use these boxes, so the clickable area
    // follows the drawn icon.
    return QRect(row.right() - 8 - 2 * kIconCell + 1, row.top(), kIconCell, row.height());
}

QRect InvoiceItemsDelegate::removeRect(const QRect& row)
{
    return QRect(row.right() - 8 - kIconCell + 1, row.top(), kIconCell, row.height());
}

QSize InvoiceItemsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The fixed height must agree with render(), which sizes the whole view as row count times
    // kRowHeight.
    return QSize(option.rect.width(), kRowHeight);
}

void InvoiceItemsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view hands the same painter to row after row, so the changes made here are undone by the
    // restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    // This state depends on the view tracking the mouse without a pressed button, which the
    // editor's constructor switches on.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (hovered)
        painter->fillRect(row, ThemeHelpers::black(0.03));
    painter->setPen(ThemeHelpers::black(0.08));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    // Set before the text is elided, since fontMetrics() measures with the painter's current font.
    painter->setFont(tabularFont());
    painter->setPen(ThemeHelpers::black(0.87));
    const QRect description = descriptionRect(row);
    // The text is cut 8 pixels short of its box, which keeps a gap before the quantity column.
    painter->drawText(description, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(index.data(InvoiceItemsModel::DescriptionRole).toString(),
                                                        Qt::ElideRight, description.width() - 8));
    painter->drawText(quantityRect(row), Qt::AlignVCenter | Qt::AlignRight, index.data(InvoiceItemsModel::QuantityRole).toString());
    painter->drawText(unitPriceRect(row), Qt::AlignVCenter | Qt::AlignRight, index.data(InvoiceItemsModel::UnitPriceRole).toString());
    painter->drawText(amountRect(row), Qt::AlignVCenter | Qt::AlignRight, index.data(InvoiceItemsModel::AmountRole).toString());
    // The lock is tested first and shows without hovering; a locked row therefore never offers the
    // edit and delete icons, matching the check in editorEvent().
    if (index.data(InvoiceItemsModel::LockedRole).toBool()) {
        const QRect lock(row.right() - 8 - kLockCell + 1, row.top(), kLockCell, row.height());
        paintSymbol(*painter, lock, kLockSymbol, ThemeHelpers::black(0.54), 18);
    } else if (hovered) {
        paintSymbol(*painter, editRect(row), Symbols::edit, ThemeHelpers::black(0.6), 18);
        paintSymbol(*painter, removeRect(row), kDeleteSymbol, ThemeHelpers::error(), 18);
    }
    painter->restore();
}

bool InvoiceItemsDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    // The type is checked before the cast below, because other event types arrive here as well.
    // Locked rows ignore clicks.
    if (event->type() != QEvent::MouseButtonRelease || index.data(InvoiceItemsModel::LockedRole).toBool())
        return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // An unset callback counts as not handled. Nothing uses the index after the callback returns,
    // which matters because the handler may replace the rows through setValues() and make the
    // index stale.
    if (editRect(option.rect).contains(at) && onEdit) {
        onEdit(index.row());
        return true;
    }
    if (removeRect(option.rect).contains(at) && onRemove) {
        onRemove(index.row());
        return true;
    }
    return false;
}

bool InvoiceItemsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // The tooltip appears anywhere on a locked row, not just over the lock; other rows keep Qt's
    // own behaviour.
    if (index.data(InvoiceItemsModel::LockedRole).toBool()) {
        QToolTip::showText(event->globalPos(), kLockTooltip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- editor ---

InvoiceItemsEditor::InvoiceItemsEditor(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    model_ = new InvoiceItemsModel(this);
    delegate_ = new InvoiceItemsDelegate(this);
    // The delegate knows only the row on this page. Adding startIndex turns it into the index
    // within the whole invoice: with startIndex 12, row 2 is reported as 14.
    delegate_->onEdit = [this](int row) {
        if (callbacks_.edit)
            callbacks_.edit(values_.startIndex + row);
    };
    delegate_->onRemove = [this](int row) {
        if (callbacks_.remove)
            callbacks_.remove(values_.startIndex + row);
    };
    rows_ = new QListView(this);
    rows_->setObjectName(u"invoiceItemRows"_s);
    rows_->setModel(model_);
    rows_->setItemDelegate(delegate_);
    // Without tracking, the view would get no move events while no button is pressed, and the
    // hover icons would not follow the mouse.
    rows_->setMouseTracking(true);
    rows_->setFrameShape(QFrame::NoFrame);
    rows_->setSelectionMode(QAbstractItemView::NoSelection);
    rows_->setFocusPolicy(Qt::NoFocus);
    // Neither scroll bar is wanted, because render() makes the view exactly as tall as its rows.
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setUniformItemSizes(true);
    rows_->viewport()->setAutoFillBackground(false);
    rows_->setStyleSheet(u"QListView { background: transparent; }"_s);
    layout->addWidget(rows_);

    empty_ = new QLabel(u"Noch keine Rechnungsposten"_s, this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 24, 0, 24);
    ThemeHelpers::bodyMedium().withColor(ThemeHelpers::black(0.54)).applyTo(*empty_);
    layout->addWidget(empty_);

    addRow_ = new QWidget(this);
    auto* addLayout = new QHBoxLayout(addRow_);
    addLayout->setContentsMargins(8, 4, 8, 4);
    addLayout->setSpacing(6);
    description_ = new QLineEdit(addRow_);
    description_->setObjectName(u"invoiceItemDescription"_s);
    description_->setPlaceholderText(u"Beschreibung"_s);
    description_->setAccessibleName(u"Beschreibung"_s);
    quantity_ = new QLineEdit(addRow_);
    quantity_->setObjectName(u"invoiceItemQuantity"_s);
    quantity_->setPlaceholderText(u"1"_s);
    quantity_->setAccessibleName(u"Menge"_s);
    // The 6 pixels taken off equal the layout spacing, so field plus gap is as wide as the painted
    // column: 84 + 6 = 90. Price and amount follow the same rule, which keeps the add row in line
    // with the rows above.
    quantity_->setFixedWidth(kQuantityWidth - 6);
    quantity_->setAlignment(Qt::AlignRight);
    unitPrice_ = new QLineEdit(addRow_);
    unitPrice_->setObjectName(u"invoiceItemUnitPrice"_s);
    unitPrice_->setPlaceholderText(u"0,00"_s);
    unitPrice_->setAccessibleName(u"Einzelpreis"_s);
    unitPrice_->setFixedWidth(kPriceWidth - 6);
    unitPrice_->setAlignment(Qt::AlignRight);
    // Limits only which characters can be typed. Text such as "1,,2" still passes, so making sense
    // of it is left to parseEuroToCents.
    unitPrice_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9,\\.\\-]*"_s), unitPrice_));
    liveAmount_ = new QLabel(addRow_);
    liveAmount_->setFixedWidth(kAmountWidth - 6);
    liveAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    liveAmount_->setFont(tabularFont());
    confirm_ = new ButtonIcon(Symbols::check, [this] { addDraft(false); }, ThemeHelpers::secondaryColor(), addRow_);
    cancel_ = new ButtonIcon(Symbols::close, [this] { cancelAdding(); }, ThemeHelpers::error(), addRow_);
    addLayout->addWidget(description_, 1);
    addLayout->addWidget(quantity_);
    addLayout->addWidget(unitPrice_);
    addLayout->addWidget(liveAmount_);
    addLayout->addWidget(confirm_);
    addLayout->addWidget(cancel_);
    layout->addWidget(addRow_);
    // The three fields share one filter, and eventFilter() tells them apart by the watched
    // pointer.
    for (QLineEdit* field : {description_, quantity_, unitPrice_})
        field->installEventFilter(this);
    // textChanged also fires for setText() and clear() from code, so the amount follows a reset of
    // the fields without a separate call.
    connect(quantity_, &QLineEdit::textChanged, this, [this] { updateLiveAmount(); });
    connect(unitPrice_, &QLineEdit::textChanged, this, [this] { updateLiveAmount(); });
    connect(description_, &QLineEdit::textChanged, this, [this] { updateSuggestions(); });

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 6, 8, 0);
    buttonRow->addStretch(1);
    // The button has two jobs: it opens the add row, and while the row is open it books the draft
    // as the confirm button does.
    addButton_ = new ButtonIcon(Symbols::add, [this] {
        if (adding_)
            addDraft(false);
        else
            startAdding();
    }, ThemeHelpers::secondaryColor(), this);
    addButton_->setObjectName(u"invoiceItemAddButton"_s);
    buttonRow->addWidget(addButton_);
    layout->addLayout(buttonRow);

    suggestionsModel_ = new QStandardItemModel(this);
    // Comes after all widgets exist: resetting the fields triggers updateLiveAmount(), and
    // render() touches the rows, the empty label, the add row and the button.
    resetFields();
    render();
}

InvoiceItemsEditor::~InvoiceItemsEditor()
{
    // The list is a child of the window, so it would outlive this editor. If the window destroyed
    // it first, the QPointer is null and nothing is deleted twice.
    if (suggestionsView_)
        delete suggestionsView_.data();
}

void InvoiceItemsEditor::setValues(Values values)
{
    values_ = std::move(values);
    // The model gets its own copy; values_ keeps the items for the row count and for the default
    // quantity of a suggestion.
    model_->setItems(values_.items, callbacks_.formatMoney);
    // A page that loses the inline add row also leaves adding mode. Otherwise the mode and the
    // typed text stay, so a refresh does not discard a draft.
    if (!values_.showInlineAdd)
        adding_ = false;
    render();
}

void InvoiceItemsEditor::render()
{
    const int count = int(values_.items.size());
    // Three positions give 3 * 34 = 102 pixels. With none, the view is hidden and the empty label
    // can take its place, on the first page and only while nothing is being added.
    rows_->setFixedHeight(count * InvoiceItemsDelegate::kRowHeight);
    rows_->setVisible(count > 0);
    empty_->setVisible(values_.isFirstPage && count == 0 && !adding_);
    addRow_->setVisible(adding_ && values_.showInlineAdd);
    addButton_->setVisible(values_.showInlineAdd);
    updateLiveAmount();
    // The list lies over the window and not inside the add row, so hiding the row does not hide
    // it.
    if (!adding_ && suggestionsView_)
        suggestionsView_->hide();
}

QString InvoiceItemsEditor::amountText(qint64 cents) const
{
    // Same shape as the model's amounts, so the live amount and the suggestion prices read like
    // the painted rows.
    QString text = callbacks_.formatMoney ? callbacks_.formatMoney(cents) : QString::number(cents);
    text.remove(u" €"_s);
    return text;
}

QString InvoiceItemsEditor::liveAmountText() const
{
    return liveAmount_->text();
}

void InvoiceItemsEditor::updateLiveAmount()
{
    bool ok = false;
    // Text that is no whole number, such as "" or "1,5", counts as 1. A quantity of 2 at 1250
    // cents gives 2500 cents.
    qint64 quantity = quantity_->text().trimmed().toLongLong(&ok);
    if (!ok)
        quantity = 1;
    const qint64 price = callbacks_.parseEuroToCents ? callbacks_.parseEuroToCents(unitPrice_->text().trimmed()) : 0;
    liveAmount_->setText(amountText(quantity * price));
}

void InvoiceItemsEditor::resetFields()
{
    // Blocks only the description's signal, so clearing it does not refresh the suggestions.
    // Quantity and price still signal, which brings the live amount up to date.
    const QSignalBlocker a(description_);
    description_->clear();
    quantity_->setText(u"1"_s);
    unitPrice_->clear();
}

void InvoiceItemsEditor::focusDescriptionAfterFrame()
{
    // Focus is set on the next pass of the event loop, after the current click or key event is
    // finished. With the field as context object, the timer is dropped if the field is destroyed
    // first.
    QTimer::singleShot(0, description_, [field = description_] {
        field->setFocus(Qt::OtherFocusReason);
    });
}

void InvoiceItemsEditor::startAdding()
{
    // Set before render(), which reads it to show the add row; a hidden field could not take the
    // focus.
    adding_ = true;
    resetFields();
    render();
    focusDescriptionAfterFrame();
}

void InvoiceItemsEditor::cancelAdding()
{
    adding_ = false;
    resetFields();
    render();
}

void InvoiceItemsEditor::addDraft(bool keepAdding)
{
    // A description of nothing but spaces adds no position: the focus returns to the field and the
    // row stays open with its other values.
    const QString description = description_->text().trimmed();
    if (description.isEmpty()) {
        description_->setFocus(Qt::OtherFocusReason);
        return;
    }
    bool ok = false;
    qint64 quantity = quantity_->text().trimmed().toLongLong(&ok);
    if (!ok)
        quantity = 1;
    // Zero and negative counts are raised to 1, so the callback receives a quantity of at least 1.
    quantity = std::max<qint64>(quantity, 1);
    const qint64 price = callbacks_.parseEuroToCents ? callbacks_.parseEuroToCents(unitPrice_->text().trimmed()) : 0;
    // The values were copied out of the fields beforehand, so a setValues() from inside the
    // callback cannot disturb them.
    if (callbacks_.add)
        callbacks_.add(description, quantity, price);
    // Enter or Tab in the price field keeps the row open for the next position; the confirm and
    // add buttons close it. adding_ is set again because the callback may have cleared it through
    // setValues().
    if (keepAdding) {
        adding_ = true;
        resetFields();
        render();
        focusDescriptionAfterFrame();
    } else {
        cancelAdding();
    }
}

std::vector<InvoiceItemSuggestion> InvoiceItemsEditor::currentAutocompleteMatches() const
{
    return invoice_editor::matchingSuggestions(values_.suggestions, description_->text(), 8);
}

void InvoiceItemsEditor::applySuggestion(const InvoiceItemSuggestion& suggestion)
{
    // A suggestion is booked at once instead of being filled in for checking. A service block goes
    // out whole through its own callback, a plain one as label, quantity and price.
    if (suggestion.serviceBlock) {
        if (callbacks_.insertServiceBlock)
            callbacks_.insertServiceBlock(*suggestion.serviceBlock);
        resetFields();
    } else {
        // Worked out before the add callback, thus from the positions as they were before this
        // one; the same number is then left in the quantity field for the next entry.
        const qint64 quantity = invoice_editor::defaultQuantityForSuggestion(values_.items);
        if (callbacks_.add)
            callbacks_.add(suggestion.label.trimmed(), quantity, suggestion.unitPriceCents);
        // The blocker keeps clear() from rebuilding the suggestion list that is about to be
        // hidden.
        const QSignalBlocker block(description_);
        description_->clear();
        unitPrice_->clear();
        quantity_->setText(QString::number(quantity));
    }
    if (suggestionsView_)
        suggestionsView_->hide();
    focusDescriptionAfterFrame();
}

void InvoiceItemsEditor::updateSuggestions()
{
    // Runs on text changes and on focus changes, so this one check closes the list both when
    // adding ends and when the focus goes elsewhere.
    if (!adding_ || !description_->hasFocus()) {
        if (suggestionsView_)
            suggestionsView_->hide();
        return;
    }
    // Kept as a member because the click handler finds the suggestion by row number; the model
    // below is filled in the same order.
    shownMatches_ = currentAutocompleteMatches();
    // Created on first need, because the editor must already sit in its window for window() to
    // return the right parent.
    if (!suggestionsView_) {
        suggestionsView_ = new QListView(window());
        suggestionsView_->setObjectName(u"invoiceItemSuggestions"_s);
        suggestionsView_->setModel(suggestionsModel_);
        // A click on the list leaves the focus in the description field, so the list is not closed
        // by a focus loss before the click is handled.
        suggestionsView_->setFocusPolicy(Qt::NoFocus);
        suggestionsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        suggestionsView_->setStyleSheet(u"QListView { background: white; border: 1px solid rgba(0,0,0,0.12);"
                                        " border-radius: 20px; padding: 6px; }"
                                        " QListView::item { padding: 10px 16px; }"_s);
        connect(suggestionsView_, &QListView::clicked, this, [this](const QModelIndex& index) {
            if (index.row() >= 0 && index.row() < int(shownMatches_.size()))
                applySuggestion(shownMatches_[std::size_t(index.row())]);
        });
    }
    suggestionsModel_->clear();
    for (const InvoiceItemSuggestion& match : shownMatches_) {
        const QString trailing = match.serviceBlock ? u"Block"_s : amountText(match.unitPriceCents);
        auto* item = new QStandardItem(match.label + u"    "_s + trailing);
        if (match.serviceBlock)
            item->setText(QString::fromUcs4(&kBlockSymbol.codePoint, 1) + u"  "_s + item->text());
        suggestionsModel_->appendRow(item);
    }
    if (shownMatches_.empty()) {
        suggestionsView_->hide();
        return;
    }
    // The field's position is translated to window coordinates, since the list is placed within
    // the window; the 4 pixels are a gap below the field.
    const QPoint below = description_->mapTo(window(), QPoint(0, description_->height() + 4));
    // Three matches give 3 * 40 + 14 = 134 pixels. From six on, 254 and more are capped at 240 and
    // the list scrolls.
    const int height = std::min(240, int(shownMatches_.size()) * 40 + 14);
    suggestionsView_->setGeometry(below.x(), below.y(), 320, height);
    suggestionsView_->show();
    // Lifts the list above sibling widgets that would otherwise cover it.
    suggestionsView_->raise();
}

void InvoiceItemsEditor::hideEvent(QHideEvent* event)
{
    // The list is no child of this widget, so Qt does not hide it along with the editor.
    if (suggestionsView_)
        suggestionsView_->hide();
    QWidget::hideEvent(event);
}

bool InvoiceItemsEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && watched == description_)
        updateSuggestions();
    // The check waits one pass of the event loop, so a focus that comes straight back leaves the
    // list open. Focus events are only observed here and still reach the field.
    if (event->type() == QEvent::FocusOut && watched == description_ && suggestionsView_)
        QTimer::singleShot(0, this, [this] { updateSuggestions(); });
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Tab is left to Qt, which moves the focus backwards. Tab must be caught here, before
    // the field turns it into an ordinary focus change.
    const bool tab = key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!tab && !enter)
        return QWidget::eventFilter(watched, event);
    if (watched == description_) {
        if (enter) {
            // Matches are computed afresh from the text, so Enter takes the first one even if the
            // list is not showing. Without a match, Enter moves on to the quantity as Tab does.
            const auto matches = currentAutocompleteMatches();
            if (!matches.empty()) {
                applySuggestion(matches.front());
                return true;
            }
        }
        quantity_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == quantity_) {
        unitPrice_->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The last field closes the loop: the draft is added and the row starts over at the
    // description.
    if (watched == unitPrice_) {
        addDraft(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
