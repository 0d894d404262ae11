/*
 * Shows one appointment as a grid of tiles for hints, dates, prescription, treatment, patient,
 * note and management. The view model holds all data; render() condenses what matters into a
 * fingerprint and rebuilds the whole grid only when that string differs from the last one. Each
 * section method reads the current state and returns a fresh tile, and a few tiles are left out
 * when they do not apply. Taps run the other way, through the callbacks in actions_ or as detached
 * tasks of the view model. The tab does not subscribe to changes here, so its owner has to call
 * render() after each one.
 */
#include "app/ui/office/screens/appointments/detail/overview_tab.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/entities/appointment_status.h"
#include "app/data/entities/insurance_type.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_content.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/office/screens/appointments/detail/appointment_navigators.h"
#include "app/ui/office/screens/shared/appointment_quick_view_hints.h"
#include "app/ui/office/screens/shared/history/record_history_button.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_pair_row.h"
#include "app/ui/shared/views/fields/field_therapist.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "app/ui/office/screens/communication/held_mail_entry.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHintsSymbol{0xE7F4};
constexpr Symbol kAppointmentSymbol{0xE935};
constexpr Symbol kPrescriptionTileSymbol{0xE8B0, SymbolStyle::rounded};
constexpr Symbol kTreatmentSymbol{0xE1B1};
constexpr Symbol kPatientSymbol{0xE7FD};
constexpr Symbol kNoteSymbol{0xE873};
constexpr Symbol kManagementSymbol{0xE8B8};

// The fields of one tile, one under the other.
class TileBody final : public QWidget {
public:
    TileBody()
    {
        // The layout is installed on the widget, so added fields become its children and go when
        // the tile is deleted.
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(8);
    }
    void add(QWidget* widget) { column_->addWidget(widget); }
    void add(QLayout* layout) { column_->addLayout(layout); }

private:
    QVBoxLayout* column_;
};

SectionReadField* readField(const QString& label, const QString& value, std::function<void()> onTap = {})
{
    // Read before onTap is moved into the options; afterwards the function could be empty. An
    // empty onTap gives a plain field, so the same helper serves both kinds. The label doubles as
    // the object name by which the field can be found.
    const bool tappable = static_cast<bool>(onTap);
    auto* field = new SectionReadField(label, value, {.onTap = std::move(onTap), .tappableWithValue = tappable});
    field->setObjectName(label);
    return field;
}

// A tappable read-only field: a click cursor, and "Hinzufügen" when empty.
SectionReadField* tappableField(const QString& label, const QString& value, std::function<void()> onTap)
{
    return readField(label, value, std::move(onTap));
}

Section* tile(const QString& title, Symbol icon, QWidget* body, std::optional<int> count = std::nullopt,
              QWidget* trailing = nullptr)
{
    auto* section = new Section(body, {.title = title,
                                       .padding = QMargins(16, 8, 16, 16),
                                       .icon = icon,
                                       .count = count,
                                       .trailing = trailing});
    // tileTitles() reports these object names, so they are more than decoration. Two sections
    // replace the name afterwards with one that differs from the visible title.
    section->setObjectName(title);
    return section;
}

ButtonOutlined* smallButton(const QString& label, std::function<void()> onPressed, bool enabled = true)
{
    auto* button = new ButtonOutlined(label, {.onPressed = std::move(onPressed), .small = true});
    button->setObjectName(label);
    // The wrapper holds the real button, and the enabled state has to be set on that inner one.
    button->button()->setEnabled(enabled);
    return button;
}

