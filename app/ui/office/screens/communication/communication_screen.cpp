/*
 * Builds the tabbed communication screen and keeps it in step with its view model. The constructor
 * builds four tab pages and then calls render(), which runs again on each changed signal; the
 * settings page follows once an administrator is seen. The tables hold no rows of their own: their
 * cell callbacks look up the lists that render() has just refilled, so list and row count must be
 * updated together. Taps go the other way, from a row number through those same lists to a dialog,
 * a pushed page or a call on the view model. Spinner and content share a stack in which page 0
 * means loading.
 */
#include "app/ui/office/screens/communication/communication_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/data/entities/email_template_defaults.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/email_correction_dialog.h"
#include "app/ui/office/screens/communication/footer_ai_dialog.h"
#include "app/ui/office/screens/communication/patient_or_error_avatar.h"
#include "app/ui/office/screens/communication/pending_appointment_mails_tab.h"
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/office/screens/communication/sent_email_html.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_bar_swap.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_filter_row.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kApprovalSymbol{0xE8E8};
constexpr Symbol kLetterSymbol{0xE0BE};
constexpr Symbol kSettingsSymbol{0xE8B8};
constexpr Symbol kHideSymbol{0xE8F5};
constexpr Symbol kTemplateSymbol{0xE873};
constexpr Symbol kFooterSymbol{0xE86F}; // code
// Fixed tile width, so a long template title wraps inside its tile instead of widening it.
constexpr int kTileWidth = 220;

// One choice of the letter filter. The key is what the view model stores in letterFilters and must
// be one of the strings LetterListEntry::filterKey() returns, or the choice would match no letter;
// label and colour are for display.
struct LetterFilterOption {
    QString key;
    QString label;
    QColor color;
};

// Built on the first call and shared by later ones. The order here is the order of the choices in
// the filter row.
const QList<LetterFilterOption>& letterFilterOptions()
{
    static const QList<LetterFilterOption> options{
        {u"open"_s, u"Offen"_s, communication::kErrorRed},
        {u"manual"_s, u"Selbst verschickt"_s, communication::kSuccessGreen},
        {u"service"_s, u"Per Briefservice"_s, communication::kSuccessGreen},
        {u"failed"_s, u"Fehlgeschlagen"_s, communication::kErrorRed},
    };
    return options;
}

// Equal stretches above and below keep the child in the vertical middle, the alignment centres it
// sideways. The layout makes the child belong to the page; the page itself has no parent yet, so
// the caller must put it somewhere that owns it.
QWidget* centredIn(QWidget* child)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

TableBodyColumn textCell(const QString& text)
{
    return CatalogueCells::text(text);
}

// Label, colour and tooltip travel together in a custom paint description, so the table needs no
// knowledge of mail or letter states.
TableBodyColumn pillCell(const QString& label, const QColor& color, const QString& tooltip)
{
    TableBodyColumn cell;
    cell.custom = TableCellPaint{.pill = TableCellPaint::Pill{.label = label, .color = color, .options = {.tooltip = tooltip}}};
    return cell;
}

// A mail without a send time, such as one still waiting, shows its creation time instead. The
// value is turned into local time before it is formatted.
QString sendTimeText(const SentEmail& email)
{
    return DateTimeFormatting::formattedDateTime(email.sentAt.value_or(email.createdAt).toLocal());
}

} // namespace

// The order matters: the tab pages are built first because render() uses their tables and stacks
// without checking them for null. The direct render() at the end puts up the tab layout without
// waiting for a first changed signal.
CommunicationScreen::CommunicationScreen(std::shared_ptr<CommunicationViewModel> viewModel, Pages pages, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), pages_(std::move(pages))
{
    setObjectName(u"CommunicationScreen"_s);
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(0, 0, 0, 0);
    // These four pages start without a parent. They get one when rebuildTabs() hands them to the
    // tab layout.
    freigabe_ = buildFreigabeTab();
    email_ = buildEmailTab();
    letters_ = buildLetterTab();
    feedback_ = buildFeedbackTab();
    viewModel_->setDialogParent(this);
    connect(viewModel_.get(), &ViewModelBase::changed, this, &CommunicationScreen::render);
    render();
}

// Pages inside the tab layout are deleted by Qt as children of this widget, after this body has
// run; a page taken out of the layout has no parent and would leak without the loop. settings_ is
// null when the settings tab was never built, hence the null check.
CommunicationScreen::~CommunicationScreen()
{
    life_.expire();
    // Views not shown in the tabs now (the settings of a former administrator) go with the screen.
    for (QWidget* view : {freigabe_, email_, letters_, feedback_, settings_}) {
        if (view && !view->parent())
            delete view;
    }
    viewModel_->dispose();
}

// The position in this list is the tab index. The settings tab comes last, so gaining or losing
// administrator rights leaves the indexes 0 to 3 of the other tabs as they were.
QList<CommunicationScreen::Tab> CommunicationScreen::visibleTabs() const
{
    QList<Tab> tabs{Tab::freigabe, Tab::email, Tab::briefversand, Tab::feedback};
    if (viewModel_->isAdmin())
        tabs << Tab::einstellungen;
    return tabs;
}

