#pragma once

// The page of one invoice: title with its status pill, the five actions in the bottom bar, and the tiles
// (hints, payment reconciliation, invoice data, patient, positions, timeline, linked bookings,
// administration) in a masonry grid. The screen decides nothing: it renders the view model and runs the
// dialogs of the flows (assign a booking, mark paid, send again, unassign, refund, cancel).
//
// Decided: the kit's detail frame takes its bottom-bar buttons when it is made, and the buttons' labels and
// enablement follow the view model, so the frame with its tiles is made anew on each change, coalesced to
// one rebuild per turn of the event loop (a button's own click is never pulled from under it). The page is
// small (eight tiles), and the booking tables are painted lists.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_view_model.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/change_notifier.h"

class DetailScreen;
class MasonryGrid;
class QVBoxLayout;

class InvoiceDetailScreen final : public QWidget {
    Q_OBJECT
public:
    enum class PartialChoice { assignAndNotify, assignOnly, cancel };
    // The dialogs the flows ask; the kit's dialogs by default, recorded in tests.
    struct Prompts {
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> askReason;
        std::function<QCoro::Task<bool>(QWidget* context, DialogAlert::Options options)> confirm;
        std::function<QCoro::Task<PartialChoice>(QWidget* context, QString message)> askPartial;
        // Shows the assignment dialog with the content the screen builds; completes when it closes.
        std::function<QCoro::Task<void>(QWidget* context, std::function<QWidget*()> content)> openAssign;
    };
    using Navigate = std::function<void(PageRouteInfo)>;

    static constexpr int kNarrowBelow = 625;

    // `messagingEnabled` may be null (then messaging counts as enabled); it must outlive the screen.
    InvoiceDetailScreen(std::shared_ptr<InvoiceDetailViewModel> viewModel, ValueNotifier<bool>* messagingEnabled,
                        QWidget* parent = nullptr);
    ~InvoiceDetailScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    void setClosePage(std::function<void()> close) { closePage_ = std::move(close); }
    void setPrompts(Prompts prompts);

    InvoiceDetailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    MasonryGrid* grid() const { return grid_; }
    // The titles of the tiles shown, in order.
    QStringList tileTitles() const;
    // The bottom bar's labels as they read now, left to right.
    QStringList actionLabels() const;
    QString pageTitle() const;

    // Rebuilds now (the screen otherwise rebuilds once per turn of the event loop after a change).
    void render();

    // The flows.
    void openAssignTransaction();
    QCoro::Task<void> assignBankTransaction(BankTransaction transaction);
    QCoro::Task<void> markAsPaidManually();
    QCoro::Task<void> confirmSendInvoice();
    QCoro::Task<void> confirmUnassign(BankTransaction transaction);
    QCoro::Task<void> confirmRefund();
    QCoro::Task<void> confirmCancellation();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Asks the question; true only on its confirm button while the screen still lives.
    QCoro::Task<bool> confirmed(DialogAlert::Options options);
    QWidget* buildTitleWidget();
    QWidget* hintsSection();
    QWidget* amountReconciliationSection();
    QWidget* invoiceInfoSection();
    QWidget* patientSection();
    QWidget* positionsSection();
    QWidget* timelineSection();
    QWidget* linkedTransactionsSection();
    QWidget* adminSection();
    // The booking table over `rows`; remove buttons on hand-assigned rows when asked.
    QWidget* bankTransactionTable(std::vector<BankTransaction> rows, std::function<void(const BankTransaction&)> onTap,
                                  bool withRemove);
    void go(PageRouteInfo route);
    void closePage();
    bool messagingEnabled() const;

    std::shared_ptr<InvoiceDetailViewModel> viewModel_;
    ValueNotifier<bool>* messagingEnabled_;
    Subscription messagingListener_;
    Navigate navigate_;
    std::function<void()> closePage_;
    Prompts prompts_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<DetailScreen> frame_;
    QPointer<MasonryGrid> grid_;
    QStringList tileTitles_;
    QStringList actionLabels_;
    NextTurnRender nextRender_{this, [this] { render(); }};
    // Callbacks and awaited flows check this instead of a pointer to the screen itself.
    LifeGuard alive_;
    std::optional<bool> builtNarrow_;
};
