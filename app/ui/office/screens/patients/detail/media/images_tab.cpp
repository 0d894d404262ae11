/*
 * Filters a patient's media by title and kind and shows the outcome as a table, tiles, a progress
 * circle or an empty notice. A new search text, kind, view or set of values leads to rebuild,
 * which filters into shown_ and replaces the body held in content_. Both views report positions
 * within shown_; openShown translates them to positions among all items, while manageShown opens
 * the rename dialog, from which the delete question is reached. Renaming and removing are only
 * passed to the callbacks, so the display changes with the next setValues.
 */
#include "app/ui/office/screens/patients/detail/media/images_tab.h"

#include <algorithm>
#include <utility>

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/patient_images_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/dialogs/dialog_text_input.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace patient_detail {

namespace {

constexpr Symbol kImageSymbol{0xE3F4};
constexpr Symbol kVideoSymbol{0xE04B};
constexpr Symbol kDocumentSymbol{0xE873};
constexpr Symbol kListSymbol{0xE896};
constexpr Symbol kTilesSymbol{0xE9B0};
constexpr Symbol kEmptySymbol{0xE3B6};
constexpr Symbol kDeleteSymbol{0xE872};
// Compared with the width of the table's viewport; below it the date column is hidden.
constexpr int kDateColumnMinWidth = 700;

Symbol symbolOf(MediaKind kind)
{
    return kind == MediaKind::video ? kVideoSymbol : kind == MediaKind::document ? kDocumentSymbol : kImageSymbol;
}

// "Art", "Titel", "Hinzugefügt".
class MediaTableModel final : public QAbstractTableModel {
public:
    explicit MediaTableModel(std::vector<PatientImage> items, QObject* parent) : QAbstractTableModel(parent), items_(std::move(items)) {}

    // Qt asks for the rows under each index too; a flat table has to answer 0 for a valid parent.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(items_.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const PatientImage& item = items_[size_t(index.row())];
        switch (index.column()) {
        case 0: return mediaKindLabel(mediaKindOf(item));
        case 1: return mediaListTitle(item);
        // Converted to local time before the day is taken, as the date can differ: 23:30 UTC on
        // the 1st is already the 2nd at UTC+1.
        case 2: return item.createdAt.toLocal().toQDate().toString(u"dd.MM.yyyy"_s);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList titles{u"Art"_s, u"Titel"_s, u"Hinzugefügt"_s};
        // value() gives an empty string for a section out of range, where operator[] would not be
        // allowed.
        return titles.value(section);
    }

    const PatientImage& item(int row) const { return items_[size_t(row)]; }

private:
    // A copy of the shown items. Row numbers also index ImagesTab's shown_, which works because
    // rebuild replaces the list and the table together.
    std::vector<PatientImage> items_;
};

// The kind's symbol in "Art", text elsewhere, each row a light band 8 apart from the next.
class MediaRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for all cells, so font, pen and render hint must be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Four pixels off the top and bottom turn a 48 high row into a 40 high band; two
        // neighbours' margins make up the gap of 8.
        const QRectF band = QRectF(option.rect).adjusted(0, 4, 0, -4);
        painter->fillRect(band, ThemeHelpers::white(0.08));
        // The cast is unchecked: this delegate works only directly on a MediaTableModel. A sorting
        // or filtering proxy in between would break it.
        const auto* model = static_cast<const MediaTableModel*>(index.model());
        if (index.column() == 0) {
            PracticeIcon::paint(*painter, band, symbolOf(mediaKindOf(model->item(index.row()))), 20, ThemeHelpers::onPrimary());
        } else {
            QFont font = ThemeHelpers::bodyMedium().font;
            painter->setFont(font);
            painter->setPen(ThemeHelpers::onPrimary());
            const QRectF text = band.adjusted(8, 0, -8, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, int(text.width())));
        }
        painter->restore();
    }
};

// The pill of "Ansicht:": the current view's symbol and name; a click switches.
class ViewPill final : public ClickableSurface {
public:
    // The layout makes `text` a child of the pill, but the caller keeps its pointer and sets the
    // wording; the pill itself switches just the symbols.
    ViewPill(QLabel* text, std::function<void()> onClick) : ClickableSurface(std::move(onClick))
    {
        setObjectName(u"MediaViewPill"_s);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(6);
        list_ = new PracticeIcon(kListSymbol, 18, ThemeHelpers::onPrimary());
        tiles_ = new PracticeIcon(kTilesSymbol, 18, ThemeHelpers::onPrimary());
        row->addWidget(list_);
        row->addWidget(tiles_);
        row->addWidget(text);
    }

