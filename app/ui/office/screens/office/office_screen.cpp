/*
 * Builds the practice's office screen: a blurred tab bar whose tabs depend on permissions, role
 * and room management, with cards and pages bound to one shared view model. The constructor makes
 * the cards and wires their callbacks to the view model; its changed signal leads back to render,
 * which pushes the whole state into the cards again. Pages are kept in maps by key, so a change of
 * tabs throws away the bar but not the pages. The settings columns and the inner document tabs
 * also depend on the widget's size and are redone on resize.
 */
#include "app/ui/office/screens/office/office_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/services/appointmentfinder/therapist_role_usage.h"
#include "app/data/services/office/office_setup_badge_utils.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/leistungen/leistungen_category_count.h"
#include "app/ui/office/screens/office/documents/practice_documents_sections.h"
#include "app/ui/office/screens/office/meetings_section.h"
#include "app/ui/office/screens/office/users_devices_page.h"
#include "app/ui/office/screens/office/rights/role_permissions_section.h"
#include "app/ui/office/screens/office/views/office_details_section.h"
#include "app/ui/office/screens/office/views/practice_settings_sections.h"
#include "app/ui/office/screens/office/views/questionnaire_pin_section.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kEditIcon{0xE3C9};
constexpr Symbol kUploadIcon{0xE2C6};
constexpr Symbol kAddIcon{0xE145};
// How far the blurred tab bar reaches over the top of its pages, and where a page's content starts.
constexpr int kBarOverlap = 44;
// 44 + 16 = 60: the content begins 16 below the edge of the bar that covers the page's top.
constexpr int kPageTop = kBarOverlap + 16;

// Serves both the main tabs and the inner document tabs, so the map holds the keys of both. An
// unknown key gets the same icon as "stammdaten" instead of failing.
Symbol tabIcon(const QString& key)
{
    static const std::map<QString, char32_t> icons{
        {u"stammdaten"_s, 0xE88A}, {u"raeume"_s, 0xEB4F},   {u"berufsgenossenschaften"_s, 0xE8E8},
        {u"benutzer"_s, 0xE7EF},   {u"dokumente"_s, 0xE873}, {u"leistungen"_s, 0xE8B0},
        {u"historie"_s, 0xE889},   {u"einstellungen"_s, 0xE8B8}, {u"druckvorlagen"_s, 0xE8AD},
        {u"einwilligungen"_s, 0xE8E8}, {u"anamnesebogen"_s, 0xF1BE}};
    const auto found = icons.find(key);
    return Symbol{found == icons.end() ? char32_t(0xE88A) : found->second};
}

// Knows the two keys it tests for; whatever else comes in is labelled as the third document tab,
// so a new document key needs its own branch here.
QString documentTabLabel(const QString& key)
{
    if (key == u"druckvorlagen"_s)
        return u"Druckvorlagen"_s;
    if (key == u"einwilligungen"_s)
        return u"Einwilligungen"_s;
    return u"Anamnesebögen"_s;
}

// A page with a floating action 24 from its right and bottom edges.
class FloatingActionPage final : public QWidget {
public:
    // The content fills the page through the layout, while the action stays outside it and floats
    // above. Both become children of the page and are deleted with it. The action may be null,
    // which leaves a plain page.
    FloatingActionPage(QWidget* content, QWidget* action) : action_(action)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        if (action_) {
            action_->setParent(this);
            action_->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (!action_)
            return;
        // The size has to be settled before the move, because the position is worked out from it.
        // On an 800 x 600 page an action of 160 x 48 lands at x = 800 - 160 - 24 = 616 and y = 600
        // - 48 - 24 = 528. This runs on resize alone, so an action that changes its size later
        // stays where it is until the next one.
        action_->adjustSize();
        action_->move(width() - action_->width() - 24, height() - action_->height() - 24);
        action_->raise();
    }

private:
    QWidget* action_;
};

} // namespace

