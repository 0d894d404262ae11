#pragma once

// What the settings cards show and what their amount fields accept, as plain functions of the practice
// row and the typed text, so the rules are tested without widgets.
//
// Decided: a mistyped fee amount is refused with a message and writes nothing; storing it as "no amount"
// would erase the practice's fee and still report success. Only an emptied field (or 0) removes the amount.

#include <optional>

#include <QString>

#include "app/data/entities/appointment_duration_preset.h"
#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/office.h"
#include "app/data/entities/prescription_scan_engine.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/slot_length.h"
#include "app/data/services/patients/salutation.h"

enum class WeekendOption { allowed, notAllowed };
enum class RoomManagementOption { enabled, disabled };
enum class HomeVisitsOption { enabled, disabled };
enum class NoShowFeeOption { off, fixed, percent };
enum class OnlineBookingOption { off, confirm, instant };
enum class LetterStationeryOption { generated, ownStationery };

QString label(WeekendOption option);
QString label(RoomManagementOption option);
QString label(HomeVisitsOption option);
QString label(NoShowFeeOption option);
QString label(OnlineBookingOption option);
QString label(LetterStationeryOption option);

namespace practice_settings {

QString slotLengthLabel(SlotLength length);
QString presetLabel(AppointmentDurationPreset preset);
QString schedulingModeLabel(SchedulingMode mode);
QString salutationLabel(SalutationPolicy policy);
QString insuranceScopeLabel(InsuranceScope scope);

// Off while booking is off or unset; instant with auto-confirm, else with confirmation.
OnlineBookingOption onlineBookingOptionOf(const Office& office);
// The mode text "fixed" or "percent"; off for anything else.
NoShowFeeOption noShowFeeOptionOf(const std::optional<QString>& mode);
// None for off.
std::optional<QString> noShowModeText(NoShowFeeOption option);

// The settings as the cards show them; an absent row reads as every column unset.
struct Values {
    std::optional<SlotLength> slotLength;
    AppointmentDurationPreset preset = AppointmentDurationPreset::basedOnTreatments;
    bool showWeekends = false;
    bool roomManagementEnabled = false;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    SalutationPolicy salutation = SalutationPolicy::informal;
    bool homeVisitsEnabled = false;
    std::optional<qint64> homeVisitFeeCents;
    std::optional<QString> noShowFeeMode;
    std::optional<qint64> noShowFeeCents;
    std::optional<qint64> noShowFeePercent;
    InsuranceScope insuranceScope = InsuranceScope::both;
    OnlineBookingOption onlineBooking = OnlineBookingOption::off;
    bool usesOwnLetterStationery = false;
    PrescriptionScanEngine scanEngine = PrescriptionScanEngine::ai;

    bool operator==(const Values&) const = default;
};
Values valuesOf(const std::optional<Office>& office, std::optional<qint64> slotLength);

// Empty for none or 0, else the price-list text ("12,50").
QString feeText(std::optional<qint64> cents);
// Empty for none or 0, else the whole number.
QString percentText(std::optional<qint64> percent);

// A typed amount: `error` set (nothing to write), or `amount` (none removes it).
struct AmountInput {
    std::optional<qint64> amount;
    std::optional<QString> error;

    bool operator==(const AmountInput&) const = default;
};
// "%" removed, trimmed, cut at the first ","; empty or 0 removes, 1..100 is the percent, else the range
// message.
AmountInput parsePercentInput(const QString& text);
// Empty or 0 removes; a positive amount is its cents; unreadable or negative text "Ungültiger Betrag".
AmountInput parseEuroInput(const QString& text);

} // namespace practice_settings
