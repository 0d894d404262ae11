#pragma once

// Comparison forms of treatment names, typed by a user or read from a scanned prescription.

#include <QString>

// Lower-cased, "ä", "ö", "ü", "ß" spelled "ae", "oe", "ue", "ss", and the other accented Latin letters of
// the usual European names folded to their base letter ("Crème brûlée" → "creme brulee", "Ø" → "o").
// Blanks, punctuation and digits pass unchanged; nothing is trimmed.
QString normalizeForMatch(const QString& text);

// normalizeForMatch with everything but "a"–"z" and "0"–"9" removed ("KG-Gerät" → "kggeraet").
QString compactTreatmentKey(const QString& text);
