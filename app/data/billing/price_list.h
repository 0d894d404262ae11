#pragma once

// The short German price text of price lists, invoices and documents, and the two text functions the
// version fingerprints of fee agreements and practice documents are built from.

#include <QString>

// Cents as a decimal number with two places and no grouping: (12340, '.') "123.40", (-5, ',') "-0,05".
// Built from the integer, never through a floating-point format.
QString formatCentsDecimal(qint64 cents, QChar decimalSeparator);

// "41,90 €", "0,00 €", "1234,56 €", "-1,50 €": a decimal comma, no grouping, " €" behind.
QString formatPriceListCents(qint64 cents);

// FNV-1a, 32 bits, over the UTF-16 code units of the text (not its UTF-8 bytes): "ä" is the one unit
// 0xE4, a character outside the BMP its two surrogates. Equal to the byte-wise hash for ASCII texts.
quint32 fnv1a32Hash(const QString& text);

// A backslash before every "\", "=", ",", ":" and "|", so that values joined with these separators stay
// apart.
QString canonicalFingerprintEscape(const QString& text);
