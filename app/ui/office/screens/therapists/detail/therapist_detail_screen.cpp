/*
 * Shows a therapist as tabbed pages, or a short form for a new one, and turns the view model's
 * state into widgets. A change signal requests a render; render() compares structureKey() with the
 * key of the last build, replaces the frame when they differ and then runs updateInPlace(), which
 * fills the existing sections and sets the bottom bar. Actions in the sections go back to the view
 * model, whose next change brings the result on screen. Code that resumes after a dialog or a save
 * checks a LifeGuard token or a QPointer before it touches the screen again.
 */
#include "app/ui/office/screens/therapists/detail/therapist_detail_screen.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/therapist_colors.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/shared/add_or_update_absence.h"
#include "app/ui/office/screens/therapists/detail/absence_section.h"
#include "app/ui/office/screens/therapists/detail/admin_section.h"
#include "app/ui/office/screens/therapists/detail/calendar_feed_section.h"
#include "app/ui/office/screens/therapists/detail/predefined_color_picker_dialog.h"
#include "app/ui/office/screens/therapists/detail/therapist_color_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_main_data.h"
#include "app/ui/office/screens/therapists/detail/therapist_roles_section.h"
#include "app/ui/office/screens/therapists/detail/therapist_service_blocks_section.h"
#include "app/ui/office/screens/therapists/detail/treatment_section.h"
#include "app/ui/office/screens/therapists/detail/working_hours_section.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_screen.h"
#include "app/ui/shared/theme/background_images.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/tab_controller.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "app/ui/shared/views/images/avatar_generator_dialog.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {

constexpr Symbol kMasterDataIcon{0xE7FD};
constexpr Symbol kHoursIcon{0xE8B5};
constexpr Symbol kAbsencesIcon{0xE614};
constexpr Symbol kTreatmentsIcon{0xE92C};
constexpr Symbol kHeilpraktikerIcon{0xEB4C};
constexpr Symbol kSaveIcon{0xE161};

// Gives two digits per channel and drops the alpha value: red 255, green 0, blue 10 becomes
// "#ff000a".
QString sixDigitHex(const QColor& color)
{
    return u"#"_s + QString::asprintf("%02x%02x%02x", color.red(), color.green(), color.blue());
}

// The state holds treatments in a vector while the filter by therapy type takes a QList;
// toVector() converts the filtered result back for the sections.
QList<Treatment> toList(const std::vector<Treatment>& treatments)
{
    return QList<Treatment>(treatments.begin(), treatments.end());
}

std::vector<Treatment> toVector(const QList<Treatment>& treatments)
{
    return std::vector<Treatment>(treatments.begin(), treatments.end());
}

// The save's questions and messages appear over the editor, the page on view: the therapist page lies
// hidden under it, and the conflict flow asks only over a page that shows.
QCoro::Task<bool> saveWorkingHoursThrough(QPointer<TherapistDetailScreen> screen, QPointer<QWidget> over, WeeklyPlan plan,
                                          int rotationWeeks)
{
    // The editor may outlast this screen. Its save then reports false, and nothing is sent to the
    // view model.
    if (!screen)
        co_return false;
    // Falls back to the screen when the editor page is already gone, so the dialogs still have a
    // parent.
    screen->viewModel().setDialogParent(over ? over.data() : screen.data());
    QCoro::Task<bool> saving = screen->viewModel().saveWorkingHoursPlan(std::move(plan), rotationWeeks);
    const bool saved = co_await saving;
    // The screen can disappear during the await, so the QPointer is tested again. Setting the
    // parent back keeps later dialogs from being tied to an editor that has closed.
    if (screen)
        screen->viewModel().setDialogParent(screen);
    co_return saved;
}

// Stands in when services_.openPage is empty. The result of the pushed page is not awaited, which
// is why the task is detached.
void pushPageOfRouter(const QWidget* context, QString name, std::function<QWidget*()> build)
{
    detach(pushPage(context, std::move(name), std::move(build)));
}

} // namespace

// The order of the pushes defines the tab indexes. The first three tabs are there for any roles,
// so roles only affect index 3 and up: "Heilpraktiker" has index 3 alone and 4 when the treatments
// tab stands before it.
std::vector<TherapistTab> TherapistDetailScreen::tabsFor(const std::set<TherapistRole>& roles, int openAbsenceRequests,
                                                         bool availabilityMissing)
{
    std::vector<TherapistTab> tabs;
    tabs.push_back({TherapistPage::masterData, {kMasterDataIcon, u"Stammdaten"_s}, {}});
    TherapistTab hours{TherapistPage::workingHours, {kHoursIcon, u"Arbeitszeiten"_s}, {}};
    // Here the badge is a marker with the fixed number 1, not a count.
    if (availabilityMissing)
        hours.item.badgeCount = 1;
    tabs.push_back(hours);
    TherapistTab absences{TherapistPage::absences, {kAbsencesIcon, u"Abwesenheiten"_s}, {}};
    // Zero requests leave both badge and tooltip unset. One gives the singular text, while 3 gives
    // "3 offene Abwesenheits-Anträge".
    if (openAbsenceRequests > 0) {
        absences.item.badgeCount = openAbsenceRequests;
        absences.tooltip = openAbsenceRequests == 1
                               ? u"1 offener Abwesenheits-Antrag"_s
                               : QString::number(openAbsenceRequests) + u" offene Abwesenheits-Anträge"_s;
    }
    tabs.push_back(absences);
    // Both roles share a single tab; treatmentsPage() then puts one section for each role on it.
    if (roles.contains(TherapistRole::physiotherapist) || roles.contains(TherapistRole::sportTherapist))
        tabs.push_back({TherapistPage::treatments, {kTreatmentsIcon, u"Behandlungen"_s}, {}});
    if (roles.contains(TherapistRole::heilpraktiker))
        tabs.push_back({TherapistPage::heilpraktiker, {kHeilpraktikerIcon, u"Heilpraktiker"_s}, {}});
    return tabs;
}

