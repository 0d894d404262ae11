#pragma once

// The patient placeholders the application fills itself (the message screen, the birthday letter): the
// tokens in double curly braces that name the patient, the practice and the forms of address. Tokens are
// replaced as plain text, every occurrence; a token these functions do not know stays as it stands (the
// backend fills the telephone and dunning-period tokens when it sends).
//
// Decided: tokens are filled in one pass from left to right with a table of values, not one replace per
// token: a mail per patient of a selection pays for one walk over its text, and a value put in is never read
// for tokens again, so a patient called "{{praxis_name}}" keeps that name.

#include <optional>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "app/data/services/communication/email_editor_utils.h"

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

// The values renderPatientPlaceholders puts in, by token; HTML-escaped when `escapeHtml`.
PlaceholderValues patientPlaceholderValues(const Patient& patient, const QString& practiceName, bool escapeHtml);

// Appends `text` with every token of `values` ("{{name}}") replaced by its value, in one pass: an inserted
// value is not searched again. A token not in `values` stays as it stands. Every token must open with "{{",
// close with "}}" and hold no brace in between (tokensFillableInOnePass).
void appendWithTokensFilled(QString& out, QStringView text, const PlaceholderValues& values);
// The same text cut where the values went in: written text, value, written text, ..., written text.
QStringList cutAtTokens(QStringView text, const PlaceholderValues& values);
// Whether every token of `values` has that form.
bool tokensFillableInOnePass(const PlaceholderValues& values);
