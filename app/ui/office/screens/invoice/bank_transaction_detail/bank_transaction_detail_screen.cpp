/*
 * Draws one bank booking from the view model's state and turns button presses into view model
 * actions. A change in the model requests a render, which builds a whole new frame, swaps it for
 * the old one and refills the lists of titles, labels and hints that describe it. Assigning and
 * filing aside run as detached coroutines that hold the view model themselves and check the life
 * token after each wait before they touch the screen again. Dialogs, navigation and closing have
 * defaults that setters can replace.
 */
#include "app/ui/office/screens/invoice/bank_transaction_detail/bank_transaction_detail_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/billing/bank_transaction_display.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"
#include "app/ui/office/screens/invoice/views/assign_dialog.h"
#include "app/ui/office/screens/invoice/views/invoice_views.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kBankAssignIcon{0xE157};  // link
constexpr Symbol kBankOtherIcon{0xE8D3};   // label
constexpr Symbol kBankReceiptIcon{0xE8B0}; // receipt
constexpr Symbol kBankChevron{0xE5CC};     // chevron right
constexpr Symbol kBankWarning{0xE002};     // warning
constexpr Symbol kBankCheck{0xE5CA};       // check
const QColor kBankWarningColor = ThemeHelpers::statusTeal();
const QColor kBankOkColor = ThemeHelpers::statusGreen();

// The colour is written with its alpha, so a translucent style such as the 70 percent white of the
// field labels stays translucent in the style sheet.
QLabel* bankText(const QString& text, const TextStyle& style)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(style.font);
    label->setStyleSheet(u"color: %1; background: transparent"_s.arg(style.color.name(QColor::HexArgb)));
    return label;
}

// A read-only field: its label small above the value.
QWidget* bankField(const QString& label, const QString& value)
{
    auto* box = new QWidget;
    box->setObjectName(u"field_"_s + label);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(bankText(label, ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7))));
    // An empty value shows as a dash, so callers can pass an empty string for data the booking
    // lacks.
    QLabel* shown = bankText(value.isEmpty() ? u"-"_s : value, ThemeHelpers::bodyMediumOnPrimary());
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown);
    return box;
}

// Adding the children to the layout makes the new box their parent, so they are deleted together
// with it.
QWidget* bankColumn(const QList<QWidget*>& children, int spacing, const QMargins& margins = QMargins(16, 8, 16, 16))
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

// Besides making the section this appends its title to the given list, so the list follows the
// order in which the sections are built. Title and subtitle set in the passed options are
// overwritten.
Section* bankSection(QStringList& titles, const QString& title, const QString& subtitle, QWidget* child,
                     Section::Options options = {})
{
    titles << title;
    options.title = title;
    options.subtitle = subtitle;
    auto* section = new Section(child, options);
    section->setObjectName(u"section_"_s + title);
    return section;
}


// Asks before the booking is filed aside, as the message calls this permanent.
QCoro::Task<bool> confirmOtherOutputWithAlert(QWidget* context)
{
    DialogAlert::Options options;
    options.title = u"Als sonstige Einnahme markieren?"_s;
    options.message = u"Der Kontoeingang wird dauerhaft als sonstige Einnahme eingeordnet und keiner Rechnung zugewiesen."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Markieren"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    // An empty optional compares unequal to true, so a dialog that ends without an answer counts
    // as a refusal.
    co_return answer == true;
}

// The shared pointer lives in the coroutine's frame, so the view model and its search controller
// last as long as the dialog is awaited, even if the screen goes first.
QCoro::Task<void> openAssignWithDialog(QWidget* context, std::shared_ptr<BankTransactionDetailViewModel> viewModel,
                                       std::function<QWidget*()> content)
{
    co_await showAssignDialog(context, viewModel.get(), viewModel->searchController(), std::move(content),
                              u"Rechnung zuweisen"_s);
}

} // namespace

BankTransactionDetailScreen::BankTransactionDetailScreen(std::shared_ptr<BankTransactionDetailViewModel> viewModel,
                                                         QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"BankTransactionDetailScreen"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The view model's toasts are raised with this screen as their parent.
    viewModel_->setDialogParent(this);
    // Empty prompts install both default dialogs, so prompts_ is callable from here on.
    setPrompts({});
    // A change only requests a render, so several changes in one turn cost one rebuild. The render
    // below runs directly instead, so the frame exists when the constructor returns.
    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    render();
}

