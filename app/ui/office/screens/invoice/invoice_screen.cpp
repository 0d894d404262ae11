/*
 * Shows the billing lists of the office app as tabs and turns taps on their rows into navigation
 * or view model calls. Control runs in a loop: a handler calls the view model, its changed signal
 * triggers render(), and render() refilters the lists into shown_ and pushes them into the
 * existing widgets. The tab bar and its tables are rebuilt when the tab set, the width class, the
 * orientation or a badge differs from what was last built. Rows are addressed by their index in
 * shown_, so tables, cells and the open methods have to read the same lists.
 */
#include "app/ui/office/screens/invoice/invoice_screen.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/bank_transaction_display.h"
#include "app/data/billing/invoice_format_utils.h"
#include "app/data/billing/gkv/gkv_deadlines.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/views/invoice_auto_reminder_settings_tab.h"
#include "app/ui/office/screens/invoice/views/invoice_views.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_swap.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section_filter_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/utils/configuration_utils.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// The tab outlives no view model it saves through: a gone one saves nothing.
QCoro::Task<void> saveReminderSettings(std::weak_ptr<InvoiceViewModel> weak, AutoReminderSettingsUpdate settings)
{
    // The strong pointer taken here lives in the coroutine frame until the if statement ends, so
    // the view model stays alive across the co_await even if the screen lets go of it during the
    // save.
    if (const std::shared_ptr<InvoiceViewModel> vm = weak.lock())
        co_await vm->saveAutoReminderSettings(std::move(settings));
}

// Works like saveReminderSettings: the handler stored in the settings tab holds a weak pointer,
// and ownership is taken for the length of one save.
QCoro::Task<void> saveDatevNumbers(std::weak_ptr<InvoiceViewModel> weak, DatevNumbersUpdate numbers)
{
    if (const std::shared_ptr<InvoiceViewModel> vm = weak.lock())
        co_await vm->saveDatevNumbers(numbers);
}

constexpr Symbol kBillableIcon{0xEF6E};   // receipt
constexpr Symbol kGkvIcon{0xE85C};        // assignment
constexpr Symbol kWaitingIcon{0xE8B5};    // schedule
constexpr Symbol kClosedIcon{0xE86C};     // check circle
constexpr Symbol kBankIcon{0xE84F};       // account balance
constexpr Symbol kSettingsIcon{0xE8B8};   // settings
constexpr Symbol kPaidIcon{0xE227};       // payments
constexpr Symbol kCloseIcon{0xE5C9};      // cancel
constexpr Symbol kEmptyIcon{0xE156};      // inbox
constexpr Symbol kExportIcon{0xE2C4};     // file download
constexpr Symbol kFetchedIcon{0xE627};    // sync


// The sort key is the string that the table's onSort handler passes on to the view model's sort
// method, so it has to be one that method knows. Columns without an order of their own, such as
// "Buchungstext" and "IBAN", pass nullopt.
TableColumn column(const QString& title, std::optional<QString> sortKey, double flex = 1, int minWidth = 0)
{
    return TableColumn{.title = title, .flex = flex, .minScreenWidth = minWidth, .sortKey = std::move(sortKey)};
}

// Has no title and no sort key, and takes a fixed width instead of a flex share because its cells
// hold a single icon button.
TableColumn actionColumn()
{
    return TableColumn{.width = CatalogueCells::kActionWidth, .minScreenWidth = 500};
}

// An ordinary text cell with the avatar flag set, so name columns differ from other text columns
// in nothing else.
TableBodyColumn avatarCell(const QString& name)
{
    TableBodyColumn c = CatalogueCells::text(name);
    c.avatar = true;
    return c;
}

// A status pill, scaled down when its column is narrower than the pill (a small window), so the label is
// never cut off.
TableBodyColumn pillCell(const QString& label, const QColor& color)
{
    // The cell text stays empty because the label is drawn by the custom painter. The lambda
    // captures label, colour and size by value, since it runs at paint time, long after this
    // function has returned.
    TableBodyColumn c = CatalogueCells::text(QString());
    TableCellPaint paint;
    const QSizeF size = StatusPill::paintedSize(label);
    paint.width = size.width();
    paint.paint = [label, color, size](QPainter& painter, const QRectF& rect, bool) {
        // A pixel to spare: the pill's smoothed edge would touch the next column.
        const qreal room = rect.width() - 1;
        // A pill 100 wide in a cell 81 wide has 80 to use and is drawn at 0.8. One that fits keeps
        // scale 1 and is not enlarged. The test for room > 0 keeps a collapsed column from
        // producing a zero or negative scale.
        const qreal scale = size.width() > room && room > 0 ? room / size.width() : 1.0;
        painter.save();
        // The pill is drawn from its own origin, so the offset is applied before scaling, and half
        // of the scaled height is subtracted to keep a shrunken pill vertically centred. save()
        // and restore() keep both transforms away from the cells painted afterwards.
        painter.translate(rect.left(), rect.center().y() - size.height() * scale / 2);
        painter.scale(scale, scale);
        StatusPill::paint(painter, QPointF(0, 0), label, color);
        painter.restore();
    };
    c.custom = paint;
    return c;
}

// Converts to local time before formatting, so the day shown is the user's day and not the stored
// one, which can differ around midnight. An absent date becomes "-" and not an empty cell.
QString dateOrDash(const std::optional<DateTime>& value)
{
    return value ? DateTimeFormatting::formattedDate(value->toLocal()) : u"-"_s;
}

// Sets chips by position, not by label: selected[i] belongs to the i-th chip of the row. The lists
// built in render() therefore have to keep the order in which the build methods create the chips.
// If the lengths differ, the surplus on either side is left alone.
void selectChips(SectionFilterRow* row, const QList<bool>& selected)
{
    const QList<QWidget*> chips = row->chips();
    for (int i = 0; i < chips.size() && i < selected.size(); ++i) {
        if (auto* chip = qobject_cast<QAbstractButton*>(chips[i])) {
            // Without the blocker, setChecked() would emit toggled, and the chip's handler would
            // send the state just read from the view model back to it as if the user had clicked.
            const QSignalBlocker blocker(chip);
            chip->setChecked(selected[i]);
        }
    }
}

