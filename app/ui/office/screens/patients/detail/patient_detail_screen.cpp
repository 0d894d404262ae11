/*
 * Shows one patient record as a tabbed page, or a single form while the view model holds no
 * patient. A change in the view model requests a render; render() compares structureKey() with the
 * key of the built frame, rebuilds the frame when they differ, and then lets updateInPlace() push
 * current values into the widgets. tabView() creates the tabs and stores pointers to them, which
 * stay null for tabs that are not part of the frame. The bottom bar is derived from the current
 * tab and state by actionsFor(). Callbacks and coroutines that may outlast the screen hold a token
 * of alive_ and test it before they touch the screen or its view model. Functions in services_
 * take the place of the built-in navigation, dialogs and leaving where they are set.
 */
#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"

#include <QPainter>
#include <QResizeEvent>
#include <QLineEdit>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/entities/gender_type.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/pending_patient_tab.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/email_correction_dialog.h"
#include "app/ui/office/screens/shared/body/complaints_body_map.h"
#include "app/ui/office/screens/patients/detail/media/images_tab.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_reports_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/master_data_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/messages_tab.h"
#include "app/ui/office/screens/patients/detail/tabs/prescriptions_tab.h"
#include "app/ui/shared/views/layout/content_holder.h"
#include "app/ui/shared/theme/background_images.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/configuration_utils.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace patient_detail {

namespace {

constexpr Symbol kMasterDataTabSymbol{0xE7FD};
constexpr Symbol kPrescriptionsTabSymbol{0xE873};
constexpr Symbol kReportsTabSymbol{0xE8AD};
constexpr Symbol kComplaintsTabSymbol{0xE3F3};
constexpr Symbol kMediaTabSymbol{0xE3B6};
constexpr Symbol kSaveActionSymbol{0xE161};
constexpr Symbol kPlannerActionSymbol{0xE916};
constexpr Symbol kMergeActionSymbol{0xEA4E};
constexpr Symbol kSendActionSymbol{0xE163};
constexpr Symbol kCameraActionSymbol{0xE412};
constexpr Symbol kVideoActionSymbol{0xE04B};
constexpr Symbol kUploadActionSymbol{0xE2C6};
constexpr Symbol kScanActionSymbol{0xE8B6};

// The new patient's form: the secondary colour with rounded top corners, 98 below the top.
class NewPatientContainer final : public QWidget {
public:
    // Used both as the layout's top margin and as the top edge of the painted card, so the form
    // and its background move together when this changes.
    static constexpr int kTop = 98;
    static constexpr int kRadius = 44;

    // The layout reparents the child, so the container owns it from here on.
    explicit NewPatientContainer(QWidget* child)
    {
        setObjectName(u"NewPatientContainer"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, kTop, 0, 0);
        layout->addWidget(child);
    }

protected:
    // Fills the card from the bottom left round to the bottom right. The upper corners use the
    // card's own corner as the curve's control point; the lower ones stay square because the card
    // reaches the widget's bottom edge. At 400 by 800 the card starts at y 98 and is 702 high: the
    // left edge runs up to y 142, then curves to x 44 on the top edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card(0, kTop, width(), height() - kTop);
        QPainterPath path;
        path.moveTo(card.bottomLeft());
        path.lineTo(card.left(), card.top() + kRadius);
        path.quadTo(card.topLeft(), QPointF(card.left() + kRadius, card.top()));
        path.lineTo(card.right() - kRadius, card.top());
        path.quadTo(card.topRight(), QPointF(card.right(), card.top() + kRadius));
        path.lineTo(card.bottomRight());
        path.closeSubpath();
        painter.fillPath(path, ThemeHelpers::secondaryColor());
    }
};

// The built-in discard question, used when services_.confirmDiscard is not set. The discarding
// itself is left to onDiscard, which is handed to the dialog; the result just tells the caller
// whether to go on. A vanished context or a dialog closed without an answer counts as no.
QCoro::Task<bool> kitDiscard(QPointer<QWidget> context, std::function<void()> onDiscard)
{
    if (!context)
        co_return false;
    QCoro::Task<std::optional<bool>> asking = DialogDiscardChanges::show(context.data(), std::move(onDiscard));
    co_return (co_await asking).value_or(false);
}

// Lets a callback that is not itself a coroutine return a finished "no" once the screen is gone,
// where its signature demands a task.
QCoro::Task<bool> falseTask()
{
    co_return false;
}

// The document viewer's delete: the record's question, then the record's delete.
QCoro::Task<bool> deleteFromViewer(QPointer<PatientDetailScreen> screen, PatientImage item)
{
    // The item is taken by value and the screen through a QPointer, because the coroutine is
    // suspended while the dialog is open and either one could go away in the meantime.
    if (!screen)
        co_return false;
    DialogAlert::Options options;
    options.title = u"Wirklich löschen?"_s;
    options.message = u"Die Datei wird endgültig aus der Akte entfernt."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(screen.data(), std::move(options));
    // An empty optional also differs from true, so closing the dialog without an answer deletes
    // nothing. The screen is tested again because it may have been destroyed while the question
    // was open.
    if ((co_await asking) != true || !screen)
        co_return false;
    QCoro::Task<void> deleting = screen->viewModel().deletePatientImage(item);
    co_await deleting;
    // True means that the question was confirmed and the delete call has finished; that call
    // returns no result of its own.
    co_return true;
}

// The built-in merge question, used when services_.confirmMerge is not set. It yields true on an
// explicit confirmation and false when the context is gone or the dialog closes without an answer.
QCoro::Task<bool> kitMergeQuestion(QPointer<QWidget> context, QString title, QString text)
{
    if (!context)
        co_return false;
    DialogAlert::Options options;
    options.title = std::move(title);
    options.message = std::move(text);
    options.maxWidth = 380;
    options.primaryLabel = u"Zusammenführen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(context.data(), std::move(options));
    co_return (co_await asking) == true;
}

} // namespace