// The order of the keys is the order of the tabs. "stammdaten", "dokumente" and "leistungen" are
// there for everybody, so the list is never empty and index 0 is a valid fallback. With room
// management on, no permissions and a role other than admin the result is stammdaten, raeume,
// dokumente, leistungen.
QStringList officeTabKeys(const OfficePermissions& permissions, UserRole role, bool roomManagementEnabled)
{
    QStringList keys{u"stammdaten"_s};
    if (roomManagementEnabled)
        keys << u"raeume"_s;
    if (permissions.can(OfficePermission::officeSettings))
        keys << u"berufsgenossenschaften"_s;
    if (role == UserRole::admin)
        keys << u"benutzer"_s;
    keys << u"dokumente"_s << u"leistungen"_s;
    if (permissions.can(OfficePermission::viewHistory))
        keys << u"historie"_s;
    if (permissions.can(OfficePermission::officeSettings))
        keys << u"einstellungen"_s;
    return keys;
}

// An unknown key comes back unchanged as its own label. The result also serves as the text handed
// to the placeholder page.
QString officeTabLabel(const QString& key)
{
    static const std::map<QString, QString> labels{
        {u"stammdaten"_s, u"Stammdaten"_s}, {u"raeume"_s, u"Räume"_s},
        {u"berufsgenossenschaften"_s, u"Berufsgenossenschaften"_s}, {u"benutzer"_s, u"Benutzer und Geräte"_s},
        {u"dokumente"_s, u"Dokumente"_s}, {u"leistungen"_s, u"Leistungen"_s},
        {u"historie"_s, u"Historie"_s}, {u"einstellungen"_s, u"Einstellungen"_s}};
    const auto found = labels.find(key);
    return found == labels.end() ? key : found->second;
}