// The help keys in tab order, handed to the tab layout along with the tab items. They follow
// builtTabs_, so that list must be set first. Note that the approval tab goes by the key
// "terminaenderungen", not by its enum name.
QStringList CommunicationScreen::tabKeys() const
{
    QStringList keys;
    for (Tab tab : builtTabs_) {
        switch (tab) {
        case Tab::freigabe: keys << u"terminaenderungen"_s; break;
        case Tab::email: keys << u"email"_s; break;
        case Tab::briefversand: keys << u"briefversand"_s; break;
        case Tab::feedback: keys << u"feedback"_s; break;
        case Tab::einstellungen: keys << u"einstellungen"_s; break;
        }
    }
    return keys;
}

// Reads builtTabs_ rather than visibleTabs(), so the items line up with the pages already in the
// layout. render() calls it again on later passes to find out whether a badge has changed.
QList<DetailTabItem> CommunicationScreen::tabItems() const
{
    const CommunicationViewModel& vm = *viewModel_;
    // A count of 0 gives no badge rather than a badge reading "0"; a count of 3 gives 3.
    const auto badge = [](int count) { return count > 0 ? std::optional<int>(count) : std::nullopt; };
    QList<DetailTabItem> items;
    for (Tab tab : builtTabs_) {
        switch (tab) {
        case Tab::freigabe:
            items << DetailTabItem{kApprovalSymbol, u"Freigabe"_s, badge(int(vm.pendingMailApprovals().size()))};
            break;
        case Tab::email: items << DetailTabItem{Symbols::mail, u"E-Mail"_s, badge(vm.failedEmailsCount())}; break;
        case Tab::briefversand:
            items << DetailTabItem{kLetterSymbol, u"Briefversand"_s, badge(int(vm.pendingLetters().size()))};
            break;
        case Tab::feedback: items << DetailTabItem{Symbols::feedback, u"Feedback"_s, std::nullopt}; break;
        case Tab::einstellungen:
            // There is nothing to count here: the badge shows 1 while messaging is switched off
            // and vanishes when it is on.
            items << DetailTabItem{kSettingsSymbol, u"Einstellungen"_s, badge(vm.messagingEnabled() ? 0 : 1)};
            break;
        }
    }
    return items;
}

// Makes a new tab layout around the existing pages, so search texts, scroll positions and table
// state held in them outlive the change. builtTabs_ must already hold the new tabs, since the
// pages, items and help keys are all derived from it.
void CommunicationScreen::rebuildTabs()
{
    // Built the first time the tab is wanted and then kept. If the tab goes and comes back, the
    // same page is shown again instead of a second one being made.
    if (!settings_ && builtTabs_.contains(Tab::einstellungen))
        settings_ = buildSettingsTab();
    QList<QWidget*> views;
    for (Tab tab : builtTabs_) {
        switch (tab) {
        case Tab::freigabe: views << freigabe_; break;
        case Tab::email: views << email_; break;
        case Tab::briefversand: views << letters_; break;
        case Tab::feedback: views << feedback_; break;
        case Tab::einstellungen: views << settings_; break;
        }
    }
    // The first build opens index 1, the e-mail tab. Later the current index is kept but cut to
    // the last tab: someone on the settings (index 4) who loses administrator rights has four tabs
    // left, so min(4, 3) selects index 3, the feedback tab.
    const int selected = tabs_ ? std::min<int>(tabs_->controller()->index(), int(builtTabs_.size()) - 1) : 1;
    // The old layout lets go of the views before it goes: they are shown again in the new one.
    if (tabs_) {
        // Goes through the five pages, not just the ones in views, because a tab that has just
        // disappeared still has its page in the old layout. Without setParent(nullptr) that page
        // would be deleted together with the old layout while the member still pointed to it.
        for (QWidget* view : {freigabe_, email_, letters_, feedback_, settings_}) {
            if (view) {
                tabs_->views()->removeWidget(view);
                view->setParent(nullptr);
            }
        }
    }
    auto* next = new TabBarBlurredLayout(tabItems(), views,
                                         {.illustrationAsset = u"assets/images/background/messages.webp"_s,
                                          .initialIndex = selected,
                                          .helpScreenKey = kHelpScreenKey,
                                          .helpTabKeys = tabKeys(),
                                          .barRadius = 44});
    next->setObjectName(u"communicationTabs"_s);
    // The next render() reads the tab bar through tabs_, so after this call tabs_ has to point to
    // the new layout.
    swapTabBarLayout(frame_, tabs_, next, views);
}