// One hint: a small round badge in its colour with its icon, the text, and its buttons under it.
QWidget* hintRow(const QColor& color, Symbol icon, const QString& text, const QList<QWidget*>& buttons = {})
{
    auto* row = new QWidget;
    row->setObjectName(u"HintRow"_s);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    auto* badge = new PracticeIcon(icon, 14, Qt::white);
    badge->setFixedSize(24, 24);
    badge->setAutoFillBackground(false);
    // A radius of 12 is half of the fixed 24 pixels, which turns the square badge into a circle.
    badge->setStyleSheet(u"background: %1; border-radius: 12px;"_s.arg(color.name()));
    line->addWidget(badge, 0, Qt::AlignTop);
    line->addWidget(new TextBodyMedium(text, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
    column->addLayout(line);
    if (!buttons.isEmpty()) {
        auto* buttonRow = new QHBoxLayout;
        // 34 is the badge width of 24 plus the spacing of 10, so the buttons start exactly under
        // the text.
        buttonRow->setContentsMargins(34, 0, 0, 0);
        buttonRow->setSpacing(8);
        for (QWidget* button : buttons)
            buttonRow->addWidget(button);
        buttonRow->addStretch(1);
        column->addLayout(buttonRow);
    }
    return row;
}

QString orDash(const std::optional<QString>& text)
{
    // Trimming serves only the test: a text of blanks becomes "-", while any other text is
    // returned with its own spaces.
    return text && !text->trimmed().isEmpty() ? *text : u"-"_s;
}

} // namespace

// The first render() runs here, so the view model must already hold a state worth showing. The
// clock and scheduler are kept for later use and have to outlive the tab.
OverviewTab::OverviewTab(std::shared_ptr<AppointmentDetailViewModel> viewModel, Actions actions, const Clock& clock,
                         Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), actions_(std::move(actions)), clock_(clock), scheduler_(scheduler)
{
    setObjectName(u"OverviewTab"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(16, 16, 16, 80);
    layout_->setSpacing(16);
    render();
}

// Sums up the state as one string for render() to compare. A value that a tile shows but that is
// not included here would stay outdated on screen until something else changes, so a new field in
// a tile usually needs an entry here as well. Calling it changes nothing.
QString OverviewTab::fingerprint() const
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const AppointmentDetailState& s = vm.state();
    const Appointment& a = vm.currentAppointment();
    QStringList parts;
    // Besides data this takes in switches that decide which tiles, fields or buttons exist.
    // isPastPlanned depends on the clock, so a render() after the appointment has slipped into the
    // past rebuilds the grid even though no data changed.
    parts << appointment_detail_page::appointmentFingerprint(a) << vm.reportText()
          << QString::number(vm.overviewHintCount()) << QString::number(vm.isProcessingRequest())
          << QString::number(vm.isPrescriptionBilled()) << QString::number(vm.isSingleTherapistPractice())
          << QString::number(vm.typeSelectionAvailable()) << QString::number(vm.canDeleteAppointment())
          << QString::number(vm.canDetachFromPrescription()) << QString::number(vm.consentPendingCount())
          << vm.prescriptionSequenceLabel().value_or(QString()) << QString::number(s.roomManagementEnabled)
          << QString::number(s.homeVisitsEnabled) << QString::number(s.rooms.size())
          << QString::number(s.signatures.size()) << QString::number(vm.anamnesisMissing())
          << QString::number(a.isPastPlanned(clock_));
    // The tooltips are the texts of the hint rows, so a reworded hint counts as a change even when
    // the number of hints stays the same.
    for (const AppointmentIndicator& indicator : vm.overviewIndicators())
        parts << indicator.tooltip;
    for (const Room& room : s.rooms)
        parts << room.name;
    for (const Treatment& treatment : s.appointment.treatments)
        parts << treatment.name;
    // The start goes in beside the id because the tile prints it: moving the next appointment
    // keeps its id but must change the text. An entry without an id counts as 0.
    if (const auto& next = vm.nextAppointment())
        parts << QString::number(next->appointment.id.value_or(0)) << next->appointment.start.toIso8601String();
    if (const auto previous = vm.previousPrescriptionAppointment())
        parts << QString::number(previous->appointment.id.value_or(0));
    if (const auto following = vm.nextPrescriptionAppointment())
        parts << QString::number(following->appointment.id.value_or(0));
    // An unset number of appointments is written as -1, which keeps it apart from a real 0. The
    // status of each appointment belongs here because the prescription tile counts the ones that
    // were not cancelled.
    if (s.prescription) {
        const Prescription& p = s.prescription->prescription;
        parts << (p.date ? p.date->toIso8601String() : QString()) << QString::number(p.numberOfAppointments.value_or(-1))
              << p.diagnosis.value_or(QString()) << p.type.value_or(QString());
        for (const Appointment& appointment : s.prescription->appointments)
            parts << appointment.status;
    }
    // Makes the same choice as patientSection(): the loaded record if there is one, otherwise the
    // patient inside the appointment. Whether the record is loaded is added on its own, since
    // links and whole tiles depend on it even when both versions carry the same name.
    const Patient& patient = s.patientWithDetails ? s.patientWithDetails->patient : s.appointment.patient;
    parts << QString::number(s.patientWithDetails.has_value()) << patient.formattedName()
          << patient.phoneNumber.value_or(QString()) << (patient.birthDate ? patient.birthDate->toIso8601String() : QString())
          << patient.insuranceType.value_or(QString()) << QString::number(patient.deleted)
          << QString::number(s.appointment.patient.deleted);
    parts << s.appointment.therapist.formattedName();
    // The separator is a control character that normal text does not contain. Without it the
    // values "ab", "c" and "a", "bc" would give the same string.
    return parts.join(QChar(0x1f));
}

// Can be called after every change of state, however small. When the fingerprint is unchanged the
// existing widgets survive, which spares a needless rebuild; the test of grid_ makes the very
// first call always build.
void OverviewTab::render()
{
    const QString now = fingerprint();
    if (grid_ && now == shown_)
        return;
    shown_ = now;
    rebuild();
}

void OverviewTab::rebuild()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    // Plain delete takes the old widgets out of the layout at once, so old and new content never
    // stand together. The pointers are cleared because the title is not created again for a
    // patient who is not deleted, and a stale pointer would be deleted a second time on the next
    // rebuild.
    if (deletedTitle_) {
        delete deletedTitle_;
        deletedTitle_ = nullptr;
    }
    if (grid_) {
        delete grid_;
        grid_ = nullptr;
    }
    const bool patientDeleted = vm.state().appointment.patient.deleted;
    if (patientDeleted) {
        deletedTitle_ = new TextTitleLarge(u"Dieser Patient wurde gelöscht!"_s,
                                           TextOptions{.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()});
        deletedTitle_->setObjectName(u"DeletedPatientTitle"_s);
        deletedTitle_->setContentsMargins(16, 8, 16, 8);
        // Inserted at index 0 to stand above the grid, which is appended at the end.
        layout_->insertWidget(0, deletedTitle_);
    }
    QList<QWidget*> tiles;
    // The order of this list is the order in which the tiles are handed to the grid.
    tiles << hintsSection() << appointmentSection();
    const std::optional<PrescriptionWithDetails>& prescription = vm.state().prescription;
    // prescriptionSection() dereferences the optional without a test, so this check is its
    // precondition. An orphan prescription gets no tile.
    if (prescription && !prescription->prescription.isOrphan())
        tiles << prescriptionSection();
    tiles << treatmentSection() << patientSection();
    // This tile comes from the owner through a factory, which may be unset or return null; in both
    // cases it is simply left out. It also needs the loaded patient and at least one pending
    // consent.
    if (vm.state().patientWithDetails && vm.consentPendingCount() > 0 && actions_.consentSection) {
        if (QWidget* consent = actions_.consentSection())
            tiles << consent;
    }
    // Follows the same pattern as the consent tile but without a count, so it appears for each
    // loaded patient if the factory supplies a widget.
    if (vm.state().patientWithDetails && actions_.anamneseSection) {
        if (QWidget* anamnese = actions_.anamneseSection())
            tiles << anamnese;
    }
    tiles << noteSection();
    // A null result means that the user has no management action here, and the tile is dropped.
    if (QWidget* management = managementSection())
        tiles << management;
    grid_ = new MasonryGrid(tiles);
    grid_->setObjectName(u"OverviewGrid"_s);
    layout_->addWidget(grid_);
}

