#pragma once

// The dialogs and pages the appointment page opens: status, type, room, treatments and note, the report,
// the cameras and the image viewer. Each takes the page it is opened from; the choices they offer are
// worked out by the small functions below, which need no window.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/room.h"
#include "app/data/entities/treatment.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/shared/views/dialogs/dialogs.h"

class AppointmentDetailViewModel;
class Clock;
class QPlainTextEdit;
class Scheduler;
class ToastService;

// What a dialog of the appointment page needs of the page.
struct AppointmentDetailPage {
    QWidget* context = nullptr;
    std::shared_ptr<AppointmentDetailViewModel> viewModel;
    std::shared_ptr<ToastService> toasts;
    const Clock* clock = nullptr;
    // Opens a page on top; the page's result when it closes with one.
    std::function<QCoro::Task<std::optional<QVariant>>(PageRouteInfo route)> push;
    // The camera views: a photo (no extension) or a video (with its file extension), none when the dialog
    // was closed without one.
    struct Capture {
        QByteArray bytes;
        std::optional<QString> videoExtension;
    };
    std::function<QCoro::Task<std::optional<Capture>>(QWidget* context, bool video)> capture;
};

// One choice of a dialog: a bordered, rounded row with its label, a tick when selected, and a small hint
// under it; a row that cannot be chosen is dimmed and ignores clicks.
class AppointmentOptionRow final : public QAbstractButton {
    Q_OBJECT
public:
    AppointmentOptionRow(const QString& label, bool selected, std::optional<QString> hint, bool selectable,
                         std::function<void()> onTap, QWidget* parent = nullptr);

    QString label() const { return text(); }
    bool isSelected() const { return selected_; }
    bool isSelectable() const { return selectable_; }
    std::optional<QString> hint() const { return hint_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    std::optional<QString> hint_;
    bool selectable_;
};

namespace appointment_dialogs {

struct RoomOption {
    std::optional<qint64> roomId; // none: "Kein Raum"
    QString label;
    bool selected = false;
    std::optional<QString> hint;
    bool selectable = true;
};
// "Kein Raum" and every room with an id; a room other than the current one that is occupied at that time
// carries its hint and cannot be chosen.
std::vector<RoomOption> roomOptions(const std::vector<Room>& rooms, std::optional<qint64> currentRoomId,
                                    const std::map<qint64, QString>& occupied);

struct TreatmentChoice {
    std::vector<Treatment> offered;
    std::vector<qint64> selectedIds;
};
// The prescription's treatments when it has any, else the selectable ones of the type; then the linked
// ones missing there; ticked: the linked ones.
TreatmentChoice treatmentChoice(const std::optional<PrescriptionWithDetails>& prescription,
                                const std::vector<Treatment>& available, AppointmentType type,
                                const std::vector<Treatment>& linked);

} // namespace appointment_dialogs

// "Notiz": a multi-line field (up to 5 lines) with the note, "Speichern" hands its text to onSave.
class AppointmentNoteDialogContent final : public QWidget {
    Q_OBJECT
public:
    AppointmentNoteDialogContent(const QString& note, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return field_; }
    QString text() const;

private:
    QPlainTextEdit* field_;
};

QCoro::Task<void> showChangeStatusDialog(AppointmentDetailPage page);
QCoro::Task<void> showTypeDialog(AppointmentDetailPage page);
QCoro::Task<void> showRoomDialog(AppointmentDetailPage page);
QCoro::Task<void> showAppointmentTreatmentsDialog(AppointmentDetailPage page);
QCoro::Task<void> showAppointmentNoteDialog(AppointmentDetailPage page);
// The report of the shown appointment (its saved text becomes the page's report text), or of another
// appointment of its prescription (that one's row gets the text).
QCoro::Task<void> openReport(AppointmentDetailPage page, std::optional<Appointment> other = std::nullopt);
QCoro::Task<void> openCamera(AppointmentDetailPage page);
QCoro::Task<void> openVideoCamera(AppointmentDetailPage page);
void openImageViewer(AppointmentDetailPage page, int index);
// "Termin verschieben": the time is changed in the calendar.
QCoro::Task<void> showMoveAppointmentHint(QWidget* context);
