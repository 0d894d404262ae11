#pragma once

// Whether an IBAN can receive a SEPA credit transfer as typed: the payment code on an invoice is only
// printed for one that passes, so a mistyped account never reaches a patient's banking app.
// The practice master-data editor shows this check as a warning, never a refusal: the IBAN is stored as typed.

#include <QString>

// Blanks removed and letters in any case: a SEPA country's code, two check digits from 02 to 98, the
// country's length (DE 22, AT 20, NL 18, ...), only letters and digits (for DE, 18 digits after the check
// digits), and the ISO 13616 check (the number read from the rearranged text, modulo 97, is 1).
bool isValidIban(const QString& iban);