// The order matters. The token expires first, so button callbacks and waiting coroutines see the
// screen as gone. The signal is cut next, so nothing that dispose() sets off can request a render.
// The explicit dispose() is needed because a running coroutine may still share the view model,
// whose destructor would then run later.
BankTransactionDetailScreen::~BankTransactionDetailScreen()
{
    alive_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

// Each missing prompt is filled in on its own, so a caller can replace one and keep the default of
// the other.
void BankTransactionDetailScreen::setPrompts(Prompts prompts)
{
    if (!prompts.confirmOtherOutput)
        prompts.confirmOtherOutput = confirmOtherOutputWithAlert;
    if (!prompts.openAssign) {
        // The closure holds the view model weakly, so storing or copying the prompt does not
        // prolong the model's life. The dialog's coroutine takes its own share when it starts.
        prompts.openAssign = [vm = std::weak_ptr<BankTransactionDetailViewModel>(viewModel_)](
                                 QWidget* context, std::function<QWidget*()> content) -> QCoro::Task<void> {
            if (const auto alive = vm.lock())
                return openAssignWithDialog(context, alive, std::move(content));
            return openAssignWithDialog(nullptr, nullptr, {});
        };
    }
    prompts_ = std::move(prompts);
}

// Rebuilds the page from the current state. Everything that depends on the state, the bottom bar
// included, is made anew here, so no widget of an earlier frame has to be updated.
void BankTransactionDetailScreen::render()
{
    nextRender_.ran();
    BankTransactionDetailViewModel& vm = *viewModel_;
    const BankTransactionDetailState& s = vm.state();
    const bool loaded = s.bankTransaction.has_value();
    // Copied into the button callbacks, which test it before they use the screen.
    const LifeGuard::Token alive = alive_.token();

    DetailScreen::Options options;
    options.illustrationAsset = u"assets/images/background/money_incoming.webp"_s;
    if (loaded)
        options.titleWidget = titleWidget();
    actionLabels_.clear();
    // A booking that is still loading has no assigned invoice either, so the button shows then
    // too; runAction() refuses as long as there is no booking.
    if (!vm.assignedInvoiceId()) {
        options.a = {s.isSaving ? u"Speichert..."_s : u"Als sonstige Einnahme"_s,
                     s.isSaving ? std::function<void()>() : [this, alive] {
                         if (alive)
                             detach(markAsOtherOutput());
                     },
                     kBankOtherIcon, {}};
        actionLabels_ << options.a.label;
    }
    // This depends on the booking being loaded and not on its assignment, so the button also stays
    // when an invoice is already assigned. Without a booking its place is taken by closing the
    // page.
    if (loaded)
        options.primary = {u"Rechnung zuweisen"_s, [this, alive] {
                               if (alive)
                                   openAssignInvoice();
                           },
                           kBankAssignIcon, {}};
    else
        options.primary = {u"Schließen"_s, [this, alive] {
                               if (alive)
                                   closePage();
                           },
                           Symbols::close, {}};
    actionLabels_ << options.primary.label;

    // The section builders below append to these lists, so they must be emptied first or the
    // entries of the last render would stay in them. The grid belongs to the frame being replaced;
    // while the booking loads there is none.
    titles_.clear();
    hints_.clear();
    grid_ = nullptr;
    QWidget* body = nullptr;
    if (!loaded) {
        auto* centre = new QWidget;
        auto* centreLayout = new QVBoxLayout(centre);
        // Equal stretches above and below keep the spinner in the middle of the minimum height.
        centreLayout->addStretch(1);
        centreLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32), 0, Qt::AlignCenter);
        centreLayout->addStretch(1);
        centre->setMinimumHeight(300);
        body = centre;
    } else {
        // A braced list is evaluated from left to right, so titles_ receives Hinweise, Transaktion
        // and Zeitraum in this order, followed by Zugewiesene Rechnung if there is an assignment.
        // The builders dereference the booking, so they may run only in this branch.
        QList<QWidget*> tiles{statusHintSection(), transactionSection(), periodSection()};
        if (vm.assignedInvoiceId())
            tiles << assignedInvoiceSection();
        grid_ = new MasonryGrid(tiles);
        grid_->setMaxColumns(2);
        auto* wrapper = new QWidget;
        auto* wrapperLayout = new QVBoxLayout(wrapper);
        wrapperLayout->setContentsMargins(0, 0, 0, 16);
        wrapperLayout->addWidget(grid_);
        body = wrapper;
    }

    auto* next = new DetailScreen(bankTransactionHeroTag(vm.transactionId()), u"Kontoeingang"_s, body, std::move(options));
    if (frame_) {
        DetailScreen* old = frame_;
        layout_->removeWidget(old);
        old->hide();
        // Deletion waits for the event loop, so a handler of the old frame that is still on the
        // call stack does not lose its widget. Hiding it first takes it off the page at once.
        old->deleteLater();
    }
    frame_ = next;
    layout_->addWidget(next);
}