void OverviewTab::openFormOverview()
{
    if (actions_.openFormOverview)
        actions_.openFormOverview();
}

QStringList OverviewTab::tileTitles() const
{
    QStringList titles;
    if (!grid_)
        return titles;
    // Reads the names from the grid's child widgets, so it reflects what was really built. The
    // hints tile, for example, is reported as "Hinweise" although its heading reads "Status &
    // Hinweise".
    for (QObject* child : grid_->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            titles << widget->objectName();
    }
    return titles;
}

// Collects whatever needs attention, in a fixed order: the answer to a request, the indicators of
// the view model, then the hints for status, report and anamnesis. The last three are worked out
// here or asked for separately, because they come with their own sentences and buttons.
QWidget* OverviewTab::hintsSection()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    // The button closures hold the view model weakly: they do not prolong its life, and a click
    // after its end does nothing.
    const std::weak_ptr<AppointmentDetailViewModel> weak = viewModel_;
    const AppointmentWithDetails& details = vm.state().appointment;
    const Appointment& current = vm.currentAppointment();
    // Taken once, so that all colours in this tile are judged against the same moment.
    const IndicatorMoment now(clock_);
    const IndicatorViewer viewer = vm.indicatorViewer();
    auto* body = new TileBody;
    if (current.appointmentStatus() == AppointmentStatus::requested) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Both buttons are locked while an answer is being processed, so a second click cannot
        // start another one. The flag is part of the fingerprint, so the next render() after it
        // changes updates the buttons.
        const bool enabled = !vm.isProcessingRequest();
        auto* confirm = new ButtonPrimary(u"Termin bestätigen"_s, {.onPressed = [weak] {
                                                                       if (const auto alive = weak.lock())
                                                                           detach(alive->confirmRequest());
                                                                   },
                                                                   .small = true});
        confirm->setObjectName(u"Termin bestätigen"_s);
        confirm->button()->setEnabled(enabled);
        row->addWidget(confirm);
        row->addWidget(smallButton(u"Ablehnen"_s,
                                   [weak] {
                                       if (const auto alive = weak.lock())
                                           detach(alive->declineRequest());
                                   },
                                   enabled));
        row->addStretch(1);
        body->add(row);
    }
    for (const AppointmentIndicator& indicator : vm.overviewIndicators()) {
        // Critical priority is enough for red; otherwise the shared indicator rules may still ask
        // for it. Only when neither applies does the indicator get its own colour.
        const bool red = indicator.priority == AppointmentIndicatorPriority::critical
                         || AppointmentIndicators::showsIndicatorRed(details, indicator, now, viewer);
        const QColor color = red ? ThemeHelpers::statusRed() : AppointmentQuickViewHints::colorOf(details, indicator, now, viewer);
        QList<QWidget*> buttons;
        if (indicator.icon == AppointmentIndicatorIcon::mailNotSent) {
            // Opening the held mail needs a living widget, so this closure guards the tab with a
            // QPointer instead of the view model. The details are copied, because the reference
            // into the state may not last until the click.
            buttons << smallButton(u"Zur Freigabe"_s, [self = QPointer<OverviewTab>(this), details] {
                if (self)
                    detach(openHeldAppointmentMail(self, details));
            });
        } else if (indicator.icon == AppointmentIndicatorIcon::prescription) {
            buttons << smallButton(u"Rezept scannen"_s, [navigate = actions_.navigate] {
                if (navigate)
                    navigate(AiScannerRoute());
            });
        }
        body->add(hintRow(color, AppointmentQuickViewHints::symbolOf(indicator.icon), indicator.tooltip, buttons));
    }
    // The status and report hints ask for work by the treating therapist, so they are left out
    // when the appointment counts as foreign to the active one.
    const bool foreign = AppointmentIndicators::isForeignForActiveTherapist(details, vm.indicatorViewer());
    const bool pastPlanned = current.isPastPlanned(clock_);
    if (pastPlanned && !foreign) {
        // This indicator is made by hand only to look up the matching colour; the row's sentence
        // and buttons are written out below.
        const AppointmentIndicator missing{.icon = AppointmentIndicatorIcon::missingStatus,
                                           .priority = AppointmentIndicatorPriority::critical};
        body->add(hintRow(AppointmentQuickViewHints::colorOf(details, missing, now, viewer),
                          AppointmentQuickViewHints::symbolOf(AppointmentIndicatorIcon::missingStatus),
                          u"Der Termin liegt in der Vergangenheit, hat aber noch keinen Status."_s,
                          {smallButton(u"Stattgefunden"_s,
                                       [weak] {
                                           if (const auto alive = weak.lock())
                                               detach(alive->changeState(AppointmentStatus::completed));
                                       }),
                           smallButton(u"Status ändern"_s, actions_.statusDialog)}));
    }
    // A report of nothing but blanks counts as none. It is asked for when the appointment is past
    // and still planned, or already completed: a completed one with the report "  " gets the hint,
    // a future planned one does not.
    const bool reportMissing = vm.reportText().trimmed().isEmpty()
                               && (pastPlanned || current.appointmentStatus() == AppointmentStatus::completed);
    if (reportMissing && !foreign) {
        body->add(hintRow(ThemeHelpers::statusRed(), AppointmentQuickViewHints::symbolOf(AppointmentIndicatorIcon::reportMissing),
                          u"Für diesen vergangenen Termin fehlt der Bericht."_s,
                          {smallButton(u"Bericht erstellen"_s, actions_.openReport)}));
    }
    if (vm.anamnesisMissing()) {
        body->add(hintRow(ThemeHelpers::statusRed(), AppointmentQuickViewHints::symbolOf(AppointmentIndicatorIcon::anamnesis),
                          u"Der Anamnesebogen wurde noch nicht ausgefüllt."_s,
                          {smallButton(u"Fragebogen für Patienten"_s, actions_.openFormOverview),
                           smallButton(u"QR-Code erstellen"_s, [weak] {
                               if (const auto alive = weak.lock())
                                   detach(alive->showFormQrCode());
                           })}));
    }
    // The number on the tile comes from the view model and not from the rows added above. A new
    // kind of hint added only here would show up without being counted.
    auto* section = tile(u"Status & Hinweise"_s, kHintsSymbol, body, vm.overviewHintCount());
    section->setObjectName(u"Hinweise"_s);
    return section;
}

