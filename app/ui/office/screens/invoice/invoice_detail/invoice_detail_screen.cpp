/*
 * Shows one invoice as a detail page: title with status pill, action buttons and a masonry grid of
 * tiles, built from the view model's state. A change in the view model or the messaging switch
 * asks for a new render, and render() then builds a fresh DetailScreen and swaps it for the old
 * one, so widgets hold no state worth keeping. Button handlers start detached coroutines that ask
 * through replaceable prompts and then call the view model. Those flows can outlive the screen, so
 * they hold the view model by shared pointer and test a life token before touching the screen
 * again.
 */
#include "app/ui/office/screens/invoice/invoice_detail/invoice_detail_screen.h"

#include <cmath>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/billing/auto_reminder_gate.h"
#include "app/data/billing/bank_transaction_display.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"
#include "app/ui/office/screens/invoice/views/assign_dialog.h"
#include "app/ui/office/screens/invoice/views/invoice_views.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/office/screens/shared/patient_avatar.h"
#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/async/outcome.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSendIcon{0xE163};
constexpr Symbol kPrintIcon{0xE8AD};
constexpr Symbol kDownloadIcon{0xF090};
constexpr Symbol kPaidIcon{0xE227};
constexpr Symbol kAssignIcon{0xE157};
constexpr Symbol kRemoveIcon{0xE872};

// Passed as the hint of the resend action while messaging is switched off, so the user learns why
// the button has no handler and where to turn it back on.
const QString kMessagingOffHint =
    u"Der Nachrichtenversand ist deaktiviert — es würde nichts zugestellt. Wieder einschalten unter Nachrichten → Einstellungen."_s;

// Builds a label without a parent; the layout it is later added to takes ownership. Callers that
// want another font or colour must set it on the returned label, because font and stylesheet are
// fixed here from the style.
QLabel* plainText(const QString& text, const TextStyle& style = ThemeHelpers::bodyMediumOnPrimary(), bool wrap = true)
{
    auto* label = new QLabel(text);
    label->setWordWrap(wrap);
    // The colour is written as #AARRGGBB because the default name() drops the alpha channel, which
    // would turn a translucent text colour opaque whatever ReadableColors::text() decided.
    label->setFont(style.font);
    // As opaque as kit text: the faded captions did not read on the cards' teal.
    label->setStyleSheet(u"color: %1; background: transparent"_s.arg(ReadableColors::text(style.color).name(QColor::HexArgb)));
    return label;
}

// Stacks widgets in a transparent box without margins. The children arrive without a parent and
// become children of the box through addWidget(), so deleting the box deletes them too.
QWidget* column(QList<QWidget*> children, int spacing = 8)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

// A display-only field: its label small above the value, "Hinzufügen" when empty.
QWidget* displayField(const QString& label, const QString& value)
{
    auto* caption = plainText(label, ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7)));
    auto* shown = plainText(value.isEmpty() ? u"Hinzufügen"_s : value);
    // Lets the user mark and copy a value such as the invoice number, which a plain QLabel does
    // not allow by default.
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* box = column({caption, shown}, 2);
    // The name is derived from the visible label, for example "field_Rechnungsnummer", so changing
    // a label's wording also changes the name a findChild() lookup has to use.
    box->setObjectName(u"field_"_s + label);
    return box;
}

// A small round badge in a colour with a symbol.
QLabel* iconBadge(const QColor& color)
{
    auto* dot = new QLabel;
    // A 14 pixel square with a corner radius of 7, half its side, comes out as a full circle. Size
    // and radius have to change together.
    dot->setFixedSize(14, 14);
    dot->setStyleSheet(u"background: %1; border-radius: 7px"_s.arg(color.name()));
    return dot;
}

QWidget* badgeRow(const QColor& color, QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Aligned to the top so the dot stays beside the first line when the text in the content wraps
    // over several lines.
    layout->addWidget(iconBadge(color), 0, Qt::AlignTop);
    layout->addWidget(content, 1);
    return row;
}

QColor mixedTowardsWhite(const QColor& color, double share)
{
    return QColor::fromRgbF(color.redF() + (1 - color.redF()) * share, color.greenF() + (1 - color.greenF()) * share,
                            color.blueF() + (1 - color.blueF()) * share);
}

// Wraps a section's content in the common card and records its title as a side effect. The order
// in which tiles are built is therefore the order tileTitles() reports.
Section* tile(QStringList& titles, const QString& title, const QString& subtitle, QWidget* child,
              std::optional<int> count = std::nullopt, bool highlighted = false)
{
    titles << title;
    Section::Options options;
    options.title = title;
    options.subtitle = subtitle;
    options.padding = QMargins(30, 8, 24, 20);
    // A missing count and a count of zero both leave the badge out, so a caller may pass a plain
    // tally without testing it first.
    if (count && *count > 0) {
        options.count = count;
        options.countColor = ThemeHelpers::error();
    }
    if (highlighted)
        options.borderColor = ThemeHelpers::error();
    auto* section = new Section(child, options);
    section->setObjectName(u"tile_"_s + title);
    return section;
}

// Default for the confirm prompt. The dialog answers with an optional bool; both false and no
// answer at all count as a refusal, so dismissing the dialog does not trigger the action.
QCoro::Task<bool> confirmWithAlert(QWidget* context, DialogAlert::Options options)
{
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    co_return answer == true;
}

// Default for the partial payment prompt. The dialog can report just true, false or nothing, so
// the third way out is carried by a flag next to the answer.
QCoro::Task<InvoiceDetailScreen::PartialChoice> askPartialWithAlert(QWidget* context, QString message)
{
    // Shared between this coroutine and the button handler, since the handler is moved into the
    // dialog with the options. Pressing "Nur zuweisen" sets it.
    auto onlyAssign = std::make_shared<bool>(false);
    DialogAlert::Options options;
    options.title = u"Beträge stimmen nicht überein"_s;
    options.message = std::move(message);
    options.maxWidth = 380;
    options.primaryLabel = u"Zuweisen + Patient benachrichtigen"_s;
    options.primaryIcon = Symbols::check;
    options.extraLabel = u"Nur zuweisen"_s;
    options.onExtra = [onlyAssign] { *onlyAssign = true; };
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    // The primary answer is tested first, then the flag. "Nur zuweisen" ends as assignOnly when
    // the dialog answers with something other than true, and a dismissed dialog leaves the flag
    // false and ends as cancel.
    if (answer == true)
        co_return InvoiceDetailScreen::PartialChoice::assignAndNotify;
    co_return *onlyAssign ? InvoiceDetailScreen::PartialChoice::assignOnly : InvoiceDetailScreen::PartialChoice::cancel;
}

