#pragma once

// The invoice tab: billable prescriptions, invoices waiting for money, closed invoices and incoming bank
// bookings, kept current from nine live sources, with the seen marks, the tab badges, the statutory
// counters and the three actions (mark paid by hand, close without invoice, accountant export).
//
// Decided: the rules live as free functions in invoice_worklists.h over the data held here; each source
// replaces its part of that data and re-files what depends on it. The statutory recount waits 400 ms on the
// scheduler after the first change of a burst, so a burst of changes costs one count. Collaborators that
// reach the backend or a dialog come in as functions, so the view model never includes a widget header and
// tests hand in fakes.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/data/billing/gkv/gkv_billable_prescription.h"
#include "app/data/billing/invoice_seen_state_service.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/invoice_item.h"
#include "app/data/services/access/office_permissions.h"
#include "app/ui/office/navigation/main_tabs_router.h"
#include "app/ui/office/screens/invoice/invoice_worklists.h"
#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/main/shared_rows.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class QDebug;
struct AutoReminderSettingsUpdate;
struct DatevNumbersUpdate;

// Whether two invoice lists have, place by place, the same ids (all the id index reads) and with them the same
// totals (all the bank count reads).
struct SameInvoiceKeys {
    bool ids = true;
    bool totals = true;
};

enum class InvoiceTabKind { abrechenbar, gkv, warten, abgeschlossen, kontoeingaenge, einstellungen };
// "InvoiceTabKind.abrechenbar".
QString toString(InvoiceTabKind kind);
// The six kinds in their order.
const QList<InvoiceTabKind>& allInvoiceTabKinds();

struct InvoiceState {
    bool isLoading = false;
    std::optional<Office> office;
    int selectedTabIndex = 0;
    bool showExportedInvoices = false;
    bool showPaidSectionFilter = false;
    bool isExportingDatev = false;
    // Shared between the state copies: a write copies a list only when it makes a new one. The invoice
    // lists pick their rows from the invoices the view model holds.
    SharedRows<PrescriptionWithDetails> completedPrescriptions;
    PickedRows<Invoice> openInvoices;
    PickedRows<Invoice> paidInvoices;
    SharedRows<BankTransaction> bankTransactions;
    std::optional<QString> completedSortCol;
    bool completedSortAsc = false;
    std::optional<QString> openSortCol;
    bool openSortAsc = false;
    std::optional<QString> paidSortCol;
    bool paidSortAsc = false;
    std::optional<QString> bankSortCol;
    bool bankSortAsc = false;
    bool showBankTransactionStatusFilter = false;
    QSet<QString> selectedBankTransactionStatuses{QStringLiteral("unmatched")};
    bool showAbrechenbarSectionFilter = false;
    bool showWaitingPaymentSectionFilter = false;
    QSet<QString> selectedBillableReasons;
    QSet<QString> selectedInvoiceStatuses;
    // Bumped with every new list, so two states with equally long lists of newer rows differ.
    qint64 revision = 0;

    // Lists compare by their row ids in order, plus the revision.
    bool operator==(const InvoiceState& other) const;
    // "InvoiceState(isLoading: false, office: …, …)": every field as name, colon and value, lists by size.
    QString toString() const;
};

QDebug operator<<(QDebug debug, const InvoiceState& state);

