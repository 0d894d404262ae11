#pragma once

#include <optional>

#include <QString>

// A patient's title or form of address; rows hold the value's name ("herr", "profDr").
enum class TitleType { herr, frau, dr, profDr, drMed, prof, empty };

// The stored name of the value.
QString titleTypeName(TitleType title);
// The value whose name equals the text exactly; none for none and for any other text.
std::optional<TitleType> titleTypeFromName(const std::optional<QString>& name);
// What forms and letters print: "Herr", "Frau", "Dr.", "Prof. Dr.", "Dr. med.", "Prof.", "Keine Angaben".
QString titleTypeLabel(TitleType title);
