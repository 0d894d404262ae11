/*
 * Builds the page for open booking requests and links its table to the view model. Each change
 * signal rebuilds all model rows from the state, together with their expired and processing flags.
 * Row clicks come back from the delegate as row numbers, are resolved to copies of the request,
 * and then open the appointment, confirm it, or ask before declining. The writes run as detached
 * coroutines, and their outcome shows through the view model.
 */
#include "app/ui/office/screens/appointmentrequests/appointment_requests_screen.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointmentrequests/appointment_request_row.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kRequestsIcon{0xE7F4}; // notifications

} // namespace

AppointmentRequestsScreen::AppointmentRequestsScreen(std::shared_ptr<AppointmentRequestsViewModel> viewModel,
                                                     Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"AppointmentRequestsScreen"_s);
    // Gives the view model's toasts this screen as their parent.
    viewModel_->setDialogParent(this);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* subtitle = new QLabel(u"Offene Online-Buchungen bestätigen"_s);
    const TextStyle small = ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7));
    subtitle->setFont(small.font);
    subtitle->setStyleSheet(u"color: %1; background: transparent; padding-bottom: 8px"_s.arg(small.color.name()));
    column->addWidget(subtitle);
    empty_ = emptyListLabel(u"Keine offenen Terminanfragen."_s, u"requests_empty"_s);
    column->addWidget(empty_);

    model_ = new AppointmentRequestsTableModel(this);
    table_ = paintedTableView(u"requests_table"_s, AppointmentRequestRow::kHeight, false);
    table_->setModel(model_);
    // Copies the request out of the model, because the model's pointer is only good until the next
    // refresh, while opening or writing goes on longer. A row that no longer exists gives no
    // value, and the click does nothing.
    auto requestAt = [this](int row) -> std::optional<AppointmentWithDetails> {
        if (const AppointmentWithDetails* request = model_->requestAt(row))
            return *request;
        return std::nullopt;
    };
    // The table is passed as parent because setItemDelegate() does not take ownership.
    table_->setItemDelegate(new AppointmentRequestRow(
        {.onOpen =
             [this, requestAt](int row) {
                 if (const auto request = requestAt(row)) {
                     PageRouteInfo route = AppointmentDetailRoute(
                         {.appointment = std::make_shared<const AppointmentWithDetails>(*request)});
                     // Looked up at the time of the click, so a function set after construction
                     // still takes effect.
                     if (navigate_)
                         navigate_(std::move(route));
                     else
                         navigate(this, std::move(route));
                 }
             },
         .onConfirm =
             [this, requestAt](int row) {
                 // The callback returns void and cannot wait, so the coroutine is detached. It
                 // takes the request by value and does not depend on the table row.
                 if (const auto request = requestAt(row))
                     detach(viewModel_->confirm(*request));
             },
         .onDecline =
             [this, requestAt](int row) {
                 if (const auto request = requestAt(row))
                     detach(confirmDecline(*request));
             }},
        table_));
    // The single column fills the table's width, which puts the painted buttons at its right edge.
    table_->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table_, 1);

    Section::Options section;
    section.title = u"Terminanfragen"_s;
    section.icon = kRequestsIcon;
    auto* host = new QWidget;
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(16, 8, 16, 44);
    hostLayout->addWidget(new Section(inner, section), 1);

    DetailScreen::Options options;
    options.scrollable = false;
    options.scheduler = &scheduler;
    auto* frame = new DetailScreen(u"appointment_requests"_s, u"Terminanfragen"_s, host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &AppointmentRequestsScreen::render);
    // Shows the state that is already there; without this call the page would wait for the next
    // change. It needs the model, table and empty label, so it comes last.
    render();
}

AppointmentRequestsScreen::~AppointmentRequestsScreen()
{
    // Disconnected before dispose(), so a change signal raised there cannot call render() on a
    // screen being destroyed.
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

void AppointmentRequestsScreen::render()
{
    std::vector<AppointmentRequestsTableModel::Row> rows;
    // Expiry is fixed at this moment and does not advance by itself while the page stays open;
    // confirm() in the view model therefore checks it again.
    for (const AppointmentWithDetails& request : viewModel_->state().requests)
        rows.push_back({request, viewModel_->isExpired(request), viewModel_->isProcessing(request)});
    model_->refresh(std::move(rows));
    const bool empty = model_->rowCount() == 0;
    // Exactly one of the label and the table is visible.
    empty_->setVisible(empty);
    table_->setVisible(!empty);
}

QCoro::Task<void> AppointmentRequestsScreen::confirmDecline(AppointmentWithDetails request)
{
    // Keeps the view model alive while the question is open, even if the screen is closed. After
    // the wait only locals are used, never this.
    const std::shared_ptr<AppointmentRequestsViewModel> vm = viewModel_;
    DialogAlert::Options options;
    options.title = u"Terminanfrage ablehnen?"_s;
    options.message = u"Möchtest du die Anfrage wirklich ablehnen?"_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Ablehnen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await DialogAlert::show(this, std::move(options));
    // An empty answer is not equal to true, so it stops here just like a refusal.
    if (answer == true)
        co_await vm->decline(std::move(request));
}