class InvoiceViewModel final : public StateViewModel<InvoiceState> {
    Q_OBJECT
public:
    struct BankSyncState {
        std::optional<QString> lastFetchedAt;
        std::optional<QString> lastError;
    };
    struct Dependencies {
        Stream<std::vector<PrescriptionWithDetails>> prescriptions = reactive_detail::endedStream<std::vector<PrescriptionWithDetails>>();
        // Any change of the appointments (their row count): the billable prescriptions are counted again.
        Stream<qint64> appointmentChanges = reactive_detail::endedStream<qint64>();
        Stream<std::vector<Invoice>> invoices = reactive_detail::endedStream<std::vector<Invoice>>();
        Stream<std::vector<Patient>> patients = reactive_detail::endedStream<std::vector<Patient>>(); // deleted ones included
        Stream<std::vector<BankTransaction>> bankTransactions = reactive_detail::endedStream<std::vector<BankTransaction>>();
        Stream<std::vector<SentEmail>> sentEmails = reactive_detail::endedStream<std::vector<SentEmail>>();
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();
        Stream<InvoiceSeenStateSnapshot> seenState = reactive_detail::endedStream<InvoiceSeenStateSnapshot>();
        Stream<OfficePermissions> permissions = reactive_detail::endedStream<OfficePermissions>();
        std::shared_ptr<ToastService> toasts;
        // The practice's row of "bank_sync_state" (none without one).
        std::function<QCoro::Task<std::optional<BankSyncState>>(qint64 officeId)> loadBankSyncState;
        std::function<QCoro::Task<std::vector<GkvBillablePrescription>>()> computeGkvBillable;
        std::function<QCoro::Task<void>(QList<qint64> completedIds, QList<qint64> staleIds)> markAbrechenbarSeen;
        std::function<QCoro::Task<void>(QList<qint64> ids)> markOpenInvoicesSeen;
        std::function<QCoro::Task<void>(QList<qint64> ids)> markPaidInvoicesSeen;
        // A server function of the backend.
        std::function<QCoro::Task<FunctionResponse>(QString name, Row body)> invoke;
        std::function<QCoro::Task<bool>(Prescription prescription)> updatePrescription;
        std::function<QCoro::Task<bool>(qint64 invoiceId, Row fields)> updateInvoiceFields;
        std::function<QCoro::Task<std::vector<InvoiceItem>>(qint64 invoiceId)> invoiceItems;
        // The accountant file: true when saved, false when the dialog was cancelled.
        std::function<QCoro::Task<bool>(QString title, QString suggestedName, QStringList extensions, QByteArray bytes)>
            saveFile;
        // Shows the close-without-invoice question with the patient's name; true on "Abschließen".
        std::function<QCoro::Task<bool>(QString patientName)> confirmCloseWithoutInvoice;
        // The practice's reminder columns; false when nothing was stored.
        std::function<QCoro::Task<bool>(AutoReminderSettingsUpdate settings)> updateAutoReminderSettings;
        std::function<QCoro::Task<bool>(DatevNumbersUpdate numbers)> updateDatevNumbers;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    explicit InvoiceViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~InvoiceViewModel() override;

    // The close-without-invoice question needs the screen to show over.
    void setConfirmCloseWithoutInvoice(std::function<QCoro::Task<bool>(QString patientName)> ask)
    {
        dependencies_.confirmCloseWithoutInvoice = std::move(ask);
    }
    const std::shared_ptr<TextController>& searchController() const { return searchController_; }
    const InvoiceWorklistData& data() const { return data_; }
    DateTime now() const;
    // Where the screen's own waits (the background fade) run, so they follow the same time as the lists.
    Scheduler& scheduler() const { return *dependencies_.scheduler; }

    bool canEditSettings() const { return canEditSettings_; }
    std::optional<DateTime> bankLastFetchedAt() const { return data_.bankLastFetchedAt; }
    bool bankLastFetchFailed() const { return data_.bankLastFetchFailed; }
    int gkvReadyCount() const { return gkvReadyCount_; }
    qint64 gkvReadyTotalCents() const { return gkvReadyTotalCents_; }
    int gkvBlockedCount() const { return gkvBlockedCount_; }
    bool gkvEnabled() const { return gkvEnabledFor(state().office); }
    bool ikMissing() const;
    void refreshGkvBillable();

    // The kinds of the visible tabs, in order; tab indexes refer to them.
    void setTabKinds(QList<InvoiceTabKind> kinds);
    const QList<InvoiceTabKind>& tabKinds() const { return tabKinds_; }
    InvoiceTabKind tabKindAt(int index) const;
    void setSelectedTabIndex(int index);
    void attachMainTabsRouter(MainTabsRouter* router);
    void markCurrentTabSeen();

    bool isBillablePrescriptionNew(const PrescriptionWithDetails& row) const;
    bool isCompletedPrescriptionNew(const PrescriptionWithDetails& row) const;
    bool isStalePrescriptionNew(const PrescriptionWithDetails& row) const;
    bool isOpenInvoiceNew(const Invoice& invoice) const;
    bool isPaidInvoiceNew(const Invoice& invoice) const;
    std::optional<MainNavBadge> badgeForTab(InvoiceTabKind kind) const;
    int redOpenInvoiceCount() const { return redOpenInvoiceCount_; }
    int redBankTransactionCount() const { return redBankTransactionCount_; }