// Takes the view model as a shared pointer by value so that it sits in the coroutine frame. The
// dialog receives raw pointers into it, and they stay valid until the dialog has finished, even if
// the screen is gone by then.
QCoro::Task<void> openAssignWithDialog(QWidget* context, std::shared_ptr<InvoiceDetailViewModel> viewModel,
                                       std::function<QWidget*()> content)
{
    co_await showAssignDialog(context, viewModel.get(), viewModel->searchController(), std::move(content),
                              u"Transaktion zuweisen"_s);
}


} // namespace

// Wires the screen up and draws it once directly. Later changes go through nextRender_ instead of
// calling render() from inside the signal. The messaging notifier is optional and not owned; it
// has to outlive the listener, which the destructor cancels.
InvoiceDetailScreen::InvoiceDetailScreen(std::shared_ptr<InvoiceDetailViewModel> viewModel,
                                         ValueNotifier<bool>* messagingEnabled, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), messagingEnabled_(messagingEnabled)
{
    setObjectName(u"InvoiceDetailScreen"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    viewModel_->setDialogParent(this);
    // An empty set makes setPrompts() fill in the real dialogs. It needs viewModel_ to be set
    // already, because the assign prompt captures a weak pointer to it.
    setPrompts({});
    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    if (messagingEnabled_)
        messagingListener_ = messagingEnabled_->addListener([this] { nextRender_.request(); });
    render();
}

// The order matters. Expiring the token first makes pending handlers and suspended flows see that
// the screen is gone. The listener and the signal are cut next, so that a change emitted by
// dispose() cannot ask a half-destroyed screen to render. dispose() is called explicitly because a
// running flow may still hold the view model, so dropping this reference need not end it.
InvoiceDetailScreen::~InvoiceDetailScreen()
{
    alive_.expire();
    messagingListener_.cancel();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

// Replaces the whole set of prompts; entries left empty fall back to the real dialogs. Passing a
// set with just one entry filled therefore also resets the other three to their defaults.
void InvoiceDetailScreen::setPrompts(Prompts prompts)
{
    if (!prompts.askReason)
        prompts.askReason = showManualPaymentReasonDialog;
    if (!prompts.confirm)
        prompts.confirm = confirmWithAlert;
    if (!prompts.askPartial)
        prompts.askPartial = askPartialWithAlert;
    if (!prompts.openAssign) {
        // Captures the view model weakly so that the stored prompt does not keep it alive on its
        // own. The lambda itself is no coroutine: it locks the pointer and hands the shared copy
        // to openAssignWithDialog(), whose frame then owns it.
        prompts.openAssign = [vm = std::weak_ptr<InvoiceDetailViewModel>(viewModel_)](
                                 QWidget* context, std::function<QWidget*()> content) -> QCoro::Task<void> {
            if (const auto alive = vm.lock())
                return openAssignWithDialog(context, alive, std::move(content));
            return openAssignWithDialog(nullptr, nullptr, {});
        };
    }
    prompts_ = std::move(prompts);
}

// Titles of the tiles from the latest render in build order. Empty while the invoice is still
// loading, since no tile is built then.
QStringList InvoiceDetailScreen::tileTitles() const
{
    return tileTitles_;
}

// Labels of the actions from the latest render, in the order render() adds them, with the primary
// action last. Disabled actions are included.
QStringList InvoiceDetailScreen::actionLabels() const
{
    return actionLabels_;
}

// Falls back to the bare word while no invoice is loaded, since the suffix belongs to a concrete
// invoice.
QString InvoiceDetailScreen::pageTitle() const
{
    return viewModel_->state().invoice ? u"Rechnung - "_s + viewModel_->titleSuffix() : u"Rechnung"_s;
}

// Without a notifier messaging counts as switched on, so a screen built without one still offers
// to resend.
bool InvoiceDetailScreen::messagingEnabled() const
{
    return !messagingEnabled_ || messagingEnabled_->value();
}

// Asks for a new build just when the window crosses the narrow limit, not on each pixel of a drag.
// The width of the window counts, not that of this widget, and it has to be the same measure
// render() stores in builtNarrow_, or the two would keep disagreeing.
void InvoiceDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = window()->width() < kNarrowBelow;
    if (builtNarrow_ != narrow)
        nextRender_.request();
}

// Rebuilds the page from the current state: first the facts the buttons and tiles depend on, then
// the actions, then the tiles, and last the swap of the frame. Scroll positions and similar state
// inside the old frame are not carried over by this code.
void InvoiceDetailScreen::render()
{
    nextRender_.ran();
    InvoiceDetailViewModel& vm = *viewModel_;
    const InvoiceDetailState& s = vm.state();
    const bool narrow = window()->width() < kNarrowBelow;
    builtNarrow_ = narrow;
    const bool loaded = s.invoice.has_value();
    // Trimmed and lowercased before comparing, so " Paid " counts as paid too.
    // linkedTransactionsSection() repeats the same test and has to stay in step with this one.
    const bool paid = loaded && s.invoice->status.trimmed().toLower() == u"paid"_s;
    // Covers both halves of a cancellation: the invoice that was cancelled and the one that
    // cancels it. Neither can be resent, marked as paid or given a payment.
    const bool closed = vm.isCancelled() || vm.isCancellationInvoice();
    const bool bankConnected = officeBankAccountConnected(s.office ? &*s.office : nullptr);
    // Assigning needs a loaded, open, editable invoice, a connected bank account and an amount not
    // yet fully covered. If one of these fails, the primary button becomes "Schließen" instead.
    const bool canAssign = !vm.readOnly() && !paid && !closed && loaded && bankConnected && !vm.isFullyCovered();
    // Copied into the handlers below. They capture this, and the token tells them whether it may
    // still be used when they run.
    const LifeGuard::Token alive = alive_.token();

    DetailScreen::Options options;
    options.illustrationAsset = paid ? u"assets/images/background/invoice_paid.webp"_s
                                     : u"assets/images/background/waiting_for_money.webp"_s;
    options.heroEnabled = true;
    if (loaded)
        options.titleWidget = buildTitleWidget();
    actionLabels_.clear();
    // Resending is left out for read-only or closed invoices. While sending, or with messaging
    // off, the entry stays visible but gets an empty handler; the hint appears just for the
    // messaging case.
    if (loaded && !vm.readOnly() && !closed) {
        const bool sending = vm.isSendingInvoice();
        options.d = {sending ? u"Sendet..."_s : u"Erneut senden"_s,
                     !sending && messagingEnabled() ? std::function<void()>([this, alive] {
                         if (alive)
                             detach(confirmSendInvoice());
                     })
                                                    : std::function<void()>(),
                     kSendIcon, messagingEnabled() ? std::nullopt : std::optional<QString>(kMessagingOffHint)};
        actionLabels_ << options.d.label;
    }
    if (loaded) {
        // Printing and downloading capture the view model rather than the screen, so they need no
        // life token and may finish after the page is closed.
        const auto vmPtr = viewModel_;
        options.c = {vm.isPrinting() ? u"Druckt..."_s : u"Drucken"_s,
                     vm.isPrinting() ? std::function<void()>() : [vmPtr] { detach(vmPtr->printPdf()); }, kPrintIcon, {}};
        options.b = {s.isDownloadingPdf ? u"Wird heruntergeladen"_s : u"PDF herunterladen"_s,
                     s.isDownloadingPdf ? std::function<void()>() : [vmPtr] { detach(vmPtr->downloadPdf()); },
                     kDownloadIcon, {}};
        actionLabels_ << options.c.label << options.b.label;
    }
    // Half a cent is the tolerance for rounding in the floating-point amounts: an excess of 0.004
    // counts as none, an excess of 0.01 hides this action. The refund button in the reconciliation
    // tile takes over in that case.
    if (!vm.readOnly() && vm.overpaymentAmount() <= 0.005 && !closed) {
        // The first match wins, so a paid invoice reads "Bereits bezahlt" even on a narrow window,
        // and a running save shows "Speichert..." there instead of the short label.
        const QString label = paid                ? u"Bereits bezahlt"_s
                              : s.isSaving        ? u"Speichert..."_s
                              : narrow            ? u"Manuell bezahlt"_s
                                                  : u"Manuell als bezahlt markieren"_s;
        // Before loading and after payment the action is visible but has no handler. Blocking it
        // while a save runs keeps a second click from recording the payment twice.
        const bool enabled = loaded && !paid && !vm.isOverpaid() && !s.isSaving;
        options.a = {label, enabled ? std::function<void()>([this, alive] {
                         if (alive)
                             detach(markAsPaidManually());
                     })
                                    : std::function<void()>(),
                     kPaidIcon, {}};
        actionLabels_ << label;
    }
    if (canAssign)
        options.primary = {u"Transaktion zuweisen"_s, [this, alive] {
                               if (alive)
                                   openAssignTransaction();
                           },
                           kAssignIcon, {}};
    else
        options.primary = {u"Schließen"_s, [this, alive] {
                               if (alive)
                                   closePage();
                           },
                           Symbols::close, {}};
    actionLabels_ << options.primary.label;

    // Has to be cleared before the sections are built, because tile() appends to it. Otherwise
    // titles would pile up from one render to the next.
    tileTitles_.clear();
    QWidget* body = nullptr;
    if (!loaded) {
        auto* centre = new QWidget;
        auto* centreLayout = new QVBoxLayout(centre);
        centreLayout->addStretch(1);
        centreLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32), 0, Qt::AlignCenter);
        centreLayout->addStretch(1);
        centre->setMinimumHeight(300);
        body = centre;
    } else {
        QList<QWidget*> tiles;
        // With an amount mismatch the reconciliation tile explains the status, so the hints tile
        // is added next to it just when the bank data is stale or its last import failed. A paid
        // invoice gets neither of the two.
        if (!paid && (!vm.hasAmountMismatch() || vm.isBankDataStale() || (vm.bankSyncLoaded() && vm.bankLastFetchFailed())))
            tiles << hintsSection();
        if (!paid && vm.hasAmountMismatch())
            tiles << amountReconciliationSection();
        // The sections read the invoice without testing for it, so they may be built in this
        // loaded branch only. The chained calls run from left to right, which fixes both the
        // layout order and the recorded titles.
        tiles << invoiceInfoSection() << patientSection() << positionsSection() << timelineSection();
        // A read-only page shows this tile even when nothing is linked, with a line saying so. An
        // editable page leaves the empty tile out.
        if (vm.readOnly() || !s.linkedBankTransactions.empty())
            tiles << linkedTransactionsSection();
        if (!vm.readOnly() && (vm.canCancelInvoice() || vm.isCancelled() || vm.isCancellationInvoice()))
            tiles << adminSection();
        auto* grid = new MasonryGrid(tiles);
        grid_ = grid;
        auto* wrapper = new QWidget;
        auto* wrapperLayout = new QVBoxLayout(wrapper);
        wrapperLayout->setContentsMargins(0, 0, 0, 16);
        wrapperLayout->addWidget(grid);
        body = wrapper;
    }

    // The new frame is complete before the old one is touched. The options are moved, so
    // actionLabels_ must already have been filled from them.
    auto* next = new DetailScreen(u"invoice_"_s + QString::number(vm.invoiceId()), pageTitle(), body, std::move(options));
    if (frame_) {
        DetailScreen* old = frame_;
        layout_->removeWidget(old);
        old->hide();
        // Deletion is deferred because a render can be set off by a widget inside the old frame.
        // Deleting it at once could destroy an object whose handler is still running. Removing and
        // hiding it first keeps both frames from being visible together.
        old->deleteLater();
    }
    frame_ = next;
    layout_->addWidget(next);
}