QWidget* OverviewTab::appointmentSection()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const std::weak_ptr<AppointmentDetailViewModel> weak = viewModel_;
    const Appointment& current = vm.currentAppointment();
    auto* body = new TileBody;
    // The date can be tapped but only leads to the moveHint action, while the duration is derived
    // from start and end and is plain text.
    body->add(new FieldPairRow(tappableField(u"Datum und Uhrzeit"_s, DateTimeFormatting::formattedDateTime(current.start.toLocal()),
                                             actions_.moveHint),
                               readField(u"Dauer"_s, formatDuration(current.start, current.end))));
    // The stepper appears only when the view model supplies a sequence label. The label, both
    // neighbours and the action are handed over as they are, and the navigator itself deals with
    // an absent neighbour.
    if (const std::optional<QString> label = vm.prescriptionSequenceLabel()) {
        body->add(new PrescriptionAppointmentNavigator(*label, vm.previousPrescriptionAppointment(),
                                                       vm.nextPrescriptionAppointment(), actions_.navigateSequence));
    }
    // The status is always tappable, but the type only while a choice is available; otherwise it
    // is the same field without an action.
    body->add(new FieldPairRow(tappableField(u"Status"_s, current.displayStatusLabel(clock_), actions_.statusDialog),
                               vm.typeSelectionAvailable()
                                   ? tappableField(u"Typ"_s, label(current.appointmentType()), actions_.typeDialog)
                                   : readField(u"Typ"_s, label(current.appointmentType()))));
    if (vm.state().roomManagementEnabled) {
        // Stays as it is both when no room is set and when the set room is not in the loaded list.
        QString roomName = u"Kein Raum"_s;
        for (const Room& room : vm.state().rooms) {
            // The first test matters: two empty optionals compare equal, so a room without an id
            // would otherwise match an appointment without a room.
            if (room.id && room.id == current.roomId)
                roomName = room.name;
        }
        body->add(tappableField(u"Raum"_s, roomName, actions_.roomDialog));
    }
    if (vm.state().homeVisitsEnabled) {
        auto* row = new QWidget;
        row->setObjectName(u"HomeVisitRow"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new TextBodyMedium(u"Hausbesuch (findet beim Patienten statt)"_s,
                                           TextOptions{.color = ThemeHelpers::onPrimary()}),
                        1);
        // The switch starts from the stored value and passes each change to the view model as a
        // detached task; nothing is written to the appointment here.
        auto* toggle = new SwitchDefault(current.homeVisit, [weak](bool value) {
            if (const auto alive = weak.lock())
                detach(alive->updateHomeVisit(value));
        });
        toggle->setObjectName(u"HomeVisitSwitch"_s);
        line->addWidget(toggle);
        body->add(row);
    }
    if (const std::optional<AppointmentWithDetails>& next = vm.nextAppointment()) {
        // The closure owns a copy of the next appointment, since the state may be replaced before
        // the tap. The shared object that the route needs is made only when the tap happens.
        body->add(tappableField(u"Nächster Termin"_s, DateTimeFormatting::formattedDateTime(next->appointment.start.toLocal()),
                                [navigate = actions_.navigate, next = *next] {
                                    if (navigate)
                                        navigate(AppointmentDetailRoute(AppointmentDetailRouteArgs{
                                            .appointment = std::make_shared<const AppointmentWithDetails>(next)}));
                                }));
    }
    // Reasons that are unset, empty or made of blanks give no field at all, instead of an empty
    // one.
    const QString reason = current.statusReason.value_or(QString()).trimmed();
    if (!reason.isEmpty())
        body->add(readField(u"Grund"_s, reason));
    return tile(u"Termin"_s, kAppointmentSymbol, body);
}