// Builds the tab list in display order. Positions matter, because the view model's activeTab() is
// an index into this list: master data is 0, prescriptions 1, reports 2, complaints 3, media 4 and
// messages 5. Messages must stay last, so that leaving it out in portrait does not shift the
// others.
std::vector<PatientTabEntry> PatientDetailScreen::tabsFor(const PatientDetailViewModel& vm, bool portrait)
{
    std::vector<PatientTabEntry> tabs;
    DetailTabItem master{kMasterDataTabSymbol, u"Stammdaten"_s};
    // The three counts decide whether there is a badge at all; the number shown comes from
    // stammdatenBadgeCount().
    if (vm.patientMissingFieldCount() + vm.actionableProposalCount() + vm.consentPendingCount() > 0) {
        master.badgeCount = vm.stammdatenBadgeCount();
        master.badgeTone = MainNavBadgeTone::warning;
    }
    tabs.push_back({PatientTab::stammdaten, master});
    DetailTabItem prescriptions{kPrescriptionsTabSymbol, u"Rezepte / Termine"_s};
    if (const int incomplete = vm.incompletePrescriptionCount(); incomplete > 0)
        prescriptions.badgeCount = incomplete;
    tabs.push_back({PatientTab::rezepte, prescriptions});
    DetailTabItem reports{kReportsTabSymbol, u"Berichte"_s};
    if (const int missing = vm.missingReportCount(); missing > 0) {
        reports.badgeCount = missing;
        reports.badgeHint = u"Stattgefundene Termine ohne Bericht"_s;
    }
    tabs.push_back({PatientTab::berichte, reports});
    tabs.push_back({PatientTab::beschwerden, {kComplaintsTabSymbol, u"Beschwerden"_s}});
    tabs.push_back({PatientTab::bilder, {kMediaTabSymbol, u"Bilder / Videos / Dokumente"_s}});
    // In portrait the list ends at index 4. If index 5 was active before, currentTabIndex() falls
    // back to 0.
    if (!portrait) {
        DetailTabItem messages{Symbols::mail, u"Nachrichten"_s};
        if (const int failed = vm.failedEmailsCount(); failed > 0)
            messages.badgeCount = failed;
        tabs.push_back({PatientTab::nachrichten, messages});
    }
    return tabs;
}

// The patient passed in is the record that survives; the chosen duplicate is the one that gets
// deleted.
QString PatientDetailScreen::mergeText(const Patient& patient)
{
    return u"Das gewählte Duplikat wird in „"_s + patient.formattedName()
           + u"“ zusammengeführt und gelöscht. Das kann nicht rückgängig gemacht werden."_s;
}