// Needs a loaded booking, as it dereferences the optional; render() calls it under that condition.
QWidget* BankTransactionDetailScreen::titleWidget()
{
    const BankTransactionDisplay display(*viewModel_->state().bankTransaction);
    auto* title = new TextTitleLarge(u"Kontoeingang"_s, {.maxLines = 1});
    title->setObjectName(u"bankTransactionTitle"_s);
    StatusPill::Options pillOptions;
    pillOptions.tooltip = display.statusExplanation();
    auto* pill = new StatusPill(display.statusLabel(), display.statusColor(), pillOptions);
    pill->setObjectName(u"bankTransactionStatusPill"_s);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(6);
    layout->addWidget(title);
    layout->addWidget(pill, 0, Qt::AlignLeft);
    return box;
}

// Builds the status row in every case and two more, amount and sender, if the assigned invoice is
// found among the loaded ones. Each row is also recorded in hints_ with its warning flag. Needs a
// loaded booking.
QWidget* BankTransactionDetailScreen::statusHintSection()
{
    BankTransactionDetailViewModel& vm = *viewModel_;
    const BankTransaction& t = *vm.state().bankTransaction;
    const BankTransactionDisplay display(t);
    const QString status = t.matchingStatus;
    // A chargeback asks for attention whatever its status, and so does any status outside the
    // three named here, an empty one included. A booking with amount_mismatch keeps the dark card;
    // its difference shows in the amount row.
    const bool attention = display.isChargeback()
                           || (status != u"matched" && status != u"other_output" && status != u"amount_mismatch");
    // The light card asks for dark text.
    const TextStyle style = attention ? ThemeHelpers::bodyMediumOnPrimaryContainer() : ThemeHelpers::bodyMediumOnPrimary();
    // The numbers fit together: a radius of 11 turns the 22 pixel square into a circle, and
    // margins of 4 on both sides leave the 14 pixels of the icon.
    const auto hintRow = [&](const QString& text, const QColor& color, Symbol icon) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* badge = new QLabel;
        badge->setFixedSize(22, 22);
        badge->setStyleSheet(u"background: %1; border-radius: 11px"_s.arg(color.name()));
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(4, 4, 4, 4);
        badgeLayout->addWidget(new PracticeIcon(icon, 14, Qt::white));
        layout->addWidget(badge, 0, Qt::AlignTop);
        layout->addWidget(bankText(text, style), 1);
        return row;
    };
    QList<QWidget*> rows;
    rows << hintRow(display.statusExplanation(), display.statusColor(), kBankReceiptIcon);
    hints_ << std::make_pair(display.statusExplanation(), false);
    if (const std::optional<Invoice> invoice = vm.assignedInvoice()) {
        // Booking minus invoice, so too little money gives a negative number: 50.00 received for
        // an invoice of 6250 cents gives -1250.
        const qint64 difference = bankAmountDifferenceCents(t, *invoice);
        QString amount = u"Betrag: "_s + display.formattedAmount() + u" · Rechnungsbetrag: "_s
                         + BankTransactionDetailViewModel::totalForInvoice(*invoice);
        if (difference != 0)
            amount += u" · Differenz: "_s + formatSignedCents(difference);
        // One cent in either direction is enough for the warning, so an overpayment warns as well.
        const bool amountWarning = difference != 0;
        rows << hintRow(amount, amountWarning ? kBankWarningColor : kBankOkColor, amountWarning ? kBankWarning : kBankCheck);
        hints_ << std::make_pair(amount, amountWarning);
        const QString recipient = vm.patientNameForInvoice(*invoice);
        // The stored sender name is compared, while the row shows the display's formatted one. The
        // result changes the wording and colour of the row and blocks nothing.
        const bool senderMatches = counterpartyMatchesRecipient(t.counterpartyName, recipient);
        QString sender = u"Versender: "_s + display.formattedCounterpartyName() + u" · Rechnungsempfänger: "_s + recipient;
        if (!senderMatches)
            sender += u" — weicht ab, bitte Zuordnung prüfen"_s;
        rows << hintRow(sender, senderMatches ? kBankOkColor : kBankWarningColor, senderMatches ? kBankCheck : kBankWarning);
        hints_ << std::make_pair(sender, !senderMatches);
    }
    Section::Options options;
    // The light card must go with the dark text chosen above, so both hang on the same flag. The
    // count is a fixed mark of 1 and not the number of warnings.
    if (attention) {
        options.dark = false;
        options.count = 1;
        options.countColor = ThemeHelpers::error();
    }
    return bankSection(titles_, u"Hinweise"_s, u"Status & Hinweise"_s, bankColumn(rows, 8), options);
}