// Brings the widgets in line with the view model's present state. It may run often, so the tab
// layout, the letter filter and the footer preview are compared with what was last built and left
// alone when nothing changed; rebuilding them would cost time and disturb what the user is doing.
void CommunicationScreen::render()
{
    CommunicationViewModel& vm = *viewModel_;
    const QList<Tab> tabs = visibleTabs();
    // With nothing built yet the lists differ, so the first pass creates the layout. builtTabs_ is
    // set before rebuildTabs() because that method and its helpers read it.
    if (tabs != builtTabs_) {
        builtTabs_ = tabs;
        rebuildTabs();
    } else if (tabs_->tabBar()) {
        // Icon and title are fixed for a given tab, so comparing the badge counts is enough to
        // tell whether the bar is out of date. A layout that was just rebuilt already has fresh
        // items and skips this branch.
        const QList<DetailTabItem> items = tabItems();
        const QList<DetailTabItem>& shown = tabs_->tabBar()->tabs();
        bool same = items.size() == shown.size();
        for (qsizetype i = 0; same && i < items.size(); ++i)
            same = items[i].badgeCount == shown[i].badgeCount;
        if (!same)
            tabs_->tabBar()->setTabs(items);
    }

    // Held mails.
    pendingMails_->setRows(vm.filteredPendingMailApprovals());

    // E-mails.
    if (vm.state().isLoading) {
        // Page 0 is the spinner and page 1 the table, in the order buildEmailTab() adds them.
        // While loading, shownEntries_ keeps its old content; shownEntry() checks the bounds for
        // that reason.
        emailStack_->setCurrentIndex(0);
    } else {
        emailStack_->setCurrentIndex(1);
        // These are positions in the view model's sentEmailEntries(), not copies of the entries.
        // With { 4, 0, 2 }, table row 0 shows entry 4.
        shownEntries_ = vm.filteredSentEmailIndexes();
        // A search that finds nothing and a practice that has sent nothing need different words.
        // Blanks alone do not count as a search.
        const bool searching = !vm.sentEmailSearchController()->text().trimmed().isEmpty();
        sentTable_->showRows(int(shownEntries_.size()), searching ? u"Keine passenden E-Mails gefunden."_s
                                                                  : u"Noch keine versendeten E-Mails vorhanden."_s);
        // The number of rows can stay the same while their content changes, for example when a
        // mail's status moves on, so a repaint is asked for in either case.
        sentTable_->update();
    }

    // Letters.
    shownLetters_ = vm.filteredLetterEntries();
    // Looks at the search text alone. With a status filter that leaves no letters and an empty
    // search field, the general text for an empty list appears.
    const bool searchingLetters = !vm.letterSearchController()->text().trimmed().isEmpty();
    letterTable_->showRows(int(shownLetters_.size()),
                           searchingLetters ? u"Keine passenden Briefe gefunden."_s : u"Keine Briefe vorhanden."_s);
    letterTable_->update();
    // Rebuilding replaces the widgets of the filter row, so it happens just when the selected keys
    // differ from those last built. Opening and closing the row goes through setShown() below and
    // needs no new widgets.
    if (vm.state().letterFilters != builtFilterKeys_)
        rebuildLetterFilter();
    letterFilter_->setShown(vm.state().showLetterFilter);

    // Feedback.
    if (vm.reviewFeedbackLoading()) {
        // Feedback has its own loading flag and can still be on its spinner when the mails are
        // already listed.
        feedbackStack_->setCurrentIndex(0);
    } else {
        feedbackStack_->setCurrentIndex(1);
        shownFeedback_ = vm.reviewFeedback();
        feedbackTable_->showRows(
            int(shownFeedback_.size()),
            u"Noch kein Patienten-Feedback vorhanden. Rückmeldungen aus der Zufriedenheits-Frage in Rechnungs-E-Mails erscheinen hier."_s);
        feedbackTable_->update();
    }

    // Both return at once as long as the settings page has not been built. When it was built
    // earlier in this same pass, by rebuildTabs(), they fill it here.
    renderTemplates();
    renderFooter();
}

// --- Tabs ---

QWidget* CommunicationScreen::buildFreigabeTab()
{
    // The callbacks below hold the view model weakly. viewModel_ is a member and is released
    // before the QWidget base class deletes the child widgets, so a callback may outlive it; a
    // strong pointer would instead keep the view model alive through its own views.
    const std::weak_ptr<CommunicationViewModel> weak = viewModel_;
    pendingMails_ = new PendingAppointmentMailsTab(
        {.search = viewModel_->pendingMailSearchController(),
         .patientName =
             [weak](const SentEmail& email) {
                 const auto vm = weak.lock();
                 return vm ? vm->letterPatientName(email) : QString();
             },
         .onOpen = [this](const SentEmail& email, const QString& patientName) { openPendingMail(email, patientName); }});
    return pendingMails_;
}