// What a tab looks like in the bar: two labels, of which the narrow one is used below 600 pixels
// of screen width, an icon, and the illustration shown behind the tab while it is selected.
struct TabLook {
    QString label;
    QString narrowLabel;
    Symbol icon;
    QString background;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added to the enum but not here. The empty look at the end is reached only by a value
// outside the listed kinds.
TabLook lookOf(InvoiceTabKind kind)
{
    switch (kind) {
    case InvoiceTabKind::abrechenbar:
        return {u"Abrechenbar"_s, u"Abrechenbar"_s, kBillableIcon, u"assets/images/background/invoice.webp"_s};
    case InvoiceTabKind::gkv:
        return {u"GKV-Abrechnung"_s, u"GKV-Abrechnung"_s, kGkvIcon, u"assets/images/background/invoice.webp"_s};
    case InvoiceTabKind::warten:
        return {u"Warten auf Geldeingang"_s, u"Ausstehend"_s, kWaitingIcon,
                u"assets/images/background/waiting_for_money.webp"_s};
    case InvoiceTabKind::abgeschlossen:
        return {u"Abgeschlossen"_s, u"Fertig"_s, kClosedIcon, u"assets/images/background/invoice_paid.webp"_s};
    case InvoiceTabKind::kontoeingaenge:
        return {u"Kontoeingänge"_s, u"Eingänge"_s, kBankIcon, u"assets/images/background/money_incoming.webp"_s};
    case InvoiceTabKind::einstellungen:
        return {u"Einstellungen"_s, u"Einstellungen"_s, kSettingsIcon, u"assets/images/background/invoice_settings.webp"_s};
    }
    return {};
}

} // namespace

// The dialog that asks for the payment reason is kept as a callable, so askAndMarkPaid() does not
// depend on one fixed dialog. The view model gets this widget as the parent for dialogs it opens
// itself.
InvoiceScreen::InvoiceScreen(std::shared_ptr<InvoiceViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), askReason_(showManualPaymentReasonDialog)
{
    setObjectName(u"invoiceScreen"_s);
    viewModel_->setDialogParent(this);
    auto* content = new QWidget;
    frame_ = new QVBoxLayout(content);
    frame_->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemUiOverlayThemed(
        content, {.lightIcons = true, .imageAsset = u"assets/images/background/therapist_male.webp"_s}));
    // Connected before the first render() so that no later change is lost. That first render
    // always builds the tabs, because kinds_ is still empty while the tab set has at least four
    // entries; the code after it can therefore use tabs_ and the tables without checks.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &InvoiceScreen::render);
    render();
}

// Expires the life token first, so an askAndMarkPaid() still waiting for its dialog finds the
// screen gone when it resumes. dispose() is called explicitly because dropping viewModel_ need not
// destroy the view model: a running coroutine may hold another reference.
InvoiceScreen::~InvoiceScreen()
{
    alive_.expire();
    viewModel_->dispose();
}

void InvoiceScreen::setMainTabsRouter(MainTabsRouter* router)
{
    viewModel_->attachMainTabsRouter(router);
}

// Decides which tabs exist and in what order. In landscape with GKV and settings allowed there are
// six, in portrait four whatever the two flags say. An index has no fixed meaning: "warten" is at
// 2 with the GKV tab and at 1 without it, so anything that stores an index also needs the list of
// kinds.
QList<InvoiceTabKind> InvoiceScreen::visibleKinds(bool portrait, bool gkvEnabled, bool canEditSettings)
{
    QList<InvoiceTabKind> kinds{InvoiceTabKind::abrechenbar};
    if (gkvEnabled && !portrait)
        kinds << InvoiceTabKind::gkv;
    kinds << InvoiceTabKind::warten << InvoiceTabKind::abgeschlossen << InvoiceTabKind::kontoeingaenge;
    if (canEditSettings && !portrait)
        kinds << InvoiceTabKind::einstellungen;
    return kinds;
}

QString InvoiceScreen::labelOf(InvoiceTabKind kind, bool narrow)
{
    const TabLook look = lookOf(kind);
    return narrow ? look.narrowLabel : look.label;
}

// Gives the labels as last built, not as the current window size would have them; the two can
// differ until the next render().
QStringList InvoiceScreen::tabLabels() const
{
    QStringList labels;
    for (InvoiceTabKind kind : kinds_)
        labels << labelOf(kind, builtNarrow_.value_or(false));
    return labels;
}

// The index the bar is really on, or -1 without a bar. It can differ from the view model's
// selectedTabIndex when that index lies outside the tabs now visible.
int InvoiceScreen::shownTabIndex() const
{
    return tabs_ ? tabs_->controller()->index() : -1;
}

// The router is looked up again on any dynamic property change of this widget, without checking
// the property's name. attachMainTabsRouter() can therefore be called repeatedly, also with the
// router it already has. The event still goes on to QWidget.
bool InvoiceScreen::event(QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange)
        setMainTabsRouter(MainTabsRouter::of(this));
    return QWidget::event(event);
}

// A resize can change orientation and width class, both of which render() reads afresh. As long as
// neither flips, this costs a refilter and a refresh of the widgets, not a rebuild.
void InvoiceScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    render();
}

// Null for the GKV and settings tabs, which have no catalogue table, and for a kind that is not
// among the tabs last built. Callers such as emptyTextOf() check for it.
CatalogueTable* InvoiceScreen::tableOf(InvoiceTabKind kind) const
{
    if (!kinds_.contains(kind))
        return nullptr;
    switch (kind) {
    case InvoiceTabKind::abrechenbar: return billableTable_;
    case InvoiceTabKind::warten: return openTable_;
    case InvoiceTabKind::abgeschlossen: return closedTable_;
    case InvoiceTabKind::kontoeingaenge: return bankTable_;
    default: return nullptr;
    }
}

QString InvoiceScreen::emptyTextOf(InvoiceTabKind kind) const
{
    CatalogueTable* table = tableOf(kind);
    return table ? table->emptyText() : QString();
}