// Title and status pill for the header. Called just for a loaded invoice.
QWidget* InvoiceDetailScreen::buildTitleWidget()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    auto* title = new TextTitleLarge(pageTitle(), {.maxLines = 1});
    title->setObjectName(u"invoiceTitle"_s);
    const InvoiceStatusInfo info = vm.statusInfo();
    // kRed serves as a marker here: it is swapped for the theme's error colour, while other status
    // colours are used as they come.
    const QColor color = info.color == InvoiceDetailViewModel::kRed ? ThemeHelpers::error() : info.color;
    StatusPill::Options pillOptions;
    pillOptions.tooltip = invoiceStatusTooltip(info.label);
    auto* pill = new StatusPill(info.label, color, pillOptions);
    pill->setObjectName(u"invoiceStatusPill"_s);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(title);
    layout->addWidget(pill, 0, Qt::AlignLeft);
    return box;
}

// Explains the payment status and the state of the bank data, with the buttons that go with them.
// Its border and its badge both follow the number of warnings.
QWidget* InvoiceDetailScreen::hintsSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    // A failed import is reported only once the sync information has loaded; until then the screen
    // does not claim a failure.
    const bool importFailed = vm.bankSyncLoaded() && vm.bankLastFetchFailed();
    const bool bankWarning = vm.isBankDataStale() || importFailed;
    const InvoiceStatusInfo info = vm.statusInfo();
    const QColor errorColor = ThemeHelpers::error();
    const QColor statusColor = vm.isOverdue() || info.color == InvoiceDetailViewModel::kRed ? errorColor : info.color;
    // One warning for a red status and one for the bank data. An overdue invoice whose last import
    // failed gives 1 + 1 = 2 and a red border; an open invoice in another colour with fresh data
    // gives 0, which leaves out both badge and border.
    const int warnings = (statusColor == errorColor ? 1 : 0) + (bankWarning ? 1 : 0);

    QList<QWidget*> rows;
    // Left out for over- and underpaid invoices, whose explanation stands in
    // amountReconciliationSection().
    if (!vm.isOverpaid() && !vm.isUnderpaid())
        rows << badgeRow(statusColor, plainText(vm.statusExplanation()));
    if (bankWarning) {
        // The failure text wins when the data is both stale and the import failed, since it also
        // tells that automatic reminders are suspended.
        QString text = importFailed
                           ? u"Der letzte Konto-Import ist fehlgeschlagen. Eingegangene Zahlungen sind eventuell nicht zugeordnet, und automatische Mahnungen werden bis zu einem erfolgreichen Import ausgesetzt. "_s
                           : u"Der letzte Abruf der Kontodaten ist mehr als 24 Stunden her. Eingegangene Zahlungen sind eventuell noch nicht zugeordnet. "_s;
        text += vm.bankLastFetchedAt()
                    ? u"Letzter erfolgreicher Abruf: "_s + DateTimeFormatting::formattedDateTime(vm.bankLastFetchedAt()->toLocal())
                          + u"."_s
                    : u"Es liegen noch keine importierten Kontodaten vor."_s;
        rows << badgeRow(errorColor, plainText(text));
        const auto vmPtr = viewModel_;
        // An empty handler while a fetch is running keeps the button from starting a second one.
        // The view model is captured by shared pointer, so the fetch does not depend on the
        // screen.
        auto* fetch = new ButtonPrimary(vm.isFetchingBankData() ? u"Wird abgerufen..."_s : u"Kontodaten abrufen"_s,
                                        {.onPressed = vm.isFetchingBankData()
                                                          ? std::function<void()>()
                                                          : [vmPtr] { detach(vmPtr->fetchBankDataManually()); }});
        fetch->setObjectName(u"fetchBankDataButton"_s);
        rows << fetch;
    }
    // The export for a lawyer is offered just for overdue invoices on an editable page, and it has
    // no handler while an export is already running.
    if (!vm.readOnly() && vm.state().invoice && vm.isOverdue()) {
        const bool exporting = vm.state().isExportingLawyerPdf;
        const auto vmPtr = viewModel_;
        auto* lawyer = new ButtonPrimary(exporting ? u"Exportiert..."_s : u"Anwalts-Akte"_s,
                                         {.onPressed = exporting ? std::function<void()>()
                                                                 : [vmPtr] { detach(vmPtr->exportLawyerPdf()); }});
        lawyer->setObjectName(u"lawyerExportButton"_s);
        rows << lawyer;
    }
    return tile(tileTitles_, u"Hinweise"_s, u"Status & Hinweise"_s, column(rows, 12),
                warnings > 0 ? std::optional<int>(warnings) : std::nullopt, warnings > 0);
}