// Order matters in here: the cards, layouts and prebuilt pages must exist before the final render,
// which uses them without null checks, apart from the optional mail card. The callbacks hold the
// view model as a plain pointer; the screen's shared_ptr keeps it alive.
OfficeScreen::OfficeScreen(std::shared_ptr<OfficeViewModel> viewModel, Pages pages, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), pages_(std::move(pages))
{
    setObjectName(u"OfficeScreen"_s);
    viewModel_->setDialogParent(this);
    OfficeViewModel* vm = viewModel_.get();

    // Stammdaten: the master data with the meetings card after its four cards.
    meetings_ = new MeetingsSection(
        {}, {.onSave = [vm](QString title, int weekday, TimeOfDay start, TimeOfDay end) {
                 // The editor hands over the title first, the view model takes it last. The
                 // callback returns nothing and cannot await, so the task goes to detach, as in
                 // the other callbacks below.
                 detach(vm->onSaveMeeting(weekday, start, end, std::move(title)));
             },
             .onUpdate = [vm](TherapistMeeting meeting) { detach(vm->onUpdateMeeting(std::move(meeting))); },
             .onDelete = [vm](TherapistMeeting meeting) { detach(vm->onDeleteMeeting(std::move(meeting))); }});
    details_ = new OfficeDetailsSection([vm](OfficeField field) { return vm->controller(field); },
                                        {.onEdit = [this] { openEditor(std::nullopt); },
                                         .onEditVatId = [this] { openEditor(u"invoiceVatId"_s); },
                                         .onSave = [vm] { detach(vm->saveOffice()); },
                                         .onCancel = [vm] { vm->cancelEditOffice(); },
                                         .onPickImage = [vm] { detach(vm->pickAndUploadImage()); },
                                         .onPickLogo = [vm] { detach(vm->pickAndUploadInvoiceLogo()); },
                                         .onSelectStreet =
                                             [vm](const QString& name) {
                                                 // The field reports just a name, so the street is
                                                 // looked up again in the current suggestions. With
                                                 // two streets of the same name the first one wins; a
                                                 // name no longer among the suggestions selects
                                                 // nothing. The loop ends right after the selection,
                                                 // as that call may change the list it runs over.
                                                 for (const Street& street : vm->state().streetSuggestions) {
                                                     if (street.name == name) {
                                                         vm->selectStreet(street);
                                                         return;
                                                     }
                                                 }
                                             }},
                                        true, {meetings_});
    buildLinks();
    auto* masterData = new QWidget;
    auto* masterLayout = new QVBoxLayout(masterData);
    masterLayout->setContentsMargins(16, kPageTop, 16, 16);
    masterLayout->setSpacing(16);
    masterLayout->addWidget(details_);
    // addSection appends to this layout, so it can be used from here on and puts its widgets below
    // the master data cards.
    sections_ = new QVBoxLayout;
    sections_->setSpacing(16);
    masterLayout->addLayout(sections_);
    masterLayout->addSpacing(16);
    masterLayout->addStretch(1);
    editButton_ = new ButtonPrimary(u"Bearbeiten"_s, {.onPressed = [this] { openEditor(std::nullopt); }, .icon = kEditIcon});
    pageWidgets_[u"stammdaten"_s] = new FloatingActionPage(scrolling(masterData), editButton_);

    // Einstellungen.
    practiceSettings_ = new PracticeSettingsSection(
        {.onSalutation = [vm](SalutationPolicy p) { detach(vm->updatePatientSalutation(p)); },
         .onHomeVisits = [vm](bool on) { detach(vm->updateHomeVisitsEnabled(on)); },
         .onHomeVisitFee = [vm](std::optional<qint64> cents) { detach(vm->updateHomeVisitFeeCents(cents)); },
         .onNoShowFee =
             [vm](std::optional<QString> mode, std::optional<qint64> cents, std::optional<qint64> percent) {
                 // The order differs here too: the section reports mode, cents, percent, while the
                 // view model takes cents, mode, percent. Cents and percent have the same type, so
                 // swapping them would still compile.
                 detach(vm->updateNoShowFee(cents, std::move(mode), percent));
             },
         .onOnlineBooking = [vm](OnlineBookingOption o) { detach(vm->updateOnlineBooking(o)); },
         .onInsuranceScope = [vm](InsuranceScope s) { detach(vm->updateInsuranceScope(s)); },
         .onOwnStationery = [vm](bool own) { detach(vm->updateUsesOwnLetterStationery(own)); },
         .onScanEngine = [vm](PrescriptionScanEngine e) { detach(vm->updateScanEngine(e)); },
         .onAmountRefused = [vm](QString message) { vm->refuseAmount(message); }});
    calendarSettings_ = new CalendarSettingsSection(
        {.onShowWeekends = [vm](bool show) { detach(vm->updateShowWeekends(show)); },
         .onSchedulingMode = [vm](SchedulingMode mode) { detach(vm->updateSchedulingMode(mode)); },
         .onRoomManagement = [vm](bool on) { detach(vm->updateRoomManagementEnabled(on)); }});
    appointmentSettings_ = new AppointmentSettingsSection(
        {.onSlotLength = [vm](SlotLength length) { detach(vm->updateSlotLength(length)); },
         .onPreset = [vm](AppointmentDurationPreset preset) { detach(vm->updateAppointmentDurationPreset(preset)); }});
    // The mail card comes from an optional factory. Without one the pointer is tested wherever the
    // card is used, and the column simply ends earlier.
    if (pages_.mailSettings)
        mailSettings_ = pages_.mailSettings();
    settingsHost_ = new QWidget;
    auto* settingsOuter = new QVBoxLayout(settingsHost_);
    settingsOuter->setContentsMargins(16, kPageTop, 16, 16);
    // Two stacks side by side: a card's height in one column never moves the cards of the other.
    auto* settingsRow = new QHBoxLayout;
    settingsRow->setSpacing(16);
    settingsLeft_ = new QVBoxLayout;
    settingsLeft_->setSpacing(16);
    settingsRight_ = new QVBoxLayout;
    settingsRight_->setSpacing(16);
    settingsRow->addLayout(settingsLeft_, 1);
    settingsRow->addLayout(settingsRight_, 1);
    settingsRow_ = settingsRow;
    settingsOuter->addLayout(settingsRow);
    settingsOuter->addStretch(1);
    pageWidgets_[u"einstellungen"_s] = scrolling(settingsHost_);
    // Puts the cards into the columns for the first time. It needs both column layouts, the row
    // and the cards made above.
    arrangeSettings(width());

    // Dokumente.
    generalDocuments_ = new GeneralDocumentsSection(
        {.onOpen =
             [this](const OfficeDocument& document) {
                 // A document without a file still opens the viewer, with an empty address.
                 go(PdfViewerRoute(PdfViewerRouteArgs{.url = document.fileUrl.value_or(QString()), .title = document.title}));
             },
         .onDelete = [this](const OfficeDocument& document) { confirmDeleteDocument(document); }});
    consentDocuments_ = new DocumentsSection([this](QString type) {
        go(PracticeDocumentEditorRoute(PracticeDocumentEditorRouteArgs{.docType = std::move(type)}));
    });
    forms_ = new AnamnesisFormsSection(
        {.onOpen =
             [this](const AnamnesisForm& form) {
                 // The route gets its own copy of the form, as the reference belongs to the list
                 // and may not outlive the callback.
                 go(AnamnesisFormEditorRoute(AnamnesisFormEditorRouteArgs{.form = std::make_shared<const AnamnesisForm>(form)}));
             },
         .onDelete = [this](const AnamnesisForm& form) { confirmDeleteForm(form); }});
    auto* generalPage = new QWidget;
    auto* generalLayout = new QVBoxLayout(generalPage);
    generalLayout->setContentsMargins(16, kPageTop, 16, 16);
    // The layouts of the document pages are collected because their top margin is set again in
    // rebuildDocumentTabs, once the height of the inner tab strip is known.
    documentPageLayouts_.append(generalLayout);
    generalLayout->addWidget(generalDocuments_);
    generalLayout->addStretch(1);
    documentPages_[u"druckvorlagen"_s] = new FloatingActionPage(
        scrolling(generalPage),
        new ButtonPrimary(u"Dokument hochladen"_s, {.onPressed = [vm] { detach(vm->createGeneralDocument()); }, .icon = kUploadIcon}));
    auto* consentPage = new QWidget;
    auto* consentLayout = new QVBoxLayout(consentPage);
    consentLayout->setContentsMargins(16, kPageTop, 16, 16);
    documentPageLayouts_.append(consentLayout);
    consentLayout->addWidget(consentDocuments_);
    documentPages_[u"einwilligungen"_s] = scrolling(consentPage);
    auto* formsPage = new QWidget;
    auto* formsLayout = new QVBoxLayout(formsPage);
    formsLayout->setContentsMargins(16, kPageTop, 16, 16);
    documentPageLayouts_.append(formsLayout);
    formsLayout->addWidget(forms_);
    formsLayout->addStretch(1);
    documentPages_[u"anamnesebogen"_s] = new FloatingActionPage(
        scrolling(formsPage), new ButtonPrimary(u"Anamnesebogen erstellen"_s, {.onPressed = [this] {
                                                                                   // Empty arguments carry no form, in contrast to
                                                                                   // onOpen above, which passes the one tapped.
                                                                                   go(AnamnesisFormEditorRoute(AnamnesisFormEditorRouteArgs{}));
                                                                               },
                                                                               .icon = kAddIcon}));
    documentsPage_ = new QWidget;
    documentsLayout_ = new QVBoxLayout(documentsPage_);
    // This page has a tab bar of its own, which must start below the part covered by the outer
    // bar. The inner pages then keep clear of the inner bar through their own margins.
    documentsLayout_->setContentsMargins(0, kBarOverlap, 0, 0);
    pageWidgets_[u"dokumente"_s] = documentsPage_;

    root_ = new QVBoxLayout;
    root_->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body->setLayout(root_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemUiOverlayThemed(body, {.lightIcons = true}));

    connect(vm, &ViewModelBase::changed, this, &OfficeScreen::render);
    connect(vm, &OfficeViewModel::focusRequested, this, [this](OfficeField field) {
        // Setting the focus waits for the next pass of the event loop, so that work still running
        // when the signal arrives, such as a render, is finished first. With this as context the
        // timer is dropped if the screen goes away before. A field may have no widget or no line
        // edit, hence both tests.
        QTimer::singleShot(0, this, [this, field] {
            if (FieldText* text = details_->field(field); text && text->lineEdit())
                text->lineEdit()->setFocus();
        });
    });
    // The signal reports later changes only, so the state already there has to be shown once by
    // hand.
    render();
}

