#pragma once

// The quick view beside the calendar in the wide layout: a card with the patient and the prescription's
// summary, a close button, the hints and the appointment list, and at the foot "Termin öffnen",
// "Status ändern" and "Termine drucken" ("Druckt..." and no action while a print runs). It keeps no state:
// the view model's quick view fields are passed in again on each change.

#include <functional>

#include <QWidget>

#include "app/ui/office/screens/calendar/appointment_quick_view_list.h"
#include "app/ui/office/screens/shared/appointment_quick_view_hints.h"

class ButtonIcon;
class ButtonOutlined;
class ButtonPrimary;
class ButtonSecondary;
class QScrollArea;
class QVBoxLayout;
class TextBodySmall;
class TextTitleLarge;
class WrapLayout;

class AppointmentQuickViewPanel final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        AppointmentWithDetails quickView;
        PrescriptionWithDetails prescription;
        QList<Therapist> therapists;
        bool printing = false;
        IndicatorViewer viewer;
    };
    struct Callbacks {
        std::function<void(const AppointmentWithDetails&)> open;
        std::function<void(const AppointmentWithDetails&)> status;
        std::function<void()> close;
        std::function<void()> print;
        std::function<void(const AppointmentWithDetails&)> releaseMail;
    };

    static constexpr auto kCloseTooltip = "Schließen (Esc) · Pfeiltasten wechseln";

    AppointmentQuickViewPanel(Values values, Callbacks callbacks, const Clock& clock = Clock::system(),
                              QWidget* parent = nullptr);

    void setValues(Values values);

    AppointmentQuickViewList* list() const { return list_; }
    AppointmentQuickViewHints* hints() const { return hints_; }
    ButtonIcon* closeButton() const { return close_; }
    ButtonPrimary* openButton() const { return open_; }
    ButtonSecondary* statusButton() const { return status_; }
    ButtonOutlined* printButton() const { return print_; }
    QString shownName() const;
    QString shownSummary() const;

private:
    void rebuildHints();
    void rebuildPrintButton();

    Values values_;
    Callbacks callbacks_;
    const Clock& clock_;
    TextTitleLarge* name_ = nullptr;
    TextBodySmall* summary_ = nullptr;
    ButtonIcon* close_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    AppointmentQuickViewHints* hints_ = nullptr;
    QWidget* hintsGap_ = nullptr;
    AppointmentQuickViewList* list_ = nullptr;
    WrapLayout* footer_ = nullptr;
    ButtonPrimary* open_ = nullptr;
    ButtonSecondary* status_ = nullptr;
    ButtonOutlined* print_ = nullptr;
    std::optional<qint64> hintsFor_;
    bool printShownAsBusy_ = false;
};