// Covers both directions of a mismatch with one layout. Too much paid asks for a refund and offers
// a button to confirm it; too little paid just states that the rest is awaited.
QWidget* InvoiceDetailScreen::amountReconciliationSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    // Uses the same half-cent tolerance as render(), so the refund button appears in exactly the
    // cases where the manual payment action is hidden by the amount.
    const bool over = vm.overpaymentAmount() > 0.005;
    // The absolute value is shown because the wording and the prefix carry the direction. A
    // difference of 30 euros reads "+" and the amount under "Überzahlung", or a minus and the same
    // amount under "Noch offen".
    const double difference = std::abs(vm.amountDifference());
    const QColor accent = over ? ThemeHelpers::error() : InvoiceDetailViewModel::kTeal;

    QString text = u"Der Patient hat "_s + InvoiceDetailViewModel::formatEuro(difference);
    text += over ? u" zu viel gezahlt. Der Betrag muss an den Patienten zurücküberwiesen werden. lumrik unterstützt noch keine automatische Rücküberweisung — bitte überweise den Betrag manuell und bestätige die Rücküberweisung anschließend hier."_s
                 : u" zu wenig gezahlt. Es wird noch auf den Restbetrag gewartet."_s;
    if (vm.lastAmountNoticeAt())
        text += u" Der Patient wurde per E-Mail über die ausstehende Restzahlung informiert."_s;
    auto* callout = new QFrame;
    callout->setObjectName(u"reconciliationCallout"_s);
    // The rule is tied to the object name so that the border applies to the frame alone. Without
    // the selector the labels inside would inherit it and each draw their own box. Name and
    // selector must change together.
    callout->setStyleSheet(u"#reconciliationCallout { border: 1px solid %1; border-radius: 16px; }"_s.arg(accent.name()));
    auto* calloutLayout = new QVBoxLayout(callout);
    calloutLayout->addWidget(badgeRow(accent, column({plainText(over ? u"Rücküberweisung nötig"_s : u"Warten auf Restzahlung"_s,
                                                               ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary())),
                                                     plainText(text)},
                                                    4)));

    auto* table = new QWidget;
    table->setObjectName(u"reconciliationTable"_s);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    const auto caption = ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7));
    grid->addWidget(plainText(u"Position"_s, caption), 0, 0);
    grid->addWidget(plainText(u"Betrag"_s, caption), 0, 1);
    grid->addWidget(plainText(u"Rechnungsbetrag"_s), 1, 0);
    grid->addWidget(plainText(InvoiceDetailViewModel::formatEuro(vm.invoiceAmount())), 1, 1);
    grid->addWidget(plainText(u"Gezahlt"_s), 2, 0);
    grid->addWidget(plainText(InvoiceDetailViewModel::formatEuro(vm.linkedTotal())), 2, 1);
    // plainText() sets the regular font, so the bold one has to be applied to the finished labels
    // afterwards.
    QFont bold = ThemeHelpers::bodyMedium().font;
    bold.setBold(true);
    auto* rowLabel = plainText(over ? u"Überzahlung"_s : u"Noch offen"_s);
    rowLabel->setFont(bold);
    auto* amount = plainText((over ? u"+"_s : u"\u2212"_s) + InvoiceDetailViewModel::formatEuro(difference));
    amount->setObjectName(u"differenceAmount"_s);
    amount->setFont(bold);
    // White on the dark card: the status colours read at 1.5 : 1 there; the pill beside it carries the colour.
    amount->setStyleSheet(u"color: %1; background: transparent"_s.arg(ThemeHelpers::onPrimary().name()));
    grid->addWidget(rowLabel, 3, 0);
    grid->addWidget(amount, 3, 1);
    const QString pillLabel = over ? u"Überzahlt"_s : u"Teilzahlung"_s;
    StatusPill::Options pillOptions;
    pillOptions.tooltip = invoiceStatusTooltip(pillLabel);
    grid->addWidget(new StatusPill(pillLabel, accent, pillOptions), 4, 0, Qt::AlignLeft);

    QList<QWidget*> parts{callout, table};
    if (over) {
        // While a save is running the button has no handler, so the refund cannot be confirmed
        // twice in a row.
        const bool saving = vm.state().isSaving;
        const LifeGuard::Token alive = alive_.token();
        auto* refund = new ButtonPrimary(saving ? u"Wird erfasst..."_s : u"Rücküberweisung bestätigen"_s,
                                         {.onPressed = saving ? std::function<void()>() : [this, alive] {
                                             if (alive)
                                                 detach(confirmRefund());
                                         }});
        refund->setObjectName(u"confirmRefundButton"_s);
        parts << refund;
    }
    return tile(tileTitles_, u"Betragsabweichung"_s, u"Zahlungsabgleich"_s, column(parts, 16));
}