TherapistDetailScreen::TherapistDetailScreen(std::shared_ptr<TherapistDetailViewModel> viewModel,
                                             std::optional<TherapistWithDetails> routeTherapist, Services services,
                                             QWidget* parent)
    : StackedDetailScreen<TherapistDetailViewModel>(std::move(viewModel), parent),
      routeTherapist_(std::move(routeTherapist)), services_(std::move(services))
{
    setObjectName(u"TherapistDetailScreen"_s);
    TherapistDetailViewModel& vm = this->viewModel();
    vm.setDialogParent(this);
    // Changes go through nextRender_ instead of calling render() directly; render() reports back
    // with ran().
    connect(&vm, &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    connect(&vm, &TherapistDetailViewModel::focusRequested, this, [this](TherapistField field) {
        // There is no form before the first frame is built, and a field may have no editor, so
        // each step is tested before the focus moves.
        if (!mainData_)
            return;
        if (FieldText* target = mainData_->field(field); target && target->editor())
            target->editor()->setFocus();
    });
    build();
}

TherapistDetailScreen::~TherapistDetailScreen()
{
    // The destructor's body runs before members and child widgets are destroyed. Expiring the
    // tokens here makes pending callbacks and coroutines find their token invalid and stop.
    alive_.expire();
}

DetailScreen* TherapistDetailScreen::frame() const
{
    return frame_;
}

// The holder stays the same for later renders, and only the frame inside it is exchanged. It must
// exist before render(), because rebuildFrame() adds the frame to holderLayout_.
QWidget* TherapistDetailScreen::detailBuilder(TherapistDetailViewModel&)
{
    holder_ = new QWidget;
    holderLayout_ = new QVBoxLayout(holder_);
    holderLayout_->setContentsMargins(0, 0, 0, 0);
    render();
    return holder_;
}

// The therapist in the state wins over the one passed with the route. The pointer leads into the
// state or into routeTherapist_, so it must not be kept across an await or a change of state. Null
// means that neither is there.
const TherapistWithDetails* TherapistDetailScreen::shownTherapist() const
{
    const TherapistDetailState& s = viewModel().state();
    if (s.therapist.value)
        return &*s.therapist.value;
    return routeTherapist_ ? &*routeTherapist_ : nullptr;
}

QString TherapistDetailScreen::pageTitle() const
{
    const TherapistWithDetails* shown = shownTherapist();
    return shown ? shown->therapist.formattedName() : u"Neuen Therapeuten erstellen"_s;
}

// Gives "therapist_12" for id 12, and "therapist_null" without a therapist or without an id. The
// key also starts the structure key, so a different id leads to a new frame.
QString TherapistDetailScreen::pageKey() const
{
    const TherapistWithDetails* shown = shownTherapist();
    return u"therapist_"_s + (shown && shown->therapist.id ? QString::number(*shown->therapist.id) : u"null"_s);
}

QStringList TherapistDetailScreen::tabLabels() const
{
    QStringList labels;
    for (const TherapistTab& tab : tabs_)
        labels << tab.item.label;
    return labels;
}

// Maps an index outside the tabs to the first one: with four tabs an active tab of 4 gives 0.
// Without tabs the answer is 0 as well, so callers test tabs_ for being empty before they use it
// as an index.
int TherapistDetailScreen::shownTab() const
{
    const int active = viewModel().activeTab();
    return active >= 0 && active < int(tabs_.size()) ? active : 0;
}

// Lists what is fixed when the pages are built. A value that a page reads only during its
// construction has to be part of this key, or the page keeps showing the old one. What
// updateInPlace() can pass on, such as the edit mode, is left out, because a rebuild would replace
// the widgets the user is working in.
QString TherapistDetailScreen::structureKey() const
{
    const TherapistDetailViewModel& vm = viewModel();
    const TherapistDetailState& s = vm.state();
    const TherapistWithDetails* shown = shownTherapist();
    QStringList parts;
    parts << pageKey() << pageTitle();
    // In this state the key depends only on page key and title, for example "therapist_null|Neuen
    // Therapeuten erstellen|new". Other changes of state therefore leave the form and its fields
    // standing.
    if (!s.therapist.value) {
        parts << u"new"_s;
        return parts.join(u'|');
    }
    // Computes the tabs afresh from the state, as tabs_ still describes the frame already built.
    // Each part joins label and badge, such as "Abwesenheiten:2", so another open request rebuilds
    // the frame with its new badge.
    for (const TherapistTab& tab : tabsFor(s.roles, vm.openAbsenceRequestCount(), vm.availabilityMissing()))
        parts << tab.item.label + u':' + QString::number(tab.item.badgeCount.value_or(0));
    // Needs no null check: the state has a therapist at this point, and shownTherapist() returns
    // that one first.
    const Therapist& t = shown->therapist;
    parts << t.imageUrl.value_or(QString()) << QString::number(t.color) << t.gender.value_or(QString());
    // The roles are kept in a set and come out in a fixed order, so equal roles give equal keys.
    for (const TherapistRole role : s.roles)
        parts << QString::number(int(role));
    parts << QString::number(int(vm.schedulingMode()));
    parts << QString::number(vm.isAdminRole()) << QString::number(vm.canManageThisTherapist())
          << QString::number(vm.canSeePersonalSections()) << QString::number(vm.canEditImage());
    return parts.join(u'|');
}

void TherapistDetailScreen::render()
{
    nextRender_.ran();
    const QString key = structureKey();
    if (!frame_ || key != builtKey_) {
        // Stored before the build, since rebuildFrame() may reset the active tab in the view
        // model. The active tab is not part of the key, so this reset does not lead to another
        // rebuild.
        builtKey_ = key;
        rebuildFrame();
    }
    updateInPlace();
}

// Puts a page into a vertical scroll area, with the header above its content. A null child gives a
// page with just the header, which is what emptyPage() uses.
QWidget* TherapistDetailScreen::padded(QWidget* child, QMargins margins)
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(margins);
    column->setSpacing(16);
    // The header stands over every page: the frame's toolbar holds the tabs.
    if (TherapistHeader* header = makeHeader()) {
        // Raises the top margin to at least 16 so that the header keeps its distance: pages that
        // ask for 0 get 16, and those with 16 stay as they are.
        column->setContentsMargins(margins.left(), std::max(margins.top(), 16), margins.right(), margins.bottom());
        column->addWidget(header);
        // Each page needs its own header, because a widget can have only one parent. header_ keeps
        // the first one built, which is the one on the master data page.
        if (!header_)
            header_ = header;
    }
    if (child)
        column->addWidget(child);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inner);
    // Has to follow setWidget(), because QScrollArea turns the background filling of its widget on
    // there. Set earlier, it would be undone and the page would cover the illustration behind it.
    inner->setAutoFillBackground(false);
    return scroll;
}

