/*
 * Builds the tab twice over one view model, a landscape column with search bar, chips and table,
 * and a portrait list, and stacks the two so that one shows. Input from either goes to the view
 * model as a filter, sort or search change; its changed signal comes back through render(), which
 * hands the new state to both layouts. The portrait list draws the row model owned by the table,
 * so the table is built first and rendered first, and a row number means the same patient in both.
 */
#include "app/ui/office/screens/patients/patients_screen.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/patient_table.h"
#include "app/ui/office/screens/patients/patients_filter_row.h"
#include "app/ui/office/screens/patients/portrait_list.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/configuration_utils.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAddIcon{0xE145};

} // namespace

PatientsScreen::PatientsScreen(std::shared_ptr<PatientsViewModel> viewModel, const Clock& clock, Scheduler& scheduler,
                               QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    // The view model passes this widget along when it reports a failed load of patients or
    // therapists.
    viewModel_->setDialogParent(this);
    // The callbacks below capture the plain pointer; viewModel_ keeps the object alive for as long
    // as the screen holds it.
    PatientsViewModel* vm = viewModel_.get();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(16);

    // The control bar: the search box and the add button.
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    search_ = new FieldOutlinedSearch({.controller = vm->searchInput(),
                                       .showFilterButton = true,
                                       .onFilter = [vm] { vm->toggleFilter(); },
                                       .autofocus = true,
                                       .onSubmitted =
                                           [this](const QString&) {
                                               // Enter opens the wizard only when the search found
                                               // nobody. With one match left in the table it does
                                               // nothing.
                                               if (viewModel_->submitCreatesPatient())
                                                   createPatient();
                                           }},
                                      content);
    bar->addWidget(search_, 1);
    add_ = new ButtonPrimary(u"Patient erstellen"_s, {.onPressed = [this] { createPatient(); }, .icon = kAddIcon},
                             scheduler, content);
    bar->addWidget(add_);
    column->addLayout(bar);

    filterRow_ = new PatientsFilterRow({.onBirthday = [vm](bool value) { vm->birthdayFilterChange(value); },
                                        .onHasNextAppointment = [vm](bool value) { vm->hasNextAppointmentFilterChange(value); },
                                        .onTherapist = [vm](qint64 id, bool selected) { vm->toggleTherapistFilter(id, selected); },
                                        .onClose = [vm] { vm->toggleFilter(); }},
                                       scheduler, content);
    column->addWidget(filterRow_);

    // The table: header over the painted rows, or the placeholder text.
    table_ = new PatientTable(PatientsTableModel::Kind::list,
                              {.onSort = [vm](const QString& column, bool up) { vm->sortPatients(column, up); },
                               .onOpen = [this](int row) { openPatient(row); }},
                              clock);
    column->addWidget(table_, 1);

    landscape_ = content;
    // Takes the table's row model instead of its own, so table_ must exist by now and
    // openPatient() can serve taps from both layouts.
    portrait_ = new PortraitList(vm, table_->rowModel(),
                                 {.onCreate = [this] { createPatient(); },
                                  .onSubmit =
                                      [this] {
                                          if (viewModel_->submitCreatesPatient())
                                              createPatient();
                                      },
                                  .onOpen = [this](int row) { openPatient(row); }},
                                 scheduler);
    auto* layouts = new QWidget;
    // The first widget added becomes the current one, so landscape shows until pickLayout()
    // decides otherwise.
    layouts_ = new QStackedLayout(layouts);
    layouts_->addWidget(landscape_);
    layouts_->addWidget(portrait_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemUiOverlayThemed(
        layouts, {.lightIcons = true, .imageAsset = u"assets/images/background/patient_male.webp"_s}));

    // The signal reports later changes only, so the state that already exists needs the direct
    // call to render().
    connect(vm, &ViewModelBase::changed, this, &PatientsScreen::render);
    render();
}

PatientsScreen::~PatientsScreen()
{
    viewModel_->dispose();
}

QString PatientsScreen::emptyText() const
{
    // Each layout has its own placeholder, and the answer comes from the one on show.
    if (showsPortrait())
        return portrait_->emptyText();
    return table_->emptyText();
}

bool PatientsScreen::showsPortrait() const
{
    return layouts_->currentWidget() == portrait_;
}

void PatientsScreen::pickLayout()
{
    QWidget* next = isPortrait(this) ? static_cast<QWidget*>(portrait_) : landscape_;
    if (layouts_->currentWidget() != next)
        layouts_->setCurrentWidget(next);
}

void PatientsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Turning the window sends a resize but no state change, so the layout is chosen here as well
    // as in render().
    pickLayout();
}

TableHeader* PatientsScreen::header() const
{
    return table_->header();
}

TableBody* PatientsScreen::table() const
{
    return table_->body();
}

ShrinkableTableSection* PatientsScreen::section() const
{
    return table_->section();
}

void PatientsScreen::render()
{
    const PatientsState& s = viewModel_->state();
    // The column is dropped when soleActiveTherapist() finds a therapist, and kept when it returns
    // nothing.
    const bool therapistColumn = !soleActiveTherapist(s.therapists).has_value();
    pickLayout();
    // The portrait list fills its own filter row from the same state, so the chosen chips agree
    // after a switch of layout.
    filterRow_->setValues({.shown = s.showFilter,
                           .therapists = s.therapists,
                           .birthday = s.filteredBirthday,
                           .hasNextAppointment = s.filteredHasNextAppointment,
                           .selectedTherapistIds = s.selectedTherapistIds});
    // Goes before the portrait list, which measures itself by the row count of the table's model.
    // The placeholder depends on the unfiltered list: no patients at all gives the first text,
    // which also covers the time before the first list arrives; 40 patients with none matching
    // gives the second.
    table_->render({.rows = s.filteredPatients,
                    .pending = s.patientsWithPendingProposals,
                    .therapistColumn = therapistColumn,
                    .sortKey = viewModel_->sortColumn(),
                    .ascending = viewModel_->sortAscending(),
                    .emptyText = s.allPatients.empty() ? u"Noch keine Patienten vorhanden."_s
                                                       : u"Keine passenden Patienten gefunden."_s});
    portrait_->render(s, therapistColumn);
}

void PatientsScreen::go(PageRouteInfo route)
{
    // navigate_ is looked up at each call, so setNavigate() also takes effect after construction.
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

void PatientsScreen::createPatient()
{
    // The text is copied before clear() empties the controller. It is not trimmed: " Anna" reaches
    // the wizard with its blank, although submitCreatesPatient() ignores blanks in its test.
    const QString name = viewModel_->searchInput()->text();
    go(PatientWizardRoute({.initialName = name}));
    viewModel_->searchInput()->clear();
}

void PatientsScreen::openPatient(int row)
{
    // The pointer leads into the row model's list and is null for a row outside it, in which case
    // the tap does nothing.
    const PatientWithDetails* entry = table_->patientAt(row);
    if (!entry)
        return;
    // The route gets its own copy, because the next refresh of the rows replaces the list that
    // entry points into.
    go(PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*entry)}));
}
