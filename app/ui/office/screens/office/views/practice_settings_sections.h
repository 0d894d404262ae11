/*
 * Declares three independent widgets that share one pattern: the owner supplies callbacks at
 * construction, pushes values in with setValues and hears about user choices through the
 * callbacks. A choice is reported, not recorded, so the owner has to save it and call setValues
 * again for the card to take it as its current state. The third card also remembers the values
 * last shown, because its no-show callback sends mode and both amounts together.
 */
#pragma once

// The three cards of the settings tab: "Termineinstellungen", "Kalender & Planung" and "Praxis &
// Patienten". Each control hands its new value to a callback; the cards hold no settings of their own
// beyond the two amount texts being typed.

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app/ui/office/screens/office/views/practice_setting_values.h"

// Declared only by name, since this header uses just pointers to these types; code that calls into
// a control must include its full header.
template<class T>
class EditableDropDown;
class EditableTextField;
class TextController;

class AppointmentSettingsSection final : public QWidget {
    Q_OBJECT
public:
    // Any callback may be left empty; the card checks before calling.
    struct Callbacks {
        std::function<void(SlotLength)> onSlotLength;
        std::function<void(AppointmentDurationPreset)> onPreset;
    };
    AppointmentSettingsSection(Callbacks callbacks, QWidget* parent = nullptr);
    // An empty slotLength leaves the grid dropdown without a current value.
    void setValues(std::optional<SlotLength> slotLength, AppointmentDurationPreset preset);
    EditableDropDown<SlotLength>* slotLengthDropDown() const { return slot_; }

private:
    Callbacks callbacks_;
    EditableDropDown<SlotLength>* slot_ = nullptr;
    EditableDropDown<AppointmentDurationPreset>* preset_ = nullptr;
};

class CalendarSettingsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // True for showing weekends; onRoomManagement likewise gets true for enabled.
        std::function<void(bool)> onShowWeekends;
        std::function<void(SchedulingMode)> onSchedulingMode;
        std::function<void(bool)> onRoomManagement;
    };
    CalendarSettingsSection(Callbacks callbacks, QWidget* parent = nullptr);
    void setValues(bool showWeekends, bool roomManagementEnabled, SchedulingMode mode);
    EditableDropDown<RoomManagementOption>* roomDropDown() const { return rooms_; }

private:
    Callbacks callbacks_;
    EditableDropDown<WeekendOption>* weekends_ = nullptr;
    EditableDropDown<SchedulingMode>* mode_ = nullptr;
    EditableDropDown<RoomManagementOption>* rooms_ = nullptr;
};

class PracticeSettingsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(SalutationPolicy)> onSalutation;
        std::function<void(bool)> onHomeVisits;
        // The fee in cents; an empty value means the user removed it. Refused text does not reach
        // this callback.
        std::function<void(std::optional<qint64>)> onHomeVisitFee;
        // mode, cents, percent
        std::function<void(std::optional<QString>, std::optional<qint64>, std::optional<qint64>)> onNoShowFee;
        std::function<void(OnlineBookingOption)> onOnlineBooking;
        std::function<void(InsuranceScope)> onInsuranceScope;
        // True when the practice uses its own stationery, false for the generated letterhead.
        std::function<void(bool)> onOwnStationery;
        std::function<void(PrescriptionScanEngine)> onScanEngine;
        // A typed amount refused, with its message.
        std::function<void(QString)> onAmountRefused;
    };
    PracticeSettingsSection(Callbacks callbacks, QWidget* parent = nullptr);
    ~PracticeSettingsSection() override;
    // Rewrites an amount text only if a value behind it changed; the dropdowns are refreshed on
    // every call.
    void setValues(const practice_settings::Values& values);

    // Submits the typed amount of the no-show fee / the home-visit fee.
    void submitNoShowAmount(const QString& text);
    void submitHomeVisitFee(const QString& text);
    EditableTextField* noShowAmountField() const { return noShowAmount_; }
    EditableDropDown<NoShowFeeOption>* noShowDropDown() const { return noShow_; }
    QString noShowAmountLabel() const;

private:
    Callbacks callbacks_;
    // The values of the last setValues call. They decide whether an amount text needs refilling,
    // give the unit for a typed no-show amount and supply the text to restore after a refusal.
    std::optional<practice_settings::Values> shown_;
    // Shared with the fee field, so setting the text here changes what the field shows;
    // amountText_ does the same for the no-show amount.
    std::shared_ptr<TextController> feeText_;
    std::shared_ptr<TextController> amountText_;
    EditableDropDown<SalutationPolicy>* salutation_ = nullptr;
    EditableDropDown<HomeVisitsOption>* homeVisits_ = nullptr;
    QWidget* feeBox_ = nullptr;
    EditableTextField* fee_ = nullptr;
    EditableDropDown<NoShowFeeOption>* noShow_ = nullptr;
    QWidget* amountBox_ = nullptr;
    // The word class declares BaseText on the spot, so no separate forward declaration is needed.
    class BaseText* amountLabel_ = nullptr;
    EditableTextField* noShowAmount_ = nullptr;
    EditableDropDown<OnlineBookingOption>* online_ = nullptr;
    EditableDropDown<InsuranceScope>* scope_ = nullptr;
    EditableDropDown<LetterStationeryOption>* stationery_ = nullptr;
    EditableDropDown<PrescriptionScanEngine>* engine_ = nullptr;
};