PatientDetailScreen::PatientDetailScreen(std::shared_ptr<PatientDetailViewModel> viewModel, Services services,
                                         QWidget* parent)
    : StackedDetailScreen<PatientDetailViewModel>(std::move(viewModel), parent), services_(std::move(services))
{
    setObjectName(u"PatientDetailScreen"_s);
    PatientDetailViewModel& vm = this->viewModel();
    connect(&vm, &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    // Moves the cursor to the field the view model names. The strings must equal the object names
    // of the inputs exactly; if a label changes in the master-data tab and not here, the lookup
    // finds nothing and the focus stays where it was.
    connect(&vm, &PatientDetailViewModel::focusRequested, this, [this](PatientField field) {
        // The master-data tab's inputs carry their labels as names.
        static const std::map<PatientField, QString> names{
            {PatientField::firstName, u"Vorname"_s},       {PatientField::lastName, u"Nachname"_s},
            {PatientField::phone, u"Telefonnummer"_s},     {PatientField::email, u"E-Mail"_s},
            {PatientField::zip, u"Postleitzahl"_s},        {PatientField::city, u"Stadt"_s},
            {PatientField::street, u"Straße"_s},           {PatientField::houseNumber, u"Hausnummer"_s},
            {PatientField::doctor, u"Hausarzt"_s},         {PatientField::insuranceCompany, u"Versicherung"_s},
            {PatientField::insuranceNumber, u"Versichertennummer"_s},
            {PatientField::insuredPerson, u"Versicherter (falls abweichend)"_s}, {PatientField::notes, u"Notizen"_s},
            {PatientField::availability, u"Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"_s}};
        // Rendering comes first, since the master-data tab may have to be built or switched to its
        // editing inputs before there is anything to focus.
        nextRender_.run();
        if (!masterData_ || !names.contains(field))
            return;
        // Several widgets can share an object name, so the focusOrder property picks out the one
        // that takes input; the search ends at the first match.
        for (QWidget* candidate : masterData_->findChildren<QWidget*>(names.at(field))) {
            if (!candidate->property("focusOrder").isValid())
                continue;
            // A line edit inside the candidate wins, then the candidate's focus proxy, then the
            // candidate itself.
            QWidget* target = candidate->focusProxy() ? candidate->focusProxy() : candidate;
            if (auto* text = candidate->findChild<QLineEdit*>())
                target = text;
            target->setFocus();
            return;
        }
    });
    // Comes after the connections and after services_ is filled, because rendering reads services_
    // for the orientation and for the tabs.
    build();
}

PatientDetailScreen::~PatientDetailScreen()
{
    // Expired before the widgets go, so that a callback fired while the tabs are being deleted
    // finds the token dead and leaves the half-destroyed screen alone.
    alive_.expire();
    // The tabs reach into the view model (the anamnesis card leaves its edit controller): they go while it
    // still lives, before the base class lets go of it.
    delete holder_;
    holder_ = nullptr;
}

DetailScreen* PatientDetailScreen::frame() const
{
    return frame_;
}

bool PatientDetailScreen::portrait() const
{
    return services_.isPortrait ? services_.isPortrait(this) : isPortrait(this);
}

// The holder stays in place for as long as the screen lives, while rebuildFrame() swaps frames
// inside its layout. Rendering right here means the first frame is already in the holder when it
// is returned.
QWidget* PatientDetailScreen::detailBuilder(PatientDetailViewModel&)
{
    holder_ = new QWidget;
    holderLayout_ = new QVBoxLayout(holder_);
    holderLayout_->setContentsMargins(0, 0, 0, 0);
    render();
    return holder_;
}

// Empty for a new patient; pageSubtitle() supplies the text in that case.
QString PatientDetailScreen::pageTitle() const
{
    const auto& patient = viewModel().state().patient;
    return patient ? patient->patient.firstName + u' ' + patient->patient.lastName : QString();
}

QString PatientDetailScreen::pageSubtitle() const
{
    return viewModel().state().patient ? QString() : u"Neuer Patient"_s;
}

// Identifies the record's frame: id 17 gives "patient_17", and a patient without an id gives
// "patient_0". With no patient the result is empty, which rebuildFrame() replaces by
// "patient_new".
QString PatientDetailScreen::heroTag() const
{
    const auto& patient = viewModel().state().patient;
    return patient ? u"patient_"_s + QString::number(patient->patient.id.value_or(0)) : QString();
}

QStringList PatientDetailScreen::tabLabels() const
{
    QStringList labels;
    for (const PatientTabEntry& tab : tabs_)
        labels << tab.item.label;
    return labels;
}

// A requested tab takes precedence over the view model's tab until a later render drops the
// request. An index outside tabs_ becomes 0: with five tabs in portrait, 5 yields 0. Since the
// result depends on the size of tabs_, that list must be current before this is called.
int PatientDetailScreen::currentTabIndex() const
{
    const int index = requestedTab_.value_or(viewModel().activeTab());
    return index >= 0 && index < int(tabs_.size()) ? index : 0;
}

// A new patient has no tab list, and its form counts as the master-data tab, so the bottom bar
// offers saving.
PatientTab PatientDetailScreen::currentTab() const
{
    if (tabs_.empty())
        return PatientTab::stammdaten;
    return tabs_[std::size_t(currentTabIndex())].tab;
}

// Collects what a frame fixes at build time: the header's data, the orientation, the tab labels
// and the jump counter. Two equal keys mean that the built frame can stay. Anything new that is
// read just once in rebuildFrame() or makeHeader() belongs in here too, or it would go stale on
// screen.
QString PatientDetailScreen::structureKey() const
{
    const PatientDetailViewModel& vm = viewModel();
    const PatientDetailState& s = vm.state();
    QStringList parts;
    // The key is constant as long as there is no patient, so typing into the new patient's form
    // does not replace the form. Once the record exists the key changes and the tabbed page takes
    // over.
    if (!s.patient) {
        parts << u"new"_s;
        return parts.join(u'|');
    }
    const Patient& p = s.patient->patient;
    parts << QString::number(p.id.value_or(0)) << p.formattedName() << p.firstName << p.lastName
          << p.insuranceType.value_or(QString()) << p.imageUrl.value_or(QString()) << p.gender.value_or(QString())
          << QString::number(vm.isSingleTherapistPractice()) << QString::number(vm.tabJumpCounter())
          << QString::number(portrait())
          << QString::number(vm.pendingAvatarBytes() ? qHash(*vm.pendingAvatarBytes()) : 0);
    // The therapist is shown in the header, so a different therapist record has to change the key.
    if (s.patient->therapist)
        parts << recordRowText(*s.patient->therapist);
    // Badges change in place: a field filled while editing must not rebuild the page under the cursor.
    for (const PatientTabEntry& tab : tabsFor(vm, portrait()))
        parts << tab.item.label;
    return parts.join(u'|');
}

// One render pass. The order counts: a deleted patient ends the pass before anything is built, the
// requested tab is settled before the frame reads it, and values are pushed after the frame
// exists.
void PatientDetailScreen::render()
{
    nextRender_.ran();
    PatientDetailViewModel& vm = viewModel();
    // Once the screen has started to leave, later changes in the view model must not rebuild it or
    // schedule a second exit.
    if (left_)
        return;
    // Done once, on the first pass that gets this far, and not repeated by later renders.
    if (!attached_) {
        attached_ = true;
        vm.attachContext(this);
    }
    if (vm.patientDeleted()) {
        leaveAfterDelete();
        return;
    }
    // A page that opened this record for a tab asked for it just before.
    if (const std::optional<int> pending = takePendingPatientTab()) {
        // The frame of this pass opens at the requested tab at once, while the view model learns
        // of it afterwards. With active tab 0 and a request for 2, currentTabIndex() already gives
        // 2 here and the timer then calls jumpToTab(2). A request for the tab that is active needs
        // no jump.
        requestedTab_ = pending;
        if (*pending != vm.activeTab()) {
            const LifeGuard::Token alive = alive_.token();
            const int tab = *pending;
            // Deferred to the event loop, so that the view model is not changed in the middle of
            // the pass that is reading it.
            QTimer::singleShot(0, this, [this, alive, tab] {
                if (alive)
                    viewModel().jumpToTab(tab);
            });
        }
    } else {
        // The request holds for one pass. From the next one on, the view model's active tab
        // decides, so a tab the user picks later is not overruled.
        requestedTab_.reset();
    }
    const QString key = structureKey();
    if (!frame_ || key != builtKey_) {
        builtKey_ = key;
        rebuildFrame();
    }
    // Also runs straight after a rebuild, since the tabs for prescriptions, reports, complaints,
    // media and messages are created without their data.
    updateInPlace();
    checkDiscardWarning();
}

// Called when the view model reports the patient as deleted. The notice is for deletions that did
// not start in this screen's master-data tab; ownDelete_ tells the two apart.
void PatientDetailScreen::leaveAfterDelete()
{
    // Set before anything else, so that a render arriving before the timer fires returns early.
    left_ = true;
    if (!ownDelete_ && services_.toasts)
        services_.toasts->logInfo(this, u"Dieser Patient wurde gelöscht."_s);
    const LifeGuard::Token alive = alive_.token();
    // Leaving can destroy this screen, so it waits until the current render has returned.
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive)
            return;
        if (services_.leave)
            services_.leave(this);
        else if (AppRouter* router = AppRouter::of(this))
            router->pop();
    });
}

// Opens the discard question when the view model has raised its warning. The flag is set before
// the timer starts, so further renders neither queue a second dialog nor open one on top of the
// first.
void PatientDetailScreen::checkDiscardWarning()
{
    if (!viewModel().state().editWarning || discardShowing_)
        return;
    discardShowing_ = true;
    const LifeGuard::Token alive = alive_.token();
    QTimer::singleShot(0, this, [this, alive] {
        if (alive)
            detach(showDiscardWarning());
    });
}

// Asks whether to drop unsaved changes. The raw view model pointer is used after the wait only
// behind the token, because the screen's share of the view model may be gone by then.
QCoro::Task<void> PatientDetailScreen::showDiscardWarning()
{
    const LifeGuard::Token alive = alive_.token();
    PatientDetailViewModel* vm = &viewModel();
    std::function<void()> onDiscard = [vm, alive] {
        if (alive)
            vm->confirmDiscardUnsavedChanges();
    };
    QCoro::Task<bool> asking = services_.confirmDiscard ? services_.confirmDiscard(this, std::move(onDiscard))
                                                        : kitDiscard(QPointer<QWidget>(this), std::move(onDiscard));
    // The answer itself is not needed: on a yes, onDiscard has the view model drop the changes.
    co_await asking;
    if (!alive)
        co_return;
    // Both steps belong together and apply to either answer. With the warning still set, clearing
    // the flag alone would bring the dialog back at the next render.
    discardShowing_ = false;
    vm->clearDiscardWarning();
}

