/*
 * Lays out the patient selection and connects it to its view model. Typing, filter chips, column
 * headers and row taps go to the view model; its changed signal leads back to render, which passes
 * the whole state to filter row and table. The screen itself decides only which of the two create
 * buttons is visible, depending on the width. It also lends the view model a dialog parent and the
 * navigation callbacks, which have to be set before a tap can lead anywhere.
 */
#include "app/ui/office/screens/patients/patient_selection_screen.h"

#include <QHBoxLayout>

#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/ui/office/screens/patients/patient_table.h"
#include "app/ui/office/screens/patients/patients_filter_row.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/breadcrumb_anchor.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kCreateIcon{0xEA4D};

} // namespace

PatientSelectionScreen::PatientSelectionScreen(std::shared_ptr<PatientSelectionViewModel> viewModel,
                                               PatientSelectionViewModel::Navigation navigation, const Clock& clock,
                                               QWidget* parent)
    : StackedDetailScreen<PatientSelectionViewModel>(std::move(viewModel), parent),
      clock_(clock),
      navigation_(std::move(navigation))
{
    // Has to come after the members are initialised, since detailBuilder reads clock_ and
    // navigation_. In this constructor body a virtual call also reaches this class's override,
    // which it would not do from the base constructor.
    build();
}

PatientSelectionScreen::~PatientSelectionScreen() = default;

QWidget* PatientSelectionScreen::detailBuilder(PatientSelectionViewModel& vm)
{
    PatientSelectionViewModel* model = &vm;
    // Only callbacks the caller left out are filled in. The router is looked up at the time of the
    // call, because the screen need not be placed under one yet while it is being built; without a
    // router the call does nothing.
    if (!navigation_.push) {
        navigation_.push = [this](PageRouteInfo route) {
            if (AppRouter* router = AppRouter::of(this))
                detach(router->push(std::move(route)));
        };
    }
    if (!navigation_.replace) {
        navigation_.replace = [this](PageRouteInfo route) {
            if (AppRouter* router = AppRouter::of(this))
                router->replace(std::move(route));
        };
    }
    vm.setDialogParent(this);
    vm.setNavigation(navigation_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new ButtonIconBack(
                       [this] {
                           if (AppRouter* router = AppRouter::of(this))
                               router->popUntilRoot();
                       },
                       content),
                   0, Qt::AlignTop);
    top->addSpacing(4);
    // The field edits the view model's own text controller. Filtering while typing runs through
    // the view model's connection to that controller, so no change handler is needed here; only
    // submitting is passed on separately.
    search_ = new FieldOutlinedSearch({.controller = vm.searchInput(),
                                       .showFilterButton = true,
                                       .onFilter = [model] { model->toggleFilter(); },
                                       .autofocus = true,
                                       .onSubmitted = [model](const QString&) { model->submitSearch(); }},
                                      content);
    top->addWidget(search_, 1);
    top->addSpacing(8);
    auto create = [model] { model->openPatientWizard(); };
    // This button and the one below the table share one action. Both exist all the time and
    // placeCreateButton shows one of them, so a resize needs no rebuilding.
    topCreate_ = new ButtonPrimary(u"Patient erstellen"_s, {.onPressed = create, .icon = kCreateIcon},
                                   Scheduler::system(), content);
    top->addWidget(topCreate_, 0, Qt::AlignTop);
    top->addSpacing(8);
    column->addLayout(top);
    column->addSpacing(8);

    filterRow_ = new PatientsFilterRow(
        {.onBirthday = [model](bool value) { model->birthdayFilterChange(value); },
         .onHasNextAppointment = [model](bool value) { model->hasNextAppointmentFilterChange(value); },
         .onTherapist = [model](qint64 id, bool selected) { model->toggleTherapistFilter(id, selected); }},
        Scheduler::system(), content);
    column->addWidget(filterRow_);
    column->addSpacing(8);

    // The row number is turned into a patient at the moment of the tap, as the list may have been
    // filtered or sorted since it was first shown. onPatientTapped takes its patient by value, so
    // the detached task keeps its own copy when the rows change while it waits.
    table_ = new PatientTable(PatientsTableModel::Kind::selection,
                              {.onSort = [model](const QString& column, bool up) { model->sortPatients(column, up); },
                               .onOpen =
                                   [this, model](int row) {
                                       if (const PatientWithDetails* entry = table_->patientAt(row))
                                           detach(model->onPatientTapped(*entry));
                                   }},
                              clock_);
    column->addWidget(table_, 1);

    column->addSpacing(16);
    bottomCreate_ = new ButtonPrimary(u"Patient erstellen"_s, {.onPressed = create, .icon = kCreateIcon},
                                      Scheduler::system(), content);
    column->addWidget(bottomCreate_);

    // Connected only after all widgets exist, because render uses filterRow_ and table_ without
    // checking them. The direct call after it shows the state the view model already has, for
    // which no further signal has to come.
    connect(&vm, &ViewModelBase::changed, this, [this] { render(); });
    render();
    placeCreateButton();
    return new BreadcrumbAnchor(
        new SystemUiOverlayThemed(content, {.lightIcons = true, .imageAsset = u"assets/images/background/patient_male.webp"_s}));
}

QString PatientSelectionScreen::emptyText() const
{
    return table_->emptyText();
}

TableHeader* PatientSelectionScreen::header() const
{
    return table_->header();
}

TableBody* PatientSelectionScreen::table() const
{
    return table_->body();
}

void PatientSelectionScreen::resizeEvent(QResizeEvent* event)
{
    StackedDetailScreen<PatientSelectionViewModel>::resizeEvent(event);
    placeCreateButton();
}

void PatientSelectionScreen::placeCreateButton()
{
    // A resize can arrive before detailBuilder has created the buttons.
    if (!topCreate_)
        return;
    // The limit itself counts as wide: 599 shows the lower button, 600 the one beside the search
    // box.
    const bool narrow = TableLayout::screenWidthOf(this) < kNarrowWidth;
    topCreate_->setVisible(!narrow);
    bottomCreate_->setVisible(narrow);
}

void PatientSelectionScreen::render()
{
    const PatientSelectionState& s = viewModel().state();
    // The therapist column is left out when there is a sole active therapist, since it would not
    // tell the rows apart.
    const bool therapistColumn = !soleActiveTherapist(s.therapists).has_value();
    filterRow_->setValues({.shown = s.showFilter,
                           .therapists = s.therapists,
                           .birthday = s.filteredBirthday,
                           .hasNextAppointment = s.filteredHasNextAppointment,
                           .selectedTherapistIds = s.selectedTherapistIds});
    // Sort column and direction are read from the view model, as they are not part of the state.
    table_->render({.rows = s.filteredPatients,
                    .therapistColumn = therapistColumn,
                    .sortKey = viewModel().sortColumn(),
                    .ascending = viewModel().sortAscending(),
                    .emptyText = u"Keine Patienten gefunden."_s});
}
