#pragma once

// Row-level field encryption: every backend write passes its row through encryptEntityJson (or
// encryptFieldUpdate for partial updates), every backend row read through decryptEntityJson. The columns
// come from encryptedColumnsFor; the key is FieldCrypto::instance(). Rows are taken by value and given
// back: the caller's row is never changed, and a moved-in row of a table without encrypted columns comes
// back without a copy.

#include <optional>

#include <QString>

#include "platform/values/date_time.h"
#include "platform/values/row.h"

// Encrypts the table's present, non-null columns: text columns as their text (other values by their text
// form), JSON columns as their compact JSON text; empty texts and "enc1:" values stay. For "patient" with
// an "email" key, also sets "email_hash" (null for an empty or missing address). May fail with the
// FormatError of FieldCrypto::decrypt when the given e-mail is an undecryptable "enc1:" value.
Row encryptEntityJson(const QString& table, Row row);
// Decrypts every "enc1:" value of the table's columns, JSON columns back into their structure. Other
// values pass unchanged. Fails with the FormatError of FieldCrypto::decrypt, or one for a JSON column
// whose decrypted text is not JSON.
Row decryptEntityJson(const QString& table, Row row);
// Only the table's encrypted columns that the row holds, decrypted as decryptEntityJson decrypts them, in a
// row of their own: for readers that take every other column from the row as it stands, so that reading a
// backend row copies none of it. Fails like decryptEntityJson.
Row decryptedColumns(const QString& table, const Row& row);
// encryptEntityJson for the changed fields of a partial update.
Row encryptFieldUpdate(const QString& table, Row changedFields);

// Decrypts the "enc1:" tokens of a text split at single spaces (audit history texts); a token that does
// not decrypt stays as it is.
QString decryptEmbedded(const QString& text);

// The value's own calendar date as year-month-day: the year with at least four digits, month and day with
// two (0987-03-05). Used for date-only columns before encryption, so that a date always encrypts alike.
std::optional<QString> formatDateOnly(const std::optional<DateTime>& date);
