/*
 * Builds the page that finds and books appointments: banner, availability field, one control bar
 * per plan, pairing row, calendar and bottom buttons. The view model owns the state. Controls call
 * into it, its changed signal requests a later render(), and render() reads the state again and
 * pushes it into the widgets. Dialogs are awaited in coroutines, which check a life token before
 * they touch the screen again. Leaving runs through mayLeave(), which asks first while confirmed
 * slots would be lost, and closing_ switches that question off once leaving is decided. Prompts
 * and navigation can be injected, and defaults fill the gaps.
 */
#include "app/ui/office/screens/appointments/planner/add_appointment_finder_screen.h"

#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/appointment_type.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/appointments/planner/finder_drop_zones.h"
#include "app/ui/office/screens/appointments/planner/finder_plan_control_bar.h"
#include "app/ui/office/screens/appointments/planner/multi_week_view.h"
#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"
#include "app/ui/office/screens/appointments/planner/skipped_prescription_banner.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCreateSymbol{0xE145};
constexpr Symbol kTakeOverSymbol{0xE877};
constexpr Symbol kDeleteSymbol{0xE872};

// The availability field in a pill whose border runs through three colours while the planner searches.
class AvailabilityPill final : public QWidget {
public:
    // The animation runs from 0 to 1 in 3 seconds and loops without end once started. Each tick
    // stores the phase and asks for a repaint, so after 1.5 seconds the border stands half a turn
    // on.
    explicit AvailabilityPill(QWidget* field)
    {
        setObjectName(u"AvailabilityPill"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16 + 4, 8 + 4, 16 + 4, 8 + 4);
        layout->addWidget(field);
        cycle_.setStartValue(0.0);
        cycle_.setEndValue(1.0);
        cycle_.setDuration(3000);
        cycle_.setLoopCount(-1);
        QObject::connect(&cycle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            phase_ = value.toDouble();
            update();
        });
    }
    // render() calls this on each pass with the loading state, so an unchanged value returns
    // early. The final update() matters when stopping: no further tick would come to wipe the
    // coloured border away.
    void setRunning(bool running)
    {
        if (running == running_)
            return;
        running_ = running;
        if (running)
            cycle_.start();
        else
            cycle_.stop();
        update();
    }
    bool running() const { return running_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 is half the pen width of 4, so the border, which is drawn centred on the
        // path, spans 0 to 4 pixels from the edge and is not clipped.
        const QRectF outer = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPainterPath path;
        path.addRoundedRect(outer, 32, 32);
        painter.fillPath(path, ThemeHelpers::primaryContainer());
        if (!running_)
            return;
        // Conical angles count counter-clockwise, so the negative sign turns the colours
        // clockwise: phase 0.25 gives -90 degrees. Phases 0 and 1 differ by a full turn and look
        // the same, so the loop has no jump.
        QConicalGradient gradient(outer.center(), -360.0 * phase_);
        const QColor a(24, 101, 132), b(98, 111, 166), c(207, 116, 158);
        gradient.setColorAt(0.0, a);
        gradient.setColorAt(1.0 / 3, b);
        gradient.setColorAt(2.0 / 3, c);
        // The last stop repeats the first colour; otherwise a hard edge would show where the
        // gradient closes.
        gradient.setColorAt(1.0, a);
        painter.setPen(QPen(QBrush(gradient), 4));
        painter.drawPath(path);
    }

private:
    QVariantAnimation cycle_;
    // Position within the turn, 0 to 1. It keeps its last value when the cycle stops.
    double phase_ = 0;
    bool running_ = false;
};