// Builds the table of sent mails once. Its cells fetch their entry through shownEntry() when they
// are asked for, so a new list needs no new columns, and a row that no longer exists yields an
// empty cell.
QWidget* CommunicationScreen::buildEmailTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(16);
    column->addWidget(new FieldOutlinedSearch({.controller = viewModel_->sentEmailSearchController()}));

    // The sort keys "patient", "sentAt" and "status" are the ones
    // communication::sentEmailEntries() understands. They reach the view model through onSort, so
    // renaming one here means renaming it there.
    TableColumns columns;
    columns << TableColumn{.title = u"Patient"_s, .flex = 1.5, .sortKey = u"patient"_s, .cell = [this](const QModelIndex& index) {
                               const SentEmailListEntry* entry = shownEntry(index.row());
                               if (!entry)
                                   return TableBodyColumn{};
                               // The paint function is stored in the cell and may run after the
                               // view model has rebuilt its list, when the pointer from
                               // shownEntry() would no longer be valid. It therefore paints from
                               // its own copy.
                               const SentEmailListEntry copy = *entry;
                               TableBodyColumn cell;
                               cell.custom = TableCellPaint{
                                   .paint =
                                       [copy](QPainter& painter, const QRectF& rect, bool) {
                                           PatientOrErrorAvatar::paint(painter, rect, copy);
                                           const TextStyle style = ThemeHelpers::bodyMediumOnPrimary();
                                           // Font and pen are restored below, so they do not carry
                                           // over into whatever the same painter draws next.
                                           painter.save();
                                           painter.setFont(style.font);
                                           painter.setPen(style.color);
                                           // The name begins 10 pixels after the avatar. In a
                                           // column narrower than avatar plus gap the width would
                                           // turn negative, so it is held at 0; the text is then
                                           // shortened with "…" to whatever width is left.
                                           const qreal left = rect.left() + PatientOrErrorAvatar::kSize + 10;
                                           const QRectF text(left, rect.top(), std::max<qreal>(0, rect.right() - left),
                                                             rect.height());
                                           painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                                                            QFontMetricsF(style.font).elidedText(
                                                                copy.patientColumnTitle(), Qt::ElideRight, text.width()));
                                           painter.restore();
                                       },
                                   .width = 4000};
                               return cell;
                           }};
    columns << TableColumn{.title = u"E-Mail"_s, .flex = 2.0, .minScreenWidth = 700, .cell = [this](const QModelIndex& index) {
                               const SentEmailListEntry* entry = shownEntry(index.row());
                               if (!entry)
                                   return TableBodyColumn{};
                               // For a bulk entry the patient column already shows the recipient
                               // count, and recipientSummary() would repeat it, so the addresses
                               // are listed here. For a single mail the summary is the address
                               // itself.
                               return textCell(entry->isBulk() ? entry->recipientEmailsLine() : entry->recipientSummary());
                           }};
    columns << TableColumn{.title = u"Betreff"_s, .flex = 1.5, .cell = [this](const QModelIndex& index) {
                               const SentEmailListEntry* entry = shownEntry(index.row());
                               return entry ? textCell(entry->displaySubject()) : TableBodyColumn{};
                           }};
    columns << TableColumn{.title = u"Vorlage"_s, .flex = 1.0, .minScreenWidth = 1200, .cell = [this](const QModelIndex& index) {
                               const SentEmailListEntry* entry = shownEntry(index.row());
                               return entry ? textCell(entry->displayTemplateTitle()) : TableBodyColumn{};
                           }};
    columns << TableColumn{.title = u"Versendet"_s, .flex = 1.0, .minScreenWidth = 900, .sortKey = u"sentAt"_s,
                           .cell = [this](const QModelIndex& index) {
                               const SentEmailListEntry* entry = shownEntry(index.row());
                               // For a bulk entry this is the time of the primary mail, the one
                               // that stands for the group.
                               return entry ? textCell(sendTimeText(entry->primary)) : TableBodyColumn{};
                           }};
    // Wide enough for the longest pills ("Wartet auf Versand").
    columns << TableColumn{.title = u"Status"_s, .flex = 1.3, .sortKey = u"status"_s, .cell = [this](const QModelIndex& index) {
                               const SentEmailListEntry* entry = shownEntry(index.row());
                               if (!entry)
                                   return TableBodyColumn{};
                               // The pill speaks for the primary mail; the status of the other
                               // mails in a bulk entry does not enter into it.
                               const SentEmail& mail = entry->primary;
                               const bool ignored = isSentEmailIgnored(mail);
                               // Mind the argument order: the label function takes the address
                               // before the ignored flag, while colour and tooltip take the flag
                               // first.
                               return pillCell(
                                   sentEmailStatusLabel(mail.status, mail.errorMessage, mail.recipientEmail, ignored),
                                   sentEmailStatusColor(mail.status, mail.errorMessage, ignored, mail.recipientEmail),
                                   sentEmailStatusTooltip(mail.status, mail.errorMessage, ignored, mail.recipientEmail));
                           }};
    const std::weak_ptr<CommunicationViewModel> weak = viewModel_;
    sentTable_ = new CatalogueTable({.columns = columns,
                                     .onSort =
                                         [weak](const QString& key, bool ascending) {
                                             if (const auto vm = weak.lock())
                                                 vm->sortSentEmails(key, ascending);
                                         },
                                     .onRowTap = [this](int row) { tapSentEmail(row); },
                                     .emptyText = u"Noch keine versendeten E-Mails vorhanden."_s,
                                     .emptyIcon = Symbols::mail});
    sentTable_->setObjectName(u"SentEmailTable"_s);
    // The order of the two pages is fixed: render() and isSentEmailLoading() rely on 0 being the
    // spinner and 1 the table.
    emailStack_ = new QStackedWidget;
    emailStack_->addWidget(centredIn(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 40, 3)));
    emailStack_->addWidget(sentTable_);
    column->addWidget(emailStack_, 1);
    return page;
}

