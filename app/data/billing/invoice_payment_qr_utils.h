#pragma once

// The content of an invoice's payment QR code: the EPC code for SEPA credit transfers, version 002, UTF-8.
// The invoice editor's preview and the invoice PDF build it from the same values so that both agree.

#include <QString>

// Eleven lines joined by "\n": "BCD", "002", "1", "SCT", the BIC (trimmed, upper case), the payee name
// (trimmed, "Praxis" when empty), the IBAN without blanks (case kept), "EUR" + the amount with a point and
// two decimals ("EUR123.40", "EUR-5.00"), two empty lines, the reference (trimmed, "Rechnung" when empty).
// Nothing is shortened or refused here: ask sepaPaymentQrIsValid before printing it.
QString buildSepaPaymentQrPayload(qint64 amountCents, const QString& bic, const QString& iban, const QString& name,
                                  const QString& reference);

// Whether banking apps accept the code built from these values: a valid IBAN (isValidIban of the text in
// the code, so blanks are ignored but no other stray character), a name of 1 to 70 and a
// reference of at most 140 characters as they stand in the code, 1 to 99 999 999 999 cents, and a BIC of
// 0, 8 or 11 characters. Every caller that prints the code checks this first.
bool sepaPaymentQrIsValid(qint64 amountCents, const QString& bic, const QString& iban, const QString& name,
                          const QString& reference);