// May only be called while the state holds a prescription, which rebuild() makes sure of.
QWidget* OverviewTab::prescriptionSection()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const PrescriptionWithDetails& prescription = *vm.state().prescription;
    // Counts the appointments that were not cancelled. With six appointments, one of them
    // cancelled, and ten prescribed, the field reads "5 von 10"; with no prescribed number it ends
    // in "von 0".
    int live = 0;
    for (const Appointment& appointment : prescription.appointments) {
        if (!appointment.wasCanceled())
            ++live;
    }
    auto* body = new TileBody;
    const QString date = prescription.prescription.date ? DateTimeFormatting::formattedDate(prescription.prescription.date->toLocal())
                                                        : u"-"_s;
    body->add(new FieldPairRow(readField(u"Rezept vom"_s, date),
                               readField(u"Termine"_s, QString::number(live) + u" von "_s
                                                           + QString::number(prescription.prescription.numberOfAppointments.value_or(0)))));
    body->add(readField(u"Befund"_s, orDash(prescription.prescription.diagnosis)));
    QWidget* link = nullptr;
    const std::optional<PatientWithDetails>& patient = vm.state().patientWithDetails;
    // The prescription page needs the full patient record, so the link is offered only once that
    // is loaded and the patient is not deleted. Patient and prescription are captured by value and
    // show the state at the time of building.
    if (patient && !patient->patient.deleted) {
        link = smallButton(u"Zum Rezept"_s, [navigate = actions_.navigate, patient = *patient, prescription] {
            if (navigate)
                navigate(PrescriptionDetailRoute(PrescriptionDetailRouteArgs{
                    .patient = std::make_shared<const PatientWithDetails>(patient),
                    .prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(prescription)}));
        });
    }
    return tile(u"Rezept"_s, kPrescriptionTileSymbol, body, std::nullopt, link);
}