// Lies over the calendar until a therapist is chosen: the secondary colour over the blurred calendar and
// the request at the top; it takes every click.
class CalendarCover final : public QWidget {
public:
    explicit CalendarCover(QWidget* parent) : QWidget(parent)
    {
        setObjectName(u"PlannerCalendarCover"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 32, 32, 0);
        auto* title = new TextTitleLarge(u"Wähle einen Therapeuten aus, um mit der Terminauswahl zu beginnen."_s,
                                         {.textAlign = Qt::AlignHCenter});
        layout->addWidget(title, 0, Qt::AlignHCenter | Qt::AlignTop);
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor layer = ThemeHelpers::secondaryColor();
        // 200 of 255 leaves the layer partly transparent, so the blurred calendar still shows
        // through.
        layer.setAlpha(200);
        painter.fillRect(rect(), layer);
    }
    // An ignored mouse event would travel on to the parent widget, so press and release are both
    // accepted here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// Darkens the whole screen and shows a spinner while appointments are being created. It takes
// mouse presses, so the controls below can't be clicked in the meantime.
class BusyLayer final : public QWidget {
public:
    explicit BusyLayer(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new CircularProgressIndicator(Qt::white, 40, 3), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Black at 54 percent: 0.54 * 255 is 137.7, cut to an alpha of 137.
        painter.fillRect(rect(), QColor(0, 0, 0, int(0.54 * 255)));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// Default for the takeOverSuggestions prompt. A dialog closed without an answer yields no value
// and counts as a refusal.
QCoro::Task<bool> askTakeOver(QWidget* context, qsizetype pending)
{
    DialogAlert::Options options;
    options.title = u"Vorschläge übernehmen?"_s;
    options.message = planner_texts::takeOverQuestion(pending);
    options.maxWidth = 380;
    options.primaryLabel = u"Übernehmen & erstellen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    co_return answer.value_or(false);
}

// Default for the openSuggestions prompt, with three ways out. The extra button gives
// selectedOnly, the primary one takeAll, a false answer cancel, and a dialog without an answer
// gives no value. handleCreate() treats the last two alike.
QCoro::Task<std::optional<AddAppointmentFinderScreen::SuggestionChoice>> askOpenSuggestions(QWidget* context, qsizetype selected,
                                                                                          qsizetype pending)
{
    using Choice = AddAppointmentFinderScreen::SuggestionChoice;
    // Shared between this coroutine and the button callback, because the options that hold the
    // callback are moved into the dialog.
    auto onlySelected = std::make_shared<bool>(false);
    DialogAlert::Options options;
    options.title = u"Offene Vorschläge"_s;
    options.message = planner_texts::openSuggestionsQuestion(selected, pending);
    options.primaryLabel = u"Vorschläge übernehmen & alle erstellen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.extraLabel = u"Nur ausgewählte erstellen"_s;
    options.onExtra = [onlySelected] { *onlySelected = true; };
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    // The flag is checked before the answer, because the dialog's result alone can't tell the
    // extra button from the others.
    if (*onlySelected)
        co_return Choice::selectedOnly;
    if (!answer)
        co_return std::nullopt;
    co_return *answer ? Choice::takeAll : Choice::cancel;
}

QCoro::Task<bool> askDeleteWaitlist(QWidget* context, QString message)
{
    DialogAlert::Options options;
    options.title = u"Warteeintrag löschen?"_s;
    options.message = std::move(message);
    options.maxWidth = 380;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    co_return answer.value_or(false);
}

QCoro::Task<bool> askDiscard(QWidget* context)
{
    const std::optional<bool> answer = co_await DialogDiscardChanges::show(context);
    co_return answer.value_or(false);
}

// Chooses the treatments a bar offers. The plan's own prescription goes before the selected one,
// and its therapy type filters the list. With neither, a treatment stays if filtering it alone for
// sporttherapie leaves nothing, so what belongs to that type is dropped.
std::vector<Treatment> offeredTreatments(const std::vector<Treatment>& all, const std::optional<PrescriptionWithDetails>& own,
                                         const std::optional<PrescriptionWithDetails>& selected)
{
    const QList<Treatment> list(all.begin(), all.end());
    QList<Treatment> offered;
    if (own || selected) {
        const PrescriptionWithDetails& prescription = own ? *own : *selected;
        offered = treatmentsForTherapyType(list, appointmentTypeFromValue(prescription.prescription.therapyType));
    } else {
        for (const Treatment& treatment : list) {
            if (treatmentsForTherapyType({treatment}, AppointmentType::sporttherapie).isEmpty())
                offered.append(treatment);
        }
    }
    return std::vector<Treatment>(offered.begin(), offered.end());
}

} // namespace

// Fills missing prompts and navigation first, then builds the widgets from top to bottom, connects
// the view model and renders once. Calendar, cover and drop zones are children of calendarArea_
// without a layout, so placeOverlays() has to give them their geometry.
AddAppointmentFinderScreen::AddAppointmentFinderScreen(std::shared_ptr<AddAppointmentViewModel> viewModel, Options options,
                                                       Dependencies dependencies, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), options_(options), dependencies_(std::move(dependencies))
{
    setObjectName(u"AddAppointmentFinderScreen"_s);
    viewModel_->setDialogParent(this);
    Prompts& prompts = dependencies_.prompts;
    // Only empty entries get a default, so a prompt or navigation function handed in by the caller
    // stays in force.
    if (!prompts.takeOverSuggestions)
        prompts.takeOverSuggestions = &askTakeOver;
    if (!prompts.openSuggestions)
        prompts.openSuggestions = &askOpenSuggestions;
    if (!prompts.deleteWaitlistEntry)
        prompts.deleteWaitlistEntry = &askDeleteWaitlist;
    if (!prompts.discardChanges)
        prompts.discardChanges = &askDiscard;
    Navigation& navigation = dependencies_.navigation;
    if (!navigation.stackNames)
        navigation.stackNames = [this] { return routerOf(this).stackNames(); };
    if (!navigation.popUntil)
        navigation.popUntil = [this](const QString& name) {
            routerOf(this).popUntil([name](const PageRouteInfo& route) { return route.name == name; });
        };
    if (!navigation.popToRoot)
        navigation.popToRoot = [this] { routerOf(this).popUntilRoot(); };
    if (!navigation.pop)
        navigation.pop = [this] { routerOf(this).pop(); };

    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new SkippedPrescriptionBanner([this] {
        viewModel_->dismissBanner();
        // Rendering waits for the next turn of the event loop, so the banner is not changed while
        // its own callback still runs. With this as context the timer is dropped if the screen is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { render(); });
    });
    column->addWidget(banner_);
    column->addSpacing(8);

    // The field edits the view model's own text controller, so typed text is already there before
    // it is submitted. takeOverBlock() relies on that to notice text that has led to no slots.
    availability_ = new FieldText({.label = u"Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"_s,
                                   .controller = viewModel_->availabilityText(),
                                   .onSubmitted = [this](const QString&) { viewModel_->submitAvailability(); }});
    pill_ = new AvailabilityPill(availability_);
    column->addWidget(pill_);
    column->addSpacing(8);

    auto* bars = new QWidget;
    barsLayout_ = new QVBoxLayout(bars);
    barsLayout_->setContentsMargins(0, 0, 0, 0);
    barsLayout_->setSpacing(8);
    column->addWidget(bars);

    pairing_ = new QWidget;
    pairing_->setObjectName(u"PlannerPairingRow"_s);
    auto* pairRow = new QHBoxLayout(pairing_);
    pairRow->setContentsMargins(8, 8, 8, 8);
    pairingCheck_ = new CheckboxDefault(true, [this](bool value) { viewModel_->setPairAppointments(value); });
    pairingCheck_->setColors(ThemeHelpers::primaryColor(), ThemeHelpers::onPrimary());
    pairRow->addWidget(pairingCheck_);
    auto* pairLabel = new TextBodyMedium(u"Termine hintereinander"_s, {.color = ThemeHelpers::onPrimary()});
    // Lets a click on the row beside the checkbox toggle the value too; eventFilter() handles it.
    pairing_->installEventFilter(this);
    pairRow->addWidget(pairLabel);
    pairRow->addStretch(1);
    column->addWidget(pairing_);
    column->addSpacing(8);

    calendarArea_ = new QWidget;
    calendarArea_->setObjectName(u"PlannerCalendarArea"_s);
    column->addWidget(calendarArea_, 1);
    const AddAppointmentState& state = viewModel_->state();
    // These inputs are just enough to construct the calendar. Hours, therapists, callbacks and the
    // drag follow in renderCalendar(), which the first render() reaches at the end of this
    // constructor.
    MultiWeekView::Inputs inputs;
    inputs.store = &viewModel_->eventStore();
    inputs.weekCount = state.showWeeks;
    inputs.clock = dependencies_.clock;
    calendar_ = new MultiWeekView(std::move(inputs), calendarArea_);
    cover_ = new CalendarCover(calendarArea_);
    // Works on the same drag_ as the calendar. The callback it is given takes the range out of the
    // confirmed slots.
    dropZones_ = new FinderDropZones(drag_, [this](const DateTimeRange& range) { viewModel_->removeFromConfirmed(range); },
                                     calendarArea_);
    padding_.setDuration(250);
    padding_.setEasingCurve(plannerSlideCurve());
    // topPadding_ follows the animation, and the overlays are placed anew on each step, so the
    // calendar slides instead of jumping.
    connect(&padding_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        topPadding_ = value.toDouble();
        placeOverlays();
    });
    // While something is dragged the calendar moves down by 64 pixels. The slide starts at the
    // current padding, not at an end point: a drag that ends when the padding is at 40 runs from
    // 40 back to 0 without a jump.
    dragListening_ = drag_.isDragging.addListener([this] {
        padding_.stop();
        padding_.setStartValue(topPadding_);
        padding_.setEndValue(drag_.isDragging.value() ? 64.0 : 0.0);
        padding_.start();
    });