// Sender and IBAN are optional on the booking; a missing one becomes an empty string and so a dash
// in its field.
QWidget* BankTransactionDetailScreen::transactionSection()
{
    const BankTransaction& t = *viewModel_->state().bankTransaction;
    return bankSection(titles_, u"Transaktion"_s, u"Kontoeingang"_s,
                       bankColumn({bankField(u"Verwendungszweck"_s, t.purpose),
                                   bankField(u"Versender"_s, t.counterpartyName.value_or(QString())),
                                   bankField(u"IBAN"_s, t.counterpartyIban.value_or(QString())),
                                   bankField(u"Betrag"_s, BankTransactionDetailViewModel::amountForBankTransaction(t))},
                                  12));
}

// Both dates are converted to local time before formatting, because the day can differ: 23:00 UTC
// on 4 May is already 5 May at UTC+2.
QWidget* BankTransactionDetailScreen::periodSection()
{
    const BankTransaction& t = *viewModel_->state().bankTransaction;
    return bankSection(titles_, u"Zeitraum"_s, u"Datumsangaben"_s,
                       bankColumn({bankField(u"Buchungsdatum"_s, DateTimeFormatting::formattedDate(t.bookingDate.toLocal())),
                                   bankField(u"Wertstellungsdatum"_s, DateTimeFormatting::formattedDate(t.valueDate.toLocal()))},
                                  12));
}

// The id can be known while the invoice itself is not, because it is marked deleted or the list
// has not arrived. The row then takes its number from the booking and leaves out patient and
// total, but the tap still works, as it needs only the id.
QWidget* BankTransactionDetailScreen::assignedInvoiceSection()
{
    BankTransactionDetailViewModel& vm = *viewModel_;
    const std::optional<Invoice> invoice = vm.assignedInvoice();
    const std::optional<qint64> id = vm.assignedInvoiceId();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new PracticeIcon(kBankReceiptIcon, 24, ThemeHelpers::onPrimary()), 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    const QString number = invoice ? BankTransactionDetailViewModel::invoiceNumberForInvoice(*invoice) : vm.currentInvoiceNumber();
    textColumn->addWidget(bankText(u"Rechnung "_s + number, ThemeHelpers::bodyMediumOnPrimary()));
    if (invoice)
        textColumn->addWidget(bankText(vm.patientNameForInvoice(*invoice) + u" · "_s
                                           + BankTransactionDetailViewModel::totalForInvoice(*invoice),
                                       ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary())));
    row->addWidget(texts, 1);
    row->addWidget(new PracticeIcon(kBankChevron, 24, ThemeHelpers::onPrimary()), 0, Qt::AlignVCenter);
    const LifeGuard::Token alive = alive_.token();
    // The id is captured by value, so the tap opens the invoice this row was drawn for.
    auto* tap = new InvoiceTapCard(content, [this, alive, id] {
        if (alive && id)
            go(InvoiceDetailRoute({.invoiceId = *id}));
    });
    tap->setObjectName(u"assignedInvoiceRow"_s);
    return bankSection(titles_, u"Zugewiesene Rechnung"_s, u"Verknüpfung"_s, bankColumn({tap}, 0));
}