// Wraps a tab in a vertical scroller that takes ownership of it. The child follows the viewport's
// width, which is why no horizontal bar is offered.
QWidget* PatientDetailScreen::scrolled(QWidget* child)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(child);
    // After setWidget, which turns the filling on: the tab shows the page's colour behind it.
    child->setAutoFillBackground(false);
    return scroll;
}

// Needs a patient in the state, as it is dereferenced without a test; the tabbed branch of
// rebuildFrame() is where it gets called from.
PatientHeader* PatientDetailScreen::makeHeader()
{
    PatientDetailViewModel& vm = viewModel();
    const PatientWithDetails& patient = *vm.state().patient;
    PatientHeader::Options options;
    options.hideTherapist = vm.isSingleTherapistPractice();
    options.avatarBytes = vm.pendingAvatarBytes();
    // Without an id the three avatar callbacks stay unset, as there is no stored record to attach
    // a picture to.
    if (patient.patient.id) {
        const LifeGuard::Token alive = alive_.token();
        options.onTakePhoto = [this, alive] {
            if (alive)
                detach(openAvatarCamera());
        };
        options.onPickFromGallery = [this, alive] {
            if (alive)
                detach(viewModel().pickAndUploadAvatarFromGallery());
        };
        options.onRemovePicture = [this, alive] {
            if (alive)
                detach(viewModel().removeAvatar());
        };
    }
    // The id is copied into the callback, so a tap does not depend on the state that was current
    // when the header was built.
    if (patient.therapist && patient.therapist->id) {
        const qint64 therapistId = *patient.therapist->id;
        options.onTherapistTap = [this, therapistId] {
            if (services_.openTherapist)
                services_.openTherapist(this, therapistId);
        };
    }
    return new PatientHeader(patient, std::move(options));
}

QWidget* PatientDetailScreen::withHeader(QWidget* view)
{
    // The toolbar holds the tabs in wide windows, so the header stands over every tab's content.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    PatientHeader* header = makeHeader();
    // Each tab page gets its own header, and header_ keeps the first one made. This relies on
    // rebuildFrame() having set it to null beforehand.
    if (!header_)
        header_ = header;
    column->addWidget(header);
    column->addWidget(view, 1);
    return page;
}

// The form for a record that does not exist yet, so it has no questionnaire to open and no hook
// before a delete. It is not wrapped by scrolled(), because rebuildFrame() turns on scrolling for
// the whole frame.
QWidget* PatientDetailScreen::newPatientBody()
{
    masterData_ = new MasterDataTab(viewModel(), {.openQuestionnaire = {},
                                                  .canViewHistory = services_.canViewHistory,
                                                  .openHistory = services_.openHistory,
                                                  .clock = services_.clock,
                                                  .scheduler = services_.scheduler});
    return new NewPatientContainer(masterData_);
}

// Creates one tab's widget and remembers it in the matching pointer. Prescriptions, reports,
// complaints, media and messages start without data and get it from updateInPlace(). The returned
// widget has no parent yet; withHeader() puts it into a layout that takes it over.
QWidget* PatientDetailScreen::tabView(PatientTab tab)
{
    PatientDetailViewModel& vm = viewModel();
    switch (tab) {
    case PatientTab::stammdaten: {
        const LifeGuard::Token alive = alive_.token();
        masterData_ = new MasterDataTab(
            vm, {.openQuestionnaire =
                     [this, alive] {
                         // The patient is read at the moment of the tap and copied, so the opened
                         // page gets the latest record and keeps its own snapshot.
                         if (alive && viewModel().state().patient)
                             go(PatientFormOverviewRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(
                                                              *viewModel().state().patient)}));
                     },
                 .canViewHistory = services_.canViewHistory,
                 .openHistory = services_.openHistory,
                 .beforeDelete = [this, alive] {
                     // Marks the deletion as coming from this screen, which keeps
                     // leaveAfterDelete() from announcing it to the user who just ordered it.
                     if (alive)
                         ownDelete_ = true;
                 },
                 .clock = services_.clock,
                 .scheduler = services_.scheduler});
        return scrolled(masterData_);
    }
    case PatientTab::rezepte:
        // services_.clock is dereferenced for this tab and for the reports, so it must point to a
        // clock before a patient is shown.
        prescriptions_ = new PrescriptionsTab(
            [this](const PrescriptionWithDetails& prescription) {
                const auto& patient = viewModel().state().patient;
                if (!patient)
                    return;
                go(PrescriptionDetailRoute(
                    {.patient = std::make_shared<const PatientWithDetails>(*patient),
                     .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(prescription)}));
            },
            *services_.clock);
        // The table scrolls its own rows.
        return prescriptions_;
    case PatientTab::berichte:
        reportsHolder_ = contentHolder(u"ReportsTab"_s);
        // The holder is new and empty. With the old key kept, unchanged data would look as if it
        // were already on screen and updateInPlace() would skip it. The same goes for
        // complaintsKey_ below.
        reportsKey_.clear();
        return scrolled(reportsHolder_);
    case PatientTab::beschwerden:
        complaintsHolder_ = contentHolder(u"ComplaintsTab"_s);
        complaintsKey_.clear();
        return scrolled(complaintsHolder_);
    case PatientTab::bilder: {
        const LifeGuard::Token alive = alive_.token();
        images_ = new ImagesTab({.open = [this, alive](const PatientImage& item, int index) {
                                     if (alive)
                                         openMediaItem(item, index);
                                 },
                                 .rename = [this, alive](const PatientImage& item, QString title) {
                                     if (alive)
                                         detach(viewModel().updatePatientImageTitle(item, std::move(title)));
                                 },
                                 .remove = [this, alive](const PatientImage& item) {
                                     if (alive)
                                         detach(viewModel().deletePatientImage(item));
                                 }});
        return scrolled(images_);
    }
    case PatientTab::nachrichten: {
        const LifeGuard::Token alive = alive_.token();
        messages_ = new MessagesTab({.correct = [this, alive](const SentEmail& email) {
                                         if (alive)
                                             detach(correctEmail(email));
                                     },
                                     .openDetail = [this, alive](const SentEmail& email, const SentEmailRecipientInfo& recipient) {
                                         if (alive)
                                             openSentEmail(email, recipient);
                                     }});
        return messages_;
    }
    }
    // Reached for a value outside the enumerators handled above; the caller still gets a widget it
    // can lay out.
    return new QWidget;
}