// Chooses the sentence for an empty list, telling "nothing there" from "nothing matches the
// search". render() passes it along even when there are rows, so shown_.hasSearch and
// shown_.hiddenExported have to be set before this is called.
QString InvoiceScreen::emptyTextFor(InvoiceTabKind kind) const
{
    const QString noMatch = u"Keine passenden Einträge gefunden."_s;
    switch (kind) {
    case InvoiceTabKind::abrechenbar:
        return shown_.hasSearch ? noMatch : u"Keine abrechenbaren Rezepte gefunden."_s;
    case InvoiceTabKind::warten:
        return shown_.hasSearch ? noMatch : u"Keine offenen Rechnungen gefunden."_s;
    case InvoiceTabKind::kontoeingaenge:
        return shown_.hasSearch ? noMatch : u"Keine Kontoeingänge gefunden."_s;
    case InvoiceTabKind::abgeschlossen:
        // The closed list can be empty merely because exported invoices are filtered out, so the
        // text names how many. With no search and 4 hidden it reads "außer 4 bereits
        // exportierten"; exactly 1 gets its own singular sentence.
        if (!shown_.hasSearch && shown_.hiddenExported == 0)
            return u"Keine abgeschlossenen Rechnungen gefunden."_s;
        if (!shown_.hasSearch && shown_.hiddenExported == 1)
            return u"Keine abgeschlossenen Rechnungen außer einer bereits exportierten — über „Exportierte anzeigen“ einblenden."_s;
        if (!shown_.hasSearch)
            return u"Keine abgeschlossenen Rechnungen außer %1 bereits exportierten — über „Exportierte anzeigen“ einblenden."_s.arg(
                shown_.hiddenExported);
        // From here on a search is active, and hiddenExported counts exported invoices that match
        // it. With 0 the plain text is enough; with 3 the user learns that three matches exist and
        // can be shown through the filter.
        if (shown_.hiddenExported == 0)
            return noMatch;
        if (shown_.hiddenExported == 1)
            return noMatch + u" Eine bereits exportierte Rechnung passt zur Suche — über den Filter einblenden."_s;
        return noMatch + u" "_s + QString::number(shown_.hiddenExported)
               + u" bereits exportierte Rechnungen passen zur Suche — über den Filter einblenden."_s;
    default:
        return {};
    }
}

// Brings the widgets in line with the view model's state in a fixed order: filter the lists,
// rebuild the tabs if their structure changed, then write rows, filters, hints and button states.
// Called from the constructor, on each change signal and on each resize.
void InvoiceScreen::render()
{
    if (rendering_)
        return;
    // Calls below can come back here, for instance when animateTo() reports a tab change or a
    // rebuild resizes something. The flag drops such nested calls and also tells onTabChanged that
    // the user did not switch tabs. A new early return further down has to reset it, or the screen
    // stops updating.
    rendering_ = true;
    InvoiceViewModel* vm = viewModel_.get();
    const InvoiceState& s = vm->state();
    const bool portrait = isPortrait(this);
    // The limit itself counts as wide: 599 gives the short labels and columns, 600 the full ones.
    const bool narrow = TableLayout::screenWidthOf(this) < 600;
    const QList<InvoiceTabKind> kinds = visibleKinds(portrait, vm->gkvEnabled(), vm->canEditSettings());

    // The lists shown.
    shown_.hasSearch = !vm->searchController()->text().trimmed().isEmpty();
    shown_.billable = vm->filterPrescriptions(s.completedPrescriptions);
    shown_.open = vm->filterInvoices(s.openInvoices);
    const std::vector<Invoice> closedMatches = vm->filterInvoices(s.paidInvoices, false);
    shown_.closed.clear();
    shown_.hiddenExported = 0;
    // Splits the search matches: of 5 invoices with 2 exported and the switch off, 3 are listed
    // and hiddenExported becomes 2. With the switch on all 5 are listed. The count feeds the empty
    // text and decides whether the filter row is opened unasked.
    for (const Invoice& invoice : closedMatches) {
        if (s.showExportedInvoices || !invoice.datevExportedAt)
            shown_.closed.push_back(invoice);
        else
            ++shown_.hiddenExported;
    }
    if (s.showExportedInvoices)
        shown_.hiddenExported = 0;
    shown_.bank = vm->filterBankTransactions(s.bankTransactions);

    // One entry per tab in the order of kinds, since rebuildTabs() looks badges up by position.
    // The settings tab holds an empty entry so that the positions stay aligned.
    QList<std::optional<MainNavBadge>> badges;
    for (InvoiceTabKind kind : kinds)
        badges << (kind == InvoiceTabKind::einstellungen ? std::nullopt : vm->badgeForTab(kind));
    // builtNarrow_ and builtPortrait_ record what the present widgets were built for; cells and
    // column widths have these values baked in, so a change needs new widgets. This has to happen
    // before the showRows() calls, because a rebuild replaces the tables they address.
    if (kinds != kinds_ || builtNarrow_ != narrow || builtPortrait_ != portrait || badges != badges_) {
        kinds_ = kinds;
        builtNarrow_ = narrow;
        builtPortrait_ = portrait;
        badges_ = badges;
        // The view model stores the selection as an index, so it has to learn which kinds the
        // indexes stand for before the new bar is made and badges or selection are worked out from
        // them.
        vm->setTabKinds(kinds_);
        rebuildTabs();
    }

    // The stored index may belong to a larger tab set: 5 is the settings tab in landscape with all
    // six tabs, but portrait has just the indexes 0 to 3. The stored value is left as it is, so it
    // applies again once the tab returns.
    const int selected = TabController::clampIndex(s.selectedTabIndex, int(kinds_.size()));
    if (tabs_->controller()->index() != selected)
        tabs_->controller()->animateTo(selected);
    // Set on every render because the background follows the selected tab and a plain tab switch
    // does not rebuild the bar. kinds_ is never empty here, as "abrechenbar" is part of every tab
    // set.
    tabs_->setIllustrationAsset(lookOf(kinds_[selected]).background);

    // Passes the row count and the empty text, not the rows. The cells read the vectors in shown_,
    // which were refilled above, so count and content have to come from the same render.
    billableTable_->showRows(int(shown_.billable.size()), emptyTextFor(InvoiceTabKind::abrechenbar));
    openTable_->showRows(int(shown_.open.size()), emptyTextFor(InvoiceTabKind::warten));
    closedTable_->showRows(int(shown_.closed.size()), emptyTextFor(InvoiceTabKind::abgeschlossen));
    bankTable_->showRows(int(shown_.bank.size()), emptyTextFor(InvoiceTabKind::kontoeingaenge));

    if (settingsTab_)
        settingsTab_->setOffice(s.office);
    billableFilter_->setShown(s.showAbrechenbarSectionFilter);
    {
        QList<bool> selectedReasons;
        // The order has to be that of the chips in buildBillableTab(), because selectChips()
        // matches by position. Swapping two keys here would light the wrong chip while clicks
        // still toggled the right filter.
        for (const char* key : {"manual", "manualOrphan", "complete", "stale", "patientRequest", "staleOrphan"})
            selectedReasons << s.selectedBillableReasons.contains(QString::fromLatin1(key));
        selectChips(billableFilter_, selectedReasons);
    }
    openFilter_->setShown(s.showWaitingPaymentSectionFilter);
    {
        QList<bool> selectedStatuses;
        // These labels are both the chip texts and the filter keys, and they appear again in
        // buildOpenTab(). Text and order have to agree in both places, or a selected status is no
        // longer shown as selected.
        for (const QString& label : {u"Offen"_s, u"Entwurf"_s, u"Erinnerung gesendet"_s, u"Mahnung gesendet"_s,
                                     u"Mahnung ausgesetzt"_s, u"Überfällig"_s, u"Teilzahlung"_s, u"Überzahlt"_s})
            selectedStatuses << s.selectedInvoiceStatuses.contains(label);
        selectChips(openFilter_, selectedStatuses);
    }
    // With nothing listed but exported invoices hidden, their filter is in view: one click shows them.
    closedFilter_->setShown(s.showPaidSectionFilter || (shown_.closed.empty() && shown_.hiddenExported > 0));
    selectChips(closedFilter_, {s.showExportedInvoices});
    bankFilter_->setShown(s.showBankTransactionStatusFilter);
    {
        QList<bool> selectedBank;
        // Same order as the chips array in buildBankTab(), where each key stands beside its
        // visible label.
        for (const char* key : {"unmatched", "amount_mismatch", "matched", "other_output", "reversal"})
            selectedBank << s.selectedBankTransactionStatuses.contains(QString::fromLatin1(key));
        selectChips(bankFilter_, selectedBank);
    }
    const bool hint = vm->hasHiddenChargebacks();
    chargebackBox_->setVisible(hint);
    if (hint)
        chargebackText_->setText(chargebackHintText(int(vm->chargebackTransactions().size())));
    bankFetched_->setText(bankLastFetchedText(vm->bankLastFetchedAt()));
    bankFetchedBox_->setToolTip(bankLastFetchedTooltip(vm->bankLastFetchedAt()));
    // Greyed out while an export is running, so a second one cannot be started from here.
    // datevAction_ is whichever of the two export buttons the current layout uses.
    datevAction_->setEnabled(!s.isExportingDatev);
    rendering_ = false;
}