OfficeScreen::~OfficeScreen()
{
    // The tab layouts own only the pages shown; the others are ours.
    for (auto& [key, widget] : pageWidgets_) {
        // A page in the tab stack has a parent and goes with it. One whose tab has vanished, for
        // example "raeume" after room management was switched off, was set free in rebuildTabs and
        // would leak.
        if (widget && !widget->parent())
            delete widget;
    }
    // In portrait format two of the three document pages have no parent. The loop above has not
    // touched the shown ones: "dokumente" is among the keys for every role, so its page still has
    // a parent and lives on until the base class deletes the children.
    for (auto& [key, widget] : documentPages_) {
        if (widget && !widget->parent())
            delete widget;
    }
    // Called explicitly because releasing the shared_ptr may not end the view model: a delete
    // dialog that is still open holds another one.
    viewModel_->dispose();
}

// The content follows the width of the viewport and scrolls vertically. Content whose minimum
// width is larger is cut off, with no horizontal bar to show it. The scroll area takes over the
// content; the caller has to give the area itself a parent.
QWidget* OfficeScreen::scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

void OfficeScreen::addSection(QWidget* section)
{
    sections_->addWidget(section);
}

// Returns the cached page or makes it on first use, so a page survives a rebuild of the tabs with
// its state. The constructor has already entered "stammdaten", "einstellungen" and "dokumente";
// the others come from here. A key whose factory is not set gets a placeholder.
QWidget* OfficeScreen::page(const QString& key)
{
    if (const auto found = pageWidgets_.find(key); found != pageWidgets_.end())
        return found->second;
    QWidget* made = nullptr;
    if (key == u"raeume"_s && pages_.rooms)
        made = pages_.rooms();
    else if (key == u"leistungen"_s && pages_.leistungen)
        made = pages_.leistungen();
    else if (key == u"berufsgenossenschaften"_s && pages_.accidentInsurers)
        made = pages_.accidentInsurers();
    else if (key == u"benutzer"_s)
        made = usersPage();
    else if (key == u"historie"_s && pages_.history)
        made = pages_.history();
    else
        made = new PlaceholderPage(officeTabLabel(key));
    // Pages made elsewhere start below the tab bar.
    auto* inset = new QWidget;
    auto* insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(0, kBarOverlap, 0, 0);
    insetLayout->addWidget(made);
    // The wrapper is stored, not the page inside: the wrapper is what sits in the tab stack, and
    // its parent tells the destructor who owns it.
    pageWidgets_[key] = inset;
    made = inset;
    return made;
}