QWidget* OverviewTab::treatmentSection()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const AppointmentWithDetails& details = vm.state().appointment;
    auto* body = new TileBody;
    // With a single therapist the field would say nothing new, so it is left out.
    if (!vm.isSingleTherapistPractice()) {
        auto* therapist = new FieldTherapist({.therapist = details.therapist, .readOnly = true});
        therapist->setObjectName(u"Therapeut"_s);
        body->add(therapist);
    }
    QStringList names;
    for (const Treatment& treatment : details.treatments)
        names << treatment.name;
    // Without treatments the joined text is empty, and the field then invites the user to add
    // some.
    body->add(tappableField(u"Behandlungen"_s, names.join(u", "_s), actions_.treatmentsDialog));
    return tile(u"Behandlung"_s, kTreatmentSymbol, body);
}

QWidget* OverviewTab::patientSection()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    // The appointment brings a patient of its own, so the tile can be filled before the full
    // record arrives. Links into the record wait for it, because the route takes the loaded
    // object.
    const std::optional<PatientWithDetails>& loaded = vm.state().patientWithDetails;
    const Patient& patient = loaded ? loaded->patient : vm.state().appointment.patient;
    const bool open = loaded && !loaded->patient.deleted;
    // Although loaded is a reference here, capturing it by value copies the record, so the closure
    // does not depend on the state living on. One function serves both ways into the record, with
    // or without the focus on the phone number.
    const auto openRecord = [navigate = actions_.navigate, loaded](bool focusPhone) {
        if (navigate && loaded)
            navigate(PatientDetailRoute(PatientDetailRouteArgs{
                .patientWithDetails = std::make_shared<const PatientWithDetails>(*loaded), .focusPhone = focusPhone}));
    };
    auto* body = new TileBody;
    body->add(open ? tappableField(u"Name"_s, patient.formattedName(), [openRecord] { openRecord(false); })
                   : readField(u"Name"_s, patient.formattedName()));
    const QString phone = patient.phoneNumber.value_or(QString());
    // A loaded record without a number turns this field into a way to enter it, by opening the
    // record with focusPhone set. A number that exists, or a record not yet loaded, gives plain
    // text.
    body->add(loaded && phone.trimmed().isEmpty() ? tappableField(u"Telefonnummer"_s, phone, [openRecord] { openRecord(true); })
                                                  : readField(u"Telefonnummer"_s, phone));
    // Unlike the start times, the birth date is formatted without toLocal, which could move a pure
    // date to the day before or after.
    body->add(readField(u"Geburtsdatum"_s,
                        patient.birthDate ? DateTimeFormatting::formattedDate(*patient.birthDate) : QString()));
    // An insurance value that matches no known type is shown as "-" like an unset one.
    const auto insurance = insuranceTypeFromDbValue(patient.insuranceType);
    body->add(readField(u"Versichert"_s, insurance ? insuranceTypeLabel(*insurance) : u"-"_s));
    QWidget* link = open ? smallButton(u"Zum Patienten"_s, [openRecord] { openRecord(false); }) : nullptr;
    auto* section = tile(u"Stammdaten"_s, kPatientSymbol, body, std::nullopt, link);
    section->setObjectName(u"Patient"_s);
    return section;
}