// Puts a tab page together: search at the top in landscape, at the bottom in portrait. The caller
// hands over the controls of both layouts, and the page takes ownership of the ones it uses and
// deletes the others. A caller must therefore not keep a pointer to a control meant for the other
// layout.
QWidget* InvoiceScreen::buildTabContent(QWidget* body, QWidget* filterArea, std::function<void()> onFilterClick,
                                        QWidget* trailingAction, const QList<QWidget*>& portraitActions,
                                        QWidget* portraitFooter)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Every tab's search field uses the same controller, so text typed on one tab filters the
    // other lists too and survives a rebuild. The filter button appears only if a handler was
    // given.
    auto* search = new FieldOutlinedSearch({.controller = viewModel_->searchController(),
                                            .showFilterButton = bool(onFilterClick),
                                            .onFilter = onFilterClick});
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(search, 1);
    if (builtPortrait_) {
        // Upright, the list fills the page and the filters, the footer and the floating toolbar (search,
        // the tab's actions, help) stand at its bottom.
        delete trailingAction;
        column->addWidget(body, 1);
        column->addSpacing(16);
        if (filterArea)
            column->addWidget(filterArea);
        if (portraitFooter)
            column->addWidget(portraitFooter);
        for (QWidget* action : portraitActions)
            searchRow->addWidget(action, 0, Qt::AlignVCenter);
        searchRow->addWidget(new HelpButton, 0, Qt::AlignVCenter);
        auto* bar = new QWidget;
        bar->setLayout(searchRow);
        auto* toolbar = new ToolbarFloating(bar);
        auto* toolbarBox = new QVBoxLayout;
        toolbarBox->setContentsMargins(0, 16, 0, 16);
        toolbarBox->addWidget(toolbar);
        column->addLayout(toolbarBox);
        return page;
    }
    // In landscape the portrait controls are destroyed here; they have no parent yet, so nothing
    // else would free them. Deleting a null footer does nothing.
    qDeleteAll(portraitActions);
    delete portraitFooter;
    if (trailingAction)
        searchRow->addWidget(trailingAction, 0, Qt::AlignVCenter);
    searchRow->setContentsMargins(20, 16, 20, 8);
    column->addLayout(searchRow);
    if (filterArea)
        column->addWidget(filterArea);
    column->addSpacing(8);
    column->addWidget(body, 1);
    return page;
}