// Returns null for a new therapist, and padded() then leaves the header out. The values are fixed
// at construction, so name, image, colour, gender, roles and the right to edit the image are all
// part of structureKey(). Without that right the header gets an empty callback.
TherapistHeader* TherapistDetailScreen::makeHeader()
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistWithDetails* shown = shownTherapist();
    if (!vm.state().therapist.value || !shown)
        return nullptr;
    return new TherapistHeader({.therapist = shown->therapist,
                                .roles = vm.state().roles,
                                .color = therapistColors(shown->therapist.color)},
                               vm.canEditImage() ? std::function<void()>([this] { openAvatarActions(); })
                                                 : std::function<void()>());
}

void TherapistDetailScreen::rebuildFrame()
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistDetailState& s = vm.state();
    const TherapistWithDetails* shown = shownTherapist();
    // The old sections go away with the old frame, so their pointers are cleared before new pages
    // are built. Each page builder sets the pointers of its own sections, and updateInPlace()
    // skips those that stay null.
    header_ = nullptr;
    mainData_ = nullptr;
    roles_ = nullptr;
    color_ = nullptr;
    admin_ = nullptr;
    feed_ = nullptr;
    hours_ = nullptr;
    absences_ = nullptr;
    shifts_ = nullptr;
    physio_ = nullptr;
    sport_ = nullptr;
    blocks_ = nullptr;
    formRoot_ = nullptr;

    DetailScreen::Options options;
    options.illustrationAsset
        = therapistBackgroundImage(isFemaleGender(shown ? shown->therapist.gender : std::nullopt));
    options.registrationId = pageKey();
    QWidget* child = nullptr;
    if (!s.therapist.value) {
        // Empty tabs mark the form for a new therapist, which is passed as the single child
        // instead of tab views.
        tabs_.clear();
        child = newTherapistForm();
    } else {
        tabs_ = tabsFor(s.roles, vm.openAbsenceRequestCount(), vm.availabilityMissing());
        // The tab shown may have gone with a role changed elsewhere: then the page shows "Stammdaten".
        if (vm.activeTab() >= int(tabs_.size()) || vm.activeTab() < 0)
            vm.setActiveTab(0);
        // Tab and view are appended in the same pass, so one index fits tabs_, the tab bar and the
        // views.
        for (const TherapistTab& tab : tabs_) {
            options.tabs.append(tab.item);
            switch (tab.page) {
            case TherapistPage::masterData:
                options.tabViews.append(masterDataPage());
                break;
            case TherapistPage::workingHours:
                options.tabViews.append(workingHoursPage());
                break;
            case TherapistPage::absences:
                options.tabViews.append(absencesPage());
                break;
            case TherapistPage::treatments:
                options.tabViews.append(treatmentsPage());
                break;
            case TherapistPage::heilpraktiker:
                options.tabViews.append(heilpraktikerPage());
                break;
            }
        }
        options.initialTabIndex = shownTab();
        const LifeGuard::Token alive = alive_.token();
        options.onTabChanged = [this, alive](int index) {
            // Skips the tab that is already active, so a switch started by the view model is not
            // reported back to it.
            if (alive && index != viewModel().activeTab())
                viewModel().setActiveTab(index);
        };
    }
    // These are still the buttons of the previous render, or none at the first build.
    // updateInPlace() runs straight after the build and sets the current ones.
    options.primary = primary_;
    auto* next = new DetailScreen(pageKey(), pageTitle(), child, std::move(options));
    if (frame_) {
        // deleteLater() keeps the old frame alive until control is back in the event loop, since
        // one of its widgets may still be on the call stack. Hiding it at once keeps both frames
        // from showing together.
        DetailScreen* old = frame_;
        holderLayout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    frame_ = next;
    holderLayout_->addWidget(next);
    // Tooltips of the tabs with a badge.
    for (DetailTabBar* bar : next->findChildren<DetailTabBar*>()) {
        // The loop ends at the shorter of the two lists. Tabs without open requests get an empty
        // tooltip.
        for (int i = 0; i < int(tabs_.size()) && i < bar->tabBar()->count(); ++i)
            bar->tabBar()->setTabToolTip(i, tabs_[std::size_t(i)].tooltip);
    }
}