// Amount, number and dates of the invoice. Reads the loaded invoice directly, so it must not be
// called before loading has finished.
QWidget* InvoiceDetailScreen::invoiceInfoSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    const Invoice& invoice = *vm.state().invoice;
    auto* caption = plainText(u"Betrag"_s, ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7)));
    auto* total = plainText(formatInvoiceTotal(invoice), ThemeHelpers::titleLarge().withColor(ThemeHelpers::onPrimary()));
    total->setObjectName(u"invoiceTotal"_s);
    total->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QList<QWidget*> parts{caption, total, displayField(u"Rechnungsnummer"_s, formatInvoiceNumber(invoice)),
                          displayField(u"Rechnungsdatum"_s, DateTimeFormatting::formattedDate(invoice.createdAt.toLocal()))};
    // The due date brings its own label from the view model, and the field is missing when there
    // is no due information.
    if (const std::optional<InvoiceDueInfo> due = vm.dueInfo())
        parts << displayField(due->label, DateTimeFormatting::formattedDate(due->date.toLocal()));
    return tile(tileTitles_, u"Rechnung"_s, u"Rechnungsdaten"_s, column(parts, 8));
}

// Shows who the invoice is for and the prescription behind it. Both cards can lead to their detail
// pages, depending on what has been loaded.
QWidget* InvoiceDetailScreen::patientSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    const Invoice& invoice = *vm.state().invoice;
    const std::optional<PatientWithDetails>& patient = vm.state().patientWithDetails;
    // A deleted or not yet loaded patient still gets a card with name and avatar, but no "Patient
    // öffnen" line and no handler.
    const bool openable = patient && !patient->patient.deleted;
    const LifeGuard::Token alive = alive_.token();

    auto* person = new QWidget;
    auto* personRow = new QHBoxLayout(person);
    personRow->setContentsMargins(0, 0, 0, 0);
    personRow->setSpacing(12);
    personRow->addWidget(new PatientAvatar(patient ? std::optional<Patient>(patient->patient) : std::nullopt, 44));
    QList<QWidget*> names{plainText(vm.patientNameForInvoice(invoice), ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary()))};
    if (openable)
        names << plainText(u"Patient öffnen"_s, ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7)));
    personRow->addWidget(column(names, 2), 1);
    std::function<void()> openPatient;
    if (openable) {
        // Copied into the handler because the view model may replace its state before the card is
        // tapped; a reference into that state could then dangle.
        const PatientWithDetails opened = *patient;
        openPatient = [this, alive, opened] {
            if (alive)
                go(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(opened)}));
        };
    }
    auto* patientCard = new InvoiceTapCard(person, openPatient);
    patientCard->setObjectName(u"patientCard"_s);
    QList<QWidget*> parts{patientCard};

    // Null when the view model has no details for this prescription; the card is then left out
    // altogether.
    if (const PrescriptionWithDetails* details = vm.detailsForPrescriptionId(invoice.prescriptionId)) {
        // Appointments billed without a prescription come in as an orphan entry. It changes both
        // the heading and the subtitle; otherwise the subtitle shows the date or states that there
        // is none.
        const bool orphan = details->prescription.isOrphan();
        QString subtitle;
        if (orphan)
            subtitle = u"Ohne Rezept"_s;
        else if (details->prescription.date)
            subtitle = u"Rezept "_s + DateTimeFormatting::formattedDate(details->prescription.date->toLocal());
        else
            subtitle = u"Rezept ohne Datum"_s;
        std::function<void()> openPrescription;
        // The route takes the patient along with the prescription, so without a loaded patient the
        // card is shown but does nothing. Both records are copied for the same reason as above.
        if (patient) {
            const PatientWithDetails owner = *patient;
            const PrescriptionWithDetails row = *details;
            openPrescription = [this, alive, owner, row] {
                if (alive)
                    go(PrescriptionDetailRoute({.patient = std::make_shared<const PatientWithDetails>(owner),
                                                      .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(row)}));
            };
        }
        parts << new InvoiceTapCard(column({plainText(orphan ? u"Termine ohne Rezept"_s : u"Rezept"_s,
                                               ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary())),
                                     plainText(subtitle, ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7)))},
                                    2),
                             openPrescription);
    }
    const std::optional<DateTime> latest = vm.latestDateForInvoice(invoice);
    parts << displayField(u"Termine"_s, vm.appointmentsTextForInvoice(invoice))
          << displayField(u"Letzter Termin"_s, latest ? DateTimeFormatting::formattedDate(latest->toLocal()) : u"-"_s);
    return tile(tileTitles_, u"Patient"_s, u"Stammdaten"_s, column(parts, 8));
}

