/*
 * Builds the dialogs and page hand-overs with which an opened appointment is changed: status,
 * type, room, treatments, note, report, camera captures and the image viewer. Each operation
 * receives the page by value, reads what it shows from the page's view model, and starts every
 * change through that same view model. Rooms and treatments are first turned into plain option
 * lists by functions without widgets, which the dialogs then render as rows. Dialog callbacks hold
 * the view model weakly and skip the change once it is gone or disposed. Operations that wait for
 * something before they use the view model again repeat the disposed check after the wait.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_dialogs.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/checkbox_default.h"
#include "app/ui/shared/views/dialogs/appointment_status_dialog.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

// Upper limit for the corner radius. Painting also caps the radius at half the box height, so a 46
// pixel row, whose box is 45 high, gets 22.5 and looks like a pill.
constexpr int kRowRadius = 32;

// A scrolling column of at most `maxHeight`.
QWidget* scrollingColumn(const QList<QWidget*>& rows, int maxHeight)
{
    // The rows come in without a parent: the layout places them under the inner widget, and the
    // scroll area takes over that widget, so whoever places the returned area owns everything.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (QWidget* row : rows)
        column->addWidget(row);
    // Keeps the rows together at the top when the area is taller than they are; without it the
    // spare height would be spread between them.
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"AppointmentDialogOptions"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the viewport and the inner widget too, as either would otherwise paint its own
    // background over the dialog's.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(inner);
    scroll->setMaximumHeight(maxHeight);
    // Short lists get the height they need, long ones stop at the limit and scroll. With a limit
    // of 360, six rows of 46 and five gaps of 8 need 316 and fit; a seventh makes it 370, so the
    // area stays at 360.
    scroll->setMinimumHeight(std::min(maxHeight, inner->sizeHint().height()));
    return scroll;
}

} // namespace

// --- AppointmentOptionRow ---

AppointmentOptionRow::AppointmentOptionRow(const QString& label, bool selected, std::optional<QString> hint,
                                           bool selectable, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), selected_(selected), hint_(std::move(hint)), selectable_(selectable)
{
    setText(label);
    // A disabled button emits no clicks, and the tap handler is connected just for selectable
    // rows, so an occupied room cannot be chosen by mouse or keyboard. A selected row stays
    // clickable.
    setEnabled(selectable);
    if (selectable) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }
}

QSize AppointmentOptionRow::sizeHint() const
{
    // A hint adds a second line of text, hence the taller row. paintEvent splits the height in
    // halves to match, so change both together.
    return {240, hint_ ? 62 : 46};
}

void AppointmentOptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, so outline, text and hint fade together in a row that
    // cannot be chosen.
    painter.setOpacity(selectable_ ? 1.0 : 0.45);
    // Half a pixel inwards puts a one pixel outline fully inside the widget instead of cutting it
    // off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(kRowRadius, box.height() / 2);
    painter.setPen(QPen(selected_ ? ThemeHelpers::secondaryColor() : ThemeHelpers::white(0.35), selected_ ? 2 : 1));
    painter.setBrush(selected_ ? ThemeHelpers::secondaryColor() : Qt::transparent);
    painter.drawRoundedRect(box, radius, radius);
    const QColor foreground = selected_ ? ThemeHelpers::onSecondary() : ThemeHelpers::onPrimary();
    // The 48 pixels on the right are kept free for the check mark, which starts 40 from the edge
    // and is 24 wide. They are reserved in unselected rows as well, so labels have the same room
    // in both states.
    QRectF textBox = box.adjusted(20, 0, -48, 0);
    painter.setPen(foreground);
    QFont font = ThemeHelpers::bodyMedium().font;
    painter.setFont(font);
    if (hint_) {
        // Label in the upper half, hint in the lower. In a 62 pixel row the box is 61 high, so the
        // label gets 8 to 30.5 and the hint 30.5 to 53, measured from the top of the box.
        painter.drawText(textBox.adjusted(0, 8, 0, -box.height() / 2), Qt::AlignLeft | Qt::AlignVCenter, text());
        QFont small = ThemeHelpers::bodySmall().font;
        painter.setFont(small);
        painter.drawText(textBox.adjusted(0, box.height() / 2, 0, -8), Qt::AlignLeft | Qt::AlignVCenter, *hint_);
    } else {
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (selected_)
        PracticeIcon::paint(painter, QRectF(box.right() - 40, box.top(), 24, box.height()), Symbols::check, 20, foreground);
}

// --- choices ---

namespace appointment_dialogs {

// The options start with the choice of no room, followed by the rooms in the given order. The
// first entry is selected exactly when the appointment has no room yet.
std::vector<RoomOption> roomOptions(const std::vector<Room>& rooms, std::optional<qint64> currentRoomId,
                                    const std::map<qint64, QString>& occupied)
{
    std::vector<RoomOption> options;
    options.push_back({.roomId = std::nullopt, .label = u"Kein Raum"_s, .selected = !currentRoomId});
    for (const Room& room : rooms) {
        // An option without an id means "no room", so a room lacking one would clear the
        // assignment when tapped, and would also compare equal to an unset current room.
        if (!room.id)
            continue;
        RoomOption option{.roomId = room.id, .label = room.name, .selected = room.id == currentRoomId};
        // The current room stays selectable and without a hint even if it is listed as occupied.
        // With current room 3 and rooms 3 and 5 occupied, 3 is shown as selected and 5 is disabled
        // with its hint.
        if (!option.selected) {
            if (const auto hint = occupied.find(*room.id); hint != occupied.end()) {
                option.hint = hint->second;
                option.selectable = false;
            }
        }
        options.push_back(std::move(option));
    }
    return options;
}

// The prescription's own treatments take precedence; without a prescription, or with one that
// lists none, the available treatments matching the appointment type are used. Linked treatments
// are then added. If 1 and 2 remain selectable and 2 and 7 are linked, the offer is 1, 2, 7 with 2
// and 7 preselected.
TreatmentChoice treatmentChoice(const std::optional<PrescriptionWithDetails>& prescription,
                                const std::vector<Treatment>& available, AppointmentType type,
                                const std::vector<Treatment>& linked)
{
    QList<Treatment> base;
    if (prescription && !prescription->treatments.empty())
        base = QList<Treatment>(prescription->treatments.begin(), prescription->treatments.end());
    else
        base = treatmentsForTherapyType(QList<Treatment>(available.begin(), available.end()), type);
    const QList<Treatment> selectable = selectableTreatments(base);
    TreatmentChoice choice;
    choice.offered.assign(selectable.begin(), selectable.end());
    for (const Treatment& treatment : linked) {
        const bool present = std::any_of(choice.offered.begin(), choice.offered.end(),
                                         [&](const Treatment& offered) { return offered.id == treatment.id; });
        // A linked treatment may have been filtered out above or belong to another type. Saving
        // picks from the offered list alone, so leaving it out here would silently unlink it on
        // the next save.
        if (!present)
            choice.offered.push_back(treatment);
        if (treatment.id)
            choice.selectedIds.push_back(*treatment.id);
    }
    return choice;
}

} // namespace appointment_dialogs

// --- note ---

AppointmentNoteDialogContent::AppointmentNoteDialogContent(const QString& note, QWidget* parent)
    : QWidget(parent), field_(new QPlainTextEdit(note))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new TextBodySmall(u"Notiz"_s));
    field_->setObjectName(u"AppointmentNoteField"_s);
    field_->setPlaceholderText(u"Notiz"_s);
    field_->setAccessibleName(u"Notiz"_s);
    field_->document()->setDocumentMargin(20);
    const int lineHeight = field_->fontMetrics().lineSpacing();
    // Five lines of text plus the document margin of 20 above and below, and 4 pixels more. A line
    // spacing of 16 gives 124. The 40 has to follow the margin set above.
    field_->setFixedHeight(lineHeight * 5 + 40 + 4);
    column->addWidget(field_);
}

QString AppointmentNoteDialogContent::text() const
{
    // Read at the moment of saving, and passed on as typed, without trimming.
    return field_->toPlainText();
}

// --- dialogs ---

QCoro::Task<void> showChangeStatusDialog(AppointmentDetailPage page)
{
    // The reference stays valid across the await because the coroutine keeps its own copy of the
    // page, and with it a share in the view model.
    AppointmentDetailViewModel& vm = *page.viewModel;
    if (vm.isPrescriptionBilled()) {
        page.toasts->logInfo(page.context,
                             u"Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden."_s);
        co_return;
    }
    // The callback must not prolong the view model's life. Locking alone is not enough, since a
    // disposed view model can still be held by others, so the callback tests both.
    const std::weak_ptr<AppointmentDetailViewModel> weak = page.viewModel;
    Appointment appointment = vm.currentAppointment();
    // Named before the await: g++ 12 destroys a capturing lambda temporary of a co_await twice.
    auto onSelected = [weak](AppointmentStatus status, std::optional<QString> reason) {
        // The change is started without being awaited, so the dialog does not wait for it to
        // finish.
        if (const auto alive = weak.lock(); alive && !alive->isDisposed())
            detach(alive->changeState(status, std::move(reason)));
    };
    co_await showAppointmentStatusDialog(page.context, std::move(appointment), std::nullopt, std::move(onSelected),
                                         *page.clock);
}

// A tap on a row applies the type at once and closes the dialog; the OK button merely closes it.
// The dialog's result is not used.
QCoro::Task<void> showTypeDialog(AppointmentDetailPage page)
{
    AppointmentDetailViewModel& vm = *page.viewModel;
    const QList<AppointmentType> types = vm.availableAppointmentTypes();
    const AppointmentType current = vm.currentAppointment().appointmentType();
    const std::weak_ptr<AppointmentDetailViewModel> weak = page.viewModel;
    // The builder may capture by reference because the suspended coroutine keeps these locals
    // alive. The row callbacks run later and therefore take copies of what they need.
    co_await showDialog<bool>(page.context, [&](DialogClose<bool> close) -> QWidget* {
        QList<QWidget*> rows;
        for (AppointmentType type : types) {
            rows.append(new AppointmentOptionRow(label(type), type == current, std::nullopt, true, [weak, type, close] {
                if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                    detach(alive->updateType(type));
                close(true);
            }));
        }
        return new DialogAlertContent({.title = u"Termintyp"_s,
                                       .content = scrollingColumn(rows, 360),
                                       .primaryLabel = u"OK"_s},
                                      [close] { close(false); });
    });
}

QCoro::Task<void> showRoomDialog(AppointmentDetailPage page)
{
    const std::shared_ptr<AppointmentDetailViewModel> vm = page.viewModel;
    // The hints are fetched before anything is shown, so the dialog opens with its occupied rooms
    // already disabled.
    const std::map<qint64, QString> occupied = co_await vm->occupiedRoomHints();
    // The page may have been closed while the hints were loading, so both the view model and the
    // widget are checked again before a dialog is opened on them.
    if (vm->isDisposed() || !page.context)
        co_return;
    // Read after the wait, so the list is the current one. The reference points into the view
    // model's state, which can change while the dialog is open; that is why the options and the
    // empty flag are worked out beforehand and the dialog uses just those.
    const std::vector<Room>& rooms = vm->state().rooms;
    const std::weak_ptr<AppointmentDetailViewModel> weak = vm;
    const std::vector<appointment_dialogs::RoomOption> options =
        appointment_dialogs::roomOptions(rooms, vm->currentAppointment().roomId, occupied);
    const bool noRooms = rooms.empty();
    co_await showDialog<bool>(page.context, [&](DialogClose<bool> close) -> QWidget* {
        QWidget* content = nullptr;
        // Decided by the rooms and not by the options, which are never empty because they include
        // the entry for no room.
        if (noRooms) {
            content = new TextBodyMedium(
                u"Es sind noch keine Räume angelegt. Räume können im Menüpunkt \"Räume\" erstellt werden."_s,
                TextOptions{.color = ThemeHelpers::onPrimary()});
        } else {
            QList<QWidget*> rows;
            for (const auto& option : options) {
                rows.append(new AppointmentOptionRow(option.label, option.selected, option.hint, option.selectable,
                                                     [weak, roomId = option.roomId, close] {
                                                         // The entry for no room passes an empty id, which is
                                                         // how the assignment is removed.
                                                         if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                                             detach(alive->updateRoom(roomId));
                                                         close(true);
                                                     }));
            }
            content = scrollingColumn(rows, 360);
        }
        return new DialogAlertContent({.title = u"Raum zuweisen"_s, .content = content, .primaryLabel = u"OK"_s},
                                      [close] { close(false); });
    });
}

QCoro::Task<void> showAppointmentTreatmentsDialog(AppointmentDetailPage page)
{
    AppointmentDetailViewModel& vm = *page.viewModel;
    const appointment_dialogs::TreatmentChoice choice = appointment_dialogs::treatmentChoice(
        vm.state().prescription, vm.state().availableTreatments, vm.currentAppointment().appointmentType(),
        vm.state().appointment.treatments);
    // Shared by the checkboxes and the save action. Ticking a box changes just this set; the
    // appointment is touched only by saving.
    auto selected = std::make_shared<QSet<qint64>>(choice.selectedIds.begin(), choice.selectedIds.end());
    const std::weak_ptr<AppointmentDetailViewModel> weak = page.viewModel;
    const std::vector<Treatment> offered = choice.offered;
    co_await showDialog<bool>(page.context, [&](DialogClose<bool> close) -> QWidget* {
        QWidget* content = nullptr;
        // An empty offer also means that nothing is linked, as linked treatments are added to it.
        if (offered.empty()) {
            content = new TextBodyMedium(u"Keine Behandlungen verfügbar."_s, TextOptions{.color = ThemeHelpers::onPrimary()});
        } else {
            QList<QWidget*> rows;
            for (const Treatment& treatment : offered) {
                auto* row = new QWidget;
                row->setObjectName(u"TreatmentRow"_s);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                const qint64 id = treatment.id.value_or(-1);
                auto* box = new CheckboxDefault(selected->contains(id), [selected, id](bool on) {
                    if (on)
                        selected->insert(id);
                    else
                        selected->remove(id);
                });
                box->setAccessibleName(treatment.name);
                line->addWidget(box);
                line->addWidget(new TextBodyMedium(treatment.name, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
                rows.append(row);
            }
            content = scrollingColumn(rows, 320);
        }
        return new DialogAlertContent({.title = u"Behandlungen"_s,
                                       .content = content,
                                       .primaryLabel = u"Speichern"_s,
                                       .onPrimaryAction =
                                           [weak, offered, selected] {
                                               // Built by walking the offer, so the result follows
                                               // the offered order and not the order of ticking:
                                               // with 1, 2, 7 offered, ticking 7 and then 1 yields
                                               // 1, 7. The whole selection is handed over, not the
                                               // difference to the previous one.
                                               std::vector<Treatment> chosen;
                                               for (const Treatment& treatment : offered) {
                                                   if (treatment.id && selected->contains(*treatment.id))
                                                       chosen.push_back(treatment);
                                               }
                                               if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                                   detach(alive->updateAppointmentTreatments(std::move(chosen)));
                                           }},
                                      [close] { close(true); });
    });
}

QCoro::Task<void> showAppointmentNoteDialog(AppointmentDetailPage page)
{
    // A missing note opens as an empty field. The text is copied before the dialog opens, so later
    // changes in the view model do not alter what is being edited.
    const QString note = page.viewModel->currentAppointment().note.value_or(QString());
    const std::weak_ptr<AppointmentDetailViewModel> weak = page.viewModel;
    co_await showDialog<bool>(page.context, [&](DialogClose<bool> close) -> QWidget* {
        auto* content = new AppointmentNoteDialogContent(note);
        return new DialogAlertContent({.title = u"Notiz"_s,
                                       .content = content,
                                       .primaryLabel = u"Speichern"_s,
                                       .onPrimaryAction =
                                           [weak, content] {
                                               if (const auto alive = weak.lock(); alive && !alive->isDisposed())
                                                   detach(alive->updateNote(content->text()));
                                           }},
                                      [close] { close(true); });
    });
}

// Without another appointment, or when the given one is the page's own, the report of the shown
// appointment is edited. Otherwise the given appointment's report is opened, and the page's text
// stays untouched.
QCoro::Task<void> openReport(AppointmentDetailPage page, std::optional<Appointment> other)
{
    const std::shared_ptr<AppointmentDetailViewModel> vm = page.viewModel;
    if (vm->isPrescriptionBilled()) {
        page.toasts->logInfo(page.context,
                             u"Das Rezept wurde bereits abgerechnet – der Bericht kann nicht mehr bearbeitet werden."_s);
        co_return;
    }
    const bool shown = !other || other->id == vm->currentAppointment().id;
    // For the page's own appointment the view model's data is used rather than the copy passed in.
    const Appointment current = shown ? vm->currentAppointment() : *other;
    if (!current.id)
        co_return;
    std::optional<QString> previousReport;
    std::optional<DateTime> previousStart;
    // Finds the latest earlier appointment with a report that is not blank, whatever the order of
    // the list. With reports on Monday and Wednesday, a blank one on Thursday and the current
    // appointment on Friday, Wednesday's is chosen. Of two with the same start, the first in the
    // list stays.
    for (const AppointmentWithDetails& other : vm->prescriptionAppointments()) {
        const Appointment& a = other.appointment;
        const QString report = a.report.value_or(QString()).trimmed();
        if (a.id == current.id || !(a.start < current.start) || report.isEmpty())
            continue;
        if (!previousStart || *previousStart < a.start) {
            previousStart = a.start;
            // Trimming serves just the blank test; the report is passed on with its original
            // spacing.
            previousReport = a.report;
        }
    }
    const std::optional<PrescriptionWithDetails>& prescription = vm->state().prescription;
    // The page's own report comes from the view model's report text, another appointment's from
    // its own record, where it may be missing. Without a prescription, its date and the finding
    // stay empty.
    ReportRouteArgs args{.appointmentId = current.id,
                         .initialReport = shown ? std::optional<QString>(vm->reportText()) : current.report,
                         .previousReport = previousReport,
                         .prescriptionDate = prescription ? prescription->prescription.date : std::nullopt,
                         .appointmentDate = current.start,
                         .finding = prescription ? prescription->prescription.diagnosis : std::nullopt,
                         .appointmentStatus = current.appointmentStatus()};
    const std::optional<QVariant> result = co_await page.push(ReportRoute(std::move(args)));
    // The report text in the view model belongs to the shown appointment, so the result for
    // another one must not be written there.
    if (vm->isDisposed() || !shown)
        co_return;
    // Leaving the report page without a text result keeps the present text.
    if (result && result->canConvert<QString>())
        vm->setReportText(result->toString());
}

namespace {

QCoro::Task<void> openCapture(AppointmentDetailPage page, bool video)
{
    // The capture function is optional, and calling an empty std::function would throw.
    if (!page.capture)
        co_return;
    const std::shared_ptr<AppointmentDetailViewModel> vm = page.viewModel;
    const std::optional<AppointmentDetailPage::Capture> captured = co_await page.capture(page.context, video);
    // Nothing is uploaded when the capture gave no result or the page was disposed in the
    // meantime.
    if (!captured || vm->isDisposed())
        co_return;
    // The kind of upload follows from what was captured, not from the mode requested: a file
    // extension marks a video, its absence a picture.
    if (captured->videoExtension)
        co_await vm->uploadPatientVideoFromBytes(captured->bytes, *captured->videoExtension);
    else
        co_await vm->uploadPatientImageFromBytes(captured->bytes);
}

} // namespace

QCoro::Task<void> openCamera(AppointmentDetailPage page)
{
    co_await openCapture(std::move(page), false);
}

QCoro::Task<void> openVideoCamera(AppointmentDetailPage page)
{
    co_await openCapture(std::move(page), true);
}

// Returns at once; the viewer runs on in a detached coroutine. The images are copied into shared,
// immutable objects in the order of the state, so the index still fits and later changes to the
// state do not reach the viewer's initial list.
void openImageViewer(AppointmentDetailPage page, int index)
{
    const AppointmentDetailState& state = page.viewModel->state();
    PatientImageViewerRouteArgs args;
    args.patientId = state.appointment.patient.id;
    args.initialIndex = index;
    for (const PatientImage& image : state.patientImages)
        args.initialImages.append(std::make_shared<const PatientImage>(image));
    // The lambda captures nothing and gets its data as parameters, because those move into the
    // coroutine's frame. Captures would live in the lambda object, which is destroyed at the end
    // of this statement while the coroutine may still be waiting.
    detach([](AppointmentDetailPage page, PatientImageViewerRouteArgs args) -> QCoro::Task<void> {
        co_await page.push(PatientImageViewerRoute(std::move(args)));
    }(std::move(page), std::move(args)));
}

// Purely informative: it needs just a widget to open on and changes nothing in the appointment.
QCoro::Task<void> showMoveAppointmentHint(QWidget* context)
{
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    DialogAlert::Options options{.title = u"Termin verschieben"_s,
                                 .message = u"Datum und Uhrzeit änderst du im Kalender: Ziehe den Termin dort "
                                            u"einfach per Drag & Drop auf die neue Zeit."_s,
                                 .maxWidth = 380,
                                 .primaryLabel = u"Alles klar"_s,
                                 .cancelLabel = QString()};
    co_await DialogAlert::show(context, std::move(options));
}