// Builds the table of prescriptions that can be invoiced, with its filter chips and the button for
// a manual invoice. It creates empty widgets: the rows and chip states come from the render() that
// asked for the rebuild.
QWidget* InvoiceScreen::buildBillableTab()
{
    InvoiceViewModel* vm = viewModel_.get();
    CatalogueTable::Options options;
    using CatalogueCells::over;
    using CatalogueCells::text;
    using Row = PrescriptionWithDetails;
    // A reference to the member that render() refills, not a copy. The table is kept across
    // renders, so its cells have to see the new contents of the same vector.
    const std::vector<Row>& rows = shown_.billable;
    options.columns = {
        over(column(u"Rezept vom"_s, u"date"_s), rows,
             [vm](const Row& r, int) {
                 const Prescription& p = r.prescription;
                 // An entry without a prescription says so before its date is looked at; one with
                 // a prescription but no date gets "Ohne Datum". The dot for a new entry is put in
                 // front of any of the three texts.
                 QString date = p.isOrphan() ? u"Ohne Rezept"_s
                                             : (p.date ? DateTimeFormatting::formattedDate(p.date->toLocal()) : u"Ohne Datum"_s);
                 if (vm->isBillablePrescriptionNew(r))
                     date = u"● "_s + date;
                 return text(date);
             }),
        over(column(u"Patient"_s, u"patient"_s), rows,
             [vm](const Row& r, int) {
                 // A name made up of spaces counts as absent and becomes "-", otherwise the cell
                 // would look empty.
                 const QString name = prescriptionPatientName(vm->data(), r);
                 return avatarCell(name.trimmed().isEmpty() ? u"-"_s : name);
             }),
        over(column(u"Termine"_s, u"appointments"_s, 1, 1150), rows,
             [](const Row& r, int) {
                 // An unknown number of appointments and a number of 0 are both shown as "-".
                 return text(r.prescription.numberOfAppointments.value_or(0) == 0 ? u"-"_s
                                                                                 : prescriptionAppointmentCountText(r));
             }),
        over(column(u"Letzter Termin"_s, u"date"_s, 1, 900), rows,
             [](const Row& r, int) { return text(DateTimeFormatting::formattedDate(latestBillingRelevantDate(r).toLocal())); }),
        over(column(u"Grund"_s, u"reason"_s), rows,
             [vm](const Row& r, int) {
                 const BillableReasonPill pill = billableReasonPillFor(billableReasonFor(vm->data(), r));
                 return pillCell(pill.label, pill.color);
             }),
        over(actionColumn(), rows, [vm](const Row& r, int) {
            // The row is captured by value. render() may replace the vector between building the
            // cell and the click, or while the confirmation is open, and a reference into it would
            // then dangle. detach() runs the coroutine without anyone waiting for it.
            return CatalogueCells::iconAction(kCloseIcon, u"Ohne Rechnung abschließen"_s, [vm, r] { detach(vm->confirmCloseWithoutInvoice(r)); });
        })};
    options.onSort = [vm](const QString& key, bool up) { vm->sortCompletedPrescriptions(key, up); };
    options.onRowTap = [this](int row) { openBillable(row); };
    options.emptyIcon = kEmptyIcon;
    options.bottomPadding = builtPortrait_ ? 100 : 8;
    billableTable_ = new CatalogueTable(options);

    billableFilter_ = new SectionFilterRow(
        false, u"Sektionen:"_s,
        {{u"Manuell"_s, false, [vm](bool on) { vm->toggleBillableReasonFilter(u"manual"_s, on); }, kInvoicePillGreen},
         {u"Manuell ohne Rezept"_s, false, [vm](bool on) { vm->toggleBillableReasonFilter(u"manualOrphan"_s, on); }, kInvoicePillGreen},
         {u"Abgeschlossen"_s, false, [vm](bool on) { vm->toggleBillableReasonFilter(u"complete"_s, on); }, kInvoicePillGreen},
         {u"Rezeptleiche"_s, false, [vm](bool on) { vm->toggleBillableReasonFilter(u"stale"_s, on); }, kInvoicePillTeal},
         {u"Patientenwunsch"_s, false, [vm](bool on) { vm->toggleBillableReasonFilter(u"patientRequest"_s, on); }, kInvoicePillGreen},
         {u"Terminleichen"_s, false, [vm](bool on) { vm->toggleBillableReasonFilter(u"staleOrphan"_s, on); }, kInvoicePillTeal}},
        [vm] { vm->toggleAbrechenbarSectionFilter(); });
    // Both forms of the action are made, the labelled button for landscape and the icon for
    // portrait, and buildTabContent() deletes the one not needed. They share an object name so
    // that a lookup by name finds whichever one remains.
    auto* manual = new ButtonPrimary(builtNarrow_.value_or(false) ? u"Manuell"_s : u"Manuelle Rechnung"_s,
                                     {.onPressed = [this] { go(PatientSelectionRoute({.forManualInvoice = true})); },
                                      .icon = Symbols::add});
    manual->setObjectName(u"manualInvoiceButton"_s);
    auto* manualIcon = new ButtonIcon(Symbols::add, [this] { go(PatientSelectionRoute({.forManualInvoice = true})); });
    manualIcon->setObjectName(u"manualInvoiceButton"_s);
    manualIcon->setToolTip(u"Manuelle Rechnung"_s);
    return buildTabContent(billableTable_, billableFilter_, [vm] { vm->toggleAbrechenbarSectionFilter(); }, manual,
                           {manualIcon});
}

namespace {

// The invoice number ("● " before one the user has not seen yet), narrower on a small window.
TableColumn invoiceNumberColumn(const std::vector<Invoice>& rows, bool narrow, std::function<bool(const Invoice&)> isNew)
{
    return CatalogueCells::over(column(narrow ? u"R.-Nr."_s : u"Rechnung"_s, u"number"_s, narrow ? 0.6 : 1), rows,
                                [narrow, isNew](const Invoice& invoice, int) {
                                    QString number = shownInvoiceNumber(formatInvoiceNumber(invoice), narrow);
                                    if (isNew(invoice))
                                        number = u"● "_s + number;
                                    return CatalogueCells::text(number);
                                });
}

TableColumn invoicePatientColumn(const std::vector<Invoice>& rows, const InvoiceViewModel* vm)
{
    return CatalogueCells::over(column(u"Patient"_s, u"patient"_s), rows, [vm](const Invoice& invoice, int) {
        return avatarCell(patientNameForInvoice(vm->data(), invoice));
    });
}

} // namespace

// Builds the table of invoices still waiting for money. Reminder, dunning and next step are not
// read from the invoice alone but worked out for each cell from the view model's data. The tab has
// no action of its own beside the search field.
QWidget* InvoiceScreen::buildOpenTab()
{
    InvoiceViewModel* vm = viewModel_.get();
    const bool narrow = builtNarrow_.value_or(false);
    const double statusFlex = narrow ? 1.4 : 1;
    CatalogueTable::Options options;
    using CatalogueCells::over;
    using CatalogueCells::text;
    const std::vector<Invoice>& rows = shown_.open;
    options.columns = {
        invoiceNumberColumn(rows, narrow, [vm](const Invoice& invoice) { return vm->isOpenInvoiceNew(invoice); }),
        invoicePatientColumn(rows, vm),
        over(column(u"Betrag"_s, u"total"_s), rows, [](const Invoice& invoice, int) { return text(formatInvoiceTotal(invoice)); }),
        over(column(u"Rechnungsdatum"_s, u"createdAt"_s, 1, 900), rows,
             [](const Invoice& invoice, int) { return text(DateTimeFormatting::formattedDate(invoice.createdAt.toLocal())); }),
        over(column(u"Erinnerung"_s, u"paymentReminder"_s, 1, 900), rows,
             [vm](const Invoice& invoice, int) { return text(dateOrDash(paymentReminderSentDate(vm->data(), invoice))); }),
        over(column(u"Mahnung"_s, u"dunningSent"_s, 1, 900), rows,
             [vm](const Invoice& invoice, int) { return text(dateOrDash(dunningSentDate(vm->data(), invoice))); }),
        over(column(u"Nächste Aktion"_s, u"dueDate"_s, 1, 1150), rows,
             [vm](const Invoice& invoice, int) {
                 // With no further step due there is no date, and the cell shows "-".
                 const std::optional<EscalationStep> step = nextEscalationInfo(vm->data(), invoice);
                 return text(dateOrDash(step ? std::optional<DateTime>(step->date) : std::nullopt));
             }),
        over(column(u"Status"_s, u"status"_s, statusFlex), rows,
             [vm](const Invoice& invoice, int) {
                 // The status is judged against the view model's clock rather than the system time
                 // read here. An invoice for which no pill results gets an empty cell.
                 const std::optional<InvoiceStatusPill> pill = invoiceStatusPill(vm->data(), invoice, vm->now());
                 return pill ? pillCell(pill->label, pill->color) : text(QString());
             }),
        over(actionColumn(), rows, [this](const Invoice& invoice, int) {
            return CatalogueCells::iconAction(kPaidIcon, u"Als bezahlt markieren"_s, [this, invoice] { markPaid(invoice); });
        })};
    options.onSort = [vm](const QString& key, bool up) { vm->sortOpenInvoices(key, up); };
    options.onRowTap = [this](int row) { openOpenInvoice(row); };
    options.emptyIcon = kEmptyIcon;
    options.bottomPadding = builtPortrait_ ? 100 : 8;
    openTable_ = new CatalogueTable(options);

    QList<SectionFilterEntry> entries;
    // The label is captured by value because it serves as the filter key on each click, after the
    // loop variable is gone. The chip takes its colour from the same function of the label, so a
    // renamed label also affects the colour.
    for (const QString& label : {u"Offen"_s, u"Entwurf"_s, u"Erinnerung gesendet"_s, u"Mahnung gesendet"_s,
                                 u"Mahnung ausgesetzt"_s, u"Überfällig"_s, u"Teilzahlung"_s, u"Überzahlt"_s})
        entries << SectionFilterEntry{label, false, [vm, label](bool on) { vm->toggleInvoiceStatusFilter(label, on); },
                                      invoiceStatusColor(label)};
    openFilter_ = new SectionFilterRow(false, u"Sektionen:"_s, entries, [vm] { vm->toggleWaitingPaymentSectionFilter(); });
    return buildTabContent(openTable_, openFilter_,
                           [vm] { vm->toggleWaitingPaymentSectionFilter(); }, nullptr);
}