    void showTiles(bool tiles)
    {
        // Both symbols exist from the start and exactly one is visible, so switching creates no
        // widgets.
        tiles_->setVisible(tiles);
        list_->setVisible(!tiles);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A radius of half the height makes the ends full half circles.
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(path, ThemeHelpers::white(0.16));
    }

private:
    PracticeIcon* list_ = nullptr;
    PracticeIcon* tiles_ = nullptr;
};

// Tapping a row opens its item, a right click manages it.
class MediaTable final : public QTableView {
public:
    std::function<void(int row)> onOpen;
    std::function<void(int row)> onManage;

protected:
    // The base class is not called, so QTableView's own click handling on release, with its
    // clicked signal, does not run. The position is relative to the viewport, as indexAt expects.
    // A release below the last row has no valid index and does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && event->button() == Qt::LeftButton && onOpen)
            onOpen(index.row());
        else if (index.isValid() && event->button() == Qt::RightButton && onManage)
            onManage(index.row());
        event->accept();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        // Whether the date shows is settled first, because the widths depend on it. At a viewport
        // of 860, 800 remain beside the symbol column: 600 for the title and 200 for the date. At
        // 500 the date is hidden and the title takes all 440.
        setColumnHidden(2, viewport()->width() < kDateColumnMinWidth);
        // Clamped, as a viewport narrower than the symbol column would give a negative width.
        const int rest = std::max(0, viewport()->width() - 60);
        setColumnWidth(0, 60);
        const bool dates = !isColumnHidden(2);
        setColumnWidth(1, dates ? rest * 3 / 4 : rest);
        // The date takes what is left instead of its own quarter, so rounding leaves no gap: 803
        // splits into 602 and 201.
        if (dates)
            setColumnWidth(2, rest - rest * 3 / 4);
    }
};

} // namespace

MediaKind mediaKindOf(const PatientImage& item)
{
    // Video is tested first, and whatever is neither video nor document counts as an image.
    return item.isVideo() ? MediaKind::video : item.isDocument() ? MediaKind::document : MediaKind::image;
}

QString mediaKindLabel(MediaKind kind)
{
    switch (kind) {
    case MediaKind::video: return u"Video"_s;
    case MediaKind::document: return u"Dokument"_s;
    case MediaKind::image: break;
    }
    return u"Bild"_s;
}

std::vector<PatientImage> filterMedia(const std::vector<PatientImage>& items, const QString& search,
                                      const std::set<MediaKind>& kinds)
{
    const QString needle = search.trimmed().toLower();
    std::vector<PatientImage> shown;
    // Both tests must pass: with " Knie " and only images selected, a photo titled "Linkes Knie"
    // stays, while a video of that title and an untitled photo drop out.
    for (const PatientImage& item : items) {
        if (!kinds.empty() && !kinds.contains(mediaKindOf(item)))
            continue;
        if (!needle.isEmpty() && !item.title.value_or(QString()).toLower().contains(needle))
            continue;
        shown.push_back(item);
    }
    return shown;
}

QString mediaListTitle(const PatientImage& item)
{
    const QString title = item.title.value_or(QString()).trimmed();
    if (!title.isEmpty())
        return title;
    return mediaKindOf(item) == MediaKind::document ? u"Dokument"_s : u"Ohne Titel"_s;
}

ImagesTab::ImagesTab(ImagesTabCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), search_(std::make_shared<TextController>())
{
    setObjectName(u"ImagesTab"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 80);
    column->setSpacing(16);

    column->addWidget(new FieldOutlinedSearch({.controller = search_}));
    connect(search_.get(), &TextController::textChanged, this, [this] { rebuild(); });

    auto* filters = new QHBoxLayout;
    filters->setSpacing(16);
    const auto chip = [this](const QString& label, MediaKind kind) {
        return FilterChipOption{.label = label, .selected = false, .onSelected = [this, kind](bool on) {
                                    setKindSelected(kind, on);
                                }};
    };
    chips_ = new FilterChipsBar(true, {chip(u"Bilder"_s, MediaKind::image), chip(u"Videos"_s, MediaKind::video),
                                       chip(u"Dokumente"_s, MediaKind::document)});
    filters->addWidget(chips_, 1);
    auto* viewLabel = new TextBodyMedium(u"Ansicht:"_s, TextOptions{.color = ThemeHelpers::onPrimary()});
    filters->addWidget(viewLabel, 0, Qt::AlignTop);
    viewText_ = new QLabel;
    viewText_->setStyleSheet(u"color: %1;"_s.arg(ThemeHelpers::onPrimary().name()));
    // Kept as a plain QWidget pointer in the class, since ViewPill is known only in this source
    // file; rebuild casts it back.
    viewPill_ = new ViewPill(viewText_, [this] { setTileView(!tiles_); });
    filters->addWidget(viewPill_, 0, Qt::AlignTop);
    column->addLayout(filters);

    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body_, 1);
    // Comes last because rebuild uses body_, viewText_ and viewPill_. With values_ still at its
    // defaults, the empty notice shows until setValues brings items.
    rebuild();
}

