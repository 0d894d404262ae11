#include "app/ui/office/screens/calendar/kit_calendar_dialogs.h"

#include <memory>

#include <QDate>
#include <QLocale>

#include "app/ui/shared/views/dialogs/appointment_status_dialog.h"
#include "app/ui/shared/views/dialogs/dialog_text_input.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/office/screens/therapists/add_or_update_absence.h"

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CalendarDialogs::StatusChoice>> KitCalendarDialogs::chooseAppointmentStatus(
    QWidget* context, Appointment appointment, std::optional<AppointmentStatus> initialStatus)
{
    auto choice = std::make_shared<std::optional<StatusChoice>>();
    AppointmentStatusSelected selected = [choice](AppointmentStatus status, std::optional<QString> reason) {
        *choice = StatusChoice{status, std::move(reason)};
    };
    QCoro::Task<void> shown = showAppointmentStatusDialog(context, std::move(appointment), initialStatus, std::move(selected), clock_);
    co_await shown;
    co_return *choice;
}

QCoro::Task<std::optional<QString>> KitCalendarDialogs::askBlockerLabel(QWidget* context, Therapist, DateTime, DateTime)
{
    auto label = std::make_shared<std::optional<QString>>();
    DialogTextInput::Options options{.title = u"Freier Termin"_s, .onSave = [label](const QString& text) { *label = text; }};
    QCoro::Task<void> shown = DialogTextInput::show(context, std::move(options));
    co_await shown;
    co_return *label;
}

QCoro::Task<bool> KitCalendarDialogs::showBlockerDialog(QWidget* context, QString text)
{
    DialogAlert::Options options{.title = u"Freier Termin"_s,
                                 .message = text,
                                 .primaryLabel = u"Löschen"_s,
                                 .cancelLabel = u"Schließen"_s,
                                 .destructive = true};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<bool> KitCalendarDialogs::confirm(QWidget* context, QString title, QString text, QString confirmLabel)
{
    DialogAlert::Options options{.title = title, .message = text, .primaryLabel = confirmLabel, .cancelLabel = u"Abbrechen"_s};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<CalendarDialogs::AbsenceInput>> KitCalendarDialogs::editAbsence(QWidget* context, QString title,
                                                                                         DateTimeRange initial)
{
    // The form brings its own buttons; its submit closes the dialog with the input.
    std::function<QWidget*(DialogClose<AbsenceInput>)> build = [title, initial](DialogClose<AbsenceInput> close) -> QWidget* {
        auto* form = new AddOrUpdateAbsence({.initialRange = initial,
                                             .onSubmit = [close](const DateTimeRange& range, const QString& reason) {
                                                 close(AbsenceInput{range, reason});
                                             },
                                             .onClose = [close] { close(std::nullopt); }});
        return new DialogAlertContent({.title = title, .content = form, .contentOnly = true}, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<AbsenceInput>> shown = showDialog<AbsenceInput>(context, std::move(build));
    co_return co_await shown;
}

QCoro::Task<std::optional<QString>> KitCalendarDialogs::editDayNote(QWidget* context, DateTime day, QString text,
                                                                    std::optional<QString> holiday)
{
    auto input = std::make_shared<QString>(text);
    const QString date = QLocale(QLocale::German, QLocale::Germany).toString(day.toLocal().toQDate(), u"dddd, d. MMMM yyyy"_s);
    DialogAlert::Options options{.title = u"Tagesnotiz"_s,
                                 .message = holiday ? date + u" · "_s + *holiday : date,
                                 .inputController = input,
                                 .inputLabel = u"Notiz"_s};
    QCoro::Task<std::optional<bool>> shown = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await shown;
    if (!answer.value_or(false))
        co_return std::nullopt;
    co_return *input;
}

QCoro::Task<std::optional<SlotCreateAction>> KitCalendarDialogs::chooseSlotAction(QWidget* context, Therapist therapist,
                                                                                DateTime start, DateTime end)
{
    co_return co_await showSlotActionDialog(context, std::move(therapist), start, end);
}

QCoro::Task<std::optional<MeetingSlotChoice>> KitCalendarDialogs::chooseDuringMeeting(QWidget* context, Therapist therapist,
                                                                                    QString meetingTitle)
{
    co_return co_await showMeetingSlotDialog(context, std::move(therapist), std::move(meetingTitle));
}