// Lists the billed items in a grid with a total below, or a short line when there are none. Prices
// and totals of the items are kept in cents and go through formatMoney().
QWidget* InvoiceDetailScreen::positionsSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    QWidget* content = nullptr;
    if (vm.lineItems().empty()) {
        content = plainText(u"Noch keine Rechnungsposten"_s);
    } else {
        content = new QWidget;
        content->setObjectName(u"positionsTable"_s);
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setColumnStretch(0, 3);
        for (int c = 1; c < 4; ++c)
            grid->setColumnStretch(c, 1);
        const auto caption = ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7));
        const QString headers[] = {u"Beschreibung"_s, u"Anzahl"_s, u"Preis"_s, u"Total"_s};
        for (int c = 0; c < 4; ++c)
            grid->addWidget(plainText(headers[c], caption), 0, c);
        // Counts grid rows, dividers included. Row 0 holds the headers; with two items the
        // dividers take rows 1, 3 and 5, the items rows 2 and 4, and the total row 6.
        int row = 1;
        // Draws a line across the four columns and moves the counter on itself. An item therefore
        // needs just one further step after its cells have been added.
        const auto divider = [&] {
            auto* line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(u"background: rgba(255, 255, 255, 46)"_s);
            grid->addWidget(line, row++, 0, 1, 4);
        };
        for (const InvoiceItem& item : vm.lineItems()) {
            divider();
            grid->addWidget(plainText(item.description), row, 0);
            grid->addWidget(plainText(QString::number(item.quantity)), row, 1);
            grid->addWidget(plainText(InvoiceDetailViewModel::formatMoney(item.unitPriceCents)), row, 2);
            grid->addWidget(plainText(InvoiceDetailViewModel::formatMoney(item.totalCents)), row, 3);
            ++row;
        }
        divider();
        QFont bold = ThemeHelpers::bodyMedium().font;
        bold.setBold(true);
        auto* sum = plainText(u"Gesamt"_s);
        sum->setFont(bold);
        auto* subtotal = plainText(vm.subtotalLabel());
        subtotal->setObjectName(u"subtotalLabel"_s);
        subtotal->setFont(bold);
        grid->addWidget(sum, row, 0);
        grid->addWidget(subtotal, row, 3);
    }
    return tile(tileTitles_, u"Positionen"_s, u"Rechnungsposten"_s, content);
}

// Draws the events as a vertical line of dots with their text beside it, in the order the view
// model returns them.
QWidget* InvoiceDetailScreen::timelineSection()
{
    const std::vector<InvoiceTimelineEvent> events = viewModel_->timelineEvents();
    QWidget* content = nullptr;
    if (events.empty()) {
        content = plainText(u"Noch keine Ereignisse."_s);
    } else {
        content = new QWidget;
        content->setObjectName(u"timeline"_s);
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        // No gap between rows, so that a connector reaches right to the next dot. The distance
        // between events comes from the bottom margin of the text instead.
        grid->setVerticalSpacing(0);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const InvoiceTimelineEvent& event = events[i];
            const bool red = event.color == InvoiceDetailViewModel::kRed;
            auto* dot = new QLabel;
            dot->setFixedSize(16, 16);
            // The border has the event's colour and the filling a paler shade of it. Red is
            // lightened less, by 0.3 instead of 0.65, so it stays stronger than the others.
            dot->setStyleSheet(u"background: %1; border: 2px solid %2; border-radius: 8px"_s.arg(
                mixedTowardsWhite(event.color, red ? 0.3 : 0.65).name(), event.color.name()));
            auto* rail = new QWidget;
            auto* railLayout = new QVBoxLayout(rail);
            railLayout->setContentsMargins(0, 0, 0, 0);
            railLayout->setSpacing(0);
            railLayout->addWidget(dot, 0, Qt::AlignHCenter);
            // The connector takes the height left under the dot, so it grows with the text beside
            // it. The last event has none, which ends the line at its dot.
            if (i + 1 < events.size()) {
                auto* connector = new QFrame;
                connector->setFixedWidth(2);
                connector->setStyleSheet(u"background: rgba(255, 255, 255, 90)"_s);
                railLayout->addWidget(connector, 1, Qt::AlignHCenter);
            }
            auto* label = plainText(event.label, ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary()));
            label->setObjectName(u"timelineLabel"_s);
            auto* date = plainText(DateTimeFormatting::formattedDateTime(event.date.toLocal()),
                                   ThemeHelpers::bodySmall().withColor(ThemeHelpers::white(0.7)));
            auto* text = column({label, date}, 2);
            // This margin makes the row taller and so stretches the connector in the rail next to
            // it. The last row does not need it.
            text->setContentsMargins(0, 0, 0, i + 1 < events.size() ? 16 : 0);
            grid->addWidget(rail, int(i), 0);
            grid->addWidget(text, int(i), 1);
        }
        grid->setColumnStretch(1, 1);
    }
    return tile(tileTitles_, u"Verlauf"_s, u"Rechnungs-Status"_s, content);
}

// Shows the bank transactions assigned to this invoice; a tap on a row opens the transaction,
// provided it has an id to navigate by.
QWidget* InvoiceDetailScreen::linkedTransactionsSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    const auto& linked = vm.state().linkedBankTransactions;
    QWidget* content = nullptr;
    if (linked.empty()) {
        content = plainText(u"Keine zugeordneten Kontoeingänge."_s);
    } else {
        const LifeGuard::Token alive = alive_.token();
        // A paid or read-only invoice gets the table without the column for removing an
        // assignment.
        const bool paid = vm.state().invoice && vm.state().invoice->status.trimmed().toLower() == u"paid"_s;
        content = bankTransactionTable(
            linked,
            [this, alive](const BankTransaction& t) {
                if (alive && t.id)
                    go(BankTransactionDetailRoute(
                        {.bankTransactionId = t.id, .initialTransaction = std::make_shared<const BankTransaction>(t)}));
            },
            !vm.readOnly() && !paid);
    }
    return tile(tileTitles_, u"Zugeordnete Kontoeingänge"_s, u"Kontoeingänge"_s, content);
}