ImagesTab::~ImagesTab() = default;

namespace {

// What the tab shows of the values; the same key builds nothing anew.
QString valuesKey(const ImagesTabValues& values)
{
    // Patient 7, neither loading nor uploading, begins "7|00", and each item adds
    // "|id:title:url:type". The items' order is part of the key, so a mere reordering also
    // rebuilds.
    QString key = QString::number(values.patientId.value_or(-1)) + u'|' + QString::number(values.isLoading)
                  + QString::number(values.isUploading);
    for (const PatientImage& item : values.images)
        key += u'|' + QString::number(item.id.value_or(0)) + u':' + item.title.value_or(QString()) + u':'
               + item.imageUrl.value_or(QString()) + u':' + item.mediaType;
    return key;
}

} // namespace

void ImagesTab::setValues(ImagesTabValues values)
{
    QString key = valuesKey(values);
    // Skipping equal values keeps the current body, and with it the table's scroll position, when
    // the same data arrives again. valuesKey_ starts empty and a built key never is, so the first
    // call gets through.
    if (content_ && key == valuesKey_)
        return;
    valuesKey_ = std::move(key);
    values_ = std::move(values);
    rebuild();
}

// Selecting a kind twice changes nothing in the set. Once the last kind is removed the set is
// empty, which filterMedia takes as no restriction.
void ImagesTab::setKindSelected(MediaKind kind, bool selected)
{
    if (selected)
        kinds_.insert(kind);
    else
        kinds_.erase(kind);
    rebuild();
}

void ImagesTab::setTileView(bool tiles)
{
    tiles_ = tiles;
    rebuild();
}

QString ImagesTab::viewLabel() const
{
    return tiles_ ? u"Kacheln"_s : u"Liste"_s;
}

QString ImagesTab::viewToolTip() const
{
    return tiles_ ? u"Zur Listenansicht wechseln"_s : u"Zur Kachelansicht wechseln"_s;
}

QString ImagesTab::emptyText() const
{
    return emptyText_;
}

QTableView* ImagesTab::table() const
{
    return table_;
}

// Everything below depends on shown_, so filtering comes first. Exactly one of four bodies is then
// built, and each branch has to set content_, or the next call could not remove the old body.
void ImagesTab::rebuild()
{
    shown_ = filterMedia(values_.images, search_->text(), kinds_);
    viewText_->setText(viewLabel());
    viewPill_->setToolTip(viewToolTip());
    static_cast<ViewPill*>(viewPill_)->showTiles(tiles_);

    // The old body may be the very widget whose click led here, for instance when the open
    // callback supplies new values. It therefore leaves the layout and is hidden now, but is
    // deleted later.
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // Both point into the body just discarded; only the branch that builds a table or tiles sets
    // its own again.
    table_ = nullptr;
    section_ = nullptr;
    emptyText_.clear();
    // Progress shows only while there is nothing to display; during a reload, items that pass the
    // filter stay visible.
    if (values_.isLoading && shown_.empty()) {
        content_ = new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32);
        body_->addWidget(content_, 0, Qt::AlignHCenter | Qt::AlignTop);
        return;
    }
    if (shown_.empty()) {
        emptyText_ = u"Keine Medien gefunden."_s;
        content_ = new TextEmptyListOnPrimary(emptyText_, kEmptySymbol);
        body_->addWidget(content_, 0, Qt::AlignTop);
        return;
    }
    if (!tiles_) {
        auto* table = new MediaTable;
        table->setObjectName(u"MediaTable"_s);
        table->setShowGrid(false);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setFocusPolicy(Qt::NoFocus);
        table->setFrameShape(QFrame::NoFrame);
        // No horizontal scrolling is needed, as MediaTable fits its columns to the viewport on
        // each resize.
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(48);
        table->horizontalHeader()->setHighlightSections(false);
        table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setStyleSheet(u"QTableView { background: transparent; border: none; color: %1; }"
                             "QHeaderView { background: transparent; border: none; }"
                             "QHeaderView::section { background: transparent; border: none; color: %1; padding: 8px; }"_s
                                 .arg(ThemeHelpers::onPrimary().name()));
        // A view does not own its model or delegate. With the table as parent, both go when it is
        // deleted, so rebuilding leaves none behind.
        table->setModel(new MediaTableModel(shown_, table));
        table->setItemDelegate(new MediaRowDelegate(table));
        table->onOpen = [this](int row) { openShown(row); };
        table->onManage = [this](int row) { manageShown(row); };
        table_ = table;
        content_ = table;
        // The table scrolls by itself and takes all the remaining height; the other bodies keep
        // their own height at the top.
        body_->addWidget(content_, 1);
        return;
    }
    section_ = new PatientImagesSection(values_.patientId, shown_, values_.isLoading, values_.isUploading,
                                        [this](int index) { openShown(index); });
    // The section may have no grid, in which case there is nothing to attach the manage handler
    // to.
    if (PatientImageGrid* grid = section_->grid())
        grid->setOnManage([this](int index) { manageShown(index); });
    content_ = section_;
    body_->addWidget(content_, 0, Qt::AlignTop);
}

