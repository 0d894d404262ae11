/*
 * Shows the waitlist as a table inside a detail frame and sends taps on to the editor, the
 * deletion dialog or the appointment planner. A change in the view model leads to a render, which
 * refills the table model, swaps table and empty label, and fits the columns. Navigation goes
 * through one helper, so a replacement handler catches every route opened here.
 */
#include "app/ui/office/screens/waitlist/waitlist_screen.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/waitlist/waitlist_table_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kWaitlistIcon{0xE88B}; // hourglass_empty
// The columns' shares of the width: patient and availability 2, the rest 1 each.
constexpr int kColumnFlex[] = {2, 2, 1, 1, 1};

} // namespace

// The first render runs by hand at the end, since the signal reports only later changes and the
// label and table need their visibility set.
WaitlistScreen::WaitlistScreen(std::shared_ptr<WaitlistViewModel> viewModel, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"WaitlistScreen"_s);
    viewModel_->setDialogParent(this);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    empty_ = emptyListLabel(u"Noch keine Warteeinträge."_s, u"waitlist_empty"_s);
    column->addWidget(empty_);

    model_ = new WaitlistTableModel(this);
    table_ = paintedTableView(u"waitlist_table"_s, 48, true);
    table_->setModel(model_);
    table_->setItemDelegate(new WaitlistRowDelegate(table_));
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row(), index.column()); });
    column->addWidget(table_, 1);

    Section::Options section;
    section.icon = kWaitlistIcon;
    auto* host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    hostLayout->addWidget(new Section(inner, section), 1);

    DetailScreen::Options options;
    options.scrollable = false;
    options.registrationId = u"waitlist"_s;
    options.scheduler = &scheduler;
    options.primary = {u"Warteeintrag erstellen"_s, [this] { openEditor(); }, Symbols::add, {}};
    frame_ = new DetailScreen(u"waitlist"_s, u"Warteliste"_s, host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &WaitlistScreen::render);
    render();
}

// Disconnected before dispose, so a notification raised while disposing cannot call render on a
// screen being torn down. The view model is shared and may outlive the widget.
WaitlistScreen::~WaitlistScreen()
{
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

// The model is refreshed first because its row count decides whether the table or the empty label
// shows.
void WaitlistScreen::render()
{
    model_->refresh(*viewModel_);
    const bool empty = model_->rowCount() == 0;
    empty_->setVisible(empty);
    table_->setVisible(!empty);
    fitColumns();
}

void WaitlistScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

// The shares add up to 7, so a width of 700 gives 200, 200, 100, 100 and 100. Integer division
// rounds down and can leave a few pixels free at the right, never an overflow.
void WaitlistScreen::fitColumns()
{
    const int width = table_->viewport()->width();
    int total = 0;
    for (int flex : kColumnFlex)
        total += flex;
    for (int i = 0; i < WaitlistTableModel::columnCount_; ++i)
        table_->setColumnWidth(i, width * kColumnFlex[i] / total);
}

void WaitlistScreen::tapRow(int row, int column)
{
    const WaitlistEntry* found = model_->entryAt(row);
    if (!found)
        return;
    // Copied because the pointer belongs to the model, and the row must not depend on it once a
    // dialog or another screen is open.
    const WaitlistEntry entry = *found;
    if (column == WaitlistTableModel::editColumn)
        openEditor(entry);
    else if (column == WaitlistTableModel::deleteColumn)
        detach(confirmDelete(entry));
    else
        detach(viewModel_->openTerminplaner(entry));
}

void WaitlistScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

// A new entry needs a patient before it can be saved, so without an entry the patient selection
// opens first.
void WaitlistScreen::openEditor(std::optional<WaitlistEntry> entry)
{
    if (entry)
        go(WaitlistEntryRoute({.entryId = entry->id}));
    else
        go(PatientSelectionRoute({.forWaitlist = true}));
}

// The entry is taken by value, so the coroutine owns its copy while the dialog is open; a
// reference could dangle by then.
QCoro::Task<void> WaitlistScreen::confirmDelete(WaitlistEntry entry)
{
    // This copy of the shared pointer keeps the view model alive across the awaits, and nothing
    // after it touches the screen, which may be closed meanwhile.
    const std::shared_ptr<WaitlistViewModel> vm = viewModel_;
    const bool confirmed = co_await vm->confirmDialog(u"Warteeintrag löschen"_s,
                                                      u"Eintrag wirklich von der Warteliste löschen?"_s, u"Löschen"_s);
    if (!confirmed || !entry.id)
        co_return;
    co_await vm->deleteEntry(*entry.id);
}