// The rights card exists only once the users page has been made, which takes the "benutzer" tab.
// Until then there is nothing to fill and render can call this freely.
void OfficeScreen::showRights()
{
    if (!rolePermissions_)
        return;
    const OfficeState& s = viewModel_->state();
    rolePermissions_->setValues({.rolePermissions = s.office ? s.office->rolePermissions : std::nullopt,
                                 .canManageUserRoles = viewModel_->canManageUserRoles()});
}

QWidget* OfficeScreen::usersPage()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(new UsersDevicesPage(viewModel_));
    OfficeViewModel* vm = viewModel_.get();
    rolePermissions_ = new RolePermissionsSection(
        {.onChanged = [vm](UserRole role, OfficePermission permission,
                           bool value) { detach(vm->setRolePermission(role, permission, value)); },
         .onReset = [vm] { detach(vm->resetRolePermissions()); }});
    column->addWidget(rolePermissions_);
    column->addStretch();
    // The page is made in the middle of a render or later, so the card is filled at once and does
    // not depend on another change.
    showRights();
    return scrolling(content);
}

void OfficeScreen::rebuildTabs()
{
    const OfficeState& s = viewModel_->state();
    // A practice not yet loaded and a setting without a value both count as room management
    // switched off.
    const QStringList keys =
        officeTabKeys(s.permissions, s.effectiveRole, s.office && s.office->roomManagementEnabled.value_or(false));
    // Must be read before shownKeys_ is replaced, because currentTab translates the bar's index
    // through the old keys.
    const QString current = currentTab();
    QList<DetailTabItem> items;
    QList<QWidget*> views;
    // The service categories are judged by whether the practice offers sport therapy, something
    // else, or both. Without treatments both flags are false.
    const bool hasSport = std::any_of(s.treatments.begin(), s.treatments.end(),
                                      [](const Treatment& t) { return t.therapyType.value() == u"sporttherapie"_s; });
    const bool hasOther = std::any_of(s.treatments.begin(), s.treatments.end(),
                                      [](const Treatment& t) { return t.therapyType.value() != u"sporttherapie"_s; });
    const int setupIssues = officeSetupIssueCount(s.office);
    const int emptyCategories = emptyLeistungenCategoryCount(!s.serviceBlocks.empty(), hasSport, hasOther,
                                                             TherapistRoleUsage::fromTherapists(s.therapists));
    for (const QString& key : keys) {
        DetailTabItem item{.icon = tabIcon(key), .label = officeTabLabel(key)};
        if (key == u"stammdaten"_s && setupIssues > 0)
            item.badgeCount = setupIssues;
        if (key == u"leistungen"_s && emptyCategories > 0)
            item.badgeCount = emptyCategories;
        items.append(item);
        views.append(page(key));
    }
    // The usual case on a render: the tabs are the same, so just the items with their badges are
    // renewed. The bar, the stack and the selected tab stay as they are.
    if (keys == shownKeys_ && tabs_) {
        if (tabs_->tabBar())
            tabs_->tabBar()->setTabs(items);
        return;
    }
    if (tabs_) {
        // Keep the pages: only the bar and its stack go.
        for (int i = tabs_->views()->count() - 1; i >= 0; --i) {
            // Runs from the back, as each removal shifts the indices behind it. Removing a view
            // from a stacked widget does not clear its parent, so without setParent the delete
            // below would take the cached pages with it and leave dangling pointers in the map.
            QWidget* view = tabs_->views()->widget(i);
            tabs_->views()->removeWidget(view);
            view->setParent(nullptr);
        }
        delete tabs_;
    }
    shownKeys_ = keys;
    // The selection follows the key, not the number. With stammdaten, raeume, dokumente,
    // leistungen and "leistungen" open, losing "raeume" moves the index from 3 to 2 and the same
    // page stays open. If the open tab itself is gone, or on the first run, indexOf gives -1 and
    // the first tab is taken.
    const int index = std::max<int>(0, keys.indexOf(current));
    tabs_ = new TabBarBlurredLayout(items, views,
                                    {.barHeight = 72,
                                     .overlap = kBarOverlap,
                                     .illustrationAsset = u"assets/images/background/office.webp"_s,
                                     .initialIndex = index,
                                     .helpScreenKey = u"praxis"_s,
                                     .helpTabKeys = keys});
    root_->addWidget(tabs_);
}

