#pragma once

#include <optional>

#include <QString>

// A patient's or therapist's gender; rows hold the value's name ("male", "notSpecified").
enum class GenderType { male, female, diverse, notSpecified };

// The stored name of the value.
QString genderTypeName(GenderType gender);

// Gender texts from any source (patient and therapist rows, imports), trimmed and lower-cased: "female",
// "weiblich", "frau" are female; "male", "männlich", "herr" male; "diverse", "divers" diverse; any other
// text notSpecified; none or an empty text none.
std::optional<GenderType> genderTypeFromValue(const std::optional<QString>& value);
bool isFemaleGender(const std::optional<QString>& value);
