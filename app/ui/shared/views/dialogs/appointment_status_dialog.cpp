/*
 * Lets the user pick a new status for an appointment and hands it to a callback, with a reason
 * where the status needs one. The statuses on offer are worked out once at construction, and each
 * selection change rebuilds the tiles from that list. A tap either reports and closes straight
 * away or only moves the selection, which is then reported by saving. In both cases the report
 * runs before the close. The coroutine at the end wraps this content in a dialog frame and
 * finishes once the dialog has been awaited.
 */
#include "app/ui/shared/views/dialogs/appointment_status_dialog.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// The single test for "needs no reason": tapping, saving and showing the reason field all rely on
// it, so they stay in agreement.
bool reportsAtOnce(AppointmentStatus status)
{
    return status == AppointmentStatus::planned || status == AppointmentStatus::completed;
}

} // namespace

QList<AppointmentStatus> AppointmentStatusDialogContent::offeredStatuses(const Appointment& appointment,
                                                                         const Clock& clock)
{
    // Before the start, completed and didNotShowUp drop out, leaving four of the six statuses;
    // otherwise all six are offered.
    const bool future = appointment.start.isAfter(DateTime::now(clock));
    QList<AppointmentStatus> offered;
    for (const AppointmentStatus status :
         {AppointmentStatus::planned, AppointmentStatus::completed, AppointmentStatus::canceledByOffice,
          AppointmentStatus::canceledByPatient, AppointmentStatus::canceledLate, AppointmentStatus::didNotShowUp}) {
        if (future && (status == AppointmentStatus::completed || status == AppointmentStatus::didNotShowUp))
            continue;
        offered.append(status);
    }
    return offered;
}

// Without an initial status the appointment's own is preselected. If that one is not on offer, no
// tile is checked, yet saving would still report it. The clock is read only here, so the offer
// does not change while the dialog stays open.
AppointmentStatusDialogContent::AppointmentStatusDialogContent(const Appointment& appointment,
                                                               std::optional<AppointmentStatus> initialStatus,
                                                               AppointmentStatusSelected onSelected,
                                                               std::function<void()> close, const Clock& clock,
                                                               QWidget* parent)
    : QWidget(parent), offered_(offeredStatuses(appointment, clock)),
      selected_(initialStatus.value_or(appointment.appointmentStatus())), onSelected_(std::move(onSelected)),
      close_(std::move(close)), reasonText_(std::make_shared<TextController>())
{
    setObjectName(QStringLiteral("AppointmentStatusDialogContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(QStringLiteral("Wähle den neuen Status für diesen Termin:")));
    column->addWidget(new HeightM);
    tiles_ = new QWidget;
    auto* tilesLayout = new QVBoxLayout(tiles_);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    tilesLayout->setSpacing(4);
    column->addWidget(tiles_);
    reasonBox_ = new QWidget;
    auto* reasonLayout = new QVBoxLayout(reasonBox_);
    reasonLayout->setContentsMargins(0, 0, 0, 0);
    reasonLayout->setSpacing(0);
    // The gap sits inside the box so that it disappears together with the hidden reason field.
    reasonLayout->addWidget(new HeightM);
    column->addWidget(reasonBox_);
    rebuild();
}

// Relies on the layout holding exactly one tile per offered status in the same order, so nothing
// else may be added to it.
QWidget* AppointmentStatusDialogContent::tile(AppointmentStatus status) const
{
    const qsizetype index = offered_.indexOf(status);
    if (index < 0)
        return nullptr;
    return tiles_->layout()->itemAt(int(index))->widget();
}

void AppointmentStatusDialogContent::rebuild()
{
    auto* tilesLayout = static_cast<QVBoxLayout*>(tiles_->layout());
    while (QLayoutItem* item = tilesLayout->takeAt(0)) {
        // A rebuild can run inside the tap callback of one of these tiles, so the widget must
        // outlive that call; the layout item, owned by the caller after takeAt, can go
        // immediately.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (const AppointmentStatus status : offered_)
        tilesLayout->addWidget(
            new ChoiceCheckTile(label(status), status == selected_, [this, status] { tap(status); }));
    const bool asksReason = !reportsAtOnce(selected_);
    // Created on first need and then kept, so typed text survives switching between statuses that
    // ask for a reason.
    if (asksReason && !reason_) {
        reason_ = new FieldText({.label = QStringLiteral("Grund"),
                                 .controller = reasonText_,
                                 .keyboardType = Qt::ImhMultiLine,
                                 .autofocus = true,
                                 .underlineColor = ThemeHelpers::onPrimary(),
                                 .multiline = true,
                                 .cursorColor = ThemeHelpers::onPrimary(),
                                 .textColor = ThemeHelpers::onPrimary(),
                                 .maxLines = std::nullopt});
        reasonBox_->layout()->addWidget(reason_);
    }
    reasonBox_->setVisible(asksReason);
}

void AppointmentStatusDialogContent::tap(AppointmentStatus status)
{
    if (reportsAtOnce(status)) {
        if (onSelected_)
            onSelected_(status, std::nullopt);
        // Emptying the member first means the close callback runs at most once, and from a
        // temporary that stays valid even if closing destroys this widget.
        if (close_)
            std::exchange(close_, {})();
        return;
    }
    selected_ = status;
    rebuild();
}

void AppointmentStatusDialogContent::save()
{
    // A reason field left blank reports an empty string, not nullopt.
    const std::optional<QString> reason =
        reportsAtOnce(selected_) ? std::nullopt : std::optional<QString>(reasonText_->text());
    if (onSelected_)
        onSelected_(selected_, reason);
    if (close_)
        std::exchange(close_, {})();
}

QCoro::Task<void> showAppointmentStatusDialog(QWidget* context, Appointment appointment,
                                              std::optional<AppointmentStatus> initialStatus,
                                              AppointmentStatusSelected onSelected, const Clock& clock)
{
    // The lambda keeps a pointer to the caller's clock, which must therefore live until the
    // content is built.
    const Clock* clockPointer = &clock;
    std::function<QWidget*(DialogClose<bool>)> build = [appointment, initialStatus, onSelected,
                                                         clockPointer](DialogClose<bool> close) {
        // Closing carries no result; the choice travels only through onSelected, which is why the
        // awaited value is ignored.
        auto closeDialog = [close] { close(std::nullopt); };
        // The frame's "Speichern" asks the content, which reports and then closes.
        auto* content = new AppointmentStatusDialogContent(appointment, initialStatus, onSelected, closeDialog,
                                                           *clockPointer);
        return new DialogAlertContent({.title = QStringLiteral("Status ändern"),
                                       .content = content,
                                       .primaryLabel = QStringLiteral("Speichern"),
                                       .cancelLabel = QStringLiteral("Abbrechen"),
                                       .onPrimaryAction = [content] { content->save(); },
                                       .closeOnAction = true},
                                      closeDialog);
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}
