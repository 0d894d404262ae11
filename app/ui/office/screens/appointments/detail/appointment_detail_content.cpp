/*
 * Shows one appointment as a page with tabs, a header, a bottom button bar and day navigation.
 * Changes in the view model request a render, which compares the wanted tabs, header key and width
 * class with what was last built. A difference there replaces the whole frame; otherwise tab
 * badges and contents are refreshed in place. Button sets are derived from the active tab and
 * current state, so they are applied again after each render and tab change. Callbacks that may
 * run late hold the view model weakly and check it, and dispose() ends rendering for good.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/therapist_with_details.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_switcher.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/office/screens/appointments/detail/appointment_navigators.h"
#include "app/ui/office/screens/appointments/detail/heilpraktiker_tab.h"
#include "app/ui/office/screens/appointments/detail/overview_tab.h"
#include "app/ui/office/screens/shared/consent_section.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/shared/theme/background_images.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/configuration_utils.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using appointment_detail_page::TabActions;
using appointment_detail_page::TabKind;
using appointment_detail_page::TabEntry;

namespace {

constexpr Symbol kOverviewTabSymbol{0xE88E};
constexpr Symbol kPrescriptionTabSymbol{0xE8B0, SymbolStyle::rounded};
constexpr Symbol kOtherAppointmentsSymbol{0xE916};
constexpr Symbol kReportsSymbol{0xE873};
constexpr Symbol kComplaintsSymbol{0xE3F3};
constexpr Symbol kHeilpraktikerSymbol{0xE8F6};
constexpr Symbol kImagesSymbol{0xE413};
constexpr Symbol kCompletedSymbol{0xE86C};
constexpr Symbol kStatusActionSymbol{0xE8D3};
// Uses the same code as the prescription tab symbol, but without the rounded style.
constexpr Symbol kNoShowSymbol{0xE8B0};
constexpr Symbol kOpenSymbol{0xE89E};
constexpr Symbol kCancelSymbol{0xE14B};
constexpr Symbol kPrintSymbol{0xE8AD};
constexpr Symbol kReportSymbol{0xE3C9};
constexpr Symbol kPhotoSymbol{0xE412};
constexpr Symbol kVideoSymbol{0xE04B};
constexpr Symbol kUploadSymbol{0xE2C6};
constexpr Symbol kBlockSymbol{0xE8EF};
constexpr Symbol kSingleItemSymbol{0xE145};

// The switch has no default, so a compiler can warn when a new TabKind lacks a case. The return
// after it covers values outside the enumeration.
Symbol symbolOf(TabKind kind)
{
    switch (kind) {
    case TabKind::overview: return kOverviewTabSymbol;
    case TabKind::prescription: return kPrescriptionTabSymbol;
    case TabKind::otherAppointments: return kOtherAppointmentsSymbol;
    case TabKind::reports: return kReportsSymbol;
    case TabKind::complaints: return kComplaintsSymbol;
    case TabKind::heilpraktiker: return kHeilpraktikerSymbol;
    case TabKind::images: return kImagesSymbol;
    }
    return kOverviewTabSymbol;
}

// Takes its arguments by value because a coroutine outlives the call that started it; references
// could dangle after the first suspension.
QCoro::Task<bool> saveAnamnese(std::weak_ptr<AppointmentDetailViewModel> weak, Row answers)
{
    // The strong pointer lives in the coroutine frame and keeps the view model alive until the
    // save has finished. A view model that is gone or disposed counts as not saved.
    const std::shared_ptr<AppointmentDetailViewModel> vm = weak.lock();
    if (!vm || vm->isDisposed())
        co_return false;
    co_return co_await vm->saveAnamneseData(std::move(answers));
}

QList<DetailTabItem> tabItems(const QList<TabEntry>& tabs)
{
    QList<DetailTabItem> items;
    for (const TabEntry& tab : tabs)
        items.push_back(DetailTabItem{.icon = symbolOf(tab.kind),
                      .label = tab.label,
                      .badgeCount = tab.badge > 0 ? std::optional<int>(tab.badge) : std::nullopt});
    return items;
}

// Wraps a tab's content so that it scrolls vertically and takes the width of the page. The scroll
// area becomes the owner of the view.
QWidget* scrolled(QWidget* view)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(view);
    // Must follow setWidget(), which switches autoFillBackground on for the widget it receives.
    // Set earlier, it would be undone and the view would cover the page background.
    view->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    return scroll;
}

} // namespace

// --- the rules of the page ---

namespace appointment_detail_page {

// Joins the listed fields into one string, so two versions of an appointment can be compared at
// once. A change in a field that is not listed here leaves the result unchanged.
QString appointmentFingerprint(const Appointment& a)
{
    return QStringList{QString::number(a.id.value_or(0)), a.start.toIso8601String(), a.end.toIso8601String(), a.status,
                       a.type, a.statusReason.value_or(QString()), a.note.value_or(QString()),
                       a.report.value_or(QString()), QString::number(a.roomId.value_or(0)),
                       QString::number(a.prescriptionId.value_or(0)), QString::number(a.homeVisit),
                       QString::number(a.nonBillable), QString::number(a.deleted), QString::number(a.therapistId)}
        .join(QChar(0x1e));
}

// Derives the tabs and their badges from the state alone, without touching a widget. Positions
// move with the data: with a real prescription, complaints is at index 3, but before loading and
// without a report text it is at index 1. Look kinds up in the list instead of relying on a fixed
// index.
QList<TabEntry> tabsFor(const AppointmentDetailViewModel& vm, const Clock& clock)
{
    const AppointmentDetailState& state = vm.state();
    // Until both prescription and patient are there, neither the prescription tab nor the one for
    // other appointments is shown, as it is not yet settled which of them applies.
    const bool bothLoaded = state.prescription && state.patientWithDetails;
    const bool orphan = bothLoaded && state.prescription->prescription.isOrphan();
    const bool realPrescription = bothLoaded && !orphan;
    int orphanCount = 0;
    if (orphan) {
        for (const Appointment& appointment : state.prescription->appointments) {
            // Deleted appointments do not count. With three appointments, one deleted and the
            // other two past but still planned, the badge is 2.
            if (!appointment.deleted && appointment.isPastPlanned(clock))
                ++orphanCount;
        }
    }
    QList<TabEntry> tabs;
    tabs.push_back(TabEntry{TabKind::overview, u"Übersicht"_s, vm.overviewTabBadgeCount()});
    if (bothLoaded) {
        tabs.append(orphan ? TabEntry{TabKind::otherAppointments, u"Weitere Termine"_s, orphanCount}
                           : TabEntry{TabKind::prescription, u"Rezept"_s, 0});
    }
    // An appointment without a real prescription gets this tab only once it has report text;
    // blanks alone do not count.
    if (realPrescription || !vm.reportText().trimmed().isEmpty()) {
        int badge = 0;
        if (realPrescription)
            badge = vm.missingPrescriptionReportCount();
        else
            badge = appointmentsWithoutReport({vm.currentAppointment()}, clock).empty() ? 0 : 1;
        tabs.push_back(TabEntry{TabKind::reports, u"Berichte"_s, badge});
    }
    tabs.push_back(TabEntry{TabKind::complaints, u"Beschwerden"_s, 0});
    // Depends on the type of the current appointment, so changing the type can add or remove this
    // tab and thereby force a new frame in render().
    if (vm.currentAppointment().appointmentType() == AppointmentType::heilpraktiker)
        tabs.push_back(TabEntry{TabKind::heilpraktiker, u"Heilpraktiker"_s, 0});
    tabs.push_back(TabEntry{TabKind::images, u"Bilder / Videos"_s, 0});
    return tabs;
}

// A narrow page gets the same short word in both cases. On a wide page a report of spaces counts
// as empty and gives "Bericht erstellen".
QString reportLabel(bool narrow, const QString& reportText)
{
    if (narrow)
        return u"Bericht"_s;
    return reportText.trimmed().isEmpty() ? u"Bericht erstellen"_s : u"Bericht bearbeiten"_s;
}

QString statusLabel(bool narrow)
{
    return narrow ? u"Status"_s : u"Status ändern"_s;
}

} // namespace appointment_detail_page

// --- the page ---

AppointmentDetailContent::AppointmentDetailContent(std::shared_ptr<AppointmentDetailViewModel> viewModel,
                                                   Dependencies dependencies, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), d_(std::move(dependencies)), renderLater_(this, [this] { render(); })
{
    setObjectName(u"AppointmentDetailContent"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Set before the first render, so the view model already knows its dialog parent when the
    // page's buttons come into being.
    viewModel_->setDialogParent(this);
    // Changes go through renderLater_ instead of calling render() directly. Using this as the
    // context object ends the connection together with the page.
    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { renderLater_.request(); });
    // The first render is a direct call, so the frame exists when the constructor returns. The
    // clock must already be set in the dependencies, since this call dereferences it.
    render();
}

// Runs while the child widgets still exist, as Qt deletes them later in the base class destructor.
// The view model is thus disposed before the tabs go.
AppointmentDetailContent::~AppointmentDetailContent()
{
    dispose();
}

// May be called early by an owner and again by the destructor; the second call does nothing. The
// view model is disposed here even if others still share it.
void AppointmentDetailContent::dispose()
{
    if (disposed_)
        return;
    // Set before anything is torn down, so a render that is triggered while the view model is
    // being disposed returns at once.
    disposed_ = true;
    if (keys_) {
        delete keys_;
        keys_ = nullptr;
    }
    viewModel_->dispose();
}

DetailScreen* AppointmentDetailContent::frame() const
{
    return frame_.data();
}

bool AppointmentDetailContent::isNarrow() const
{
    return isScreenWidthSmaller(this, kNarrowBelow);
}

QString AppointmentDetailContent::pageTitle() const
{
    return u"Termin "_s + DateTimeFormatting::formattedDateTime(viewModel_->currentAppointment().start.toLocal());
}

QString AppointmentDetailContent::headerTitle() const
{
    // The appointment carries its own patient record, which fills in until the detailed patient
    // has been loaded.
    const Patient& patient = viewModel_->state().patientWithDetails ? viewModel_->state().patientWithDetails->patient
                                                                     : viewModel_->state().appointment.patient;
    return possessiveName(patient.firstName + u" "_s + patient.lastName) + u" Termin"_s;
}

// Bundles what the dialog and report functions need. It shares ownership of the view model, but
// context is a plain pointer to this page.
AppointmentDetailPage AppointmentDetailContent::page()
{
    return {.context = this,
            .viewModel = viewModel_,
            .toasts = d_.toasts,
            .clock = d_.clock,
            .push = d_.push,
            .capture = d_.capture};
}

void AppointmentDetailContent::openRoute(PageRouteInfo route)
{
    // Navigation is an optional dependency; without it the request is dropped.
    if (d_.navigate)
        d_.navigate(std::move(route));
}

void AppointmentDetailContent::showChangeStatusDialog()
{
    // The leading :: is needed, because the member of the same name hides the free function inside
    // this class. The same goes for the two report methods below.
    detach(::showChangeStatusDialog(page()));
}

void AppointmentDetailContent::openReport()
{
    detach(::openReport(page()));
}

void AppointmentDetailContent::openReportOf(const Appointment& appointment)
{
    detach(::openReport(page(), appointment));
}

void AppointmentDetailContent::navigateTo(const AppointmentWithDetails& entry, bool forward)
{
    AppointmentDetailSwitcher::switchTo(this, entry, forward);
}

// Collects the values whose change requires a new frame, since title, header and day navigator are
// set while the frame is built. A value newly shown there must be added here too, or the page
// keeps showing the old one.
QString AppointmentDetailContent::headerKey() const
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const AppointmentDetailState& s = vm.state();
    // The displayed label is listed beside the raw status because it also depends on the clock: it
    // can change with time while the status stays the same.
    QStringList parts{pageTitle(), vm.currentAppointment().status, vm.currentAppointment().displayStatusLabel(*d_.clock),
                      QString::number(s.patientWithDetails.has_value()), QString::number(vm.isSingleTherapistPractice())};
    if (s.patientWithDetails)
        parts << s.patientWithDetails->patient.formattedName() << s.patientWithDetails->patient.insuranceType.value_or(QString());
    const AppointmentNeighbours day = vm.therapistDay();
    // A missing neighbour counts as 0. If the next appointment changes from none to id 12, the
    // last part goes from 0 to 12 and the frame is rebuilt.
    if (day.label)
        parts << *day.label << QString::number(day.previous ? day.previous->appointment.id.value_or(0) : 0)
              << QString::number(day.next ? day.next->appointment.id.value_or(0) : 0);
    return parts.join(QChar(0x1f));
}

// Brings the page in line with the view model by the cheapest route that fits. The order matters:
// the frame is settled first, then the views in it are refreshed, and last the key navigation and
// the buttons.
void AppointmentDetailContent::render()
{
    // Reported first, so that a direct call such as the one in the constructor is also noted by
    // renderLater_.
    renderLater_.ran();
    if (disposed_)
        return;
    const QList<TabEntry> tabs = appointment_detail_page::tabsFor(*viewModel_, *d_.clock);
    bool sameKinds = tabs.size() == tabs_.size();
    // Compares kinds and their order, leaving out labels and badges. A reports badge falling from
    // 2 to 1 keeps the frame, while a reports tab that appears replaces it.
    for (int i = 0; sameKinds && i < tabs.size(); ++i)
        sameKinds = tabs[i].kind == tabs_[i].kind;
    const QString header = headerKey();
    if (!frame_ || !sameKinds || header != builtHeader_ || isNarrow() != builtNarrow_) {
        // These three must be stored before rebuildFrame(), which reads tabs_, and they are what
        // the next render compares against.
        tabs_ = tabs;
        builtHeader_ = header;
        builtNarrow_ = isNarrow();
        rebuildFrame();
    } else if (tabs != tabs_) {
        tabs_ = tabs;
        // Updates all tab bars found inside the frame, so the tab contents and their scroll
        // positions stay as they are.
        for (DetailTabBar* bar : frame_->findChildren<DetailTabBar*>())
            bar->setTabs(tabItems(tabs_));
    }
    if (overview_)
        overview_->render();
    if (heilpraktiker_)
        heilpraktiker_->setItems(viewModel_->state().heilpraktikerItems);
    for (const QPointer<QWidget>& view : otherViews_) {
        // Calls render by name, because these views come from a factory and share no type known
        // here. A view has to offer it as a slot or invokable method without parameters; one
        // without it, such as the blank placeholder, stays as it is.
        if (view)
            QMetaObject::invokeMethod(view.data(), "render", Qt::DirectConnection);
    }
    updateDayNavigation();
    applyActions();
}

// Builds a complete new frame from tabs_ and the current state and then swaps it for the old one.
// Widgets inside the old frame are lost, so pointers to them are reset first and filled again by
// buildTabView().
void AppointmentDetailContent::rebuildFrame()
{
    AppointmentDetailViewModel& vm = *viewModel_;
    DetailScreen::Options options;
    options.registrationId = u"appointment_"_s + QString::number(vm.currentAppointment().id.value_or(0));
    options.breadcrumbLabel = pageTitle();
    options.illustrationAsset = appointmentBackgroundImage(isFemaleGender(vm.state().appointment.patient.gender),
                                                           isFemaleGender(vm.state().appointment.therapist.gender));
    options.scheduler = d_.scheduler;
    options.titleWidget = buildHeader();
    options.tabs = tabItems(tabs_);
    // The pointers still refer to the old frame's tabs. Clearing the list before the loop also
    // keeps old views from mixing with the ones buildTabView() appends.
    overview_ = nullptr;
    heilpraktiker_ = nullptr;
    otherViews_.clear();
    for (const TabEntry& tab : tabs_)
        options.tabViews.append(buildTabView(tab.kind));
    // The tab list may have become shorter: an active index of 5 with four tabs opens index 3.
    // tabsFor() yields at least three tabs, so the upper bound is not negative.
    options.initialTabIndex = std::clamp(vm.activeTab(), 0, int(tabs_.size()) - 1);
    const std::weak_ptr<AppointmentDetailViewModel> weak = viewModel_;
    options.onTabChanged = [this, weak](int index) {
        // A tab change reported after the view model is gone or disposed is ignored. Otherwise the
        // index is stored first, because applyActions() reads the active tab from the view model.
        if (const auto alive = weak.lock(); alive && !alive->isDisposed()) {
            alive->setActiveTab(index);
            applyActions();
        }
    };
    const AppointmentNeighbours day = vm.therapistDay();
    // Reset even when no navigator follows, since the old one is deleted together with the old
    // frame.
    dayNavigator_ = nullptr;
    if (day.label) {
        dayNavigator_ = new TherapistDayAppointmentNavigator(*day.label, day.previous, day.next,
                                                             [this](const AppointmentWithDetails& entry, bool forward) {
                                                                 navigateTo(entry, forward);
                                                             });
        options.bottomMiddle = dayNavigator_;
    }
    // Fills the bar for the tab that opens first. The slots a, b and c take the second, third and
    // fourth action, the same order that applyActions() uses later.
    const TabActions actions = actionsFor(tabs_.value(options.initialTabIndex).kind);
    options.primary = actions.primary;
    options.a = actions.secondary;
    options.b = actions.third;
    options.c = actions.fourth;

    auto* next = new DetailScreen(u"appointment_detail_"_s + QString::number(vm.currentAppointment().id.value_or(0)),
                                  pageTitle(), nullptr, std::move(options));
    next->setObjectName(u"AppointmentDetailFrame"_s);
    // The old frame goes right away, not at a later turn of the event loop, so the layout does not
    // hold two frames. The new one has been fully built by then.
    if (frame_)
        delete frame_.data();
    frame_ = next;
    layout()->addWidget(frame_);
    frame_->show();
}

QWidget* AppointmentDetailContent::buildHeader()
{
    AppointmentDetailViewModel& vm = *viewModel_;
    // No header until the patient is loaded. headerKey() contains whether the patient is there, so
    // the loading leads to a new frame with the header.
    if (!vm.state().patientWithDetails)
        return nullptr;
    const PatientWithDetails& patient = *vm.state().patientWithDetails;
    const Therapist therapist = vm.state().appointment.therapist;
    auto* pill = new AppointmentStatusPill(vm.currentAppointment(), false, *d_.clock);
    pill->setCursor(Qt::PointingHandCursor);
    PatientHeader::Options options;
    options.title = headerTitle();
    options.therapist = therapist;
    options.hideTherapist = vm.isSingleTherapistPractice();
    options.trailingPill = pill;
    options.onTrailingTap = [this] { showChangeStatusDialog(); };
    // A therapist without an id has no page to open, so the tap stays unset.
    if (therapist.id) {
        // Holds copies of the navigation function and the therapist, so the tap needs neither the
        // page nor the view model. The route receives a record with just the therapist filled in.
        options.onTherapistTap = [navigate = d_.navigate, therapist] {
            if (navigate)
                navigate(TherapistDetailRoute(
                    TherapistDetailRouteArgs{.therapist = std::make_shared<const TherapistWithDetails>(
                                                 TherapistWithDetails{.therapist = therapist})}));
        };
    }
    options.onAvatarTap = [navigate = d_.navigate, patient] {
        if (navigate)
            navigate(PatientDetailRoute(
                PatientDetailRouteArgs{.patientWithDetails = std::make_shared<const PatientWithDetails>(patient)}));
    };
    return new PatientHeader(patient, std::move(options));
}

// Creates the content for one tab and remembers it, so render() can refresh it: overview and
// heilpraktiker in their own pointers, the others in otherViews_. Expects that rebuildFrame() has
// already reset these.
QWidget* AppointmentDetailContent::buildTabView(TabKind kind)
{
    AppointmentDetailViewModel& vm = *viewModel_;
    const std::weak_ptr<AppointmentDetailViewModel> weak = viewModel_;
    if (kind == TabKind::overview) {
        OverviewTab::Actions actions;
        actions.statusDialog = [this] { showChangeStatusDialog(); };
        actions.typeDialog = [this] { detach(showTypeDialog(page())); };
        actions.roomDialog = [this] { detach(showRoomDialog(page())); };
        actions.treatmentsDialog = [this] { detach(showAppointmentTreatmentsDialog(page())); };
        actions.noteDialog = [this] { detach(showAppointmentNoteDialog(page())); };
        actions.openReport = [this] { openReport(); };
        actions.moveHint = [this] { detach(showMoveAppointmentHint(this)); };
        actions.navigateSequence = [this](const AppointmentWithDetails& entry, bool forward) { navigateTo(entry, forward); };
        actions.navigate = d_.navigate;
        actions.openFormOverview = [this, weak] {
            const auto alive = weak.lock();
            // Without the patient or a push function there is nothing to open. The arguments are
            // built from the state at the time of the click, not from when the tab was built.
            if (!alive || !alive->state().patientWithDetails || !d_.push)
                return;
            PatientFormOverviewRouteArgs args{
                .patientWithDetails = std::make_shared<const PatientWithDetails>(*alive->state().patientWithDetails),
                .appointmentType = alive->currentAppointment().appointmentType(),
                .prescriptionId = alive->currentAppointment().prescriptionId};
            // The values are passed as parameters, not captured. Parameters are moved into the
            // coroutine frame, while captures belong to the lambda object, which is gone as soon
            // as this statement ends.
            detach([](std::function<QCoro::Task<std::optional<QVariant>>(PageRouteInfo)> push,
                      std::weak_ptr<AppointmentDetailViewModel> weak, PatientFormOverviewRouteArgs args) -> QCoro::Task<void> {
                co_await push(PatientFormOverviewRoute(std::move(args)));
                // The user may spend a long time on the pushed page, so the view model is looked
                // up again afterwards. Signatures are reloaded because they may have been given
                // there.
                if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                    co_await alive->refreshSignatures();
            }(d_.push, weak, std::move(args)));
        };
        actions.deleteAppointment = [this, weak] {
            detach([](std::weak_ptr<AppointmentDetailViewModel> weak, std::function<void()> close) -> QCoro::Task<void> {
                // Held as a strong pointer across the confirmation, so the view model exists until
                // the answer is in.
                const auto alive = weak.lock();
                if (!alive)
                    co_return;
                const bool deleted = co_await alive->confirmDeleteAppointment();
                // Closes the page just when the deletion went through and the view model is still
                // in use. A refusal leaves the page open.
                if (deleted && !alive->isDisposed() && close)
                    close();
            }(weak, d_.close));
        };
        // A factory rather than a finished widget: at each call the section is made from the
        // signatures and documents in the state at that moment. It returns null once the view
        // model is gone.
        actions.consentSection = [this, weak]() -> QWidget* {
            const auto alive = weak.lock();
            if (!alive)
                return nullptr;
            const AppointmentDetailState& s = alive->state();
            return new ConsentSection(
                {.openQuestionnaire = [this] {
                     // Checked at the time of the click, because rebuildFrame() resets and
                     // replaces overview_.
                     if (overview_)
                         overview_->openFormOverview();
                 },
                 .showQrCode = [weak] {
                     if (const auto vm = weak.lock(); vm && !vm->isDisposed())
                         detach(vm->showFormQrCode());
                 }},
                s.signatures, QList<OfficeDocument>(s.officeDocuments.begin(), s.officeDocuments.end()), alive->office(),
                !alive->isTherapistSession());
        };
        // Works like the consent section, and saving goes through saveAnamnese(), which answers
        // false when the view model is no longer usable.
        actions.anamneseSection = [this, weak]() -> QWidget* {
            const auto alive = weak.lock();
            if (!alive)
                return nullptr;
            return new AnamneseSection({.signatures = alive->state().signatures,
                                        .openQuestionnaire =
                                            [this] {
                                                if (overview_)
                                                    overview_->openFormOverview();
                                            },
                                        .save = [weak](Row answers) { return saveAnamnese(weak, std::move(answers)); },
                                        .showQrCode =
                                            [weak] {
                                                if (const auto vm = weak.lock(); vm && !vm->isDisposed())
                                                    detach(vm->showFormQrCode());
                                            },
                                        .scheduler = d_.scheduler});
        };
        actions.mayViewHistory = d_.mayViewHistory;
        actions.openHistory = d_.openHistory;
        // Clock and scheduler are dereferenced here, so both dependencies must be set and must
        // outlive the tab.
        overview_ = new OverviewTab(viewModel_, std::move(actions), *d_.clock, *d_.scheduler);
        return scrolled(overview_);
    }
    if (kind == TabKind::heilpraktiker) {
        heilpraktiker_ = new HeilpraktikerTab({.onRemove = [weak](int index) {
                                                   // The index is a position in the items last given to
                                                   // setItems(), so the tab's list has to match the
                                                   // view model's list; render() passes it on again
                                                   // each time.
                                                   if (const auto alive = weak.lock())
                                                       detach(alive->removeHeilpraktikerItem(index));
                                               },
                                               .onUpdate = [weak](int index, bool analog, qint64 cents) {
                                                   if (const auto alive = weak.lock())
                                                       detach(alive->updateHeilpraktikerItem(index, analog, cents));
                                               }});
        heilpraktiker_->setItems(vm.state().heilpraktikerItems);
        return scrolled(heilpraktiker_);
    }
    // The remaining kinds come from an outside factory, which may be unset or return null. A blank
    // widget then takes the place, so that tab views and tab labels keep the same indices.
    QWidget* view = d_.tabView ? d_.tabView(kind, *this) : nullptr;
    if (!view)
        view = new QWidget;
    otherViews_.append(view);
    return scrolled(view);
}

// Works out the buttons for one tab from the current state. The result is a snapshot: labels and
// enabled state do not follow later changes, which is why render() ends by applying the actions
// again.
TabActions AppointmentDetailContent::actionsFor(TabKind kind) const
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const std::weak_ptr<AppointmentDetailViewModel> weak = viewModel_;
    // The method is const, but the button callbacks call members that are not. The cast changes
    // nothing by itself; those members run when a button is pressed.
    auto* self = const_cast<AppointmentDetailContent*>(this);
    const bool narrow = isNarrow();
    const Appointment& current = vm.currentAppointment();
    TabActions actions;
    switch (kind) {
    case TabKind::overview: {
        const BarButton status{.label = appointment_detail_page::statusLabel(narrow),
                               .onPressed = [self] { self->showChangeStatusDialog(); },
                               .icon = kStatusActionSymbol};
        // For a past appointment still marked as planned, confirming it comes first and the status
        // button moves to second place. In other cases the status button is the primary one and
        // the second slot stays empty.
        if (current.isPastPlanned(*d_.clock)) {
            actions.primary = {.label = u"Als stattgefunden"_s,
                               .onPressed = [weak] {
                                   if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                       detach(alive->changeState(AppointmentStatus::completed));
                               },
                               .icon = kCompletedSymbol};
            actions.secondary = status;
        } else {
            actions.primary = status;
        }
        if (vm.canCreateNoShowInvoice()) {
            BarButton noShow{.label = u"Ausfallrechnung"_s, .icon = kNoShowSymbol};
            // A button without onPressed carries a hint that says why. An existing no-show invoice
            // is tested first, so its hint wins if both conditions hold.
            if (vm.noShowInvoice())
                noShow.disabledHint = u"Für diesen Termin gibt es bereits eine Ausfallrechnung."_s;
            else if (vm.noShowAlreadyBilled())
                noShow.disabledHint = u"Der Ausfall steht bereits als Position auf einer Rechnung."_s;
            else
                noShow.onPressed = [navigate = d_.navigate, id = current.id] {
                    if (navigate)
                        navigate(InvoiceEditorRoute(InvoiceEditorRouteArgs{.noShowAppointmentId = id}));
                };
            actions.fourth = noShow;
        }
        break;
    }
    case TabKind::prescription: {
        const std::optional<PrescriptionWithDetails>& prescription = vm.state().prescription;
        const std::optional<PatientWithDetails>& patient = vm.state().patientWithDetails;
        if (prescription && patient) {
            // The lambda owns copies of prescription and patient, as the state may have been
            // replaced by the time the button is pressed.
            actions.primary = {.label = u"Im Detail öffnen"_s,
                               .onPressed = [navigate = d_.navigate, prescription = *prescription, patient = *patient] {
                                   if (navigate)
                                       navigate(PrescriptionDetailRoute(PrescriptionDetailRouteArgs{
                                           .patient = std::make_shared<const PatientWithDetails>(patient),
                                           .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(prescription)}));
                               },
                               .icon = kOpenSymbol};
        }
        if (!vm.futureCancelablePrescriptionAppointments().empty()) {
            actions.secondary = {.label = u"Termine absagen"_s,
                                 .onPressed = [weak] {
                                     if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                         detach(alive->confirmCancelPrescriptionAppointments());
                                 },
                                 .icon = kCancelSymbol};
        }
        if (!vm.prescriptionAppointments().empty()) {
            BarButton print{.label = u"Termine drucken"_s, .icon = kPrintSymbol};
            // The print button is shown as soon as there are appointments, but gets its action
            // only if some can be printed and no print is running. This keeps a second press from
            // starting another one.
            if (vm.hasPrintablePrescriptionAppointments() && !vm.isPrinting())
                print.onPressed = [weak] {
                    if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                        detach(alive->printPrescriptionAppointments());
                };
            actions.third = print;
        }
        break;
    }
    // This tab has no buttons of its own, so the default actions are returned.
    case TabKind::otherAppointments:
        break;
    case TabKind::reports:
        actions.third = {.label = appointment_detail_page::reportLabel(narrow, vm.reportText()),
                         .onPressed = [self] { self->openReport(); },
                         .icon = kReportSymbol};
        break;
    case TabKind::complaints: {
        bool hasComplaint = false;
        // Deleted complaints do not count: a patient with two deleted ones and no others is
        // offered "Erstellen" rather than "Detailansicht".
        for (const Complaint& complaint : vm.state().complaints)
            hasComplaint = hasComplaint || !complaint.deleted;
        const std::optional<qint64> patientId = vm.state().appointment.patient.id;
        actions.primary = {.label = hasComplaint ? u"Detailansicht"_s : u"Erstellen"_s,
                           .onPressed = [navigate = d_.navigate, patientId, hasComplaint] {
                               if (!navigate)
                                   return;
                               if (hasComplaint)
                                   navigate(ComplaintsRoute(ComplaintsRouteArgs{.patientId = patientId}));
                               else
                                   navigate(CreateComplaintRoute(CreateComplaintRouteArgs{.patientId = patientId}));
                           },
                           .icon = hasComplaint ? kOpenSymbol : kSingleItemSymbol};
        break;
    }
    case TabKind::heilpraktiker:
        actions.primary = {.label = u"Block übernehmen"_s,
                           .onPressed = [weak] {
                               if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                   detach(alive->openHeilpraktikerBlockPicker());
                           },
                           .icon = kBlockSymbol};
        actions.secondary = {.label = u"Einzelposition"_s,
                             .onPressed = [weak] {
                                 if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                     detach(alive->openHeilpraktikerCatalog());
                             },
                             .icon = kSingleItemSymbol};
        break;
    case TabKind::images: {
        // Needs a patient id on both the patient record and the appointment, where 0 stands for
        // none, and no upload in progress.
        const bool enabled = vm.state().appointment.patient.id.has_value() && vm.currentAppointment().patientId != 0
                             && !vm.isUploading();
        // Returns an empty function when not enabled, so the three buttons keep their place and
        // label but have no action.
        const auto gated = [enabled](std::function<void()> action) { return enabled ? action : std::function<void()>(); };
        actions.primary = {.label = u"Fotografieren"_s,
                           .onPressed = gated([self] { detach(::openCamera(self->page())); }),
                           .icon = kPhotoSymbol};
        actions.secondary = {.label = u"Filmen"_s,
                             .onPressed = gated([self] { detach(::openVideoCamera(self->page())); }),
                             .icon = kVideoSymbol};
        actions.third = {.label = u"Hochladen"_s,
                         .onPressed = gated([weak] {
                             if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                 detach(alive->uploadPatientImageFromGallery());
                         }),
                         .icon = kUploadSymbol};
        break;
    }
    }
    return actions;
}

TabActions AppointmentDetailContent::currentActions() const
{
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp requires that
    // it is not below the lower one. value() then returns a default entry instead of reading
    // outside the list.
    const int index = std::clamp(viewModel_->activeTab(), 0, std::max(0, int(tabs_.size()) - 1));
    return actionsFor(tabs_.value(index).kind);
}

// Replaces the buttons of the existing bar without rebuilding the frame. Does nothing while there
// is no frame or the frame has no bottom bar.
void AppointmentDetailContent::applyActions()
{
    if (!frame_ || !frame_->bottomBar())
        return;
    const TabActions actions = currentActions();
    // The primary action goes last here, although TabActions names it first. The empty button
    // before it leaves that slot unused.
    frame_->bottomBar()->setButtons(actions.secondary, actions.third, actions.fourth, BarButton{}, actions.primary);
}

QStringList AppointmentDetailContent::actionLabels() const
{
    const TabActions actions = currentActions();
    // Gives four entries in the order primary, secondary, third, fourth, which is not the order of
    // the bar. Slots the tab does not use are included, so positions stay fixed.
    return {actions.primary.label, actions.secondary.label, actions.third.label, actions.fourth.label};
}

QStringList AppointmentDetailContent::tabLabels() const
{
    QStringList labels;
    for (const TabEntry& tab : tabs_)
        labels << tab.label;
    return labels;
}

void AppointmentDetailContent::selectTab(int index)
{
    if (frame_ && frame_->tabController())
        frame_->tabController()->animateTo(index);
    // Stored directly as well, so the selection holds even without a frame or tab controller. The
    // index is not limited here; currentActions() clamps it when reading.
    viewModel_->setActiveTab(index);
    applyActions();
}

// Keeps the keyboard navigation in step with the therapist's day. The object belongs to the page
// and not to the frame, so it survives a rebuild and just receives new neighbours.
void AppointmentDetailContent::updateDayNavigation()
{
    const AppointmentNeighbours day = viewModel_->therapistDay();
    const auto navigate = [this](const AppointmentWithDetails& entry, bool forward) { navigateTo(entry, forward); };
    if (day.label) {
        if (!keys_)
            keys_ = new TherapistDayKeyNavigation(this, day.previous, day.next, navigate);
        else
            keys_->setEntries(day.previous, day.next);
    } else if (keys_) {
        // The day has no label any more, so the keys must stop working. Setting the pointer to
        // null keeps dispose() from deleting the object again and lets a later label create a new
        // one.
        delete keys_;
        keys_ = nullptr;
    }
}

void AppointmentDetailContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a change across the narrow limit matters, because labels and layout are chosen by that
    // limit. Resizing within the same width class costs no render.
    if (frame_ && isNarrow() != builtNarrow_)
        renderLater_.request();
}