QWidget* OverviewTab::noteSection()
{
    // A note of nothing but blanks is treated as empty, so the field shows its invitation to add
    // one.
    const QString note = viewModel_->currentAppointment().note.value_or(QString()).trimmed();
    auto* body = new TileBody;
    body->add(tappableField(u"Notiz"_s, note, actions_.noteDialog));
    return tile(u"Notiz"_s, kNoteSymbol, body);
}

// Offers history, detaching and deletion, each under its own condition, and returns null when none
// applies. The caller has to test the result before adding it to the grid.
QWidget* OverviewTab::managementSection()
{
    const AppointmentDetailViewModel& vm = *viewModel_;
    const std::weak_ptr<AppointmentDetailViewModel> weak = viewModel_;
    auto* body = new TileBody;
    int entries = 0;
    const std::optional<qint64> id = vm.currentAppointment().id;
    // History is looked up by record id, so an appointment without an id has no such button. The
    // right was checked in this condition, which is why canViewHistory is simply true below.
    if (actions_.mayViewHistory && id) {
        body->add(new RecordHistoryButton({.tableName = u"appointment"_s,
                                           .recordId = *id,
                                           .canViewHistory = true,
                                           .open = actions_.openHistory}));
        ++entries;
    }
    if (vm.canDetachFromPrescription()) {
        // The view model's confirm method handles this step, while deleting goes through an action
        // supplied by the owner.
        body->add(smallButton(u"Termin vom Rezept lösen"_s, [weak] {
            if (const auto alive = weak.lock())
                detach(alive->confirmDetachFromPrescription());
        }));
        ++entries;
    }
    if (vm.canDeleteAppointment()) {
        body->add(smallButton(u"Termin löschen"_s, actions_.deleteAppointment));
        ++entries;
    }
    if (entries == 0) {
        // The body has no parent yet, so nothing else would free it.
        delete body;
        return nullptr;
    }
    return tile(u"Verwaltung"_s, kManagementSymbol, body);
}