void OfficeScreen::rebuildDocumentTabs()
{
    // A square window counts as landscape. In portrait format only the anamnesis forms are
    // offered.
    const bool portrait = height() > width();
    const QStringList keys = portrait ? QStringList{u"anamnesebogen"_s}
                                      : QStringList{u"druckvorlagen"_s, u"einwilligungen"_s, u"anamnesebogen"_s};
    // This is called on each resize and render; the tabs are rebuilt only when the format flips.
    // As in rebuildTabs, the pages are taken out before the old bar is deleted.
    if (keys == documentKeys_ && documentTabs_)
        return;
    if (documentTabs_) {
        for (int i = documentTabs_->views()->count() - 1; i >= 0; --i) {
            QWidget* view = documentTabs_->views()->widget(i);
            documentTabs_->views()->removeWidget(view);
            view->setParent(nullptr);
        }
        delete documentTabs_;
    }
    documentKeys_ = keys;
    QList<DetailTabItem> items;
    QList<QWidget*> views;
    for (const QString& key : keys) {
        items.append({.icon = tabIcon(key), .label = documentTabLabel(key)});
        views.append(documentPages_[key]);
    }
    documentTabs_ = new TabBarBlurredLayout(items, views, {.helpScreenKey = u"dokumente"_s});
    documentsLayout_->addWidget(documentTabs_);
    // A single page has no tabs and a lower strip over it.
    for (QVBoxLayout* layout : std::as_const(documentPageLayouts_))
        layout->setContentsMargins(16, documentTabs_->strip().overlap + 16, 16, 16);
}