    // Sorts, filter rows and filters.
    void sortCompletedPrescriptions(const QString& column, bool ascending);
    void sortOpenInvoices(const QString& column, bool ascending);
    void sortPaidInvoices(const QString& column, bool ascending);
    void sortBankTransactions(const QString& column, bool ascending);
    void toggleAbrechenbarSectionFilter();
    void toggleWaitingPaymentSectionFilter();
    void togglePaidSectionFilter();
    void toggleBankTransactionStatusFilter();
    void toggleShowExportedInvoices(bool value);
    void toggleBillableReasonFilter(const QString& key, bool selected);
    void toggleInvoiceStatusFilter(const QString& label, bool selected);
    void toggleBankTransactionStatus(const QString& key, bool selected);
    void revealChargebacks();
    bool hasHiddenChargebacks() const;
    std::vector<BankTransaction> chargebackTransactions() const;
    std::vector<PrescriptionWithDetails> filterPrescriptions(const std::vector<PrescriptionWithDetails>& rows) const;
    std::vector<Invoice> filterInvoices(const PickedRows<Invoice>& rows, bool applyStatusFilter = true) const;
    std::vector<BankTransaction> filterBankTransactions(const std::vector<BankTransaction>& rows) const;

    // Actions.
    QCoro::Task<bool> markInvoicePaidManually(Invoice invoice, QString reason);
    QCoro::Task<void> confirmCloseWithoutInvoice(PrescriptionWithDetails row);
    QCoro::Task<void> closeWithoutInvoice(PrescriptionWithDetails row);
    QCoro::Task<void> exportDatev();
    // Stores the reminder settings; toasts the outcome and never fails itself.
    QCoro::Task<void> saveAutoReminderSettings(AutoReminderSettingsUpdate settings);
    QCoro::Task<void> saveDatevNumbers(DatevNumbersUpdate numbers);

    // Marks the current tab seen, then ends every subscription.
    void dispose();

private:
    void listenToSources();
    // The searched texts of one of the two invoice lists of the state, made at the first search after the
    // list or what its texts read changed; null for any other list.
    const std::vector<QString>* preparedSearchTexts(const PickedRows<Invoice>& rows) const;
    void bucketPrescriptionsNow();
    void bucketInvoicesNow();
    void recountRed();
    void scheduleGkvRecount();
    QCoro::Task<void> runGkvRecount();
    QCoro::Task<void> loadBankSyncState(qint64 officeId);
    void markTabSeen(InvoiceTabKind kind);
    void onMainRouteChanged();
    bool invoiceTabActive() const;

    Dependencies dependencies_;
    struct ListSearchTexts {
        PickedRows<Invoice> rows;
        std::vector<QString> texts;
    };
    mutable std::vector<ListSearchTexts> searchTexts_;
    std::shared_ptr<TextController> searchController_;
    InvoiceWorklistData data_;
    // The invoices before the current ones: once no state holds them any more, the next invoices reuse
    // their memory rather than asking for megabytes afresh on every change.
    SharedRows<Invoice> retiredInvoices_;
    // Over the listed bookings, as the red count reads them; made once per bank change.
    QHash<qint64, qint64> listedAssignedCents_;
    // The red bookings, until the bookings or the invoices' ids or totals change; per place in the invoices
    // whether its pill may be red (-1 not yet known), until the e-mails change too.
    std::optional<int> bankRedCount_;
    std::vector<qint8> redCandidateAt_;
    // Whether the last invoice list had the ids and totals of the one before it.
    SameInvoiceKeys sameAsBefore_{false, false};
    InvoiceSeenStateSnapshot seen_;
    QList<InvoiceTabKind> tabKinds_;
    int gkvReadyCount_ = 0;
    qint64 gkvReadyTotalCents_ = 0;
    int gkvBlockedCount_ = 0;
    int redOpenInvoiceCount_ = 0;
    int redBankTransactionCount_ = 0;
    bool canEditSettings_ = false;
    std::optional<qint64> bankStateOfficeId_;
    QPointer<MainTabsRouter> router_;
    bool invoiceTabWasActive_ = true;
    bool gkvRecountScheduled_ = false;
    Subscription gkvTimer_;
    bool disposedHere_ = false;
};