// Offers just main data and roles; the other sections appear once the state holds a therapist and
// the key changes. The sections start with empty values here and are filled by updateInPlace() in
// the same render.
QWidget* TherapistDetailScreen::newTherapistForm()
{
    TherapistDetailViewModel& vm = viewModel();
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 72 + 16, 16, 80);
    column->setSpacing(0);
    column->addSpacing(20);
    mainData_ = new TherapistMainData(vm, {}, {.onEdit = [&vm] { vm.editTherapist(); },
                                               .onSelectName = [&vm] { vm.selectName(); },
                                               .onGender = [&vm](std::optional<GenderType> g) { vm.updateGender(g); }});
    column->addWidget(mainData_);
    column->addSpacing(16);
    roles_ = new TherapistRolesSection({}, {.onToggle = [&vm](TherapistRole role, bool selected) {
                                               detach(vm.toggleRole(role, selected));
                                           }});
    column->addWidget(roles_);
    column->addStretch(1);
    // runSave() validates the fields below this widget, so it has to contain the whole form.
    formRoot_ = form;
    return form;
}

// Builds the first tab. The admin section and the tap on the colour exist for administrators
// alone; that role is part of the structure key, so gaining or losing it builds the page anew.
QWidget* TherapistDetailScreen::masterDataPage()
{
    TherapistDetailViewModel& vm = viewModel();
    const bool admin = vm.isAdminRole();
    QList<QWidget*> tiles;
    mainData_ = new TherapistMainData(vm, {}, {.onEdit = [&vm] { vm.editTherapist(); },
                                               .onSelectName = [&vm] { vm.selectName(); },
                                               .onGender = [&vm](std::optional<GenderType> g) { vm.updateGender(g); }});
    tiles << mainData_;
    roles_ = new TherapistRolesSection({}, {.onToggle = [&vm](TherapistRole role, bool selected) {
                                               detach(vm.toggleRole(role, selected));
                                           }});
    tiles << roles_;
    color_ = new TherapistColorSection({}, admin ? std::function<void()>([this] { showColorPicker(); })
                                                 : std::function<void()>());
    tiles << color_;
    if (admin) {
        const LifeGuard::Token alive = alive_.token();
        // The controller for the vacation days comes from the view model and not from this page,
        // so it is not recreated with the frame.
        admin_ = new AdminSection({}, vm.controller(TherapistField::vacationDays),
                                  {.onSetPin = [&vm] { detach(vm.setTherapistPin()); },
                                   .onToggleActive = [&vm] { detach(vm.toggleActive()); },
                                   .onDelete = [&vm] { return vm.deleteTherapist(); },
                                   .onClose =
                                       [this, alive] {
                                           // The screen may be gone by the time this is called, so
                                           // the token is tested before the router is looked up
                                           // from this widget.
                                           if (!alive)
                                               return;
                                           if (AppRouter* router = AppRouter::of(this))
                                               router->maybePop();
                                       },
                                   .onOpenHistory = services_.openHistory
                                                        ? std::function<void(const QString&, qint64)>(
                                                              [this, alive](const QString& tableName, qint64 recordId) {
                                                                  if (alive)
                                                                      services_.openHistory(this, tableName, recordId);
                                                              })
                                                        : std::function<void(const QString&, qint64)>()});
        tiles << admin_;
    }
    auto* grid = new MasonryGrid(tiles);
    auto* page = padded(grid, QMargins(16, 16, 16, 80));
    // The form the "Speichern" action validates.
    formRoot_ = page;
    return page;
}