// Returns false when the tab is not on offer for the current user or the bar does not exist yet;
// the selection is then unchanged.
bool OfficeScreen::showTab(const QString& key)
{
    const int index = shownKeys_.indexOf(key);
    if (index < 0 || !tabs_)
        return false;
    tabs_->controller()->animateTo(index);
    return true;
}

// Empty without a bar, and also when the index lies outside the keys, because value() returns a
// default string there.
QString OfficeScreen::currentTab() const
{
    if (!tabs_)
        return {};
    return shownKeys_.value(tabs_->controller()->index());
}

void OfficeScreen::arrangeSettings(int width)
{
    // The limit itself already gives two columns. As long as the number stays the same the method
    // returns early, so dragging the window does not move the cards about.
    const int columns = width >= kOfficeSettingsTwoColumnsFrom ? 2 : 1;
    if (columns == settingsColumns_)
        return;
    settingsColumns_ = columns;
    for (QVBoxLayout* column : {settingsLeft_, settingsRight_}) {
        // Deleting a taken item leaves its card alone.
        while (QLayoutItem* item = column->takeAt(0))
            delete item;
    }
    settingsLeft_->addWidget(practiceSettings_);
    settingsLeft_->addWidget(pinCard_);
    // In one column the cards that otherwise stand on the right follow on the left, which gives
    // the order practice, PIN, calendar, appointments, mail.
    QVBoxLayout* second = columns == 2 ? settingsRight_ : settingsLeft_;
    second->addWidget(calendarSettings_);
    second->addWidget(appointmentSettings_);
    if (mailSettings_)
        second->addWidget(mailSettings_);
    // The stretch comes last so that the cards stay at the top. It is an item of the column as
    // well and is cleared with the others on the next change.
    settingsLeft_->addStretch(1);
    if (columns == 2)
        settingsRight_->addStretch(1);
    // With one column the right layout is empty and must not claim half of the row, so its stretch
    // factor drops from 1 to 0.
    settingsRow_->setStretchFactor(settingsRight_, columns == 2 ? 1 : 0);
}

void OfficeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeSettings(event->size().width());
    // Depends on the height as well as the width, so it runs on every resize and not just when the
    // number of columns changes.
    rebuildDocumentTabs();
}

// Pushes the complete state into the cards on each change, without working out what differs. The
// tabs come first, since this may create the users page whose rights are set further down.
void OfficeScreen::render()
{
    const OfficeState& s = viewModel_->state();
    if (mailSettings_)
        mailSettings_->setVisible(s.effectiveRole == UserRole::admin);
    rebuildTabs();
    rebuildDocumentTabs();
    meetings_->setMeetings(s.meetings);
    QStringList streets;
    // The field gets names alone; onSelectStreet finds the street for a chosen name again.
    for (const Street& street : s.streetSuggestions)
        streets << street.name;
    details_->setValues({.office = s.office, .editMode = s.editMode, .streetSuggestions = streets});
    editButton_->setVisible(!s.editMode);
    const practice_settings::Values values = practice_settings::valuesOf(s.office, s.slotLength);
    appointmentSettings_->setValues(values.slotLength, values.preset);
    calendarSettings_->setValues(values.showWeekends, values.roomManagementEnabled, values.schedulingMode);
    practiceSettings_->setValues(values);
    renderLinks();
    generalDocuments_->setDocuments(viewModel_->generalDocuments());
    consentDocuments_->setDocuments(s.documents);
    std::vector<AnamnesisForm> forms;
    for (const AnamnesisForm& form : s.anamnesisForms) {
        // Forms marked as deleted are still part of the state and are left out here.
        if (!form.deleted)
            forms.push_back(form);
    }
    forms_->setForms(forms);
    showRights();
    // The warning can stay set over several renders. The flag makes sure that one dialog is asked
    // for, and the timer opens it after the current change has been dealt with.
    if (s.editWarning && !askingDiscard_) {
        askingDiscard_ = true;
        QTimer::singleShot(0, this, [this] { askDiscard(); });
    }
}