// The column layout is kept in letterColumn_ because rebuildLetterFilter() later exchanges the
// filter row inside it.
QWidget* CommunicationScreen::buildLetterTab()
{
    auto* page = new QWidget;
    letterColumn_ = new QVBoxLayout(page);
    letterColumn_->setContentsMargins(16, 16, 16, 0);
    letterColumn_->setSpacing(8);
    const std::weak_ptr<CommunicationViewModel> weak = viewModel_;
    letterColumn_->addWidget(new FieldOutlinedSearch({.controller = viewModel_->letterSearchController(),
                                                      .showFilterButton = true,
                                                      .onFilter = [weak] {
                                                          if (const auto vm = weak.lock())
                                                              vm->toggleLetterFilterRow();
                                                      }}));
    // Called between adding the search field and adding the table, which is what places the filter
    // row between them. Later rebuilds swap the row in the same place.
    rebuildLetterFilter();

    TableColumns columns;
    columns << TableColumn{.title = u"Patient"_s, .flex = 2.0, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               // render() replaces shownLetters_ before it tells the table the new
                               // row count. A cell asked for in between may belong to a row that
                               // is gone, so it comes back empty instead of reading past the end.
                               // The other letter columns do the same.
                               return row < int(shownLetters_.size()) ? textCell(shownLetters_[std::size_t(row)].patientName)
                                                                      : TableBodyColumn{};
                           }};
    columns << TableColumn{.title = u"Betreff"_s, .flex = 2.0, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               return row < int(shownLetters_.size())
                                   ? textCell(shownLetters_[std::size_t(row)].email.subject)
                                   : TableBodyColumn{};
                           }};
    columns << TableColumn{.title = u"Erstellt"_s, .flex = 1.0, .minScreenWidth = 700, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               return row < int(shownLetters_.size())
                                   ? textCell(DateTimeFormatting::formattedDateTime(
                                         shownLetters_[std::size_t(row)].email.createdAt.toLocal()))
                                   : TableBodyColumn{};
                           }};
    columns << TableColumn{.title = u"Status"_s, .flex = 1.0, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               if (row >= int(shownLetters_.size()))
                                   return TableBodyColumn{};
                               const LetterListEntry& entry = shownLetters_[std::size_t(row)];
                               return pillCell(entry.statusLabel(), entry.statusColor(), entry.statusTooltip());
                           }};
    letterTable_ = new CatalogueTable({.columns = columns,
                                       .onRowTap = [this](int row) { tapLetter(row); },
                                       .emptyText = u"Keine Briefe vorhanden."_s,
                                       .emptyIcon = Symbols::mail});
    letterTable_->setObjectName(u"LetterTable"_s);
    letterColumn_->addWidget(letterTable_, 1);
    return page;
}

// Makes a new filter row from the current state and puts it where the old one was. It serves the
// first build, when there is no old row, as well as later changes of the selection.
void CommunicationScreen::rebuildLetterFilter()
{
    const std::weak_ptr<CommunicationViewModel> weak = viewModel_;
    const QSet<QString>& selected = viewModel_->state().letterFilters;
    QList<SectionFilterEntry> entries;
    for (const LetterFilterOption& option : letterFilterOptions()) {
        // Choosing an option changes nothing here directly: the callback passes key and new state
        // to the view model, and the row is redrawn from letterFilters at the next render().
        entries << SectionFilterEntry{.label = option.label,
                                      .selected = selected.contains(option.key),
                                      .onSelected =
                                          [weak, key = option.key](bool on) {
                                              if (const auto vm = weak.lock())
                                                  vm->toggleLetterFilter(key, on);
                                          },
                                      .color = option.color};
    }
    auto* next = new SectionFilterRow(viewModel_->state().showLetterFilter, u"Status:"_s, entries, [weak] {
        if (const auto vm = weak.lock())
            vm->toggleLetterFilterRow();
    });
    next->setObjectName(u"LetterFilterRow"_s);
    if (letterFilter_) {
        // replaceWidget() hands back the old layout item, which the caller must delete; the old
        // widget is not part of that and goes separately. It goes by deleteLater() because a click
        // on one of its own options can lead here, and deleting it at once would destroy a widget
        // still handling that click.
        delete letterColumn_->replaceWidget(letterFilter_, next);
        letterFilter_->deleteLater();
    } else {
        letterColumn_->addWidget(next);
    }
    letterFilter_ = next;
    // Remembers what the row was built from. Without it render() would see a difference on each
    // pass and rebuild the row again and again.
    builtFilterKeys_ = selected;
}

// Same pattern as the other tables: the cells read shownFeedback_ on demand, and page 0 of the
// stack is the spinner.
QWidget* CommunicationScreen::buildFeedbackTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 0);
    TableColumns columns;
    columns << TableColumn{.title = u"Datum"_s, .flex = 2.0, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               return row < int(shownFeedback_.size())
                                   ? textCell(DateTimeFormatting::formattedDate(shownFeedback_[std::size_t(row)].createdAt))
                                   : TableBodyColumn{};
                           }};
    columns << TableColumn{.title = u"Feedback"_s, .flex = 8.0, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               if (row >= int(shownFeedback_.size()))
                                   return TableBodyColumn{};
                               TableBodyColumn cell = textCell(shownFeedback_[std::size_t(row)].message);
                               // A long message takes at most three lines, so one patient's text
                               // cannot push the others out of view.
                               cell.maxLines = 3;
                               return cell;
                           }};
    columns << TableColumn{.title = QString(), .flex = 1.0, .cell = [this](const QModelIndex& index) {
                               const int row = index.row();
                               TableBodyColumn cell;
                               cell.actionIcon = kHideSymbol;
                               cell.actionTooltip = u"Ausblenden"_s;
                               // The row number is stored, not the feedback itself, so the click
                               // acts on what that row holds at that moment. dismissFeedback()
                               // checks the number again, since the list may have become shorter
                               // by then.
                               cell.iconCallback = [this, row] { dismissFeedback(row); };
                               return cell;
                           }};
    // The text for an empty list is left blank here because render() supplies it with showRows().
    feedbackTable_ = new CatalogueTable({.columns = columns,
                                         .emptyText = QString(),
                                         .emptyIcon = Symbols::feedback});
    feedbackTable_->setObjectName(u"FeedbackTable"_s);
    feedbackStack_ = new QStackedWidget;
    feedbackStack_->addWidget(centredIn(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 40, 3)));
    feedbackStack_->addWidget(feedbackTable_);
    column->addWidget(feedbackStack_, 1);
    return page;
}