// Explains what cancelling means for this invoice and offers the button for it. For an invoice
// that is cancelled or is itself a cancellation, just the explanation remains.
QWidget* InvoiceDetailScreen::adminSection()
{
    InvoiceDetailViewModel& vm = *viewModel_;
    const Invoice& invoice = *vm.state().invoice;
    const PrescriptionWithDetails* details = vm.detailsForPrescriptionId(invoice.prescriptionId);
    // Null details and orphan entries both count as no real prescription; the text then speaks of
    // billing the appointments again instead of editing the prescription.
    const bool realPrescription = details && !details->prescription.isOrphan();
    QString text;
    if (vm.isCancelled())
        text = u"Diese Rechnung wurde storniert. Sie bleibt als Beleg stehen; der Betrag ist durch die Stornorechnung aufgehoben."_s;
    else if (vm.isCancellationInvoice())
        text = u"Diese Stornorechnung hebt eine früher gestellte Rechnung auf."_s;
    else
        text = u"Eine gestellte Rechnung wird nicht gelöscht und nicht geändert. Für eine Korrektur erstellst du eine Stornorechnung — sie hebt diese Rechnung mit denselben Positionen wieder auf. "_s
               + (realPrescription ? u"Danach ist das Rezept wieder bearbeitbar und kann neu abgerechnet werden."_s
                                   : u"Danach lassen sich die Termine neu abrechnen."_s);
    QList<QWidget*> parts{plainText(text)};
    if (!vm.isCancelled() && !vm.isCancellationInvoice()) {
        const std::optional<QString> blocked = vm.cancellationBlockedReason();
        const bool cancelling = vm.isCancelling();
        const LifeGuard::Token alive = alive_.token();
        ButtonOutlined::Options options;
        // The handler is set just when nothing blocks the cancellation and none is running. A
        // reason for blocking is passed on as a hint, while a running cancellation shows in the
        // label.
        if (!blocked && !cancelling)
            options.onPressed = [this, alive] {
                if (alive)
                    detach(confirmCancellation());
            };
        if (blocked)
            options.disabledHint = blocked;
        auto* button = new ButtonOutlined(cancelling ? u"Storniert …"_s : u"Rechnung stornieren"_s, options);
        button->setObjectName(u"cancelInvoiceButton"_s);
        parts << button;
    }
    auto* section = tile(tileTitles_, u"Verwaltung"_s, QString(), column(parts, 12));
    // Replaces the name tile() derived from the title, so this card is found under
    // "InvoiceAdminSection" and not under "tile_Verwaltung".
    section->setObjectName(u"InvoiceAdminSection"_s);
    return section;
}

// Table used both for linked transactions and for the choice in the assign dialog. The caller
// decides what a tap does and whether the column for removing an assignment is there.
QWidget* InvoiceDetailScreen::bankTransactionTable(std::vector<BankTransaction> rows,
                                                   std::function<void(const BankTransaction&)> onTap, bool withRemove)
{
    InvoiceDetailViewModel* vm = viewModel_.get();
    // One fixed copy of the rows, shared by the cells and the tap handler. A row index thus means
    // the same transaction in both, even after the view model's own list has changed.
    const auto shown = std::make_shared<const std::vector<BankTransaction>>(std::move(rows));
    // Turns a function from transaction to cell into one from model index to cell. An index
    // outside the copy, such as the -1 of an invalid index, gives an empty cell instead of reading
    // past the end.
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
    options.columns = {
        TableColumn{.title = u"Name"_s, .flex = 1.8, .sortKey = u"name"_s,
                    .cell = cellOf([](const BankTransaction& t) {
                        return text(InvoiceDetailViewModel::counterpartyNameForBankTransaction(t));
                    })},
        TableColumn{.title = u"Verwendungszweck"_s, .flex = 2.6,
                    .cell = cellOf([](const BankTransaction& t) {
                        return text(InvoiceDetailViewModel::purposeForBankTransaction(t));
                    })},
        TableColumn{.title = u"Betrag"_s, .flex = 1, .sortKey = u"amount"_s,
                    .cell = cellOf([](const BankTransaction& t) { return text(InvoiceDetailViewModel::formatEuro(t.amount)); })},
        TableColumn{.title = u"Datum"_s, .flex = 1, .sortKey = u"date"_s,
                    .cell = cellOf([](const BankTransaction& t) {
                        return text(DateTimeFormatting::formattedDate(t.bookingDate.toLocal()));
                    })},
    };
    if (withRemove) {
        const LifeGuard::Token alive = alive_.token();
        options.columns << TableColumn{.width = CatalogueCells::kActionWidth,
                                       .cell = cellOf([this, alive](const BankTransaction& t) {
                                           TableBodyColumn cell;
                                           // An assignment that was not made by hand gets an empty
                                           // cell here, so just manual ones can be taken back.
                                           if (!BankTransactionDisplay(t).isManuallyAssigned())
                                               return cell;
                                           cell.actionIcon = kRemoveIcon;
                                           cell.actionTooltip = u"Zuordnung aufheben"_s;
                                           // Takes its own copy of the transaction, because the
                                           // question it opens can still be waiting when this
                                           // table has already been replaced.
                                           cell.iconCallback = [this, alive, t] {
                                               if (alive)
                                                   detach(confirmUnassign(t));
                                           };
                                           return cell;
                                       })};
    }
    // Sorting is passed to the view model and leaves this table's rows as they are, since the copy
    // is constant. A new order becomes visible with the next table built from the view model. The
    // keys are the sortKey values of the columns above.
    options.onSort = [vm](const QString& key, bool ascending) { vm->sortBankTransactions(key, ascending); };
    options.onRowTap = [shown, onTap](int row) {
        if (row >= 0 && row < int(shown->size()) && onTap)
            onTap((*shown)[std::size_t(row)]);
    };
    options.emptyIcon = Symbols::inbox;
    auto* table = new InvoiceBookingTable(options);
    table->setObjectName(u"bankTransactionTable"_s);
    table->showRows(int(shown->size()), vm->emptyBankTransactionText());
    return table;
}

// Single way out to other pages. A navigation handler set on the screen takes precedence;
// otherwise the route goes through the router found from this widget.
void InvoiceDetailScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

// Closes the page after a manual payment or by the "Schließen" button. A handler set on the screen
// replaces the router.
void InvoiceDetailScreen::closePage()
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

// --- flows ---

void InvoiceDetailScreen::openAssignTransaction()
{
    // The content function may run again while the dialog is open, so it tests the token on each
    // call and returns null once the screen is gone. Each call builds a new table from the list as
    // filtered at that moment.
    const LifeGuard::Token alive = alive_.token();
    std::function<QWidget*()> content = [this, alive]() -> QWidget* {
        if (!alive)
            return nullptr;
        return bankTransactionTable(
            viewModel_->filteredBankTransactions(),
            [this, alive](const BankTransaction& t) {
                if (alive)
                    detach(assignBankTransaction(t));
            },
            false);
    };
    detach(prompts_.openAssign(this, std::move(content)));
}