    DetailScreen::Options frame;
    frame.scrollable = false;
    // The back button pops at once if mayLeave() agrees. If not, the question is already open and
    // askBeforeLeaving() does the pop after a yes.
    frame.onBack = [this] {
        if (mayLeave())
            dependencies_.navigation.pop();
    };
    frame_ = new DetailScreen(u"add_appointment_finder"_s, planner_texts::pageTitle(state.selectedPatient, state.selectedPrescription),
                              body_, std::move(frame));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // A child of the screen itself and not of body_, so that it also covers the frame with its
    // title and bottom bar.
    busy_ = new BusyLayer(this);
    busy_->hide();

    // Rendered after the change, never inside it: a control's callback that changed the state is not
    // replaced while it runs.
    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    // The first pass runs directly, as no change has been signalled yet and the bars and buttons
    // do not exist before it.
    render();
}

// The order matters: expire the tokens so that waiting coroutines stop, cancel the drag, delete
// the child widgets, and dispose the view model last, because callbacks in those widgets refer to
// it.
AddAppointmentFinderScreen::~AddAppointmentFinderScreen()
{
    life_.expire();
    drag_.cancel();
    // The calendar's columns and the drop zones leave the drag as they go, so they go while it still lives
    // (QWidget would delete them only after the members).
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // QPointer guards against a child that goes away while another one is deleted: its entry turns
    // null, and deleting null does nothing.
    for (const QPointer<QWidget>& child : QList<QPointer<QWidget>>(children.begin(), children.end()))
        delete child.data();
    viewModel_->dispose();
}

QString AddAppointmentFinderScreen::title() const
{
    return title_;
}

bool AddAppointmentFinderScreen::isAvailabilityBorderRunning() const
{
    // The cast holds because the constructor puts nothing but an AvailabilityPill into pill_.
    return static_cast<const AvailabilityPill*>(pill_)->running();
}

// Brings all widgets in line with the current state. It may run as often as needed: title, border,
// blur and bottom buttons compare with what is already shown and skip an unchanged value.
void AddAppointmentFinderScreen::render()
{
    const AddAppointmentState& state = viewModel_->state();
    const QString title = planner_texts::pageTitle(state.selectedPatient, state.selectedPrescription);
    if (title != title_) {
        title_ = title;
        frame_->setTitle(title);
    }

    // The banner needs a prescription with a count above 0. That condition also guarantees that
    // numberOfAppointments holds a value where .total dereferences it below.
    const bool bannerShown = options_.prescriptionStepSkipped && state.selectedPrescription
                             && state.selectedPrescription->prescription.numberOfAppointments.value_or(0) > 0
                             && !viewModel_->bannerDismissed();
    banner_->setVisible(bannerShown);
    if (bannerShown) {
        std::vector<PrescriptionWithDetails> planPrescriptions;
        for (const FinderPlan& plan : state.plans)
            planPrescriptions.push_back(plan.prescription);
        banner_->setValues({.prescriptionDate = state.selectedPrescription->prescription.date,
                            .open = planner_texts::openCount(*state.selectedPrescription),
                            .total = *state.selectedPrescription->prescription.numberOfAppointments,
                            .planPrescriptions = planPrescriptions,
                            .prescriptionJustCreated = options_.prescriptionJustCreated});
    }
    static_cast<AvailabilityPill*>(pill_)->setRunning(state.loading);
    renderBars(state);
    // Pairing puts appointments of different plans one after the other, so the row makes sense
    // from two plans on.
    pairing_->setVisible(state.plans.size() >= 2);
    pairingCheck_->setValue(state.pairAppointments);
    renderCalendar(state);
    renderActions(state);
    busy_->setVisible(viewModel_->isCreating());
    if (busy_->isVisible())
        busy_->raise();
    // Tried again on each pass, because the hook is not installed while the screen is invisible.
    installPopHook();
}

// Keeps one bar per plan, and one bar even without plans. Existing bars are reused and refilled,
// so going from three plans to one deletes the last two bars and gives the first new content.
void AddAppointmentFinderScreen::renderBars(const AddAppointmentState& state)
{
    const int count = std::max<int>(1, int(state.plans.size()));
    while (bars_.size() > count)
        delete bars_.takeLast();
    while (bars_.size() < count) {
        auto* bar = new FinderPlanControlBar;
        barsLayout_->addWidget(bar);
        bars_.append(bar);
    }
    const QList<int> options = planner_texts::durationOptions(state.slotLength, state.selectedDuration);
    const bool several = state.plans.size() >= 2;
    // The callbacks below hold a plain reference to the view model. It stays valid because the
    // destructor deletes the bars before the viewModel_ member is released.
    AddAppointmentViewModel& vm = *viewModel_;
    for (int index = 0; index < count; ++index) {
        FinderPlanControlBar::Values values;
        FinderPlanControlBar::Callbacks callbacks;
        values.showTherapistPicker = !vm.isSingleTherapistPractice();
        // Without plans the single bar shows and edits the selection in the state directly, so no
        // plan has to be activated first.
        if (state.plans.empty()) {
            values.active = true;
            values.offeredTherapists = state.therapists;
            values.chosenTherapists = state.selectedTherapists;
            values.frequency = state.selectedFrequency;
            values.amount = state.selectedAmount;
            values.duration = state.selectedDuration;
            values.chosenTreatments = state.selectedTreatments;
            values.offeredTreatments = offeredTreatments(state.treatments, std::nullopt, state.selectedPrescription);
            values.durationOptions = options;
            callbacks.onTherapistToggled = [&vm](const Therapist& therapist, bool on) { vm.toggleTherapist(therapist, on); };
            callbacks.onFrequency = [&vm](AppointmentFrequency frequency) { vm.selectFrequency(frequency); };
            callbacks.onTreatmentToggled = [&vm](const Treatment& treatment, bool on) { vm.selectTreatment(treatment, on); };
            callbacks.onDuration = [&vm](int minutes) { vm.selectDuration(minutes); };
            callbacks.onAmount = [&vm](AppointmentsAmount amount) { vm.selectAmount(amount); };
        } else {
            const FinderPlan& plan = state.plans[std::size_t(index)];
            // The active plan's current values live in the state's selected fields, those of the
            // other plans in the plan itself. Reading plan.selectedDuration for the active bar
            // could therefore show an outdated value.
            const bool active = index == state.activePlanIndex;
            // Captured by value together with the index, because the plans may have changed or
            // moved by the time a callback runs.
            const std::optional<qint64> id = plan.prescription.prescription.id;
            values.prescription = plan.prescription;
            values.active = active;
            values.alternatives = vm.alternativePrescriptionsFor(plan);
            values.offeredTherapists = active ? state.therapists : vm.selectableTherapistsFor(plan);
            values.chosenTherapists = active ? state.selectedTherapists : plan.selectedTherapists;
            values.frequency = active ? state.selectedFrequency : plan.selectedFrequency;
            values.amount = active ? state.selectedAmount : plan.selectedAmount;
            values.duration = active ? state.selectedDuration : plan.selectedDuration;
            values.chosenTreatments = active ? state.selectedTreatments : plan.selectedTreatments;
            values.offeredTreatments = offeredTreatments(state.treatments, plan.prescription, state.selectedPrescription);
            // The options were worked out for the state's selected duration. A bar that isn't
            // active passes them through withPlanDuration together with its own plan's duration.
            values.durationOptions = active ? options : planner_texts::withPlanDuration(options, plan.selectedDuration);
            // The select and toggle calls of the view model carry no plan index. An edit on any
            // bar must therefore make its plan the active one first, or it would land in another
            // plan.
            const auto activateFirst = [&vm, index, id] { vm.activatePlan(index, id); };
            // Activating and moving need at least two plans. Of three bars the first can only move
            // down, the middle one both ways and the last only up; the missing callbacks stay
            // empty.
            if (several) {
                callbacks.onActivate = activateFirst;
                if (index > 0)
                    callbacks.onMoveUp = [&vm, index, id] { vm.movePlan(index, -1, id); };
                if (index < count - 1)
                    callbacks.onMoveDown = [&vm, index, id] { vm.movePlan(index, 1, id); };
            }
            callbacks.onSwitch = [&vm, index, id](const PrescriptionWithDetails& chosen) {
                vm.switchPlanPrescription(index, chosen, id);
            };
            callbacks.onTherapistToggled = [&vm, activateFirst](const Therapist& therapist, bool on) {
                activateFirst();
                vm.toggleTherapist(therapist, on);
            };
            callbacks.onFrequency = [&vm, activateFirst](AppointmentFrequency frequency) {
                activateFirst();
                vm.selectFrequency(frequency);
            };
            callbacks.onTreatmentToggled = [&vm, activateFirst](const Treatment& treatment, bool on) {
                activateFirst();
                vm.selectTreatment(treatment, on);
            };
            callbacks.onDuration = [&vm, activateFirst](int minutes) {
                activateFirst();
                vm.selectDuration(minutes);
            };
            callbacks.onAmount = [&vm, activateFirst](AppointmentsAmount amount) {
                activateFirst();
                vm.selectAmount(amount);
            };
        }
        bars_[index]->setContent(std::move(values), std::move(callbacks));
    }
}

// Hands the calendar a complete new set of inputs on each pass, then sets cover and blur. An input
// left out here falls back to its default instead of keeping its earlier value.
void AddAppointmentFinderScreen::renderCalendar(const AddAppointmentState& state)
{
    AddAppointmentViewModel& vm = *viewModel_;
    MultiWeekView::Inputs inputs;
    inputs.weekCount = state.showWeeks;
    inputs.store = &vm.eventStore();
    inputs.startHour = state.openingHour;
    inputs.endHour = state.closingHour;
    inputs.selectedTherapist = state.selectedTherapist;
    inputs.selectedTherapists = state.selectedTherapists;
    inputs.allTherapists = vm.allTherapists();
    // Until a duration is chosen the calendar works with 60 minutes.
    inputs.durationMinutes = state.selectedDuration.value_or(60);
    inputs.slotLength = state.slotLength;
    inputs.showWeekends = vm.showWeekends();
    // Without this option the callback stays empty.
    if (options_.canLoadMoreWeeks)
        inputs.onLoadMore = [&vm] { vm.loadMoreWeeks(); };
    inputs.onSlotTap = [&vm](const DateTimeRange& range, std::optional<qint64> prescriptionId) {
        vm.addToConfirmed(range, prescriptionId);
    };
    inputs.columnPlans = vm.columnPlans();
    inputs.onRemoveConfirmed = [&vm](const DateTimeRange& range) { vm.removeFromConfirmed(range); };
    inputs.onRescheduleConfirmed = [&vm](const DateTimeRange& from, const DateTimeRange& to) {
        vm.rescheduleConfirmed(from, to);
    };
    inputs.officeZip = vm.officeZip();
    inputs.schedulingMode = vm.schedulingMode();
    inputs.holidays = dependencies_.holidays.get();
    // The toast service is optional; without it a refusal is not reported.
    inputs.onRefused = [this](const QString& message) {
        if (dependencies_.toasts)
            dependencies_.toasts->logBlocked(this, message);
    };
    inputs.drag = &drag_;
    inputs.clock = dependencies_.clock;
    calendar_->setInputs(std::move(inputs));

    // Cover and blur stay until a therapist is selected. The check for an existing effect keeps
    // repeated passes from creating a new blur, and setting null makes the widget delete the old
    // one.
    const bool covered = !state.selectedTherapist;
    cover_->setVisible(covered);
    if (covered && !calendar_->graphicsEffect()) {
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(10);
        calendar_->setGraphicsEffect(blur);
    } else if (!covered && calendar_->graphicsEffect()) {
        calendar_->setGraphicsEffect(nullptr);
    }
    placeOverlays();
}

// Collects the facts from which the hint on a disabled "Vorschläge übernehmen" is made.
planner_texts::TakeOverBlock AddAppointmentFinderScreen::takeOverBlock(const AddAppointmentState& state, bool creating) const
{
    // Spaces alone don't count as typed text. Typed text with no available slots is reported as
    // unread.
    const bool typed = !viewModel_->availabilityController().text().trimmed().isEmpty();
    // Without a chosen amount this is 0. Open is wanted minus confirmed: 6 wanted and 4 confirmed
    // leave 2, while no amount and 1 confirmed give -1, so the value can be negative.
    const qint64 wanted = state.selectedAmount ? qint64(count(*state.selectedAmount)) : 0;
    return {.creating = creating,
            .hasTherapist = !state.selectedTherapists.empty(),
            .availabilityUnread = typed && (!state.availableSlots || state.availableSlots->isEmpty()),
            .open = wanted - qint64(state.confirmedSlots.size())};
}

// Works out the labels and state of both bottom buttons and replaces them only if something
// visible changed. With a waitlist entry the secondary button deletes that entry instead of taking
// over suggestions.
void AddAppointmentFinderScreen::renderActions(const AddAppointmentState& state)
{
    const bool creating = viewModel_->isCreating();
    const bool hasSuggestions = !state.suggestions.isEmpty() || !state.pairedSuggestions.empty();
    primaryLabel_ = planner_texts::primaryActionLabel(creating, state.confirmedSlots.size(), hasSuggestions);
    const bool waitlist = viewModel_->waitlistEntryId().has_value();
    secondaryLabel_ = waitlist ? u"Warteeintrag löschen"_s : u"Vorschläge übernehmen"_s;
    secondaryEnabled_ = !creating && (waitlist || hasSuggestions);
    const QString hint = secondaryEnabled_ ? QString() : planner_texts::takeOverDisabledHint(takeOverBlock(state, creating));
    // Joins all that the buttons show into one key. The handlers need no place in it, since they
    // read the view model's state when pressed. A new visible property must be added here, or its
    // change would not reach the bar.
    const QString key = primaryLabel_ + u'|' + secondaryLabel_ + (secondaryEnabled_ ? u"1"_s : u"0"_s) + hint;
    if (key == actionsKey_)
        return;
    actionsKey_ = key;
    BarButton primary{primaryLabel_, {}, kCreateSymbol, {}};
    // While a creation runs the button is built without a handler, so that pressing it doesn't
    // start a second one.
    if (!creating)
        primary.onPressed = [this] { handleCreate(); };
    BarButton secondary{secondaryLabel_, {}, waitlist ? kDeleteSymbol : kTakeOverSymbol, {}};
    if (secondaryEnabled_) {
        if (waitlist)
            secondary.onPressed = [this] { deleteWaitlistEntry(); };
        else
            secondary.onPressed = [this] { viewModel_->confirmAll(); };
    } else {
        secondary.disabledHint = hint;
    }
    frame_->bottomBar()->setButtons(std::move(secondary), {}, {}, {}, std::move(primary));
}

void AddAppointmentFinderScreen::placeOverlays()
{
    const QRect area = calendarArea_->rect();
    // The calendar gives up at the bottom what it is pushed down at the top: with an area 600 high
    // and a padding of 64 it starts at 64 and is 536 high. The lower bound of 0 covers an area
    // smaller than the padding.
    calendar_->setGeometry(0, int(topPadding_), area.width(), std::max(0, area.height() - int(topPadding_)));
    cover_->setGeometry(area);
    cover_->raise();
    dropZones_->placeOver(area);
    // Raised after the cover, so the drop zones end up on top of cover and calendar.
    dropZones_->raise();
    busy_->setGeometry(rect());
}

void AddAppointmentFinderScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    // The nested layouts may give calendarArea_ its new size only after this event, so the
    // overlays are placed once more in the next turn of the event loop.
    QTimer::singleShot(0, this, [this] { placeOverlays(); });
}

void AddAppointmentFinderScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeOverlays();
    // The first render() ran in the constructor, where the screen was still invisible and the hook
    // could not be installed.
    installPopHook();
}

// A release on the pairing row flips the value in the view model, and the checkbox follows with
// the next render(). Returning true ends the handling of that event here.
bool AddAppointmentFinderScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pairing_ && event->type() == QEvent::MouseButtonRelease) {
        viewModel_->setPairAppointments(!viewModel_->state().pairAppointments);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Registers mayLeave() with the router, so a pop from outside this screen is subject to the same
// question as the back button.
void AddAppointmentFinderScreen::installPopHook()
{
    if (popHookInstalled_ || !isVisible())
        return;
    try {
        routerOf(this).setPopHook(this, [this] { return mayLeave(); });
        popHookInstalled_ = true;
    } catch (...) {
        // Outside a router (the screen alone in a test window) nobody pops it.
        popHookInstalled_ = true;
    }
}

// Agrees at once if leaving is already decided, nothing is confirmed or a creation is running.
// Otherwise it opens the question and returns false without waiting; a yes leaves later through
// askBeforeLeaving(). Mere suggestions don't hold the user back.
bool AddAppointmentFinderScreen::mayLeave()
{
    if (closing_ || viewModel_->state().confirmedSlots.empty() || viewModel_->isCreating())
        return true;
    askBeforeLeaving();
    return false;
}

QCoro::Task<void> AddAppointmentFinderScreen::askBeforeLeaving()
{
    // Taken before the wait, since the screen can be destroyed while the dialog is open. After
    // that no member may be touched, so the token is checked first.
    const LifeGuard::Token alive = life_.token();
    const bool discard = co_await dependencies_.prompts.discardChanges(this);
    if (!alive || !discard)
        co_return;
    // Must be set before the pop: the pop hook calls mayLeave() again, which would otherwise find
    // the confirmed slots and ask a second time.
    closing_ = true;
    dependencies_.navigation.pop();
}

// Settles what is to be created, then creates it and leaves. With nothing selected and nothing
// suggested it shows a toast; with suggestions alone it asks to take them over; with both it asks
// which to create. Confirmed slots without open suggestions go straight to creation.
QCoro::Task<void> AddAppointmentFinderScreen::handleCreate()
{
    const LifeGuard::Token alive = life_.token();
    const AddAppointmentState& state = viewModel_->state();
    const qsizetype selected = qsizetype(state.confirmedSlots.size());
    // Single and paired suggestions are added up, so 3 and 2 give 5. Without a selected therapist
    // they count as 0, because the calendar is then covered.
    const qsizetype pending =
        state.selectedTherapist ? state.suggestions.size() + qsizetype(state.pairedSuggestions.size()) : 0;
    if (selected == 0 && pending == 0) {
        if (dependencies_.toasts)
            dependencies_.toasts->logInfo(this, u"Wähle Termine aus oder klicke auf Vorschläge übernehmen"_s);
        co_return;
    }
    if (selected == 0) {
        const bool takeOver = co_await dependencies_.prompts.takeOverSuggestions(this, pending);
        if (!alive || !takeOver)
            co_return;
        viewModel_->confirmAll(true);
    } else if (pending > 0) {
        const std::optional<SuggestionChoice> choice = co_await dependencies_.prompts.openSuggestions(this, selected, pending);
        if (!alive || !choice || *choice == SuggestionChoice::cancel)
            co_return;
        // For selectedOnly nothing is confirmed here, and creation goes ahead with the slots
        // selected before.
        if (*choice == SuggestionChoice::takeAll)
            viewModel_->confirmAll(true);
    }
    const bool created = co_await viewModel_->createAppointments();
    // If creation did not succeed the screen stays open.
    if (!alive || !created)
        co_return;
    leaveAfterCreation();
}

// Returns to the nearest fitting page below. The prescription goes before the patient, so with
// both on the stack the prescription page wins; with neither it goes back to the root.
void AddAppointmentFinderScreen::leaveAfterCreation()
{
    // The confirmed slots may still be in the state, so this keeps mayLeave() from asking about
    // them.
    closing_ = true;
    const QStringList names = dependencies_.navigation.stackNames();
    if (names.contains(u"PrescriptionDetailRoute"_s))
        dependencies_.navigation.popUntil(u"PrescriptionDetailRoute"_s);
    else if (names.contains(u"PatientDetailRoute"_s))
        dependencies_.navigation.popUntil(u"PatientDetailRoute"_s);
    else
        dependencies_.navigation.popToRoot();
}

// Asks, deletes and closes the page. A refusal or a failed deletion leaves the screen open, and
// the token is checked after each of the two waits.
QCoro::Task<void> AddAppointmentFinderScreen::deleteWaitlistEntry()
{
    const LifeGuard::Token alive = life_.token();
    const bool confirmed =
        co_await dependencies_.prompts.deleteWaitlistEntry(this, planner_texts::waitlistDeleteQuestion(viewModel_->state().selectedPatient));
    if (!alive || !confirmed)
        co_return;
    const bool deleted = co_await viewModel_->deleteWaitlistEntry();
    if (!alive || !deleted)
        co_return;
    closing_ = true;
    QPointer<AddAppointmentFinderScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // pop() names no page, so it is sent only if this screen is still visible a turn later.
        // Otherwise it could close a different page.
        if (self && self->isVisible())
            self->dependencies_.navigation.pop();
    });
}
