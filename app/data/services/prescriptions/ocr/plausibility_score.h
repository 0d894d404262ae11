#pragma once

// How much recognised text looks like a prescription form: found keywords, form type, treatments and
// patient add; a text of letters scores higher than one of stray marks and single characters.

#include <QString>

namespace prescription_ocr {

struct PlausibilityInputs {
    qsizetype keywordCount = 0;
    double letterRatio = 0;          // letters (umlauts and ß included) among the characters that are no blank
    double singleCharacterRatio = 0; // pieces of one character among the blank-separated pieces
    bool hasFormType = false;
    bool hasTreatments = false;
    bool hasPatient = false;
};

// 2 per keyword + the letter ratio × 10 − the single-character ratio × 20 (each rounded, halves away from
// zero) + 3 each for form type, treatments and patient; never below 0.
int plausibilityScore(const PlausibilityInputs& inputs);
// 0 for a text of blanks only.
double letterRatio(const QString& text);
// 0 for a text of blanks only.
double singleCharacterRatio(const QString& text);

} // namespace prescription_ocr