// Builds the table of closed invoices with the switch for exported ones and the DATEV export.
// Unlike in the open tab, the status pill is derived from the invoice alone and always exists.
QWidget* InvoiceScreen::buildClosedTab()
{
    InvoiceViewModel* vm = viewModel_.get();
    const bool narrow = builtNarrow_.value_or(false);
    CatalogueTable::Options options;
    using CatalogueCells::over;
    using CatalogueCells::text;
    const std::vector<Invoice>& rows = shown_.closed;
    options.columns = {
        invoiceNumberColumn(rows, narrow, [vm](const Invoice& invoice) { return vm->isPaidInvoiceNew(invoice); }),
        invoicePatientColumn(rows, vm),
        over(column(u"Termine"_s, std::nullopt, 1, 1150), rows,
             [vm](const Invoice& invoice, int) { return text(appointmentsTextForInvoice(vm->data(), invoice)); }),
        over(column(u"Letzter Termin"_s, u"latestDate"_s, 1, 900), rows,
             [vm](const Invoice& invoice, int) { return text(dateOrDash(latestDateForInvoice(vm->data(), invoice))); }),
        over(column(u"Betrag"_s, u"total"_s), rows, [](const Invoice& invoice, int) { return text(formatInvoiceTotal(invoice)); }),
        over(column(u"Erstellt"_s, u"createdAt"_s, 1, 900), rows,
             [](const Invoice& invoice, int) { return text(DateTimeFormatting::formattedDate(invoice.createdAt.toLocal())); }),
        over(column(u"Status"_s, u"status"_s, narrow ? 1.4 : 1), rows, [](const Invoice& invoice, int) {
            const InvoiceStatusPill pill = closedInvoiceStatusPill(invoice);
            return pillCell(pill.label, pill.color);
        })};
    options.onSort = [vm](const QString& key, bool up) { vm->sortPaidInvoices(key, up); };
    options.onRowTap = [this](int row) { openClosedInvoice(row); };
    options.emptyIcon = kEmptyIcon;
    options.bottomPadding = builtPortrait_ ? 100 : 8;
    closedTable_ = new CatalogueTable(options);
    closedFilter_ = new SectionFilterRow(
        false, u"Sektionen:"_s,
        {{u"Exportierte anzeigen"_s, false, [vm](bool on) { vm->toggleShowExportedInvoices(on); }, kInvoicePillGreen}},
        [vm] { vm->togglePaidSectionFilter(); });
    QWidget* datev = nullptr;
    QList<QWidget*> portraitActions;
    // One export control is made per layout, not two. In portrait datevButton_ is set to null, as
    // the earlier button belongs to the bar being replaced; this also makes the trailing action
    // null, so buildTabContent() has nothing to delete.
    if (builtPortrait_) {
        auto* icon = new ButtonIcon(kExportIcon, [vm] { detach(vm->exportDatev()); });
        icon->setToolTip(u"Datev-Export"_s);
        portraitActions << icon;
        datev = icon;
        datevButton_ = nullptr;
    } else {
        datevButton_ = new ButtonPrimary(u"Datev-Export"_s, {.onPressed = [vm] { detach(vm->exportDatev()); }});
        datev = datevButton_;
    }
    datev->setObjectName(u"datevExportButton"_s);
    // Remembers the control that is really on the page, so that render() can enable or disable it
    // without knowing the layout.
    datevAction_ = datev;
    return buildTabContent(closedTable_, closedFilter_, [vm] { vm->togglePaidSectionFilter(); }, datevButton_,
                           portraitActions);
}

