#pragma once

// The page of one incoming bank booking: its status pill, the hints (status, difference to the assigned
// invoice, sender against recipient), the booking's texts and dates and the assigned invoice, in a
// masonry grid of at most two columns; "Rechnung zuweisen" opens the open invoices, "Als sonstige
// Einnahme" files it aside after a question.
//
// Decided: as on the invoice page, the kit's detail frame takes its bottom-bar buttons when it is made,
// so the frame is made anew on each change, coalesced to one rebuild per turn of the event loop.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_view_model.h"
#include "app/ui/shared/views/layout/next_turn_render.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class MasonryGrid;
class QVBoxLayout;

class BankTransactionDetailScreen final : public QWidget {
    Q_OBJECT
public:
    struct Prompts {
        // The other-income question; true on "Markieren".
        std::function<QCoro::Task<bool>(QWidget* context)> confirmOtherOutput;
        // Shows the assignment dialog with the content the screen builds; completes when it closes.
        std::function<QCoro::Task<void>(QWidget* context, std::function<QWidget*()> content)> openAssign;
    };
    using Navigate = std::function<void(PageRouteInfo)>;

    explicit BankTransactionDetailScreen(std::shared_ptr<BankTransactionDetailViewModel> viewModel, QWidget* parent = nullptr);
    ~BankTransactionDetailScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    void setClosePage(std::function<void()> close) { closePage_ = std::move(close); }
    void setPrompts(Prompts prompts);

    BankTransactionDetailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    MasonryGrid* grid() const { return grid_; }
    QStringList sectionTitles() const { return titles_; }
    // The bottom bar's labels, secondary before primary.
    QStringList actionLabels() const { return actionLabels_; }
    // The texts of the hint rows, with whether each is a warning.
    QList<std::pair<QString, bool>> hintRows() const { return hints_; }

    void openAssignInvoice();
    QCoro::Task<void> assignInvoice(Invoice invoice);
    QCoro::Task<void> markAsOtherOutput();
    // The table of the assignment dialog over the filtered open invoices.
    QWidget* openInvoiceTable();

private:
    void render();
    QWidget* titleWidget();
    QWidget* statusHintSection();
    QWidget* transactionSection();
    QWidget* periodSection();
    QWidget* assignedInvoiceSection();
    void closePage();
    void go(PageRouteInfo route);

    std::shared_ptr<BankTransactionDetailViewModel> viewModel_;
    Navigate navigate_;
    std::function<void()> closePage_;
    Prompts prompts_;
    QVBoxLayout* layout_ = nullptr;
    DetailScreen* frame_ = nullptr;
    MasonryGrid* grid_ = nullptr;
    QStringList titles_;
    QStringList actionLabels_;
    QList<std::pair<QString, bool>> hints_;
    NextTurnRender nextRender_{this, [this] { render(); }};
    LifeGuard alive_;
};