void ImagesTab::openShown(int shownIndex)
{
    if (shownIndex < 0 || shownIndex >= int(shown_.size()) || !callbacks_.open)
        return;
    // Copied, since the callback may lead to setValues, and the rebuild would replace shown_ while
    // the item is still in use.
    const PatientImage item = shown_[size_t(shownIndex)];
    int index = 0;
    // The callback wants the place among all items, not among the filtered ones: if the filter
    // leaves the items at 2 and 5, a tap on position 1 reports 5. Ids are compared, and as shown_
    // is filtered from this same list, a match is found.
    for (int i = 0; i < int(values_.images.size()); ++i) {
        if (values_.images[size_t(i)].id == item.id) {
            index = i;
            break;
        }
    }
    callbacks_.open(item, index);
}

void ImagesTab::manageShown(int shownIndex)
{
    // A reference into shown_ is enough here, because renameItem copies the item into its handlers
    // before it returns.
    if (shownIndex >= 0 && shownIndex < int(shown_.size()))
        renameItem(shown_[size_t(shownIndex)], true);
}

void ImagesTab::renameItem(const PatientImage& item, bool manage)
{
    DialogTextInput::Options options;
    options.title = mediaKindLabel(mediaKindOf(item));
    options.initialText = item.title.value_or(QString());
    // The dialog can stay open after the tab is gone or its list has changed. The handlers
    // therefore hold their own copy of the item and touch `this` only once the QPointer shows that
    // the tab still exists.
    options.onSave = [this, item, alive = QPointer<ImagesTab>(this)](const QString& title) {
        if (alive && callbacks_.rename)
            callbacks_.rename(item, title);
    };
    if (manage)
        options.extraAction = DialogAlertContent::Action{
            .label = u"Löschen"_s, .icon = kDeleteSymbol, .onPressed = [this, item, alive = QPointer<ImagesTab>(this)] {
                if (alive)
                    confirmDelete(item);
            }};
    // The dialog runs on its own and this function returns at once; the outcome arrives through
    // the handlers above.
    detach(DialogTextInput::show(this, std::move(options)));
}

void ImagesTab::confirmDelete(const PatientImage& item)
{
    const QPointer<ImagesTab> self(this);
    // Tab and item are passed as parameters, not captured: a coroutine copies its parameters into
    // its frame, whereas captures live in the lambda object, which is gone at the end of this
    // statement while the question is still open.
    detach([](QPointer<ImagesTab> self, PatientImage item) -> QCoro::Task<void> {
        DialogAlert::Options options;
        options.title = u"Wirklich löschen?"_s;
        options.message = u"Die Datei wird endgültig aus der Akte entfernt."_s;
        options.maxWidth = 380;
        options.primaryLabel = u"Löschen"_s;
        options.cancelLabel = u"Abbrechen"_s;
        options.destructive = true;
        QCoro::Task<std::optional<bool>> asking = DialogAlert::show(self.data(), std::move(options));
        const std::optional<bool> answer = co_await asking;
        // The tab may have been destroyed during the wait, so `self` is tested again. An empty
        // answer counts like a false one: nothing is removed unless the answer is true.
        if (self && answer == true && self->callbacks_.remove)
            self->callbacks_.remove(item);
    }(self, item));
}

} // namespace patient_detail