// Builds a complete frame from the current state and puts it in place of the old one. Input state
// held by the old widgets is lost, which is why structureKey() is kept as narrow as it is.
void PatientDetailScreen::rebuildFrame()
{
    PatientDetailViewModel& vm = viewModel();
    const PatientDetailState& s = vm.state();
    // Cleared first, because the old tabs are about to go and not every tab is built again. In
    // portrait, for example, messages_ stays null and updateInPlace() passes over it.
    header_ = nullptr;
    masterData_ = nullptr;
    prescriptions_ = nullptr;
    messages_ = nullptr;
    images_ = nullptr;
    reportsHolder_ = nullptr;
    complaintsHolder_ = nullptr;

    DetailScreen::Options options;
    options.subtitle = pageSubtitle();
    // The hero tag (the frame's id) belongs to an existing patient only.
    options.heroEnabled = s.patient.has_value();
    options.illustrationAsset
        = patientBackgroundImage(isFemaleGender(s.patient ? s.patient->patient.gender : std::nullopt));
    options.accentColor = ThemeHelpers::primaryColor();
    const LifeGuard::Token alive = alive_.token();
    options.onBack = [this, alive] {
        if (alive)
            detach(handleBack());
    };
    QWidget* child = nullptr;
    if (!s.patient) {
        // No tabs for a new patient: currentTab() then reports master data, and updateInPlace()
        // leaves the tab bars alone.
        tabs_.clear();
        child = newPatientBody();
        options.scrollable = true;
        options.noContentPadding = true;
    } else {
        options.registrationId = heroTag();
        options.breadcrumbLabel = pageTitle();
        // Must precede currentTabIndex() below, which checks its result against the size of this
        // list.
        tabs_ = tabsFor(vm, portrait());
        for (const PatientTabEntry& tab : tabs_) {
            options.tabs.append(tab.item);
            options.tabViews.append(withHeader(tabView(tab.tab)));
        }
        // A tab jump builds the tabs anew, so they start at the requested tab even when the index stayed.
        options.tabControllerKey = u"patient_detail_tabs_"_s + QString::number(vm.tabJumpCounter());
        options.initialTabIndex = currentTabIndex();
        // The comparison breaks the loop between the two sides: when the frame merely follows the
        // view model's tab, the index is equal and nothing is written back.
        options.onTabChanged = [this, alive](int index) {
            if (alive && index != viewModel().activeTab())
                viewModel().setActiveTab(index);
        };
    }
    // For an existing patient child is null, and the content comes from the tab views in the
    // options.
    auto* next = new DetailScreen(heroTag().isEmpty() ? u"patient_new"_s : heroTag(), pageTitle(), child, std::move(options));
    // Hidden at once so that two frames are not visible together, but destroyed from the event
    // loop, so that a handler of the old frame that is still running can return first.
    if (frame_) {
        DetailScreen* old = frame_;
        holderLayout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    frame_ = next;
    holderLayout_->addWidget(next);
}

// Pushes the current state into the widgets that exist, leaving the frame itself alone. A null
// pointer means that the tab is not part of this frame.
void PatientDetailScreen::updateInPlace()
{
    PatientDetailViewModel& vm = viewModel();
    const PatientDetailState& s = vm.state();
    if (masterData_)
        masterData_->render();
    if (prescriptions_) {
        prescriptions_->section()->setValues(
            {.prescriptions = std::vector<PrescriptionWithDetails>(s.prescriptions.begin(), s.prescriptions.end()),
             .invoices = std::vector<Invoice>(s.invoices.begin(), s.invoices.end()),
             .therapists = std::vector<Therapist>(s.therapists.begin(), s.therapists.end()),
             .gkvEnabled = vm.gkvEnabled(),
             .patient = s.patient ? std::optional<Patient>(s.patient->patient) : std::nullopt});
    }
    if (images_ && s.patient)
        images_->setValues({.patientId = s.patient->patient.id,
                            .images = vm.patientImages(),
                            .isLoading = vm.isLoadingImages(),
                            .isUploading = vm.isUploadingMedia()});
    if (messages_ && s.patient)
        messages_->setValues(std::vector<SentEmail>(s.sentEmails.begin(), s.sentEmails.end()), s.patient->patient);
    // This tab is replaced as a whole instead of being fed values, so a text key of its inputs
    // decides whether that is needed. Appointment 12 with status s and a report of 40 characters
    // contributes "12:s:40;". An unchanged key leaves the widget, and whatever the user has open
    // in it, in place.
    if (reportsHolder_) {
        QString key;
        for (const AppointmentWithDetails& entry : s.allAppointments)
            key += QString::number(entry.appointment.id.value_or(0)) + u':' + entry.appointment.status + u':'
                   + QString::number(entry.appointment.report.value_or(QString()).size()) + u';';
        // The labels name each report's prescription.
        for (const PrescriptionWithDetails& entry : s.prescriptions)
            key += QString::number(entry.prescription.id.value_or(0)) + u':' + entry.prescription.therapyType.value_or(QString())
                   + u':' + (entry.prescription.date ? entry.prescription.date->toIso8601String() : QString()) + u';';
        if (key != reportsKey_) {
            reportsKey_ = key;
            const LifeGuard::Token alive = alive_.token();
            auto* reports = new PrescriptionReportsTab(
                std::vector<AppointmentWithDetails>(s.allAppointments.begin(), s.allAppointments.end()), std::nullopt,
                {.openAppointment =
                     [this, alive](const AppointmentWithDetails& entry) {
                         if (alive)
                             go(AppointmentDetailRoute(
                                 {.appointment = std::make_shared<const AppointmentWithDetails>(entry)}));
                     },
                 .contextLabel =
                     [this, alive](const AppointmentWithDetails& entry) {
                         // The label is looked up through the screen when the tab asks for it, so
                         // a screen that is gone yields an empty text.
                         return alive ? viewModel().reportContextLabelFor(entry) : QString();
                     }},
                *services_.clock);
            replaceHeldContent(reportsHolder_, reports);
        }
    }
    // Works like the reports above, with the full JSON of each complaint and pain area as the key,
    // so a change in any serialised field replaces the body map.
    if (complaintsHolder_ && s.patient) {
        QString key;
        for (const Complaint& complaint : s.complaints)
            key += QString::fromStdString(complaint.toJson().dump());
        for (const PainArea& area : s.painAreas)
            key += QString::fromStdString(area.toJson().dump());
        if (key != complaintsKey_) {
            complaintsKey_ = key;
            const LifeGuard::Token alive = alive_.token();
            replaceHeldContent(complaintsHolder_,
                           new ComplaintsBodyMap(std::vector<Complaint>(s.complaints.begin(), s.complaints.end()),
                                                 std::vector<PainArea>(s.painAreas.begin(), s.painAreas.end()),
                                                 s.patient->patient.id, [this, alive](qint64 patientId) {
                                                     if (alive)
                                                         go(ComplaintsRoute({.patientId = patientId}));
                                                 }));
        }
    }
    // Refreshes the badges. The labels cannot differ from those the frame was built with, since
    // they are part of structureKey() and a difference would have led to a rebuild before this
    // point.
    if (frame_ && s.patient) {
        tabs_ = tabsFor(vm, portrait());
        QList<DetailTabItem> items;
        for (const PatientTabEntry& tab : tabs_)
            items << tab.item;
        // Looks up the bars by type, so that each tab bar within the frame gets the same badges.
        for (DetailTabBar* bar : frame_->findChildren<DetailTabBar*>())
            bar->setTabs(items);
    }
    // Brings the frame to the tab the view model holds, for instance after setActiveTab() was
    // called from selectTab().
    if (frame_ && frame_->tabController() && frame_->tabController()->index() != currentTabIndex())
        frame_->tabController()->animateTo(currentTabIndex());
    // Last, because the buttons depend on the current tab, and that depends on the tabs_ refreshed
    // above.
    updateActions();
}

// Works out the bottom bar's buttons for one tab from the present state. Whatever is not assigned
// stays a default button. The callbacks look up the patient again or carry a copied id, since the
// state may have moved on between drawing the button and pressing it.
PatientTabActions PatientDetailScreen::actionsFor(PatientTab tab) const
{
    const PatientDetailViewModel& vm = viewModel();
    const PatientDetailState& s = vm.state();
    const bool editing = s.patientEditMode;
    const bool patient = s.patient.has_value();
    // The method is const because it just describes buttons, but their callbacks start actions
    // that change the screen, so they need a non-const pointer.
    auto* self = const_cast<PatientDetailScreen*>(this);
    const LifeGuard::Token alive = alive_.token();
    PatientTabActions actions;
    switch (tab) {
    case PatientTab::stammdaten:
        // A new patient can be saved whether or not edit mode is on, since there is no stored
        // version to look at first.
        if (editing || !patient)
            actions.primary = {.label = u"Speichern"_s,
                               .onPressed = [self, alive] {
                                   if (alive)
                                       detach(self->runSave());
                               },
                               .icon = kSaveActionSymbol};
        else
            actions.primary = {.label = u"Bearbeiten"_s,
                               .onPressed = [self, alive] {
                                   if (alive)
                                       self->viewModel().editPatient();
                               },
                               .icon = Symbols::edit};
        // While editing, the second button scans; for an existing patient outside edit mode it
        // opens the planner. A new patient outside edit mode has no second button.
        if (editing)
            actions.secondary = {.label = u"Scannen"_s,
                                 .onPressed = [self, alive] {
                                     if (alive)
                                         self->openScanner();
                                 },
                                 .icon = kScanActionSymbol};
        else if (patient)
            actions.secondary = {.label = u"Terminplaner"_s,
                                 .onPressed = [self, alive] {
                                     if (alive)
                                         self->openPlanner();
                                 },
                                 .icon = kPlannerActionSymbol};
        // Cancelling needs a stored record to return to, so a new patient gets no such button even
        // in edit mode.
        if (editing && patient) {
            actions.tertiary = {.label = u"Abbrechen"_s,
                                .onPressed = [self, alive] {
                                    if (alive)
                                        self->viewModel().cancelEditPatient();
                                },
                                .icon = Symbols::close};
        } else if (!editing && !vm.isTherapist() && patient) {
            // The label appears for everyone who is not a therapist, but without a callback unless
            // the view model allows merging.
            actions.tertiary = {.label = u"Patienten zusammenführen"_s, .icon = kMergeActionSymbol};
            if (vm.canMergePatients())
                actions.tertiary.onPressed = [self, alive] {
                    if (alive)
                        detach(self->openMergeDialog());
                };
        }
        break;
    case PatientTab::rezepte:
        if (patient) {
            actions.primary = {.label = u"Rezept erstellen"_s,
                               .onPressed = [self, alive] {
                                   // The patient is tested again on the press, because the
                                   // dereference below would fail if the record had gone since the
                                   // button was made.
                                   if (!alive || !self->viewModel().state().patient)
                                       return;
                                   self->go(PrescriptionDetailRoute({.patient = std::make_shared<const PatientWithDetails>(
                                                                         *self->viewModel().state().patient)}));
                               },
                               .icon = Symbols::add};
            actions.secondary = {.label = u"Termin ohne Rezept erstellen"_s,
                                 .onPressed = [self, alive] {
                                     if (alive)
                                         self->openPlanner();
                                 },
                                 .icon = kPlannerActionSymbol};
        }
        break;
    case PatientTab::berichte:
        break;
    case PatientTab::bilder:
        if (patient) {
            actions.primary = {.label = u"Fotografieren"_s,
                               .onPressed = [self, alive] {
                                   if (alive)
                                       detach(self->openCamera());
                               },
                               .icon = kCameraActionSymbol};
            actions.secondary = {.label = u"Filmen"_s,
                                 .onPressed = [self, alive] {
                                     if (alive)
                                         detach(self->openVideoCamera());
                                 },
                                 .icon = kVideoActionSymbol};
            actions.tertiary = {.label = u"Hochladen"_s,
                                .onPressed = [self, alive] {
                                    if (alive)
                                        detach(self->viewModel().uploadPatientMediaFromGallery());
                                },
                                .icon = kUploadActionSymbol};
        }
        break;
    case PatientTab::beschwerden:
        if (patient && s.patient->patient.id) {
            const qint64 id = *s.patient->patient.id;
            // One unfinished complaint is enough to offer the existing list: with one finished and
            // one open the button reads "Detailansicht"; with all finished, or none at all, it
            // reads "Erstellen".
            const bool anyOpen = std::any_of(s.complaints.begin(), s.complaints.end(),
                                             [](const Complaint& complaint) { return !complaint.isCompleted; });
            if (anyOpen)
                actions.primary = {.label = u"Detailansicht"_s, .onPressed = [self, alive, id] {
                                       if (alive)
                                           self->go(ComplaintsRoute({.patientId = id}));
                                   }};
            else
                actions.primary = {.label = u"Erstellen"_s,
                                   .onPressed = [self, alive, id] {
                                       if (alive)
                                           self->go(CreateComplaintRoute({.patientId = id}));
                                   },
                                   .icon = Symbols::add};
        }
        break;
    case PatientTab::nachrichten:
        if (patient)
            actions.primary = {.label = u"Nachricht senden"_s,
                               .onPressed = [self, alive] {
                                   if (!alive || !self->viewModel().state().patient)
                                       return;
                                   // The patient and the page factory are copied, so the builder
                                   // passed on does not need this screen when it runs.
                                   const Patient patient = self->viewModel().state().patient->patient;
                                   const auto build = self->services_.sendMessage;
                                   self->openPage(u"SendMessageScreen"_s, [build, patient]() -> QWidget* {
                                       if (build)
                                           return build(patient);
                                       return new PlaceholderPage(u"SendMessageScreen"_s);
                                   });
                               },
                               .icon = kSendActionSymbol};
        break;
    }
    return actions;
}

PatientTabActions PatientDetailScreen::currentActions() const
{
    return actionsFor(currentTab());
}

// Fixed order of primary, secondary, tertiary; a missing action leaves an empty text in its place,
// so the list has three entries for every tab.
QStringList PatientDetailScreen::actionLabels() const
{
    const PatientTabActions actions = currentActions();
    return {actions.primary.label, actions.secondary.label, actions.tertiary.label};
}

void PatientDetailScreen::updateActions()
{
    if (!frame_ || !frame_->bottomBar())
        return;
    const PatientTabActions actions = currentActions();
    // The primary action goes last in the bar's argument order, after two empty slots. The buttons
    // are set anew on each pass, which also replaces their callbacks.
    frame_->bottomBar()->setButtons(actions.secondary, actions.tertiary, BarButton{}, BarButton{}, actions.primary);
}

// The first resize just records the orientation. A later flip requests a render, where portrait()
// changes the structure key and the frame is rebuilt with or without the messages tab.
void PatientDetailScreen::resizeEvent(QResizeEvent* event)
{
    StackedDetailScreen<PatientDetailViewModel>::resizeEvent(event);
    const bool upright = portrait();
    if (laidOutPortrait_ && *laidOutPortrait_ != upright)
        nextRender_.request();
    laidOutPortrait_ = upright;
}

// Switches the tab from code. An index outside the present tabs is ignored. The pending request is
// dropped first, because it would otherwise outrank the tab set here in currentTabIndex().
void PatientDetailScreen::selectTab(int index)
{
    if (index < 0 || index >= int(tabs_.size()))
        return;
    requestedTab_.reset();
    viewModel().setActiveTab(index);
    // Renders now instead of waiting for the requested pass, so the frame and its buttons match
    // the new tab when the call returns.
    nextRender_.run();
}

QCoro::Task<void> PatientDetailScreen::runSave()
{
    PatientDetailViewModel& vm = viewModel();
    // A second press while a save is still running does nothing.
    if (vm.isSaving())
        co_return;
    // Without a master-data form there is nothing to check, and a form that does not validate
    // stops here, before the view model is asked to save.
    if (!masterData_ || !FieldForm(masterData_).validate())
        co_return;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<void> saving = vm.savePatient();
    co_await saving;
    if (!alive)
        co_return;
    nextRender_.request();
}

// Merging in three waits: find candidates, let the user choose one, ask for confirmation. After
// each wait the token is tested before the view model is touched, as the screen can close while a
// dialog is open.
QCoro::Task<void> PatientDetailScreen::openMergeDialog()
{
    PatientDetailViewModel* vm = &viewModel();
    if (!vm->state().patient)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::vector<Patient>> finding = vm->findDuplicateCandidates();
    std::vector<Patient> candidates = co_await finding;
    if (!alive)
        co_return;
    QCoro::Task<std::optional<qint64>> choosing = vm->showMergePatientDialog(std::move(candidates));
    const std::optional<qint64> chosen = co_await choosing;
    // The patient is tested again as well, because the question names it and the state may have
    // changed while the user was choosing.
    if (!alive || !chosen || !vm->state().patient)
        co_return;
    const QString text = mergeText(vm->state().patient->patient);
    QCoro::Task<bool> asking = services_.confirmMerge
                                   ? services_.confirmMerge(this, u"Zusammenführen?"_s, text)
                                   : kitMergeQuestion(QPointer<QWidget>(this), u"Zusammenführen?"_s, text);
    const bool confirmed = co_await asking;
    if (!alive || !confirmed)
        co_return;
    QCoro::Task<bool> merging = vm->mergeDuplicateInto(*chosen);
    co_await merging;
}

// Leaves the page, asking first if edit mode holds unsaved changes. A no, or a dialog closed
// without an answer, keeps the page open; without unsaved changes it leaves straight away.
QCoro::Task<void> PatientDetailScreen::handleBack()
{
    PatientDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    if (vm->state().patientEditMode && vm->hasUnsavedChanges()) {
        std::function<void()> onDiscard = [vm, alive] {
            if (alive)
                vm->confirmDiscardUnsavedChanges();
        };
        QCoro::Task<bool> asking = services_.confirmDiscard ? services_.confirmDiscard(this, std::move(onDiscard))
                                                            : kitDiscard(QPointer<QWidget>(this), std::move(onDiscard));
        const bool discard = co_await asking;
        // Once the question has been answered, the screen may already be gone, so the token comes
        // before any further use of services_.
        if (!alive || !discard)
            co_return;
    }
    if (services_.leave)
        services_.leave(this);
    else if (AppRouter* router = AppRouter::of(this))
        router->maybePop();
}

// Esc leaves edit mode through the same call as the "Abbrechen" button. Outside edit mode it
// returns false to show that the key was not used here.
bool PatientDetailScreen::onEscPressed(PatientDetailViewModel& vm)
{
    if (!vm.state().patientEditMode)
        return false;
    vm.cancelEditPatient();
    return true;
}

// Does nothing when there is no patient or no planner service is set; there is no built-in planner
// to fall back on.
void PatientDetailScreen::openPlanner()
{
    const auto& patient = viewModel().state().patient;
    if (patient && services_.openPlanner)
        services_.openPlanner(this, *patient);
}

// The one way out to other routes from this screen, so a navigate service sees each of them;
// without it the shared navigation function is used.
void PatientDetailScreen::go(PageRouteInfo route)
{
    if (services_.navigate)
        services_.navigate(this, std::move(route));
    else
        navigate(this, std::move(route));
}

// Unlike go(), this has no fallback: without a pushPage service the builder is not run and no page
// opens.
void PatientDetailScreen::openPage(const QString& name, std::function<QWidget*()> build)
{
    if (services_.pushPage)
        services_.pushPage(this, name, std::move(build));
}

// Opens the correction dialog for a failed message. The email is taken by value, because the
// coroutine outlasts the call that started it.
QCoro::Task<void> PatientDetailScreen::correctEmail(SentEmail email)
{
    PatientDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    // These lambdas hand back the view model's task and are not coroutines themselves, so nothing
    // reads their captures after a suspension. When the screen is gone, a small coroutine without
    // captures supplies the false result.
    EmailCorrectionDialog::Actions actions{
        .onResend = [vm, alive, email](QString address) -> QCoro::Task<bool> {
            if (!alive)
                return []() -> QCoro::Task<bool> { co_return false; }();
            return vm->retryFailedEmail(email, std::move(address));
        },
        .onIgnore = [vm, alive, email]() -> QCoro::Task<bool> {
            if (!alive)
                return []() -> QCoro::Task<bool> { co_return false; }();
            return vm->ignoreFailedEmail(email);
        }};
    // The email can be moved here because both actions above already hold their own copies.
    QCoro::Task<std::optional<bool>> shown = EmailCorrectionDialog::show(this, std::move(email), std::move(actions));
    co_await shown;
}

// The factory, the email and the recipient are copied into the builder, as the references passed
// in need not last until the page is built.
void PatientDetailScreen::openSentEmail(const SentEmail& email, const SentEmailRecipientInfo& recipient)
{
    const auto build = services_.sentEmailDetail;
    openPage(u"SentEmailDetailScreen"_s, [build, email, recipient]() -> QWidget* {
        if (build)
            return build(email, recipient);
        return new PlaceholderPage(u"SentEmailDetailScreen"_s);
    });
}

// Shared by the photo, video and avatar actions. It returns nothing when the dialog is cancelled,
// the recording is empty or the screen has gone, so a caller that receives a capture can use
// viewModel() without a test of its own.
QCoro::Task<std::optional<CameraCapture>> PatientDetailScreen::captureFromCamera(bool video)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<CameraCapture>> capturing
        = showCameraCaptureDialog(this, video, services_.cameraViews ? services_.cameraViews : systemCameraViews());
    std::optional<CameraCapture> capture = co_await capturing;
    if (!alive || !capture || capture->bytes.isEmpty())
        co_return std::nullopt;
    co_return capture;
}

