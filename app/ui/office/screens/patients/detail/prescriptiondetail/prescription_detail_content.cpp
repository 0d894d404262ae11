/*
 * Builds the body of the prescription screen from the view model and keeps it in step with it.
 * render() compares text keys with those last shown: a changed structureKey rebuilds all cards, a
 * changed section key only replaces the content of that section's holder. refreshLive() is the
 * lighter path taken on every text change in the form, and render() ends with it. Callbacks given
 * to child widgets mostly carry a life token, so that a late call does nothing once the content is
 * gone.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_content.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/shared/planner_entry.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/appointments_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_back_side_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_co_payment_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_diff_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_info_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_info_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_prescription_history_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_admin.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_completeness_banner.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_details_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_image_section.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_treatments_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/layout/content_holder.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using F = PrescriptionFormField;

namespace {

const QColor kCarryoverGreen = ThemeHelpers::statusGreen();
constexpr Symbol kHintsSymbol{0xE88E};

// Sums up what makes the appointment list worth rebuilding: id, start, status and whether the
// report is blank. An appointment 7 that is completed without a report gives "7:", its start in
// microseconds, then ":completed:1;". Rewording an existing report leaves the key as it is.
QString appointmentsFingerprint(const std::vector<AppointmentWithDetails>& entries)
{
    QString key;
    for (const AppointmentWithDetails& entry : entries) {
        const Appointment& a = entry.appointment;
        key += QString::number(a.id.value_or(0)) + u':' + QString::number(a.start.microsecondsSinceEpoch()) + u':' + a.status + u':'
               + QString::number(a.report.value_or(QString()).trimmed().isEmpty()) + u';';
    }
    return key;
}

} // namespace

// Connects to the view model and renders once. `services.scheduler` must be set as soon as a
// prescription exists, because the banner is built with a reference to it.
PrescriptionDetailContent::PrescriptionDetailContent(PrescriptionDetailViewModel& viewModel, Options options,
                                                     Services services, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), options_(std::move(options)), services_(std::move(services)),
      layout_(new QVBoxLayout(this))
{
    setObjectName(u"PrescriptionDetailContent"_s);
    layout_->setContentsMargins(0, 0, 0, 16);
    layout_->setSpacing(16);
    // Turns each index into a field, so the enum has to run from 0 without gaps up to the count.
    // The connections are kept for the destructor to cut.
    for (std::size_t i = 0; i < kPrescriptionFormFieldCount; ++i) {
        fieldConnections_.push_back(connect(viewModel_.fieldController(F(i)).get(), &TextController::textChanged, this,
                                            [this] { refreshLive(); }));
    }
    const LifeGuard::Token alive = alive_.token();
    connect(&viewModel_, &PrescriptionDetailViewModel::focusRequested, this, [this, alive](PrescriptionFocusTarget target) {
        if (!alive)
            return;
        // Rendering comes first, so that the cards match the view model's present state before the
        // field is looked up.
        render();
        switch (target) {
        case PrescriptionFocusTarget::firstField: focusField(F::numberOfAppointments); break;
        case PrescriptionFocusTarget::lastName: focusField(F::lastName); break;
        case PrescriptionFocusTarget::patientStreet: focusField(F::patientStreet); break;
        case PrescriptionFocusTarget::patientHouseNumber: focusField(F::patientHouseNumber); break;
        case PrescriptionFocusTarget::officeStreet: focusField(F::officeStreet); break;
        case PrescriptionFocusTarget::officeHouseNumber: focusField(F::officeHouseNumber); break;
        }
    });
    // The first call always builds the cards: structure_ starts empty, while structureKey()
    // contains at least its separators.
    render();
}

// The token expires first, which turns callbacks still pending into no-ops. The text controllers
// come from the view model, so their connections are cut before the members used by refreshLive()
// go.
PrescriptionDetailContent::~PrescriptionDetailContent()
{
    alive_.expire();
    for (const QMetaObject::Connection& connection : fieldConnections_)
        disconnect(connection);
}

// A supplied function wins over the width of the window. Columns and the banner's wide form thus
// depend on the screen, not on the space this widget happens to get.
int PrescriptionDetailContent::screenWidth() const
{
    if (services_.screenWidth)
        return services_.screenWidth();
    if (const QWidget* root = window())
        return root->width();
    return width();
}

int PrescriptionDetailContent::columnCount() const
{
    return MasonryGrid::columnCount(screenWidth());
}

// An empty list while highlighting is off; render() passes it on to every card, so earlier
// highlights are not handed over again.
QList<PrescriptionRequiredField> PrescriptionDetailContent::highlightedMissing() const
{
    return viewModel_.highlightMissing() ? viewModel_.missingRequiredFields() : QList<PrescriptionRequiredField>();
}

// What each card receives to reach back into this screen. The lambdas test the token, and the
// width answers 0 once the content is gone.
PrescriptionCardContext PrescriptionDetailContent::cardContext()
{
    const LifeGuard::Token alive = alive_.token();
    return {.tapToEdit =
                [this, alive](std::optional<PrescriptionFormField> field) {
                    if (alive)
                        tapToEdit(field);
                },
            .screenWidth = [this, alive] { return alive ? screenWidth() : 0; },
            .navigate = services_.navigate};
}

// Enters edit mode without asking for highlights, unlike the banner's button, which passes true.
// Without a field it stops after rendering.
void PrescriptionDetailContent::tapToEdit(std::optional<PrescriptionFormField> field)
{
    viewModel_.editPrescription(false);
    render();
    if (!field)
        return;
    const LifeGuard::Token alive = alive_.token();
    const PrescriptionFormField target = *field;
    // Focus waits for the next turn of the event loop, when the tap being handled is finished and
    // can no longer take the focus away.
    QTimer::singleShot(0, this, [this, alive, target] {
        if (alive)
            focusField(target);
    });
}

// Looks inputs up by object name and takes the first one that has an editor; false means that none
// could take the focus.
bool PrescriptionDetailContent::focusField(PrescriptionFormField field)
{
    for (FieldText* input : findChildren<FieldText*>(prescription_cards::fieldName(field))) {
        // Hidden inputs are skipped only while this content is visible itself. Before it is shown,
        // visibility says little and any input with an editor will do.
        if (!input->isVisibleTo(this) && isVisible())
            continue;
        if (QWidget* editor = input->editor()) {
            editor->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

// One flag for each condition that decides which parts exist. A new condition in
// rebuildStructure() must be added here as well, or its change goes unnoticed until another flag
// flips. A prescription with the GKV section and nothing else gives "0|1|0|0|1|0|0|0|0|0".
QString PrescriptionDetailContent::structureKey() const
{
    const PrescriptionDetailViewModel& vm = viewModel_;
    const PrescriptionDetailState& s = vm.state();
    const bool exists = s.prescription.has_value();
    const bool orphan = exists && s.prescription->prescription.isOrphan();
    const bool history = exists && !vm.otherPatientPrescriptions().empty();
    const bool patientDiff = options_.showPatientDiff && exists
                             && (PatientDiffSection::hasDiffs(s.patient.patient, s.prescription->prescription)
                                 || vm.patientDiffFadingOut());
    return QStringList{QString::number(patientDiff), QString::number(exists), QString::number(orphan),
                       QString::number(s.showScanCarryoverBanner), QString::number(vm.showGkvSection()),
                       QString::number(vm.showCoPaymentCollection()), QString::number(vm.hasPrescriptionImage()),
                       QString::number(history), QString::number(vm.canDeleteRecords()),
                       QString::number(vm.newPrescriptionWithScan() || vm.prefilledScanData().has_value())}
        .join(u'|');
}

std::vector<PrescriptionCard*> PrescriptionDetailContent::cards() const
{
    return cards_;
}

// Throws everything away and builds it anew in display order. Holders stay empty here; render()
// fills them right afterwards.
void PrescriptionDetailContent::rebuildStructure()
{
    // The old widgets go with the layout content, so every pointer to them is reset. The shown
    // keys are cleared too, otherwise render() would take the new, empty holders for up to date.
    dropLayoutContent(layout_);
    cards_.clear();
    banner_ = nullptr;
    grid_ = nullptr;
    details_ = nullptr;
    treatments_ = nullptr;
    admin_ = nullptr;
    patientDiff_ = nullptr;
    appointmentsHolder_ = nullptr;
    adminHolder_ = nullptr;
    deadlinesHolder_ = nullptr;
    appointmentsShown_.clear();
    adminShown_.clear();
    deadlinesShown_.clear();

    PrescriptionDetailViewModel& vm = viewModel_;
    const PrescriptionDetailState& s = vm.state();
    const bool exists = s.prescription.has_value();
    if (!exists) {
        if (options_.showNoActivePrescriptionHint)
            layout_->addWidget(new NoActivePrescriptionSection(s.patient.patient.formattedName()));
        else
            layout_->addWidget(new NewPrescriptionHintSection(
                options_.scan, vm.newPrescriptionWithScan() || vm.prefilledScanData().has_value()));
    }
    if (s.showScanCarryoverBanner) {
        auto* text = new TextBodyMedium(
            u"Bestehendes nicht ausgefülltes Rezept gefunden — Daten aus dem gescannten Rezept übernommen."_s,
            TextOptions{.dark = true});
        auto* hint = new Section(text, {.title = u"Hinweise"_s, .padding = QMargins(16, 16, 16, 16), .dark = false,
                                        .icon = kHintsSymbol, .count = 1, .countColor = kCarryoverGreen});
        hint->setObjectName(u"ScanCarryoverHint"_s);
        layout_->addWidget(hint);
    }
    const bool adminAllowed = options_.showAdmin && exists && vm.canDeleteRecords();
    // An orphan shows only its appointments and, where allowed, the admin part. The early return
    // leaves banner, grid, details and deadlines null, which is why render() and refreshLive()
    // test each pointer before using it.
    if (exists && s.prescription->prescription.isOrphan()) {
        appointmentsHolder_ = contentHolder(u"AppointmentsHolder"_s);
        layout_->addWidget(appointmentsHolder_);
        if (adminAllowed) {
            adminHolder_ = contentHolder(u"AdminHolder"_s);
            layout_->addWidget(adminHolder_);
        }
        layout_->addStretch(1);
        return;
    }
    if (exists) {
        const LifeGuard::Token alive = alive_.token();
        PrescriptionDetailViewModel* model = &vm;
        // The banner's actions run back into the view model and this widget: completing by hand
        // enters edit mode with the missing fields highlighted, and a chip leads to focusField().
        banner_ = new PrescriptionCompletenessBanner(
            {.scan = options_.bannerScan,
             .completeByHand = [model, alive] {
                 if (alive)
                     model->editPrescription(true);
             },
             .focus = [this, alive](PrescriptionFormField field) {
                 if (alive)
                     focusField(field);
             }},
            *services_.scheduler);
        layout_->addWidget(banner_);
    }
    deadlinesHolder_ = contentHolder(u"DeadlinesHolder"_s);
    layout_->addWidget(deadlinesHolder_);

    QList<QWidget*> tiles;
    if (exists) {
        appointmentsHolder_ = contentHolder(u"AppointmentsHolder"_s);
        tiles << appointmentsHolder_;
    }
    // Card 2 while the prescription differs from the record, and while the last settled row fades.
    if (options_.showPatientDiff && exists
        && (PatientDiffSection::hasDiffs(s.patient.patient, s.prescription->prescription) || vm.patientDiffFadingOut())) {
        const LifeGuard::Token alive = alive_.token();
        PrescriptionDetailViewModel* model = &vm;
        // The tasks are detached because a click handler cannot await them. The keys name the rows
        // of the comparison that are to be accepted or rejected.
        patientDiff_ = new PatientDiffSection(
            {.accept = [model, alive](const QString& key) {
                 if (alive)
                     detach(model->applyPrescriptionFieldToPatient(key));
             },
             .reject = [model, alive](const QString& key) {
                 if (alive)
                     detach(model->dismissPrescriptionPatientDiff(key));
             },
             .acceptAll = [model, alive](const QStringList& keys) {
                 if (alive)
                     detach(model->applyAllPrescriptionFieldsToPatient(keys));
             },
             .rejectAll = [model, alive](const QStringList& keys) {
                 if (alive)
                     detach(model->dismissAllPrescriptionPatientDiffs(keys));
             }},
            *services_.scheduler);
        patientDiff_->setValues(s.patient.patient, s.prescription->prescription);
        tiles << patientDiff_;
    }
    const PrescriptionCardContext context = cardContext();
    // Cards go into both lists: `tiles` for the grid and cards_ for render(). Holders and the
    // patient comparison go into `tiles` alone, as render() updates them separately.
    const auto add = [&](PrescriptionCard* card) {
        cards_.push_back(card);
        tiles << card;
    };
    details_ = new PrescriptionDetailsSection(vm, context);
    add(details_);
    treatments_ = new PrescriptionTreatmentsSection(vm, context);
    add(treatments_);
    add(new PatientInfoSection(vm, context));
    add(new DoctorInfoSection(vm, context));
    if (vm.showGkvSection())
        add(new GkvInfoSection(vm, context));
    if (vm.showCoPaymentCollection())
        add(new GkvCoPaymentSection(vm, context));
    // The back side needs an existing prescription, whereas the GKV card also appears while a new
    // one is being entered.
    if (vm.showGkvSection() && exists)
        add(new GkvBackSideSection(vm, context));
    add(new OfficeInfoSection(vm, context));
    if (vm.hasPrescriptionImage())
        add(new PrescriptionImageSection(vm, context));
    if (exists && !vm.otherPatientPrescriptions().empty())
        add(new PatientPrescriptionHistorySection(vm, context));
    if (adminAllowed) {
        adminHolder_ = contentHolder(u"AdminHolder"_s);
        tiles << adminHolder_;
    }
    grid_ = new MasonryGrid(tiles);
    grid_->setFixedColumns(columnCount());
    // Remembered so that render() and resizeEvent() touch the grid only when the number of columns
    // really changes.
    columns_ = columnCount();
    layout_->addWidget(grid_);
    layout_->addStretch(1);
    // The keyboard walks the cards in their order.
    QWidget* previous = nullptr;
    for (QWidget* tile : tiles) {
        if (previous)
            setTabOrder(previous, tile);
        previous = tile;
    }
}

// Uses the number in the form, not the stored one, so typing 10 in place of 6 replaces the section
// at once. An unreadable number counts as 0. Values the section takes from the prescription have
// to appear here to cause a rebuild.
QString PrescriptionDetailContent::appointmentsKey() const
{
    const PrescriptionDetailState& s = viewModel_.state();
    if (!s.prescription)
        return {};
    const Prescription& p = s.prescription->prescription;
    return QString::number(prescription_form::parsedInteger(viewModel_.field(F::numberOfAppointments).text()).value_or(0))
           + u'|' + QString::number(p.manuallyBillable) + u'|' + QString::number(p.isOrphan()) + u'|'
           + appointmentsFingerprint(s.appointments) + u'|' + appointmentsFingerprint(s.canceledAppointments);
}

// Needs a prescription in the state. It works on a copy, so putting the form's number into it does
// not change the stored prescription.
QWidget* PrescriptionDetailContent::makeAppointmentsSection()
{
    const PrescriptionDetailState& s = viewModel_.state();
    Prescription prescription = s.prescription->prescription;
    // The counts follow the form's number while it is edited.
    prescription.numberOfAppointments =
        prescription_form::parsedInteger(viewModel_.field(F::numberOfAppointments).text()).value_or(0);
    const LifeGuard::Token alive = alive_.token();
    auto* section = new AppointmentsSection(
        prescription, s.appointments, s.canceledAppointments, options_.highlightedAppointmentId,
        {.openAppointment =
             [this, alive](const AppointmentWithDetails& entry) {
                 if (!alive)
                     return;
                 // A supplied handler takes precedence over navigation. The route gets its own
                 // shared copy, since `entry` is only a reference held by the caller.
                 if (options_.openAppointment)
                     options_.openAppointment(entry);
                 else if (services_.navigate)
                     services_.navigate(this, AppointmentDetailRoute(
                                                  {.appointment = std::make_shared<const AppointmentWithDetails>(entry)}));
             },
         .planMissing =
             [this, alive] {
                 if (alive)
                     planMissing();
             },
         .openReport =
             [this, alive](const AppointmentWithDetails& entry) {
                 if (alive)
                     openReport(entry);
             }},
        viewModel_.clock());
    section->setObjectName(u"AppointmentsSection"_s);
    return section;
}

AppointmentsSection* PrescriptionDetailContent::appointmentsSection() const
{
    // Searched for on each call, because the section is replaced whenever its key changes and a
    // kept pointer would dangle.
    return appointmentsHolder_ ? appointmentsHolder_->findChild<AppointmentsSection*>() : nullptr;
}

void PrescriptionDetailContent::planMissing()
{
    const PrescriptionDetailState& s = viewModel_.state();
    if (!s.prescription || !services_.navigate)
        return;
    // Set before navigating, since the route itself carries only the patient and the prescription.
    setPlannerEntrySource(u"missing_appointments"_s);
    // Both are copied into shared objects, so the finder does not depend on this screen's state
    // while it is open.
    services_.navigate(this, AddAppointmentFinderRoute(
                                 {.selectedPatient = std::make_shared<const PatientWithDetails>(s.patient),
                                  .selectedPrescription = std::make_shared<const PrescriptionWithDetails>(*s.prescription)}));
}

void PrescriptionDetailContent::openReport(const AppointmentWithDetails& entry)
{
    const PrescriptionDetailState& s = viewModel_.state();
    if (!services_.navigate)
        return;
    // Without a prescription the report still opens, only with its date and finding left empty.
    const std::optional<Prescription> prescription =
        s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt;
    services_.navigate(this, ReportRoute({.appointmentId = entry.appointment.id,
                                          .initialReport = entry.appointment.report,
                                          .prescriptionDate = prescription ? prescription->date : std::nullopt,
                                          .appointmentDate = entry.appointment.start,
                                          .finding = prescription ? prescription->diagnosis : std::nullopt,
                                          .appointmentStatus = entry.appointment.appointmentStatus()}));
}

// Made of the three values that makeAdmin() passes to the constructor: id, billed, and whether
// there are appointments, cancelled ones included. The two must stay in step.
QString PrescriptionDetailContent::adminKey() const
{
    const PrescriptionDetailState& s = viewModel_.state();
    return QString::number(s.prescription ? s.prescription->prescription.id.value_or(0) : 0) + u'|'
           + QString::number(viewModel_.isBilled()) + u'|'
           + QString::number(!s.appointments.empty() || !s.canceledAppointments.empty());
}

// Needs a prescription in the state, which holds because the holder is only created when one
// exists. After a deletion the screen is left through the `leave` service, if there is one.
QWidget* PrescriptionDetailContent::makeAdmin()
{
    const PrescriptionDetailState& s = viewModel_.state();
    const LifeGuard::Token alive = alive_.token();
    PrescriptionDetailViewModel* vm = &viewModel_;
    admin_ = new PrescriptionAdmin(
        s.prescription->prescription.id, vm->isBilled(), !s.appointments.empty() || !s.canceledAppointments.empty(),
        {.ask = services_.ask,
         .remove = [vm]() { return vm->deletePrescription(); },
         .deleted =
             [this, alive] {
                 if (alive && services_.leave)
                     services_.leave(this);
             },
         .canViewHistory = services_.canViewHistory,
         .openHistory = services_.openHistory});
    return admin_;
}

// Brings the whole screen up to date and may be called at any time, since parts whose key has not
// changed keep their widgets.
void PrescriptionDetailContent::render()
{
    const QString structure = structureKey();
    // A new structure rebuilds everything, which sets the columns too. If only the column count
    // differs, the existing cards are merely rearranged.
    if (structure != structure_ || (grid_ && columns_ != columnCount())) {
        if (structure != structure_) {
            structure_ = structure;
            rebuildStructure();
        } else if (grid_) {
            columns_ = columnCount();
            grid_->setFixedColumns(columns_);
        }
    }
    if (appointmentsHolder_) {
        // Replaces the section only when its key differs, so an unrelated change does not throw
        // its widgets away.
        const QString key = appointmentsKey();
        if (key != appointmentsShown_) {
            appointmentsShown_ = key;
            dropLayoutContent(appointmentsHolder_->layout());
            appointmentsHolder_->layout()->addWidget(makeAppointmentsSection());
        }
    }
    if (adminHolder_) {
        const QString key = adminKey();
        if (key != adminShown_) {
            adminShown_ = key;
            // Reset before the old widget is dropped, so the pointer does not outlive it;
            // makeAdmin() sets it again.
            admin_ = nullptr;
            dropLayoutContent(adminHolder_->layout());
            adminHolder_->layout()->addWidget(makeAdmin());
        }
    }
    if (deadlinesHolder_) {
        const std::vector<GkvDeadlineWarning> warnings = viewModel_.deadlineWarnings();
        // Severity, title and message together identify what is shown, so the same warnings in the
        // same order cause no rebuild.
        QString key;
        for (const GkvDeadlineWarning& warning : warnings)
            key += QString::number(int(warning.severity)) + warning.title + warning.message + u'|';
        if (key != deadlinesShown_) {
            deadlinesShown_ = key;
            dropLayoutContent(deadlinesHolder_->layout());
            if (!warnings.empty())
                deadlinesHolder_->layout()->addWidget(new PrescriptionDeadlineWarningsSection(warnings));
            deadlinesHolder_->setVisible(!warnings.empty());
        }
    }
    // The comparison gets new values instead of being rebuilt, which lets it fade out settled
    // rows.
    if (patientDiff_ && viewModel_.state().prescription)
        patientDiff_->setValues(viewModel_.state().patient.patient, viewModel_.state().prescription->prescription);
    const QList<PrescriptionRequiredField> missing = highlightedMissing();
    for (PrescriptionCard* card : cards_)
        card->render(missing);
    refreshLive();
}

// Runs on every keystroke in the form, so it refreshes the details, the banner and the
// appointments but does not render the cards again.
void PrescriptionDetailContent::refreshLive()
{
    if (details_)
        details_->refresh();
    if (banner_) {
        // The checks are computed anew from the current input, so the share moves while the user
        // types. From 700 pixels the banner takes its wide form; 699 is still narrow.
        banner_->setChecks(prescriptionCompletenessChecks(viewModel_.completenessInput()),
                        viewModel_.state().prescriptionEditMode, screenWidth() >= 700);
    }
    // Repeated from render() for the keystroke path, where a new number of appointments changes
    // the key. When render() has just done this, the key matches and nothing happens.
    if (appointmentsHolder_) {
        const QString key = appointmentsKey();
        if (key != appointmentsShown_) {
            appointmentsShown_ = key;
            dropLayoutContent(appointmentsHolder_->layout());
            appointmentsHolder_->layout()->addWidget(makeAppointmentsSection());
        }
    }
    // Emitted after each render as well, since render() ends here.
    emit liveChanged();
}

// Resizing acts only when the column count changes. The orphan view has no grid and is skipped.
void PrescriptionDetailContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (grid_ && columns_ != columnCount()) {
        columns_ = columnCount();
        grid_->setFixedColumns(columns_);
    }
}

// Object names in display order, for the entries of cards_ only; the holders and the patient
// comparison do not appear.
QStringList PrescriptionDetailContent::cardNames() const
{
    QStringList names;
    for (PrescriptionCard* card : cards_)
        names << card->objectName();
    return names;
}
