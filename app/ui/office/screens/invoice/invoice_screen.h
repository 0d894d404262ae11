#pragma once

// The "Abrechnung" tab: top tabs over billable prescriptions, the statutory billing, invoices waiting for
// money, closed invoices, incoming bank bookings and the reminder settings. Which tabs show follows the
// window (portrait drops the statutory and settings tabs), the practice's statutory billing and the role's
// settings right; the screen hands the visible kinds to the view model, whose indexes refer to them. Every
// list is a painted table whose columns hide below their minimum window width.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/invoice/invoice_view_model.h"
#include "platform/async/life_guard.h"

class ButtonPrimary;
class InvoiceAutoReminderSettingsTab;
class CatalogueTable;
class QLabel;
class QVBoxLayout;
class SectionFilterRow;
class TabBarBlurredLayout;

class InvoiceScreen final : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;
    // Answers the reason of a payment marked by hand, none when cancelled; the reason dialog by default.
    using AskReason = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

    explicit InvoiceScreen(std::shared_ptr<InvoiceViewModel> viewModel, QWidget* parent = nullptr);
    ~InvoiceScreen() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    void setAskReason(AskReason ask) { askReason_ = std::move(ask); }
    // Builds the body of the statutory billing tab; without one the tab says it is not available.
    void setGkvTabFactory(std::function<QWidget*()> factory);
    // The bodies of the statutory and settings tabs while they are built.
    QWidget* gkvTab() const { return gkvTab_; }
    InvoiceAutoReminderSettingsTab* settingsTab() const { return settingsTab_; }
    // The main navigation, whose leaving marks the lists seen.
    void setMainTabsRouter(MainTabsRouter* router);

    InvoiceViewModel& viewModel() const { return *viewModel_; }
    // The visible tab kinds, in order, and their labels as shown.
    const QList<InvoiceTabKind>& tabKinds() const { return kinds_; }
    QStringList tabLabels() const;
    TabBarBlurredLayout* tabs() const { return tabs_; }
    int shownTabIndex() const;
    // The table of a list tab; null for other kinds or when the tab is not visible.
    CatalogueTable* tableOf(InvoiceTabKind kind) const;
    QString emptyTextOf(InvoiceTabKind kind) const;
    QLabel* bankFetchedLabel() const { return bankFetched_; }
    QLabel* chargebackHint() const { return chargebackText_; }
    // The landscape "Datev-Export" button; null in portrait.
    ButtonPrimary* datevButton() const { return datevButton_; }

    // The hero tag of a shown row of a list tab, as the page it opens carries it; empty without one.
    QString heroTagOf(InvoiceTabKind kind, int row) const;

    // What the rows do.
    void openBillable(int row);
    void openOpenInvoice(int row);
    void openClosedInvoice(int row);
    void openBankTransaction(int row);
    void markPaid(const Invoice& invoice);

    // The visible kinds for a window and the practice's settings.
    static QList<InvoiceTabKind> visibleKinds(bool portrait, bool gkvEnabled, bool canEditSettings);
    static QString labelOf(InvoiceTabKind kind, bool narrow);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        std::vector<PrescriptionWithDetails> billable;
        std::vector<Invoice> open;
        std::vector<Invoice> closed;
        std::vector<BankTransaction> bank;
        int hiddenExported = 0;
        bool hasSearch = false;
    };

    void render();
    void rebuildTabs();
    // The frame of a list tab. Landscape: the search row (with the trailing action) over the filter area
    // and the list. Portrait: the list over the filter area, the footer and a floating toolbar with the
    // search, the actions and help. The widgets of the other orientation are dropped.
    QWidget* buildTabContent(QWidget* body, QWidget* filterArea, std::function<void()> onFilterClick,
                             QWidget* trailingAction, const QList<QWidget*>& portraitActions = {},
                             QWidget* portraitFooter = nullptr);
    QWidget* buildBillableTab();
    QWidget* buildOpenTab();
    QWidget* buildClosedTab();
    QWidget* buildBankTab();
    QString emptyTextFor(InvoiceTabKind kind) const;
    void go(PageRouteInfo route);
    QCoro::Task<void> askAndMarkPaid(Invoice invoice);

    std::shared_ptr<InvoiceViewModel> viewModel_;
    Navigate navigate_;
    std::function<QWidget*()> gkvTabFactory_;
    // Kept across rebuilds of the tab bar, so a form being edited or a loaded list survives a badge change.
    QPointer<QWidget> gkvTab_;
    QPointer<InvoiceAutoReminderSettingsTab> settingsTab_;
    AskReason askReason_;
    QVBoxLayout* frame_ = nullptr;
    TabBarBlurredLayout* tabs_ = nullptr;
    QList<InvoiceTabKind> kinds_;
    QList<std::optional<MainNavBadge>> badges_;
    std::optional<bool> builtNarrow_;
    bool builtPortrait_ = false;
    Shown shown_;
    CatalogueTable* billableTable_ = nullptr;
    CatalogueTable* openTable_ = nullptr;
    CatalogueTable* closedTable_ = nullptr;
    CatalogueTable* bankTable_ = nullptr;
    SectionFilterRow* billableFilter_ = nullptr;
    SectionFilterRow* openFilter_ = nullptr;
    SectionFilterRow* closedFilter_ = nullptr;
    SectionFilterRow* bankFilter_ = nullptr;
    QWidget* chargebackBox_ = nullptr;
    QLabel* chargebackText_ = nullptr;
    QLabel* bankFetched_ = nullptr;
    QWidget* bankFetchedBox_ = nullptr;
    // The landscape button; null upright, where an icon button in the toolbar exports.
    ButtonPrimary* datevButton_ = nullptr;
    QWidget* datevAction_ = nullptr;
    bool rendering_ = false;
    LifeGuard alive_;
};