// The scheduling mode decides between the shift schedule and the weekly hours, so exactly one of
// shifts_ and hours_ is set. The mode is part of the structure key, and switching it builds the
// page again.
QWidget* TherapistDetailScreen::workingHoursPage()
{
    TherapistDetailViewModel& vm = viewModel();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const LifeGuard::Token alive = alive_.token();
    if (vm.schedulingMode() == SchedulingMode::roster) {
        shifts_ = new ShiftScheduleSection(
            [this, alive] {
                const TherapistWithDetails* shown = alive ? shownTherapist() : nullptr;
                // The route gets its own copy of the therapist, because the pointer leads into
                // state that can change while the other page is open. The key is
                // "shift_schedule_7" for id 7 and ends in 0 without an id.
                if (shown)
                    go(ShiftScheduleRoute({.key = u"shift_schedule_"_s + QString::number(shown->therapist.id.value_or(0)),
                                           .therapist = std::make_shared<const TherapistWithDetails>(*shown)}));
            },
            *services_.editor.clock);
        column->addWidget(shifts_);
    } else {
        hours_ = new WorkingHoursSection({}, {.onEdit = [this, alive](int rotation, WeeklyPlan plan, int current) {
                                             if (alive)
                                                 openWorkingHoursEditor(rotation, std::move(plan), current);
                                         }},
                                         *services_.editor.clock);
        column->addWidget(hours_);
    }
    // Without this right feed_ stays null and the page ends after the hours or shifts.
    if (vm.canSeePersonalSections()) {
        feed_ = new CalendarFeedSection({}, {.onCreate = [&vm] { detach(vm.generateCalendarFeedToken()); },
                                             .onDisable = [&vm] { detach(vm.disableCalendarFeed()); }});
        column->addWidget(feed_);
    }
    return padded(holder, QMargins(16, 16, 16, 80));
}

// Checks the right again at the tap. The editor receives a snapshot of plan, rotation and display
// settings; later changes here do not reach it, and its result comes back through the save
// function.
void TherapistDetailScreen::openWorkingHoursEditor(int rotationWeeks, WeeklyPlan hoursByWeek, int currentWeekIndex)
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistWithDetails* shown = shownTherapist();
    if (!shown || !vm.canManageThisTherapist())
        return;
    // The editor is a page of its own and can still be open when this screen is destroyed, so the
    // save function must not hold a plain pointer to it.
    const QPointer<TherapistDetailScreen> self(this);
    WorkingHoursEditorInput input{
        .therapistName = shown->therapist.formattedName(),
        .primaryColor = ThemeHelpers::primaryColor(),
        .secondaryColor = ThemeHelpers::secondaryColor(),
        .showWeekends = vm.showWeekends(),
        .rotationWeeks = rotationWeeks,
        .hoursByWeek = std::move(hoursByWeek),
        .currentWeekIndex = currentWeekIndex,
        .save = [self](WeeklyPlan plan, int rotation, QWidget* over) {
            return saveWorkingHoursThrough(self, over, std::move(plan), rotation);
        },
    };
    const WorkingHoursEditorServices services = services_.editor;
    // A page opener from the services takes precedence over the router.
    std::function<void(const QWidget*, QString, std::function<QWidget*()>)> open = services_.openPage;
    if (!open)
        open = pushPageOfRouter;
    // Input and services are captured by value, because the page may be built after this function
    // has returned.
    open(this, u"WorkingHoursEditor"_s, [input, services] { return new WorkingHoursEditorScreen(input, services); });
}

QWidget* TherapistDetailScreen::emptyPage()
{
    return padded(nullptr, QMargins(16, 16, 16, 80));
}

// Without the right to see personal sections the tab stays, so the tab indexes do not shift, but
// it shows the header alone. absences_ is then null and gets no values.
QWidget* TherapistDetailScreen::absencesPage()
{
    TherapistDetailViewModel& vm = viewModel();
    if (!vm.canSeePersonalSections())
        return emptyPage();
    const LifeGuard::Token alive = alive_.token();
    // The callbacks hold a plain pointer to the view model and may use it only while the screen's
    // token is still valid.
    TherapistDetailViewModel* model = &vm;
    absences_ = new AbsenceSection({}, {.onEdit = [model, alive](TherapistAbsence absence) {
                                            if (alive)
                                                detach(model->onEditAbsence(std::move(absence)));
                                        },
                                        .onDelete = [model, alive](TherapistAbsence absence) {
                                            if (alive)
                                                detach(model->onDeleteAbsence(std::move(absence)));
                                        },
                                        .onApprove = [model, alive](TherapistAbsence absence) {
                                            if (alive)
                                                detach(model->onApproveAbsence(std::move(absence)));
                                        }},
                                   *services_.editor.clock);
    return padded(absences_, QMargins(16, 16, 16, 80));
}

