#pragma once

// The quick view as a dialog ("Termine des Rezepts"): the patient, the prescription's summary line and
// its appointments, kept live by the prescription's stream (each value replaces the shown one).
// "Termin öffnen" opens the shown appointment, "Schließen" closes; opening a row closes the dialog first.

#include <functional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/calendar/appointment_quick_view_list.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"

class TextBodySmall;
class TextTitleSmall;

class AppointmentQuickViewDialog final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const AppointmentWithDetails&)> open;
        std::function<void(const AppointmentWithDetails&)> status;
        // Closes the dialog the content is shown in.
        std::function<void()> close;
    };

    AppointmentQuickViewDialog(AppointmentQuickViewList::Values values, Stream<PrescriptionWithDetails> prescription,
                               Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    // "Anna Berg": first and last name, trimmed.
    static QString patientName(const Patient& patient);

    AppointmentQuickViewList* list() const { return list_; }
    QString shownSummary() const;

private:
    void show(const PrescriptionWithDetails& prescription);

    AppointmentQuickViewList::Values values_;
    TextTitleSmall* name_ = nullptr;
    TextBodySmall* summary_ = nullptr;
    AppointmentQuickViewList* list_ = nullptr;
    Subscription subscription_;
};

// Shows the dialog over the window of `context` until it closes.
QCoro::Task<void> showAppointmentQuickViewDialog(QWidget* context, AppointmentQuickViewList::Values values,
                                                 Stream<PrescriptionWithDetails> prescription,
                                                 std::function<void(const AppointmentWithDetails&)> open,
                                                 std::function<void(const AppointmentWithDetails&)> status,
                                                 const Clock& clock = Clock::system());
