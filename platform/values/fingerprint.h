#pragma once

#include <QString>

// FNV-1a, 32 bits, over the UTF-16 code units of the text (not its UTF-8 bytes): "ä" is the one unit
// 0xE4, a character outside the BMP its two surrogates. Equal to the byte-wise hash for ASCII texts.
quint32 fnv1a32Hash(const QString& text);

// A backslash before every "\", "=", ",", ":" and "|", so that values joined with these separators stay
// apart.
QString canonicalFingerprintEscape(const QString& text);