// Asks for the range and reason of a new absence and passes them to the view model. The title
// follows the user's right: those who may only request see "beantragen" instead of "erstellen".
QCoro::Task<void> TherapistDetailScreen::openAbsenceDialog()
{
    TherapistDetailViewModel& vm = viewModel();
    if (!vm.state().therapist.value || !vm.canManageThisTherapist())
        co_return;
    const LifeGuard::Token alive = alive_.token();
    const QString title = vm.absencesAreRequestOnly() ? u"Abwesenheit beantragen"_s : u"Abwesenheit erstellen"_s;
    QCoro::Task<std::optional<AbsenceFormResult>> asking = showAbsenceFormDialog(
        this, title, std::nullopt, std::nullopt, {.frameButtons = true, .clock = services_.editor.clock});
    const std::optional<AbsenceFormResult> input = co_await asking;
    // The token comes first, because this may no longer exist after the await. An empty result
    // means the dialog closed without input, and nothing is added.
    if (!alive || !input)
        co_return;
    QCoro::Task<void> adding = viewModel().onAddAbsence(input->range.start, input->range.end, input->reason);
    co_await adding;
}

// A therapist with both roles gets two sections, one above the other, that share the same toggle
// and navigation. Roles are part of the structure key, so a new role rebuilds the page with its
// section.
QWidget* TherapistDetailScreen::treatmentsPage()
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistDetailState& s = vm.state();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const Navigate navigate = [this](PageRouteInfo route) { go(std::move(route)); };
    const auto toggle = [&vm](const Treatment& treatment, bool selected) { detach(vm.onTreatmentToggle(treatment, selected)); };
    if (s.roles.contains(TherapistRole::physiotherapist)) {
        physio_ = new TreatmentSection(u"Physiotherapeutische Behandlungen"_s, u"Es wurden noch keine Behandlungen erstellt"_s,
                                       {}, {.onToggle = toggle, .navigate = navigate});
        column->addWidget(physio_);
    }
    if (s.roles.contains(TherapistRole::sportTherapist)) {
        sport_ = new TreatmentSection(u"Sporttherapie-Behandlungen"_s,
                                      u"Es wurden noch keine Sporttherapie-Behandlungen erstellt"_s, {},
                                      {.onToggle = toggle, .navigate = navigate});
        column->addWidget(sport_);
    }
    return padded(holder, QMargins(16, 0, 16, 80));
}

// Ticks go to the view model by service block id. Its assigned ids return through updateInPlace(),
// so the rows follow the state.
QWidget* TherapistDetailScreen::heilpraktikerPage()
{
    TherapistDetailViewModel& vm = viewModel();
    blocks_ = new TherapistServiceBlocksSection(
        {}, {.onToggle = [&vm](qint64 id, bool selected) { detach(vm.toggleServiceBlock(id, selected)); },
             .navigate = [this](PageRouteInfo route) { go(std::move(route)); }});
    return padded(blocks_, QMargins(16, 0, 16, 80));
}

// Passes the current state to the sections that exist, without creating or removing widgets. It
// runs in each render, also straight after a rebuild, and is what first fills the sections made
// with empty values.
void TherapistDetailScreen::updateInPlace()
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistDetailState& s = vm.state();
    const TherapistWithDetails* shown = shownTherapist();
    const bool isNew = !s.therapist.value;
    const bool female = s.gender == GenderType::female;
    if (mainData_)
        mainData_->setValues({.editMode = s.editMode, .firstNameSuggestion = s.firstNameSuggestion, .gender = s.gender});
    // For a new therapist the roles are open to editing at once, whatever the user's role or the
    // edit mode; otherwise changing them takes an administrator.
    if (roles_)
        roles_->setValues({.roles = s.roles, .female = female, .canEdit = isNew || vm.isAdminRole(),
                           .editMode = isNew || s.editMode});
    if (color_ && shown)
        color_->setValues({.colorIndex = shown->therapist.color, .firstName = shown->therapist.firstName});
    if (admin_)
        admin_->setValues({.therapist = shown ? std::optional<Therapist>(shown->therapist) : std::nullopt,
                           .editMode = s.editMode,
                           .isTestPractice = vm.isTestPractice(),
                           .canViewHistory = services_.openHistory != nullptr});
    if (feed_)
        feed_->setValues({.url = vm.calendarFeedUrl(), .error = s.calendarFeedError});
    if (absences_ && shown) {
        // The set merges several working hours on one weekday: two entries for weekday 2 count as
        // one working day.
        std::set<int> weekdays;
        for (const TherapistWorkingHour& hour : shown->workingHours)
            weekdays.insert(int(hour.weekday));
        // Without working hours the weekdays 0 to 4 are taken, so the absence section does not get
        // an empty week.
        if (weekdays.empty())
            weekdays = {0, 1, 2, 3, 4};
        absences_->setValues({.absences = shown->absences,
                              .statistics = vm.absenceStatistics(),
                              .workingWeekdays = std::move(weekdays),
                              .canAdd = vm.canManageThisTherapist(),
                              .requestOnly = vm.absencesAreRequestOnly(),
                              .canApprove = vm.canModerateAbsences()});
    }
    if (shifts_)
        shifts_->setTherapist(shown ? std::optional<TherapistWithDetails>(*shown) : std::nullopt);
    if (hours_)
        hours_->setValues({.therapist = shown ? std::optional<TherapistWithDetails>(*shown) : std::nullopt,
                           .showWeekends = vm.showWeekends(),
                           .canEdit = vm.canManageThisTherapist()});
    // Collects the assigned ids once for both treatment sections. A treatment without an id cannot
    // be matched with a row and is left out.
    std::set<qint64> assigned;
    if (shown) {
        for (const Treatment& treatment : shown->treatments) {
            if (treatment.id)
                assigned.insert(*treatment.id);
        }
    }
    // Converted once and then filtered by therapy type for each of the two sections.
    const QList<Treatment> treatments = toList(s.treatments.value);
    if (physio_)
        physio_->setValues({.treatments = toVector(treatmentsForTherapyType(treatments, AppointmentType::physiotherapie)),
                            .assignedIds = assigned,
                            .editable = vm.canManageThisTherapist(),
                            .editMode = s.assignmentEditMode});
    if (sport_)
        sport_->setValues({.treatments = toVector(treatmentsForTherapyType(treatments, AppointmentType::sporttherapie)),
                           .assignedIds = assigned,
                           .editable = vm.canManageThisTherapist(),
                           .editMode = s.assignmentEditMode});
    if (blocks_)
        blocks_->setValues({.serviceBlocks = s.serviceBlocks.value,
                            .assignedIds = s.assignedServiceBlockIds,
                            .assignmentEditMode = s.assignmentEditMode});
    // Follows a tab change that did not start at the tab bar. The comparison avoids starting an
    // animation in each render, and onTabChanged ignores an index that is already active.
    if (frame_ && frame_->tabController() && frame_->tabController()->index() != shownTab())
        frame_->tabController()->animateTo(shownTab());
    // Comes last because the buttons depend on the tab that is now shown.
    updateActions();
}

