#pragma once

// The patient placeholders the application fills itself (the message screen, the birthday letter): the
// tokens in double curly braces that name the patient, the practice and the forms of address. Tokens are
// replaced as plain text, every occurrence; a token these functions do not know stays as it stands (the
// backend fills the telephone and dunning-period tokens when it sends).

#include <optional>

#include <QString>

struct Patient;

// "Liebe" for a woman, "Lieber" for a man, "Hallo" otherwise.
QString buildAnredeLieb(const std::optional<QString>& gender);
// "Sehr geehrte Frau " / "Sehr geehrter Herr " + the last name as it stands (also when empty); otherwise
// "Guten Tag " + first and last name joined by a blank, trimmed.
QString buildAnredeFormell(const std::optional<QString>& gender, const QString& firstName, const QString& lastName);

// Where the filled text goes. An HTML target gets every value escaped when the text is HTML, so patient
// data and the practice name never add markup; a plain-text target (a letter, a plain mail) takes the
// values as they stand.
enum class PlaceholderTarget { plainText, html };

// The text with the forms of address, the patient's names and the practice name filled in, and the
// appointment, therapist, task and invoice tokens blanked.
QString renderPatientPlaceholders(const Patient& patient, const QString& practiceName, const QString& text,
                                  PlaceholderTarget target = PlaceholderTarget::plainText);
