/*
 * Implements the CalendarDialogs interface, so code that knows only the interface can open these
 * dialogs. Each method returns a task to be awaited for the outcome. The clock reference is the
 * only state, and nothing is kept from one call to the next.
 */
#pragma once

// The calendar's dialogs built from the kit, over the window of the context widget.

#include "app/ui/office/screens/calendar/calendar_dialogs.h"
#include "platform/time/clock.h"

class KitCalendarDialogs final : public CalendarDialogs {
public:
    // Stores a reference, not a copy, so the clock must outlive this object; a temporary passed
    // here would dangle once the constructor call ends. Passing another clock replaces the system
    // time for the dialogs that receive it.
    explicit KitCalendarDialogs(const Clock& clock = Clock::system()) : clock_(clock) {}

    // An empty result means that no status was selected.
    QCoro::Task<std::optional<StatusChoice>> chooseAppointmentStatus(QWidget* context, Appointment appointment,
                                                                     std::optional<AppointmentStatus> initialStatus) override;
    QCoro::Task<void> showAppointmentQuickView(QWidget* context, AppointmentWithDetails appointment,
                                               Stream<PrescriptionWithDetails> live, PrescriptionWithDetails atOpening,
                                               QList<Therapist> therapists,
                                               std::function<void(const AppointmentWithDetails&)> open,
                                               std::function<void(const AppointmentWithDetails&)> status) override;
    QCoro::Task<std::optional<QString>> askBlockerLabel(QWidget* context, Therapist therapist, DateTime start,
                                                        DateTime end) override;
    // True only for an explicit yes; a dialog that ends without an answer gives false, as in
    // confirm.
    QCoro::Task<bool> showBlockerDialog(QWidget* context, QString text) override;
    QCoro::Task<bool> confirm(QWidget* context, QString title, QString text, QString confirmLabel) override;
    QCoro::Task<std::optional<AbsenceInput>> editAbsence(QWidget* context, QString title, DateTimeRange initial) override;
    QCoro::Task<std::optional<QString>> editDayNote(QWidget* context, DateTime day, QString text,
                                                    std::optional<QString> holiday) override;
    QCoro::Task<std::optional<SlotCreateAction>> chooseSlotAction(QWidget* context, Therapist therapist, DateTime start,
                                                                  DateTime end) override;
    QCoro::Task<std::optional<MeetingSlotChoice>> chooseDuringMeeting(QWidget* context, Therapist therapist,
                                                                      QString meetingTitle) override;

private:
    // Being a reference, it cannot be rebound, which also rules out assigning one object to
    // another.
    const Clock& clock_;
};