// Chooses the bar's buttons from the page, the edit mode and the user's rights. pressPrimary()
// makes the same distinctions again, so a new case has to be added in both methods.
void TherapistDetailScreen::updateActions()
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistDetailState& s = vm.state();
    const bool isNew = !s.therapist.value;
    // A new therapist has no tabs, and the test keeps tabs_ from being indexed while it is empty.
    const TherapistPage page = isNew || tabs_.empty() ? TherapistPage::masterData : tabs_[std::size_t(shownTab())].page;
    // Cleared first, so a page without an action of its own, such as the working hours, does not
    // keep the buttons of the page before.
    primary_ = {};
    secondary_ = {};
    switch (page) {
    case TherapistPage::masterData:
        if (isNew || s.editMode)
            primary_ = {.label = u"Speichern"_s, .onPressed = [this] { pressPrimary(); }, .icon = kSaveIcon};
        else if (vm.canManageThisTherapist())
            primary_ = {.label = u"Bearbeiten"_s, .onPressed = [this] { pressPrimary(); }, .icon = Symbols::edit};
        // Only an existing therapist gets "Abbrechen" here; the form for a new one offers just the
        // save.
        if (!isNew && s.editMode)
            secondary_ = {.label = u"Abbrechen"_s, .onPressed = [this] { pressSecondary(); }, .icon = Symbols::close};
        break;
    case TherapistPage::treatments:
    case TherapistPage::heilpraktiker:
        if (vm.canManageThisTherapist()) {
            // Both labels run the same action, which switches the assignment mode on or off.
            primary_ = s.assignmentEditMode
                           ? BarButton{.label = u"Fertig"_s, .onPressed = [this] { pressPrimary(); }, .icon = Symbols::check}
                           : BarButton{.label = u"Bearbeiten"_s, .onPressed = [this] { pressPrimary(); }, .icon = Symbols::edit};
        }
        break;
    case TherapistPage::absences:
        if (vm.canManageThisTherapist())
            primary_ = {.label = vm.absencesAreRequestOnly() ? u"Abwesenheit beantragen"_s : u"Abwesenheit erstellen"_s,
                        .onPressed = [this] { pressPrimary(); },
                        .icon = Symbols::add};
        break;
    case TherapistPage::workingHours:
        break;
    }
    if (frame_ && frame_->bottomBar())
        frame_->bottomBar()->setButtons(secondary_, {}, {}, {}, primary_);
}

// Works out page, mode and rights at the moment of the press instead of relying on the state the
// button was made with. On a page without an action, or without the right to it, nothing happens.
void TherapistDetailScreen::pressPrimary()
{
    TherapistDetailViewModel& vm = viewModel();
    const TherapistDetailState& s = vm.state();
    const bool isNew = !s.therapist.value;
    const TherapistPage page = isNew || tabs_.empty() ? TherapistPage::masterData : tabs_[std::size_t(shownTab())].page;
    if (page == TherapistPage::masterData) {
        if (isNew || s.editMode) {
            detach(runSave());
        } else if (vm.canManageThisTherapist()) {
            vm.editTherapist();
        }
        return;
    }
    if ((page == TherapistPage::treatments || page == TherapistPage::heilpraktiker) && vm.canManageThisTherapist())
        vm.toggleAssignmentEditMode();
    if (page == TherapistPage::absences && vm.canManageThisTherapist())
        detach(openAbsenceDialog());
}

