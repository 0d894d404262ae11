/*
 * Runs two searchable tick lists, one over fee catalogue entries and one over stored service
 * blocks, inside the alert dialog frame. A typed query, a type chip or a tapped row changes the
 * state of the dialog; refresh() then filters the source list into shown_ and hands matching rows
 * to the CheckRowsModel. Row numbers index shown_, so shown_ and the model's rows must change
 * together. The choice is held by key or id, not by row, so it survives a search that hides the
 * chosen rows. The show() functions hand back result() only after the primary button.
 */
#include "app/ui/office/screens/shared/service_block_catalog_dialog.h"

#include <algorithm>
#include <memory>

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kBoxWidth = 560;
constexpr int kBoxHeight = 500;
constexpr int kRowHeight = 56;
constexpr int kCheckSize = 18;

// A tick box, the title and, under it, the subtitle; a divider under each row.
class CheckRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The same height for every row is what makeList() promises the view with
        // setUniformItemSizes().
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its rows with one painter, so pen, brush, font and render hint are put
        // back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The model gives a locked row no flags at all, so a missing enabled flag is how the lock
        // reaches the delegate.
        const bool locked = !(index.flags() & Qt::ItemIsEnabled);
        // The rows stand on the dialog's primary card: light ink, a locked row fainter.
        const QColor ink = locked ? ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), 150) : ThemeHelpers::onPrimary();
        // In a row at 0,0 that is 56 high, the centre is y 27, so the box starts at y 18 and spans
        // x 12 to 29; the text then starts at x 45.
        const QRect box(rect.left() + 12, rect.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
        painter->setPen(QPen(ink, 2));
        painter->setBrush(checked ? ink : ThemeHelpers::transparent());
        painter->drawRoundedRect(box, 3, 3);
        if (checked) {
            // A ticked box is filled with the ink, so the tick takes the primary colour to stand
            // out against it.
            painter->setPen(QPen(ThemeHelpers::primaryColor(), 2));
            painter->drawPolyline(QPolygonF({QPointF(box.left() + 4, box.center().y()),
                                             QPointF(box.left() + 8, box.bottom() - 4),
                                             QPointF(box.right() - 3, box.top() + 4)}));
        }
        const int textLeft = box.right() + 16;
        // Title and subtitle share this rectangle, 40 pixels high in a 56 pixel row: one is
        // aligned to its top, the other to its bottom.
        const QRect textRect(textLeft, rect.top() + 8, rect.right() - textLeft - 8, rect.height() - 16);
        painter->setPen(ink);
        painter->setFont(ThemeHelpers::bodyMedium().font);
        // Eliding measures with the painter's current font, so the title's font has to be set
        // before this.
        const QString title = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                                textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, title);
        painter->setPen(ThemeHelpers::withAlpha(ink, 190));
        painter->setFont(ThemeHelpers::bodySmall().font);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom,
                          index.data(CheckRowsModel::kSubtitleRole).toString());
        painter->setPen(ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), 60));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }
};

QListView* makeList(CheckRowsModel* model, QWidget* parent, const std::function<void(int)>& onTap)
{
    // The list belongs to the parent and the delegate to the list, so both go away with the
    // dialog. The tap handler is copied into the connection and may outlive the caller's argument.
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(new CheckRowDelegate(list));
    list->setUniformItemSizes(true);
    // The ticks are the choice; the view's own selection would be a second, unrelated state.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFrameShape(QFrame::NoFrame);
    // The dialog's card shows through.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, ThemeHelpers::transparent());
    list->setPalette(palette);
    list->viewport()->setAutoFillBackground(false);
    QObject::connect(list, &QListView::clicked, list, [onTap](const QModelIndex& index) { onTap(index.row()); });
    return list;
}

// Shows a chooser in the dialog frame; "Übernehmen" answers its result, anything else none.
template<class Chooser>
auto showChooser(QWidget* context, QString title, Chooser* content)
    -> QCoro::Task<std::optional<decltype(content->result())>>
{
    using Result = decltype(content->result());
    // Shared by the button's action and this coroutine, so the slot exists for whichever of the
    // two lasts longer. It stays empty unless the action runs.
    auto result = std::make_shared<std::optional<Result>>();
    // Guards against the chooser widget being destroyed before the action runs; the answer is then
    // none.
    QPointer<Chooser> chooser(content);
    DialogAlertContent::Options options;
    options.title = std::move(title);
    options.content = content;
    options.primaryLabel = u"Übernehmen"_s;
    options.onPrimaryAction = [chooser, result] {
        if (chooser)
            *result = chooser->result();
    };
    co_await DialogAlertContent::show(context, std::move(options));
    co_return *result;
}