QCoro::Task<void> PatientDetailScreen::openCamera()
{
    QCoro::Task<std::optional<CameraCapture>> capturing = captureFromCamera(false);
    if (const std::optional<CameraCapture> capture = co_await capturing)
        co_await viewModel().uploadPatientImageFromBytes(capture->bytes);
}

QCoro::Task<void> PatientDetailScreen::openVideoCamera()
{
    QCoro::Task<std::optional<CameraCapture>> capturing = captureFromCamera(true);
    // A recording that does not state its extension is uploaded as mp4.
    if (const std::optional<CameraCapture> capture = co_await capturing)
        co_await viewModel().uploadPatientVideoFromBytes(capture->bytes, capture->videoExtension.value_or(u"mp4"_s));
}

QCoro::Task<void> PatientDetailScreen::openAvatarCamera()
{
    QCoro::Task<std::optional<CameraCapture>> capturing = captureFromCamera(false);
    if (const std::optional<CameraCapture> capture = co_await capturing)
        co_await viewModel().uploadAvatarFromBytes(capture->bytes);
}

// Opens the scanner for identity images and insurance cards. Both callbacks can fire while the
// scanner is open and the screen is closing, so each tests the token first.
void PatientDetailScreen::openScanner()
{
    const LifeGuard::Token alive = alive_.token();
    // The scanner's close function travels along with the image, which leaves it to the view
    // model's processing to call it.
    auto onCaptured = [this, alive](QByteArray image, std::function<void()> close) {
        if (alive)
            detach(viewModel().processPatientIdImage(std::move(image), std::move(close)));
    };
    auto onCardRead = [this, alive]() -> QCoro::Task<bool> {
        return alive ? viewModel().readInsuranceCard() : falseTask();
    };
    if (services_.openScanner)
        services_.openScanner(this, std::move(onCaptured), std::move(onCardRead));
    else
        showPatientScannerDialog(this, services_.scanner, std::move(onCaptured), std::move(onCardRead));
}

