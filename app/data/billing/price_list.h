#pragma once

// The short German price text of price lists, invoices and documents, and the two text functions the
// version fingerprints of fee agreements and practice documents are built from.

#include <QString>

#include "platform/values/fingerprint.h" // fnv1a32Hash, canonicalFingerprintEscape

// Cents as a decimal number with two places and no grouping: (12340, '.') "123.40", (-5, ',') "-0,05".
// Built from the integer, never through a floating-point format.
QString formatCentsDecimal(qint64 cents, QChar decimalSeparator);

// "41,90 €", "0,00 €", "1234,56 €", "-1,50 €": a decimal comma, no grouping, " €" behind.
QString formatPriceListCents(qint64 cents);
// Euros (a bank amount) rounded to whole cents first, half away from zero, then as formatPriceListCents:
// an amount that rounds to zero is "0,00 €", never "-0,00 €".
QString formatPriceListEuros(double euros);