// At most the box's width: the dialog frame's content area may be narrower, and the box must not spill.
void fitBox(QWidget* box)
{
    // The fixed height keeps the box from changing size while a search makes the list longer or
    // shorter.
    box->setFixedHeight(kBoxHeight);
    box->setMaximumWidth(kBoxWidth);
    box->setMinimumWidth(0);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QLabel* makeEmpty(const QString& text, QWidget* parent)
{
    // Starts hidden; refresh() shows either this label or the list, never both.
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeHelpers::onPrimary());
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

// --- Rows ---

void CheckRowsModel::setRows(QList<Row> rows)
{
    // Every change replaces all rows, so the model is reset instead of reporting single inserts
    // and removals. The swap must stay between the two calls, because views drop their old indexes
    // there.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int CheckRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CheckRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case kSubtitleRole:
        return row.subtitle;
    case Qt::CheckStateRole:
        return row.checked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags CheckRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return Qt::NoItemFlags;
    // There is no setData() here, so the checkable flag alone changes nothing: a tick changes only
    // when a dialog updates its selection and sets new rows.
    return rows_[index.row()].locked ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

// --- Catalogue dialog ---

ServiceBlockCatalogDialog::ServiceBlockCatalogDialog(QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys,
                                                     Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), catalog_(std::move(catalog)), existingKeys_(std::move(existingKeys)), scheduler_(scheduler),
      searchText_(std::make_shared<TextController>())
{
    fitBox(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    search_ = new FieldOutlinedSearch({.controller = searchText_,
                                       .showFilterButton = true,
                                       .onFilter = [this] { toggleFilterRow(); }},
                                      this);
    layout->addWidget(search_);
    // The first call appends the chip row to the layout, so its place here puts the chips between
    // search field and list. Later calls swap the row in place.
    rebuildFilterRow();
    model_ = new CheckRowsModel(this);
    list_ = makeList(model_, this, [this](int row) { toggleRow(row); });
    // List and empty label have the same stretch and only one is visible, so that one fills the
    // remaining height.
    layout->addWidget(list_, 1);
    empty_ = makeEmpty(u"Keine passenden Positionen"_s, this);
    layout->addWidget(empty_, 1);
    connect(searchText_.get(), &TextController::textChanged, this, [this](const QString& text) { setQuery(text); });
    // Needs the model, the list and the empty label, so it comes last.
    refresh();
}

int ServiceBlockCatalogDialog::compareCode(const QString& a, const QString& b)
{
    // "9" and "10" compare as 9 < 10, where plain text order would put "10" first. For "39.12" and
    // "39.13" the first parts tie and 12 < 13 decides, giving -1.
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype shorter = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shorter; ++i) {
        bool ok = false;
        int x = left[i].toInt(&ok);
        if (!ok)
            x = 0;
        int y = right[i].toInt(&ok);
        if (!ok)
            y = 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    // All shared parts were equal, so the shorter code leads: "1" against "1.2" gives -1.
    return left.size() < right.size() ? -1 : 1;
}

QList<HeilpraktikerCatalogEntry> ServiceBlockCatalogDialog::visibleEntries(const QList<HeilpraktikerCatalogEntry>& catalog,
                                                                           const QString& query,
                                                                           const QSet<QString>& typeFilter)
{
    // A query of blanks only becomes empty and filters nothing.
    const QString needle = query.trimmed().toLower();
    QList<HeilpraktikerCatalogEntry> visible;
    for (const HeilpraktikerCatalogEntry& entry : catalog) {
        if (!typeFilter.isEmpty() && !typeFilter.contains(entry.type))
            continue;
        if (!needle.isEmpty() && !entry.name.toLower().contains(needle) && !entry.code.toLower().contains(needle)
            && !entry.type.toLower().contains(needle) && !entry.shortName.value_or(QString()).toLower().contains(needle))
            continue;
        visible.append(entry);
    }
    // The schedule outranks the code: GebüH 39 comes before GOÄ 1.
    const auto rank = [](const HeilpraktikerCatalogEntry& entry) { return entry.type == u"GebüH"_s ? 0 : 1; };
    // Stable, so entries whose schedule rank and code tie keep their catalogue order.
    std::stable_sort(visible.begin(), visible.end(), [&](const auto& a, const auto& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return compareCode(a.code, b.code) < 0;
    });
    return visible;
}

void ServiceBlockCatalogDialog::setQuery(const QString& text)
{
    query_ = text;
    refresh();
}

void ServiceBlockCatalogDialog::setTypeFiltered(const QString& type, bool on)
{
    // Already in the wanted state: return before the chip row is rebuilt for nothing.
    if (on == typeFilter_.contains(type))
        return;
    if (on)
        typeFilter_.insert(type);
    else
        typeFilter_.remove(type);
    rebuildFilterRow();
    refresh();
}

void ServiceBlockCatalogDialog::toggleFilterRow()
{
    // Only the visibility changes. A type filter set before stays in force while the chips are
    // hidden, and the flag tells rebuildFilterRow() how to build the next row.
    filterShown_ = !filterShown_;
    filterRow_->setShown(filterShown_);
}

void ServiceBlockCatalogDialog::rebuildFilterRow()
{
    QList<FilterChipOption> chips;
    for (const QString& type : {u"GebüH"_s, u"GOÄ"_s})
        // The dialog's card is the primary colour, so a chip filled with it would not look chosen.
        chips << FilterChipOption{type, typeFilter_.contains(type), [this, type](bool on) { setTypeFiltered(type, on); },
                                  ThemeHelpers::secondaryColor()};
    // The chips show the filter they were built with, so a changed filter gets a new row, already at its
    // height: only showing and hiding slide.
    auto* next = new FilterChipsBar(filterShown_, std::move(chips), {}, scheduler_, this);
    // The cast holds because the constructor installs a QVBoxLayout before the first call.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // replaceWidget() hands back the old layout item, which the caller must delete. The old row
    // itself remains a child of the dialog, so it is hidden until its deferred deletion.
    if (filterRow_) {
        // The old row may be the sender of the change that led here.
        delete column->replaceWidget(filterRow_, next);
        filterRow_->hide();
        filterRow_->deleteLater();
    } else {
        column->addWidget(next);
    }
    // From here toggleFilterRow() must drive the new row, as the old one is about to be deleted.
    filterRow_ = next;
}

void ServiceBlockCatalogDialog::toggleRow(int row)
{
    // The row is a position in shown_, which is shorter than the catalogue while a search or
    // filter is active.
    if (row < 0 || row >= shown_.size())
        return;
    const QString key = shown_[row].key();
    if (existingKeys_.contains(key))
        return;
    // remove() tells whether the key was there, so one call both unticks and detects that a tick
    // is needed.
    if (!selected_.remove(key))
        selected_.insert(key);
    refresh();
}

QList<HeilpraktikerCatalogEntry> ServiceBlockCatalogDialog::result() const
{
    // Walks the whole catalogue, not shown_: an entry ticked under one search still counts when a
    // later search hides it.
    QList<HeilpraktikerCatalogEntry> chosen;
    for (const HeilpraktikerCatalogEntry& entry : catalog_) {
        if (selected_.contains(entry.key()) && !existingKeys_.contains(entry.key()))
            chosen.append(entry);
    }
    return chosen;
}

void ServiceBlockCatalogDialog::refresh()
{
    shown_ = visibleEntries(catalog_, query_, typeFilter_);
    QList<CheckRowsModel::Row> rows;
    rows.reserve(shown_.size());
    for (const HeilpraktikerCatalogEntry& entry : shown_) {
        // Entries already in the block appear ticked and locked, with a note in place of the
        // maximum price, and never enter selected_.
        const bool existing = existingKeys_.contains(entry.key());
        rows.append({.title = entry.type + u" "_s + entry.code + u" – "_s + entry.name,
                     .subtitle = existing ? u"Bereits im Block"_s : u"Höchstsatz "_s + formatPriceListCents(entry.priceMaxCents),
                     .checked = existing || selected_.contains(entry.key()),
                     .locked = existing});
    }
    model_->setRows(std::move(rows));
    // Exactly one of the two is visible: the list when something matched, the label otherwise.
    list_->setVisible(!shown_.isEmpty());
    empty_->setVisible(shown_.isEmpty());
}

QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> ServiceBlockCatalogDialog::show(
    QWidget* context, QList<HeilpraktikerCatalogEntry> catalog, QSet<QString> existingKeys)
{
    // Created without a parent; the chooser is handed to the dialog frame as its content.
    auto* content = new ServiceBlockCatalogDialog(std::move(catalog), std::move(existingKeys));
    co_return co_await showChooser(context, u"Positionen hinzufügen"_s, content);
}

// --- Block picker ---

ServiceBlockPickerDialog::ServiceBlockPickerDialog(std::vector<HeilpraktikerServiceBlock> blocks, QWidget* parent)
    : QWidget(parent), blocks_(std::move(blocks)), searchText_(std::make_shared<TextController>())
{
    fitBox(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FieldOutlinedSearch({.controller = searchText_}, this));
    model_ = new CheckRowsModel(this);
    list_ = makeList(model_, this, [this](int row) { toggleRow(row); });
    layout->addWidget(list_, 1);
    empty_ = makeEmpty(u"Keine passenden Leistungsblöcke"_s, this);
    layout->addWidget(empty_, 1);
    connect(searchText_.get(), &TextController::textChanged, this, [this](const QString& text) { setQuery(text); });
    refresh();
}

std::vector<HeilpraktikerServiceBlock> ServiceBlockPickerDialog::visibleBlocks(const std::vector<HeilpraktikerServiceBlock>& blocks,
                                                                               const QString& query)
{
    const QString needle = query.trimmed().toLower();
    std::vector<HeilpraktikerServiceBlock> visible;
    for (const HeilpraktikerServiceBlock& block : blocks) {
        // The answer consists of ids, so a block without one could not be returned and is left
        // out.
        if (block.id && (needle.isEmpty() || block.name.toLower().contains(needle)))
            visible.push_back(block);
    }
    // Ignores case by comparing lower-cased names; blocks of equal name keep the order they came
    // in.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto& a, const auto& b) { return a.name.toLower() < b.name.toLower(); });
    return visible;
}

void ServiceBlockPickerDialog::setQuery(const QString& text)
{
    query_ = text;
    refresh();
}

void ServiceBlockPickerDialog::toggleRow(int row)
{
    if (row < 0 || std::size_t(row) >= shown_.size())
        return;
    // visibleBlocks() lets only blocks with an id through, so the fallback 0 is not reached.
    const qint64 id = shown_[std::size_t(row)].id.value_or(0);
    // erase() returns the number removed: 0 means the block was not ticked, so it is ticked now.
    if (!selected_.erase(id))
        selected_.insert(id);
    refresh();
}

std::vector<qint64> ServiceBlockPickerDialog::result() const
{
    // The set is sorted by id, so the order comes from walking blocks_: with blocks 7, 3, 5 and a
    // choice of 3 and 7 the answer is 7, 3.
    std::vector<qint64> chosen;
    for (const HeilpraktikerServiceBlock& block : blocks_) {
        if (block.id && selected_.contains(*block.id))
            chosen.push_back(*block.id);
    }
    return chosen;
}

void ServiceBlockPickerDialog::refresh()
{
    shown_ = visibleBlocks(blocks_, query_);
    // Rows here carry no subtitle and no lock, so every shown block can be ticked and unticked.
    QList<CheckRowsModel::Row> rows;
    for (const HeilpraktikerServiceBlock& block : shown_)
        rows.append({.title = block.name, .checked = selected_.contains(block.id.value_or(0))});
    model_->setRows(std::move(rows));
    list_->setVisible(!shown_.empty());
    empty_->setVisible(shown_.empty());
}

QCoro::Task<std::optional<std::vector<qint64>>> ServiceBlockPickerDialog::show(QWidget* context,
                                                                              std::vector<HeilpraktikerServiceBlock> blocks)
{
    auto* content = new ServiceBlockPickerDialog(std::move(blocks));
    co_return co_await showChooser(context, u"Block übernehmen"_s, content);
}