// Called by rebuildTabs() when the settings tab first appears, so templateStack_ and the footer
// widgets are null until then. The methods that fill them test for that.
QWidget* CommunicationScreen::buildSettingsTab()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // The three page factories are optional twice over: one may be unset, and one that is set may
    // return null. In both cases the section is left out and the following ones move up.
    if (pages_.killSwitch) {
        if (QWidget* killSwitch = pages_.killSwitch())
            column->addWidget(killSwitch);
    }
    if (pages_.mailAutomation) {
        if (QWidget* automation = pages_.mailAutomation())
            column->addWidget(automation);
    }
    if (pages_.unsubscribeImport) {
        if (QWidget* unsubscribe = pages_.unsubscribeImport())
            column->addWidget(unsubscribe);
    }
    // Starts with the spinner as page 0. renderTemplates() adds the tiles as a further page once
    // loading is done.
    templateStack_ = new QStackedWidget;
    templateStack_->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32, 3));
    auto* templates = new Section(templateStack_, {.title = u"E-Mail-Vorlagen"_s,
                                                   .padding = QMargins(16, 16, 16, 16),
                                                   .icon = kTemplateSymbol,
                                                   .subtitle = u"Vorlagen verwalten"_s});
    templates->setObjectName(u"TemplatesSection"_s);
    column->addWidget(templates);
    column->addWidget(buildFooterSection());
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which switches the content's background filling on. Set
    // earlier, it would be undone and the content would cover the screen's background.
    content->setAutoFillBackground(false);
    return scroll;
}

// Replaces the whole set of tiles on each render() after loading, without comparing old and new.
void CommunicationScreen::renderTemplates()
{
    if (!templateStack_)
        return;
    // Tiles from an earlier pass stay in the stack behind the spinner and are exchanged when
    // loading ends.
    if (viewModel_->state().isLoading) {
        templateStack_->setCurrentIndex(0);
        return;
    }
    QList<QWidget*> tiles;
    for (const EmailTemplateDefinition& definition : EmailTemplateDefaults::definitions())
        tiles << buildTemplateTile(definition);
    auto* next = new WrapBox(tiles, 16, 16);
    next->setObjectName(u"TemplateTiles"_s);
    // removeWidget() takes the old tiles out of the stack but does not delete them, so that is
    // done here, and delayed in case one of them is still handling an event.
    if (templateTiles_) {
        templateStack_->removeWidget(templateTiles_);
        templateTiles_->deleteLater();
    }
    templateTiles_ = next;
    templateStack_->addWidget(next);
    // Selected by pointer, so the result does not depend on the index the stack gave the new page.
    templateStack_->setCurrentWidget(next);
}