// Documents open in the PDF viewer with callbacks for renaming and deleting; other media open in
// the image viewer with the whole list to page through.
void PatientDetailScreen::openMediaItem(const PatientImage& item, int index)
{
    const auto& patient = viewModel().state().patient;
    if (!patient)
        return;
    if (mediaKindOf(item) == MediaKind::document) {
        // A title that is missing or consists of spaces is replaced by "Dokument", so the viewer
        // does not open without a heading.
        const QString title = item.title.value_or(QString()).trimmed();
        PdfViewerRouteArgs args;
        args.url = item.imageUrl.value_or(QString());
        args.title = title.isEmpty() ? u"Dokument"_s : title;
        const LifeGuard::Token alive = alive_.token();
        // images_ is read when the rename is invoked, not captured, because a rebuild may have
        // replaced the tab since the viewer was opened.
        args.onRename = std::make_shared<const std::function<void()>>([this, alive, item] {
            if (alive && images_)
                images_->renameItem(item, false);
        });
        // The viewer waits for this result: false when the question was declined or the screen is
        // gone, true after the delete has run.
        args.onDelete = std::make_shared<const std::function<QCoro::Task<bool>()>>([this, alive, item] {
            return alive ? deleteFromViewer(QPointer<PatientDetailScreen>(this), item) : falseTask();
        });
        go(PdfViewerRoute(std::move(args)));
        return;
    }
    PatientImageViewerRouteArgs args;
    args.patientId = patient->patient.id;
    args.initialIndex = index;
    // The viewer gets the same unfiltered list that updateInPlace() gives the images tab. Leaving
    // entries out here would shift the item that index points to. Each entry is copied, so the
    // viewer does not depend on the view model's list.
    for (const PatientImage& image : viewModel().patientImages())
        args.initialImages.append(std::make_shared<const PatientImage>(image));
    go(PatientImageViewerRoute(std::move(args)));
}

} // namespace patient_detail