// Builds the table of bank transactions. Besides the filter chips it carries a hint about hidden
// chargebacks and a label for the last fetch, both of which are empty shells here and get their
// text from render().
QWidget* InvoiceScreen::buildBankTab()
{
    InvoiceViewModel* vm = viewModel_.get();
    CatalogueTable::Options options;
    using CatalogueCells::over;
    using CatalogueCells::text;
    const std::vector<BankTransaction>& rows = shown_.bank;
    options.columns = {
        over(column(u"Name"_s, u"name"_s), rows,
             [](const BankTransaction& t, int) { return text(BankTransactionDisplay(t).formattedCounterpartyName()); }),
        over(column(u"Buchungstext"_s, std::nullopt, 2, 700), rows,
             [](const BankTransaction& t, int) { return text(BankTransactionDisplay(t).formattedSubject()); }),
        over(column(u"Betrag"_s, u"amount"_s), rows,
             [](const BankTransaction& t, int) { return text(BankTransactionDisplay(t).formattedAmount()); }),
        over(column(u"Datum"_s, u"date"_s), rows,
             [](const BankTransaction& t, int) { return text(DateTimeFormatting::formattedDate(t.bookingDate.toLocal())); }),
        over(column(u"IBAN"_s, std::nullopt, 1, 900), rows,
             [](const BankTransaction& t, int) { return text(maskIban(BankTransactionDisplay(t).formattedCounterpartyIban())); }),
        over(column(u"Status"_s, u"status"_s, 1, 700), rows, [vm](const BankTransaction& t, int) {
            return pillCell(bankTransactionStatusLabel(vm->data(), t), bankTransactionStatusColor(vm->data(), t));
        })};
    options.onSort = [vm](const QString& key, bool up) { vm->sortBankTransactions(key, up); };
    options.onRowTap = [this](int row) { openBankTransaction(row); };
    options.emptyIcon = kEmptyIcon;
    options.bottomPadding = builtPortrait_ ? 100 : 8;
    bankTable_ = new CatalogueTable(options);

    // The hint and the chips share one container, so buildTabContent() places them together where
    // the filters go. render() shows and hides each on its own, and the hint can be visible while
    // the chips are closed.
    auto* filterArea = new QWidget;
    auto* areaColumn = new QVBoxLayout(filterArea);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    chargebackBox_ = new QWidget;
    // The object name is what the style sheet below selects by. Without the # selector the border
    // and background would spread to the label and the button inside the box. The alpha of 38 is
    // on a scale to 255, about 15 %.
    chargebackBox_->setObjectName(u"chargebackHint"_s);
    chargebackBox_->setStyleSheet(u"#chargebackHint { border: 1px solid %1; border-radius: 20px; background: rgba(195, 74, 54, 38); }"_s
                                      .arg(kInvoicePillRed.name()));
    auto* hintRow = new QHBoxLayout(chargebackBox_);
    hintRow->setContentsMargins(8, 8, 8, 8);
    chargebackText_ = new QLabel;
    chargebackText_->setWordWrap(true);
    chargebackText_->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::onPrimary().name()));
    hintRow->addWidget(chargebackText_, 1);
    auto* reveal = new ButtonOutlined(u"Rückbuchungen anzeigen"_s, {.onPressed = [vm] { vm->revealChargebacks(); }});
    reveal->setObjectName(u"revealChargebacksButton"_s);
    hintRow->addWidget(reveal);
    auto* hintBox = new QVBoxLayout;
    hintBox->setContentsMargins(16, 0, 16, 8);
    hintBox->addWidget(chargebackBox_);
    areaColumn->addLayout(hintBox);
    QList<SectionFilterEntry> entries;
    // Visible label and filter key side by side; the view model knows just the key. render() lists
    // the keys again in this order to set the chips.
    const std::pair<QString, QString> chips[] = {{u"Keine Rechnung"_s, u"unmatched"_s},
                                                 {u"Teilzahlung"_s, u"amount_mismatch"_s},
                                                 {u"Zugeordnet"_s, u"matched"_s},
                                                 {u"Sonstige Einnahme"_s, u"other_output"_s},
                                                 {u"Rückbuchungen"_s, u"reversal"_s}};
    for (const auto& [label, key] : chips)
        entries << SectionFilterEntry{label, false, [vm, key](bool on) { vm->toggleBankTransactionStatus(key, on); }, kInvoicePillTeal};
    bankFilter_ = new SectionFilterRow(false, u"Filtern:"_s, entries, [vm] { vm->toggleBankTransactionStatusFilter(); });
    areaColumn->addWidget(bankFilter_);

    // The last fetch: a small icon, 4 pixels, the text, both in on-primary at 70 %.
    QColor faded = ThemeHelpers::onPrimary();
    faded.setAlphaF(0.7);
    bankFetchedBox_ = new QWidget;
    auto* fetchedRow = new QHBoxLayout(bankFetchedBox_);
    fetchedRow->setContentsMargins(0, 0, 0, 0);
    fetchedRow->setSpacing(4);
    fetchedRow->addWidget(new PracticeIcon(kFetchedIcon, 16, faded), 0, Qt::AlignVCenter);
    bankFetched_ = new QLabel;
    bankFetched_->setObjectName(u"bankLastFetched"_s);
    bankFetched_->setFont(ThemeHelpers::bodySmall().font);
    bankFetched_->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::onPrimary().name()));
    fetchedRow->addWidget(bankFetched_, 0, Qt::AlignVCenter);
    // Keeps its text on one line beside the search field instead of being squeezed by it.
    bankFetchedBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QWidget* footer = nullptr;
    if (builtPortrait_) {
        // Upright, the label stands right-aligned above the toolbar, 16 from either side and 8 above it.
        footer = new QWidget;
        auto* footerRow = new QHBoxLayout(footer);
        footerRow->setContentsMargins(16, 0, 16, 8);
        footerRow->addStretch(1);
        footerRow->addWidget(bankFetchedBox_);
    }
    // In portrait the fetch label travels inside the footer and the trailing action is null.
    // Passed as the trailing action it would be deleted there, while render() goes on writing to
    // bankFetched_ and bankFetchedBox_.
    return buildTabContent(bankTable_, filterArea, [vm] { vm->toggleBankTransactionStatusFilter(); },
                           builtPortrait_ ? nullptr : bankFetchedBox_, {}, footer);
}

// Stores the factory and rebuilds, so that a visible GKV tab is filled at once. If that tab is not
// among the current ones, the factory waits until a rebuild includes it.
void InvoiceScreen::setGkvTabFactory(std::function<QWidget*()> factory)
{
    gkvTabFactory_ = std::move(factory);
    // A body built before the factory came is the placeholder; the old bar takes it along.
    gkvTab_ = nullptr;
    if (tabs_)
        rebuildTabs();
}