// Puts two pages into footerStack_: 0 shows the finished footer, 1 edits its HTML. renderFooter()
// and isFooterEditing() count on that order.
QWidget* CommunicationScreen::buildFooterSection()
{
    const std::weak_ptr<CommunicationViewModel> weak = viewModel_;
    footerStack_ = new QStackedWidget;

    // Viewing: the footer as patients see it, on white like a mail.
    auto* viewing = new QWidget;
    auto* viewColumn = new QVBoxLayout(viewing);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    viewColumn->setSpacing(12);
    auto* box = new QWidget;
    box->setObjectName(u"FooterPreviewBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one box, so border and background do not spread to the preview
    // inside it. HexArgb keeps the 0.12 opacity of the border colour; a plain name() would drop it
    // and draw solid black.
    box->setStyleSheet(u"#FooterPreviewBox { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        ThemeHelpers::white().name(), ThemeHelpers::black(0.12).name(QColor::HexArgb)));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    footerPreview_ = new MailHtmlView;
    footerPreview_->setObjectName(u"FooterPreview"_s);
    footerPreview_->setTextLook(ThemeHelpers::bodyMediumOnPrimary().font, ThemeHelpers::primaryColor());
    boxLayout->addWidget(footerPreview_);
    viewColumn->addWidget(box);
    footerEdit_ = new ButtonSecondary(u"Footer bearbeiten"_s, {.onPressed = [this, weak] {
                                          if (const auto vm = weak.lock())
                                              showFooterEditChoiceDialog(this, vm);
                                      }});
    footerEdit_->setObjectName(u"FooterEditButton"_s);
    viewColumn->addWidget(footerEdit_, 0, Qt::AlignLeft);
    footerStack_->addWidget(viewing);

    // Editing: the HTML itself.
    auto* editing = new QWidget;
    auto* editColumn = new QVBoxLayout(editing);
    editColumn->setContentsMargins(0, 0, 0, 0);
    editColumn->setSpacing(12);
    FieldText::Options field;
    field.label = u"Footer HTML"_s;
    // On the dark card.
    field.underlineColor = ThemeHelpers::white(0.6);
    field.cursorColor = ThemeHelpers::onPrimary();
    field.textColor = ThemeHelpers::onPrimary();
    // The typed text lives in the view model's controller, which is why saving and cancelling
    // below pass no text along.
    field.controller = viewModel_->footerHtmlController();
    field.multiline = true;
    field.minLines = 6;
    // No upper limit on the lines: a long footer is not held to a fixed height, while minLines
    // keeps a short one at six.
    field.maxLines = std::nullopt;
    footerField_ = new FieldText(std::move(field));
    footerField_->setObjectName(u"FooterHtmlField"_s);
    // The theme's style sheet names the font of every editor; the footer is code.
    if (QWidget* editor = footerField_->editor())
        editor->setStyleSheet(editor->styleSheet() + u" font-family: \"DejaVu Sans Mono\", monospace;"_s);
    editColumn->addWidget(footerField_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The save runs on its own after the click; its progress comes back through
    // isSavingFooterHtml, which renderFooter() turns into the button's text and state.
    footerSave_ = new ButtonSecondary(u"Speichern"_s, {.onPressed = [weak] {
                                          if (const auto vm = weak.lock())
                                              detach(vm->saveFooterHtml());
                                      }});
    footerSave_->setObjectName(u"FooterSaveButton"_s);
    footerCancel_ = new ButtonSecondary(u"Abbrechen"_s, {.onPressed = [weak] {
                                            if (const auto vm = weak.lock())
                                                vm->cancelEditingFooterHtml();
                                        }});
    footerCancel_->setObjectName(u"FooterCancelButton"_s);
    buttons->addWidget(footerSave_);
    buttons->addWidget(footerCancel_);
    buttons->addStretch(1);
    editColumn->addLayout(buttons);
    footerStack_->addWidget(editing);

    auto* section = new Section(footerStack_, {.title = u"E-Mail-Footer (HTML)"_s,
                                               .padding = QMargins(16, 16, 16, 16),
                                               .icon = kFooterSymbol,
                                               .subtitle = u"E-Mail-Signatur"_s});
    section->setObjectName(u"FooterSection"_s);
    return section;
}

// Answers from the page on display, not from the view model's state, so it tells what the last
// render() showed. It is false while the settings page does not exist.
bool CommunicationScreen::isFooterEditing() const
{
    return footerStack_ && footerStack_->currentIndex() == 1;
}

// Chooses between preview and editor from the state, then sets both buttons, also while they are
// hidden, so they are right when the editor opens.
void CommunicationScreen::renderFooter()
{
    if (!footerStack_)
        return;
    const CommunicationState& s = viewModel_->state();
    footerStack_->setCurrentIndex(s.isEditingFooterHtml ? 1 : 0);
    // The preview is left alone during editing and brought up to date when the state returns to
    // viewing. Comparing with shownFooter_ avoids laying out the same HTML on each render().
    if (!s.isEditingFooterHtml) {
        const QString footer = viewModel_->footerHtmlPreview();
        if (footer != shownFooter_) {
            shownFooter_ = footer;
            footerPreview_->setMailHtml(sent_email_html::withCallToActionButtons(footer),
                                        u"body { margin: 0px; padding: 0px; } p { margin-top: 0px; margin-bottom: 2px; }"_s);
        }
    }
    footerSave_->button()->setText(s.isSavingFooterHtml ? u"Speichert..."_s : u"Speichern"_s);
    // Both buttons are off while a save runs, so a second save cannot be started from here and the
    // edit cannot be cancelled halfway through.
    footerSave_->button()->setEnabled(!s.isSavingFooterHtml);
    footerCancel_->button()->setEnabled(!s.isSavingFooterHtml);
}

// The tap callback keeps its own copy of the definition, because the parameter is a reference and
// the tap comes long after this method has returned.
QWidget* CommunicationScreen::buildTemplateTile(const EmailTemplateDefinition& definition)
{
    auto* title = new TextTitleSmall(definition.title, {.maxLines = 2});
    auto* tile = new Section(title, {.padding = QMargins(16, 16, 16, 16),
                                     .onTap =
                                         [this, definition] {
                                             // The text is resolved at the tap, not when the tile
                                             // is built, so the detail page opens with the text
                                             // valid at that moment.
                                             const QString text = resolveTemplateText(definition);
                                             PageRouteInfo route = EmailTemplateDetailRoute(
                                                 {.title = definition.title, .defaultText = text});
                                             // navigate_, when set, takes the place of the normal
                                             // navigation and receives the same route.
                                             if (navigate_)
                                                 navigate_(std::move(route));
                                             else
                                                 navigate(this, std::move(route));
                                         },
                                     .level = 2});
    tile->setObjectName(u"TemplateTile"_s);
    tile->setFixedWidth(kTileWidth);
    tile->setCursor(Qt::PointingHandCursor);
    return tile;
}

QString CommunicationScreen::resolveTemplateText(const EmailTemplateDefinition& definition) const
{
    return viewModel_->resolveTemplateText(definition);
}

bool CommunicationScreen::isSentEmailLoading() const
{
    return emailStack_->currentIndex() == 0;
}

// --- Rows ---

const SentEmailListEntry* CommunicationScreen::shownEntry(int row) const
{
    // Leads from a table row to its entry in two steps: the row gives a position in shownEntries_,
    // and that gives the entry in the view model's list. With shownEntries_ { 4, 0, 2 }, row 1
    // yields entry 0, and row 3 yields null.
    if (row < 0 || row >= int(shownEntries_.size()))
        return nullptr;
    const std::vector<SentEmailListEntry>& entries = viewModel_->sentEmailEntries();
    const int index = shownEntries_[std::size_t(row)];
    // The view model may have rebuilt its list since render() stored the positions, so the second
    // step is checked too. The pointer is good just until the list changes again; callers that
    // keep the entry copy it.
    return index < int(entries.size()) ? &entries[std::size_t(index)] : nullptr;
}

// Decides where a tap leads: a single failed mail that needs action opens the correction dialog,
// the rest open the detail page. A bulk entry goes to the detail page even if its primary mail
// failed, since the dialog deals with one address.
void CommunicationScreen::tapSentEmail(int row)
{
    const SentEmailListEntry* found = shownEntry(row);
    if (!found)
        return;
    // Copied before the dialog or page is opened, because either can outlast the list the pointer
    // leads into.
    const SentEmailListEntry entry = *found;
    if (!entry.isBulk() && isFailedEmailNeedingAction(entry.primary)) {
        detach(correct(entry.primary));
        return;
    }
    if (!pages_.sentEmailDetail)
        return;
    // For a bulk entry displayTitle() puts "Sammel-E-Mail" where a single mail has the patient's
    // name.
    SentEmailDetailScreen::Arguments arguments{.email = entry.primary,
                                               .patientName = entry.displayTitle(),
                                               .recipients = entry.recipients,
                                               .isBulk = entry.isBulk(),
                                               .hasPersonalizedBody = entry.hasPersonalizedBody()};
    // The factory and its arguments are copied into the function handed to push(), so building the
    // page needs nothing from this screen.
    const auto build = pages_.sentEmailDetail;
    push(u"SentEmailDetailScreen"_s, [build, arguments] { return build(arguments); });
}

void CommunicationScreen::openPendingMail(const SentEmail& email, const QString& patientName)
{
    if (!pages_.pendingMail)
        return;
    const auto build = pages_.pendingMail;
    push(u"PendingAppointmentMailScreen"_s, [build, email, patientName] { return build(email, patientName); });
}

// Does nothing for a row outside the list or when no letter page was supplied. shownLetters_ is
// already filtered and holds whole entries, so the row number leads to the letter directly,
// without the second step shownEntry() needs.
void CommunicationScreen::tapLetter(int row)
{
    if (row < 0 || row >= int(shownLetters_.size()) || !pages_.letterDetail)
        return;
    const LetterListEntry entry = shownLetters_[std::size_t(row)];
    const auto build = pages_.letterDetail;
    push(u"BriefversandDetailScreen"_s, [build, entry] { return build(entry.email, entry.patientName); });
}

// The row comes from a stored click callback and may be out of date, so it is checked against the
// current list before use.
void CommunicationScreen::dismissFeedback(int row)
{
    if (row < 0 || row >= int(shownFeedback_.size()))
        return;
    detach(viewModel_->dismissReviewFeedback(shownFeedback_[std::size_t(row)]));
}

// Takes the mail by value because this is a coroutine: a reference could be left dangling once it
// waits for the dialog and the caller has moved on.
QCoro::Task<void> CommunicationScreen::correct(SentEmail email)
{
    const std::weak_ptr<CommunicationViewModel> weak = viewModel_;
    // Both callbacks take their copies of the mail here, before it is moved into show() below.
    // Moving it first would leave them with an emptied one.
    EmailCorrectionDialog::Actions actions{
        .onResend = [weak, email](QString address) -> QCoro::Task<bool> {
            if (const auto vm = weak.lock())
                return vm->retryFailedEmail(email, std::move(address));
            // With the view model gone, the answer is a finished task saying false. The inner
            // lambda captures nothing, so its coroutine does not depend on a lambda object that
            // vanishes at the end of this statement.
            return []() -> QCoro::Task<bool> { co_return false; }();
        },
        .onIgnore = [weak, email]() -> QCoro::Task<bool> {
            if (const auto vm = weak.lock())
                return vm->ignoreFailedEmail(email);
            return []() -> QCoro::Task<bool> { co_return false; }();
        }};
    QCoro::Task<std::optional<bool>> shown = EmailCorrectionDialog::show(this, std::move(email), std::move(actions));
    // The dialog's result is not used: resending and ignoring have already gone through the
    // callbacks.
    co_await shown;
}

// Common way to a new page for mails, held mails and letters. pushPage_, when set, replaces the
// normal push and gets the same name and factory. The page is passed as a function, so it is made
// by whoever shows it, not here.
void CommunicationScreen::push(const QString& name, std::function<QWidget*()> build)
{
    if (pushPage_)
        pushPage_(name, std::move(build));
    else
        detach(pushPage(this, name, std::move(build)));
}