// Builds a new table from the view model's current search and sort order. A later keystroke or
// sort does not alter a table already made; it takes another call to show the new rows.
QWidget* BankTransactionDetailScreen::openInvoiceTable()
{
    BankTransactionDetailViewModel* vm = viewModel_.get();
    // Cells and row tap share this one unchanging snapshot, so a row number keeps meaning the same
    // invoice even when the view model's list changes in the meantime.
    const auto shown = std::make_shared<const std::vector<Invoice>>(vm->filteredOpenInvoices());
    // Turns a function from invoice to cell into one from table index to cell. An index outside
    // the snapshot gives an empty cell instead of reading past the end.
    const auto cellOf = [shown](auto make) {
        return [shown, make](const QModelIndex& index) -> TableBodyColumn {
            const int row = index.row();
            if (row < 0 || row >= int(shown->size()))
                return {};
            return make((*shown)[std::size_t(row)]);
        };
    };
    using CatalogueCells::text;
    CatalogueTable::Options options;
    // The sort keys must be the names that filteredOpenInvoices() compares by. It knows none for
    // the appointments, so that column carries no key.
    options.columns = {
        TableColumn{.title = u"Rechnung"_s, .flex = 1, .sortKey = u"number"_s,
                    .cell = cellOf([](const Invoice& i) { return text(BankTransactionDetailViewModel::invoiceNumberForInvoice(i)); })},
        TableColumn{.title = u"Patient"_s, .flex = 2, .sortKey = u"patient"_s,
                    .cell = cellOf([vm](const Invoice& i) { return text(vm->patientNameForInvoice(i)); })},
        TableColumn{.title = u"Termine"_s, .flex = 1,
                    .cell = cellOf([vm](const Invoice& i) { return text(vm->appointmentsTextForInvoice(i)); })},
        TableColumn{.title = u"Betrag"_s, .flex = 1, .sortKey = u"total"_s,
                    .cell = cellOf([](const Invoice& i) { return text(BankTransactionDetailViewModel::totalForInvoice(i)); })},
    };
    options.onSort = [vm](const QString& key, bool ascending) { vm->sortInvoices(key, ascending); };
    // During a save the rows get no tap handler, so a second assignment cannot be started from a
    // table built then.
    if (!vm->state().isSaving) {
        const LifeGuard::Token alive = alive_.token();
        options.onRowTap = [this, alive, shown](int row) {
            // The invoice is copied into the coroutine's parameter, so the assignment no longer
            // depends on the table or its snapshot.
            if (alive && row >= 0 && row < int(shown->size()))
                detach(assignInvoice((*shown)[std::size_t(row)]));
        };
    }
    options.emptyIcon = Symbols::inbox;
    auto* table = new InvoiceBookingTable(options);
    table->setObjectName(u"openInvoiceTable"_s);
    table->showRows(int(shown->size()),
                    vm->hasSearchQuery() ? u"Keine passenden Rechnungen gefunden."_s : u"Keine offenen Rechnungen gefunden."_s);
    return table;
}

// The content builder is handed to the dialog and may be called after the screen is gone; it then
// returns null instead of reaching into a deleted object.
void BankTransactionDetailScreen::openAssignInvoice()
{
    const LifeGuard::Token alive = alive_.token();
    std::function<QWidget*()> content = [this, alive]() -> QWidget* {
        if (!alive)
            return nullptr;
        return openInvoiceTable();
    };
    detach(prompts_.openAssign(this, std::move(content)));
}

// Passes the invoice to the view model and leaves the page on success. After a false result or an
// error the dialog and the page stay open, so the user can choose again.
QCoro::Task<void> BankTransactionDetailScreen::assignInvoice(Invoice invoice)
{
    // Both are locals because the screen and its members may be deleted during the wait. The
    // shared pointer also keeps the view model alive until its own coroutine has ended.
    const std::shared_ptr<BankTransactionDetailViewModel> vm = viewModel_;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> assigning = vm->assignInvoice(std::move(invoice));
    Outcome<bool> assigned = co_await outcomeOf(std::move(assigning));
    if (assigned.error)
        devLog(u"❌ Kontoeingang zuweisen: "_s + describeError(assigned.error));
    // The order of the tests counts: the value is read only when there is no error, and the screen
    // is used only below this line.
    if (!alive || assigned.error || !*assigned.value)
        co_return;
    // The dialogs over the page are closed before the page itself.
    closeAssignDialogs(this);
    closePage();
}

// Waits twice, for the answer and for the save, and checks the life token after each, since the
// screen can go away during either. The page closes only after a successful save.
QCoro::Task<void> BankTransactionDetailScreen::markAsOtherOutput()
{
    const std::shared_ptr<BankTransactionDetailViewModel> vm = viewModel_;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> asking = prompts_.confirmOtherOutput(this);
    const bool confirmed = co_await asking;
    if (!alive || !confirmed)
        co_return;
    QCoro::Task<bool> marking = vm->markAsOtherOutput();
    Outcome<bool> marked = co_await outcomeOf(std::move(marking));
    if (marked.error)
        devLog(u"❌ Kontoeingang als sonstige Einnahme: "_s + describeError(marked.error));
    if (alive && !marked.error && *marked.value)
        closePage();
}

// A callback set through setClosePage() replaces the router and does not add to it.
void BankTransactionDetailScreen::closePage()
{
    if (closePage_) {
        closePage_();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}

// As with closing, a callback set from outside takes the place of the real navigation.
void BankTransactionDetailScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}
