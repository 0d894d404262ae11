#pragma once

// The three statutory values a prescription stores as text: the interruption mark, whether the patient
// pays the co-payment, and the prescription's category. Unknown stored texts read as "not set".

#include <array>
#include <optional>

#include <QString>

// The letter on the form that allows a break of more than 14 days: therapeutic ("T"), illness ("K"),
// vacation ("F").
enum class GkvInterruptionMark { therapeutic, illness, vacation };
enum class GkvCoPaymentStatus { liable, exempt };
enum class GkvPrescriptionCategory { initial, followUp, outsideRegularCase, blanko };

// Every value in declaration order.
inline constexpr std::array kGkvInterruptionMarks{GkvInterruptionMark::therapeutic, GkvInterruptionMark::illness,
                                                  GkvInterruptionMark::vacation};
inline constexpr std::array kGkvCoPaymentStatuses{GkvCoPaymentStatus::liable, GkvCoPaymentStatus::exempt};
inline constexpr std::array kGkvPrescriptionCategories{GkvPrescriptionCategory::initial,
                                                       GkvPrescriptionCategory::followUp,
                                                       GkvPrescriptionCategory::outsideRegularCase,
                                                       GkvPrescriptionCategory::blanko};

// The stored texts: "T", "K", "F"; "liable", "exempt"; "initial", "follow_up", "outside_regular_case",
// "blanko".
QString dbValue(GkvInterruptionMark mark);
QString dbValue(GkvCoPaymentStatus status);
QString dbValue(GkvPrescriptionCategory category);

// The text form, enum and value name: "GkvInterruptionMark.therapeutic".
QString toString(GkvInterruptionMark mark);
QString toString(GkvCoPaymentStatus status);
QString toString(GkvPrescriptionCategory category);

// Trimmed and in any case: " t " is `therapeutic`.
std::optional<GkvInterruptionMark> gkvInterruptionMarkFromDbValue(const std::optional<QString>& text);
// Exactly the stored text (no trimming, case matters): "Exempt" and "followUp" are none.
std::optional<GkvCoPaymentStatus> gkvCoPaymentStatusFromDbValue(const std::optional<QString>& text);
std::optional<GkvPrescriptionCategory> gkvPrescriptionCategoryFromDbValue(const std::optional<QString>& text);
