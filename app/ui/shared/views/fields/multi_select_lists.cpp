/*
 * Builds tiles with a check box and a label, and sends clicks on either to toggle() by item
 * position. Neither list stores what is ticked: isChecked_ is asked while tiles are built and
 * again after onToggle_ has reported a change. The searchable list then rebuilds its tiles from
 * the query, while the plain list keeps its tiles and updates one box.
 */
#include "app/ui/shared/views/fields/multi_select_lists.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// A row that reports a click anywhere on it.
class TapRow final : public ClickableSurface {
public:
    explicit TapRow(std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

};

} // namespace

MultiSelectSearchList::MultiSelectSearchList(QStringList labels, std::optional<QList<QStringList>> searchTerms,
                                             std::function<bool(int)> isChecked, std::function<void(int, bool)> onToggle,
                                             QWidget* parent)
    : QWidget(parent), labels_(std::move(labels)), searchTerms_(std::move(searchTerms)), isChecked_(std::move(isChecked)),
      onToggle_(std::move(onToggle)), searchText_(std::make_shared<TextController>())
{
    setObjectName(QStringLiteral("MultiSelectSearchList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    search_ = new FieldOutlinedSearch({.controller = searchText_});
    column->addWidget(search_);
    area_ = new QWidget;
    auto* areaLayout = new QVBoxLayout(area_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area_);
    connect(searchText_.get(), &TextController::textChanged, this, [this](const QString& text) { setQuery(text); });
    // The first build comes last because it needs area_ and its layout, and it already calls
    // isChecked_.
    rebuild();
}

void MultiSelectSearchList::setQuery(const QString& text)
{
    const QString query = text.trimmed().toLower();
    // Compared after trimming and lower-casing, so going from "ab" to "Ab " keeps the present
    // tiles instead of building them again.
    if (query == query_)
        return;
    query_ = query;
    rebuild();
}

QList<CheckboxDefault*> MultiSelectSearchList::checkBoxes() const
{
    return list_ ? list_->findChildren<CheckboxDefault*>() : QList<CheckboxDefault*>();
}

void MultiSelectSearchList::toggle(int position)
{
    if (onToggle_)
        onToggle_(position, !isChecked_(position));
    // The new tiles read their state from isChecked_, so they show what the owner actually stored.
    rebuild();
}

void MultiSelectSearchList::rebuild()
{
    shown_.clear();
    // An item matches by its label or, failing that, by one of its search terms. The terms may
    // cover fewer items than there are labels; positions past their end are matched by label
    // alone. query_ is already lower case, so just the other side is converted.
    for (int i = 0; i < labels_.size(); ++i) {
        bool match = query_.isEmpty() || labels_[i].toLower().contains(query_);
        if (!match && searchTerms_ && i < searchTerms_->size()) {
            for (const QString& term : (*searchTerms_)[i]) {
                if (term.toLower().contains(query_)) {
                    match = true;
                    break;
                }
            }
        }
        if (match)
            shown_.append(i);
    }
    // A rebuild can start from a click inside this very list, so the old list is hidden at once
    // and deleted later, when that click has been handled.
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    if (shown_.isEmpty()) {
        list_ = new QWidget;
        auto* layout = new QVBoxLayout(list_);
        layout->setContentsMargins(0, 16, 0, 16);
        layout->addWidget(new TextBodyMedium(QStringLiteral("Keine Treffer.")));
    } else {
        auto* tiles = new QWidget;
        auto* layout = new QVBoxLayout(tiles);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(0);
        // The callbacks capture the position in labels_, not the tile's place on screen: if the
        // query leaves items 2 and 5, the first tile toggles item 2.
        for (const int position : shown_) {
            auto* tile = new TapRow([this, position] { toggle(position); });
            auto* row = new QHBoxLayout(tile);
            row->setContentsMargins(0, 4, 0, 4);
            row->setSpacing(12);
            // The value the box reports is ignored; toggle() works out the new state from
            // isChecked_, the same for box and tile.
            row->addWidget(new CheckboxDefault(isChecked_(position), [this, position](bool) { toggle(position); }));
            row->addWidget(new TextBodyLarge(labels_[position]), 1);
            layout->addWidget(tile);
        }
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(tiles);
        tiles->setAutoFillBackground(false);
        // The list is as high as its tiles up to the limit: 120 of content gives 120, 500 gives
        // 360 and scrolls.
        scroll->setFixedHeight(std::min(kMaxListHeight, tiles->sizeHint().height()));
        list_ = scroll;
    }
    area_->layout()->addWidget(list_);
}

MultiSelectCheckList::MultiSelectCheckList(QStringList labels, std::function<bool(int)> isChecked,
                                           std::function<void(int, bool)> onToggle, QWidget* parent)
    : QWidget(parent), isChecked_(std::move(isChecked)), onToggle_(std::move(onToggle))
{
    setObjectName(QStringLiteral("MultiSelectCheckList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* tile = new TapRow([this, i] { toggle(i); });
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 4, 16, 4);
        row->setSpacing(12);
        // Boxes are appended in item order, so an index in boxes_ is also the item's position,
        // which toggle() relies on.
        auto* box = new CheckboxDefault(isChecked_(i), [this, i](bool) { toggle(i); });
        box->setColors(ThemeHelpers::primaryColor(), ThemeHelpers::onPrimary());
        boxes_.append(box);
        row->addWidget(box);
        row->addWidget(new TextBodyLarge(labels[i], {.maxLines = 2, .dark = true}), 1);
        column->addWidget(tile);
    }
}

void MultiSelectCheckList::toggle(int position)
{
    const bool next = !isChecked_(position);
    // The owner hears first, then the list changes.
    if (onToggle_)
        onToggle_(position, next);
    // The box takes the answer given after the report rather than `next`, so an owner that refuses
    // the change keeps the old tick.
    if (position >= 0 && position < boxes_.size())
        boxes_[position]->setValue(isChecked_(position));
}