void OfficeScreen::askDiscard()
{
    OfficeViewModel* vm = viewModel_.get();
    QPointer<OfficeScreen> self(this);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine, while captures would vanish with the lambda when this method returns, before the
    // dialog is answered.
    auto asking = [](QPointer<OfficeScreen> screen, OfficeViewModel* model) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bool>> dialog = DialogDiscardChanges::show(screen);
        const std::optional<bool> answer = co_await dialog;
        // The model is a plain pointer that the screen keeps alive, so it must not be touched once
        // the screen is gone.
        if (!screen)
            co_return;
        // Closing the dialog without an answer counts as "no" and the edits are kept.
        if (answer.value_or(false))
            model->confirmDiscardUnsavedChanges();
        model->clearDiscardWarning();
        // Reset last: a render caused by the two calls above still finds the flag set and opens no
        // second dialog.
        screen->askingDiscard_ = false;
    };
    detach(asking(self, vm));
}

// The document is copied into the coroutine, since the list may be replaced while the question is
// open.
void OfficeScreen::confirmDeleteDocument(const OfficeDocument& document)
{
    auto asking = [](QPointer<OfficeScreen> screen, std::shared_ptr<OfficeViewModel> model,
                     OfficeDocument doc) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bool>> dialog = DialogAlert::show(
            screen, {.title = u"Dokument löschen"_s,
                     .message = u"Dokument \""_s + doc.title + u"\" wirklich löschen?"_s,
                     .primaryLabel = u"Löschen"_s,
                     .destructive = true});
        const std::optional<bool> answer = co_await dialog;
        // Nothing is deleted if the screen was closed meanwhile, the answer is missing or
        // negative, or the document has no id. Once deleting has begun, the coroutine's own
        // shared_ptr keeps the view model alive even if the screen closes.
        if (!screen || !answer.value_or(false) || !doc.id)
            co_return;
        QCoro::Task<void> deleting = model->deleteDocument(*doc.id);
        co_await deleting;
    };
    detach(asking(QPointer<OfficeScreen>(this), viewModel_, document));
}

// Works like confirmDeleteDocument, with a copy of the form and its own hold on the view model.
void OfficeScreen::confirmDeleteForm(const AnamnesisForm& form)
{
    auto asking = [](QPointer<OfficeScreen> screen, std::shared_ptr<OfficeViewModel> model,
                     AnamnesisForm chosen) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bool>> dialog = DialogAlert::show(
            screen, {.title = u"Anamnesebogen löschen"_s,
                     .message = u"Bogen \""_s + chosen.name + u"\" wirklich löschen?"_s,
                     .primaryLabel = u"Löschen"_s,
                     .destructive = true});
        const std::optional<bool> answer = co_await dialog;
        if (!screen || !answer.value_or(false) || !chosen.id)
            co_return;
        QCoro::Task<void> deleting = model->deleteAnamnesisForm(*chosen.id);
        co_await deleting;
    };
    detach(asking(QPointer<OfficeScreen>(this), viewModel_, form));
}

// The editor gets a copy of the practice as it is now, so later changes of the state do not reach
// it through this route. Without a loaded practice the argument stays unset. No focusField means
// that no particular field is asked for.
void OfficeScreen::openEditor(std::optional<QString> focusField)
{
    const std::optional<Office>& office = viewModel_->state().office;
    OfficeDetailRouteArgs args;
    if (office)
        args.office = std::make_shared<const Office>(*office);
    args.focusField = std::move(focusField);
    go(OfficeDetailRoute(std::move(args)));
}

// Every route opened by this screen's callbacks above passes through here, so a navigate_ function
// that has been set replaces the real navigation as a whole.
void OfficeScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}