// Creates the bar with its pages for kinds_ and puts it in place of the old one. The list pages
// are made anew each time, while the GKV and settings bodies are kept and carried over, so that
// input in them is not lost to a resize or a changed badge.
void InvoiceScreen::rebuildTabs()
{
    QList<DetailTabItem> items;
    QList<QWidget*> views;
    for (InvoiceTabKind kind : kinds_) {
        const TabLook look = lookOf(kind);
        // items.size() is the position of the current kind, since its item is appended just below.
        // QList::value() gives an empty badge when the position is out of range instead of
        // asserting.
        const std::optional<MainNavBadge> badge = badges_.value(int(items.size()));
        items << DetailTabItem{look.icon, builtNarrow_.value_or(false) ? look.narrowLabel : look.label,
                               badge ? badge->count : std::nullopt,
                               badge ? badge->tone : MainNavBadgeTone::error};
    }
    // Every list tab exists once, visible or not, so the screen's accessors always have a table.
    QWidget* billable = buildBillableTab();
    QWidget* open = buildOpenTab();
    QWidget* closed = buildClosedTab();
    QWidget* bank = buildBankTab();
    for (InvoiceTabKind kind : kinds_) {
        switch (kind) {
        case InvoiceTabKind::abrechenbar: views << billable; break;
        case InvoiceTabKind::warten: views << open; break;
        case InvoiceTabKind::abgeschlossen: views << closed; break;
        case InvoiceTabKind::kontoeingaenge: views << bank; break;
        case InvoiceTabKind::gkv:
            // The factory is called only when there is no body yet. Its result is kept in gkvTab_
            // and reused by later rebuilds; without a factory the placeholder label takes that
            // role.
            if (!gkvTab_) {
                if (gkvTabFactory_) {
                    gkvTab_ = gkvTabFactory_();
                } else {
                    auto* label = new QLabel(u"Die GKV-Abrechnung ist in dieser Version noch nicht verfügbar."_s);
                    label->setAlignment(Qt::AlignCenter);
                    label->setStyleSheet(u"color: %1"_s.arg(ThemeHelpers::onPrimary().name()));
                    gkvTab_ = label;
                }
            }
            views << gkvTab_;
            break;
        case InvoiceTabKind::einstellungen:
            if (!settingsTab_) {
                // The tab's save handlers get a weak pointer, so the widget does not keep the view
                // model alive. A save that starts after the view model is gone ends without doing
                // anything.
                const std::weak_ptr<InvoiceViewModel> weak = viewModel_;
                settingsTab_ = new InvoiceAutoReminderSettingsTab([weak](AutoReminderSettingsUpdate settings) {
                    return saveReminderSettings(weak, std::move(settings));
                });
                settingsTab_->addDatevNumbers([weak](DatevNumbersUpdate numbers) { return saveDatevNumbers(weak, numbers); });
                // A freshly made tab gets the current office here; later changes reach it through
                // render().
                settingsTab_->setOffice(viewModel_->state().office);
            }
            views << settingsTab_;
            break;
        }
    }
    InvoiceViewModel* vm = viewModel_.get();
    // Starting the new bar on the right index avoids a jump: render() then finds the controller
    // already there and has no need to animate.
    const int selected = TabController::clampIndex(vm->state().selectedTabIndex, int(kinds_.size()));
    auto* next = new TabBarBlurredLayout(items, views,
                                         {.illustrationAsset = lookOf(kinds_[selected]).background,
                                          .initialIndex = selected,
                                          // A clamp while rendering shows another tab but keeps the stored index.
                                          .onTabChanged =
                                              [this, vm](int index) {
                                                  if (!rendering_)
                                                      vm->setSelectedTabIndex(index);
                                              },
                                          .helpScreenKey = u"invoice"_s,
                                          .barRadius = 44,
                                          .scheduler = &vm->scheduler()});
    next->setObjectName(u"invoiceTabs"_s);
    // The new bar goes into frame_, and tabs_ has to point at it afterwards, because render() goes
    // straight on to tabs_->controller(). The views are passed so that bodies shared by both bars
    // can be told from those that go with the old one.
    swapTabBarLayout(frame_, tabs_, next, views);
}

// The single way out of this screen. A navigate_ callback, if set, replaces real navigation;
// otherwise the route is opened from this widget.
void InvoiceScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

// The tag comes from the record's id and not from the row, so it stays the same when the list is
// sorted or filtered. A row out of range, or a tab without a list, gives an empty string.
QString InvoiceScreen::heroTagOf(InvoiceTabKind kind, int row) const
{
    const auto at = [row](const auto& rows) { return row >= 0 && row < int(rows.size()) ? &rows[std::size_t(row)] : nullptr; };
    switch (kind) {
    case InvoiceTabKind::abrechenbar: {
        const auto* r = at(shown_.billable);
        return r ? invoiceEditorHeroTag(r->prescription.id) : QString();
    }
    case InvoiceTabKind::warten: {
        const auto* r = at(shown_.open);
        return r ? invoiceHeroTag(r->id) : QString();
    }
    case InvoiceTabKind::abgeschlossen: {
        const auto* r = at(shown_.closed);
        return r ? invoiceHeroTag(r->id) : QString();
    }
    case InvoiceTabKind::kontoeingaenge: {
        const auto* r = at(shown_.bank);
        return r ? bankTransactionHeroTag(r->id) : QString();
    }
    default:
        return {};
    }
}

// Checks the row against the current list, since the tap arrives with a mere index. A prescription
// without an id cannot be addressed by the editor route, so nothing happens.
void InvoiceScreen::openBillable(int row)
{
    if (row < 0 || row >= int(shown_.billable.size()))
        return;
    const std::optional<qint64> id = shown_.billable[std::size_t(row)].prescription.id;
    if (id)
        go(InvoiceEditorRoute({.prescriptionId = id}));
}

void InvoiceScreen::openOpenInvoice(int row)
{
    if (row < 0 || row >= int(shown_.open.size()))
        return;
    const Invoice& invoice = shown_.open[std::size_t(row)];
    // The invoice is copied into its own shared object, because the next render() refills
    // shown_.open while the detail page may still be using what it was given.
    go(InvoiceDetailRoute({.invoiceId = invoice.id, .initialInvoice = std::make_shared<const Invoice>(invoice)}));
}

void InvoiceScreen::openClosedInvoice(int row)
{
    if (row < 0 || row >= int(shown_.closed.size()))
        return;
    const Invoice& invoice = shown_.closed[std::size_t(row)];
    // The same as for open invoices, but read-only, as this list holds closed ones.
    go(InvoiceDetailRoute(
        {.invoiceId = invoice.id, .readOnly = true, .initialInvoice = std::make_shared<const Invoice>(invoice)}));
}

void InvoiceScreen::openBankTransaction(int row)
{
    if (row < 0 || row >= int(shown_.bank.size()))
        return;
    const BankTransaction& t = shown_.bank[std::size_t(row)];
    // A transaction without an id has nothing the detail route could refer to, so the tap is
    // ignored.
    if (!t.id)
        return;
    go(BankTransactionDetailRoute({.bankTransactionId = t.id, .initialTransaction = std::make_shared<const BankTransaction>(t)}));
}

// Asks for a reason and then records the payment. The invoice is taken by value: the coroutine
// outlives the call, and the row it came from may be gone by the time the dialog is answered.
QCoro::Task<void> InvoiceScreen::askAndMarkPaid(Invoice invoice)
{
    // Has to be taken before the first co_await. After it this object may have been destroyed, so
    // from then on the code touches only locals: the token, the view model pointer and the
    // invoice.
    const LifeGuard::Token alive = alive_.token();
    // The view model outlives this screen while the payment is written.
    const std::shared_ptr<InvoiceViewModel> viewModel = viewModel_;
    const std::optional<QString> reason = co_await askReason_(this);
    // A cancelled dialog gives no reason and ends here without a change. An empty text is still a
    // reason given and goes through to the view model.
    if (!alive || !reason)
        co_return;
    co_await viewModel->markInvoicePaidManually(std::move(invoice), *reason);
}

// The copy into the coroutine's parameter is made during this call, so the reference need not stay
// valid after it returns.
void InvoiceScreen::markPaid(const Invoice& invoice)
{
    detach(askAndMarkPaid(invoice));
}