// Assigns a transaction, asking first when it does not cover the invoice. The transaction is taken
// by value because the coroutine goes on after the row handler has returned.
QCoro::Task<void> InvoiceDetailScreen::assignBankTransaction(BankTransaction transaction)
{
    const std::shared_ptr<InvoiceDetailViewModel> vm = viewModel_;
    // A second tap while a save is running is dropped, so the same transaction is not assigned
    // twice.
    if (vm->state().isSaving)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    if (!vm->isPartialPayment(transaction)) {
        QCoro::Task<bool> assigning = vm->assignBankTransaction(std::move(transaction));
        // outcomeOf() turns a failure into a value, so error has to be tested before value is
        // read. The dialogs close just on success; after a failure they stay open for another try.
        Outcome<bool> assigned = co_await outcomeOf(std::move(assigning));
        if (alive && !assigned.error && *assigned.value)
            closeAssignDialogs(this);
        co_return;
    }
    // Worked out before the transaction is assigned and moved away. The question and the later
    // notice to the patient therefore name the same amount.
    const double missing = vm->missingAfterAssign(transaction);
    const QString message = u"Der Kontoeingang ("_s + InvoiceDetailViewModel::formatEuro(transaction.amount)
                            + u") deckt die Rechnung nicht vollständig. Es fehlen noch "_s
                            + InvoiceDetailViewModel::formatEuro(missing)
                            + u". Die Rechnung bleibt offen — du kannst weitere Kontoeingänge zuordnen, bis der Betrag stimmt."_s;
    QCoro::Task<PartialChoice> asking = prompts_.askPartial(this, message);
    const PartialChoice choice = co_await asking;
    // The screen can disappear while the question is open, in which case nothing is assigned,
    // whatever the answer was.
    if (!alive || choice == PartialChoice::cancel)
        co_return;
    QCoro::Task<bool> assigning = vm->assignBankTransaction(std::move(transaction));
    Outcome<bool> assigned = co_await outcomeOf(std::move(assigning));
    if (!alive || assigned.error || !*assigned.value)
        co_return;
    // The patient is notified only after the assignment has succeeded. The assign dialogs are not
    // closed on this path, so further transactions can be added to cover the rest.
    if (choice == PartialChoice::assignAndNotify)
        co_await vm->notifyPartialPayment(missing);
}

// Asks for a reason, records the payment and leaves the page. A missing reason means the user
// backed out; an empty but present one is still passed on. If saving fails, the page stays open.
QCoro::Task<void> InvoiceDetailScreen::markAsPaidManually()
{
    const std::shared_ptr<InvoiceDetailViewModel> vm = viewModel_;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<QString>> asking = prompts_.askReason(this);
    const std::optional<QString> reason = co_await asking;
    if (!alive || !reason)
        co_return;
    QCoro::Task<bool> marking = vm->markAsPaidManually(*reason);
    Outcome<bool> marked = co_await outcomeOf(std::move(marking));
    if (alive && !marked.error && *marked.value)
        closePage();
}

namespace {

// Fills the options shared by the yes/no questions below. The destructive flag is set by the two
// flows that undo something: removing an assignment and cancelling the invoice.
DialogAlert::Options question(QString title, QString message, QString confirm, Symbol icon, bool destructive = false)
{
    DialogAlert::Options options;
    options.title = std::move(title);
    options.message = std::move(message);
    options.maxWidth = 380;
    options.primaryLabel = std::move(confirm);
    options.primaryIcon = icon;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = destructive;
    return options;
}

} // namespace

// Asks a question and counts the answer as yes only if the screen still exists. The flows below
// rely on this and work on the view model alone afterwards, without a test of their own. The token
// is copied before the wait, so the members are not touched after it.
QCoro::Task<bool> InvoiceDetailScreen::confirmed(DialogAlert::Options options)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> asking = prompts_.confirm(this, std::move(options));
    const bool yes = co_await asking;
    co_return alive && yes;
}

// The shared pointer keeps the view model valid during the question and the sending that follows,
// even if the page is closed in between.
QCoro::Task<void> InvoiceDetailScreen::confirmSendInvoice()
{
    const std::shared_ptr<InvoiceDetailViewModel> vm = viewModel_;
    QCoro::Task<bool> asking = confirmed(question(
        u"Rechnung erneut senden"_s, u"Soll dem Patienten die Rechnung jetzt (erneut) per E-Mail gesendet werden?"_s,
        u"Senden"_s, kSendIcon));
    if (co_await asking)
        co_await vm->sendInvoiceManually();
}

QCoro::Task<void> InvoiceDetailScreen::confirmUnassign(BankTransaction transaction)
{
    const std::shared_ptr<InvoiceDetailViewModel> vm = viewModel_;
    QCoro::Task<bool> asking = confirmed(question(
        u"Zuordnung aufheben"_s,
        u"Soll die Zuordnung dieses Kontoeingangs zur Rechnung aufgehoben werden? Der Kontoeingang bleibt erhalten und kann erneut zugewiesen werden."_s,
        u"Zuordnung aufheben"_s, kRemoveIcon, true));
    if (!co_await asking)
        co_return;
    // The outcome is collected but not looked at, so a failure ends here instead of leaving the
    // detached coroutine as an exception.
    QCoro::Task<void> unassigning = vm->unassignBankTransaction(std::move(transaction));
    co_await outcomeOf(std::move(unassigning));
}

// The amount in the question is read when the dialog opens. Nothing is transferred here: a yes
// records that the money has already been sent back.
QCoro::Task<void> InvoiceDetailScreen::confirmRefund()
{
    const std::shared_ptr<InvoiceDetailViewModel> vm = viewModel_;
    QCoro::Task<bool> asking = confirmed(question(
        u"Rücküberweisung bestätigen"_s,
        u"Wurde der überzahlte Betrag von "_s + InvoiceDetailViewModel::formatEuro(vm->overpaymentAmount())
            + u" sicher bereits an den Patienten zurücküberwiesen? Es wird dann eine Rücküberweisung erfasst, sodass der Betrag der Rechnung genau aufgeht."_s,
        u"Ja, zurücküberwiesen"_s, Symbols::check));
    if (co_await asking)
        co_await vm->confirmRefund();
}

QCoro::Task<void> InvoiceDetailScreen::confirmCancellation()
{
    const std::shared_ptr<InvoiceDetailViewModel> vm = viewModel_;
    // This reference and the pointer below lead into the view model's state, which may change
    // while the question is open. Both are used just to build the message, before the first wait.
    const std::optional<Invoice>& invoice = vm->state().invoice;
    const PrescriptionWithDetails* details = invoice ? vm->detailsForPrescriptionId(invoice->prescriptionId) : nullptr;
    QString message = u"Es entsteht eine Stornorechnung mit eigener Nummer, die diese Rechnung betragsmäßig aufhebt. Beide Belege bleiben erhalten — so verlangt es die Buchführung."_s;
    // The sentence about the prescription is added only when there is a real one, in line with the
    // text in adminSection().
    if (details && !details->prescription.isOrphan())
        message += u" Das Rezept ist danach wieder bearbeitbar."_s;
    QCoro::Task<bool> asking =
        confirmed(question(u"Rechnung stornieren?"_s, message, u"Stornorechnung erstellen"_s, Symbols::check, true));
    if (!co_await asking)
        co_return;
    QCoro::Task<bool> cancelling = vm->cancelInvoice();
    co_await outcomeOf(std::move(cancelling));
}