// Validates the fields first, and an invalid one ends the save before the view model is called.
// The holder serves as the root when no page has set formRoot_.
QCoro::Task<void> TherapistDetailScreen::runSave()
{
    if (!FieldForm(formRoot_ ? formRoot_ : holder_).validate())
        co_return;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<void> saving = viewModel().saveTherapist();
    co_await saving;
    // The screen may have been closed while the save was running; nextRender_ is a member and must
    // not be touched then.
    if (!alive)
        co_return;
    nextRender_.request();
}

void TherapistDetailScreen::pressSecondary()
{
    // An empty action means the bar shows no second button, so a call from elsewhere has no effect
    // either.
    if (!secondary_.onPressed)
        return;
    detach(cancelWithQuestion());
}

// Leaves the edit mode at once when nothing was changed. Otherwise it asks first, through the
// service if one is set or else with the standard dialog, and a dialog closed without an answer
// counts as a no.
QCoro::Task<void> TherapistDetailScreen::cancelWithQuestion()
{
    TherapistDetailViewModel& vm = viewModel();
    if (!vm.hasUnsavedChanges()) {
        vm.cancelEditTherapist();
        co_return;
    }
    const LifeGuard::Token alive = alive_.token();
    bool discard = false;
    if (services_.confirmDiscard) {
        QCoro::Task<bool> asking = services_.confirmDiscard(this);
        discard = co_await asking;
    } else {
        QCoro::Task<std::optional<bool>> asking = DialogDiscardChanges::show(this);
        discard = (co_await asking).value_or(false);
    }
    // The token is tested before the view model is fetched again, because the screen may have been
    // destroyed while the question was open.
    if (!alive || !discard)
        co_return;
    viewModel().confirmDiscardUnsavedChanges();
}

// Returning true marks the key as handled. That holds even if the user then decides to go on
// editing, since the question is answered later. Outside the edit mode, or when the screen was
// opened without a therapist, the key is left to the caller.
bool TherapistDetailScreen::onEscPressed(TherapistDetailViewModel& vm)
{
    if (!vm.state().editMode || !routeTherapist_)
        return false;
    detach(cancelWithQuestion());
    return true;
}

void TherapistDetailScreen::showColorPicker()
{
    const TherapistWithDetails* shown = shownTherapist();
    if (!shown)
        return;
    TherapistDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    // The namespace has to be written out: inside the class the plain name would find this member
    // function, which hides the free one.
    detach(therapist_detail::showColorPicker(this, shown->therapist.color, shown->therapist.firstName,
                                             [vm, alive](QColor color) {
                                                 if (alive)
                                                     detach(vm->updateColor(color));
                                             }));
}

void TherapistDetailScreen::openAvatarCamera()
{
    TherapistDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    // The image arrives through the callback while this call has long returned, so the token is
    // checked before the view model is used.
    detach(showAvatarCameraDialog(this, [vm, alive](QByteArray bytes) {
        if (alive)
            detach(vm->uploadImageFromBytes(std::move(bytes)));
    }));
}

void TherapistDetailScreen::openAvatarGenerator()
{
    TherapistDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    // The secondary colour is passed twice, as hex text without alpha and as a colour.
    detach(showAvatarGeneratorDialog(this, sixDigitHex(ThemeHelpers::secondaryColor()), ThemeHelpers::secondaryColor(),
                                     ThemeHelpers::primaryColor(),
                                     [vm, alive](QByteArray bytes) {
                                         if (alive)
                                             detach(vm->uploadImageFromBytes(std::move(bytes)));
                                     },
                                     services_.avatarGenerator));
}

// Offers the actions for the image, and checks the right again although the header gets its
// callback only with that right. Each callback tests the token, as the dialog works on after this
// method has returned.
void TherapistDetailScreen::openAvatarActions()
{
    const TherapistWithDetails* shown = shownTherapist();
    if (!shown || !viewModel().canEditImage())
        return;
    TherapistDetailViewModel* vm = &viewModel();
    const LifeGuard::Token alive = alive_.token();
    UserAvatarDialogCallbacks callbacks{
        .onPhoto = [vm, alive](QByteArray bytes) {
            if (alive)
                detach(vm->uploadImageFromBytes(std::move(bytes)));
        },
        .onUpload = [vm, alive] {
            if (alive)
                detach(vm->pickAndUploadImage());
        },
        .onDelete = [vm, alive] {
            if (alive)
                detach(vm->removeImage());
        },
    };
    // Without a generator service onGenerate stays empty.
    if (services_.avatarGenerator) {
        callbacks.onGenerate = [this, alive] {
            if (alive)
                openAvatarGenerator();
        };
    }
    detach(showUserAvatarDialog(this, shown->therapist.imageUrl, TherapistHeader::initials(shown->therapist),
                                shown->therapist.formattedName(), std::move(callbacks)));
}

// A navigate_ function that has been set takes over the route; otherwise it goes to the shared
// navigation helper with this screen as context.
void TherapistDetailScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

} // namespace therapist_detail
