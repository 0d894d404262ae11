/*
 * Shows one prescription, or the form for a new one, as a page with three tabs, and turns its
 * buttons into calls on the view model. A change in the view model requests a render, which builds
 * a new frame only when the values in structureKey changed and then refreshes tabs, badges and
 * bottom bar in place. currentActions derives the buttons from the state, and their callbacks
 * start detached coroutines that save, scan, ask or cancel. Such callbacks hold a token of alive_
 * and do nothing once the destructor has expired it. Saving and scanning share one continuation
 * that leads a newly created prescription on to booking an appointment.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_screen.h"

#include <algorithm>
#include <set>

#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/billing/invoice_status_utils.h"
#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/pending_patient_tab.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_notes_tab.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_reports_tab.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_scanner.h"
#include "app/ui/shared/views/layout/content_holder.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kOverviewTabSymbol{0xE9B0};
constexpr Symbol kReportsTabSymbol{0xE8AD};
constexpr Symbol kNotesTabSymbol{0xE873};
constexpr Symbol kSaveSymbol{0xE161};
constexpr Symbol kPillSymbol{0xE88E};
constexpr Symbol kCalendarSymbol{0xE916};
constexpr Symbol kBillableSymbol{0xEF6E};
constexpr Symbol kCancelAppointmentsSymbol{0xE615};
constexpr Symbol kPrintListSymbol{0xE8AD};
constexpr Symbol kDownloadSymbol{0xE2C4};
constexpr Symbol kScanSymbol{0xE3B0};
constexpr Symbol kSendScanSymbol{0xE163};
const QColor kPillTeal = ThemeHelpers::statusTeal();
const QColor kPillGreen = ThemeHelpers::statusGreen();

// The switch has no default, so a compiler can point out an enumerator that was not handled.
// waiting leaves the switch and takes the hourglass at the end.
Symbol invoiceSymbol(PrescriptionInvoiceIcon icon)
{
    switch (icon) {
    case PrescriptionInvoiceIcon::settled: return Symbol{0xE86C};  // check circle
    case PrescriptionInvoiceIcon::overpaid: return Symbol{0xE002}; // warning
    case PrescriptionInvoiceIcon::overdue: return Symbol{0xE855};  // alarm
    case PrescriptionInvoiceIcon::dunning: return Symbol{0xE158};  // mail
    case PrescriptionInvoiceIcon::reminder: return Symbol{0xE7F4}; // notifications
    case PrescriptionInvoiceIcon::draft: return Symbol{0xE3C9};    // edit
    case PrescriptionInvoiceIcon::waiting: break;
    }
    return Symbol{0xE88B}; // hourglass
}

// Turns a release of the left button on the watched widget into a call.
class ClickWatcher final : public QObject {
public:
    // The watched widget becomes the parent, so the filter lives exactly as long as the widget
    // needs it and the creator keeps no pointer.
    ClickWatcher(QWidget* watched, std::function<void()> onClick) : QObject(watched), onClick_(std::move(onClick))
    {
        watched->installEventFilter(this);
        watched->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the handling of the release, so the widget itself does not see it.
        // Other events and other buttons pass through unchanged.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && onClick_) {
            onClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

// Wraps the child so that it scrolls vertically only. Child, inner widget and scroll area own each
// other in that order; the returned area has no parent yet, so the caller has to put it into a
// layout.
QWidget* scrolledView(QWidget* child, const QMargins& margins)
{
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(margins);
    layout->addWidget(child);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the viewport, which is needed because the
    // horizontal scroll bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    return scroll;
}

// Used when no confirmDiscard service was supplied. A vanished context or a dialog closed without
// an answer counts as false; the discarding itself is left to onDiscard.
QCoro::Task<bool> kitPrescriptionDiscard(QPointer<QWidget> context, std::function<void()> onDiscard)
{
    if (!context)
        co_return false;
    QCoro::Task<std::optional<bool>> asking = DialogDiscardChanges::show(context.data(), std::move(onDiscard));
    co_return (co_await asking).value_or(false);
}

// Counterpart for general questions when no ask service was supplied. The context is tested
// because the task may start after the widget has gone.
QCoro::Task<bool> kitPrescriptionQuestion(QPointer<QWidget> context, PrescriptionConfirmQuestion question)
{
    if (!context)
        co_return false;
    DialogAlert::Options options;
    options.title = question.title;
    options.message = question.message;
    options.primaryLabel = question.confirmLabel;
    options.cancelLabel = question.cancelLabel;
    options.maxWidth = question.width;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(context.data(), std::move(options));
    // Comparing the optional with true makes a dismissed dialog the same as a no: only an explicit
    // yes gives true.
    co_return (co_await asking) == true;
}

// Condenses the appointments into one text that updateInPlace compares to decide whether a tab
// needs new content. An appointment with id 7, status "planned", start 0 and neither report nor
// note gives "7:planned:0::;". A field that these tabs show has to be part of this text, or a
// change to it alone would not reach the screen.
QString reportsFingerprint(const std::vector<AppointmentWithDetails>& entries)
{
    QString key;
    for (const AppointmentWithDetails& entry : entries)
        key += QString::number(entry.appointment.id.value_or(0)) + u':' + entry.appointment.status + u':'
               + QString::number(entry.appointment.start.microsecondsSinceEpoch()) + u':'
               + entry.appointment.report.value_or(QString()) + u':' + entry.appointment.note.value_or(QString()) + u';';
    return key;
}

} // namespace

PrescriptionDetailScreen::PrescriptionDetailScreen(std::shared_ptr<PrescriptionDetailViewModel> viewModel,
                                                   PrescriptionDetailRouteArgs args, Services services, QWidget* parent)
    : StackedDetailScreen<PrescriptionDetailViewModel>(std::move(viewModel), parent), args_(std::move(args)),
      services_(std::move(services))
{
    setObjectName(u"PrescriptionDetailScreen"_s);
    PrescriptionDetailViewModel& vm = this->viewModel();
    // Gives the view model the widget on which its messages and questions appear; it has to be set
    // before anything built below can trigger one.
    vm.setDialogParent(this);
    // The signal does not render directly but only asks nextRender_ for it, so a change made in
    // the middle of a widget's handler does not rebuild widgets right there.
    connect(&vm, &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    build();
}

PrescriptionDetailScreen::~PrescriptionDetailScreen()
{
    // Must come first: callbacks and coroutines that are still waiting then find an expired token
    // instead of a partly destroyed screen.
    alive_.expire();
    // The cards reach into the view model: they go while it still lives.
    delete holder_;
    holder_ = nullptr;
}

DetailScreen* PrescriptionDetailScreen::frame() const
{
    return frame_;
}

// The order of the tests decides: an orphan is called "Ohne Rezept" even if it has a date. The
// title for a new prescription is also compared in rebuildFrame, so both texts have to change
// together.
QString PrescriptionDetailScreen::titleFor(const std::optional<PrescriptionWithDetails>& prescription)
{
    if (!prescription)
        return u"Neues Rezept"_s;
    const Prescription& p = prescription->prescription;
    if (p.isOrphan())
        return u"Ohne Rezept"_s;
    if (p.date)
        return u"Rezept "_s + DateTimeFormatting::formattedDate(*p.date);
    return u"Rezept ohne Datum"_s;
}

// The first matching rule wins: orphan, invoice, reminder, billable, then the lifecycle status. A
// prescription that is not stored yet has no pill.
std::optional<PrescriptionPill> PrescriptionDetailScreen::pillFor(const PrescriptionDetailViewModel& vm)
{
    const PrescriptionDetailState& s = vm.state();
    if (!s.prescription)
        return std::nullopt;
    const Prescription& p = s.prescription->prescription;
    if (p.isOrphan())
        return PrescriptionPill{u"Ohne Rezept"_s, kPillTeal, true, u"Termine ohne hinterlegtes Rezept."_s};
    // An invoice outranks the rules about appointments, since its state says more than whether the
    // appointments are over.
    if (const std::optional<PrescriptionInvoiceStatus> invoice = vm.invoiceStatusInfo()) {
        PrescriptionPill pill{invoice->label, invoice->color, true,
                              invoiceStatusTooltip(invoice->label).value_or(QString())};
        pill.icon = invoiceSymbol(invoice->icon);
        // The id makes the pill clickable in makeHeader; without a current invoice the status is
        // shown but leads nowhere.
        if (vm.currentInvoice())
            pill.invoiceId = vm.currentInvoice()->id;
        return pill;
    }
    if (vm.openAppointmentsReminderSent())
        return PrescriptionPill{u"Offene Termine erinnert"_s, kPillTeal, true,
                                u"Der Patient wurde per E-Mail an die noch offenen Termine erinnert."_s};
    // The screen's own billable rule: marked by hand, or fully planned with every appointment over.
    const DateTime now = DateTime::now(vm.clock());
    const qint64 prescribed = p.numberOfAppointments.value_or(0);
    // std::all_of is also true for an empty list, so this result alone does not show that
    // treatment took place. The condition below therefore asks for a prescribed number above zero
    // and enough appointments as well.
    const bool allOver = std::all_of(s.appointments.begin(), s.appointments.end(),
                                     [&](const AppointmentWithDetails& entry) { return entry.appointment.end < now; });
    // With 6 prescribed, 6 appointments that are all over make it billable, while 5 do not. The
    // manual mark works regardless of these numbers.
    if (p.manuallyBillable || (prescribed > 0 && qint64(s.appointments.size()) >= prescribed && allOver))
        return PrescriptionPill{u"Abrechenbar"_s, kPillTeal, true,
                                u"Alle Termine sind abgeschlossen — das Rezept kann abgerechnet werden."_s};
    const std::optional<PrescriptionStatus> status = vm.lifecycleStatus();
    // With 10 prescribed and 7 appointments this is true and changes the tooltip. Canceled
    // appointments are kept in a list of their own and do not count here.
    const bool unplanned = prescribed > qint64(s.appointments.size());
    if (status == PrescriptionStatus::future)
        return PrescriptionPill{u"Zukünftig"_s, kPillGreen, false, badgeTooltip(PrescriptionStatus::future, unplanned)};
    if (status == PrescriptionStatus::openAppointments)
        return PrescriptionPill{u"Offene Termine"_s, kPillGreen, false,
                                badgeTooltip(PrescriptionStatus::openAppointments, unplanned)};
    // Covers the remaining cases, including the one where the view model reports no lifecycle
    // status at all.
    return PrescriptionPill{u"Aktiv"_s, kPillGreen, false,
                            u"Das aktuelle Rezept des Patienten — neue Termine werden diesem Rezept zugeordnet."_s};
}

// Lists each therapist once, in the order of first appearance, with those of the regular
// appointments before those found only in canceled ones.
std::vector<Therapist> PrescriptionDetailScreen::distinctTherapists(const PrescriptionDetailState& state)
{
    std::vector<Therapist> therapists;
    std::set<qint64> seen;
    for (const auto* list : {&state.appointments, &state.canceledAppointments}) {
        for (const AppointmentWithDetails& entry : *list) {
            // The id is tested before it is read. insert() reports false in second for an id that
            // was already seen, so one call both checks and remembers it.
            if (!entry.therapist.id || !seen.insert(*entry.therapist.id).second)
                continue;
            therapists.push_back(entry.therapist);
        }
    }
    return therapists;
}

// Built from the route arguments and not from the state, so the tag stays the same when a new
// prescription is saved while the screen is open. Id 42 gives "prescription_42", a new one
// "prescription_null".
QString PrescriptionDetailScreen::heroTag() const
{
    const auto& shown = args_.prescriptionWithDetails;
    return u"prescription_"_s + (shown && shown->prescription.id ? QString::number(*shown->prescription.id) : u"null"_s);
}

QString PrescriptionDetailScreen::headerSubtitle() const
{
    const PrescriptionDetailState& s = viewModel().state();
    const Patient& patient = s.patient.patient;
    const bool orphan = s.prescription && s.prescription->prescription.isOrphan();
    // Trimming removes the space that would be left over when the first or last name is missing.
    return possessiveName((patient.firstName + u' ' + patient.lastName).trimmed()) + u' '
           + (orphan ? u"Termine"_s : u"Rezept"_s);
}

// A width supplied by the services wins; otherwise the width of the whole window counts, not that
// of this widget.
int PrescriptionDetailScreen::screenWidth() const
{
    if (services_.screenWidth)
        return services_.screenWidth();
    return window() ? window()->width() : width();
}

// The holder stays for the life of the screen while rebuildFrame exchanges the frame inside it. It
// has to exist with its layout before render() runs, because the first render already inserts a
// frame.
QWidget* PrescriptionDetailScreen::detailBuilder(PrescriptionDetailViewModel&)
{
    holder_ = new QWidget;
    holderLayout_ = new QVBoxLayout(holder_);
    holderLayout_->setContentsMargins(0, 0, 0, 0);
    render();
    return holder_;
}

// The order of this list fixes the tab indexes 0, 1 and 2. currentTab, selectTab and the order of
// the views in rebuildFrame rely on it and have to change with it.
QList<DetailTabItem> PrescriptionDetailScreen::tabItems() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    DetailTabItem overview{kOverviewTabSymbol, u"Übersicht"_s};
    // A count of zero sets no badge at all instead of one showing 0.
    if (const int count = vm.overviewBadgeCount(); count > 0)
        overview.badgeCount = count;
    DetailTabItem reports{kReportsTabSymbol, u"Berichte"_s};
    if (!vm.appointmentsWithoutReport().empty())
        reports.badgeCount = vm.missingReportCount();
    return {overview, reports, DetailTabItem{kNotesTabSymbol, u"Notizen"_s}};
}

// Any index other than 1 or 2 counts as the overview.
PrescriptionDetailScreen::Tab PrescriptionDetailScreen::currentTab() const
{
    switch (viewModel().activeTab()) {
    case 1: return Tab::reports;
    case 2: return Tab::notes;
    default: return Tab::overview;
    }
}

// Collects the values that are fixed when a frame is built, such as the title, the header and the
// pill. updateInPlace does not touch these, so something new in the header has to be added here or
// it would stay outdated until another value changes.
QString PrescriptionDetailScreen::structureKey() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    // Only the side of the 700 limit counts: a resize from 690 to 710 turns "0" into "1" and
    // rebuilds the frame, one from 710 to 900 does not.
    QStringList parts{pageTitle(), headerSubtitle(), s.patient.patient.formattedName(),
                      s.patient.patient.imageUrl.value_or(QString()), QString::number(screenWidth() >= 700)};
    if (const std::optional<PrescriptionPill> pill = pillFor(vm))
        parts << pill->label << pill->tooltip;
    for (const Therapist& therapist : distinctTherapists(s))
        parts << QString::number(therapist.id.value_or(0)) + therapist.firstName + therapist.lastName;
    if (s.patient.therapist)
        parts << QString::number(s.patient.therapist->id.value_or(0));
    return parts.join(u'|');
}

// Runs for the first build as well as for later changes. The steps depend on each other:
// rebuildFrame leaves the report and note holders empty, and updateInPlace fills them.
void PrescriptionDetailScreen::render()
{
    nextRender_.ran();
    const QString key = structureKey();
    // The missing frame is tested separately, so the first render builds one whatever the key is.
    if (!frame_ || key != builtKey_) {
        builtKey_ = key;
        rebuildFrame();
    }
    updateInPlace();
    // Placed at the end so that the question about unsaved changes appears over a page that
    // already shows the current state.
    checkDiscardWarning();
}

// Creates a new header on each call, because withHeader needs one per tab and a widget can have
// only one parent.
PatientHeader* PrescriptionDetailScreen::makeHeader()
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    const LifeGuard::Token alive = alive_.token();
    PatientHeader::Options options;
    options.title = headerSubtitle();
    options.onAvatarTap = [this, alive] {
        if (alive)
            openPatient();
    };
    std::vector<Therapist> therapists = distinctTherapists(s);
    // Therapists from the appointments take precedence; the patient's own therapist is offered
    // only when there are none, and then only if the id is known.
    if (!therapists.empty()) {
        options.therapists = std::move(therapists);
        options.onTherapistSelected = [this, alive](const Therapist& therapist) {
            if (alive && therapist.id && services_.openTherapist)
                services_.openTherapist(this, *therapist.id);
        };
    } else if (s.patient.therapist && s.patient.therapist->id) {
        // Copied into the callback, since the state may have changed by the time of the tap.
        const qint64 id = *s.patient.therapist->id;
        options.onTherapistTap = [this, alive, id] {
            if (alive && services_.openTherapist)
                services_.openTherapist(this, id);
        };
    }
    if (const std::optional<PrescriptionPill> pill = pillFor(vm)) {
        StatusPill::Options pillOptions{.tooltip = pill->tooltip};
        // The pill's own symbol, set for invoices, goes before the general one. Pills for running
        // prescriptions ask for no icon and get none.
        if (pill->withIcon)
            pillOptions.icon = pill->icon.value_or(kPillSymbol);
        auto* widget = new StatusPill(pill->label, pill->color, pillOptions, *services_.scheduler);
        widget->setObjectName(u"PrescriptionStatusPill"_s);
        // Only a pill that belongs to an invoice reacts to a click. The watcher is owned by the
        // pill widget, so no pointer to it is kept here.
        if (pill->invoiceId) {
            const qint64 invoiceId = *pill->invoiceId;
            new ClickWatcher(widget, [this, alive, invoiceId] {
                if (alive)
                    go(InvoiceDetailRoute({.invoiceId = invoiceId}));
            });
        }
        options.trailingPill = widget;
    }
    return new PatientHeader(s.patient, std::move(options));
}

QWidget* PrescriptionDetailScreen::withHeader(QWidget* view)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    PatientHeader* header = makeHeader();
    // Keeps the first header built after rebuildFrame has reset the member. As the overview is
    // built first, this is the header of the overview tab.
    if (!header_)
        header_ = header;
    column->addWidget(header);
    // The stretch gives all remaining height to the view, so the header keeps its own height.
    column->addWidget(view, 1);
    return page;
}

// Builds the form with its own set of services. The callbacks for leaving, the width and scanning
// hold the token, because the content could call them while the screen is going away.
QWidget* PrescriptionDetailScreen::overviewTab()
{
    const LifeGuard::Token alive = alive_.token();
    PrescriptionDetailContent::Services services{
        .navigate = services_.navigate,
        .ask = services_.ask,
        .canViewHistory = services_.canViewHistory,
        .openHistory = services_.openHistory,
        .leave =
            [this, alive](QWidget*) {
                if (!alive)
                    return;
                if (services_.leave)
                    services_.leave(this);
                else if (AppRouter* router = AppRouter::of(this))
                    router->pop();
            },
        .screenWidth = [this, alive] { return alive ? screenWidth() : 0; },
        .scheduler = services_.scheduler,
    };
    // The content thus gets a working question callback in either case and need not know whether
    // one was supplied to the screen.
    if (!services.ask)
        services.ask = [](QWidget* context, PrescriptionConfirmQuestion question) {
            return kitPrescriptionQuestion(QPointer<QWidget>(context), std::move(question));
        };
    const auto scan = [this, alive] {
        if (alive)
            openScanner();
    };
    content_ = new PrescriptionDetailContent(viewModel(),
                                             {.showAdmin = true,
                                              .showPatientDiff = true,
                                              .isForm = true,
                                              .showNoActivePrescriptionHint = args_.showAppointmentsWithoutPrescriptionFallback,
                                              .scan = scan,
                                              .bannerScan = scan},
                                             std::move(services));
    // Brings only the badges up to date when something changes inside the content, without a full
    // render. The same items go to each tab bar found in the frame.
    connect(content_, &PrescriptionDetailContent::liveChanged, this, [this] {
        if (frame_) {
            const QList<DetailTabItem> items = tabItems();
            for (DetailTabBar* bar : frame_->findChildren<DetailTabBar*>())
                bar->setTabs(items);
        }
    });
    return scrolledView(content_, QMargins(16, 16, 16, 80));
}

// Builds a complete new frame and then exchanges it for the old one. It must be followed by
// updateInPlace, as render does, because the report and note tabs start out empty.
void PrescriptionDetailScreen::rebuildFrame()
{
    PrescriptionDetailViewModel& vm = viewModel();
    // These pointers belong to the old frame. header_ has to be null so that withHeader picks up
    // the new header.
    header_ = nullptr;
    content_ = nullptr;
    // Both keys are cleared so that the new, empty holders get content even if the appointments
    // have not changed since the last frame.
    reportsKey_.clear();
    notesKey_.clear();
    DetailScreen::Options options;
    options.illustrationAsset = u"assets/images/background/prescription.webp"_s;
    options.accentColor = ThemeHelpers::primaryColor();
    options.registrationId = heroTag();
    // A prescription that does not exist yet passes no breadcrumb label; in all other cases the
    // label is the page title.
    options.breadcrumbLabel = pageTitle() == u"Neues Rezept"_s ? std::nullopt : std::optional<QString>(pageTitle());
    if (services_.scheduler)
        options.scheduler = services_.scheduler;
    const LifeGuard::Token alive = alive_.token();
    options.tabs = tabItems();
    // The views have to be appended in the order of tabItems: overview, reports, notes.
    options.tabViews.append(withHeader(overviewTab()));
    reportsHolder_ = contentHolder(u"PrescriptionReportsHolder"_s);
    options.tabViews.append(withHeader(reportsHolder_));
    notesHolder_ = contentHolder(u"PrescriptionNotesHolder"_s);
    options.tabViews.append(withHeader(notesHolder_));
    // Taken from the view model, so a rebuild caused by a new pill or title keeps the user on the
    // tab that was open.
    options.initialTabIndex = vm.activeTab();
    // The comparison stops an echo: when updateInPlace moves the tab bar to the view model's
    // index, the change reported back is not set a second time.
    options.onTabChanged = [this, alive](int index) {
        if (alive && index != viewModel().activeTab())
            viewModel().setActiveTab(index);
    };
    auto* next = new DetailScreen(heroTag(), pageTitle(), nullptr, std::move(options));
    if (frame_) {
        // The old frame is hidden at once but deleted only when control returns to the event loop,
        // because a handler of one of its own widgets may have led here and must still be able to
        // return.
        DetailScreen* old = frame_;
        holderLayout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    frame_ = next;
    holderLayout_->addWidget(next);
}

// Refreshes what can change without a new frame. The two tabs with appointments are replaced only
// when their fingerprint differs, so other changes in the state leave their widgets alone.
void PrescriptionDetailScreen::updateInPlace()
{
    PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    if (content_)
        content_->render();
    // The reports tab covers canceled appointments too, whereas the notes tab further down
    // receives only the regular ones. That is why each has a key of its own.
    std::vector<AppointmentWithDetails> all = s.appointments;
    all.insert(all.end(), s.canceledAppointments.begin(), s.canceledAppointments.end());
    if (reportsHolder_) {
        const QString key = reportsFingerprint(all);
        if (key != reportsKey_) {
            reportsKey_ = key;
            const LifeGuard::Token alive = alive_.token();
            // A copy for the label callback, which may run later, when the state could hold
            // something else. For a new prescription the list stays empty.
            std::vector<PrescriptionWithDetails> prescriptions;
            if (s.prescription)
                prescriptions.push_back(*s.prescription);
            replaceHeldContent(reportsHolder_,
                        new PrescriptionReportsTab(
                            all, std::nullopt,
                            {.openAppointment =
                                 [this, alive](const AppointmentWithDetails& entry) {
                                     if (alive)
                                         go(AppointmentDetailRoute(
                                             {.appointment = std::make_shared<const AppointmentWithDetails>(entry)}));
                                 },
                             .contextLabel =
                                 [prescriptions](const AppointmentWithDetails& entry) {
                                     return reportContextLabelFor(entry, prescriptions);
                                 }},
                            vm.clock()));
        }
    }
    if (notesHolder_) {
        const QString key = reportsFingerprint(s.appointments);
        if (key != notesKey_) {
            notesKey_ = key;
            replaceHeldContent(notesHolder_, new PrescriptionNotesTab(s.appointments));
        }
    }
    if (frame_) {
        const QList<DetailTabItem> items = tabItems();
        for (DetailTabBar* bar : frame_->findChildren<DetailTabBar*>())
            bar->setTabs(items);
        // The index in the view model is decisive. The tab bar is moved only when it shows another
        // one, for instance after selectTab was called.
        if (frame_->tabController() && frame_->tabController()->index() != vm.activeTab())
            frame_->tabController()->animateTo(vm.activeTab());
    }
    updateActions();
}

// Describes the buttons for the current state without triggering anything; the callbacks run only
// when pressed. A slot with an empty label is unused. While something is in progress, a button
// gets a disabledHint in place of a handler.
PrescriptionTabActions PrescriptionDetailScreen::currentActions() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    PrescriptionTabActions actions;
    // The method itself only reads, but the callbacks it creates change the screen and the view
    // model later, so they need a pointer that is not const.
    auto* self = const_cast<PrescriptionDetailScreen*>(this);
    const LifeGuard::Token alive = alive_.token();
    // Set before the test of the tab, so sending the scan is offered on all three tabs while the
    // other buttons belong to the overview.
    if (vm.hasSavedScan())
        actions.sendScan = {.label = u"Rezeptscan senden"_s,
                            .onPressed =
                                [self, alive] {
                                    if (alive)
                                        detach(self->viewModel().sendPrescriptionScan());
                                },
                            .icon = kSendScanSymbol};
    if (currentTab() != Tab::overview)
        return actions;
    const bool editing = s.prescriptionEditMode;
    const bool exists = s.prescription.has_value();
    const bool orphan = exists && s.prescription->prescription.isOrphan();
    const BarButton billableButton{.label = u"Abrechenbar setzen"_s,
                                   .onPressed =
                                       [self, alive] {
                                           if (alive)
                                               detach(self->markAsBillableAction());
                                       },
                                   .icon = kBillableSymbol};
    const BarButton cancelButton{.label = u"Termine absagen"_s,
                                 .onPressed =
                                     [self, alive] {
                                         if (alive)
                                             detach(self->cancelAppointmentsAction());
                                     },
                                 .icon = kCancelAppointmentsSymbol};
    BarButton printButton{.label = u"Termine drucken"_s, .icon = kPrintListSymbol};
    if (vm.isPrintingAppointments())
        printButton.disabledHint = u"Wird gedruckt …"_s;
    else
        printButton.onPressed = [self, alive] {
            if (alive)
                detach(self->viewModel().printAppointments());
        };
    // Stays without a label when there is no invoice with an id, and the empty label is what keeps
    // it out of the tertiary slot below.
    BarButton downloadButton;
    if (vm.currentInvoice() && vm.currentInvoice()->id) {
        downloadButton.icon = kDownloadSymbol;
        if (vm.isDownloadingInvoice()) {
            downloadButton.label = u"Wird heruntergeladen …"_s;
            downloadButton.disabledHint = u"Wird heruntergeladen …"_s;
        } else {
            downloadButton.label = u"Rechnung herunterladen"_s;
            downloadButton.onPressed = [self, alive] {
                if (alive)
                    detach(self->viewModel().downloadInvoicePdf());
            };
        }
    }
    // Regular prescriptions have saving or editing as their main action. Orphans have no form to
    // edit, so for them the most useful remaining action moves up.
    if (!orphan) {
        if (editing) {
            actions.primary = {.label = u"Speichern"_s, .icon = kSaveSymbol};
            // While a save is running the button has no handler, so a second press cannot start
            // another save.
            if (!vm.isSaving())
                actions.primary.onPressed = [self, alive] {
                    if (alive)
                        detach(self->runSave());
                };
            else
                actions.primary.disabledHint = u"Wird gespeichert …"_s;
        } else {
            actions.primary = {.label = u"Bearbeiten"_s,
                               .onPressed =
                                   [self, alive] {
                                       if (alive)
                                           self->viewModel().editPrescription(false);
                                   },
                               .icon = Symbols::edit};
        }
        // The order of the branches matters. A new form opened for an appointment offers the way
        // without a prescription; editing an existing one offers the way back; only outside of
        // editing can appointments be canceled from here.
        if (!exists && args_.showAppointmentsWithoutPrescriptionFallback) {
            actions.secondary = {.label = u"Termin ohne Rezept"_s,
                                 .onPressed =
                                     [self, alive] {
                                         if (alive)
                                             self->openFinderInstead();
                                     },
                                 .icon = kCalendarSymbol};
        } else if (editing && exists) {
            actions.secondary = {.label = u"Abbrechen"_s,
                                 .onPressed =
                                     [self, alive] {
                                         if (alive)
                                             self->viewModel().cancelEditPrescription();
                                     },
                                 .icon = Symbols::close};
        } else if (exists && !vm.futureCancelableAppointments().empty()) {
            actions.secondary = cancelButton;
        }
        // Scanning belongs to editing, marking as billable to viewing, so the two can share the
        // tertiary slot.
        if (editing)
            actions.tertiary = {.label = u"Scannen"_s,
                                .onPressed =
                                    [self, alive] {
                                        if (alive)
                                            self->openScanner();
                                    },
                                .icon = kScanSymbol};
        else if (vm.canMarkAsBillable())
            actions.tertiary = billableButton;
    } else if (vm.canMarkAsBillable()) {
        // For an orphan that can be marked as billable, canceling moves to the tertiary slot. If
        // it cannot be marked, canceling becomes the primary action, and printing takes that place
        // when nothing is left to cancel.
        actions.primary = billableButton;
        if (!vm.futureCancelableAppointments().empty())
            actions.tertiary = cancelButton;
    } else if (!vm.futureCancelableAppointments().empty()) {
        actions.primary = cancelButton;
    } else if (!editing && vm.hasPrintableAppointments()) {
        actions.primary = printButton;
    }
    // The download only fills a slot that is still free, so marking as billable or canceling goes
    // before it.
    if (actions.tertiary.label.isEmpty() && !editing && !downloadButton.label.isEmpty())
        actions.tertiary = downloadButton;
    // Compares the labels so that printing does not appear twice when an orphan already has it as
    // the primary action.
    if (exists && !editing && vm.hasPrintableAppointments() && actions.primary.label != printButton.label)
        actions.further = printButton;
    return actions;
}

// Returns the three main slots in a fixed order; an unused slot appears as empty text. The further
// and sendScan buttons are not part of it.
QStringList PrescriptionDetailScreen::actionLabels() const
{
    const PrescriptionTabActions actions = currentActions();
    return {actions.primary.label, actions.secondary.label, actions.tertiary.label};
}

void PrescriptionDetailScreen::updateActions()
{
    if (!frame_ || !frame_->bottomBar())
        return;
    const PrescriptionTabActions actions = currentActions();
    // The primary button is passed last, after the less important ones, so this order differs from
    // that in actionLabels.
    frame_->bottomBar()->setButtons(actions.secondary, actions.tertiary, actions.further, actions.sendScan, actions.primary);
}

// Indexes outside 0 to 2 are ignored. The view model gets the new index first, because rendering
// moves the tab bar to whatever index it holds.
void PrescriptionDetailScreen::selectTab(int index)
{
    if (index < 0 || index > 2)
        return;
    viewModel().setActiveTab(index);
    nextRender_.run();
}

void PrescriptionDetailScreen::checkDiscardWarning()
{
    // Each render comes through here, so the flag keeps renders that happen while the question is
    // open from opening a second one.
    if (!viewModel().state().editWarning || discardShowing_)
        return;
    discardShowing_ = true;
    const LifeGuard::Token alive = alive_.token();
    // The zero timer lets the current render finish before the dialog opens from the event loop.
    QTimer::singleShot(0, this, [this, alive] {
        if (alive)
            detach(showDiscardWarning());
    });
}

// Asks whether unsaved changes may be dropped. The discarding happens in onDiscard, which is why
// the awaited answer itself is not used.
QCoro::Task<void> PrescriptionDetailScreen::showDiscardWarning()
{
    const LifeGuard::Token alive = alive_.token();
    PrescriptionDetailViewModel* vm = &viewModel();
    std::function<void()> onDiscard = [vm, alive] {
        if (alive)
            vm->confirmDiscardUnsavedChanges();
    };
    QCoro::Task<bool> asking = services_.confirmDiscard
                                   ? services_.confirmDiscard(this, std::move(onDiscard))
                                   : kitPrescriptionDiscard(QPointer<QWidget>(this), std::move(onDiscard));
    co_await asking;
    if (!alive)
        co_return;
    discardShowing_ = false;
    // Clears the warning in the state, whatever the answer was. Without this the next render would
    // find editWarning still set and ask again.
    vm->clearDiscardWarning();
}

// Saves only if no save is running and the form validates. A failed validation ends here, before
// the view model is asked to do anything.
QCoro::Task<void> PrescriptionDetailScreen::runSave()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    if (vm->isSaving())
        co_return;
    if (!content_ || !FieldForm(content_).validate())
        co_return;
    // Has to be determined before saving: afterwards the state can already hold the created
    // prescription, and the screen would no longer recognize that it started with a new one.
    const bool fallbackNew = !vm->state().prescription && args_.showAppointmentsWithoutPrescriptionFallback;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> saving = vm->savePrescription();
    const bool saved = co_await saving;
    if (!alive)
        co_return;
    nextRender_.request();
    if (saved && fallbackNew) {
        QCoro::Task<void> continuing = continueToAppointmentAfterCreate();
        co_await continuing;
    }
}

// Goes on to the appointment for which the prescription was created. Without a chosen start the
// finder opens; with one, the slot is booked directly for the stored prescription.
QCoro::Task<void> PrescriptionDetailScreen::continueToAppointmentAfterCreate()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    if (!args_.fallbackPreSelectedStart) {
        openFinderInstead();
        co_return;
    }
    if (!services_.bookSlot || !vm->state().prescription)
        co_return;
    // The entry id and the delete function are copied before the booking is awaited, so the rest
    // works without touching the screen, which may be closed by then.
    const std::optional<qint64> entryId = args_.fallbackWaitlistEntryId;
    auto removeEntry = services_.deleteWaitlistEntry;
    QCoro::Task<bool> booking =
        services_.bookSlot(this, vm->state().patient, *vm->state().prescription, *args_.fallbackPreSelectedStart,
                           args_.fallbackPreSelectedTherapistId, args_.fallbackPreSelectedDurationMinutes);
    const bool booked = co_await booking;
    // The waitlist entry goes only after a successful booking; otherwise the patient would lose
    // the place without having an appointment.
    if (booked && removeEntry) {
        QCoro::Task<void> removing = removeEntry(entryId);
        co_await removing;
    }
    (void)alive;
}

void PrescriptionDetailScreen::openScanner()
{
    // Determined when the scanner opens, before the scan can save anything, for the same reason as
    // in runSave.
    const bool fallbackNew = !viewModel().state().prescription && args_.showAppointmentsWithoutPrescriptionFallback;
    const LifeGuard::Token alive = alive_.token();
    showPrescriptionScannerDialog(
        this, services_.capture,
        [this, alive, fallbackNew](QByteArray image, QWidget* dialog, std::function<void()> close) -> QCoro::Task<void> {
            // The dialog expects a task in any case, so an expired screen gets one that ends at
            // once. This callback is not a coroutine itself: it passes on the task of processScan,
            // whose arguments live in that coroutine, so nothing depends on the captures here.
            if (!alive)
                return []() -> QCoro::Task<void> { co_return; }();
            return processScan(std::move(image), QPointer<QWidget>(dialog), std::move(close), fallbackNew);
        });
}

// Hands the image to the view model and ends in the same way as runSave. The dialog is passed as a
// QPointer because the user can close it while the image is being read.
QCoro::Task<void> PrescriptionDetailScreen::processScan(QByteArray image, QPointer<QWidget> dialog,
                                                        std::function<void()> close, bool fallbackNew)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> processing =
        viewModel().processPrescriptionImage(std::move(image), {.context = dialog, .close = std::move(close)});
    const bool saved = co_await processing;
    if (!alive)
        co_return;
    nextRender_.request();
    if (saved && fallbackNew) {
        QCoro::Task<void> continuing = continueToAppointmentAfterCreate();
        co_await continuing;
    }
}

// Replaces this page instead of opening the finder on top of it, so going back does not return to
// the form.
void PrescriptionDetailScreen::openFinderInstead()
{
    const PrescriptionDetailState& s = viewModel().state();
    // The first suggestion is confirmed automatically only when the route arguments carry waitlist
    // weeks, that is, when optional weeks were given at all.
    AddAppointmentFinderRoute route({.selectedPatient = std::make_shared<const PatientWithDetails>(s.patient),
                                     .preSelectedStart = args_.fallbackPreSelectedStart,
                                     .preSelectedTherapistId = args_.fallbackPreSelectedTherapistId,
                                     .initialAvailability = args_.fallbackInitialAvailability,
                                     .initialShowWeeks = args_.fallbackWaitlistWeeks,
                                     .autoConfirmFirstSuggestion = args_.fallbackWaitlistWeeks.has_value(),
                                     .waitlistEntryId = args_.fallbackWaitlistEntryId});
    if (services_.replace)
        services_.replace(this, std::move(route));
    else if (AppRouter* router = AppRouter::of(this))
        router->replace(std::move(route));
}

void PrescriptionDetailScreen::openPatient()
{
    // Set before the navigation, so the choice of tab 0 is in place by the time the patient page
    // opens.
    setPendingPatientTab(0);
    go(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(viewModel().state().patient)}));
}

// True means the key was used here. In edit mode Escape ends the editing and keeps the page open;
// otherwise false leaves the key to the general handling.
bool PrescriptionDetailScreen::onEscPressed(PrescriptionDetailViewModel& vm)
{
    if (!vm.state().prescriptionEditMode)
        return false;
    vm.cancelEditPrescription();
    return true;
}

void PrescriptionDetailScreen::go(PageRouteInfo route)
{
    if (services_.navigate)
        services_.navigate(this, std::move(route));
    else
        navigate(this, std::move(route));
}

// Asks through the supplied service or, failing that, through the standard dialog, so the actions
// below need not distinguish between the two.
QCoro::Task<bool> PrescriptionDetailScreen::ask(PrescriptionConfirmQuestion question)
{
    if (services_.ask)
        co_return co_await services_.ask(this, std::move(question));
    co_return co_await kitPrescriptionQuestion(QPointer<QWidget>(this), std::move(question));
}

// Checks in three stages before anything changes: open problems end the action, missing
// appointments and future ones each need a confirmation. Only the last line marks the prescription
// without asking.
QCoro::Task<void> PrescriptionDetailScreen::markAsBillableAction()
{
    const LifeGuard::Token alive = alive_.token();
    PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    if (!s.prescription)
        co_return;
    // The problems are collected instead of stopping at the first, so the user sees all of them in
    // one message.
    QStringList problems;
    if (std::any_of(s.appointments.begin(), s.appointments.end(),
                    [&](const AppointmentWithDetails& e) { return e.appointment.isPastPlanned(vm.clock()); }))
        problems << u"Bei mindestens einem Termin fehlt der Status."_s;
    if (std::any_of(s.appointments.begin(), s.appointments.end(),
                    [&](const AppointmentWithDetails& e) { return appointmentReportMissing(e.appointment, vm.clock()); }))
        problems << u"Bei mindestens einem Termin fehlt der Bericht."_s;
    const Patient& patient = s.patient.patient;
    // An absent value and one made only of spaces are treated alike. Street, postal code and city
    // must all be filled.
    const auto blank = [](const std::optional<QString>& text) { return text.value_or(QString()).trimmed().isEmpty(); };
    if (blank(patient.street) || blank(patient.zip) || blank(patient.city))
        problems << u"Die Adresse des Patienten ist unvollständig."_s;
    if (!problems.isEmpty()) {
        QStringList lines{u"Bitte korrigiere zuerst folgende Punkte:"_s};
        for (const QString& problem : problems)
            lines << u"•  "_s + problem;
        // Named first: a braced temporary inside co_await is destroyed too early by this compiler.
        PrescriptionConfirmQuestion question{.title = u"Abrechnen noch nicht möglich"_s,
                                             .message = lines.join(u'\n'),
                                             .confirmLabel = u"Verstanden"_s,
                                             .cancelLabel = QString()};
        co_await ask(std::move(question));
        co_return;
    }
    // Counted before any question appears, so the number in the text and the choice made after the
    // answer rest on the same value.
    const qint64 future = qint64(vm.futureCancelableAppointments().size());
    const qint64 planned = qint64(s.appointments.size());
    const qint64 prescribed = s.prescription->prescription.numberOfAppointments.value_or(0);
    // With 4 of 6 appointments planned and 2 of them in the future, the text names both facts in a
    // single question. A prescribed number of 0 or none skips this stage.
    if (prescribed > 0 && planned < prescribed) {
        QString message = u"Es wurden erst "_s + QString::number(planned) + u" von "_s + QString::number(prescribed)
                          + u" Terminen angelegt. Wenn du das Rezept jetzt als abrechenbar setzt, wird es trotz "
                            u"fehlender Termine abgerechnet."_s;
        if (future > 0)
            message += u" Die "_s + QString::number(future) + u" zukünftigen Termine werden abgesagt."_s;
        PrescriptionConfirmQuestion question{.title = u"Rezept noch nicht vollständig"_s,
                                             .message = message,
                                             .confirmLabel = u"Trotzdem setzen"_s,
                                             .cancelLabel = u"Abbrechen"_s,
                                             .width = 380};
        const bool confirmed = co_await ask(std::move(question));
        // The token is tested together with the answer, because the screen may have closed while
        // the question was open; nothing is changed then.
        if (!confirmed || !alive)
            co_return;
        // Both ways mark the prescription as billable; the first also cancels the future
        // appointments that the question announced.
        if (future > 0)
            co_await viewModel().cancelFutureAndMarkAsBillable();
        else
            co_await viewModel().markAsBillable();
        co_return;
    }
    // Reached when enough appointments exist, or no number is prescribed, but some still lie
    // ahead. Marking cancels them, so this needs its own consent.
    if (future > 0) {
        PrescriptionConfirmQuestion question{
            .title = u"Als abrechenbar setzen"_s,
            .message = u"Es gibt "_s + QString::number(future)
                       + u" zukünftige Termine zu diesem Rezept. Diese werden abgesagt und das Rezept wird als "
                         u"abrechenbar gesetzt."_s,
            .confirmLabel = u"Ja, absagen und setzen"_s,
            .cancelLabel = u"Abbrechen"_s,
            .width = 380};
        const bool confirmed = co_await ask(std::move(question));
        if (confirmed && alive)
            co_await viewModel().cancelFutureAndMarkAsBillable();
        co_return;
    }
    co_await vm.markAsBillable();
}

// The number is used only for the question. cancelAllFutureAppointments gets no list and works
// from the view model's own state when it is called.
QCoro::Task<void> PrescriptionDetailScreen::cancelAppointmentsAction()
{
    const LifeGuard::Token alive = alive_.token();
    const qint64 future = qint64(viewModel().futureCancelableAppointments().size());
    PrescriptionConfirmQuestion question{.title = u"Termine absagen"_s,
                                         .message = u"Möchtest du wirklich alle "_s + QString::number(future)
                                                    + u" zukünftigen Termine dieses Rezepts absagen?"_s,
                                         .confirmLabel = u"Ja, absagen"_s,
                                         .cancelLabel = u"Abbrechen"_s,
                                         .width = 380};
    const bool confirmed = co_await ask(std::move(question));
    if (confirmed && alive)
        co_await viewModel().cancelAllFutureAppointments();
}
