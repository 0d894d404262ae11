/*
 * Turns the three prescription enums into texts and back. The dbValue overloads hold the stored
 * texts, and the readers at the end have no table of their own: they search for the value whose
 * dbValue equals the input, so changing a text there changes writing and reading together, and
 * rows stored with the former text then read as none. The toString texts are separate and are not
 * accepted by the readers.
 */
#include "app/data/billing/gkv/gkv_enums.h"

using namespace Qt::StringLiterals;

namespace {

// Tries the values in array order and returns the first match. A value left out of its array in
// the header could still be written by dbValue, but would read back as none.
template<class Enum, std::size_t N>
std::optional<Enum> valueWithDbText(const std::array<Enum, N>& values, const QString& text)
{
    for (const Enum value : values) {
        if (dbValue(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString dbValue(GkvInterruptionMark mark)
{
    // Without a default label, a compiler with switch warnings can point out a new enumerator that
    // has no case. The return after the switch serves only numbers outside the enumerators.
    switch (mark) {
    case GkvInterruptionMark::therapeutic:
        return u"T"_s;
    case GkvInterruptionMark::illness:
        return u"K"_s;
    case GkvInterruptionMark::vacation:
        return u"F"_s;
    }
    return {};
}

QString dbValue(GkvCoPaymentStatus status)
{
    switch (status) {
    case GkvCoPaymentStatus::liable:
        return u"liable"_s;
    case GkvCoPaymentStatus::exempt:
        return u"exempt"_s;
    }
    return {};
}

QString dbValue(GkvPrescriptionCategory category)
{
    switch (category) {
    case GkvPrescriptionCategory::initial:
        return u"initial"_s;
    case GkvPrescriptionCategory::followUp:
        return u"follow_up"_s;
    case GkvPrescriptionCategory::outsideRegularCase:
        return u"outside_regular_case"_s;
    case GkvPrescriptionCategory::blanko:
        return u"blanko"_s;
    }
    return {};
}

QString toString(GkvInterruptionMark mark)
{
    switch (mark) {
    case GkvInterruptionMark::therapeutic:
        return u"GkvInterruptionMark.therapeutic"_s;
    case GkvInterruptionMark::illness:
        return u"GkvInterruptionMark.illness"_s;
    case GkvInterruptionMark::vacation:
        return u"GkvInterruptionMark.vacation"_s;
    }
    return {};
}

QString toString(GkvCoPaymentStatus status)
{
    switch (status) {
    case GkvCoPaymentStatus::liable:
        return u"GkvCoPaymentStatus.liable"_s;
    case GkvCoPaymentStatus::exempt:
        return u"GkvCoPaymentStatus.exempt"_s;
    }
    return {};
}

QString toString(GkvPrescriptionCategory category)
{
    switch (category) {
    case GkvPrescriptionCategory::initial:
        return u"GkvPrescriptionCategory.initial"_s;
    case GkvPrescriptionCategory::followUp:
        return u"GkvPrescriptionCategory.followUp"_s;
    case GkvPrescriptionCategory::outsideRegularCase:
        return u"GkvPrescriptionCategory.outsideRegularCase"_s;
    case GkvPrescriptionCategory::blanko:
        return u"GkvPrescriptionCategory.blanko"_s;
    }
    return {};
}

std::optional<GkvInterruptionMark> gkvInterruptionMarkFromDbValue(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // The letters in dbValue must stay upper case, because the input is raised to upper case
    // before the comparison: " k " becomes "K" and gives illness, while "" and "TK" match nothing.
    return valueWithDbText(kGkvInterruptionMarks, text->trimmed().toUpper());
}

std::optional<GkvCoPaymentStatus> gkvCoPaymentStatusFromDbValue(const std::optional<QString>& text)
{
    return text ? valueWithDbText(kGkvCoPaymentStatuses, *text) : std::nullopt;
}

std::optional<GkvPrescriptionCategory> gkvPrescriptionCategoryFromDbValue(const std::optional<QString>& text)
{
    return text ? valueWithDbText(kGkvPrescriptionCategories, *text) : std::nullopt;
}
