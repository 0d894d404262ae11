/*
 * Shows the rooms as a two-column table and turns clicks into dialogs whose answers go to the view
 * model. Data flows one way: the view model's changed signal runs render(), which copies the room
 * list into the table model and swaps the table with the empty label. Dialog results don't touch
 * the table; a new, renamed or deleted room appears once the view model's list changes. The dialog
 * coroutines hold the view model themselves, because the screen can be gone when a dialog answers.
 */
#include "app/ui/office/screens/rooms/rooms_screen.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui/office/screens/rooms/room_name_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kRoomDeleteIcon{0xE872};
constexpr Symbol kRoomsIcon{0xE88A}; // home

class RoomRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the cell by itself without calling the base class, so the style's selection and hover
    // looks don't come from here. Painter changes are undone by restore(), since the view shares
    // one painter across cells.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const TextStyle body = ThemeHelpers::bodyMediumOnPrimary();
        painter->setPen(body.color);
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        if (index.column() == 0) {
            painter->setFont(body.font);
            // Eliding to the inset width keeps a long name from running into the delete column.
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        } else {
            painter->setFont(ThemeHelpers::symbolFont(kRoomDeleteIcon.style, 20));
            painter->drawText(r, Qt::AlignCenter, QString::fromUcs4(&kRoomDeleteIcon.codePoint, 1));
        }
        painter->setPen(ThemeHelpers::withAlpha(body.color, 40));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

void RoomsTableModel::refresh(std::vector<Room> rooms)
{
    beginResetModel();
    rooms_ = std::move(rooms);
    endResetModel();
}

// Null for a row outside the list, such as the -1 of an invalid index. The pointer goes into
// rooms_ and dangles after the next refresh(), so callers copy the room before anything
// asynchronous.
const Room* RoomsTableModel::roomAt(int row) const
{
    return row >= 0 && row < int(rooms_.size()) ? &rooms_[std::size_t(row)] : nullptr;
}

int RoomsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rooms_.size());
}

int RoomsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RoomsTableModel::data(const QModelIndex& index, int role) const
{
    const Room* room = roomAt(index.row());
    if (!room)
        return {};
    if (role == Qt::DisplayRole && index.column() == 0)
        return room->name;
    // Column 1 has no display text: the delegate draws the icon, and this tooltip is its wording.
    if (role == Qt::ToolTipRole && index.column() == 1)
        return u"Löschen"_s;
    return {};
}

QVariant RoomsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? u"Name"_s : QString();
    return {};
}

RoomsScreen::RoomsScreen(std::shared_ptr<RoomsViewModel> viewModel, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"RoomsScreen"_s);
    viewModel_->setDialogParent(this);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    empty_ = emptyListLabel(u"Noch keine Räume vorhanden."_s, u"rooms_empty"_s);
    column->addWidget(empty_);

    model_ = new RoomsTableModel(this);
    table_ = paintedTableView(u"rooms_table"_s, 44, true);
    table_->setModel(model_);
    table_->setItemDelegate(new RoomRowDelegate(table_));
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(1, 56);
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        const Room* room = model_->roomAt(index.row());
        if (!room)
            return;
        // The room is copied into the coroutine's parameter, so a list refresh while the dialog is
        // open can't invalidate it.
        if (index.column() == 1)
            detach(showDeleteDialog(*room));
        else
            detach(showAddOrRenameDialog(*room));
    });
    column->addWidget(table_, 1);

    Section::Options section;
    section.title = u"Räume"_s;
    section.icon = kRoomsIcon;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(new Section(inner, section), 1);
    add_ = new ButtonPrimary(u"Raum erstellen"_s,
                             {.onPressed = [this] { detach(showAddOrRenameDialog()); }, .alignEnd = true, .icon = Symbols::add},
                             scheduler);
    layout->addWidget(add_, 0, Qt::AlignRight);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &RoomsScreen::render);
    // The list may have arrived before the connection was made, so the first state is drawn by
    // hand.
    render();
}

// Disconnects before disposing, so that a change signalled during disposal can't call render() on
// a half-destroyed screen. A dialog coroutine may still keep the view model alive after this.
RoomsScreen::~RoomsScreen()
{
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

void RoomsScreen::render()
{
    model_->refresh(viewModel_->state().rooms);
    const bool empty = model_->rowCount() == 0;
    empty_->setVisible(empty);
    table_->setVisible(!empty);
}

// Without a room it creates, with one it renames. Blank text isn't filtered here; the view model
// trims it and drops an empty name. After the await the screen isn't touched again, just the local
// vm.
QCoro::Task<void> RoomsScreen::showAddOrRenameDialog(std::optional<Room> room)
{
    const std::shared_ptr<RoomsViewModel> vm = viewModel_;
    const std::optional<QString> name = co_await RoomNameDialog::show(this, room);
    if (!name)
        co_return;
    if (room)
        co_await vm->renameRoom(*room, *name);
    else
        co_await vm->addRoom(*name);
}

QCoro::Task<void> RoomsScreen::showDeleteDialog(Room room)
{
    const std::shared_ptr<RoomsViewModel> vm = viewModel_;
    DialogAlert::Options options;
    options.title = u"Raum löschen"_s;
    options.message = u"Möchtest du den Raum \""_s + room.name
                    + u"\" wirklich löschen?\nBestehende Termine verlieren ihre Raum-Zuweisung."_s;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await DialogAlert::show(this, std::move(options));
    // Only an explicit yes deletes: a dialog closed without an answer gives no value, which
    // doesn't equal true.
    if (answer == true)
        co_await vm->deleteRoom(std::move(room));
}
