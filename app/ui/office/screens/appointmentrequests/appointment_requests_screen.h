/*
 * Declares a widget that shares ownership of its view model and keeps plain pointers to the table,
 * model and empty label it creates. The accessors expose these parts, and a navigation function
 * can replace the default way of opening a page.
 */
#pragma once

// "Terminanfragen": the open online bookings, earliest first, each with "Ablehnen" (after a question) and
// "Bestätigen"; a tap elsewhere on a row opens the appointment.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/appointmentrequests/appointment_requests_view_model.h"
#include "platform/time/scheduler.h"

class AppointmentRequestsTableModel;
class DetailScreen;
class QLabel;
class QTableView;

class AppointmentRequestsScreen final : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;

    // The scheduler is passed on by address, so it has to outlive the page frame that receives it.
    explicit AppointmentRequestsScreen(std::shared_ptr<AppointmentRequestsViewModel> viewModel,
                                       Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~AppointmentRequestsScreen() override;

    // An empty function brings back the default navigation.
    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    AppointmentRequestsViewModel& viewModel() const { return *viewModel_; }
    QTableView* table() const { return table_; }
    AppointmentRequestsTableModel* model() const { return model_; }
    QLabel* emptyLabel() const { return empty_; }

private:
    void render();
    QCoro::Task<void> confirmDecline(AppointmentWithDetails request);

    std::shared_ptr<AppointmentRequestsViewModel> viewModel_;
    Navigate navigate_;
    // These three are set in the constructor before the first render(), which uses them without a
    // null check.
    QTableView* table_ = nullptr;
    AppointmentRequestsTableModel* model_ = nullptr;
    QLabel* empty_ = nullptr;
};
