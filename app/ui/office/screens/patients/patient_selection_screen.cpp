#include "app/ui/office/screens/patients/patient_selection_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>

#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/ui/office/screens/patients/patients_filter_row.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/breadcrumb_anchor.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/table/column_title.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPatientsIcon{0xE6DA, SymbolStyle::rounded};
constexpr Symbol kCreateIcon{0xEA4D};

} // namespace

PatientSelectionScreen::PatientSelectionScreen(std::shared_ptr<PatientSelectionViewModel> viewModel,
                                               PatientSelectionViewModel::Navigation navigation, const Clock& clock,
                                               QWidget* parent)
    : StackedDetailScreen<PatientSelectionViewModel>(std::move(viewModel), parent),
      clock_(clock),
      navigation_(std::move(navigation))
{
    build();
}

PatientSelectionScreen::~PatientSelectionScreen() = default;

QWidget* PatientSelectionScreen::detailBuilder(PatientSelectionViewModel& vm)
{
    PatientSelectionViewModel* model = &vm;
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
    search_ = new FieldOutlinedSearch({.controller = vm.searchInput(),
                                       .showFilterButton = true,
                                       .onFilter = [model] { model->toggleFilter(); },
                                       .autofocus = true,
                                       .onSubmitted = [model](const QString&) { model->submitSearch(); }},
                                      content);
    top->addWidget(search_, 1);
    top->addSpacing(8);
    auto create = [model] { model->openPatientWizard(); };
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
        content);
    column->addWidget(filterRow_);
    column->addSpacing(8);

    auto* table = new QWidget;
    tableColumn_ = new QVBoxLayout(table);
    tableColumn_->setContentsMargins(0, 0, 0, 0);
    tableColumn_->setSpacing(0);
    model_ = new PatientsTableModel(PatientsTableModel::Kind::selection, vm.state().filteredPatients, clock_, this);
    body_ = new TableBody(model_, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                   .onRowTap =
                                       [this, model](const QModelIndex& index) {
                                           if (const PatientWithDetails* entry = model_->patientAt(index.row()))
                                               detach(model->onPatientTapped(*entry));
                                       },
                                   .bottomPadding = 8});
    empty_ = new TextEmptyListOnPrimary(u"Keine Patienten gefunden."_s, kPatientsIcon);
    // Both in the column, one hidden: the section measures the shown one's height.
    tableColumn_->addWidget(body_, 1);
    tableColumn_->addWidget(empty_, 1);
    section_ = new ShrinkableTableSection(table);
    column->addWidget(section_, 1);

    column->addSpacing(16);
    bottomCreate_ = new ButtonPrimary(u"Patient erstellen"_s, {.onPressed = create, .icon = kCreateIcon},
                                      Scheduler::system(), content);
    column->addWidget(bottomCreate_);

    connect(&vm, &ViewModelBase::changed, this, [this] { render(); });
    render();
    placeCreateButton();
    return new BreadcrumbAnchor(
        new SystemUiOverlayThemed(content, {.lightIcons = true, .imageAsset = u"assets/images/background/patient_male.webp"_s}));
}

QString PatientSelectionScreen::emptyText() const
{
    return empty_->isVisibleTo(this) ? empty_->label()->text() : QString();
}

void PatientSelectionScreen::resizeEvent(QResizeEvent* event)
{
    StackedDetailScreen<PatientSelectionViewModel>::resizeEvent(event);
    placeCreateButton();
}

void PatientSelectionScreen::placeCreateButton()
{
    if (!topCreate_)
        return;
    const bool narrow = TableLayout::screenWidthOf(this) < kNarrowWidth;
    topCreate_->setVisible(!narrow);
    bottomCreate_->setVisible(narrow);
}

void PatientSelectionScreen::rebuildHeader(bool therapistColumn)
{
    if (headerHasTherapist_ == therapistColumn)
        return;
    PatientSelectionViewModel* vm = &viewModel();
    header_ = PatientsTableModel::replaceHeader(
        tableColumn_, header_, therapistColumn, [vm](const QString& column, bool up) { vm->sortPatients(column, up); },
        vm->sortColumn(), vm->sortAscending());
    headerHasTherapist_ = therapistColumn;
}

void PatientSelectionScreen::render()
{
    const PatientSelectionState& s = viewModel().state();
    const bool therapistColumn = !soleActiveTherapist(s.therapists).has_value();
    rebuildHeader(therapistColumn);
    filterRow_->setValues({.shown = s.showFilter,
                           .therapists = s.therapists,
                           .birthday = s.filteredBirthday,
                           .hasNextAppointment = s.filteredHasNextAppointment,
                           .selectedTherapistIds = s.selectedTherapistIds});
    const int scrolled = body_->verticalScrollBar()->value();
    model_->refresh(s.filteredPatients, {}, therapistColumn);
    // The section hugs short lists and places its table by hand: a new row count is a new height for it.
    body_->updateGeometry();
    tableColumn_->invalidate();
    QResizeEvent again(section_->size(), section_->size());
    QApplication::sendEvent(section_, &again);
    body_->verticalScrollBar()->setValue(scrolled);
    empty_->setVisible(s.filteredPatients.empty());
    body_->setVisible(!s.filteredPatients.empty());
}
